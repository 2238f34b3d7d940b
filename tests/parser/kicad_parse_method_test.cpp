// The `parse` method, parse_schematic and the `netlist` command over real files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/cli.h"
#include "engine/exceptions.h"
#include "engine/pipeline.h"
#include "engine/server.h"

namespace fs = std::filesystem;

namespace ondrava {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string fixture(const std::string& name) {
  return std::string(ONDRAVA_SOURCE_DIR) + "/tests/fixtures/kicad/" + name;
}

std::string temp_file(const std::string& name, const std::string& content) {
  fs::path dir = fs::path(::testing::TempDir()) / "kicad_parse_method";
  fs::create_directories(dir);
  std::string path = (dir / name).string();
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

Json call_parse(const std::string& path) {
  return handle_request(
      Json{{"id", 1}, {"method", "parse"}, {"params", {{"schematic_path", path}}}});
}

TEST(ParseMethod, RequiresAnExistingPath) {
  Json r = call_parse("   ");
  EXPECT_EQ(r["error"]["code"], -32001);
  EXPECT_EQ(r["error"]["message"], "schematic_path is required");
  EXPECT_EQ(r["error"]["user_hint"], "Provide a valid path");
  r = call_parse("/nonexistent/board.kicad_sch");
  EXPECT_EQ(r["error"]["code"], -32001);
  EXPECT_EQ(r["error"]["message"], "Schematic file not found: /nonexistent/board.kicad_sch");
  EXPECT_EQ(r["error"]["user_hint"], "Check the file path and try again");
}

TEST(ParseMethod, BadFilesAreSchematicParseErrors) {
  std::string deep(5000, '(');
  // A board file is refused by its extension, as every way in refuses it.
  {
    const std::string board =
        temp_file("board.kicad_pcb", "(kicad_pcb (version 20221018) (generator pcbnew))");
    Json r = call_parse(board);
    EXPECT_EQ(r["error"]["code"], -32001);
    EXPECT_EQ(r["error"]["message"], "Schematic must be a .kicad_sch file: " + board);
    EXPECT_EQ(r["error"]["user_hint"], "Please select a KiCad schematic file (.kicad_sch)");
  }
  std::string cases[] = {
      temp_file("truncated.kicad_sch", "(kicad_sch (version 20230121) (symbol (lib_id \"R\""),
      temp_file("unbalanced.kicad_sch", "(kicad_sch (wire (pts (xy 0 0) (xy 1 1))"),
      temp_file("deep.kicad_sch", "(kicad_sch " + deep),
      temp_file("latin1.kicad_sch", "(kicad_sch (version 20230121) (title \"\xB5\"))"),
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    Json r = call_parse(path);
    EXPECT_EQ(r["error"]["code"], -32001);
    EXPECT_EQ(r["error"]["message"], "Failed to parse schematic: " + path);
    EXPECT_EQ(r["error"]["user_hint"], "Ensure the KiCad schematic file is not corrupted");
  }
  // A ".sch" that is not an Eagle schematic is named, not misread.
  const std::string legacy =
      temp_file("legacy.sch", "EESchema Schematic File Version 4\nEELAYER 30 0\n");
  Json r = call_parse(legacy);
  EXPECT_EQ(r["error"]["code"], -32001);
  EXPECT_EQ(r["error"]["message"],
            "Unsupported schematic format: looks like a KiCad 5 schematic; supported: KiCad "
            ".kicad_sch, Eagle .sch (XML, Eagle 6 and later)");
  EXPECT_EQ(r["error"]["user_hint"],
            "Export the design from its tool as a netlist and give it with a BOM (Type B)");
}

TEST(ParseMethod, HugeOneLineFileFailsWithoutReadingIt) {
  // Sparse: a gigabyte on paper, nothing on disk.
  std::string path = temp_file("huge.kicad_sch", "(kicad_sch ");
  fs::resize_file(path, std::uintmax_t{1} << 30);
  try {
    parse_schematic(path);
    FAIL();
  } catch (const SchematicParseError& e) {
    EXPECT_EQ(e.message(), "Failed to parse schematic: " + path);
    EXPECT_THAT(e.detail(), StartsWith("File too large: " + path));
  }
  fs::remove(path);
}

TEST(ParseMethod, ParseSchematicErrors) {
  try {
    parse_schematic("/nonexistent/x.kicad_sch");
    FAIL();
  } catch (const SchematicParseError& e) {
    EXPECT_EQ(e.message(), "Schematic file not found: /nonexistent/x.kicad_sch");
    EXPECT_EQ(e.user_hint(), "Check the file path and try again");
  }
  std::string path = temp_file("pcb.kicad_sch", "(kicad_pcb)");
  try {
    parse_schematic(path);
    FAIL();
  } catch (const SchematicParseError& e) {
    EXPECT_EQ(e.detail(), "Not a valid kicad_sch file: missing 'kicad_sch' root");
  }
}

TEST(ParseMethod, ReportsTheWholeDesign) {
  Json r = call_parse(fixture("hier_root.kicad_sch"));
  ASSERT_TRUE(r.contains("result")) << r.dump();
  const Json& res = r["result"];
  EXPECT_EQ(res["components"], 6);
  EXPECT_EQ(res["nets"], 6);
  EXPECT_EQ(res["labels"], 6);
  EXPECT_EQ(res["component_list"][2],
            (Json{{"reference", "R10"}, {"value", "2k"}, {"lib_id", "Device:R"}}));
  EXPECT_EQ(res["warnings"].size(), 1u);
}

TEST(ParseMethod, TwoUnitsOfOnePartAreTwoComponents) {
  std::string path = temp_file("units.kicad_sch", R"((kicad_sch (version 20230121)
    (lib_symbols (symbol "L:Dual" (symbol "Dual_1_1" (pin input line (at 0 0 0) (name "A") (number "1")))
                                 (symbol "Dual_2_1" (pin input line (at 0 0 0) (name "A") (number "2")))))
    (symbol (lib_id "L:Dual") (at 0 0 0) (unit 1) (property "Reference" "U1") (property "Value" "D"))
    (symbol (lib_id "L:Dual") (at 20 0 0) (unit 2) (property "Reference" "U1") (property "Value" "D"))))");
  Json r = call_parse(path);
  EXPECT_EQ(r["result"]["components"], 2);
}

int run_cli(std::vector<std::string> args) {
  args.insert(args.begin(), "ondrava");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return main_entry(static_cast<int>(argv.size()), argv.data());
}

TEST(NetlistCommand, WritesThePerPinCsv) {
  std::string out = (fs::path(::testing::TempDir()) / "hier_netlist.csv").string();
  ASSERT_EQ(run_cli({"netlist", fixture("hier_root.kicad_sch"), "-o", out}), 0);
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_THAT(text.str(), StartsWith("Net,Reference,Pin,PinName,PinType\n"
                                     "/A/IN,R1,1,~,passive\n"
                                     "/A/IN,R10,1,~,passive\n"));
  EXPECT_THAT(text.str(), HasSubstr("SHARED,R21,1,~,passive\n"));
}

TEST(NetlistCommand, FailsOnAMissingSchematic) {
  EXPECT_EQ(run_cli({"netlist", "/nonexistent/x.kicad_sch"}), 1);
}

}  // namespace
}  // namespace ondrava
