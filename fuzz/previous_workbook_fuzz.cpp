// Any bytes as the previous workbook of a regeneration: its rows and record
// read and carried over to a small generated document, or the reader's
// error; never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/exceptions.h"
#include "engine/i18n/dictionary.h"
#include "engine/paths.h"
#include "engine/regen/carry_over.h"
#include "engine/regen/previous_workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ondrava;
  static const Dictionary dictionary(data_dir());
  try {
    XlsxLimits limits;
    limits.max_part_bytes = std::size_t{8} * 1024 * 1024;  // keep each run quick
    limits.max_total_bytes = std::size_t{32} * 1024 * 1024;
    limits.max_cells = 200'000;
    const regen::PreviousWorkbook previous = regen::read_previous_workbook_bytes(
        std::string(reinterpret_cast<const char*>(data), size), dictionary, limits);
    // The previous rows as the new generation, and once against nothing.
    std::vector<DFMEARow> rows;
    std::vector<PartIdentity> parts;
    for (const auto& cells : previous.generated_rows) rows.push_back(regen::row_of_cells(cells));
    for (const auto& cells : previous.rows) rows.push_back(regen::row_of_cells(cells));
    for (const PartIdentity& p : previous.parts) parts.push_back(p);
    const auto ap = [](int s, int o, int d) { return s * o * d > 100 ? "H" : "L"; };
    const regen::CarryOverReport report = regen::carry_over(rows, parts, previous, ap, dictionary);
    if (report.matched_rows > static_cast<int>(rows.size())) __builtin_trap();
    std::vector<DFMEARow> none;
    regen::carry_over(none, {}, previous, ap, dictionary, "ja");
  } catch (const InputError&) {
  }
  return 0;
}
