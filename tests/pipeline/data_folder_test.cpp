// A run reads the data folder it is given and nothing else: a second folder
// with a changed catalogue entry and a changed dictionary text shows both in
// its workbook, a changed report text in its summary report, and its own
// effect rules and end-effect levels, while a run on the default folder,
// before and after it, keeps the default texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/fmea/knowledge.h"
#include "engine/parser/xlsx_reader.h"
#include "engine/pipeline.h"
#include "pipeline/pipeline_support.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;
using testing::demo_schematic;
using testing::ScratchDir;

constexpr const char* kDefaultMode = "'Open Circuit', 'No function'";
constexpr const char* kChangedMode = "Open Circuit in the second folder";
constexpr const char* kDefaultTitle =
    "\"dfmea_main\": \"Design FMEA (DFMEA) — AIAG & VDA FMEA Handbook, 1st Edition\"";
constexpr const char* kChangedTitle = "Design FMEA of the second data folder";
constexpr const char* kDefaultReportTitle = "\"title\": \"DFMEA Summary Report\"";
constexpr const char* kChangedReportTitle = "Summary of the second data folder";

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the one occurrence of `from`; fails the test when there is none.
void replace_once(const fs::path& path, const std::string& from, const std::string& to) {
  std::string text = read_text(path);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " not in " << path;
  text.replace(at, from.size(), to);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Every text of the workbook's first sheet, joined.
std::string main_sheet_text(const fs::path& xlsx) {
  XlsxWorkbook wb = XlsxWorkbook::open(xlsx);
  std::string out;
  for (const XlsxCell& c : wb.read_sheet(0).cells) out += c.text_form() + "\n";
  return out;
}

struct Outputs {
  std::string main_sheet;
  std::string report;
};

Outputs generate(const ScratchDir& scratch, const std::string& name, const fs::path& data) {
  PipelineConfig config;
  config.schematic_path = demo_schematic();
  config.output_path = scratch / (name + ".xlsx");
  config.report_path = scratch / (name + ".md");
  config.output_language = "en";
  config.data_dir = data;
  const PipelineResult result = run_pipeline(config);
  EXPECT_TRUE(result.success) << (result.error ? result.error->what() : "");
  return {main_sheet_text(config.output_path), read_text(config.report_path)};
}

TEST(PipelineDataFolder, SecondFolderIsHonouredEndToEnd) {
  ScratchDir scratch("second-data");
  const fs::path source = fs::path(ONDRAVA_SOURCE_DIR) / "data";
  const fs::path second = scratch.path() / "data";
  fs::copy(source, second, fs::copy_options::recursive);
  replace_once(second / "failure_modes" / "initial_data.sql", "(301, 3, 'Open Circuit',",
               std::string("(301, 3, '") + kChangedMode + "',");
  replace_once(second / "i18n" / "en.json", kDefaultTitle,
               std::string("\"dfmea_main\": \"") + kChangedTitle + "\"");
  replace_once(second / "i18n" / "en.json", kDefaultReportTitle,
               std::string("\"title\": \"") + kChangedReportTitle + "\"");
  replace_once(second / "effect_rules" / "end_effects.json", "ECU function degradation: {effect}",
               "Degraded in the second folder: {effect}");
  replace_once(second / "effect_rules" / "effect_templates.yaml",
               "rule_id: ", "rule_id: second_folder_");
  ASSERT_NE(read_text(source / "failure_modes" / "initial_data.sql").find(kDefaultMode),
            std::string::npos);

  const Outputs before = generate(scratch, "before", source);
  const Outputs changed = generate(scratch, "second", second);
  const Outputs after = generate(scratch, "after", source);

  EXPECT_NE(changed.main_sheet.find(kChangedMode), std::string::npos)
      << "catalogue entry not honoured";
  EXPECT_NE(changed.main_sheet.find(kChangedTitle), std::string::npos)
      << "dictionary text not honoured";
  EXPECT_NE(changed.report.find(kChangedReportTitle), std::string::npos)
      << "report text not honoured";
  for (const Outputs* run : {&before, &after}) {
    EXPECT_EQ(run->main_sheet.find(kChangedMode), std::string::npos);
    EXPECT_EQ(run->main_sheet.find(kChangedTitle), std::string::npos);
    EXPECT_NE(run->main_sheet.find("Design FMEA (DFMEA)"), std::string::npos);
    EXPECT_EQ(run->report.find(kChangedReportTitle), std::string::npos);
    EXPECT_NE(run->report.find("DFMEA Summary Report"), std::string::npos);
  }
  EXPECT_EQ(before.main_sheet, after.main_sheet);

  // The effect rules and end-effect levels a run reads are its folder's too.
  const auto shipped = Knowledge::shared(source);
  const auto other = Knowledge::shared(second);
  EXPECT_EQ(shipped->end_effects().map_to_level_1("Drift", "R1", "generic"),
            "ECU function degradation: Drift");
  EXPECT_EQ(other->end_effects().map_to_level_1("Drift", "R1", "generic"),
            "Degraded in the second folder: Drift");
  ASSERT_FALSE(other->effect_rules().templates().empty());
  EXPECT_EQ(other->effect_rules().templates().front().rule_id.rfind("second_folder_", 0), 0u);
  EXPECT_NE(shipped->effect_rules().templates().front().rule_id.rfind("second_folder_", 0), 0u);
}

}  // namespace
}  // namespace ondrava
