// The generation record sheet: a very hidden worksheet that keeps every row as
// the generator wrote it and every part's identity (generation_record.h), so a
// later run can tell which cells a person changed and which parts changed.
//
// Layout (read back by regen/previous_workbook.h): A1 the marker
// RECORD_SHEET_MARKER, B1 the layout version. Then one line per part, column A
// "part", B reference, C type, D value, E footprint, F onward one net each;
// a line "fields" naming, from column B on, the main sheet's field of each
// following column; and one line per generated row, column A "row", from B on
// the row's cells exactly as the main sheet holds them.
//
// write_record_sheet fills an empty worksheet (constant-memory safe: strictly
// top to bottom) and protects it. mark_sheet_very_hidden rewrites a saved
// workbook so the named sheet is "veryHidden" (libxlsxwriter only writes
// "hidden"); it throws OutputError when the file cannot be read or rewritten.
// Not thread-safe per workbook; separate workbooks are independent.
#pragma once

#include <xlsxwriter.h>

#include <filesystem>
#include <string_view>
#include <vector>

#include "engine/models/generation_record.h"

namespace ondrava {

inline constexpr std::string_view RECORD_SHEET_NAME = "Generation Record";
inline constexpr std::string_view RECORD_SHEET_MARKER = "ondrava generation record";
inline constexpr int RECORD_SHEET_VERSION = 1;

// `document_rows` are written as the generated rows when the record says
// they are the same (GenerationRecord::rows_are_the_document).
void write_record_sheet(lxw_worksheet* sheet, const GenerationRecord& record,
                        const std::vector<DFMEARow>& document_rows);

void mark_sheet_very_hidden(const std::filesystem::path& workbook, std::string_view sheet_name);

}  // namespace ondrava
