#include "engine/parser/sexp_parser.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/text.h"

namespace ondrava {
namespace {

// How a byte is treated where a node may begin and inside an atom.
enum CharClass : unsigned char { kAtom, kSpace, kOpen, kClose, kQuote, kComment };

struct ClassTable {
  CharClass of[256] = {};
  constexpr ClassTable() {
    of[static_cast<unsigned char>(' ')] = kSpace;
    of[static_cast<unsigned char>('\t')] = kSpace;
    of[static_cast<unsigned char>('\n')] = kSpace;
    of[static_cast<unsigned char>('\r')] = kSpace;
    of[static_cast<unsigned char>('(')] = kOpen;
    of[static_cast<unsigned char>(')')] = kClose;
    of[static_cast<unsigned char>('"')] = kQuote;
    of[static_cast<unsigned char>(';')] = kComment;
  }
};
constexpr ClassTable kClass;

// Atoms end at whitespace or a parenthesis; a quote or ";" inside one
// belongs to it.
struct StopTable {
  bool stop[256] = {};
  constexpr StopTable() {
    for (char c : {' ', '\t', '\n', '\r', '(', ')'}) stop[static_cast<unsigned char>(c)] = true;
  }
};
constexpr StopTable kAtomStop;

// Inside quotes only the closing quote and a backslash matter.
struct QuotedStopTable {
  bool stop[256] = {};
  constexpr QuotedStopTable() {
    stop[static_cast<unsigned char>('"')] = true;
    stop[static_cast<unsigned char>('\\')] = true;
  }
};
constexpr QuotedStopTable kQuotedStop;

class Reader {
 public:
  explicit Reader(SexpStorage& out) : out_(out), s_(out.source.data()), n_(out.source.size()) {}

  void parse() {
    skip();
    if (pos_ >= n_) fail("Empty input", n_);
    out_.root = read_node();
    // KiCad refuses a file with anything but blanks and comments after its
    // root list (an early ")" or a pasted tail), and so does this reader: the
    // rest of the design would otherwise be dropped without a word.
    skip();
    if (pos_ < n_) {
      const std::size_t line = 1 + static_cast<std::size_t>(std::count(s_, s_ + pos_, '\n'));
      const std::string message =
          "Unexpected text after the end of the file at line " + std::to_string(line);
      throw SexpParseError(message,
                           static_cast<long long>(utf8_char_count(std::string_view(s_, n_), pos_)));
    }
  }

 private:
  [[noreturn]] void fail(const char* message, std::size_t byte_pos) const {
    throw SexpParseError(
        message, static_cast<long long>(utf8_char_count(std::string_view(s_, n_), byte_pos)));
  }

  void skip() {
    while (pos_ < n_) {
      const CharClass k = kClass.of[static_cast<unsigned char>(s_[pos_])];
      if (k == kSpace) {
        ++pos_;
      } else if (k == kComment) {
        const void* nl = std::memchr(s_ + pos_, '\n', n_ - pos_);
        pos_ = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - s_) : n_;
      } else {
        return;
      }
    }
  }

  // A quoted string without escapes is a view into the source; one with
  // escapes is decoded into the tree's own storage.
  SexpNode read_quoted() {
    const std::size_t start = ++pos_;  // past the opening quote
    std::size_t k = start;
    while (k < n_ && !kQuotedStop.stop[static_cast<unsigned char>(s_[k])]) ++k;
    if (k >= n_) fail("Unterminated quoted string", n_);
    if (s_[k] == '"') {
      pos_ = k + 1;
      return SexpNode::text_view(std::string_view(s_ + start, k - start));
    }
    std::string& out = scratch_;
    out.assign(s_ + start, k - start);
    for (;;) {
      // s_[k] is a backslash here.
      if (k + 1 >= n_) fail("Unexpected end in escape sequence", n_);
      const char e = s_[k + 1];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        default:
          out += '\\';
          out += e;
      }
      const std::size_t run = k + 2;
      k = run;
      while (k < n_ && !kQuotedStop.stop[static_cast<unsigned char>(s_[k])]) ++k;
      out.append(s_ + run, k - run);
      if (k >= n_) fail("Unterminated quoted string", n_);
      if (s_[k] == '"') break;
    }
    pos_ = k + 1;
    char* kept = out_.arena.take_chars(out.size());
    if (!out.empty()) std::memcpy(kept, out.data(), out.size());
    return SexpNode::text_view(std::string_view(kept, out.size()));
  }

  SexpNode read_atom() {
    const std::size_t start = pos_;
    while (pos_ < n_ && !kAtomStop.stop[static_cast<unsigned char>(s_[pos_])]) ++pos_;
    return SexpNode::text_view(std::string_view(s_ + start, pos_ - start));
  }

  // Lists are built on an explicit stack, so depth costs heap, not call
  // stack. The children of all open lists wait in one scratch vector; when a
  // list closes they are copied, as one run, into the arena.
  SexpNode read_node() {
    char c = s_[pos_];
    if (c == ')') fail("Unexpected ')'", pos_);
    if (c == '"') return read_quoted();
    if (c != '(') return read_atom();
    std::vector<SexpNode> pending;
    pending.reserve(1024);
    std::vector<std::size_t> starts;
    starts.reserve(32);
    starts.push_back(0);
    ++pos_;
    for (;;) {
      skip();
      if (pos_ >= n_) fail("Unclosed parenthesis", n_);
      switch (kClass.of[static_cast<unsigned char>(s_[pos_])]) {
        case kClose: {
          ++pos_;
          const std::size_t begin = starts.back();
          starts.pop_back();
          const std::size_t count = pending.size() - begin;
          SexpNode* kids = out_.arena.take_nodes(count);
          std::uninitialized_copy_n(pending.data() + begin, count, kids);
          pending.resize(begin);
          SexpNode done = SexpNode::list_view(std::span<const SexpNode>(kids, count));
          if (starts.empty()) return done;
          pending.push_back(done);
          break;
        }
        case kOpen:
          if (starts.size() >= static_cast<std::size_t>(kMaxSexpDepth)) {
            fail("Nesting too deep", pos_);
          }
          ++pos_;
          starts.push_back(pending.size());
          break;
        case kQuote:
          pending.push_back(read_quoted());
          break;
        default:
          pending.push_back(read_atom());
      }
    }
  }

  SexpStorage& out_;
  const char* s_;
  std::size_t n_;
  std::size_t pos_ = 0;
  std::string scratch_;
};

SexpTree read_tree(std::unique_ptr<SexpStorage> storage) {
  Reader(*storage).parse();
  return SexpTree(std::move(storage));
}

}  // namespace

SexpParseError::SexpParseError(const std::string& reason, long long position)
    : InputError(position >= 0 ? reason + " (position: " + std::to_string(position) + ")" : reason),
      reason_(reason),
      position_(position) {}

SexpTree parse_sexp(std::string&& text) {
  auto storage = std::make_unique<SexpStorage>();
  storage->source = std::move(text);
  return read_tree(std::move(storage));
}

SexpTree parse_sexp(std::string_view text) {
  auto storage = std::make_unique<SexpStorage>();
  storage->source.assign(text);
  return read_tree(std::move(storage));
}

SexpTree parse_sexp_file(const std::filesystem::path& path) {
  return parse_sexp(read_utf8_file(path));
}

std::vector<const SexpNode*> find_nodes(const SexpNode& node, std::string_view tag) {
  std::vector<const SexpNode*> out;
  if (!node.is_list()) return out;
  // Pre-order walk with an explicit stack (children pushed in reverse).
  std::vector<const SexpNode*> stack{&node};
  while (!stack.empty()) {
    const SexpNode* n = stack.back();
    stack.pop_back();
    if (n->has_tag(tag)) out.push_back(n);
    const auto items = n->items();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      if (it->is_list()) stack.push_back(&*it);
    }
  }
  return out;
}

const SexpNode* find_child(const SexpNode& node, std::string_view tag) {
  for (const SexpNode& child : node.items()) {
    if (child.has_tag(tag)) return &child;
  }
  return nullptr;
}

std::string get_node_value(const SexpNode& node, std::string_view tag,
                           std::string_view default_value) {
  for (const SexpNode& child : node.items()) {
    if (child.size() >= 2 && child.has_tag(tag)) {
      const SexpNode& v = child[1];
      return v.is_list() ? v.to_string() : std::string(v.text());
    }
  }
  return std::string(default_value);
}

std::vector<std::string> get_node_values(const SexpNode& node, std::string_view tag) {
  std::vector<std::string> out;
  for (const SexpNode& child : node.items()) {
    if (child.size() >= 2 && child.has_tag(tag)) {
      const SexpNode& v = child[1];
      out.push_back(v.is_list() ? v.to_string() : std::string(v.text()));
    }
  }
  return out;
}

}  // namespace ondrava
