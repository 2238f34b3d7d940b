// write_dfmea_excel: builds the seven-sheet DFMEA workbook (DFMEA worksheet,
// analysis summary, assumptions and limitations, review checklist, hidden
// change log, S/O/D rating criteria, AP matrix) in the requested language
// and saves it; with a generation record, an eighth, very hidden sheet after
// them keeps it.
//
// The workbook is written to a temporary file in the target folder, flushed
// to disk and renamed over the output path only when complete (staged_file.h),
// so a failed run neither leaves a truncated workbook nor destroys the
// previous one. stage_dfmea_excel stops before the rename, for a caller that
// moves several outputs into place together. Errors: an
// unknown language code throws UnknownLocaleError before anything is built;
// dictionary errors (dictionary.h), data-file errors (supporting_sheets.h)
// and save errors (OutputError) pass to the caller. Rows are streamed to
// disk (libxlsxwriter's constant-memory mode), so memory stays flat for
// large documents. Texts and tables come from the data folder `texts` names
// (a run passes those of its Knowledge). Every call is independent and calls
// may run in parallel.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/excel/staged_file.h"
#include "engine/i18n/run_texts.h"
#include "engine/models/dfmea.h"
#include "engine/models/generation_record.h"

namespace ondrava {

struct ExcelWriteOptions {
  // Defaults: ap_matrix/ap_table.json and severity_guidelines/guidelines.json
  // in the data folder of the texts.
  std::optional<std::filesystem::path> ap_table_path;
  std::optional<std::filesystem::path> guidelines_path;
  // Change-log entries (objects with row_id, field, old_value, new_value,
  // timestamp, source, reason; all optional).
  std::vector<nlohmann::ordered_json> change_log;
  std::string output_language = "en";
  // Shows the change-log sheet (hidden otherwise), for a run that has design
  // changes to state.
  bool show_change_log = false;
  // When given, an eighth, very hidden sheet keeps it (record_sheet.h).
  std::shared_ptr<const GenerationRecord> record;
};

// The complete workbook in its staged file, not yet moved into place.
StagedFile stage_dfmea_excel(const DFMEADocument& document,
                             const std::filesystem::path& output_path, const RunTexts& texts,
                             const ExcelWriteOptions& options = {});

// Returns output_path.
std::filesystem::path write_dfmea_excel(const DFMEADocument& document,
                                        const std::filesystem::path& output_path,
                                        const RunTexts& texts,
                                        const ExcelWriteOptions& options = {});

}  // namespace ondrava
