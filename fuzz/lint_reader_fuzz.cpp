// Any bytes as an FMEA workbook: the form found among its sheets, rows and
// findings, or one of the reader's errors; never a crash, a hang or
// unbounded memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/exceptions.h"
#include "engine/lint/fmea_excel_reader.h"
#include "engine/lint/lint_errors.h"
#include "engine/lint/lint_runner.h"
#include "engine/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ondrava;
  static const std::shared_ptr<const lint::LintCatalog> catalog =
      lint::LintCatalog::load(data_dir());
  try {
    XlsxLimits limits = lint::lint_xlsx_limits();
    limits.max_part_bytes = std::size_t{8} * 1024 * 1024;  // keep each run quick
    limits.max_total_bytes = std::size_t{32} * 1024 * 1024;
    limits.max_cells = 200'000;
    XlsxWorkbook book =
        XlsxWorkbook::from_bytes(std::string(reinterpret_cast<const char*>(data), size), limits);
    for (bool fill : {true, false}) {
      // The form search over every sheet, findings in both languages.
      const lint::LintLanguage language = fill ? lint::LintLanguage::JA : lint::LintLanguage::EN;
      lint::ParseResult r = lint::parse_fmea_workbook(*catalog, book, std::nullopt, fill, language);
      lint::LintRun run = lint::run_lint(r.rows, lint::lint_context_of(*catalog, r, language));
      if (run.summary.quality_score < 0.0 || run.summary.quality_score > 100.0) __builtin_trap();
    }
  } catch (const XlsxError&) {
  } catch (const lint::LintValueError&) {
  }
  return 0;
}
