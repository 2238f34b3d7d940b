#include "engine/models/sexp_node.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace ondrava {
namespace {

// Blocks start small so that a tiny tree stays tiny, and double up to a cap
// so that a large tree needs few allocations and wastes little at block ends.
constexpr std::size_t kFirstNodeBlock = 256;
constexpr std::size_t kMaxNodeBlock = std::size_t{1} << 16;  // 1 MB of nodes
constexpr std::size_t kFirstCharBlock = 1024;
constexpr std::size_t kMaxCharBlock = std::size_t{1} << 20;

bool needs_quotes(std::string_view t) {
  if (t.empty()) return true;
  for (char c : t) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '(' || c == ')' || c == '"' ||
        c == '\\' || c == ';')
      return true;
  }
  return false;
}

void render(const SexpNode& n, std::string& out) {
  if (n.is_text()) {
    std::string_view t = n.text();
    if (!needs_quotes(t)) {
      out += t;
      return;
    }
    out += '"';
    for (char c : t) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          out += c;
      }
    }
    out += '"';
    return;
  }
  out += '(';
  bool first = true;
  for (const SexpNode& child : n.items()) {
    if (!first) out += ' ';
    first = false;
    render(child, out);
  }
  out += ')';
}

}  // namespace

std::string SexpNode::to_string() const {
  std::string out;
  render(*this, out);
  return out;
}

bool operator==(const SexpNode& a, const SexpNode& b) {
  // Walked with an explicit stack: the trees compared may be deep.
  std::vector<std::pair<const SexpNode*, const SexpNode*>> todo{{&a, &b}};
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    if (x->is_list() != y->is_list()) return false;
    if (x->is_text()) {
      if (x->text() != y->text()) return false;
      continue;
    }
    if (x->size() != y->size()) return false;
    for (std::size_t i = 0; i < x->size(); ++i) todo.emplace_back(&(*x)[i], &(*y)[i]);
  }
  return true;
}

std::byte* SexpArena::new_block(std::size_t bytes) {
  blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
  bytes_ += bytes;
  return blocks_.back().get();
}

SexpNode* SexpArena::take_nodes_slow(std::size_t n) {
  const std::size_t next = std::min(node_block_ ? node_block_ * 2 : kFirstNodeBlock, kMaxNodeBlock);
  if (n > next) {
    // A list longer than a whole block gets a block of its own; the current
    // block keeps serving the lists after it.
    return reinterpret_cast<SexpNode*>(new_block(n * sizeof(SexpNode)));
  }
  node_block_ = next;
  node_next_ = reinterpret_cast<SexpNode*>(new_block(next * sizeof(SexpNode)));
  nodes_left_ = next;
  return take_nodes(n);
}

char* SexpArena::take_chars_slow(std::size_t n) {
  const std::size_t next = std::min(char_block_ ? char_block_ * 2 : kFirstCharBlock, kMaxCharBlock);
  if (n > next) return reinterpret_cast<char*>(new_block(n));
  char_block_ = next;
  char_next_ = reinterpret_cast<char*>(new_block(next));
  chars_left_ = next;
  return take_chars(n);
}

SexpTree::SexpTree(const SexpNode& node) : storage_() {
  auto storage = std::make_unique<SexpStorage>();
  // Count first, so that the copy lands in one node block and one char block.
  std::size_t nodes = 0, chars = 0;
  std::vector<const SexpNode*> stack{&node};
  while (!stack.empty()) {
    const SexpNode* n = stack.back();
    stack.pop_back();
    if (n->is_text()) {
      chars += n->text().size();
    } else {
      nodes += n->size();
      for (const SexpNode& c : n->items()) stack.push_back(&c);
    }
  }
  SexpNode* next_node = storage->arena.take_nodes(nodes);
  char* next_char = storage->arena.take_chars(chars);
  auto copy_text = [&](std::string_view t) {
    if (!t.empty()) std::memcpy(next_char, t.data(), t.size());
    SexpNode out = SexpNode::text_view(std::string_view(next_char, t.size()));
    next_char += t.size();
    return out;
  };
  // Each list's children are copied into a fresh run of nodes; lists among
  // them are filled in when they come off the stack.
  std::vector<std::pair<const SexpNode*, SexpNode*>> lists;
  auto copy_list = [&](const SexpNode& src) {
    SexpNode* dst = next_node;
    next_node += src.size();
    lists.emplace_back(&src, dst);
    return SexpNode::list_view(std::span<const SexpNode>(dst, src.size()));
  };
  storage->root = node.is_text() ? copy_text(node.text()) : copy_list(node);
  while (!lists.empty()) {
    auto [src, dst] = lists.back();
    lists.pop_back();
    for (std::size_t i = 0; i < src->size(); ++i) {
      const SexpNode& c = (*src)[i];
      ::new (static_cast<void*>(dst + i))
          SexpNode(c.is_text() ? copy_text(c.text()) : copy_list(c));
    }
  }
  storage_ = std::move(storage);
}

}  // namespace ondrava
