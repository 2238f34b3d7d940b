// Any bytes into the sheet-hierarchy scanner: facts within their bounds,
// no exception, no unbounded growth.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/parser/kicad_hierarchy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const ondrava::SheetFacts f = ondrava::scan_sheet_facts(text);
  if (f.sheet_files.size() > ondrava::kMaxSheetFacts || f.uuid.size() > size) std::abort();
  return 0;
}
