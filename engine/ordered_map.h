// OrderedMap: a map that iterates in the order keys were first inserted.
//
// Values live in a vector of (key, value) pairs; a hash index gives O(1)
// lookup. Assigning to an existing key keeps its place. No erase: the records
// that use it are filled once and then read. get() of a missing key returns
// the caller's fallback; at() throws std::out_of_range. Not synchronised:
// concurrent reads are safe, a write needs the map to itself.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ondrava {

template <typename K, typename V>
class OrderedMap {
 public:
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<value_type> init) {
    for (const auto& kv : init) insert_or_assign(kv.first, kv.second);
  }

  V& operator[](const K& key) {
    auto it = index_.find(key);
    if (it != index_.end()) return items_[it->second].second;
    index_.emplace(key, items_.size());
    items_.emplace_back(key, V{});
    return items_.back().second;
  }

  void insert_or_assign(const K& key, V value) { (*this)[key] = std::move(value); }

  // Inserts only when the key is new; returns whether it was inserted.
  bool insert(const K& key, V value) {
    if (contains(key)) return false;
    index_.emplace(key, items_.size());
    items_.emplace_back(key, std::move(value));
    return true;
  }

  bool contains(const K& key) const { return index_.count(key) > 0; }

  const V* find(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }
  V* find(const K& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }

  const V& at(const K& key) const {
    if (const V* v = find(key)) return *v;
    throw std::out_of_range("OrderedMap::at: no such key");
  }

  // The value, or the fallback when the key is absent.
  V get(const K& key, V fallback = V{}) const {
    const V* v = find(key);
    return v ? *v : fallback;
  }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() {
    items_.clear();
    index_.clear();
  }

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

  bool operator==(const OrderedMap& o) const { return items_ == o.items_; }

 private:
  std::vector<value_type> items_;
  std::unordered_map<K, std::size_t> index_;
};

}  // namespace ondrava
