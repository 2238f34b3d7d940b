// Any text into the CSV reader and both BOM readers: a result, a BomParseError
// or a CsvError, nothing else, and never more than the limits allow.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/parser/bom_csv_parser.h"
#include "engine/parser/bom_parser.h"
#include "engine/parser/csv_reader.h"
#include "engine/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text =
      ondrava::decode_text(std::string_view(reinterpret_cast<const char*>(data), size));
  ondrava::BOMParseResult r = ondrava::parse_bom_csv_text(text);
  if (r.parse_quality < 0.0) __builtin_trap();
  for (const auto& c : r.components) {
    if (c.reference.empty()) __builtin_trap();
  }
  try {
    (void)ondrava::bom_parser::parse_bom_csv_text(text);
  } catch (const ondrava::BomParseError&) {
  }
  try {
    ondrava::CsvLimits small;
    small.max_fields = 64;
    small.max_field_bytes = 256;
    (void)ondrava::read_csv(text, ';', small);
  } catch (const ondrava::CsvError&) {
  }
  return 0;
}
