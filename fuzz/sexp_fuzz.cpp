// Any bytes into the S-expression reader: a tree or a SexpParseError, nothing else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/parser/sexp_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const ondrava::SexpTree tree = ondrava::parse_sexp(text);
    const ondrava::SexpNode& n = tree.root();
    (void)ondrava::find_nodes(n, "at");
    (void)ondrava::get_node_value(n, "version");
    // A compact copy must be the same tree and render the same text.
    const ondrava::SexpTree copy(n);
    if (!(copy == tree) || copy.root().to_string() != n.to_string()) __builtin_trap();
  } catch (const ondrava::SexpParseError&) {
  }
  return 0;
}
