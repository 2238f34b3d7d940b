// The generate request and its alias export, through the dispatcher.
#include "engine/generate_method.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/settings_home.h"
#include "engine/server.h"
#include "pipeline/pipeline_support.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;
using testing::demo_schematic;
using testing::ScratchDir;

Json call(const std::string& method, const Json& params) {
  Json request;
  request["id"] = 7;
  request["method"] = method;
  request["params"] = params;
  return handle_request(request);
}

struct ParamCase {
  const char* name;
  const char* params;  // JSON
  const char* message;
  const char* hint;
};

class GenerateParams : public ::testing::TestWithParam<ParamCase> {};

TEST_P(GenerateParams, AreCheckedBeforeTheRun) {
  const ParamCase& c = GetParam();
  const Json response = call("generate", Json::parse(c.params));
  ASSERT_TRUE(response.contains("error")) << response.dump();
  const Json& error = response["error"];
  EXPECT_EQ(error["code"], error_code::INPUT);
  EXPECT_EQ(error["message"], c.message);
  EXPECT_EQ(error.value("user_hint", ""), c.hint);
}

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

TEST(GenerateMethod, AFailedRunIsAnUnexpectedFailureWithThePipelineText) {
  ScratchDir scratch("method-fails");
  fs::copy_file(demo_schematic(), scratch / "design.sch");
  Json params;
  params["schematic_path"] = scratch / "design.sch";
  params["output_path"] = scratch / "out.xlsx";
  const Json response = call("generate", params);
  ASSERT_TRUE(response.contains("error")) << response.dump();
  EXPECT_EQ(response["error"]["code"], error_code::UNEXPECTED);
  EXPECT_EQ(response["error"]["message"],
            "Schematic parse error: Unsupported schematic format: looks like a KiCad schematic; "
            "supported: KiCad .kicad_sch, Eagle .sch (XML, Eagle 6 and later)");
  EXPECT_FALSE(response["error"].contains("user_hint"));
}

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

  std::vector<std::string> keys;
  for (const auto& [key, value] : r.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"success", "excel_path", "report_path", "input_type",
                                            "analysis_precision", "total_rows", "ap_high",
                                            "ap_medium", "ap_low", "dfmea_rows", "risk_rows"}));
  EXPECT_EQ(r["success"], true);
  EXPECT_EQ(r["excel_path"], (scratch / "out.xlsx"));
  EXPECT_EQ(r["report_path"], (scratch / "report.md"));
  EXPECT_EQ(r["input_type"], "A");
  EXPECT_EQ(r["analysis_precision"], "High Precision");
  const int total = r["total_rows"];
  EXPECT_EQ(r["ap_high"].get<int>() + r["ap_medium"].get<int>() + r["ap_low"].get<int>(), total);
  ASSERT_EQ(r["dfmea_rows"].size(), static_cast<std::size_t>(total));
  ASSERT_EQ(r["risk_rows"].size(), static_cast<std::size_t>(total));
  ASSERT_GE(total, 3);

  std::vector<std::string> dfmea_keys, risk_keys;
  for (const auto& [key, value] : r["dfmea_rows"][0].items()) dfmea_keys.push_back(key);
  for (const auto& [key, value] : r["risk_rows"][0].items()) risk_keys.push_back(key);
  EXPECT_EQ(dfmea_keys,
            (std::vector<std::string>{"id", "higherLevel", "focusElement", "lowerLevel", "role",
                                      "function", "failureMode", "failureEffect", "failureCause",
                                      "evidenceSource", "references"}));
  EXPECT_EQ(risk_keys,
            (std::vector<std::string>{"id", "focusElement", "failureMode", "severity",
                                      "severityWhy", "occurrence", "occurrenceWhy", "detection",
                                      "detectionWhy", "ap", "confidence", "recommendedAction"}));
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

// Off, every part has rows of its own; on (the default), a row may stand for
// several identical parts, and names them all.
TEST(GenerateMethod, GroupIdenticalPartsParameterTurnsGroupingOff) {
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
    testing::SettingsHome home;
    home.write(R"({"group_identical_parts": false})");
    params.erase("group_identical_parts");
    const Json by_setting = call("generate", params);
    ASSERT_TRUE(by_setting.contains("result")) << by_setting.dump();
    EXPECT_EQ(by_setting["result"]["total_rows"], single["result"]["total_rows"]);
  }

  params["group_identical_parts"] = "no";
  const Json refused = call("generate", params);
  ASSERT_TRUE(refused.contains("error")) << refused.dump();
  EXPECT_EQ(refused["error"]["message"],
            "Parameter 'group_identical_parts' must be true or false, got string");
}

TEST(GenerateMethod, WithoutOutputPathWritesIntoTheWorkingDirectory) {
  ScratchDir scratch("method-cwd");
  const fs::path before = fs::current_path();
  fs::current_path(scratch.path());
  Json params;
  params["schematic_path"] = demo_schematic();
  params["report_path"] = " report.md ";
  const Json response = call("generate", params);
  fs::current_path(before);
  ASSERT_TRUE(response.contains("result")) << response.dump();
  const fs::path folder = fs::canonical(scratch.path());
  EXPECT_EQ(response["result"]["excel_path"], (folder / "dfmea_output.xlsx").string());
  EXPECT_EQ(response["result"]["report_path"], (folder / "report.md").string());
  EXPECT_TRUE(fs::is_regular_file(folder / "dfmea_output.xlsx"));
}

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
