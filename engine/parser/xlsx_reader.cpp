/*
 * Reads xlsx workbooks, which are zip archives of XML parts, into typed cells. from_bytes (or
 * open, which reads the file first) keeps the bytes in Impl, opens the archive over them and runs
 * load_structure: the package relationships lead to the workbook part, which gives the date
 * system, the shared-strings and styles parts and the sheet list with its active tab. read_sheet
 * then loads shared strings and per-style date flags once (load_support), reads one worksheet's
 * cells, sorts them by (row, column) keeping the last duplicate, and collects merged ranges. Size,
 * entry, element and cell limits are checked while bytes are inflated and before any XML tree is
 * built.
 */
#include "engine/parser/xlsx_reader.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <pugixml.hpp>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "engine/exceptions.h"
#include "engine/text.h"

namespace fs = std::filesystem;

namespace ondrava {
namespace {

// Largest row and column numbers accepted; column 16384 is the three letters XFD, so longer letter
// runs are never needed.
constexpr std::uint32_t kMaxRow = 1048576;
constexpr std::uint32_t kMaxColumn = 16384;

// Built-in number formats that show dates or times: the international ones
// and the East Asian ones Excel writes for Japanese and Chinese locales.
constexpr std::array<std::pair<int, int>, 4> kBuiltinDateFormatIds{{
    {14, 22},
    {27, 36},
    {45, 47},
    {50, 58},
}};

// zip_discard closes without writing anything back, which suits an archive opened read-only.
struct ZipDeleter {
  void operator()(zip_t* z) const {
    if (z) zip_discard(z);
  }
};
struct ZipFileDeleter {
  void operator()(zip_file_t* f) const {
    if (f) zip_fclose(f);
  }
};

// Only the first colon splits, so "x:row" gives "row" and an unprefixed name comes back whole.
std::string_view local_name(const char* qualified) {
  std::string_view n(qualified);
  auto colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Writers differ in namespace prefixes ("x:row"); the local name decides.
pugi::xml_node child(pugi::xml_node parent, std::string_view name) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && local_name(c.name()) == name) return c;
  }
  return {};
}

// Calls f on each matching element child in document order; other node kinds such as text and
// comments are passed over.
template <typename F>
void for_each_child(pugi::xml_node parent, std::string_view name, F&& f) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && local_name(c.name()) == name) f(c);
  }
}

// Matched by local name, so "r:id" answers to "id" here; the first match in attribute order wins.
pugi::xml_attribute attribute(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    if (local_name(a.name()) == name) return a;
  }
  return {};
}

// The r:id of a <sheet>: the attribute named "id" in some namespace (not sheetId).
std::string relationship_id(pugi::xml_node sheet) {
  // The size test keeps a bare ":id" out; "sheetId" never ends in ":id", so it cannot be taken for
  // the relationship id.
  for (pugi::xml_attribute a = sheet.first_attribute(); a; a = a.next_attribute()) {
    std::string_view n(a.name());
    if (n.size() > 3 && n.ends_with(":id")) return a.value();
  }
  // No prefixed id: fall back to an attribute whose local name is "id", or an empty value, which
  // finds no relationship.
  return attribute(sheet, "id").value();
}

// Text of a string item (<si> or <is>): its <t> plus the <t> of every rich
// text run; phonetic runs (<rPh>) are reading aids, not content.
void append_item_text(pugi::xml_node item, std::string& out) {
  // Only direct <t> children and the <t> of each <r> run are joined, in order; any other child
  // element adds nothing.
  for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    auto n = local_name(c.name());
    if (n == "t") {
      out += c.child_value();
    } else if (n == "r") {
      if (auto t = child(c, "t")) out += t.child_value();
    }
  }
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Callers pass at most four hex digits, so three bytes always suffice. Example: 0xE9 gives 0xC0|3
// = C3 and 0x80|0x29 = A9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Excel escapes characters XML cannot carry as "_xHHHH_" (a carriage return
// is "_x000D_"); a literal "_x...._" is written with the underscore escaped.
std::string unescape_ooxml(std::string s) {
  // Without "_x" there is nothing to decode, so the string is returned as given.
  if (s.find("_x") == std::string::npos) return s;
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    // Needs all seven characters "_xHHHH_" in range before reading s[i + 6]. An escaped underscore
    // "_x005F_" decodes to "_", and scanning resumes after it, so a following "x0041_" is left as
    // text because its underscore was consumed.
    if (i + 7 <= s.size() && s[i] == '_' && s[i + 1] == 'x' && s[i + 6] == '_' &&
        is_hex(s[i + 2]) && is_hex(s[i + 3]) && is_hex(s[i + 4]) && is_hex(s[i + 5])) {
      std::uint32_t cp = 0;
      std::from_chars(s.data() + i + 2, s.data() + i + 6, cp, 16);
      // A lone surrogate has no UTF-8 form, so it becomes U+FFFD.
      if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
      append_utf8(out, cp);
      i += 7;
    } else {
      out.push_back(s[i]);
      ++i;
    }
  }
  return out;
}

// Resolves a relationship target against the folder of the part that owns it.
std::string resolve_target(std::string_view base_dir, std::string_view target) {
  std::string joined;
  if (!target.empty() && target.front() == '/') {
    joined = std::string(target.substr(1));
  } else {
    joined = std::string(base_dir) + std::string(target);
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Using <= runs one last pass for the text after the final slash; empty segments and "." are
  // dropped.
  while (start <= joined.size()) {
    auto slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    std::string part = joined.substr(start, slash - start);
    if (part == "..") {
      // A ".." at the top is ignored, so a target can never climb above the package root.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    start = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

// Keeps the trailing slash, so "xl/workbook.xml" gives "xl/", ready for resolve_target to append
// to; a name without a slash gives "".
std::string folder_of(std::string_view part) {
  auto slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// "xl/workbook.xml" maps to "xl/_rels/workbook.xml.rels"; the empty name maps to "_rels/.rels",
// the package's own relationships.
std::string rels_path_of(std::string_view part) {
  auto slash = part.rfind('/');
  std::string dir = slash == std::string_view::npos ? "" : std::string(part.substr(0, slash + 1));
  std::string base(slash == std::string_view::npos ? part : part.substr(slash + 1));
  return dir + "_rels/" + base + ".rels";
}

// A number format code shows a date or time when, outside quoted text,
// escapes, fill/padding characters and bracketed sections other than elapsed
// time ([h], [mm], [ss]), its first section uses a date or time letter.
bool is_date_format_code(std::string_view code) {
  auto semi = code.find(';');
  // Only the first section decides; "0.00;[Red]-0.00" is judged by "0.00", which has no date
  // letter, so it is not a date.
  if (semi != std::string_view::npos) code = code.substr(0, semi);
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == '"') {
      auto end = code.find('"', i + 1);
      if (end == std::string_view::npos) return false;
      i = end;
    } else if (c == '\\' || c == '_' || c == '*') {
      // The escaped, padding or fill character is skipped along with its marker, so "\d" or "*-"
      // never counts as a date letter.
      ++i;
    } else if (c == '[') {
      auto end = code.find(']', i + 1);
      // An unterminated quote or bracket ends the scan with false.
      if (end == std::string_view::npos) return false;
      std::string inner = to_lower_ascii(code.substr(i + 1, end - i - 1));
      static constexpr std::array<std::string_view, 6> kElapsed{"h", "hh", "m", "mm", "s", "ss"};
      // The bracket text is lowercased first, so "[H]" counts as elapsed hours. Other bracket
      // sections such as colours or locale tags are stepped over: "[$-409]d-mmm" is a date because
      // of the 'd' after it.
      if (std::find(kElapsed.begin(), kElapsed.end(), inner) != kElapsed.end()) return true;
      i = end;
    } else {
      switch (c) {
        case 'd':
        case 'm':
        case 'h':
        case 'y':
        case 's':
        case 'D':
        case 'M':
        case 'H':
        case 'Y':
        case 'S':
          return true;
        default:
          break;
      }
    }
  }
  return false;
}

bool is_builtin_date_format(int id) {
  // The ranges are inclusive, so ids 14, 22, 27 and 58 all show dates.
  for (const auto& [lo, hi] : kBuiltinDateFormatIds) {
    if (id >= lo && id <= hi) return true;
  }
  return false;
}

// Days since 1970-01-01 -> civil date (proleptic Gregorian).
void civil_from_days(long long z, long long& y, unsigned& m, unsigned& d) {
  // Shifts the day count to start in March so the leap day falls last in the year; each era is 400
  // years of 146097 days. Trace for z = 0: z becomes 719468, era 4, doe 135080, yoe 369, year
  // 1969, doy 306, mp 10, day 1, month 1, and since the month is at most 2 the year becomes 1970.
  z += 719468;
  // Floors the division for negative counts, which plain integer division would round toward zero.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

// A serial day number as "YYYY-MM-DD HH:MM:SS", or nullopt when it lies
// outside 0001..9999. The 1900 system counts the nonexistent 1900-02-29, so
// serials below 60 are one day later than a plain count from 1899-12-30.
std::optional<std::string> serial_to_datetime(double serial, bool date1904) {
  // Negative, infinite and NaN serials have no date.
  if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0) return std::nullopt;
  // Rounding to whole seconds happens before the day is split off, so 0.999999999 rounds up to
  // 86400 seconds and lands on day 1 at 00:00:00.
  long long total_seconds = std::llround(serial * 86400.0);
  long long days = total_seconds / 86400;
  long long secs = total_seconds % 86400;
  // Days from 1970-01-01 to the epoch: 1899-12-30 is -25569, 1904-01-01 is -24107.
  long long epoch = date1904 ? -24107 : -25569;
  // Serial 0 is not shifted and stays on the epoch day itself. Example: serial 1 becomes day 2,
  // two days after 1899-12-30.
  if (!date1904 && serial > 0 && serial < 60) days += 1;
  long long y;
  unsigned m, d;
  civil_from_days(epoch + days, y, m, d);
  // The 1904 system can reach one day further on the same serial, so the year is checked again
  // here.
  if (y < 1 || y > 9999) return std::nullopt;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld", y, m, d, secs / 3600,
                (secs / 60) % 60, secs % 60);
  return std::string(buf);
}

}  // namespace

// Returns (row, column) with both 1-based. Example: "$B$12" gives (12, 2) and "AA3" gives (3, 27);
// lowercase letters are accepted.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_cell_reference(std::string_view ref) {
  if (!ref.empty() && ref.front() == '$') ref.remove_prefix(1);
  std::size_t i = 0;
  std::uint32_t col = 0;
  // At most three letters are read; "ABCD1" stops after "ABC" and then fails because "D1" does not
  // start with a digit.
  for (; i < ref.size() && i < 3; ++i) {
    char c = ref[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    col = col * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
  }
  // "XFE1" counts column 16385 and is refused.
  if (i == 0 || col > kMaxColumn) return std::nullopt;
  if (i < ref.size() && ref[i] == '$') ++i;
  std::string_view digits = ref.substr(i);
  // A leading zero is refused, and seven digits bound the value before from_chars.
  if (digits.empty() || digits.size() > 7 || digits.front() < '1' || digits.front() > '9') {
    return std::nullopt;
  }
  std::uint32_t row = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), row);
  // Trailing text after the digits, as in "A1B", makes p stop short and refuses the reference.
  if (ec != std::errc() || p != digits.data() + digits.size() || row > kMaxRow) {
    return std::nullopt;
  }
  return std::make_pair(row, col);
}

// Renders a double with the shortest digits that read back to the same value. Exponents from -4 to
// 15 give plain decimals that always show a fraction: 100 gives "100.0", 0.001 gives "0.001" and
// 1.5 gives "1.5". Other exponents give scientific form with at least two exponent digits: 1e16
// gives "1e+16" and 1.25e-5 gives "1.25e-05".
std::string format_real(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Zero is settled here so the sign of -0.0 survives and the digit logic below never sees a zero.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));  // "-d.ddde+XX"
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  auto e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  std::string out = negative ? "-" : "";
  if (exponent >= -4 && exponent < 16) {
    if (exponent < 0) {
      out += "0.";
      // A negative exponent n puts -n-1 zeros after "0.": exponent -3 with digits "1" gives
      // "0.001".
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else {
      std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
      // Example: 100 has digits "1" and exponent 2, so int_len is 3; two zeros pad the integer
      // part before ".0".
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
      } else {
        out += digits.substr(0, int_len);
        out += '.';
        out += digits.substr(int_len);
      }
    }
  } else {
    out += digits.substr(0, 1);
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    char eb[16];
    std::snprintf(eb, sizeof eb, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += eb;
  }
  return out;
}

bool XlsxCell::is_integer() const {
  // Decided by the text as written in the file, so "3" is an integer and "3.0" or "3E0" is not,
  // even though the numbers are equal.
  return type == XlsxValueType::NUMBER && text.find_first_of(".eE") == std::string::npos;
}

// Gives the cell's value as text: strings, errors and dates as stored, booleans as "True" or
// "False", numbers through the rules below, and an empty cell as "".
std::string XlsxCell::text_form() const {
  switch (type) {
    case XlsxValueType::EMPTY:
      return {};
    case XlsxValueType::STRING:
    case XlsxValueType::ERROR:
    case XlsxValueType::DATE:
      return text;
    case XlsxValueType::BOOLEAN:
      return boolean ? "True" : "False";
    case XlsxValueType::NUMBER:
      if (is_integer()) {
        long long v = 0;
        std::string_view t = text;
        if (!t.empty() && t.front() == '+') t.remove_prefix(1);
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        // Integer text is normalised through long long, so "+007" comes back as "7".
        if (ec == std::errc() && p == t.data() + t.size()) return std::to_string(v);
        // Integer text too long for long long is printed without a fraction from the double; the
        // bound keeps "%.0f" inside the 400-byte buffer.
        if (std::isfinite(number) && std::fabs(number) < 1e300) {
          char buf[400];
          std::snprintf(buf, sizeof buf, "%.0f", number);
          return buf;
        }
      }
      return format_real(number);
  }
  // Reached only for a type value outside the enumerators listed.
  return {};
}

// Binary search, which depends on cells being sorted by (row, column) with no duplicates, as
// read_sheet leaves them.
const XlsxCell* XlsxSheet::cell(std::uint32_t row, std::uint32_t column) const {
  auto it =
      std::lower_bound(cells.begin(), cells.end(), std::make_pair(row, column),
                       [](const XlsxCell& c, const std::pair<std::uint32_t, std::uint32_t>& k) {
                         return std::make_pair(c.row, c.column) < k;
                       });
  if (it != cells.end() && it->row == row && it->column == column) return &*it;
  return nullptr;
}

const XlsxCell* XlsxSheet::merged_cell(std::uint32_t row, std::uint32_t column) const {
  // Ranges are scanned in order and the first one containing the position wins. Its top-left cell
  // is returned, which is nullptr when that cell has no entry.
  for (const auto& m : merged_ranges) {
    if (m.contains(row, column)) return cell(m.first_row, m.first_column);
  }
  return cell(row, column);
}

// Returns the half-open [first, end) span of the row's cells, or two nulls when the row has none.
// The pointers stay valid only while cells is left unchanged.
std::pair<const XlsxCell*, const XlsxCell*> XlsxSheet::row_cells(std::uint32_t row) const {
  auto lo = std::lower_bound(cells.begin(), cells.end(), row,
                             [](const XlsxCell& c, std::uint32_t r) { return c.row < r; });
  auto hi = std::upper_bound(lo, cells.end(), row,
                             [](std::uint32_t r, const XlsxCell& c) { return r < c.row; });
  if (lo == hi) return {nullptr, nullptr};
  return {&*lo, &*lo + (hi - lo)};
}

// Example: with max_cells at 100000 a part may hold up to 1,400,000 elements.
std::size_t max_xml_elements(const XlsxLimits& limits) {
  // A cell takes up to four elements (c, v or f, is/t); the rest of a part
  // (rows, columns, styles) is small beside that.
  return limits.max_cells * 4 + 1'000'000;
}

// Counts start tags in raw text without parsing it; an empty local_name counts every start tag.
// The scan stops once the count passes stop_after, so it returns at most stop_after + 1, and
// callers test for a result above the limit.
std::size_t count_xml_elements(std::string_view xml, std::size_t stop_after,
                               std::string_view local_name) {
  std::size_t n = 0;
  std::size_t pos = 0;
  while (n <= stop_after) {
    pos = xml.find('<', pos);
    // pos now points just past the '<'; a '<' as the last character ends the count.
    if (pos == std::string_view::npos || ++pos >= xml.size()) break;
    const char first = xml[pos];
    // End tags, processing instructions and comment or declaration tags are not elements; pos
    // already points past '<', so the loop still moves on.
    if (first == '/' || first == '?' || first == '!') continue;
    if (local_name.empty()) {
      ++n;
      continue;
    }
    // The tag's name, with any namespace prefix dropped.
    std::size_t end = pos;
    while (end < xml.size() && xml[end] != ' ' && xml[end] != '>' && xml[end] != '/' &&
           xml[end] != '\t' && xml[end] != '\n' && xml[end] != '\r') {
      ++end;
    }
    // The name ends at whitespace, '>' or '/', so "<c/>" and "<c r=\"A1\">" both count as "c".
    std::string_view name = xml.substr(pos, end - pos);
    if (std::size_t colon = name.find(':'); colon != std::string_view::npos) {
      name.remove_prefix(colon + 1);
    }
    if (name == local_name) ++n;
  }
  return n;
}

struct XlsxWorkbook::Impl {
  XlsxLimits limits;
  // The zip source reads directly from this buffer; it is declared before archive so the archive
  // is destroyed first, while the bytes still exist.
  std::string bytes;  // backing store of from_bytes archives
  std::unique_ptr<zip_t, ZipDeleter> archive;
  // Counts inflated bytes over every part read during the workbook's life, so each repeated
  // read_sheet adds to it.
  std::size_t total_read = 0;
  std::vector<XlsxSheetInfo> sheets;
  std::optional<std::size_t> active;
  bool date1904 = false;
  std::string shared_strings_part;
  std::string styles_part;
  bool support_loaded = false;
  std::vector<std::string> shared_strings;
  // Indexed by a cell's "s" attribute, which is its position among the cellXfs entries.
  std::vector<bool> xf_is_date;  // cell style index -> shows a date

  // The inflated bytes of one part; nullopt when the archive lacks it.
  std::optional<std::string> read_part(const std::string& name) {
    // An exact name is tried first; the case-insensitive lookup is used only when that finds
    // nothing.
    zip_int64_t index = zip_name_locate(archive.get(), name.c_str(), 0);
    if (index < 0) index = zip_name_locate(archive.get(), name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0) {
      throw XlsxError("Cannot read " + name + ": " + zip_strerror(archive.get()));
    }
    // The size from the central directory lets an oversized part be refused before anything is
    // inflated.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > limits.max_part_bytes) {
      throw XlsxError("Part too large: " + name + " (" + std::to_string(st.size) +
                      " bytes, limit " + std::to_string(limits.max_part_bytes) + ")");
    }
    std::unique_ptr<zip_file_t, ZipFileDeleter> f(
        zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
    if (!f) throw XlsxError("Cannot read " + name + ": " + zip_strerror(archive.get()));
    std::string out;
    if (st.valid & ZIP_STAT_SIZE) out.reserve(static_cast<std::size_t>(st.size));
    char buf[1 << 16];
    for (;;) {
      zip_int64_t n = zip_fread(f.get(), buf, sizeof buf);
      if (n < 0) throw XlsxError("Cannot read " + name + ": " + zip_file_strerror(f.get()));
      if (n == 0) break;
      // The declared size may lie; count what actually comes out.
      if (out.size() + static_cast<std::size_t>(n) > limits.max_part_bytes) {
        throw XlsxError("Part too large: " + name + " (more than " +
                        std::to_string(limits.max_part_bytes) + " bytes when inflated)");
      }
      total_read += static_cast<std::size_t>(n);
      if (total_read > limits.max_total_bytes) {
        throw XlsxError("Workbook too large: more than " + std::to_string(limits.max_total_bytes) +
                        " bytes inflated");
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

  // Parses a part into doc; the buffer must outlive the document. The tree
  // costs about a hundred bytes per element, so the elements are counted on
  // the raw text first and a part with more than the limit is refused before
  // anything is built.
  void parse_xml(pugi::xml_document& doc, std::string& buffer, const std::string& name) const {
    const std::size_t limit = max_xml_elements(limits);
    // Counting first bounds the memory pugixml would spend on a hostile part.
    if (count_xml_elements(buffer, limit) > limit) {
      throw XlsxError("Part too large: " + name + " holds more than " + std::to_string(limit) +
                      " XML elements");
    }
    // No parse_doctype: declarations are skipped, so no entity is ever defined.
    auto flags = (pugi::parse_default | pugi::parse_ws_pcdata_single) & ~pugi::parse_doctype;
    // In-place parsing rewrites buffer and leaves the document's strings pointing into it, hence
    // the lifetime rule above.
    auto res = doc.load_buffer_inplace(buffer.data(), buffer.size(), flags);
    if (!res) {
      throw XlsxError("Malformed XML in " + name + ": " + res.description() + " at offset " +
                      std::to_string(res.offset));
    }
  }

  // Relationship id -> (type, resolved target) of a part.
  std::unordered_map<std::string, std::pair<std::string, std::string>> read_rels(
      const std::string& part) {
    std::unordered_map<std::string, std::pair<std::string, std::string>> rels;
    // A part without a .rels file simply has no relationships.
    auto data = read_part(rels_path_of(part));
    if (!data) return rels;
    // doc is declared after data, so it is destroyed first, while the buffer it points into still
    // exists.
    pugi::xml_document doc;
    parse_xml(doc, *data, rels_path_of(part));
    std::string base = folder_of(part);
    for_each_child(child(doc, "Relationships"), "Relationship", [&](pugi::xml_node r) {
      std::string mode = attribute(r, "TargetMode").value();
      // External targets are links outside the package and are never resolved as parts.
      if (mode == "External") return;
      // A repeated Id keeps the last Relationship seen.
      rels[attribute(r, "Id").value()] = {attribute(r, "Type").value(),
                                          resolve_target(base, attribute(r, "Target").value())};
    });
    return rels;
  }

  void load_structure() {
    zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    if (entries < 0 || static_cast<std::size_t>(entries) > limits.max_entries) {
      throw XlsxError("Too many entries in the archive (" + std::to_string(entries) + ", limit " +
                      std::to_string(limits.max_entries) + ")");
    }
    std::string workbook_part = "xl/workbook.xml";
    // The package relationships may name the workbook part elsewhere; "xl/workbook.xml" is used
    // only when none is found.
    for (const auto& [id, rel] : read_rels("")) {
      if (rel.first.ends_with("/officeDocument")) workbook_part = rel.second;
    }
    auto data = read_part(workbook_part);
    if (!data) throw XlsxError("Not an xlsx workbook: no " + workbook_part);
    pugi::xml_document doc;
    parse_xml(doc, *data, workbook_part);
    pugi::xml_node wb = child(doc, "workbook");
    if (!wb) throw XlsxError("Not an xlsx workbook: " + workbook_part + " has no workbook element");
    if (auto pr = child(wb, "workbookPr")) {
      std::string v = attribute(pr, "date1904").value();
      // Only "1" and "true" switch to the 1904 date system; a missing attribute means the 1900
      // system.
      date1904 = v == "1" || v == "true";
    }
    auto rels = read_rels(workbook_part);
    for (const auto& [id, rel] : rels) {
      if (rel.first.ends_with("/sharedStrings")) shared_strings_part = rel.second;
      if (rel.first.ends_with("/styles")) styles_part = rel.second;
    }
    for_each_child(child(wb, "sheets"), "sheet", [&](pugi::xml_node s) {
      XlsxSheetInfo info;
      info.name = attribute(s, "name").value();
      if (auto st = attribute(s, "state")) info.state = st.value();
      // A sheet whose relationship is missing becomes OTHER with an empty part, and read_sheet
      // returns it empty.
      auto it = rels.find(relationship_id(s));
      if (it != rels.end()) {
        info.part = it->second.second;
        const std::string& type = it->second.first;
        info.kind = type.ends_with("/worksheet")    ? XlsxSheetKind::WORKSHEET
                    : type.ends_with("/chartsheet") ? XlsxSheetKind::CHARTSHEET
                                                    : XlsxSheetKind::OTHER;
      } else {
        info.kind = XlsxSheetKind::OTHER;
      }
      sheets.push_back(std::move(info));
    });
    if (!sheets.empty()) {
      std::size_t tab = 0;
      if (auto view = child(child(wb, "bookViews"), "workbookView")) {
        tab = attribute(view, "activeTab").as_uint(0);
      }
      // An activeTab past the end is clamped: 7 with three sheets gives 2. With no sheets active
      // stays nullopt.
      active = std::min(tab, sheets.size() - 1);
    }
  }

  void load_support() {
    if (support_loaded) return;
    // Shared strings and styles are read at most once per workbook and reused by every read_sheet.
    support_loaded = true;
    std::string ss_part =
        shared_strings_part.empty() ? "xl/sharedStrings.xml" : shared_strings_part;
    if (auto data = read_part(ss_part)) {
      pugi::xml_document doc;
      parse_xml(doc, *data, ss_part);
      for_each_child(child(doc, "sst"), "si", [&](pugi::xml_node si) {
        std::string text;
        append_item_text(si, text);
        shared_strings.push_back(unescape_ooxml(std::move(text)));
      });
    }
    std::string st_part = styles_part.empty() ? "xl/styles.xml" : styles_part;
    if (auto data = read_part(st_part)) {
      pugi::xml_document doc;
      parse_xml(doc, *data, st_part);
      pugi::xml_node ss = child(doc, "styleSheet");
      std::unordered_map<int, bool> custom;
      for_each_child(child(ss, "numFmts"), "numFmt", [&](pugi::xml_node f) {
        // A custom format under a built-in id replaces it, so a numFmt 14 whose code has no date
        // letters makes that style a number.
        custom[attribute(f, "numFmtId").as_int(-1)] =
            is_date_format_code(attribute(f, "formatCode").value());
      });
      for_each_child(child(ss, "cellXfs"), "xf", [&](pugi::xml_node xf) {
        // An xf without numFmtId uses format 0, which is not a date format.
        int id = attribute(xf, "numFmtId").as_int(0);
        auto it = custom.find(id);
        xf_is_date.push_back(it != custom.end() ? it->second : is_builtin_date_format(id));
      });
    }
  }

  XlsxCell read_cell(pugi::xml_node c, std::uint32_t row, std::uint32_t column) {
    XlsxCell cell;
    cell.row = row;
    cell.column = column;
    std::string_view t = attribute(c, "t").value();
    pugi::xml_node v = child(c, "v");
    // The formula flag depends only on an <f> child being present; the value still comes from <v>.
    cell.formula = static_cast<bool>(child(c, "f"));
    // Inline strings carry their text in <is>, so any <v> is ignored.
    if (t == "inlineStr") {
      std::string text;
      append_item_text(child(c, "is"), text);
      cell.type = XlsxValueType::STRING;
      cell.text = unescape_ooxml(std::move(text));
      return cell;
    }
    // No <v>: the cell keeps its default type with only its position and formula flag set.
    if (!v) return cell;
    std::string_view raw = v.child_value();
    if (t == "s") {
      std::size_t idx = 0;
      auto trimmed = trim_view(raw);
      auto [p, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), idx);
      // A missing, non-numeric or out-of-range index throws rather than producing an empty string.
      if (ec != std::errc() || idx >= shared_strings.size()) {
        throw XlsxError("Invalid shared string index '" + std::string(raw) + "' in cell " +
                        std::to_string(row) + ":" + std::to_string(column));
      }
      cell.type = XlsxValueType::STRING;
      cell.text = shared_strings[idx];
    } else if (t == "str") {
      cell.type = XlsxValueType::STRING;
      cell.text = unescape_ooxml(std::string(raw));
    } else if (t == "b") {
      cell.type = XlsxValueType::BOOLEAN;
      auto b = trim_view(raw);
      // Only "1" or "true" after trimming is true; any other text reads as false.
      cell.boolean = b == "1" || b == "true";
      cell.number = cell.boolean ? 1.0 : 0.0;
    } else if (t == "e") {
      cell.type = XlsxValueType::ERROR;
      cell.text = std::string(raw);
    } else if (t == "d") {
      cell.type = XlsxValueType::DATE;
      std::string iso(trim_view(raw));
      // An ISO value "YYYY-MM-DDTHH:MM:SS..." gets a space for the 'T' and is cut to 19
      // characters, dropping fractions and zones; a date alone gets " 00:00:00".
      if (iso.size() > 10 && iso[10] == 'T') iso[10] = ' ';
      if (iso.size() == 10) iso += " 00:00:00";
      cell.text = iso.substr(0, 19);
    } else {
      auto num = trim_view(raw);
      if (num.empty()) return cell;
      double d = 0;
      std::string_view parse = num;
      // std::from_chars rejects a leading '+', so it is stripped first.
      if (parse.front() == '+') parse.remove_prefix(1);
      auto [p, ec] = std::from_chars(parse.data(), parse.data() + parse.size(), d);
      if (ec != std::errc() || p != parse.data() + parse.size()) {
        // Not a number after all: keep what the file says rather than lose it.
        cell.type = XlsxValueType::STRING;
        cell.text = std::string(raw);
        return cell;
      }
      cell.type = XlsxValueType::NUMBER;
      cell.number = d;
      // The trimmed file text is kept for is_integer and text_form.
      cell.text = std::string(num);
      std::size_t style = attribute(c, "s").as_uint(0);
      // A style index without an xf entry means not a date; a serial that serial_to_datetime
      // refuses leaves the cell a NUMBER.
      if (style < xf_is_date.size() && xf_is_date[style]) {
        if (auto dt = serial_to_datetime(d, date1904)) {
          cell.type = XlsxValueType::DATE;
          cell.text = *dt;
        }
      }
    }
    return cell;
  }

  XlsxSheet read_sheet(std::size_t index) {
    if (index >= sheets.size()) throw XlsxError("No sheet at index " + std::to_string(index));
    const XlsxSheetInfo& info = sheets[index];
    XlsxSheet sheet;
    sheet.name = info.name;
    // Chartsheets and other kinds return only the name, without loading shared strings or styles.
    if (info.kind != XlsxSheetKind::WORKSHEET) return sheet;
    load_support();
    auto data = read_part(info.part);
    if (!data) throw XlsxError("Sheet '" + info.name + "' is missing its part " + info.part);
    // The cell limit is checked on the raw text too, before the tree exists.
    if (count_xml_elements(*data, limits.max_cells, "c") > limits.max_cells) {
      throw XlsxError("Sheet '" + info.name + "' has more than " +
                      std::to_string(limits.max_cells) + " cells");
    }
    pugi::xml_document doc;
    parse_xml(doc, *data, info.part);
    pugi::xml_node ws = child(doc, "worksheet");
    std::uint32_t row_number = 0;
    bool sorted = true;
    for_each_child(child(ws, "sheetData"), "row", [&](pugi::xml_node r) {
      std::uint32_t rn = attribute(r, "r").as_uint(0);
      // A row without a valid "r" follows the previous row number, starting from 1.
      row_number = (rn >= 1 && rn <= kMaxRow) ? rn : row_number + 1;
      // Reached only when the previous row was the last allowed one.
      if (row_number > kMaxRow) throw XlsxError("Row number beyond the sheet's last row");
      // Columns restart for each row; a cell without "r" takes the column after the previous cell,
      // so "C2" then an unnamed cell gives column 4.
      std::uint32_t column = 0;
      for_each_child(r, "c", [&](pugi::xml_node c) {
        std::uint32_t row = row_number;
        if (auto ref = attribute(c, "r")) {
          auto pos = parse_cell_reference(ref.value());
          if (!pos) throw XlsxError("Invalid cell reference '" + std::string(ref.value()) + "'");
          // The reference's own row wins over the enclosing row's number.
          row = pos->first;
          column = pos->second;
        } else {
          ++column;
          if (column > kMaxColumn) throw XlsxError("Column beyond the sheet's last column");
        }
        if (sheet.cells.size() >= limits.max_cells) {
          throw XlsxError("Sheet '" + info.name + "' has more than " +
                          std::to_string(limits.max_cells) + " cells");
        }
        if (!sheet.cells.empty()) {
          const auto& last = sheet.cells.back();
          // Any cell not strictly after its predecessor marks the list for sorting below.
          if (std::make_pair(last.row, last.column) >= std::make_pair(row, column)) sorted = false;
        }
        sheet.cells.push_back(read_cell(c, row, column));
        sheet.max_row = std::max(sheet.max_row, row);
        sheet.max_column = std::max(sheet.max_column, column);
      });
    });
    if (!sorted) {
      // The stable sort keeps file order among cells at one position, so the dedup below keeps the
      // one written last.
      std::stable_sort(sheet.cells.begin(), sheet.cells.end(), [](const auto& a, const auto& b) {
        return std::make_pair(a.row, a.column) < std::make_pair(b.row, b.column);
      });
      // Keep the last of several cells at one position.
      std::vector<XlsxCell> unique;
      unique.reserve(sheet.cells.size());
      for (auto& c : sheet.cells) {
        if (!unique.empty() && unique.back().row == c.row && unique.back().column == c.column) {
          unique.back() = std::move(c);
        } else {
          unique.push_back(std::move(c));
        }
      }
      sheet.cells = std::move(unique);
    }
    for_each_child(child(ws, "mergeCells"), "mergeCell", [&](pugi::xml_node m) {
      std::string_view ref = attribute(m, "ref").value();
      // Each end is parsed on its own and ordered by min and max, so "D4:B2" covers the same cells
      // as "B2:D4" and a lone "B2" is one cell; unparseable refs are dropped.
      auto colon = ref.find(':');
      auto a = parse_cell_reference(ref.substr(0, colon));
      auto b = colon == std::string_view::npos ? a : parse_cell_reference(ref.substr(colon + 1));
      if (!a || !b) return;
      XlsxMergedRange range{std::min(a->first, b->first), std::min(a->second, b->second),
                            std::max(a->first, b->first), std::max(a->second, b->second)};
      sheet.merged_ranges.push_back(range);
    });
    return sheet;
  }
};

XlsxWorkbook::XlsxWorkbook(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete, because unique_ptr<Impl> needs its full type to destroy
// it.
XlsxWorkbook::XlsxWorkbook(XlsxWorkbook&&) noexcept = default;
XlsxWorkbook& XlsxWorkbook::operator=(XlsxWorkbook&&) noexcept = default;
XlsxWorkbook::~XlsxWorkbook() = default;

XlsxWorkbook XlsxWorkbook::open(const fs::path& path, XlsxLimits limits) {
  std::string bytes;
  try {
    bytes = read_file_bytes(path, limits.max_file_bytes);
  } catch (const FileReadError& e) {
    // File read failures surface as XlsxError so callers handle one error type.
    throw XlsxError(e.what());
  }
  return from_bytes(std::move(bytes), limits);
}

XlsxWorkbook XlsxWorkbook::from_bytes(std::string bytes, XlsxLimits limits) {
  auto impl = std::make_unique<Impl>();
  impl->limits = limits;
  impl->bytes = std::move(bytes);
  zip_error_t err;
  zip_error_init(&err);
  // With freep 0 the source never frees the bytes; they stay owned by impl.
  zip_source_t* src = zip_source_buffer_create(impl->bytes.data(), impl->bytes.size(), 0, &err);
  if (!src) {
    std::string msg = zip_error_strerror(&err);
    zip_error_fini(&err);
    throw XlsxError("Cannot open workbook: " + msg);
  }
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!za) {
    // On failure the source still belongs to the caller and must be freed here; on success the
    // archive takes it over.
    zip_source_free(src);
    std::string msg = zip_error_strerror(&err);
    zip_error_fini(&err);
    throw XlsxError("File is not a zip file (" + msg + ")");
  }
  zip_error_fini(&err);
  impl->archive.reset(za);
  // If this throws, impl is destroyed and releases the archive before its bytes.
  impl->load_structure();
  return XlsxWorkbook(std::move(impl));
}

const std::vector<XlsxSheetInfo>& XlsxWorkbook::sheets() const {
  return impl_->sheets;
}

std::vector<std::string> XlsxWorkbook::sheet_names() const {
  std::vector<std::string> names;
  for (const auto& s : impl_->sheets) names.push_back(s.name);
  return names;
}

std::optional<std::size_t> XlsxWorkbook::active_sheet_index() const {
  return impl_->active;
}

// The first sheet whose name matches exactly, case included.
std::optional<std::size_t> XlsxWorkbook::find_sheet(std::string_view name) const {
  for (std::size_t i = 0; i < impl_->sheets.size(); ++i) {
    if (impl_->sheets[i].name == name) return i;
  }
  return std::nullopt;
}

bool XlsxWorkbook::date1904() const {
  return impl_->date1904;
}

// Each call re-reads and re-parses the sheet part; only shared strings and styles are cached.
XlsxSheet XlsxWorkbook::read_sheet(std::size_t index) {
  return impl_->read_sheet(index);
}

}  // namespace ondrava
