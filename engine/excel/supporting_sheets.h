// The six sheets that follow the DFMEA worksheet: analysis summary,
// assumptions and limitations, review checklist, change log, S/O/D rating
// criteria and AP matrix. Each writes into an empty, already named sheet,
// strictly top to bottom (constant-memory safe), taking every fixed text
// from the translation function.
//
// Texts from the document and the change log pass through
// sanitize_cell_value; texts of the program's own data files (rating
// guidelines, AP table) are written as they are. Errors: a data file that is
// not a JSON array of objects, or an AP entry without one of its four
// members, throws ProcessingError (malformed JSON: nlohmann's parse_error);
// a change-log entry that is not an object throws InputError; library
// errors throw OutputError. A data file that does not exist is not an error.
// Not thread-safe (one workbook, one thread).
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <vector>

#include "engine/excel/dfmea_sheet.h"

namespace ondrava {

using ChangeLog = std::vector<nlohmann::ordered_json>;

// The environmental profile's name goes through `vt` ("Cabin" -> "車室内").
void write_analysis_summary_sheet(lxw_worksheet* sheet, const ExcelStyles& styles,
                                  const DFMEADocument& document, const Translator& tr,
                                  const ValueTranslator& vt = {});
void write_assumptions_sheet(lxw_worksheet* sheet, const ExcelStyles& styles,
                             const DFMEADocument& document, const Translator& tr,
                             const ValueTranslator& vt = {});
// The enumerated words of these sheets (checklist status, change-log source,
// rating context) go through `vt` as in the main sheet.
void write_review_checklist_sheet(lxw_worksheet* sheet, const ExcelStyles& styles,
                                  const Translator& tr, const ValueTranslator& vt = {});
void write_change_log_sheet(lxw_worksheet* sheet, const ExcelStyles& styles,
                            const ChangeLog& entries, const Translator& tr,
                            const ValueTranslator& vt = {});
void write_sod_criteria_sheet(lxw_worksheet* sheet, const ExcelStyles& styles,
                              const std::filesystem::path& guidelines_path, const Translator& tr,
                              const ValueTranslator& vt = {});
void write_ap_matrix_sheet(lxw_worksheet* sheet, const ExcelStyles& styles,
                           const std::filesystem::path& ap_table_path, const Translator& tr);

}  // namespace ondrava
