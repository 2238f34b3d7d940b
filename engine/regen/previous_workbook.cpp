#include "engine/regen/previous_workbook.h"

#include <algorithm>
#include <map>

#include "engine/excel/dfmea_sheet.h"
#include "engine/excel/record_sheet.h"
#include "engine/exceptions.h"
#include "engine/i18n/dictionary.h"
#include "engine/parser/xlsx_reader.h"
#include "engine/regen/row_fields.h"
#include "engine/text.h"

namespace ondrava::regen {

namespace {

constexpr std::uint32_t HEADER_SEARCH_ROWS = 40;
// A heading row names at least this many of the columns.
constexpr int MIN_HEADINGS = 10;

// Undoes sanitize_cell_value: "'=x" reads "=x".
std::string unguarded(std::string text) {
  if (text.size() >= 2 && text[0] == '\'' &&
      std::string_view("=+-@\t\r").find(text[1]) != std::string_view::npos) {
    text.erase(0, 1);
  }
  return text;
}

std::string cell_string(const XlsxCell* cell) {
  if (cell == nullptr) return {};
  if (cell->type == XlsxValueType::DATE) {
    std::string date = cell->text_form();
    if (date.size() == 19 && date.ends_with(" 00:00:00")) date.resize(10);
    return date;
  }
  return unguarded(cell->text_form());
}

std::string heading_form(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\r') c = ' ';
    out += c;
  }
  return to_lower_ascii(trim(out));
}

// Heading text (lower-cased) -> column index, in both languages.
std::map<std::string, std::size_t> heading_index(const Dictionary& dictionary) {
  std::map<std::string, std::size_t> index;
  for (std::size_t c = 0; c < COLUMNS.size(); ++c) {
    index.emplace(heading_form(COLUMNS[c].header), c);
    for (Locale locale : ALL_LOCALES) {
      if (COLUMNS[c].key.empty() || !dictionary.has_key(COLUMNS[c].key, locale)) continue;
      index.emplace(heading_form(dictionary.translate(COLUMNS[c].key, locale)), c);
    }
  }
  return index;
}

struct Layout {
  std::uint32_t heading_row = 0;
  std::vector<std::pair<std::uint32_t, std::size_t>> columns;  // sheet column -> COLUMNS index
};

std::optional<Layout> find_layout(const XlsxSheet& sheet,
                                  const std::map<std::string, std::size_t>& headings) {
  const std::uint32_t last = std::min(sheet.max_row, HEADER_SEARCH_ROWS);
  for (std::uint32_t r = 1; r <= last; ++r) {
    Layout layout;
    layout.heading_row = r;
    std::vector<bool> seen(COLUMNS.size(), false);
    auto [begin, end] = sheet.row_cells(r);
    for (const XlsxCell* cell = begin; cell != end; ++cell) {
      if (cell->type != XlsxValueType::STRING) continue;
      auto it = headings.find(heading_form(cell->text));
      if (it == headings.end() || seen[it->second]) continue;
      seen[it->second] = true;
      layout.columns.emplace_back(cell->column, it->second);
    }
    const auto has = [&](std::string_view field) {
      const int c = column_of_field(field);
      return c > 0 && seen[static_cast<std::size_t>(c - 1)];
    };
    if (static_cast<int>(layout.columns.size()) >= MIN_HEADINGS && has("focus_element") &&
        has("failure_mode")) {
      return layout;
    }
  }
  return std::nullopt;
}

std::vector<RowCells> read_rows(const XlsxSheet& sheet, const Layout& layout) {
  const std::size_t focus = static_cast<std::size_t>(column_of_field("focus_element") - 1);
  const std::size_t mode = static_cast<std::size_t>(column_of_field("failure_mode") - 1);
  std::vector<RowCells> rows;
  for (std::uint32_t r = layout.heading_row + 1; r <= sheet.max_row; ++r) {
    RowCells cells(COLUMNS.size());
    for (const auto& [column, index] : layout.columns) {
      cells[index] = cell_string(sheet.merged_cell(r, column));
    }
    if (trim(cells[focus].value_or("")).empty() && trim(cells[mode].value_or("")).empty()) continue;
    rows.push_back(std::move(cells));
  }
  return rows;
}

void read_record(const XlsxSheet& sheet, PreviousWorkbook& out) {
  std::vector<std::size_t> field_columns;  // per sheet column from B: COLUMNS index or npos
  for (std::uint32_t r = 2; r <= sheet.max_row; ++r) {
    const std::string kind = cell_string(sheet.cell(r, 1));
    if (kind == "part") {
      PartIdentity part;
      part.reference = cell_string(sheet.cell(r, 2));
      part.type = cell_string(sheet.cell(r, 3));
      part.value = cell_string(sheet.cell(r, 4));
      part.footprint = cell_string(sheet.cell(r, 5));
      auto [begin, end] = sheet.row_cells(r);
      for (const XlsxCell* cell = begin; cell != end; ++cell) {
        if (cell->column >= 6 && !cell->empty()) part.connections.push_back(cell_string(cell));
      }
      if (!part.reference.empty()) out.parts.push_back(std::move(part));
    } else if (kind == "fields") {
      field_columns.clear();
      for (std::uint32_t c = 2; c <= sheet.max_column; ++c) {
        const int index = column_of_field(cell_string(sheet.cell(r, c)));
        field_columns.push_back(index > 0 ? static_cast<std::size_t>(index - 1)
                                          : std::string::npos);
      }
    } else if (kind == "row") {
      RowCells cells(COLUMNS.size(), std::string());
      for (std::size_t i = 0; i < field_columns.size(); ++i) {
        if (field_columns[i] == std::string::npos) continue;
        cells[field_columns[i]] = cell_string(sheet.cell(r, static_cast<std::uint32_t>(i) + 2));
      }
      out.generated_rows.push_back(std::move(cells));
    }
  }
}

PreviousWorkbook read(XlsxWorkbook& workbook, const Dictionary& dictionary) {
  PreviousWorkbook out;
  const auto& sheets = workbook.sheets();
  // The record first: found by name or, if renamed, by its marker.
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (sheets[i].kind != XlsxSheetKind::WORKSHEET || sheets[i].state == "visible") continue;
    XlsxSheet sheet = workbook.read_sheet(i);
    if (cell_string(sheet.cell(1, 1)) != RECORD_SHEET_MARKER) continue;
    read_record(sheet, out);
    out.has_record = true;
    break;
  }
  const auto headings = heading_index(dictionary);
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (sheets[i].state == "visible") order.push_back(i);
  }
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (sheets[i].state != "visible") order.push_back(i);
  }
  for (std::size_t i : order) {
    if (sheets[i].kind != XlsxSheetKind::WORKSHEET) continue;
    XlsxSheet sheet = workbook.read_sheet(i);
    if (cell_string(sheet.cell(1, 1)) == RECORD_SHEET_MARKER) continue;
    if (auto layout = find_layout(sheet, headings)) {
      out.sheet_name = sheets[i].name;
      out.rows = read_rows(sheet, *layout);
      return out;
    }
  }
  throw InputError("The previous workbook has no DFMEA sheet", "",
                   "Give a DFMEA workbook this program wrote (edited or not)");
}

}  // namespace

PreviousWorkbook read_previous_workbook(const std::filesystem::path& path,
                                        const Dictionary& dictionary) {
  std::optional<XlsxWorkbook> workbook;
  try {
    workbook.emplace(XlsxWorkbook::open(path));
  } catch (const XlsxError& e) {
    throw InputError("Cannot read the previous workbook: " + path.string(), e.what(),
                     "Give an .xlsx workbook");
  }
  try {
    return read(*workbook, dictionary);
  } catch (const XlsxError& e) {
    throw InputError("Cannot read the previous workbook: " + path.string(), e.what(),
                     "Give an .xlsx workbook");
  }
}

PreviousWorkbook read_previous_workbook_bytes(std::string bytes, const Dictionary& dictionary,
                                              XlsxLimits limits) {
  try {
    XlsxWorkbook workbook = XlsxWorkbook::from_bytes(std::move(bytes), limits);
    return read(workbook, dictionary);
  } catch (const XlsxError& e) {
    throw InputError("Cannot read the previous workbook", e.what(), "Give an .xlsx workbook");
  }
}

DFMEARow row_of_cells(const RowCells& cells) {
  DFMEARow row;
  for (std::size_t c = 0; c < cells.size() && c < COLUMNS.size(); ++c) {
    if (cells[c]) set_field_text(row, COLUMNS[c].field, *cells[c]);
  }
  return row;
}

}  // namespace ondrava::regen
