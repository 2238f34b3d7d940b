// The whole pipeline over real designs made by other people: every KiCad
// project of the corpus and every BOM + netlist pair it lists must generate a
// workbook that our own linter reads as an AIAG & VDA worksheet and finds
// nothing critical in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "engine/lint/fmea_excel_reader.h"
#include "engine/lint/lint_models.h"
#include "engine/lint/lint_runner.h"
#include "engine/paths.h"
#include "engine/pipeline.h"
#include "pipeline/pipeline_support.h"
#include "support/corpus.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;

fs::path corpus_dir() {
  const char* dir = std::getenv("ONDRAVA_CORPUS_DIR");
  return dir ? fs::path(dir) : fs::path();
}

struct LintOutcome {
  double score = 0.0;
  int critical = 0;
};

// Reads the written workbook back the way a reviewer's tool would.
LintOutcome lint_workbook(const std::string& xlsx, std::size_t document_rows) {
  const auto catalog = lint::LintCatalog::shared(data_dir());
  const lint::ParseResult parsed = lint::parse_fmea_excel(*catalog, xlsx);
  EXPECT_EQ(parsed.header_row, 12) << xlsx;
  EXPECT_EQ(parsed.column_mapping.size(), 11u) << xlsx;
  EXPECT_TRUE(parsed.missing_columns.empty()) << xlsx;
  EXPECT_EQ(parsed.rows.size(), document_rows) << xlsx;
  const lint::LintRun run = lint::run_lint(parsed.rows, lint::LintContext(*catalog));
  return {run.summary.quality_score, run.summary.issue_counts_by_severity.get("critical", 0)};
}

void generate_and_lint(const std::string& name, PipelineConfig config) {
  testing::ScratchDir scratch("corpus");
  config.output_path = scratch / "dfmea.xlsx";
  config.report_path = scratch / "report.md";
  const PipelineResult r = run_pipeline(config);
  ASSERT_TRUE(r.success) << name << ": " << r.error_message();
  ASSERT_TRUE(r.document.has_value());
  EXPECT_FALSE(r.document->rows.empty()) << name;
  EXPECT_TRUE(fs::is_regular_file(r.report_path)) << name;
  const LintOutcome lint = lint_workbook(r.excel_path, r.document->rows.size());
  EXPECT_EQ(lint.critical, 0) << name;
  EXPECT_GE(lint.score, 90.0) << name;
  std::cout << "[ corpus ] " << name << ": " << r.document->rows.size() << " rows, lint score "
            << lint.score << "\n";
}

TEST(CorpusGeneration, EveryKicadProjectGeneratesALintCleanWorkbook) {
  const std::vector<fs::path> roots = testing::corpus_kicad_roots();
  if (roots.empty()) GTEST_SKIP() << "no corpus at ONDRAVA_CORPUS_DIR";
  for (const fs::path& root : roots) {
    PipelineConfig config;
    config.schematic_path = root.string();
    generate_and_lint(root.filename().string(), config);
  }
}

TEST(CorpusGeneration, EveryBomNetlistPairGeneratesALintCleanWorkbook) {
  struct Pair {
    const char* bom;
    const char* netlist;
  };
  const Pair pairs[] = {
      {"bom/inspectron-sao/dc34-sao-revA-BOM-jlcpcb.csv",
       "netlists/inspectron-sao-kicad10/netlist.net"},
      // gEDA's own BOM (tab-separated) with the Protel2 netlist exported from the same design.
      {"bom/geda-gtag/gTAG.bom", "netlists/geda-gtag/gTAG.protel2.NET"},
  };
  if (corpus_dir().empty() || !fs::exists(corpus_dir() / pairs[0].bom)) {
    GTEST_SKIP() << "no corpus at ONDRAVA_CORPUS_DIR";
  }
  for (const Pair& p : pairs) {
    PipelineConfig config;
    config.bom_csv_path = (corpus_dir() / p.bom).string();
    config.netlist_path = (corpus_dir() / p.netlist).string();
    generate_and_lint(p.bom, config);
  }
}

TEST(DemoGeneration, TheDemoWorkbookLintsCleanly) {
  PipelineConfig config;
  config.schematic_path = testing::demo_schematic();
  config.bom_path = testing::demo_bom();
  generate_and_lint("demo", config);
}

}  // namespace
}  // namespace ondrava
