// run_pipeline: the error text of every failure, the progress sequences, what
// a run leaves in its result, and that two runs write the same workbook.
#include "engine/pipeline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/pipeline_support.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;
using testing::demo_bom;
using testing::demo_netlist;
using testing::demo_schematic;
using testing::ScratchDir;

// Creates every missing parent folder first, so a fixture can be written at any depth; the unnamed
// stream is closed at the end of the statement, and binary mode writes the text byte for byte.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A copy of the data folder without one file.
fs::path data_dir_without(const ScratchDir& scratch, const std::string& left_out) {
  // The shipped data folder is copied whole into "data" under the scratch folder and one file is
  // then deleted from the copy. A run pointed at the copy sees the shipped data minus that file,
  // while the source tree stays as it is.
  const fs::path copy = scratch.path() / "data";
  fs::copy(fs::path(ONDRAVA_SOURCE_DIR) / "data", copy, fs::copy_options::recursive);
  fs::remove(copy / left_out);
  return copy;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that itself contains `from` is
  // not expanded again. For example, "{tmp}/out" with tmp "/h/p" becomes "/h/p/out" in one pass.
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// One row of the error table: the config to run, the exact message expected, whether the data
// folder loses its AP table, and the expected error kind, which defaults to Input.
struct ErrorCase {
  const char* name;
  PipelineConfig config;  // "{tmp}" in a path stands for the scratch folder
  const char* expected;   // likewise
  bool without_ap_table = false;
  ErrorKind kind = ErrorKind::Input;  // decides the answer's code on every transport
};

// Only the input paths vary between cases. The output always lies under "{tmp}/out", a folder that
// does not exist before the run, so every case also exercises folder creation.
PipelineConfig config_of(std::string input_type, std::string schematic, std::string bom_csv = {},
                         std::string netlist = {}) {
  PipelineConfig c;
  c.input_type = std::move(input_type);
  c.schematic_path = std::move(schematic);
  c.bom_csv_path = std::move(bom_csv);
  c.netlist_path = std::move(netlist);
  c.output_path = "{tmp}/out/dfmea.xlsx";
  return c;
}

std::vector<ErrorCase> error_cases() {
  // The valid demo schematic lets a case pass schematic parsing and fail at a later step.
  const std::string demo = demo_schematic();
  // This fixture BOM repeats reference R1 on its third row, which is what produces the
  // duplicate-reference message below.
  const std::string duplicate = testing::fixture("graph/typeb_bom_duplicate.csv").string();
  // These cases need only the fields that config_of sets. Blank and whitespace-only schematic
  // paths fail alike. A BOM CSV without a netlist and without type "B" cannot choose a type. The
  // "design.sch" and "design" files are copies of the KiCad demo, so only their name or sniffed
  // content triggers the error.
  std::vector<ErrorCase> cases{
      {"TypeAWithoutSchematic", config_of("A", ""),
       "Schematic parse error: Schematic path is required"},
      {"TypeABlankSchematic", config_of("A", "   "),
       "Schematic parse error: Schematic path is required"},
      {"BomCsvAloneIsNoInputType", config_of("", "", demo_bom()),
       "Pipeline error: Cannot determine input type. Provide either schematic_path (Type A) or "
       "bom_csv_path + netlist_path (Type B)."},
      {"SchematicMissing", config_of("", "{tmp}/missing.kicad_sch"),
       "Schematic parse error: Schematic file not found: {tmp}/missing.kicad_sch"},
      // ".sch" is taken for an Eagle schematic; other content is named.
      {"SchematicOfAnotherKind", config_of("", "{tmp}/design.sch"),
       "Schematic parse error: Unsupported schematic format: looks like a KiCad schematic; "
       "supported: KiCad .kicad_sch, Eagle .sch (XML, Eagle 6 and later)"},
      {"NoExtension", config_of("", "{tmp}/design"),
       "Schematic parse error: Schematic must be a .kicad_sch file: {tmp}/design"},
      {"NotASchematic", config_of("", "{tmp}/garbage.kicad_sch"),
       "Schematic parse error: Failed to parse schematic: {tmp}/garbage.kicad_sch"},
      {"TypeBWithoutBom", config_of("B", demo),
       "BOM parse error: BOM CSV path is required for Type B input"},
      {"TypeBWithoutNetlist", config_of("B", "", demo_bom()),
       "Pipeline error: Netlist path is required for Type B input"},
      {"BomCsvMissing", config_of("B", "", "{tmp}/missing.csv", demo_netlist()),
       "BOM parse error: BOM CSV file not found: {tmp}/missing.csv"},
      {"NetlistMissing", config_of("B", "", demo_bom(), "{tmp}/missing.csv"),
       "Pipeline error: Netlist file not found: {tmp}/missing.csv"},
      {"BomCsvWithErrors", config_of("B", "", duplicate, demo_netlist()),
       "BOM parse error: BOM CSV parse errors: Row 3: Duplicate reference 'R1'"},
      {"NetlistUnreadable", config_of("B", "", demo_bom(), "{tmp}/empty.net"),
       "Pipeline error: Unsupported netlist format: looks like an empty file; supported: CSV "
       "(.csv), Protel2 Netlist, KiCad S-expression Netlist, KiCad XML Netlist, Altium "
       "Multi-Wire Netlist, ACCEL_ASCII Netlist, EDIF Netlist, IPC-D-356 Netlist, gEDA PCB "
       "Netlist, Eagle Schematic"},
  };
  // The schematic is valid, so the missing BOM file is reported after schematic parsing and not
  // before it.
  ErrorCase bom{"TypeABomUnreadable", config_of("A", demo),
                "BOM parse error: BOM file not found: {tmp}/missing.csv"};
  bom.config.bom_path = "{tmp}/missing.csv";
  cases.push_back(bom);
  // "plain-file" is a regular file written by the test, so it cannot serve as the output's folder.
  // This is the only case of kind Output.
  ErrorCase output{"OutputParentIsAFile", config_of("A", demo),
                   "Output error: Output directory is not writable: {tmp}/plain-file"};
  output.config.output_path = "{tmp}/plain-file/dfmea.xlsx";
  output.kind = ErrorKind::Output;
  cases.push_back(output);
  // Here the valid schematic leaves the unrecognised locale code as the only fault in the config.
  ErrorCase language{"UnknownLanguage", config_of("A", demo),
                     "Pipeline error: Unknown locale code: fr"};
  language.config.output_language = "fr";
  cases.push_back(language);
  // The expected path lies under "{tmp}/data" because data_dir_without places its copy there.
  ErrorCase ap{"CatalogueWithoutApTable", config_of("A", demo),
               "Pipeline error: File not found: {tmp}/data/ap_matrix/ap_table.json"};
  ap.without_ap_table = true;
  // A data folder the catalogue cannot be built from is not the user's input.
  ap.kind = ErrorKind::Processing;
  cases.push_back(ap);
  return cases;
}

class PipelineErrorText : public ::testing::TestWithParam<ErrorCase> {};

// Every case gets the same scratch files whether it uses them or not, so one test body serves the
// whole table.
TEST_P(PipelineErrorText, NamesTheFailureAfterItsPrefix) {
  const ErrorCase& c = GetParam();
  ScratchDir scratch(c.name);
  const std::string tmp = scratch.path().string();
  // Both copies hold real KiCad content, so only the ".sch" extension or the missing extension
  // decides which message appears.
  fs::copy_file(demo_schematic(), scratch / "design.sch");
  fs::copy_file(demo_schematic(), scratch / "design");
  write_file(scratch / "garbage.kicad_sch", "this is not a schematic\n");
  write_file(scratch / "plain-file", "a file, not a folder\n");
  // A zero-byte netlist, which format detection reports as an empty file.
  write_file(scratch / "empty.net", "");

  // A copy of the config is taken because GetParam returns a const reference and the placeholders
  // must be replaced before the run.
  PipelineConfig config = c.config;
  // Only these five path fields carry "{tmp}". data_dir is set separately below, and every other
  // field keeps its value from the table.
  for (std::string* s : {&config.schematic_path, &config.bom_path, &config.bom_csv_path,
                         &config.netlist_path, &config.output_path}) {
    *s = replace_all(*s, "{tmp}", tmp);
  }
  // The default data folder is used unless this case asks for a copy without the AP table.
  if (c.without_ap_table) config.data_dir = data_dir_without(scratch, "ap_matrix/ap_table.json");

  const PipelineResult result = run_pipeline(config);
  EXPECT_FALSE(result.success);
  ASSERT_TRUE(result.error.has_value());
  // The expected text goes through the same placeholder replacement, so messages that quote a path
  // compare exactly.
  EXPECT_EQ(result.error->message(), replace_all(c.expected, "{tmp}", tmp));
  // Streaming the actual kind makes a mismatch readable in the failure output.
  EXPECT_EQ(result.error->kind(), c.kind) << to_string(result.error->kind());
  // A failed run reports no workbook path.
  EXPECT_TRUE(result.excel_path.empty());
}

// Each case's name becomes the test name, so names must stay unique and contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PipelineErrorText, ::testing::ValuesIn(error_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

using Steps = std::vector<std::pair<std::string, int>>;

// Every callback call is recorded as a message and percent pair, in call order. EXPECT rather than
// ASSERT keeps the steps returned even when the run fails. The result is moved out only when the
// caller asks for it.
Steps run_with_progress(const PipelineConfig& config, PipelineResult* out = nullptr) {
  Steps steps;
  PipelineResult result =
      run_pipeline(config, [&steps](const std::string& m, int p) { steps.emplace_back(m, p); });
  EXPECT_TRUE(result.success) << result.error_message();
  if (out) *out = std::move(result);
  return steps;
}

// Both input types share these steps, whose percents rise from 35 to 85 between graph building at
// 25 and "Done!" at 100.
const Steps kAnalysisSteps{{"Analyzing power paths...", 35},
                           {"Analyzing signal paths...", 45},
                           {"Analyzing protection paths...", 50},
                           {"Estimating component roles...", 55},
                           {"Loading failure mode database...", 60},
                           {"Generating DFMEA...", 70},
                           {"Exporting Excel...", 85}};

// The head is taken by value and appended to, so the caller's list is left unchanged.
Steps concat(Steps head, const Steps& middle, const Steps& tail) {
  head.insert(head.end(), middle.begin(), middle.end());
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Without a BOM or a report, the run moves straight from schematic parsing at 10 to graph building
// at 25, with no step at 15 or 92.
TEST(PipelineProgress, TypeAWithoutBomOrReport) {
  ScratchDir scratch("progress-a");
  PipelineConfig config;
  config.schematic_path = demo_schematic();
  config.output_path = scratch / "dfmea.xlsx";
  EXPECT_EQ(run_with_progress(config),
            concat({{"Parsing schematic...", 10}, {"Building circuit graph...", 25}},
                   kAnalysisSteps, {{"Done!", 100}}));
}

// A BOM adds the step at 15, and a report path adds the report step at 92 before "Done!".
TEST(PipelineProgress, TypeAWithBomAndReport) {
  ScratchDir scratch("progress-a-bom");
  PipelineConfig config;
  config.schematic_path = demo_schematic();
  config.bom_path = demo_bom();
  config.output_path = scratch / "dfmea.xlsx";
  config.report_path = scratch / "report.md";
  EXPECT_EQ(
      run_with_progress(config),
      concat(
          {{"Parsing schematic...", 10}, {"Parsing BOM...", 15}, {"Building circuit graph...", 25}},
          kAnalysisSteps, {{"Generating summary report...", 92}, {"Done!", 100}}));
}

// Type B replaces the two Type A steps with four steps at 10, 15, 20 and 25. The third message is
// compared byte for byte as written.
TEST(PipelineProgress, TypeB) {
  ScratchDir scratch("progress-b");
  PipelineConfig config;
  config.bom_csv_path = demo_bom();
  config.netlist_path = demo_netlist();
  config.output_path = scratch / "dfmea.xlsx";
  EXPECT_EQ(run_with_progress(config),
            concat({{"Parsing BOM CSV...", 10},
                    {"Parsing Netlist...", 15},
                    {"Validating BOM \xE2\x86\x94 Netlist consistency...", 20},
                    {"Building circuit graph (Type B)...", 25}},
                   kAnalysisSteps, {{"Done!", 100}}));
}

TEST(PipelineProgress, AFailingCallbackEndsTheRun) {
  ScratchDir scratch("progress-throws");
  PipelineConfig config;
  config.schematic_path = demo_schematic();
  config.output_path = scratch / "dfmea.xlsx";
  // The callback throws when the step at 70 is announced. The analysis steps before it have
  // finished, so the result keeps an analysis but has no document, and no workbook file is
  // written.
  const PipelineResult result = run_pipeline(config, [](const std::string& m, int) {
    if (m == "Generating DFMEA...") throw std::runtime_error("cancelled by the user");
  });
  EXPECT_FALSE(result.success);
  // An exception from the callback surfaces through the same "Pipeline error: " prefix as the
  // engine's own failures.
  EXPECT_EQ(result.error_message(), "Pipeline error: cancelled by the user");
  // A failure that is not one of the engine's own is a processing error.
  EXPECT_EQ(result.error->kind(), ErrorKind::Processing);
  EXPECT_TRUE(result.analysis.has_value());
  EXPECT_FALSE(result.document.has_value());
  EXPECT_FALSE(fs::exists(scratch / "dfmea.xlsx"));
}

// A failed run must not leave behind the output folders it made for itself,
// while folders that were there before, and anything written into them, stay.
struct FolderCase {
  // Used both as the scratch folder name and as the test name.
  const char* name;
  const char* output;             // under the scratch folder
  bool make_folder_first;         // the output's folder exists before the run
  bool report_into_a_folder;      // the report cannot be written
  std::vector<const char*> left;  // what must exist afterwards
  std::vector<const char*> gone;  // what must not
};

class FailedRunFolders : public ::testing::TestWithParam<FolderCase> {};

// The output path is placed relative to the scratch folder, and the folders named in `left` and
// `gone` are checked under it after the failed run.
TEST_P(FailedRunFolders, OnlyTheRunsOwnEmptyFoldersAreRemoved) {
  const FolderCase& c = GetParam();
  ScratchDir scratch(c.name);
  // Only the cases with make_folder_first set have a pre-existing "existing" folder.
  if (c.make_folder_first) fs::create_directories(scratch.path() / "existing");
  PipelineConfig config;
  // The failure point depends on the case. A missing schematic fails at parsing, before anything
  // is written. The valid demo lets the run reach the report, which fails because the report path
  // is the scratch directory itself.
  config.schematic_path = c.report_into_a_folder ? demo_schematic() : scratch / "missing.kicad_sch";
  config.output_path = scratch / c.output;
  if (c.report_into_a_folder) config.report_path = scratch.path().string();
  const PipelineResult r = run_pipeline(config);
  ASSERT_FALSE(r.success);
  for (const char* name : c.left) EXPECT_TRUE(fs::exists(scratch.path() / name)) << name;
  for (const char* name : c.gone) EXPECT_FALSE(fs::exists(scratch.path() / name)) << name;
  // Clean-up never climbs above the scratch folder, even though the scratch folder was itself
  // created by the test.
  EXPECT_TRUE(fs::is_directory(scratch.path()));
}

// In NewNestedFolders only "new" is checked, since "deeper" cannot exist without it. The cases
// with an existing folder check that it survives while a folder the run made inside it is removed.
INSTANTIATE_TEST_SUITE_P(
    Pipeline, FailedRunFolders,
    ::testing::Values(
        FolderCase{"NewNestedFolders", "new/deeper/dfmea.xlsx", false, false, {}, {"new"}},
        FolderCase{"ExistingFolderStays", "existing/dfmea.xlsx", true, false, {"existing"}, {}},
        FolderCase{"NewFolderUnderExisting",
                   "existing/new/dfmea.xlsx",
                   true,
                   false,
                   {"existing"},
                   {"existing/new"}},
        // The report cannot be written: the workbook is not written either,
        // so the run leaves nothing behind.
        FolderCase{"AFailedReportLeavesNoWorkbook",
                   "new/dfmea.xlsx",
                   false,
                   true,
                   {},
                   {"new/dfmea.xlsx", "new"}}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

TEST(PipelineResultFields, TypeARunHasSchematicAnalysisDocumentAndWorkbook) {
  ScratchDir scratch("result-a");
  PipelineConfig config;
  config.schematic_path = demo_schematic();
  // Neither "nested" nor "deeper" exists beforehand, so a successful run creates both.
  config.output_path = scratch / "nested/deeper/dfmea.xlsx";  // folders created on the way
  config.header.product_name = "Sensor node";
  const PipelineResult r = run_pipeline(config);
  ASSERT_TRUE(r.success) << r.error_message();
  EXPECT_FALSE(r.error.has_value());
  EXPECT_EQ(r.error_message(), "");
  EXPECT_EQ(r.excel_path, config.output_path);
  EXPECT_TRUE(fs::is_regular_file(r.excel_path));
  EXPECT_EQ(r.report_path, "");
  ASSERT_TRUE(r.schematic.has_value());
  // The demo schematic has 36 components, and the analysis makes one role estimation per
  // component.
  EXPECT_EQ(r.schematic->components.size(), 36u);
  ASSERT_TRUE(r.analysis.has_value());
  EXPECT_EQ(r.analysis->role_estimations.size(), 36u);
  ASSERT_TRUE(r.document.has_value());
  EXPECT_EQ(r.document->input_type, "A");
  EXPECT_EQ(r.document->header.product_name, "Sensor node");
  EXPECT_FALSE(r.document->rows.empty());
  // The statistics count every row of the document.
  EXPECT_EQ(r.document->statistics.total_rows, static_cast<int>(r.document->rows.size()));
}

TEST(PipelineResultFields, TypeBRunHasNoSchematicAndWritesTheReport) {
  ScratchDir scratch("result-b");
  PipelineConfig config;
  config.bom_csv_path = demo_bom();
  config.netlist_path = demo_netlist();
  config.output_path = scratch / "dfmea.xlsx";
  config.report_path = scratch / "report.md";
  // max_failure_modes is 2, so the check below allows at most two rows for each of the 36 demo
  // parts.
  config.max_failure_modes = 2;
  const PipelineResult r = run_pipeline(config);
  ASSERT_TRUE(r.success) << r.error_message();
  EXPECT_FALSE(r.schematic.has_value());
  ASSERT_TRUE(r.document.has_value());
  EXPECT_EQ(r.document->input_type, "B");
  EXPECT_EQ(r.report_path, config.report_path);
  EXPECT_TRUE(fs::is_regular_file(r.report_path));
  EXPECT_LE(r.document->rows.size(), 2u * 36u);
}

TEST(PipelineResultFields, AFailedWriteKeepsTheAnalysisAndDocument) {
  ScratchDir scratch("failed-write");
  PipelineConfig config;
  config.schematic_path = demo_schematic();
  config.output_path = scratch / "dfmea.xlsx";
  // The unknown locale still lets parsing, analysis and document building finish. The run fails
  // only afterwards, keeps all three results, and writes no file.
  config.output_language = "fr";
  const PipelineResult r = run_pipeline(config);
  EXPECT_FALSE(r.success);
  EXPECT_TRUE(r.schematic.has_value());
  EXPECT_TRUE(r.analysis.has_value());
  EXPECT_TRUE(r.document.has_value());
  EXPECT_EQ(r.excel_path, "");
  EXPECT_FALSE(fs::exists(config.output_path));
}

TEST(PipelineData, WithoutJapaneseCatalogueTextsRunsInEnglish) {
  ScratchDir scratch("no-ja");
  PipelineConfig config;
  config.schematic_path = demo_schematic();
  config.output_path = scratch / "dfmea.xlsx";
  // This data copy lacks only the Japanese catalogue texts, and the default language needs none of
  // them.
  config.data_dir = data_dir_without(scratch, "failure_modes/ja_translations.sql");
  const PipelineResult r = run_pipeline(config);
  ASSERT_TRUE(r.success) << r.error_message();
  PipelineConfig normal = config;
  // Clearing data_dir makes the second run use the default data folder, which serves as the
  // reference.
  normal.data_dir.clear();
  normal.output_path = scratch / "normal.xlsx";
  const PipelineResult n = run_pipeline(normal);
  ASSERT_TRUE(n.success) << n.error_message();
  // The counts must match before the loop indexes both documents with the same i.
  ASSERT_EQ(r.document->rows.size(), n.document->rows.size());
  for (std::size_t i = 0; i < r.document->rows.size(); ++i) {
    EXPECT_EQ(r.document->rows[i].failure_mode, n.document->rows[i].failure_mode);
  }
}

std::vector<std::string> failure_modes(const PipelineResult& r) {
  std::vector<std::string> out;
  for (const DFMEARow& row : r.document->rows) out.push_back(row.failure_mode);
  return out;
}

TEST(PipelineLanguage, OnlyExactJaGivesJapaneseTextsWhileTheWriterNormalises) {
  ScratchDir scratch("language");
  // The lambda returns the result, and ASSERT macros can only be used in functions returning void,
  // so EXPECT_TRUE is used here instead.
  auto run = [&](const std::string& language, const std::string& file) {
    PipelineConfig config;
    config.schematic_path = demo_schematic();
    config.output_path = scratch / file;
    config.output_language = language;
    PipelineResult r = run_pipeline(config);
    EXPECT_TRUE(r.success) << language << ": " << r.error_message();
    return r;
  };
  const PipelineResult en = run("en", "en.xlsx");
  const PipelineResult ja = run("ja", "ja.xlsx");
  const PipelineResult upper = run(" JA ", "upper.xlsx");
  ASSERT_TRUE(en.document && ja.document && upper.document);
  // " JA " is not exactly "ja", so the catalogue texts come out in English, identical to the "en"
  // run.
  EXPECT_EQ(failure_modes(upper), failure_modes(en));
  EXPECT_NE(failure_modes(ja), failure_modes(en));
  // The workbook's own texts (sheet names among them) follow the normalised code.
  const auto workbook_xml = [](const std::string& path) {
    return testing::workbook_entries(path)["xl/workbook.xml"];
  };
  // The writer normalises " JA " to the Japanese code, so its workbook.xml matches the "ja" run
  // and differs from the "en" run.
  EXPECT_EQ(workbook_xml(upper.excel_path), workbook_xml(ja.excel_path));
  EXPECT_NE(workbook_xml(upper.excel_path), workbook_xml(en.excel_path));
}

TEST(PipelineDeterminism, TwoRunsWriteTheSameWorkbook) {
  ScratchDir scratch("twice");
  // Both input types are checked, each with a fresh pair of workbooks.
  for (const bool type_b : {false, true}) {
    std::vector<std::map<std::string, std::string>> workbooks;
    for (const char* name : {"first.xlsx", "second.xlsx"}) {
      PipelineConfig config;
      if (type_b) {
        config.bom_csv_path = demo_bom();
        config.netlist_path = demo_netlist();
      } else {
        config.schematic_path = demo_schematic();
        config.bom_path = demo_bom();
      }
      config.output_path = scratch / name;
      const PipelineResult r = run_pipeline(config);
      ASSERT_TRUE(r.success) << r.error_message();
      // workbook_entries leaves out docProps/core.xml, which carries the save time and would
      // differ between the two runs.
      workbooks.push_back(testing::workbook_entries(r.excel_path));
    }
    // If a workbook could not be opened, both maps would be empty and the comparison below would
    // pass trivially.
    ASSERT_FALSE(workbooks[0].empty());
    EXPECT_EQ(workbooks[0].size(), workbooks[1].size());
    for (const auto& [entry, bytes] : workbooks[0]) {
      // Entries are compared as bytes, and the input type and entry name are reported on a
      // mismatch.
      EXPECT_TRUE(bytes == workbooks[1][entry]) << (type_b ? "Type B " : "Type A ") << entry;
    }
  }
}

}  // namespace
}  // namespace ondrava
