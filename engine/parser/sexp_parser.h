// The S-expression reader for KiCad files.
//
// parse_sexp reads one node from a UTF-8 text: "(" opens a list, a double
// quote a quoted string (escapes \n \t \" \\; any other backslash pair is
// kept as is), ";" a comment where a node may begin, anything else an atom
// (the longest run without whitespace or parentheses). Whitespace is exactly
// space, tab, line feed and carriage return. Anything but whitespace and
// comments after the first node is refused ("Unexpected text after the end of
// the file at line L"), as KiCad refuses it. Every syntax fault throws SexpParseError with the
// position counted in characters (code points) from 0. Nesting deeper than kMaxSexpDepth is a
// SexpParseError too, so hostile input cannot exhaust the stack.
//
// The returned SexpTree owns the text it was read from (moved in when given
// as a std::string rvalue, else copied) and its nodes view into it; see
// sexp_node.h. Quoted strings with escapes are decoded into the tree's own
// storage. Pure functions; safe to call from any thread.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exceptions.h"
#include "engine/models/sexp_node.h"

namespace ondrava {

inline constexpr int kMaxSexpDepth = 1000;

// what() (and message()) carry the position; reason() is the text without it.
class SexpParseError : public InputError {
 public:
  SexpParseError(const std::string& reason, long long position);
  const std::string& reason() const { return reason_; }
  long long position() const { return position_; }

 private:
  std::string reason_;
  long long position_;
};

SexpTree parse_sexp(std::string&& text);
SexpTree parse_sexp(std::string_view text);
inline SexpTree parse_sexp(const char* text) {
  return parse_sexp(std::string_view(text));
}

// Reads the whole file as UTF-8 (see text.h for the errors) and parses it.
SexpTree parse_sexp_file(const std::filesystem::path& path);

// Every list in the subtree (the node itself included) whose tag equals
// `tag`, in pre-order. Pointers into `node`, valid while it lives.
std::vector<const SexpNode*> find_nodes(const SexpNode& node, std::string_view tag);

// Second element of the first direct child list tagged `tag` with at least
// two elements; a list-valued second element is rendered as S-expression text.
std::string get_node_value(const SexpNode& node, std::string_view tag,
                           std::string_view default_value = {});

// Second elements of all such direct children, in order.
std::vector<std::string> get_node_values(const SexpNode& node, std::string_view tag);

// The first direct child list tagged `tag`, or nullptr.
const SexpNode* find_child(const SexpNode& node, std::string_view tag);

}  // namespace ondrava
