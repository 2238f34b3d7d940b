#include "engine/excel/excel_writer.h"

#include <xlsxwriter.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "engine/excel/dfmea_sheet.h"
#include "engine/excel/excel_styles.h"
#include "engine/excel/record_sheet.h"
#include "engine/excel/sheet_writer.h"
#include "engine/excel/staged_file.h"
#include "engine/excel/supporting_sheets.h"
#include "engine/exceptions.h"
#include "engine/i18n/dictionary.h"
#include "engine/i18n/terminology.h"
#include "engine/logging.h"

namespace ondrava {

namespace {

struct WorkbookFree {
  void operator()(lxw_workbook* wb) const { lxw_workbook_free(wb); }
};
using WorkbookPtr = std::unique_ptr<lxw_workbook, WorkbookFree>;

// In constant-memory mode every sheet's XML goes through a temporary file
// with the C library's default 4 KiB buffer: a large sheet becomes tens of
// thousands of write and read calls. A larger buffer, given before the file is
// first used, writes the same bytes in far fewer calls. A successful
// workbook_close has closed every such file; a workbook freed without it (an
// error while writing) leaves them open until the process ends, so their
// buffers are then left to them rather than freed under an open file.
class SheetBuffers {
 public:
  SheetBuffers() = default;
  SheetBuffers(const SheetBuffers&) = delete;
  SheetBuffers& operator=(const SheetBuffers&) = delete;
  ~SheetBuffers() {
    if (files_closed_) return;
    for (auto& buffer : buffers_) static_cast<void>(buffer.release());
  }

  void give(lxw_worksheet* sheet) {
    if (sheet->optimize_tmpfile == nullptr) return;
    buffers_.push_back(std::make_unique_for_overwrite<char[]>(kBytes));
    // Without the buffer the file keeps its own: slower, but the same output.
    std::setvbuf(sheet->optimize_tmpfile, buffers_.back().get(), _IOFBF, kBytes);
  }
  void files_closed() { files_closed_ = true; }

 private:
  static constexpr std::size_t kBytes = std::size_t{256} << 10;
  std::vector<std::unique_ptr<char[]>> buffers_;
  bool files_closed_ = false;
};

lxw_worksheet* add_sheet(lxw_workbook* wb, SheetBuffers& buffers, const std::string& name) {
  lxw_worksheet* sheet = workbook_add_worksheet(wb, name.c_str());
  if (sheet == nullptr) throw OutputError("Invalid worksheet name: '" + name + "'");
  buffers.give(sheet);
  return sheet;
}

}  // namespace

StagedFile stage_dfmea_excel(const DFMEADocument& document,
                             const std::filesystem::path& output_path, const RunTexts& texts,
                             const ExcelWriteOptions& options) {
  const Locale locale = locale_from_code(options.output_language);
  const std::filesystem::path ap_table_path =
      options.ap_table_path.value_or(texts.data_folder / "ap_matrix" / "ap_table.json");
  const std::filesystem::path guidelines_path = options.guidelines_path.value_or(
      texts.data_folder / "severity_guidelines" / "guidelines.json");
  const Dictionary& dictionary = texts.dictionary;
  const Translator tr = [&dictionary, locale](std::string_view key) {
    return dictionary.translate(key, locale);
  };
  // Rows keep the program's own values; the workbook shows them in its language.
  const Terminology& terms = texts.terminology;
  const ValueTranslator vt = [&terms, locale](std::string_view field, std::string_view value) {
    return terms.value(field, value, locale);
  };

  StagedFile staged(output_path);
  const std::filesystem::path& temp_path = staged.temp_path();

  SheetBuffers buffers;  // declared first: destroyed after the workbook's files are closed
  lxw_workbook_options wb_options{};
  wb_options.constant_memory = LXW_TRUE;
  WorkbookPtr wb(workbook_new_opt(temp_path.c_str(), &wb_options));
  if (!wb) throw OutputError("Cannot create workbook: " + output_path.string());
  const ExcelStyles styles(wb.get());

  _write_main_sheet(wb.get(), add_sheet(wb.get(), buffers, tr("excel.sheet.dfmea_worksheet")),
                    styles, document, tr, vt);
  write_analysis_summary_sheet(add_sheet(wb.get(), buffers, tr("excel.sheet.analysis_summary")),
                               styles, document, tr, vt);
  write_assumptions_sheet(add_sheet(wb.get(), buffers, tr("excel.sheet.assumptions_limitations")),
                          styles, document, tr, vt);
  write_review_checklist_sheet(add_sheet(wb.get(), buffers, tr("excel.sheet.review_checklist")),
                               styles, tr, vt);
  lxw_worksheet* change_log = add_sheet(wb.get(), buffers, tr("excel.sheet.change_log"));
  write_change_log_sheet(change_log, styles, options.change_log, tr, vt);
  if (!options.show_change_log) worksheet_hide(change_log);
  write_sod_criteria_sheet(add_sheet(wb.get(), buffers, tr("excel.sheet.sod_rating_criteria")),
                           styles, guidelines_path, tr, vt);
  write_ap_matrix_sheet(add_sheet(wb.get(), buffers, tr("excel.sheet.ap_matrix")), styles,
                        ap_table_path, tr);
  // The record is found again by its marker, whatever its name (older
  // workbooks: RECORD_SHEET_NAME in either language).
  const std::string record_name = tr("excel.sheet.generation_record");
  if (options.record) {
    lxw_worksheet* record = add_sheet(wb.get(), buffers, record_name);
    write_record_sheet(record, *options.record, document.rows);
    worksheet_hide(record);
  }

  // workbook_close frees the workbook whatever it returns.
  const lxw_error err = workbook_close(wb.release());
  if (err == LXW_NO_ERROR) buffers.files_closed();
  check_lxw(err, "Cannot save workbook " + output_path.string());
  if (options.record) mark_sheet_very_hidden(temp_path, record_name);
  get_logger("engine.excel.excel_writer")
      ->info("DFMEA workbook staged for {} ({} rows, {})", output_path.string(),
             document.rows.size(), to_string(locale));
  return staged;
}

std::filesystem::path write_dfmea_excel(const DFMEADocument& document,
                                        const std::filesystem::path& output_path,
                                        const RunTexts& texts, const ExcelWriteOptions& options) {
  StagedFile staged = stage_dfmea_excel(document, output_path, texts, options);
  staged.commit();
  return output_path;
}

}  // namespace ondrava
