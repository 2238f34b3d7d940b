// Any bytes as a BOM file: a workbook by its zip signature, a refusal for
// binary content, else text (header search under title blocks, delimiter
// trials, column-aligned reports). A result, never an exception.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/parser/bom_csv_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ondrava::BOMParseResult r =
      ondrava::parse_bom_bytes(std::string(reinterpret_cast<const char*>(data), size));
  if (r.parse_quality < 0.0) __builtin_trap();
  if (!r.errors.empty() && r.components.empty() && r.parse_quality != 0.0) __builtin_trap();
  for (const auto& c : r.components) {
    if (c.reference.empty()) __builtin_trap();
  }
  return 0;
}
