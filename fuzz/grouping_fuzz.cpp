// References and values come from any schematic, and so do the texts of the
// rows made from them. Each input line "REF|VALUE|TEXT" is one part with one
// row whose effect is TEXT; the parts are grouped, and every value and the
// whole reference list are also normalised and compacted on their own.
// Nothing may crash, hang or throw, and every part must keep its row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fmea/grouping.h"

using namespace ondrava;

namespace {

std::string_view field(std::string_view& line) {
  const std::size_t bar = line.find('|');
  const std::string_view f = line.substr(0, bar);
  line = bar == std::string_view::npos ? std::string_view() : line.substr(bar + 1);
  return f;
}

const GroupingKnowledge& knowledge() {
  static const GroupingKnowledge k = [] {
    GroupingKnowledge g;
    g.occurrence_steps = {{2, 1}, {4, 2}};
    g.en = {"{count} parts ({references}).", "O +{raise}.", ", each for {served}"};
    g.ja = g.en;
    return g;
  }();
  return k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<DFMEARow> rows;
  std::vector<GroupingPart> parts;
  std::vector<std::string> refs;
  while (!input.empty() && parts.size() < 200) {
    const std::size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    const std::string ref(field(line));
    const std::string value(field(line));
    (void)normalised_value(value);
    DFMEARow row;
    row.focus_element = ref + " (" + value + ")";
    row.failure_effect_local = std::string(line);
    row.occurrence = 9;
    parts.push_back({ref, value, "Chip Resistor", "", nullptr, rows.size(), 1});
    rows.push_back(row);
    refs.push_back(ref);
  }
  (void)compact_references(refs);
  const GroupedRows grouped = group_identical_parts(rows, parts, knowledge(), "en", {});
  std::size_t named = 0;
  for (const DFMEARow& row : grouped.rows) {
    if (row.occurrence > 10) std::abort();
    named += row.references.size();
  }
  if (named != parts.size()) std::abort();
  return 0;
}
