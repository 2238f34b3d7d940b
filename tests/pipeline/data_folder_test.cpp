// A run reads the data folder it is given and nothing else: a second folder
// with a changed catalogue entry and a changed dictionary text shows both in
// its workbook, a changed report text in its summary report, and its own
// effect rules and end-effect levels, while a run on the default folder,
// before and after it, keeps the default texts. Linting reads the folder it is
// given too: its AP table, texts and header aliases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "engine/fmea/knowledge.h"
#include "engine/lint/fmea_excel_reader.h"
#include "engine/lint/lint_catalog.h"
#include "engine/lint_method.h"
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
  fs::path workbook;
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
  return {main_sheet_text(config.output_path), read_text(config.report_path), config.output_path};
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
  replace_once(second / "i18n" / "symbol_values.json", "\"ja\": \"USB Type-Cレセプタクル\"",
               "\"ja\": \"第二のレセプタクル\"");
  replace_once(second / "circuit" / "effects.json", "\"High-frequency noise increase\"",
               "\"Second folder noise\"");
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
  // So are the symbol names of Japanese sentences and the preferred modes.
  EXPECT_EQ(shipped->symbol_values().in_sentence("USB_C_Receptacle_USB2.0", "ja"),
            "USB Type-Cレセプタクル");
  EXPECT_EQ(other->symbol_values().in_sentence("USB_C_Receptacle_USB2.0", "ja"),
            "第二のレセプタクル");
  ASSERT_NE(other->circuit().preferred_modes("decoupling"), nullptr);
  EXPECT_EQ(other->circuit().preferred_modes("decoupling")->front(), "Second folder noise");
  EXPECT_EQ(shipped->circuit().preferred_modes("decoupling")->front(),
            "High-frequency noise increase");
  ASSERT_FALSE(other->effect_rules().templates().empty());
  EXPECT_EQ(other->effect_rules().templates().front().rule_id.rfind("second_folder_", 0), 0u);
  EXPECT_NE(shipped->effect_rules().templates().front().rule_id.rfind("second_folder_", 0), 0u);
}

// The R006 findings of a lint of `xlsx` with the catalogue of `data`, in English.
std::vector<std::string> ap_findings(const fs::path& xlsx, const fs::path& data) {
  const auto catalog = lint::LintCatalog::load(data);
  const Json result = lint_workbook({{"file_path", xlsx.string()}, {"language", "en"}}, *catalog);
  std::vector<std::string> out;
  const Json& issues = result.at("issues");
  for (const Json& issue : issues) {
    if (issue.at("rule_id") == "R006") out.push_back(issue.at("message").get<std::string>());
  }
  return out;
}

TEST(PipelineDataFolder, SecondFolderIsHonouredByTheLinter) {
  ScratchDir scratch("second-lint-data");
  const fs::path source = fs::path(ONDRAVA_SOURCE_DIR) / "data";
  const fs::path second = scratch.path() / "data";
  fs::copy(source, second, fs::copy_options::recursive);
  // Every AP of the second folder's table rotated (H -> L -> M -> H), its
  // mismatch text changed and a heading of its own added to the aliases.
  const fs::path table = second / "ap_matrix" / "ap_table.json";
  std::string text = read_text(table);
  text = std::regex_replace(text, std::regex(R"("action_priority": "H")"),
                            "\"action_priority\": \"x\"");
  text = std::regex_replace(text, std::regex(R"("action_priority": "M")"),
                            "\"action_priority\": \"H\"");
  text = std::regex_replace(text, std::regex(R"("action_priority": "L")"),
                            "\"action_priority\": \"M\"");
  text = std::regex_replace(text, std::regex(R"("action_priority": "x")"),
                            "\"action_priority\": \"L\"");
  std::ofstream(table, std::ios::binary | std::ios::trunc) << text;
  replace_once(second / "lint" / "messages.json", "\"en\": \"AP is inconsistent: written {ap}",
               "\"en\": \"AP differs in the second folder: written {ap}");
  replace_once(second / "lint" / "header_aliases.json", "\"failure mode\",",
               "\"failure mode\", \"second folder mode\",");

  const fs::path xlsx = generate(scratch, "linted", source).workbook;
  const std::vector<std::string> before = ap_findings(xlsx, source);
  const std::vector<std::string> changed = ap_findings(xlsx, second);
  const std::vector<std::string> after = ap_findings(xlsx, source);

  EXPECT_TRUE(before.empty());
  EXPECT_EQ(before, after);
  ASSERT_FALSE(changed.empty()) << "AP table not honoured";
  for (const std::string& message : changed) {
    EXPECT_EQ(message.rfind("AP differs in the second folder: written ", 0), 0u) << message;
  }
  const auto other = lint::LintCatalog::load(second);
  const auto shipped = lint::LintCatalog::load(source);
  auto failure_mode = [](const lint::LintCatalog& c) -> const lint::ColumnAliases& {
    for (const lint::ColumnAliases& column : c.key_columns()) {
      if (column.canonical == "failure_mode") return column;
    }
    throw std::logic_error("no failure_mode column");
  };
  EXPECT_EQ(lint::header_score("second folder mode", failure_mode(*other)), 3);
  EXPECT_EQ(lint::header_score("second folder mode", failure_mode(*shipped)), 0);
}

}  // namespace
}  // namespace ondrava
