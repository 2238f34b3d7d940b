// A list of part references that copies share: a rail's loads are named by
// every part on the rail (each decoupling capacitor, each pull-up), so the
// list is built once and each record holds the same one. Reading it is reading
// a std::vector<std::string>; a change (push_back, insert, clear, edit) first
// takes a private copy when the list is shared, so no record ever sees another
// one's change. A list is only ever changed by its one owner while it is being
// built; shared lists are read-only, and reading them from several threads at
// once is safe. Nothing throws except std::bad_alloc.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ondrava::circuit {

class RefList {
 public:
  using value_type = std::string;
  using const_iterator = std::vector<std::string>::const_iterator;
  using iterator = const_iterator;

  RefList() = default;
  RefList(std::vector<std::string> refs)  // NOLINT(google-explicit-constructor): a list is a list
      : refs_(refs.empty() ? nullptr
                           : std::make_shared<std::vector<std::string>>(std::move(refs))) {}
  RefList(std::initializer_list<std::string> refs) : RefList(std::vector<std::string>(refs)) {}

  const std::vector<std::string>& list() const { return refs_ ? *refs_ : empty_list(); }
  operator const std::vector<std::string>&() const { return list(); }  // NOLINT

  const_iterator begin() const { return list().begin(); }
  const_iterator end() const { return list().end(); }
  std::size_t size() const { return refs_ ? refs_->size() : 0; }
  bool empty() const { return size() == 0; }
  const std::string& operator[](std::size_t k) const { return list()[k]; }
  const std::string& front() const { return list().front(); }
  const std::string& back() const { return list().back(); }

  // The list to change in place, a private copy first when it is shared.
  std::vector<std::string>& edit() {
    if (!refs_) {
      refs_ = std::make_shared<std::vector<std::string>>();
    } else if (refs_.use_count() > 1) {
      refs_ = std::make_shared<std::vector<std::string>>(*refs_);
    }
    return *refs_;
  }
  void push_back(std::string ref) { edit().push_back(std::move(ref)); }
  void insert(const_iterator at, std::string ref) {
    const auto offset = at - begin();
    std::vector<std::string>& refs = edit();
    refs.insert(refs.begin() + offset, std::move(ref));
  }
  void clear() { refs_.reset(); }

  // Whether both hold the very same list (not merely equal ones).
  bool shares_with(const RefList& other) const { return refs_ && refs_ == other.refs_; }

  friend bool operator==(const RefList& a, const RefList& b) { return a.list() == b.list(); }
  friend bool operator==(const RefList& a, const std::vector<std::string>& b) {
    return a.list() == b;
  }

 private:
  static const std::vector<std::string>& empty_list() {
    static const std::vector<std::string> none;
    return none;
  }
  // Changed only through edit(), which never changes a list another holds.
  std::shared_ptr<std::vector<std::string>> refs_;
};

}  // namespace ondrava::circuit
