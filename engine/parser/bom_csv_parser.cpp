#include "engine/parser/bom_csv_parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_set>

#include "engine/exceptions.h"
#include "engine/parser/column_aliases.h"
#include "engine/parser/column_list.h"
#include "engine/parser/csv_reader.h"
#include "engine/parser/input_text.h"
#include "engine/text.h"

namespace ondrava {
namespace {

using namespace std::string_view_literals;

// Columns whose absence lowers the score, in the order they are reported.
constexpr std::array kKeyColumns{"manufacturer"sv, "mpn"sv, "footprint"sv};

constexpr double kColumnPenalty = 0.15;
constexpr double kEmptyValuePenalty = 0.3;
constexpr double kUnmappedPenalty = 0.2;

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view take_while(std::string_view& s, bool (*pred)(char)) {
  std::size_t i = 0;
  while (i < s.size() && pred(s[i])) ++i;
  std::string_view out = s.substr(0, i);
  s.remove_prefix(i);
  return out;
}

struct Range {
  std::string_view prefix;
  std::string_view first;
  std::string_view last;
};

// letters digits "-" [letters] digits at the start of the part; the rest is ignored.
std::optional<Range> match_range(std::string_view part) {
  Range r;
  r.prefix = take_while(part, is_ascii_letter);
  if (r.prefix.empty()) return std::nullopt;
  r.first = take_while(part, is_digit);
  if (r.first.empty() || part.empty() || part.front() != '-') return std::nullopt;
  part.remove_prefix(1);
  std::string_view second_prefix = take_while(part, is_ascii_letter);
  r.last = take_while(part, is_digit);
  if (r.last.empty()) return std::nullopt;
  if (!second_prefix.empty() && second_prefix != r.prefix) return std::nullopt;
  return r;
}

std::optional<std::uint64_t> to_number(std::string_view digits) {
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
  return v;
}

bool all_blank(const std::vector<std::string>& row) {
  return std::all_of(row.begin(), row.end(),
                     [](const std::string& c) { return trim_view(c).empty(); });
}

BOMParseResult give_up(std::string delimiter, std::string error) {
  BOMParseResult r;
  r.detected_delimiter = std::move(delimiter);
  r.errors.push_back(std::move(error));
  r.parse_quality = 0.0;
  return r;
}

}  // namespace

std::vector<std::string> expand_references(std::string_view cell,
                                           std::vector<std::string>* too_large) {
  if (cell.find_first_of(",-") == std::string_view::npos) {
    std::string_view one = trim_view(cell);
    if (one.empty()) return {};
    return {std::string(one)};
  }
  std::set<std::string> refs;
  std::size_t start = 0;
  while (start <= cell.size()) {
    std::size_t comma = cell.find(',', start);
    if (comma == std::string_view::npos) comma = cell.size();
    std::string_view part = trim_view(cell.substr(start, comma - start));
    start = comma + 1;
    if (part.empty()) continue;
    if (part.find('-') != std::string_view::npos && part.front() != '-') {
      if (auto range = match_range(part)) {
        auto first = to_number(range->first);
        auto last = to_number(range->last);
        if (first && last && *last < *first) continue;  // a backwards range names nothing
        if (first && last && *last - *first < kMaxRangeExpansion) {
          for (std::uint64_t n = *first; n <= *last; ++n) {
            refs.insert(std::string(range->prefix) + std::to_string(n));
          }
          continue;
        }
        if (too_large) too_large->emplace_back(part);
      }
    }
    refs.emplace(part);
  }
  return {refs.begin(), refs.end()};
}

BOMParseResult parse_bom_csv(const std::filesystem::path& path) {
  std::string text;
  try {
    text = read_input_text(path);
  } catch (const FileReadError& e) {
    return give_up(",", e.what());
  }
  return parse_bom_csv_text(text);
}

BOMParseResult parse_bom_csv_text(std::string_view text) {
  if (trim_view(text).empty()) return give_up(",", "Empty CSV content");
  const char delim = detect_delimiter(text);
  BOMParseResult result;
  result.detected_delimiter = std::string(1, delim);

  CsvReader reader(text, delim);
  std::vector<std::string> row;
  try {
    if (!reader.next(row)) row.clear();
    ColumnMap map = build_column_map(row, BOM_COLUMN_ALIASES);
    result.detected_columns = map.detected;
    result.unmapped_columns = map.unmapped;
    if (!map.has("reference")) {
      BOMParseResult r =
          give_up(result.detected_delimiter,
                  "Required column 'Reference' not found. " + available_columns_text(row));
      r.detected_columns = std::move(result.detected_columns);
      r.unmapped_columns = std::move(result.unmapped_columns);
      return r;
    }

    const std::size_t c_ref = column_of(map, "reference");
    const std::size_t c_value = column_of(map, "value");
    const std::size_t c_footprint = column_of(map, "footprint");
    const std::size_t c_manufacturer = column_of(map, "manufacturer");
    const std::size_t c_mpn = column_of(map, "mpn");
    const std::size_t c_category = column_of(map, "category");
    const std::size_t c_description = column_of(map, "description");
    std::unordered_set<std::string> seen;
    seen.reserve(text.size() / 32);
    // One component per line is the common shape; ranges grow it further.
    result.components.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    std::size_t data_rows = 0;
    std::size_t successes = 0;
    std::size_t empty_values = 0;
    while (reader.next(row)) {
      if (all_blank(row)) continue;
      ++data_rows;
      const std::string n = std::to_string(reader.record_number());
      // Views into the row: each text is copied once, into the component.
      auto cell = [&row](std::size_t index) {
        return index < row.size() ? trim_view(row[index]) : std::string_view{};
      };
      const std::string_view ref_cell = cell(c_ref);
      const std::string_view value = cell(c_value);
      if (ref_cell.empty()) {
        result.warnings.push_back("Row " + n +
                                  (value.empty() ? ": Skipped (empty reference and value)"
                                                 : ": Skipped (empty reference)"));
        continue;
      }
      std::vector<std::string> too_large;
      std::vector<std::string> refs = expand_references(ref_cell, &too_large);
      for (const auto& t : too_large) {
        result.warnings.push_back("Row " + n + ": Range '" + t + "' not expanded (more than " +
                                  std::to_string(kMaxRangeExpansion) + " references)");
      }
      const std::string_view footprint = cell(c_footprint);
      const std::string_view manufacturer = cell(c_manufacturer);
      const std::string_view mpn = cell(c_mpn);
      const std::string_view category = cell(c_category);
      const std::string_view description = cell(c_description);
      for (auto& ref : refs) {
        if (!seen.insert(ref).second) {
          result.errors.push_back("Row " + n + ": Duplicate reference '" + ref + "'");
          continue;
        }
        BOMComponent& c = result.components.emplace_back();
        c.category = category.empty() ? infer_category(ref) : std::string(category);
        c.reference = std::move(ref);
        c.value = value;
        c.footprint = footprint;
        c.manufacturer = manufacturer;
        c.mpn = mpn;
        c.description = description;
        if (c.value.empty()) ++empty_values;
        ++successes;
      }
    }

    double quality =
        data_rows ? static_cast<double>(successes) / static_cast<double>(data_rows) : 0.0;
    std::vector<std::string> missing;
    for (auto key : kKeyColumns) {
      if (!map.has(std::string(key))) missing.emplace_back(key);
    }
    if (!missing.empty()) {
      result.warnings.push_back("Missing columns: " + join(missing, ", ") +
                                " (parser quality may be reduced)");
    }
    if (quality > 0) {
      quality -= static_cast<double>(missing.size()) / 3.0 * kColumnPenalty;
      if (!result.components.empty()) {
        quality -= static_cast<double>(empty_values) /
                   static_cast<double>(result.components.size()) * kEmptyValuePenalty;
      }
      if (map.unmapped.size() > map.indices.size()) quality -= kUnmappedPenalty;
      quality = std::max(quality, 0.0);
    }
    result.parse_quality = quality;
  } catch (const CsvError& e) {
    return give_up(result.detected_delimiter, std::string("CSV parsing error: ") + e.what());
  }
  return result;
}

}  // namespace ondrava
