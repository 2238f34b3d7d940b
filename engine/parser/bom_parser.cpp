#include "engine/parser/bom_parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "engine/exceptions.h"
#include "engine/parser/column_list.h"
#include "engine/parser/csv_reader.h"
#include "engine/parser/input_text.h"
#include "engine/parser/xlsx_reader.h"
#include "engine/text.h"

namespace ondrava::bom_parser {
namespace {

using namespace std::string_view_literals;

constexpr std::array kReference{"reference"sv,  "ref"sv,        "refdes"sv,
                                "designator"sv, "references"sv, "ref des"sv};
constexpr std::array kValue{"value"sv, "val"sv, "part value"sv};
constexpr std::array kFootprint{"footprint"sv, "package"sv, "fp"sv};
constexpr std::array kPartNumber{
    "part number"sv, "partnumber"sv, "mpn"sv,     "mfr part"sv,   "manufacturer part number"sv,
    "mfg part"sv,    "p/n"sv,        "part no"sv, "part_number"sv};
constexpr std::array kManufacturer{"manufacturer"sv, "mfr"sv, "mfg"sv, "vendor"sv, "make"sv};
constexpr std::array kDescription{"description"sv, "desc"sv, "comment"sv, "remarks"sv};
constexpr std::array kQuantity{"quantity"sv, "qty"sv, "count"sv};

const std::array<ColumnAlias, 7> kAliases{{
    {"reference", kReference},
    {"value", kValue},
    {"footprint", kFootprint},
    {"part_number", kPartNumber},
    {"manufacturer", kManufacturer},
    {"description", kDescription},
    {"quantity", kQuantity},
}};

using Rows = std::vector<std::vector<std::string>>;

// The whole part of a decimal number, the fraction dropped toward zero;
// 1 when empty or not a number (or not finite, or beyond int range).
int parse_quantity(const std::string& text) {
  if (text.empty()) return 1;
  std::string_view s = text;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return 1;
  double whole = std::trunc(v);
  if (whole > 2147483647.0 || whole < -2147483648.0) return 1;
  return static_cast<int>(whole);
}

struct Columns {
  std::size_t reference, value, footprint, part_number, manufacturer, description, quantity;
  explicit Columns(const ColumnMap& m)
      : reference(column_of(m, "reference")),
        value(column_of(m, "value")),
        footprint(column_of(m, "footprint")),
        part_number(column_of(m, "part_number")),
        manufacturer(column_of(m, "manufacturer")),
        description(column_of(m, "description")),
        quantity(column_of(m, "quantity")) {}
};

std::optional<BomEntry> row_to_entry(const std::vector<std::string>& row,
                                     const std::vector<std::string>& header, const ColumnMap& map,
                                     const Columns& col) {
  BomEntry e;
  e.reference = cell_at(row, col.reference);
  if (e.reference.empty()) return std::nullopt;
  e.value = cell_at(row, col.value);
  e.footprint = cell_at(row, col.footprint);
  e.part_number = cell_at(row, col.part_number);
  e.manufacturer = cell_at(row, col.manufacturer);
  e.description = cell_at(row, col.description);
  e.quantity = parse_quantity(cell_at(row, col.quantity));
  std::vector<bool> taken(std::max(header.size(), row.size()), false);
  for (const auto& [field, idx] : map.indices) taken[idx] = true;
  for (std::size_t i = 0; i < header.size() && i < row.size(); ++i) {
    if (taken[i]) continue;
    std::string v = trim(row[i]);
    if (!v.empty()) e.extra_fields.insert_or_assign(trim(header[i]), std::move(v));
  }
  return e;
}

bool all_blank(const std::vector<std::string>& row) {
  for (const auto& c : row) {
    if (!trim_view(c).empty()) return false;
  }
  return true;
}

// Rows after the header; rows[i] is numbered numbers[i] in messages.
std::vector<BomEntry> entries_from_rows(const Rows& rows, const std::vector<std::size_t>& numbers) {
  const std::vector<std::string>& header = rows[0];
  ColumnMap map = build_column_map(header, COLUMN_ALIASES);
  if (!map.has("reference")) {
    throw BomParseError("Required column 'Reference' not found. " + available_columns_text(header));
  }
  const Columns col(map);
  std::vector<BomEntry> entries;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].empty() || all_blank(rows[i])) continue;
    try {
      if (auto e = row_to_entry(rows[i], header, map, col)) entries.push_back(std::move(*e));
    } catch (const std::exception& ex) {
      throw BomParseError("Error parsing row " + std::to_string(numbers[i]) + ": " + ex.what());
    }
  }
  return entries;
}

}  // namespace

const std::span<const ColumnAlias> COLUMN_ALIASES{kAliases};

std::vector<BomEntry> parse_bom(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) throw FileNotFoundError(path.string());
  std::string ext = lower_extension(path);
  if (ext == ".csv") return parse_bom_csv(path);
  if (ext == ".xlsx" || ext == ".xls") return parse_bom_xlsx(path);
  throw BomParseError("Unsupported file format: " + ext);
}

std::vector<BomEntry> parse_bom_csv(const std::filesystem::path& path) {
  std::string text;
  try {
    text = read_input_text(path);
  } catch (const FileReadError& e) {
    throw BomParseError(e.what());
  }
  return parse_bom_csv_text(text);
}

std::vector<BomEntry> parse_bom_csv_text(std::string_view text) {
  Rows rows;
  try {
    rows = read_csv(text, ',');
  } catch (const CsvError& e) {
    throw BomParseError(std::string("CSV parsing error: ") + e.what());
  }
  if (rows.size() < 2) {
    throw BomParseError("BOM CSV must have at least a header row and one data row");
  }
  std::vector<std::size_t> numbers(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) numbers[i] = i + 1;
  return entries_from_rows(rows, numbers);
}

std::vector<BomEntry> parse_bom_xlsx(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) throw FileNotFoundError(path.string());
  Rows rows;
  std::vector<std::size_t> numbers;
  try {
    auto wb = XlsxWorkbook::open(path);
    auto active = wb.active_sheet_index();
    if (!active || wb.sheets()[*active].kind != XlsxSheetKind::WORKSHEET) {
      throw BomParseError("No active worksheet found");
    }
    XlsxSheet sheet = wb.read_sheet(*active);
    // Rows without cells are blank and would be skipped: only the header
    // (row 1, spanning the used columns) and rows holding cells are built.
    if (sheet.max_row < 2) {
      throw BomParseError("BOM XLSX must have at least a header row and one data row");
    }
    rows.emplace_back(sheet.max_column);
    numbers.push_back(1);
    for (const XlsxCell& c : sheet.cells) {
      if (c.row != numbers.back()) {
        rows.emplace_back();
        numbers.push_back(c.row);
      }
      auto& row = rows.back();
      if (row.size() < c.column) row.resize(c.column);
      row[c.column - 1] = c.text_form();
    }
  } catch (const XlsxError& e) {
    throw BomParseError(std::string("Failed to open XLSX file: ") + e.what());
  }
  return entries_from_rows(rows, numbers);
}

}  // namespace ondrava::bom_parser
