#include "engine/lint/fmea_excel_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/lint/lint_catalog.h"
#include "engine/lint/lint_errors.h"
#include "engine/lint/lint_text.h"
#include "engine/logging.h"

namespace ondrava::lint {
namespace {

Logger log() {
  static Logger l = get_logger("engine.lint.fmea_excel_reader");
  return l;
}

// Which merged range, if any, covers each cell of a window of rows and a set
// of columns. Ranges are painted in reverse file order and each cell only
// once (a "next unpainted row" chain per column), so a later range wins where
// ranges overlap, as it would in a map filled in file order, and hostile
// files with many huge ranges cost no more than the window itself.
class MergedIndex {
 public:
  MergedIndex(const std::vector<XlsxMergedRange>& ranges, std::uint32_t row_lo,
              std::uint32_t row_hi, const std::vector<std::uint32_t>& columns)
      : ranges_(ranges), row_lo_(row_lo), row_hi_(row_hi) {
    if (ranges.empty() || row_hi < row_lo) return;
    const std::size_t span = static_cast<std::size_t>(row_hi - row_lo) + 1;
    for (std::size_t k = ranges.size(); k-- > 0;) {
      const XlsxMergedRange& m = ranges[k];
      if (m.last_row < row_lo || m.first_row > row_hi) continue;
      // Single cells merge with nothing: skip them like the file never said it.
      for (std::uint32_t col : columns) {
        if (col < m.first_column || col > m.last_column) continue;
        Column& c = column(col, span);
        std::uint32_t r = std::max(m.first_row, row_lo) - row_lo;
        const std::uint32_t end = std::min(m.last_row, row_hi) - row_lo;
        for (r = c.find(r); r <= end; r = c.find(r + 1)) {
          c.owner[r] = static_cast<std::uint32_t>(k) + 1;
          c.next[r] = r + 1;
        }
      }
    }
  }

  // The merged range covering (row, column), or nullptr.
  const XlsxMergedRange* find(std::uint32_t row, std::uint32_t col) const {
    if (row < row_lo_ || row > row_hi_) return nullptr;
    for (const auto& [c, data] : columns_) {
      if (c != col) continue;
      std::uint32_t owner = data.owner[row - row_lo_];
      return owner ? &ranges_[owner - 1] : nullptr;
    }
    return nullptr;
  }

  bool empty() const { return columns_.empty(); }

 private:
  struct Column {
    std::vector<std::uint32_t> owner;  // range index + 1, 0 for none
    std::vector<std::uint32_t> next;   // union-find: the next unpainted row at or after
    std::uint32_t find(std::uint32_t r) {
      std::uint32_t root = r;
      while (next[root] != root) root = next[root];
      while (next[r] != root) {
        std::uint32_t up = next[r];
        next[r] = root;
        r = up;
      }
      return root;
    }
  };

  Column& column(std::uint32_t col, std::size_t span) {
    for (auto& [c, data] : columns_) {
      if (c == col) return data;
    }
    Column data;
    data.owner.assign(span, 0);
    data.next.resize(span + 1);
    for (std::size_t i = 0; i <= span; ++i) data.next[i] = static_cast<std::uint32_t>(i);
    columns_.emplace_back(col, std::move(data));
    return columns_.back().second;
  }

  const std::vector<XlsxMergedRange>& ranges_;
  std::uint32_t row_lo_;
  std::uint32_t row_hi_;
  std::vector<std::pair<std::uint32_t, Column>> columns_;  // few: at most 50
};

// The cell a read of (row, column) sees: the top-left cell of a covering
// merged range, else the cell itself.
const XlsxCell* read_cell(const XlsxSheet& sheet, const MergedIndex& merged, std::uint32_t row,
                          std::uint32_t col) {
  if (const XlsxMergedRange* m = merged.find(row, col)) {
    return sheet.cell(m->first_row, m->first_column);
  }
  return sheet.cell(row, col);
}

std::string text_of(const XlsxCell* cell) {
  return cell ? unicode_trim(cell->text_form()) : std::string();
}

std::optional<long long> integer_of(const XlsxCell* cell) {
  if (!cell) return std::nullopt;
  switch (cell->type) {
    case XlsxValueType::EMPTY:
    case XlsxValueType::BOOLEAN:
    case XlsxValueType::DATE:
      return std::nullopt;
    case XlsxValueType::NUMBER: {
      const double v = cell->number;
      // Whole numbers only (7 and 7.0, not 7.5), and only those a 64-bit
      // integer holds.
      if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) >= 9.2e18) return std::nullopt;
      return static_cast<long long>(v);
    }
    case XlsxValueType::STRING:
    case XlsxValueType::ERROR:
      return parse_integer_text(cell->text);
  }
  return std::nullopt;
}

// Python-style list of quoted names: ['DFMEA', 'Sheet2'].
std::string quoted_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k) out += ", ";
    const std::string& n = names[k];
    const char q =
        (n.find('\'') != std::string::npos && n.find('"') == std::string::npos) ? '"' : '\'';
    out.push_back(q);
    for (char c : n) {
      if (c == '\\' || c == q) out.push_back('\\');
      out.push_back(c);
    }
    out.push_back(q);
  }
  return out + "]";
}

// The best match of one heading against one column's aliases.
struct AliasMatch {
  int score = 0;           // 3 exact, 2 inside the heading, 1 misspelt, 0 none
  std::size_t length = 0;  // characters of the alias that matched: longer is more specific
};

bool better(const AliasMatch& a, const AliasMatch& b) {
  return a.score != b.score ? a.score > b.score : a.length > b.length;
}

bool latin_only(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Edit distance (with adjacent transpositions) up to `limit`; limit + 1 when
// farther.
std::size_t bounded_distance(std::string_view a, std::string_view b, std::size_t limit) {
  const std::size_t n = a.size(), m = b.size();
  if ((n > m ? n - m : m - n) > limit) return limit + 1;
  std::vector<std::size_t> prev2(m + 1), prev(m + 1), cur(m + 1);
  for (std::size_t j = 0; j <= m; ++j) prev[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    cur[0] = i;
    std::size_t row_min = cur[0];
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        cur[j] = std::min(cur[j], prev2[j - 2] + 1);
      }
      row_min = std::min(row_min, cur[j]);
    }
    if (row_min > limit) return limit + 1;
    std::swap(prev2, prev);
    std::swap(prev, cur);
  }
  return prev[m];
}

std::vector<std::string_view> words_of(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// A Latin alias of five characters or more, written with a small slip:
// "occurance", "potential failiure mode".
bool misspelt(const std::string& heading, const std::string& alias) {
  if (alias.size() < 5 || !latin_only(alias) || heading.size() > 120) return false;
  const std::size_t limit = alias.size() >= 10 ? 2 : 1;
  const std::vector<std::string_view> words = words_of(heading);
  const std::size_t k = words_of(alias).size();
  if (k == 0 || words.size() < k) return false;
  for (std::size_t start = 0; start + k <= words.size(); ++start) {
    const char* b = words[start].data();
    const char* e = words[start + k - 1].data() + words[start + k - 1].size();
    const std::string_view window(b, static_cast<std::size_t>(e - b));
    if (bounded_distance(window, alias, limit) <= limit) return true;
  }
  return false;
}

bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// An alias inside a heading; one of three characters ("det", "rpn") only as
// a word of its own, so "det" is not found in "detecton".
bool contains_alias(const std::string& h, const std::string& alias, std::size_t len) {
  if (len > 3) return h.find(alias) != std::string::npos;
  for (std::size_t at = h.find(alias); at != std::string::npos; at = h.find(alias, at + 1)) {
    const bool left = at == 0 || !word_char(h[at - 1]);
    const std::size_t end = at + alias.size();
    const bool right = end >= h.size() || !word_char(h[end]);
    if (left && right) return true;
  }
  return false;
}

AliasMatch match_heading(const std::string& h, const ColumnAliases& column) {
  AliasMatch best;
  if (h.empty()) return best;
  for (const std::string& alias : column.aliases) {
    AliasMatch m;
    const std::size_t len = char_count(alias);
    if (h == alias) {
      m = {3, len};
    } else if (len > 2 && contains_alias(h, alias, len)) {
      m = {2, len};
    } else if (misspelt(h, alias)) {
      m = {1, len};
    }
    if (better(m, best)) best = m;
  }
  return best;
}

// A heading under a group title ("Current Design Controls" over
// "Prevention" / "Detection"): the title and the heading read together. A
// match that takes in the whole heading and part of the title counts as
// exact, so "Detection" under "Current Design Controls" is the detection
// control, not the detection rating.
AliasMatch match_grouped(const std::string& lower, const std::string& combined,
                         const ColumnAliases& column) {
  AliasMatch alone = match_heading(lower, column);
  if (combined.empty()) return alone;
  AliasMatch together = match_heading(combined, column);
  if (together.score == 2 && together.length > char_count(lower)) {
    for (const std::string& alias : column.aliases) {
      if (char_count(alias) == together.length && alias.find(lower) != std::string::npos &&
          combined.find(alias) != std::string::npos) {
        together.score = 3;
        break;
      }
    }
  }
  return better(together, alone) ? together : alone;
}

struct HeaderMatch {
  std::uint32_t row = 0;        // the row of column headings
  std::uint32_t group_row = 0;  // the row of group titles above it, 0 for none
  OrderedMap<std::string, int> mapping;
  OrderedMap<std::string, std::string> headings;
  int key_columns = 0;
  int score = 0;
  bool has_failure_mode = false;

  // More key columns first, then a failure-mode column, then surer matches.
  bool beats(const HeaderMatch& o) const {
    if (has_failure_mode != o.has_failure_mode) return has_failure_mode;
    if (key_columns != o.key_columns) return key_columns > o.key_columns;
    return score > o.score;
  }
};

struct Candidate {
  AliasMatch match;
  std::size_t canonical;
  std::uint32_t column;
};

// Maps one header row. With `grouped`, headings under a title merged across
// several columns in the row above are read together with that title.
HeaderMatch match_row(const std::vector<ColumnAliases>& table, const XlsxSheet& sheet,
                      const MergedIndex& merged, std::uint32_t row, std::uint32_t last_col,
                      bool grouped) {
  std::vector<Candidate> picks;
  std::vector<std::string> written(last_col + 1);
  bool any_group = false;
  for (std::uint32_t col = 1; col <= last_col; ++col) {
    const XlsxCell* cell = read_cell(sheet, merged, row, col);
    if (!cell) continue;
    const std::string raw = unicode_trim(cell->text_form());
    const std::string lower = match_form(raw);
    if (lower.empty()) continue;
    std::string combined;
    if (grouped && row > 1) {
      const XlsxMergedRange* title = merged.find(row - 1, col);
      if (title && title->last_column > title->first_column && title->last_row < row) {
        const XlsxCell* t = sheet.cell(title->first_row, title->first_column);
        const std::string group = t ? match_form(t->text_form()) : std::string();
        if (!group.empty() && group != lower) {
          combined = group + " " + lower;
          any_group = true;
        }
      }
    }
    // Each heading names one thing: the column goes to its best-matching
    // canonical name only.
    Candidate best{{}, 0, col};
    for (std::size_t k = 0; k < table.size(); ++k) {
      AliasMatch m = match_grouped(lower, combined, table[k]);
      if (better(m, best.match)) best = {m, k, col};
    }
    if (best.match.score > 0) {
      picks.push_back(best);
      written[col] = raw;
    }
  }
  HeaderMatch out;
  if (grouped && !any_group) return out;
  std::stable_sort(picks.begin(), picks.end(),
                   [](const Candidate& a, const Candidate& b) { return better(a.match, b.match); });
  for (const Candidate& c : picks) {
    const ColumnAliases& column = table[c.canonical];
    if (out.mapping.contains(column.canonical)) continue;
    out.mapping.insert(column.canonical, static_cast<int>(c.column));
    out.headings.insert(column.canonical, written[c.column]);
    out.score += c.match.score;
    if (column.key) ++out.key_columns;
    if (column.canonical == "failure_mode") out.has_failure_mode = true;
  }
  out.row = row;
  out.group_row = grouped ? row - 1 : 0;
  return out;
}

HeaderMatch detect_header(const std::vector<ColumnAliases>& table, const XlsxSheet& sheet) {
  const std::uint32_t last_row =
      std::min(std::max<std::uint32_t>(sheet.max_row, 1), HEADER_SCAN_ROWS);
  const std::uint32_t last_col =
      std::min(std::max<std::uint32_t>(sheet.max_column, 1), HEADER_SCAN_COLUMNS);
  std::vector<std::uint32_t> columns;
  for (std::uint32_t c = 1; c <= last_col; ++c) columns.push_back(c);
  MergedIndex merged(sheet.merged_ranges, 1, last_row, columns);

  HeaderMatch best;
  for (std::uint32_t row = 1; row <= last_row; ++row) {
    HeaderMatch m = match_row(table, sheet, merged, row, last_col, false);
    if (row > 1) {
      HeaderMatch g = match_row(table, sheet, merged, row, last_col, true);
      if (g.beats(m)) m = std::move(g);
    }
    // An equal match lower down is the same header again (or its second
    // row): the upper one stays.
    if (m.beats(best)) best = std::move(m);
  }
  return best;
}

// "failure_mode 'Problem', severity 'Severity'".
std::string found_list(const HeaderMatch& m) {
  std::string out;
  for (const auto& [canonical, heading] : m.headings) {
    if (!out.empty()) out += ", ";
    out += canonical + " '" + first_chars(heading, 40) + "'";
  }
  return out;
}

using TextSetter = std::string FMEARow::*;
using RatingSetter = std::optional<long long> FMEARow::*;

struct FieldSlot {
  std::string_view canonical;
  TextSetter text = nullptr;
  RatingSetter rating = nullptr;
};
const FieldSlot FIELD_SLOTS[] = {
    {"item", &FMEARow::item, nullptr},
    {"function", &FMEARow::function, nullptr},
    {"failure_mode", &FMEARow::failure_mode, nullptr},
    {"failure_effect", &FMEARow::failure_effect, nullptr},
    {"failure_cause", &FMEARow::failure_cause, nullptr},
    {"severity", nullptr, &FMEARow::severity},
    {"occurrence", nullptr, &FMEARow::occurrence},
    {"detection", nullptr, &FMEARow::detection},
    {"action_priority", &FMEARow::action_priority, nullptr},
    {"prevention_control", &FMEARow::prevention_control, nullptr},
    {"detection_control", &FMEARow::detection_control, nullptr},
    {"rpn", nullptr, &FMEARow::rpn},
};

}  // namespace

XlsxLimits lint_xlsx_limits() {
  XlsxLimits limits;
  limits.max_cells = 5'000'000;
  return limits;
}

int header_score(const std::string& h, const ColumnAliases& column) {
  return match_heading(match_form(h), column).score;
}

namespace {

[[noreturn]] void refuse(const LintCatalog& catalog, const HeaderMatch& best,
                         const std::string& sheet_name, LintLanguage language) {
  std::string message =
      catalog.format(language, "reader.no_header", fmt::arg("min", MIN_HEADER_MATCHES),
                     fmt::arg("rows", HEADER_SCAN_ROWS));
  if (!best.mapping.empty()) {
    message += catalog.format(language, "reader.found_columns", fmt::arg("sheet", sheet_name),
                              fmt::arg("row", best.row), fmt::arg("columns", found_list(best)));
  }
  throw LintValueError(message);
}

bool is_form(const HeaderMatch& m) {
  return m.row != 0 && m.key_columns >= MIN_HEADER_MATCHES;
}

ParseResult read_form(const LintCatalog& catalog, const XlsxSheet& sheet, const std::string& name,
                      const HeaderMatch& header, bool forward_fill, LintLanguage language) {
  ParseResult result;
  result.sheet_name = name;
  result.header_row = static_cast<int>(header.row);
  result.header_first_row = static_cast<int>(header.group_row ? header.group_row : header.row);
  result.column_mapping = header.mapping;
  result.column_headers = header.headings;
  for (const ColumnAliases& c : catalog.key_columns()) {
    if (!header.mapping.contains(c.canonical)) result.missing_columns.push_back(c.canonical);
  }
  std::sort(result.missing_columns.begin(), result.missing_columns.end());
  for (const std::string& missing : result.missing_columns) {
    if (std::find(CRITICAL_COLUMNS.begin(), CRITICAL_COLUMNS.end(), missing) !=
        CRITICAL_COLUMNS.end()) {
      throw LintValueError(catalog.text(language, "reader.no_failure_mode"));
    }
  }
  for (const std::string& missing : result.missing_columns) {
    result.warnings.push_back(
        catalog.format(language, "reader.missing_column",
                       fmt::arg("column", catalog.field_name(language, missing))));
  }
  if (header.mapping.contains("action_priority")) {
    result.template_id = "aiag_vda";
  } else if (header.mapping.contains("rpn")) {
    result.template_id = "aiag4_rpn";
  } else {
    result.template_id = "loose";
  }

  // The mapped columns and the field each fills.
  struct Mapped {
    std::uint32_t column;
    const FieldSlot* slot;
  };
  std::vector<Mapped> mapped;
  std::vector<std::uint32_t> columns;
  for (const FieldSlot& slot : FIELD_SLOTS) {
    if (const int* col = header.mapping.find(std::string(slot.canonical))) {
      mapped.push_back({static_cast<std::uint32_t>(*col), &slot});
      columns.push_back(static_cast<std::uint32_t>(*col));
    }
  }
  // Headings merged down over more rows than the header are part of it.
  std::uint32_t header_end = header.row;
  for (const XlsxMergedRange& m : sheet.merged_ranges) {
    if (m.first_row > header.row || m.last_row < header.row || m.last_row <= header_end) continue;
    for (std::uint32_t col : columns) {
      if (col >= m.first_column && col <= m.last_column) {
        header_end = std::min(m.last_row, header.row + 3);
        break;
      }
    }
  }
  const std::uint32_t first = header_end + 1;
  const std::uint32_t last = sheet.max_row;
  MergedIndex merged(sheet.merged_ranges, first, last, columns);

  std::string last_item, last_function;
  for (std::uint32_t row = first; row <= last && row >= first; ++row) {
    FMEARow r;
    r.row_index = static_cast<int>(row);
    auto [begin, end] = sheet.row_cells(row);
    if (begin == end && merged.empty()) continue;  // no cells at all: an empty row
    for (const Mapped& m : mapped) {
      const XlsxCell* cell = nullptr;
      if (const XlsxMergedRange* range = merged.find(row, m.column)) {
        cell = sheet.cell(range->first_row, range->first_column);
      } else if (begin != end) {
        const XlsxCell* it =
            std::lower_bound(begin, end, m.column,
                             [](const XlsxCell& c, std::uint32_t col) { return c.column < col; });
        if (it != end && it->column == m.column) cell = it;
      }
      if (m.slot->text) {
        r.*(m.slot->text) = text_of(cell);
      } else {
        r.*(m.slot->rating) = integer_of(cell);
      }
    }
    r.action_priority = unicode_upper(r.action_priority);
    if (r.is_empty()) continue;
    if (forward_fill) {
      if (r.item.empty()) {
        r.item = last_item;
      } else {
        last_item = r.item;
      }
      if (r.function.empty()) {
        r.function = last_function;
      } else {
        last_function = r.function;
      }
    }
    result.rows.push_back(std::move(r));
  }
  return result;
}

}  // namespace

ParseResult parse_fmea_sheet(const LintCatalog& catalog, const XlsxSheet& sheet,
                             const std::string& name, bool forward_fill, LintLanguage language) {
  HeaderMatch header = detect_header(catalog.columns(), sheet);
  if (!is_form(header)) refuse(catalog, header, name, language);
  return read_form(catalog, sheet, name, header, forward_fill, language);
}

ParseResult parse_fmea_excel(const LintCatalog& catalog, const std::string& file_path,
                             const std::optional<std::string>& sheet_name, bool forward_fill,
                             LintLanguage language) {
  std::error_code ec;
  if (!std::filesystem::exists(file_path, ec)) {
    throw LintFileNotFoundError(
        catalog.format(language, "reader.file_not_found", fmt::arg("path", file_path)));
  }
  XlsxWorkbook book = XlsxWorkbook::open(file_path, lint_xlsx_limits());
  return parse_fmea_workbook(catalog, book, sheet_name, forward_fill, language);
}

ParseResult parse_fmea_workbook(const LintCatalog& catalog, XlsxWorkbook& book,
                                const std::optional<std::string>& sheet_name, bool forward_fill,
                                LintLanguage language) {
  const auto& infos = book.sheets();
  if (sheet_name && !sheet_name->empty()) {
    const std::optional<std::size_t> index = book.find_sheet(*sheet_name);
    if (!index) {
      throw LintValueError(catalog.format(language, "reader.no_sheet",
                                          fmt::arg("sheet", *sheet_name),
                                          fmt::arg("sheets", quoted_list(book.sheet_names()))));
    }
    XlsxSheet sheet = book.read_sheet(*index);
    return parse_fmea_sheet(catalog, sheet, infos[*index].name, forward_fill, language);
  }
  if (infos.empty()) {
    // A workbook without any sheet has no header row either.
    return parse_fmea_sheet(catalog, XlsxSheet{}, "", forward_fill, language);
  }
  // Every worksheet is a candidate, the active one first; hidden ones only
  // when no visible sheet holds a form.
  std::vector<std::size_t> order;
  const std::size_t active = book.active_sheet_index().value_or(0);
  order.push_back(active);
  for (std::size_t k = 0; k < infos.size() && k < MAX_SCANNED_SHEETS; ++k) {
    if (k != active) order.push_back(k);
  }
  struct Found {
    HeaderMatch header;
    XlsxSheet sheet;
    std::size_t index = 0;
    bool seen = false;
  } best;
  for (bool hidden : {false, true}) {
    for (std::size_t k : order) {
      const XlsxSheetInfo& info = infos[k];
      if (info.kind != XlsxSheetKind::WORKSHEET) continue;
      if ((info.state != "visible") != hidden) continue;
      XlsxSheet sheet = book.read_sheet(k);
      HeaderMatch header = detect_header(catalog.columns(), sheet);
      if (!best.seen || header.beats(best.header)) {
        best.header = std::move(header);
        best.sheet = std::move(sheet);
        best.index = k;
        best.seen = true;
      }
    }
    if (best.seen && is_form(best.header)) break;
  }
  if (!best.seen) {
    return parse_fmea_sheet(catalog, XlsxSheet{}, infos[active].name, forward_fill, language);
  }
  const std::string& name = infos[best.index].name;
  if (!is_form(best.header)) refuse(catalog, best.header, name, language);
  ParseResult result = read_form(catalog, best.sheet, name, best.header, forward_fill, language);
  log()->debug("Read {} rows from sheet '{}' (header row {}, {})", result.rows.size(), name,
               result.header_row, result.template_id);
  return result;
}

}  // namespace ondrava::lint
