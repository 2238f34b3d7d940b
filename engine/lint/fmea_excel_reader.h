// The FMEA workbook reader: one sheet of an xlsx/xlsm workbook -> the rows the
// lint rules check.
//
// Without a sheet name it looks for the form itself: every visible worksheet
// (hidden ones only when no visible sheet holds a form), the active one
// first, and in each the first 40 rows and 50 columns for the header row,
// matching headings against the alias table of the catalogue (English, Japanese,
// German, French, Portuguese, Spanish; misspellings within a small edit
// distance). The sheet and row that map the most key columns win; a heading
// under a group title merged across columns in the row above is read with
// that title (two-row headers). It says which form it found (AIAG & VDA with
// AP, AIAG 4th edition with RPN, or a loose table), resolves merged cells,
// fills `item` and `function` downwards when asked, leaves empty rows out and
// reads S, O, D and RPN as whole numbers ("９" and 9.0 read as 9, 9.5 and
// "nine" as absent). A cell naming several references ("C2-C6, C9") is one
// row like any other.
//
// Errors, raised before any row is read, in the language asked for: nothing
// at the path -> LintFileNotFoundError; no such sheet, no header row with at
// least three key columns (the message lists the closest row's columns), no
// failure-mode column -> LintValueError; a file that is not a readable
// workbook, or one past the reading limits -> the workbook layer's XlsxError.
// Stateless; each call opens its own workbook, so calls may run on several
// threads at once.
#pragma once

#include <optional>
#include <string>

#include "engine/lint/lint_catalog.h"
#include "engine/lint/lint_models.h"
#include "engine/parser/xlsx_reader.h"

namespace ondrava::lint {

// The header scan's bounds.
inline constexpr std::uint32_t HEADER_SCAN_ROWS = 40;
inline constexpr std::uint32_t HEADER_SCAN_COLUMNS = 50;
// Sheets looked at for the form; a workbook with more is read only this far.
inline constexpr std::size_t MAX_SCANNED_SHEETS = 64;

// What the linter allows a workbook to take: a few million cells is far
// beyond any worksheet a team reviews, and keeps one run's memory bounded.
XlsxLimits lint_xlsx_limits();

ParseResult parse_fmea_excel(const LintCatalog& catalog, const std::string& file_path,
                             const std::optional<std::string>& sheet_name = std::nullopt,
                             bool forward_fill = true, LintLanguage language = LintLanguage::JA);

// The same over a workbook already open (the form search, or the named sheet).
ParseResult parse_fmea_workbook(const LintCatalog& catalog, XlsxWorkbook& book,
                                const std::optional<std::string>& sheet_name, bool forward_fill,
                                LintLanguage language = LintLanguage::JA);

// The same over one sheet already read (the result's sheet name is `name`).
ParseResult parse_fmea_sheet(const LintCatalog& catalog, const XlsxSheet& sheet,
                             const std::string& name, bool forward_fill,
                             LintLanguage language = LintLanguage::JA);

// Score of a header text against one canonical column's aliases: 3 for an
// exact alias, 2 when an alias longer than two characters occurs inside it,
// 1 when a Latin alias of five characters or more occurs misspelt, else 0.
int header_score(const std::string& normalized_header, const ColumnAliases& column);

}  // namespace ondrava::lint
