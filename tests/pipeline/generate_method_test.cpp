// The generate request and its alias export, through the dispatcher.
#include "engine/generate_method.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/settings_home.h"
#include "engine/parser/xlsx_reader.h"
#include "engine/server.h"
#include "pipeline/pipeline_support.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;
using testing::demo_schematic;
using testing::ScratchDir;

// Builds the request a client would send, with a fixed id of 7, and passes it to handle_request so
// each test goes through the same dispatcher as a real call; the answer holds either "result" or
// "error".
Json call(const std::string& method, const Json& params) {
  Json request;
  request["id"] = 7;
  request["method"] = method;
  request["params"] = params;
  return handle_request(request);
}

// One refused generate request: a name that becomes the test's suffix, the params as JSON text
// parsed per test, and the exact message and user hint the refusal must carry.
struct ParamCase {
  const char* name;
  const char* params;  // JSON
  const char* message;
  const char* hint;
};

class GenerateParams : public ::testing::TestWithParam<ParamCase> {};

// Every case must be refused with the INPUT code and the exact texts; value("user_hint", "") lets
// a missing hint compare as an empty string instead of throwing.
TEST_P(GenerateParams, AreCheckedBeforeTheRun) {
  const ParamCase& c = GetParam();
  const Json response = call("generate", Json::parse(c.params));
  ASSERT_TRUE(response.contains("error")) << response.dump();
  const Json& error = response["error"];
  EXPECT_EQ(error["code"], error_code::INPUT);
  EXPECT_EQ(error["message"], c.message);
  EXPECT_EQ(error.value("user_hint", ""), c.hint);
}

// The cases show that paths and input_type are trimmed before they are judged: " A " counts as
// Type A, a blank schematic_path counts as missing, and the not-found message quotes the trimmed
// path. Any input_type other than A is taken as Type B, so "X" with only a schematic asks for a
// BOM and netlist. A netlist alone gets the same answer as no input at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, GenerateParams,
    ::testing::Values(
        ParamCase{"NoInput", "{}",
                  "Provide schematic_path (Type A) or bom_csv_path + netlist_path (Type B)",
                  "Select input files"},
        ParamCase{"OnlyNetlist", R"({"netlist_path": "n.csv"})",
                  "Provide schematic_path (Type A) or bom_csv_path + netlist_path (Type B)",
                  "Select input files"},
        ParamCase{"TypeAWithoutSchematic", R"({"input_type": " A ", "schematic_path": "  "})",
                  "schematic_path is required", "Provide a valid path"},
        ParamCase{"SchematicMissing", R"({"schematic_path": " /nonexistent/x.kicad_sch "})",
                  "Schematic file not found: /nonexistent/x.kicad_sch",
                  "Check the file path and try again"},
        ParamCase{"TypeBWithoutNetlist", R"({"input_type": "B", "bom_csv_path": "b.csv"})",
                  "bom_csv_path and netlist_path are required for Type B",
                  "Select BOM CSV and Netlist files"},
        ParamCase{"OtherTypeIsTypeB", R"({"input_type": "X", "schematic_path": "a.kicad_sch"})",
                  "bom_csv_path and netlist_path are required for Type B",
                  "Select BOM CSV and Netlist files"}),
    [](const auto& info) { return std::string(info.param.name); });

// The demo schematic copied under a .sch name reaches the parser and is refused there; the
// parser's text comes back behind "Schematic parse error: ", still as an INPUT error, with a hint
// pointing to Type B.
TEST(GenerateMethod, AFailedRunAnswersItsKindWithThePipelineTextAndTheHint) {
  ScratchDir scratch("method-fails");
  fs::copy_file(demo_schematic(), scratch / "design.sch");
  Json params;
  params["schematic_path"] = scratch / "design.sch";
  params["output_path"] = scratch / "out.xlsx";
  const Json response = call("generate", params);
  ASSERT_TRUE(response.contains("error")) << response.dump();
  EXPECT_EQ(response["error"]["code"], error_code::INPUT);
  EXPECT_EQ(response["error"]["message"],
            "Schematic parse error: Unsupported schematic format: looks like a KiCad schematic; "
            "supported: KiCad .kicad_sch, Eagle .sch (XML, Eagle 6 and later)");
  EXPECT_EQ(response["error"]["user_hint"],
            "Export the design from its tool as a netlist and give it with a BOM (Type B)");
}

// max_failure_modes is set to 2 to keep the run and its row lists small.
TEST(GenerateMethod, ResultListsFiguresThenOneDisplayRowPerDocumentRow) {
  ScratchDir scratch("method-rows");
  Json params;
  params["schematic_path"] = demo_schematic();
  params["output_path"] = scratch / "out.xlsx";
  params["report_path"] = scratch / "report.md";
  params["max_failure_modes"] = 2;
  const Json response = call("generate", params);
  ASSERT_TRUE(response.contains("result")) << response.dump();
  const Json& r = response["result"];

  // The expected list is not alphabetical, so this checks the order in which the method adds the
  // fields, not only that they are present.
  std::vector<std::string> keys;
  for (const auto& [key, value] : r.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"success", "excel_path", "report_path", "input_type",
                                      "analysis_precision", "total_rows", "ap_high", "ap_medium",
                                      "ap_low", "dfmea_rows", "risk_rows", "ap_table"}));
  // One letter per severity, occurrence and detection triple, each rating from 1 to 10, gives 10 ×
  // 10 × 10 = 1000 letters.
  const std::string ap_table = r["ap_table"];
  ASSERT_EQ(ap_table.size(), 1000u);
  EXPECT_EQ(ap_table.front(), 'L');  // S1 O1 D1
  EXPECT_EQ(ap_table.back(), 'H');   // S10 O10 D10
  EXPECT_EQ(r["success"], true);
  EXPECT_EQ(r["excel_path"], (scratch / "out.xlsx"));
  EXPECT_EQ(r["report_path"], (scratch / "report.md"));
  EXPECT_EQ(r["input_type"], "A");
  EXPECT_EQ(r["analysis_precision"], "High Precision");
  // The three AP counts must add up to total_rows, and both row lists must have that many entries;
  // at least 3 rows makes the loop below check more than one or two entries.
  const int total = r["total_rows"];
  EXPECT_EQ(r["ap_high"].get<int>() + r["ap_medium"].get<int>() + r["ap_low"].get<int>(), total);
  ASSERT_EQ(r["dfmea_rows"].size(), static_cast<std::size_t>(total));
  ASSERT_EQ(r["risk_rows"].size(), static_cast<std::size_t>(total));
  ASSERT_GE(total, 3);

  // Display rows use camelCase keys, unlike the snake_case field names that row edits use; the
  // fixed lists also pin their order.
  std::vector<std::string> dfmea_keys, risk_keys;
  for (const auto& [key, value] : r["dfmea_rows"][0].items()) dfmea_keys.push_back(key);
  for (const auto& [key, value] : r["risk_rows"][0].items()) risk_keys.push_back(key);
  EXPECT_EQ(dfmea_keys,
            (std::vector<std::string>{"id", "higherLevel", "focusElement", "lowerLevel", "role",
                                      "function", "failureMode", "failureEffect", "failureCause",
                                      "evidenceSource", "references"}));
  EXPECT_EQ(risk_keys,
            (std::vector<std::string>{
                "id", "focusElement", "failureMode", "severity", "severityWhy", "occurrence",
                "occurrenceWhy", "detection", "detectionWhy", "ap", "confidence",
                "recommendedAction", "responsiblePerson", "targetDate", "status", "reviewStatus"}));
  // Index i of both lists describes the same failure: index 0 gives ids d1 and r1, with the same
  // focus element and failure mode. rfind(x, 0) == 0 checks that the focus element starts with the
  // first reference. A recommended action is filled exactly when the AP is not L.
  for (int i = 0; i < total; ++i) {
    const Json& d = r["dfmea_rows"][i];
    const Json& k = r["risk_rows"][i];
    EXPECT_EQ(d["id"], "d" + std::to_string(i + 1));
    EXPECT_EQ(k["id"], "r" + std::to_string(i + 1));
    EXPECT_EQ(d["focusElement"], k["focusElement"]);
    ASSERT_TRUE(d["references"].is_array());
    ASSERT_FALSE(d["references"].empty());
    EXPECT_EQ(d["focusElement"].get<std::string>().rfind(d["references"][0].get<std::string>(), 0),
              0u);
    EXPECT_EQ(d["failureMode"], k["failureMode"]);
    EXPECT_TRUE(k["severity"].is_number_integer());
    const std::string confidence = k["confidence"];
    EXPECT_TRUE(confidence == "High" || confidence == "Medium" || confidence == "Low")
        << confidence;
    const std::string ap = k["ap"];
    EXPECT_EQ(k["recommendedAction"].get<std::string>().empty(), ap == "L") << "row " << i + 1;
  }
}

// The command line's summary asks for the figures alone: the same answer
// without the display rows, and the workbook written all the same.
TEST(GenerateMethod, WithoutRowsTheAnswerKeepsEveryFigureAndLeavesTheRowsOut) {
  // The same input is run twice: once with display rows and once without, each run writing to its
  // own workbook.
  ScratchDir scratch("method-no-rows");
  Json params;
  params["schematic_path"] = demo_schematic();
  params["max_failure_modes"] = 2;
  params["output_path"] = scratch / "with.xlsx";
  // Called directly, not through the dispatcher; the third argument false asks for the answer
  // without the two row lists.
  const Json with = run_generate(params, {});
  params["output_path"] = scratch / "without.xlsx";
  const Json without = run_generate(params, {}, false);

  EXPECT_FALSE(without.contains("dfmea_rows"));
  EXPECT_FALSE(without.contains("risk_rows"));
  // The expected answer is built from the full one, so every figure, ap_table included, must come
  // out the same on both runs; only excel_path may differ.
  Json expected = with;
  expected.erase("dfmea_rows");
  expected.erase("risk_rows");
  expected["excel_path"] = scratch / "without.xlsx";
  EXPECT_EQ(without, expected);
  EXPECT_TRUE(fs::exists(scratch / "without.xlsx"));
}

// Off, every part has rows of its own; on (the default), a row may stand for
// several identical parts, and names them all.
TEST(GenerateMethod, GroupIdenticalPartsParameterTurnsGroupingOff) {
  // A grouped row may name several references. Adding up the references across grouped rows must
  // give the number of rows when grouping is off, where each row names one part; so grouping only
  // merges rows and never drops a part.
  ScratchDir scratch("method-group");
  Json params;
  params["schematic_path"] = demo_schematic();
  params["output_path"] = scratch / "out.xlsx";
  params["max_failure_modes"] = 2;
  const Json grouped = call("generate", params);
  params["group_identical_parts"] = false;
  const Json single = call("generate", params);
  ASSERT_TRUE(grouped.contains("result")) << grouped.dump();
  ASSERT_TRUE(single.contains("result")) << single.dump();
  std::size_t named = 0;
  for (const Json& row : grouped["result"]["dfmea_rows"]) named += row["references"].size();
  for (const Json& row : single["result"]["dfmea_rows"]) EXPECT_EQ(row["references"].size(), 1u);
  EXPECT_EQ(named, single["result"]["dfmea_rows"].size());
  EXPECT_LE(grouped["result"]["total_rows"], single["result"]["total_rows"]);

  // Without the parameter the setting decides.
  {
    // SettingsHome gives this block its own settings file; the block's scope keeps the setting
    // from reaching the calls after it. With the parameter removed, the stored false must give as
    // many rows as the ungrouped run.
    testing::SettingsHome home;
    home.write(R"({"group_identical_parts": false})");
    params.erase("group_identical_parts");
    const Json by_setting = call("generate", params);
    ASSERT_TRUE(by_setting.contains("result")) << by_setting.dump();
    EXPECT_EQ(by_setting["result"]["total_rows"], single["result"]["total_rows"]);
  }

  // A string such as "no" is refused, not interpreted; the message names the JSON type that
  // arrived.
  params["group_identical_parts"] = "no";
  const Json refused = call("generate", params);
  ASSERT_TRUE(refused.contains("error")) << refused.dump();
  EXPECT_EQ(refused["error"]["message"],
            "Parameter 'group_identical_parts' must be true or false, got string");
}

// The working directory is switched to the scratch folder for the call only. It is restored before
// the first ASSERT, because a failing ASSERT returns at once and would leave the process in the
// scratch folder.
TEST(GenerateMethod, WithoutOutputPathWritesIntoTheWorkingDirectory) {
  ScratchDir scratch("method-cwd");
  const fs::path before = fs::current_path();
  fs::current_path(scratch.path());
  Json params;
  params["schematic_path"] = demo_schematic();
  // The spaces are trimmed, and the relative name is resolved against the working directory.
  params["report_path"] = " report.md ";
  const Json response = call("generate", params);
  fs::current_path(before);
  ASSERT_TRUE(response.contains("result")) << response.dump();
  // The expected paths use the canonical folder, since the answer holds a resolved, absolute path
  // and the scratch path may pass through a link.
  const fs::path folder = fs::canonical(scratch.path());
  EXPECT_EQ(response["result"]["excel_path"], (folder / "dfmea_output.xlsx").string());
  EXPECT_EQ(response["result"]["report_path"], (folder / "report.md").string());
  EXPECT_TRUE(fs::is_regular_file(folder / "dfmea_output.xlsx"));
}

// With a BOM and a netlist the run is Type B at "Standard" precision, against "High Precision" for
// a Type A schematic. The whole response of export, id included, must equal that of generate. Both
// calls write the same workbook path; the second replaces the first, because overwriting is
// allowed when it is not refused.
TEST(GenerateMethod, ExportGivesTheSameResultAsGenerate) {
  ScratchDir scratch("method-export");
  Json params;
  params["bom_csv_path"] = testing::demo_bom();
  params["netlist_path"] = testing::demo_netlist();
  params["output_path"] = scratch / "out.xlsx";
  const Json generated = call("generate", params);
  const Json exported = call("export", params);
  ASSERT_TRUE(generated.contains("result")) << generated.dump();
  EXPECT_EQ(generated["result"]["input_type"], "B");
  EXPECT_EQ(generated["result"]["analysis_precision"], "Standard");
  EXPECT_EQ(exported, generated);
}

}  // namespace
}  // namespace ondrava

namespace ondrava {
namespace {

// Every text of a sheet, for finding what was written anywhere in it.
std::set<std::string> sheet_texts(const XlsxSheet& sheet) {
  // The texts go into a set, so a test can only ask whether a text appears somewhere on the sheet,
  // not where or how often.
  std::set<std::string> out;
  for (const XlsxCell& c : sheet.cells) out.insert(c.text_form());
  return out;
}

// A private settings folder for one test (each test runs in its own process).
class PrivateHome {
 public:
  // Keeps the current HOME and points HOME at the given folder, so any settings written by config
  // calls land in the scratch folder; the destructor puts the old value back.
  explicit PrivateHome(const fs::path& home) : old_(std::getenv("HOME")) {
    setenv("HOME", home.c_str(), 1);
  }
  ~PrivateHome() { setenv("HOME", old_.c_str(), 1); }

 private:
  std::string old_;
};

// config set_many stores an organization and an author. With no header fields in the request, they
// fill the company and design-responsibility cells of the first sheet. company_name or
// design_responsibility in the request replaces only its own field, and the stored value still
// fills the other.
TEST(GenerateMethod, TheProfileSettingsFillTheHeaderUnlessTheRequestNamesThem) {
  ScratchDir scratch("method-profile");
  PrivateHome home(scratch.path());
  ASSERT_TRUE(call("config", Json::parse(R"({"action": "set_many", "values":
      {"organization_name": "Acme Sensorik", "author_name": "K. Tanaka"}})"))
                  .contains("result"));
  struct Case {
    const char* params;
    const char* company;
    const char* responsibility;
  };
  for (const Case& c :
       {Case{"{}", "Acme Sensorik", "K. Tanaka"},
        Case{R"({"company_name": "Other Ltd"})", "Other Ltd", "K. Tanaka"},
        Case{R"({"design_responsibility": "R. Braun"})", "Acme Sensorik", "R. Braun"}}) {
    Json params = Json::parse(c.params);
    params["schematic_path"] = demo_schematic();
    params["output_path"] = scratch / "out.xlsx";
    params["max_failure_modes"] = 1;
    const Json response = call("generate", params);
    ASSERT_TRUE(response.contains("result")) << response.dump();
    const std::set<std::string> texts =
        sheet_texts(XlsxWorkbook::open(scratch / "out.xlsx").read_sheet(0));
    EXPECT_TRUE(texts.count(c.company)) << c.params;
    EXPECT_TRUE(texts.count(c.responsibility)) << c.params;
  }
}

// Edits go to the second risk row, r2. The severity value is a number and the occurrence value is
// a string, and both are stored as the integer 10. With both ratings at 10, the row's AP is worked
// out again as H. Snake_case edit fields such as recommended_action show up in the camelCase
// display keys. Row r1 must stay exactly as before. The change log goes to the fifth sheet (index
// 4), which holds its reason and source.
TEST(GenerateMethod, RowEditsChangeTheRowsAndTheirApAndTheChangeLogIsWritten) {
  ScratchDir scratch("method-edits");
  Json params;
  params["schematic_path"] = demo_schematic();
  params["output_path"] = scratch / "out.xlsx";
  params["max_failure_modes"] = 1;
  const Json before = call("generate", params)["result"];
  // If r2 were already H, the edit would add nothing to ap_high and the +1 check below could not
  // show that the AP was worked out again.
  ASSERT_FALSE(before["risk_rows"][1]["ap"] == "H") << before["risk_rows"][1].dump();

  params["row_edits"] = Json::parse(R"([
      {"row_id": "r2", "field": "severity", "value": 10},
      {"row_id": "r2", "field": "occurrence", "value": "10"},
      {"row_id": "r2", "field": "recommended_action", "value": "Add a second fuse"},
      {"row_id": "r2", "field": "review_status", "value": "Reviewed"}])");
  params["change_log"] = Json::parse(R"([{"row_id": "r2", "field": "severity",
      "old_value": 5, "new_value": 10, "timestamp": "2026-12-15T19:00:00Z",
      "source": "K. Tanaka", "reason": "Loss of all outputs"}])");
  const Json after = call("generate", params)["result"];
  const Json& row = after["risk_rows"][1];
  EXPECT_EQ(row["severity"], 10);
  EXPECT_EQ(row["occurrence"], 10);
  EXPECT_EQ(row["ap"], "H");
  EXPECT_EQ(row["recommendedAction"], "Add a second fuse");
  EXPECT_EQ(row["reviewStatus"], "Reviewed");
  EXPECT_EQ(after["ap_high"].get<int>(), before["ap_high"].get<int>() + 1);
  EXPECT_EQ(after["risk_rows"][0], before["risk_rows"][0]);

  XlsxWorkbook wb = XlsxWorkbook::open(scratch / "out.xlsx");
  const std::set<std::string> main = sheet_texts(wb.read_sheet(0));
  EXPECT_TRUE(main.count("Add a second fuse"));
  const std::set<std::string> log = sheet_texts(wb.read_sheet(4));
  EXPECT_TRUE(log.count("Loss of all outputs"));
  EXPECT_TRUE(log.count("K. Tanaka"));
}

// One bad row_edits value, as JSON text, with the exact refusal it must produce.
struct EditCase {
  const char* name;
  const char* edits;
  const char* message;
};

class BadRowEdits : public ::testing::TestWithParam<EditCase> {};

// Every bad edit is refused with the INPUT code, and no workbook is left behind, so the edits are
// checked before anything is written.
TEST_P(BadRowEdits, AreRefusedNamingTheEntry) {
  ScratchDir scratch("method-bad-edits");
  Json params;
  params["schematic_path"] = demo_schematic();
  params["output_path"] = scratch / "out.xlsx";
  params["max_failure_modes"] = 1;
  params["row_edits"] = Json::parse(GetParam().edits);
  const Json response = call("generate", params);
  ASSERT_TRUE(response.contains("error")) << response.dump();
  EXPECT_EQ(response["error"]["code"], error_code::INPUT);
  EXPECT_EQ(response["error"]["message"], GetParam().message);
  EXPECT_FALSE(fs::exists(scratch / "out.xlsx"));
}

// "r99999" has the right form, so the early check lets it through. It fails inside the pipeline,
// once the rows are known, behind "Pipeline error: ", and still no workbook exists.
TEST(GenerateMethod, ARowEditPastTheLastRowFailsTheRunWithoutAWorkbook) {
  ScratchDir scratch("method-edit-past-end");
  Json params;
  params["schematic_path"] = demo_schematic();
  params["output_path"] = scratch / "out.xlsx";
  params["row_edits"] = Json::parse(R"([{"row_id": "r99999", "field": "status", "value": "x"}])");
  const Json response = call("generate", params);
  ASSERT_TRUE(response.contains("error")) << response.dump();
  EXPECT_TRUE(response["error"]["message"].get<std::string>().starts_with(
      "Pipeline error: Row edit names row r99999, but there are "))
      << response.dump();
  EXPECT_FALSE(fs::exists(scratch / "out.xlsx"));
}

// Entries are counted from 0. In RatingTooHigh the first entry is valid, so the refusal names
// entry 1. A rating must be a whole number from 1 to 10, a row_id must be "r" followed by a
// number, failure_mode cannot be edited, and status takes only text.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadRowEdits,
    ::testing::Values(
        EditCase{"NotAnArray", R"({"row_id": "r1"})",
                 "Parameter 'row_edits' must be an array, got object"},
        EditCase{"NoRow", R"([{"field": "severity", "value": 3}])", "Row edit 0 has no row_id"},
        EditCase{"BadRow", R"([{"row_id": "x1", "field": "severity", "value": 3}])",
                 "Row edit 0 names no row: x1"},
        EditCase{"RatingTooHigh",
                 R"([{"row_id": "r1", "field": "status", "value": "Open"},
                     {"row_id": "r1", "field": "detection", "value": 11}])",
                 "Row edit 1: a rating must be a whole number from 1 to 10, got 11"},
        EditCase{"UnknownField", R"([{"row_id": "r1", "field": "failure_mode", "value": "x"}])",
                 "Row edit 0 names a field that cannot be edited: failure_mode"},
        EditCase{"TextNotText", R"([{"row_id": "r1", "field": "status", "value": 3}])",
                 "Row edit 0: status must be a text"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ondrava

namespace ondrava {
namespace {

using testing::fixture;

// The workbook path is made canonical because the refusal message quotes the resolved path.
// overwrite=false only refuses a file that already exists: the first call succeeds, the second is
// refused with the OUTPUT code, and the file's write time stays unchanged.
TEST(GenerateMethod, OverwritingIsRefusedOnlyWhenTheCallerAsksForIt) {
  ScratchDir scratch("method-overwrite");
  const std::string workbook = fs::weakly_canonical(scratch / "out.xlsx").string();
  Json params;
  params["schematic_path"] = demo_schematic();
  params["output_path"] = workbook;
  params["max_failure_modes"] = 1;
  params["overwrite"] = false;
  ASSERT_TRUE(call("generate", params).contains("result"));  // nothing there yet
  const auto written = fs::last_write_time(workbook);

  // The file exists now: a refusal that names it, and the file untouched.
  Json refused = call("generate", params);
  ASSERT_TRUE(refused.contains("error")) << refused.dump();
  EXPECT_EQ(refused["error"]["code"], error_code::OUTPUT);
  EXPECT_EQ(refused["error"]["message"], "The workbook already exists: " + workbook);
  EXPECT_EQ(refused["error"]["user_hint"],
            "Confirm that it may be overwritten, or choose another name");
  EXPECT_EQ(fs::last_write_time(workbook), written);

  // A report in the way is refused the same way, before anything is written.
  Json with_report = params;
  with_report["output_path"] = scratch / "other.xlsx";
  with_report["report_path"] = scratch / "summary.md";
  { std::ofstream(scratch / "summary.md") << "kept"; }
  refused = call("generate", with_report);
  ASSERT_TRUE(refused.contains("error"));
  EXPECT_EQ(refused["error"]["message"],
            "The report already exists: " + fs::weakly_canonical(scratch / "summary.md").string());
  EXPECT_FALSE(fs::exists(scratch / "other.xlsx"));

  // Told so, or not told at all (every caller before the question existed),
  // the file is replaced.
  for (const Json& overwrite : {Json(true), Json(nullptr)}) {
    Json again = params;
    again["overwrite"] = overwrite;
    ASSERT_TRUE(call("generate", again).contains("result")) << overwrite.dump();
  }
  params["overwrite"] = "yes";
  EXPECT_EQ(call("generate", params)["error"]["message"],
            "Parameter 'overwrite' must be true or false, got string");
}

// generate_check resolves the output paths and says whether they exist, without running. A folder
// gets the default file name. When a target exists, the next free name is offered: taken.xlsx and
// taken_2.xlsx exist, so taken_3.xlsx is offered. A blocking report also leads to a workbook name
// (new.xlsx is free, new_2.xlsx is offered). With no report_path, the report path is empty and
// reported as not existing.
TEST(GenerateCheck, TellsWhatARunWouldMeet) {
  ScratchDir scratch("method-check");
  const fs::path dir = fs::weakly_canonical(scratch.path());
  { std::ofstream(dir / "taken.xlsx") << "x"; }
  { std::ofstream(dir / "taken_2.xlsx") << "x"; }
  { std::ofstream(dir / "taken.md") << "x"; }
  struct Case {
    const char* name;
    Json params;
    std::string excel_path;
    bool excel_exists;
    std::string report_path;
    bool report_exists;
    std::string suggested;  // "" = not in the answer
  };
  const Case cases[] = {
      {"a folder: the default name, free",
       {{"output_path", dir.string()}},
       (dir / "dfmea_output.xlsx").string(),
       false,
       "",
       false,
       ""},
      {"an existing workbook: the next free name offered",
       {{"output_path", (dir / "taken.xlsx").string()}},
       (dir / "taken.xlsx").string(),
       true,
       "",
       false,
       (dir / "taken_3.xlsx").string()},
      {"only the report is in the way",
       {{"output_path", (dir / "new.xlsx").string()}, {"report_path", (dir / "taken.md").string()}},
       (dir / "new.xlsx").string(),
       false,
       (dir / "taken.md").string(),
       true,
       (dir / "new_2.xlsx").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json r = call("generate_check", c.params)["result"];
    EXPECT_EQ(r["excel_path"], c.excel_path);
    EXPECT_EQ(r["excel_exists"], c.excel_exists);
    EXPECT_EQ(r["report_path"], c.report_path);
    EXPECT_EQ(r["report_exists"], c.report_exists);
    EXPECT_EQ(r.value("suggested_path", ""), c.suggested);
    EXPECT_TRUE(r["sub_sheet"].is_null());
    EXPECT_EQ(r["warnings"], Json::array());
  }
}

// PrivateHome keeps the ui_language setting out of the real home. The root of the sub-sheet is
// found and reported by its canonical path. The warning follows the interface language: English at
// first, and Japanese once ui_language is set to ja.
TEST(GenerateCheck, ASubSheetIsReportedWithItsRootInTheInterfaceLanguage) {
  ScratchDir scratch("method-subsheet");
  PrivateHome home(scratch.path());
  const std::string sub = fixture("kicad/hierarchy/sheets/ldo.kicad_sch").string();
  const std::string root =
      fs::weakly_canonical(fixture("kicad/hierarchy/board.kicad_sch")).string();
  Json r = call("generate_check", {{"schematic_path", sub}})["result"];
  EXPECT_EQ(r["sub_sheet"], Json({{"root_path", root}}));
  EXPECT_EQ(r["warnings"],
            Json::array({"This schematic is a sub-sheet of a hierarchical design; its "
                         "root sheet is " +
                         root +
                         ". Generate from the root sheet to analyse the whole "
                         "design."}));
  ASSERT_TRUE(call("config", {{"action", "set"}, {"key", "ui_language"}, {"value", "ja"}})
                  .contains("result"));
  r = call("generate_check", {{"schematic_path", sub}})["result"];
  EXPECT_EQ(r["warnings"][0],
            "この回路図は階層設計のサブシートです。ルートシートは " + root +
                " です。設計全体を解析するにはルートシートから生成してください。");
  // Roots, Type B and missing files are no finding here.
  for (const Json& params :
       {Json{{"schematic_path", root}}, Json{{"schematic_path", demo_schematic()}},
        Json{{"input_type", "B"}, {"schematic_path", sub}},
        Json{{"schematic_path", scratch / "missing.kicad_sch"}}}) {
    SCOPED_TRACE(params.dump());
    EXPECT_TRUE(call("generate_check", params)["result"]["sub_sheet"].is_null());
  }
}

// A run on a sub-sheet adds sub_sheet and exactly one warning that names the root. A root sheet's
// answer leaves out both keys entirely, rather than setting them to null.
TEST(GenerateMethod, AGeneratedSubSheetCarriesTheWarning) {
  ScratchDir scratch("method-subsheet-run");
  Json params;
  params["schematic_path"] = fixture("kicad/hier_amp.kicad_sch").string();
  params["output_path"] = scratch / "out.xlsx";
  const Json response = call("generate", params);
  ASSERT_TRUE(response.contains("result")) << response.dump();
  const std::string root = fs::weakly_canonical(fixture("kicad/hier_root.kicad_sch")).string();
  EXPECT_EQ(response["result"]["sub_sheet"], Json({{"root_path", root}}));
  ASSERT_EQ(response["result"]["warnings"].size(), 1u);
  EXPECT_NE(response["result"]["warnings"][0].get<std::string>().find(root), std::string::npos);
  // A root sheet's answer is as it always was.
  params["schematic_path"] = demo_schematic();
  params["max_failure_modes"] = 1;
  const Json plain = call("generate", params)["result"];
  EXPECT_FALSE(plain.contains("sub_sheet"));
  EXPECT_FALSE(plain.contains("warnings"));
}

}  // namespace
}  // namespace ondrava
