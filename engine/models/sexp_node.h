// S-expression trees: SexpNode, one node, and SexpTree, the owner of a whole
// tree.
//
// A node is either a text (an atom or a quoted string; numbers stay text) or
// a list of nodes. A SexpNode is a small view (16 bytes) into storage that a
// SexpTree owns: its text and its children stay valid while a tree holding
// that storage lives, like a std::string_view. Copying a node copies the view,
// never the subtree. A tree keeps its text buffer and every node in a few
// large blocks, so a tree of millions of nodes costs a handful of allocations
// and is freed at once.
//
// SexpTree is immutable after it is built; copies share the storage (cheap,
// and safe to read from several threads at once). SexpTree(node) makes a
// compact tree of its own from any node, so a small subtree can outlive the
// large tree it was found in without keeping that tree alive.
// No operation here throws except on allocation failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ondrava {

class SexpNode {
 public:
  // An empty text.
  constexpr SexpNode() = default;

  // Views over memory the caller keeps alive for as long as the node is used.
  static SexpNode text_view(std::string_view text) {
    return SexpNode(text.data(), static_cast<std::uint64_t>(text.size()));
  }
  static SexpNode list_view(std::span<const SexpNode> children) {
    return SexpNode(children.data(), static_cast<std::uint64_t>(children.size()) | kListBit);
  }

  bool is_list() const { return (bits_ & kListBit) != 0; }
  bool is_text() const { return !is_list(); }

  // The text of a text node; empty for a list.
  std::string_view text() const {
    return is_list() ? std::string_view() : std::string_view(static_cast<const char*>(ptr_), bits_);
  }
  // The children of a list; empty for a text.
  std::span<const SexpNode> items() const {
    return is_list() ? std::span<const SexpNode>(kids(), count()) : std::span<const SexpNode>();
  }
  std::size_t size() const { return is_list() ? count() : 0; }
  const SexpNode& operator[](std::size_t i) const { return kids()[i]; }

  // The tag of a list whose first element is a text; empty otherwise.
  std::string_view tag() const {
    return is_list() && count() > 0 && kids()[0].is_text() ? kids()[0].text() : std::string_view();
  }
  bool has_tag(std::string_view t) const {
    return is_list() && count() > 0 && kids()[0].is_text() && kids()[0].text() == t;
  }

  // S-expression text of the node (texts quoted when they need it).
  std::string to_string() const;

  // Same shape and texts.
  friend bool operator==(const SexpNode& a, const SexpNode& b);

 private:
  static constexpr std::uint64_t kListBit = std::uint64_t{1} << 63;

  constexpr SexpNode(const void* ptr, std::uint64_t bits) : ptr_(ptr), bits_(bits) {}
  const SexpNode* kids() const { return static_cast<const SexpNode*>(ptr_); }
  std::size_t count() const { return static_cast<std::size_t>(bits_ & ~kListBit); }

  const void* ptr_ = "";    // the text's characters or the first child
  std::uint64_t bits_ = 0;  // length or child count; the top bit marks a list
};

// Blocks a tree's nodes and decoded texts are carved from. Nothing carved
// ever moves or is freed before the arena.
class SexpArena {
 public:
  // Room for n nodes in a row, not yet constructed.
  SexpNode* take_nodes(std::size_t n) {
    if (n > nodes_left_) return take_nodes_slow(n);
    SexpNode* p = node_next_;
    node_next_ += n;
    nodes_left_ -= n;
    return p;
  }
  // Room for n characters in a row.
  char* take_chars(std::size_t n) {
    if (n > chars_left_) return take_chars_slow(n);
    char* p = char_next_;
    char_next_ += n;
    chars_left_ -= n;
    return p;
  }
  // Bytes held by the blocks.
  std::size_t bytes() const { return bytes_; }

 private:
  SexpNode* take_nodes_slow(std::size_t n);
  char* take_chars_slow(std::size_t n);
  std::byte* new_block(std::size_t bytes);

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  SexpNode* node_next_ = nullptr;
  std::size_t nodes_left_ = 0;
  std::size_t node_block_ = 0;  // size of the last node block, in nodes
  char* char_next_ = nullptr;
  std::size_t chars_left_ = 0;
  std::size_t char_block_ = 0;
  std::size_t bytes_ = 0;
};

// Everything one tree's nodes point into.
struct SexpStorage {
  std::string source;  // the text the tree was read from; atoms view into it
  SexpArena arena;
  SexpNode root;
};

class SexpTree {
 public:
  // A tree whose root is an empty text.
  SexpTree() = default;
  // A compact copy of the subtree at `node`, sharing nothing with it.
  explicit SexpTree(const SexpNode& node);
  // Adopts storage whose `root` is set.
  explicit SexpTree(std::unique_ptr<SexpStorage> storage) : storage_(std::move(storage)) {}

  // The root, valid while this tree (or a copy of it) lives. Not offered on a
  // temporary tree, whose storage would be gone before the node is used.
  const SexpNode& root() const& { return storage_ ? storage_->root : kEmpty; }
  const SexpNode& root() const&& = delete;

  friend bool operator==(const SexpTree& a, const SexpTree& b) { return a.root() == b.root(); }

 private:
  static constexpr SexpNode kEmpty{};
  std::shared_ptr<const SexpStorage> storage_;
};

}  // namespace ondrava
