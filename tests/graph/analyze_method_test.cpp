#include "engine/analyze_method.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "engine/analyze_command.h"
#include "engine/pipeline.h"
#include "support/knowledge.h"

namespace ondrava {
namespace {

std::string fixture(const std::string& name) {
  return std::string(ONDRAVA_SOURCE_DIR) + "/tests/fixtures/" + name;
}

Json call(Json params) {
  return handle_request(Json{{"id", 1}, {"method", "analyze"}, {"params", std::move(params)}});
}

TEST(AnalyzeMethod, ParameterErrors) {
  struct Case {
    const char* title;
    Json params;
    int code;
    std::string message;
    std::string hint;
  };
  const std::string bom = fixture("graph/typeb_bom.csv");
  const std::string netlist = fixture("graph/typeb_netlist.csv");
  const Case cases[] = {
      {"nothing given", Json::object(), -32001,
       "Provide schematic_path (Type A) or bom_csv_path + netlist_path (Type B)",
       "Select input files in the file picker"},
      {"Type B needs both files",
       {{"bom_csv_path", bom}},
       -32001,
       "Provide schematic_path (Type A) or bom_csv_path + netlist_path (Type B)",
       "Select input files in the file picker"},
      {"blank schematic for A",
       {{"input_type", "A"}, {"schematic_path", "   "}},
       -32001,
       "schematic_path is required (input_type='A')",
       "Provide a valid path"},
      {"missing schematic",
       {{"schematic_path", "/nonexistent/x.kicad_sch"}},
       -32001,
       "Schematic file not found: /nonexistent/x.kicad_sch",
       "Check the file path and try again"},
      {"schematic wins over Type B paths",
       {{"schematic_path", " /nonexistent/y.kicad_sch "},
        {"bom_csv_path", bom},
        {"netlist_path", netlist}},
       -32001,
       "Schematic file not found: /nonexistent/y.kicad_sch",
       "Check the file path and try again"},
      {"other input types are Type B",
       {{"input_type", "X"}, {"netlist_path", netlist}},
       -32001,
       "bom_csv_path and netlist_path are required for Type B",
       "Select BOM CSV and Netlist files"},
      {"BOM CSV errors",
       {{"bom_csv_path", fixture("graph/typeb_bom_duplicate.csv")}, {"netlist_path", netlist}},
       -32001,
       "BOM CSV parse errors: Row 3: Duplicate reference 'R1'",
       "Check the BOM CSV format. See documentation for supported formats."},
      {"missing BOM CSV",
       {{"bom_csv_path", "/nonexistent/bom.csv"}, {"netlist_path", netlist}},
       -32001,
       "BOM CSV file not found: /nonexistent/bom.csv",
       "Check the file path and try again"},
      {"non-text parameter", {{"schematic_path", 5}}, -32000, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const Json r = call(c.params);
    ASSERT_TRUE(r.contains("error")) << r.dump();
    EXPECT_EQ(r["error"]["code"], c.code);
    if (!c.message.empty()) {
      EXPECT_EQ(r["error"]["message"], c.message);
    }
    if (!c.hint.empty()) {
      EXPECT_EQ(r["error"]["user_hint"], c.hint);
    }
  }
}

TEST(AnalyzeMethod, TypeBListsBomComponentsWithRoles) {
  const Json r = call({{"input_type", "X"},
                       {"bom_csv_path", fixture("graph/typeb_bom.csv")},
                       {"netlist_path", fixture("graph/typeb_netlist.csv")}});
  ASSERT_TRUE(r.contains("result")) << r.dump();
  const Json& res = r["result"];
  EXPECT_EQ(res["input_type"], "X");
  ASSERT_EQ(res["components"].size(), 7u);
  const Json& u1 = res["components"][0];
  EXPECT_EQ(u1, (Json{{"reference", "U1"},
                      {"value", "AMS1117-3.3"},
                      {"footprint", "SOT-223"},
                      {"component_type", "IC"},
                      {"role", "Power"},
                      {"confidence", "High"},
                      {"reason", "Identified as voltage regulator from lib_id ''"}}));
  std::map<std::string, std::string> role;
  for (const Json& c : res["components"]) role[c["reference"]] = c["role"];
  EXPECT_EQ(role["C2"], "Decoupling");  // expanded from "C1,C2"
  EXPECT_EQ(role["R1"], "PullUp");
  EXPECT_EQ(role["F1"], "Protection");
  EXPECT_EQ(role["J1"], "Debug");
  EXPECT_EQ(res["components"][6]["confidence"], "Medium");
  EXPECT_EQ(res["path_summary"],
            (Json{{"power_paths", 2}, {"signal_paths", 2}, {"protection_gaps", 0}}));
}

TEST(AnalyzeMethod, TypeAListsSchematicComponentsInOrder) {
  const std::string sch = fixture("kicad/hier_root.kicad_sch");
  if (!std::filesystem::exists(sch)) GTEST_SKIP() << "no fixture " << sch;
  const Json r = call({{"schematic_path", sch}});
  ASSERT_TRUE(r.contains("result")) << r.dump();
  const Json& res = r["result"];
  EXPECT_EQ(res["input_type"], "A");
  ASSERT_FALSE(res["components"].empty());
  for (const Json& c : res["components"]) {
    EXPECT_FALSE(c["role"].get<std::string>().empty());
    EXPECT_FALSE(c["reason"].get<std::string>().empty());
    EXPECT_TRUE(c.contains("component_type"));
  }
}

// A real design: the regulator, microcontroller, crystal and USB connector of
// a small USB-CAN adapter are recognised.
TEST(AnalyzeMethod, CorpusDesignRoles) {
  const char* corpus = std::getenv("ONDRAVA_CORPUS_DIR");
  if (!corpus) GTEST_SKIP() << "ONDRAVA_CORPUS_DIR not set";
  const std::string sch =
      std::string(corpus) + "/kicad/candleLight-v2-kicad9/candleLight.kicad_sch";
  if (!std::filesystem::exists(sch)) GTEST_SKIP() << "no corpus design " << sch;
  const auto [schematic, analysis] = analyze_schematic(sch, testing::source_words());
  EXPECT_EQ(analysis.role_estimations.size(), schematic.components.size());
  EXPECT_TRUE(analysis.power_rails.empty());
  std::map<std::string, std::string> by_reason;
  for (const auto& e : analysis.role_estimations) by_reason[e.reason] = to_string(e.role);
  EXPECT_EQ(by_reason["Identified as voltage regulator from lib_id 'stm32world:ams1117-3.3'"],
            "Power");
  EXPECT_EQ(by_reason["Crystal oscillator identified as clock source"], "Clock");
  EXPECT_EQ(by_reason["USB connector identified as communication interface"], "Communication");
  EXPECT_EQ(by_reason["Microcontroller identified as central signal processing element"], "Signal");
  EXPECT_GE(analysis.power_paths.size(), 1u);
}

TEST(AnalyzeCommand, TableAlignsColumns) {
  const Json result{
      {"components",
       {{{"reference", "U1"},
         {"value", "LDO\n3V3"},
         {"role", "Power"},
         {"confidence", "High"},
         {"reason", "r1"}},
        {{"reference", "C10"},
         {"value", "100µF"},
         {"role", "Bypass"},
         {"confidence", "Medium"},
         {"reason", "r2"}}}},
      {"path_summary", {{"power_paths", 1}, {"signal_paths", 0}, {"protection_gaps", 2}}}};
  std::ostringstream out;
  write_role_table(result, out);
  EXPECT_EQ(out.str(),
            "Reference  Value    Role    Confidence  Reason\n"
            "---------  -------  ------  ----------  ------\n"
            "U1         LDO 3V3  Power   High        r1\n"
            "C10        100µF    Bypass  Medium      r2\n"
            "\n"
            "2 components; 1 power paths, 0 signal paths, 2 protection gaps\n");
}

}  // namespace
}  // namespace ondrava
