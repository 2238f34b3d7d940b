// An Eagle schematic as the whole design input: read by content, no BOM,
// through the same graph and generation as a KiCad design.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/pipeline.h"
#include "pipeline/pipeline_support.h"

namespace fs = std::filesystem;

namespace ondrava {
namespace {

using testing::ScratchDir;

TEST(EagleDesign, GeneratesAWorkbookFromTheSchematicAlone) {
  ScratchDir scratch("eagle");
  PipelineConfig config;
  config.schematic_path = testing::fixture("eagle/or_ing.sch").string();
  config.output_path = scratch / "dfmea.xlsx";
  const PipelineResult r = run_pipeline(config);
  ASSERT_TRUE(r.success) << r.error_message() << " " << (r.error ? r.error->detail() : "");
  EXPECT_TRUE(fs::is_regular_file(r.excel_path));
  ASSERT_TRUE(r.schematic.has_value());
  EXPECT_EQ(r.schematic->generator, "eagle");
  EXPECT_EQ(r.schematic->components.size(), 11u);
  ASSERT_TRUE(r.document.has_value());
  EXPECT_EQ(r.document->input_type, "A");
  bool controller = false, mosfet = false;
  for (const DFMEARow& row : r.document->rows) {
    // The parts' connections reach the effects of their neighbours.
    const std::string texts = row.function_focus + "\n" + row.failure_effect_next_higher;
    controller |= texts.find("U1") != std::string::npos && row.focus_element.find("U1") != 0;
    mosfet |= texts.find("Q2") != std::string::npos && row.focus_element.find("Q2") != 0;
    // Frames and supply symbols are drawings, not parts.
    for (const std::string* text : {&row.focus_element, &row.failure_effect_next_higher}) {
      EXPECT_EQ(text->find("FRAME"), std::string::npos);
      EXPECT_EQ(text->find("P+"), std::string::npos);
    }
  }
  EXPECT_TRUE(controller);
  EXPECT_TRUE(mosfet);
}

TEST(EagleDesign, AnotherToolsSchematicIsNamed) {
  const char* dir = std::getenv("ONDRAVA_CORPUS_DIR");
  const fs::path geda =
      fs::path(dir ? dir : "") / "netlists/geda-lightning-detector/source-sch/lightning.sch";
  if (!dir || !fs::exists(geda)) GTEST_SKIP() << "corpus not available (ONDRAVA_CORPUS_DIR)";
  ScratchDir scratch("eagle-geda");
  PipelineConfig config;
  config.schematic_path = geda.string();
  config.output_path = scratch / "dfmea.xlsx";
  const PipelineResult r = run_pipeline(config);
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.error_message(),
            "Schematic parse error: Unsupported schematic format: looks like a gEDA/lepton "
            "schematic; supported: KiCad .kicad_sch, Eagle .sch (XML, Eagle 6 and later)");
}

}  // namespace
}  // namespace ondrava
