#include "engine/parser/bom_csv_parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>

#include "engine/exceptions.h"
#include "engine/parser/column_aliases.h"
#include "engine/parser/column_list.h"
#include "engine/parser/csv_reader.h"
#include "engine/parser/format_sniff.h"
#include "engine/parser/input_text.h"
#include "engine/parser/xlsx_reader.h"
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
  // Hand-made lists write "C1 - C4": blanks around the dash are allowed.
  while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
  if (r.first.empty() || part.empty() || part.front() != '-') return std::nullopt;
  part.remove_prefix(1);
  while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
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

namespace {

struct BomRow {
  std::size_t number = 0;  // record (CSV), line (text report) or sheet row (xlsx)
  std::vector<std::string> cells;
};

// The header row and a source of the rows below it. Rows are read one at a
// time, never all held: a file of empty fields must not become a vector of
// millions of strings.
struct BomTable {
  std::vector<std::string> header;
  std::string delimiter;
  std::function<bool(BomRow&)> next;  // false after the last row
};

// The header is looked for among the first rows only: title blocks are short.
constexpr std::size_t kHeaderSearchRows = 30;
// Columns of a workbook row beyond this are ignored (a stray cell far right
// must not make every row that wide).
constexpr std::uint32_t kMaxSheetColumns = 1024;

// A row is the header when it names a reference column and, unless it is the
// first row with content, at least one more known column: a title line that
// happens to say "Part" is not taken for a header.
bool is_header(const std::vector<std::string>& cells, bool first_with_content) {
  ColumnMap map = build_column_map(cells, bom_column_aliases());
  if (!map.has("reference")) return false;
  return first_with_content || map.indices.size() >= 2;
}

std::optional<std::size_t> find_header(const std::vector<BomRow>& rows) {
  bool first = true;
  for (std::size_t i = 0; i < rows.size() && i < kHeaderSearchRows; ++i) {
    if (all_blank(rows[i].cells)) continue;
    if (is_header(rows[i].cells, first)) return i;
    first = false;
  }
  return std::nullopt;
}

// Records of a delimited text, at most `limit` of them.
std::vector<BomRow> read_records(std::string_view text, char delim, std::size_t limit) {
  std::vector<BomRow> rows;
  CsvReader reader(text, delim);
  std::vector<std::string> cells;
  while (rows.size() < limit && reader.next(cells)) {
    rows.push_back({reader.record_number(), cells});
  }
  return rows;
}

// Text reports (gEDA bom2, Eagle partlist, OrCAD with blanks) separate
// columns by runs of blanks; "A1 ---------- 1uF" uses a dashed leader.
std::vector<std::string> split_blank_runs(std::string_view line) {
  std::vector<std::string> cells;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    std::size_t start = i;
    while (i < line.size()) {
      if (line[i] == ' ' && i + 1 < line.size() && line[i + 1] == ' ') break;
      // " --- " leader between two columns
      if (line[i] == ' ' && i + 3 < line.size() && line[i + 1] == '-' && line[i + 2] == '-' &&
          line[i + 3] == '-') {
        break;
      }
      ++i;
    }
    cells.emplace_back(trim_view(line.substr(start, i - start)));
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t dashes = i;
    while (dashes < line.size() && line[dashes] == '-') ++dashes;
    if (dashes - i >= 3 && (dashes == line.size() || line[dashes] == ' ')) i = dashes;
  }
  return cells;
}

// Start columns of the header's cells, for lines whose empty cells leave
// fewer blank-separated words than the header has.
std::vector<std::size_t> column_starts(std::string_view header_line) {
  std::vector<std::size_t> starts;
  std::size_t i = 0;
  while (i < header_line.size()) {
    while (i < header_line.size() && header_line[i] == ' ') ++i;
    if (i >= header_line.size()) break;
    starts.push_back(i);
    while (i < header_line.size() &&
           !(header_line[i] == ' ' && i + 1 < header_line.size() && header_line[i + 1] == ' ')) {
      ++i;
    }
  }
  return starts;
}

std::vector<std::string> cut_at(std::string_view line, const std::vector<std::size_t>& starts) {
  std::vector<std::string> cells;
  // No cells past the line's end: a short line gives few cells, however
  // wide the header.
  for (std::size_t k = 0; k < starts.size() && starts[k] < line.size(); ++k) {
    std::size_t from = starts[k];
    std::size_t to = k + 1 < starts.size() ? starts[k + 1] : line.size();
    cells.emplace_back(trim_view(line.substr(from, std::min(to, line.size()) - from)));
  }
  return cells;
}

std::string expand_tabs(std::string_view line) {
  std::string out;
  for (char c : line) {
    if (c == '\t') {
      do out += ' ';
      while (out.size() % 8);
    } else {
      out += c;
    }
  }
  return out;
}

// Lines of a text one at a time ("\n", "\r\n" or "\r" end one).
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}
  bool next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find_first_of("\r\n", pos_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(pos_, end - pos_);
    if (end < text_.size() && text_[end] == '\r' && end + 1 < text_.size() &&
        text_[end + 1] == '\n') {
      ++end;
    }
    pos_ = end + 1;
    ++number_;
    return true;
  }
  std::size_t number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t number_ = 0;
};

std::optional<BomTable> read_fixed_width(std::string_view text) {
  LineCursor probe(text);
  std::vector<BomRow> head;
  std::vector<std::string> head_lines;
  std::string_view line;
  while (head.size() < kHeaderSearchRows && probe.next(line)) {
    head_lines.push_back(expand_tabs(line));
    head.push_back({probe.number(), split_blank_runs(head_lines.back())});
  }
  auto header = find_header(head);
  if (!header) return std::nullopt;
  BomTable table;
  table.delimiter = " ";
  table.header = head[*header].cells;
  auto cursor = std::make_shared<LineCursor>(text);
  for (std::size_t i = 0; i <= *header; ++i) cursor->next(line);
  table.next = [cursor, starts = column_starts(head_lines[*header]),
                width = table.header.size()](BomRow& row) {
    std::string_view raw;
    if (!cursor->next(raw)) return false;
    std::string expanded = expand_tabs(raw);
    row.number = cursor->number();
    row.cells = split_blank_runs(expanded);
    // Empty cells leave fewer words than the header has: cut at its columns.
    if (row.cells.size() != width && starts.size() == width) row.cells = cut_at(expanded, starts);
    return true;
  };
  return table;
}

BomTable csv_table(std::string_view text, char delim, std::size_t header_record) {
  BomTable table;
  table.delimiter = std::string(1, delim);
  auto reader = std::make_shared<CsvReader>(text, delim);
  std::vector<std::string> cells;
  while (reader->record_number() < header_record && reader->next(cells)) {
  }
  table.header = std::move(cells);
  table.next = [reader](BomRow& row) {
    if (!reader->next(row.cells)) return false;
    row.number = reader->record_number();
    return true;
  };
  return table;
}

// A delimited text: the delimiter of the first line first, then the others,
// and the one whose first rows hold a header wins; else a blank-separated
// text report; else the first line is taken for the header as written.
BomTable read_text_table(std::string_view text) {
  const char first = detect_delimiter(text);
  std::vector<char> order{first};
  for (char d : {'\t', ';', ','}) {
    if (d != first) order.push_back(d);
  }
  for (char d : order) {
    std::vector<BomRow> head;
    try {
      head = read_records(text, d, kHeaderSearchRows);
    } catch (const CsvError&) {
      if (d == first) throw;
      continue;
    }
    if (auto header = find_header(head)) return csv_table(text, d, head[*header].number);
  }
  if (auto fixed = read_fixed_width(text)) return std::move(*fixed);
  return csv_table(text, first, 1);
}

bool is_separator_row(const std::vector<std::string>& row) {
  bool any = false;
  for (const auto& c : row) {
    std::string_view t = trim_view(c);
    if (t.empty()) continue;
    if (t.find_first_not_of("-_=") != std::string_view::npos) return false;
    any = true;
  }
  return any;
}

BOMParseResult read_table(BomTable& table) {
  BOMParseResult result;
  result.detected_delimiter = table.delimiter;
  const std::vector<std::string>& header = table.header;
  ColumnMap map = build_column_map(header, bom_column_aliases());
  result.detected_columns = map.detected;
  result.unmapped_columns = map.unmapped;
  if (!map.has("reference")) {
    BOMParseResult r =
        give_up(result.detected_delimiter,
                "Required column 'Reference' not found. " + available_columns_text(header));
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
  const std::size_t c_quantity = column_of(map, "quantity");
  std::unordered_set<std::string> seen;
  std::size_t data_rows = 0;
  std::size_t successes = 0;
  std::size_t empty_values = 0;
  // A reference list that ends in "," goes on in the next row's reference
  // cell, the other cells of that row blank (OrCAD Capture's BOM report).
  std::vector<std::string> list_row;  // the row such a list started in
  bool open_list = false;
  BomRow current;
  while (table.next(current)) {
    const std::vector<std::string>& row = current.cells;
    if (all_blank(row) || is_separator_row(row)) continue;
    auto cell_of = [](const std::vector<std::string>& r, std::size_t index) {
      return index < r.size() ? trim_view(r[index]) : std::string_view{};
    };
    const std::string n = std::to_string(current.number);
    const std::string_view ref_cell = cell_of(row, c_ref);
    bool only_ref = !ref_cell.empty();
    for (std::size_t k = 0; k < row.size() && only_ref; ++k) {
      if (k != c_ref && !trim_view(row[k]).empty()) only_ref = false;
    }
    const bool continues = open_list && only_ref;
    // The fields come from the row the list started in when it goes on here.
    if (!continues) list_row = row;
    const std::vector<std::string>& fields = list_row;
    open_list = false;
    if (!continues) ++data_rows;
    const std::string_view value = cell_of(fields, c_value);
    if (ref_cell.empty()) {
      result.warnings.push_back("Row " + n +
                                (value.empty() ? ": Skipped (empty reference and value)"
                                               : ": Skipped (empty reference)"));
      continue;
    }
    if (cell_of(fields, c_quantity) == "0") {
      // An alternate part listed for the same places, not fitted.
      result.warnings.push_back("Row " + n + ": Skipped (quantity 0)");
      continue;
    }
    if (ref_cell.back() == ',') open_list = true;
    std::vector<std::string> too_large;
    std::vector<std::string> refs = expand_references(ref_cell, &too_large);
    for (const auto& t : too_large) {
      result.warnings.push_back("Row " + n + ": Range '" + t + "' not expanded (more than " +
                                std::to_string(kMaxRangeExpansion) + " references)");
    }
    const std::string_view footprint = cell_of(fields, c_footprint);
    const std::string_view manufacturer = cell_of(fields, c_manufacturer);
    const std::string_view mpn = cell_of(fields, c_mpn);
    const std::string_view category = cell_of(fields, c_category);
    const std::string_view description = cell_of(fields, c_description);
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
      quality -= static_cast<double>(empty_values) / static_cast<double>(result.components.size()) *
                 kEmptyValuePenalty;
    }
    if (map.unmapped.size() > map.indices.size()) quality -= kUnmappedPenalty;
    quality = std::max(quality, 0.0);
  }
  result.parse_quality = quality;
  return result;
}

// Rows as sheet rows; a row's cells are as many as its last cell's column.
// Far-apart cells would make many empty ones: more than kMaxEmptyPerCell per
// cell stored (and a fixed allowance) is refused.
constexpr std::size_t kMaxEmptyPerCell = 64;

std::vector<BomRow> sheet_rows(const XlsxSheet& sheet) {
  std::vector<BomRow> rows;
  std::size_t slots = 0;
  const std::size_t budget = sheet.cells.size() * kMaxEmptyPerCell + 65536;
  for (const XlsxCell& c : sheet.cells) {
    if (c.column > kMaxSheetColumns || c.empty()) continue;
    if (rows.empty() || rows.back().number != c.row) rows.push_back({c.row, {}});
    std::vector<std::string>& cells = rows.back().cells;
    if (cells.size() < c.column) {
      slots += c.column - cells.size();
      if (slots > budget) throw XlsxError("the cells lie too far apart for a BOM table");
      cells.resize(c.column);
    }
    cells[c.column - 1] = c.text_form();
  }
  return rows;
}

BomTable sheet_table(std::vector<BomRow> rows, std::size_t header) {
  BomTable table;
  table.header = rows[header].cells;
  auto held = std::make_shared<std::vector<BomRow>>(std::move(rows));
  table.next = [held, i = header + 1](BomRow& row) mutable {
    if (i >= held->size()) return false;
    row = std::move((*held)[i++]);
    return true;
  };
  return table;
}

BOMParseResult read_workbook(std::string bytes) {
  try {
    XlsxWorkbook book = XlsxWorkbook::from_bytes(std::move(bytes));
    std::vector<std::size_t> order;
    if (auto active = book.active_sheet_index()) order.push_back(*active);
    for (std::size_t i = 0; i < book.sheets().size(); ++i) {
      if (order.empty() || order.front() != i) order.push_back(i);
    }
    // The first sheet with a header row; else the first row of the first
    // sheet with cells, for the message.
    std::optional<std::vector<std::string>> first_row;
    for (std::size_t index : order) {
      if (book.sheets()[index].kind != XlsxSheetKind::WORKSHEET) continue;
      std::vector<BomRow> rows = sheet_rows(book.read_sheet(index));
      if (auto header = find_header(rows)) {
        BomTable table = sheet_table(std::move(rows), *header);
        return read_table(table);
      }
      if (!first_row && !rows.empty()) first_row = rows.front().cells;
    }
    if (!first_row) return give_up("", "The workbook holds no cells");
    BomTable table;
    table.header = std::move(*first_row);
    table.next = [](BomRow&) { return false; };
    return read_table(table);
  } catch (const XlsxError& e) {
    return give_up("", std::string("Cannot read the BOM workbook: ") + e.what());
  }
}

}  // namespace

BOMParseResult parse_bom_csv(const std::filesystem::path& path) {
  std::string bytes;
  try {
    bytes = read_file_bytes(path, kMaxInputTextBytes);
  } catch (const FileReadError& e) {
    return give_up(",", e.what());
  }
  return parse_bom_bytes(std::move(bytes));
}

BOMParseResult parse_bom_bytes(std::string bytes) {
  std::string_view head(bytes.data(), std::min<std::size_t>(bytes.size(), 4096));
  if (head.substr(0, 4) == "PK\x03\x04") return read_workbook(std::move(bytes));
  if (looks_binary(head)) {
    return give_up(",", "Unsupported BOM format: looks like " + describe_content(head) +
                            "; supported: CSV, TSV, semicolon-separated text, xlsx workbooks "
                            "and column-aligned text reports");
  }
  return parse_bom_csv_text(decode_text(bytes));
}

BOMParseResult parse_bom_csv_text(std::string_view text) {
  if (trim_view(text).empty()) return give_up(",", "Empty CSV content");
  try {
    BomTable table = read_text_table(text);
    return read_table(table);
  } catch (const CsvError& e) {
    return give_up(std::string(1, detect_delimiter(text)),
                   std::string("CSV parsing error: ") + e.what());
  }
}

}  // namespace ondrava
