// Reading Excel workbooks (xlsx/xlsm): sheet names, the active sheet, the
// stored value of every cell and the merged ranges. Values are what the file
// stores: shared and inline strings, numbers, booleans, error codes, the
// cached result of formula cells (empty when the writer stored none, as
// openpyxl does) and numbers formatted as dates. Nothing is recalculated.
//
// Errors: every failure to open or read a workbook throws XlsxError with a
// one-line description (not a zip file, a missing part, malformed XML, a
// limit exceeded); FileNotFoundError when nothing is at the path. Hostile
// files are bounded by XlsxLimits: the number of zip entries, the size each
// entry declares AND the bytes actually inflated (a lying header cannot
// inflate past the cap), the total inflated per workbook, and the cell count.
// The XML reader never expands entities beyond the five predefined ones and
// character references, and ignores document type declarations.
//
// Ownership and threads: an XlsxWorkbook owns its open archive and is
// movable, not copyable; use one object from one thread at a time (distinct
// objects are independent). XlsxSheet is a plain value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exceptions.h"

namespace ondrava {

class XlsxError : public InputError {
 public:
  using InputError::InputError;
};

struct XlsxLimits {
  std::size_t max_file_bytes = std::size_t{256} * 1024 * 1024;   // the .xlsx itself
  std::size_t max_entries = 10000;                               // zip entries
  std::size_t max_part_bytes = std::size_t{128} * 1024 * 1024;   // one inflated XML part
  std::size_t max_total_bytes = std::size_t{512} * 1024 * 1024;  // all parts read
  std::size_t max_cells = 20'000'000;                            // per sheet
};

// Elements (start tags) of an XML text, or only those whose local name is
// `local_name` when given, counted on the raw text without parsing; counting
// stops once more than `stop_after` were found. Over-counts "<" inside CDATA
// or comments, which only makes a limit stricter.
std::size_t count_xml_elements(std::string_view xml, std::size_t stop_after,
                               std::string_view local_name = {});

// The most XML elements one part may hold under `limits` (derived from
// max_cells); a part with more is refused before its tree is built.
std::size_t max_xml_elements(const XlsxLimits& limits);

enum class XlsxValueType { EMPTY, STRING, NUMBER, BOOLEAN, DATE, ERROR };

struct XlsxCell {
  std::uint32_t row = 0;     // 1-based
  std::uint32_t column = 0;  // 1-based (A = 1)
  XlsxValueType type = XlsxValueType::EMPTY;
  // STRING and ERROR: the text. NUMBER: the literal as stored ("4", "2.5E-3").
  // DATE: "YYYY-MM-DD HH:MM:SS".
  std::string text;
  double number = 0.0;   // NUMBER and DATE (the serial day number)
  bool boolean = false;  // BOOLEAN
  bool formula = false;  // the cell holds a formula (its value is the cached result)

  bool empty() const { return type == XlsxValueType::EMPTY; }
  // True for a NUMBER stored without a decimal point or exponent.
  bool is_integer() const;
  // The value's text form: texts as they are; integers without a decimal
  // point; other numbers in their shortest round-trip decimal form, a whole
  // real with ".0" ("5.0"); booleans "True"/"False"; dates as stored above;
  // empty cells "".
  std::string text_form() const;
};

struct XlsxMergedRange {
  std::uint32_t first_row = 0;
  std::uint32_t first_column = 0;
  std::uint32_t last_row = 0;
  std::uint32_t last_column = 0;
  bool contains(std::uint32_t row, std::uint32_t column) const {
    return row >= first_row && row <= last_row && column >= first_column && column <= last_column;
  }
  bool operator==(const XlsxMergedRange&) const = default;
};

struct XlsxSheet {
  std::string name;
  // Every <c> element of the sheet, valued or not, sorted by (row, column);
  // a later duplicate of one position replaces the earlier one.
  std::vector<XlsxCell> cells;
  std::vector<XlsxMergedRange> merged_ranges;  // in file order
  // The used range: the largest row and column of any cell (0 for a sheet
  // without cells).
  std::uint32_t max_row = 0;
  std::uint32_t max_column = 0;

  // The cell at (row, column), or nullptr when the file has none there.
  const XlsxCell* cell(std::uint32_t row, std::uint32_t column) const;
  // As cell(), but a position inside a merged range reads the range's
  // top-left cell.
  const XlsxCell* merged_cell(std::uint32_t row, std::uint32_t column) const;
  // The cells of one row in column order (empty span when the row has none).
  std::pair<const XlsxCell*, const XlsxCell*> row_cells(std::uint32_t row) const;
};

enum class XlsxSheetKind { WORKSHEET, CHARTSHEET, OTHER };

struct XlsxSheetInfo {
  std::string name;
  std::string state = "visible";  // "visible", "hidden" or "veryHidden"
  XlsxSheetKind kind = XlsxSheetKind::WORKSHEET;
  std::string part;  // archive path of the sheet part, e.g. "xl/worksheets/sheet1.xml"
};

class XlsxWorkbook {
 public:
  // Throws FileNotFoundError when nothing is at the path, XlsxError otherwise.
  static XlsxWorkbook open(const std::filesystem::path& path, XlsxLimits limits = {});
  // The same from the bytes of a workbook file (kept by the object).
  static XlsxWorkbook from_bytes(std::string bytes, XlsxLimits limits = {});

  XlsxWorkbook(XlsxWorkbook&&) noexcept;
  XlsxWorkbook& operator=(XlsxWorkbook&&) noexcept;
  ~XlsxWorkbook();

  // Sheets in workbook order (the order of the tabs).
  const std::vector<XlsxSheetInfo>& sheets() const;
  std::vector<std::string> sheet_names() const;
  // Index of the selected tab, clamped to the sheet list; nullopt when the
  // workbook has no sheets.
  std::optional<std::size_t> active_sheet_index() const;
  // Index of the sheet with exactly this name.
  std::optional<std::size_t> find_sheet(std::string_view name) const;
  // True when the workbook counts dates from 1904.
  bool date1904() const;

  // Reads one sheet's cells and merged ranges. A chartsheet has neither.
  XlsxSheet read_sheet(std::size_t index);

 private:
  struct Impl;
  explicit XlsxWorkbook(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// "B12" -> (12, 2). nullopt for anything that is not a cell reference inside
// the sheet bounds (1..1048576, A..XFD).
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_cell_reference(std::string_view ref);

// A number's text form as described for XlsxCell::text_form (Python repr
// style: shortest round-trip digits, exponent below 1e-4 and from 1e16).
std::string format_real(double value);

}  // namespace ondrava
