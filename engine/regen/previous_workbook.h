// Reading a DFMEA workbook written by this program, possibly edited and saved
// again by Excel, LibreOffice or the page, as the previous state of a
// regeneration: every row's cells as the sheet holds them now and, where the
// workbook still has it, the generation record (record_sheet.h) with each
// row's generated cells and each part's identity.
//
// The DFMEA sheet is found by its column headings, in English or Japanese (the
// headings of the given dictionary, the run's data folder's), in
// any sheet (visible ones first) within its first 40 rows, so moved or
// renamed sheets and inserted columns are fine; a column missing from the
// sheet reads as absent. Rows after the heading row without a focus element
// and failure mode are skipped. A text the writer guarded with a leading
// apostrophe reads without it.
//
// Errors: FileNotFoundError when nothing is at the path; InputError when the
// file is not a readable workbook (the reader's message as detail) or holds
// no DFMEA sheet. Bounded by the xlsx reader's limits. Pure: no state.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/i18n/dictionary.h"
#include "engine/models/generation_record.h"
#include "engine/parser/xlsx_reader.h"

namespace ondrava::regen {

// One sheet row: per main-sheet column (COLUMNS order) its text, nullopt
// when the workbook has no such column.
using RowCells = std::vector<std::optional<std::string>>;

struct PreviousWorkbook {
  std::string sheet_name;
  std::vector<RowCells> rows;
  bool has_record = false;
  std::vector<RowCells> generated_rows;  // from the record, all columns present
  std::vector<PartIdentity> parts;       // from the record
};

PreviousWorkbook read_previous_workbook(const std::filesystem::path& path,
                                        const Dictionary& dictionary);
// The same from the bytes of a workbook file (for tests and fuzzing).
PreviousWorkbook read_previous_workbook_bytes(std::string bytes, const Dictionary& dictionary,
                                              XlsxLimits limits = {});

// The row's cells as a DFMEARow (absent columns keep their defaults; a rating
// that is not a whole number 1..10 keeps the default too).
DFMEARow row_of_cells(const RowCells& cells);

}  // namespace ondrava::regen
