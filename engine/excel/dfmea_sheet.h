// The DFMEA worksheet: title, planning header block, step bands, the 35
// AIAG & VDA columns and one sheet row per document row, with its formats,
// print layout, protection (editable columns open), filter and frozen panes.
//
// _write_main_sheet fills an empty, already named worksheet of a workbook
// opened by write_dfmea_excel (excel_writer.h). It writes rows strictly top
// to bottom, so it works in libxlsxwriter's constant-memory mode. Every text
// taken from the document passes through sanitize_cell_value. Errors: the
// translation function's errors pass through; library errors become
// OutputError. Not thread-safe (one workbook, one thread).
#pragma once

#include <xlsxwriter.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "engine/excel/cell_value.h"
#include "engine/excel/excel_styles.h"
#include "engine/models/dfmea.h"

namespace ondrava {

// Dictionary text of a key in the workbook's language.
using Translator = std::function<std::string(std::string_view key)>;

// The text written for a value of an enumerated column (field, value) in the
// workbook's language: the rows keep the program's own values ("Unreviewed",
// "L", "PullUp"); the workbook shows the terminology table's words. An empty
// function writes the values as they are.
using ValueTranslator = std::function<std::string(std::string_view field, std::string_view value)>;

// The DFMEARow fields whose values are enumerated and written through the
// ValueTranslator.
inline constexpr std::array<std::string_view, 6> ENUMERATED_FIELDS = {
    "component_role", "status",           "evidence_source",
    "confidence",     "safety_relevance", "review_status"};

// The value in the workbook's words; the value itself without a translator.
std::string written_value(const ValueTranslator& vt, std::string_view field,
                          std::string_view value);

inline constexpr int HEADER_ROW_COUNT = 10;
inline constexpr int STEP_HEADER_ROW = 11;
inline constexpr int COLUMN_HEADER_ROW = 12;
inline constexpr int DATA_START_ROW = 13;

inline constexpr double MIN_COLUMN_WIDTH = 8;
inline constexpr double MAX_COLUMN_WIDTH = 40;

struct StepGroupSpec {
  std::string_view name;  // "step2" ... "meta"
  std::string_view band_key;
  std::uint32_t header_fill;
};

inline constexpr std::array<StepGroupSpec, 6> STEP_GROUPS = {{
    {"step2", "excel.step.step2", 0xD6E4F0},
    {"step3", "excel.step.step3", 0xE2EFDA},
    {"step4", "excel.step.step4", 0xFCE4D6},
    {"step5", "excel.step.step5", 0xFFF2CC},
    {"step6", "excel.step.step6", 0xE2D5F1},
    {"meta", "excel.step.meta", 0xF2F2F2},
}};

struct ColumnDef {
  std::string_view header;  // English header
  std::string_view field;   // DFMEARow field name
  std::string_view group;   // STEP_GROUPS name
  int width;                // nominal width
  bool editable;
  std::string_view key;  // dictionary key of the header
  CellValue (*value)(const DFMEARow&);
};

// The main sheet's columns, A to AI, in order.
extern const std::array<ColumnDef, 35> COLUMNS;

struct HeaderFieldSpec {
  std::string_view label;  // English label
  std::string_view field;  // DFMEAHeader field name
  std::string DFMEAHeader::*member;
};

// The planning header block, in layout order (nine to a column group).
extern const std::array<HeaderFieldSpec, 17> HEADER_FIELDS;

// Width written for a column: its nominal width kept within 8..40.
double written_width(const ColumnDef& column);

// 1-based sheet column of a DFMEARow field; 0 when the field has no column.
int column_of_field(std::string_view field);

// The left part of the page header: "FMEA ID: {id}  |  {product or DFMEA}".
std::string page_header_left(const DFMEAHeader& header);

// Wrapped line count of a Calibri 9 text in a column of that width, and the
// row height in points for that many lines. LibreOffice does not fit row
// heights to wrapped text when it opens a file, so the writer sets them.
int wrapped_lines(std::string_view text, double width);
double row_points(int lines);

void _write_main_sheet(lxw_workbook* workbook, lxw_worksheet* sheet, const ExcelStyles& styles,
                       const DFMEADocument& document, const Translator& tr,
                       const ValueTranslator& vt = {});

}  // namespace ondrava
