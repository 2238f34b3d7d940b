#include "engine/parser/registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/parser/kicad_netlist_parser.h"
#include "engine/parser/protel_netlist_parser.h"

namespace fs = std::filesystem;

namespace ondrava::parser {
namespace {

using Strings = std::vector<std::string>;

ParseResult named(const std::string& name) {
  ParseResult r;
  r.format_name = name;
  return r;
}

// Each test starts from the built-in readers and leaves them in place.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_registry();
    register_builtin_parsers();
  }
  void TearDown() override {
    clear_registry();
    register_builtin_parsers();
  }
};

TEST_F(Registry, BuiltinReaders) {
  Strings names;
  for (const auto& e : list_parsers("netlist")) names.push_back(e.name);
  EXPECT_EQ(names, (Strings{"Protel2 Netlist", "KiCad S-expression Netlist", "KiCad XML Netlist",
                            "Altium Multi-Wire Netlist", "ACCEL_ASCII Netlist", "EDIF Netlist",
                            "IPC-D-356 Netlist", "gEDA PCB Netlist", "Eagle Schematic"}));
  EXPECT_EQ(list_parsers("netlist")[0].extensions, Strings{".net"});  // ".NET" folded
  EXPECT_EQ(list_parsers("netlist")[0].priority, 10);
  EXPECT_EQ(list_supported_extensions("netlist"),
            (Strings{".356", ".d356", ".edf", ".edif", ".edn", ".ipc", ".net", ".sch", ".xml"}));
  EXPECT_TRUE(list_supported_extensions("bom").empty());
}

TEST_F(Registry, FindByExtensionAndCategory) {
  EXPECT_EQ(find_parser("board.NET", "netlist")->name, "Protel2 Netlist");
  EXPECT_FALSE(find_parser("board.txt", "netlist").has_value());
  EXPECT_FALSE(find_parser("board.net", "bom").has_value());
  EXPECT_FALSE(find_parser("board", "netlist").has_value());
}

TEST_F(Registry, ContentTestsChooseAmongReadersOfOneExtension) {
  fs::path src = fs::path(ONDRAVA_SOURCE_DIR) / "tests/fixtures/netlist";
  EXPECT_EQ(find_parser(src / "kicad8.net", "netlist")->name, "KiCad S-expression Netlist");
  EXPECT_EQ(find_parser(src / "kicad5.net", "netlist")->name, "KiCad S-expression Netlist");
  // Neither test says yes for XML: the first by priority, Protel2.
  EXPECT_EQ(find_parser(src / "kicad_xml.net", "netlist")->name, "Protel2 Netlist");
  EXPECT_EQ(find_parser(src / "altium.NET", "netlist")->name, "Protel2 Netlist");
}

TEST_F(Registry, FindByContentWhateverTheName) {
  fs::path src = fs::path(ONDRAVA_SOURCE_DIR) / "tests/fixtures/netlist";
  const struct {
    const char* file;
    const char* reader;
  } cases[] = {
      {"kicad8.net", "KiCad S-expression Netlist"},
      {"kicad_xml.net", "KiCad XML Netlist"},
      {"altium.NET", "Protel2 Netlist"},
      {"ldo/ldo.multiwire.NET", "Altium Multi-Wire Netlist"},
      {"ldo/ldo.accel.net", "ACCEL_ASCII Netlist"},
      {"ldo/ldo.d356", "IPC-D-356 Netlist"},
      {"ldo/ldo.geda.net", "gEDA PCB Netlist"},
      {"ldo/ldo.edf", "EDIF Netlist"},
      {"../eagle/or_ing.sch", "Eagle Schematic"},
  };
  for (const auto& c : cases) {
    auto found = find_parser_by_content(src / c.file, "netlist");
    ASSERT_TRUE(found.has_value()) << c.file;
    EXPECT_EQ(found->name, c.reader) << c.file;
  }
  EXPECT_FALSE(find_parser_by_content(src / "kicad8.net", "bom").has_value());
}

TEST_F(Registry, PriorityOrderAndFailingTests) {
  clear_registry();
  auto never = [](const fs::path&) { return false; };
  register_parser(make_parser_entry(
      "low", {".X"}, "bom", [](const fs::path&) { return named("low"); }, never, 5));
  register_parser(make_parser_entry(
      "high", {".x"}, "bom", [](const fs::path&) { return named("high"); }, never, 10));
  EXPECT_EQ(find_parser("a.x", "bom")->name, "high");
  register_parser(make_parser_entry(
      "throws", {".x"}, "bom", [](const fs::path&) { return named("t"); },
      [](const fs::path&) -> bool { throw std::runtime_error("boom"); }, 20));
  EXPECT_EQ(find_parser("a.x", "bom")->name, "throws");  // a failed test counts as false
  register_parser(make_parser_entry(
      "yes", {".x"}, "bom", [](const fs::path&) { return named("yes"); },
      [](const fs::path&) { return true; }, 0));
  EXPECT_EQ(find_parser("a.x", "bom")->name, "yes");
  EXPECT_EQ(find_parser("a.x", "bom")->parse_fn("a.x").format_name, "yes");
  // Equal priorities keep registration order.
  clear_registry();
  register_parser(make_parser_entry("first", {".y"}, "bom", nullptr, nullptr, 1));
  register_parser(make_parser_entry("second", {".y"}, "bom", nullptr, nullptr, 1));
  EXPECT_EQ(find_parser("a.y", "bom")->name, "first");
}

TEST_F(Registry, ConcurrentReaders) {
  std::vector<std::thread> threads;
  std::atomic<int> found{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        if (find_parser("x.net", "netlist")) ++found;
        (void)list_supported_extensions();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(found.load(), 800);
}

}  // namespace
}  // namespace ondrava::parser
