#include "engine/parser/protel_netlist_parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "engine/parser/kicad_netlist_parser.h"
#include "engine/parser/netlist_parser.h"

namespace fs = std::filesystem;

namespace ondrava {
namespace {

using Strings = std::vector<std::string>;

std::int64_t meta(const parser::ParseResult& r, const char* key) {
  return std::get<std::int64_t>(r.metadata.at(key));
}

TEST(Protel2, ComponentAndNetBlocks) {
  auto r = parse_protel_netlist_text("[\nR1\n0805\n10k\n]\n(\nGND\nR1-2\nC3-1\n)\n");
  EXPECT_EQ(r.format_name, "Protel2 Netlist");
  EXPECT_EQ(r.quality_score, 1.0);
  EXPECT_TRUE(r.is_usable());
  const NetlistParseResult* n = r.netlist();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->format_detected, "protel2");
  ASSERT_EQ(n->connections.size(), 2u);
  EXPECT_EQ(n->connections[0], (NetConnection{"GND", "R1", "2", "", ""}));
  EXPECT_EQ(n->connections[1], (NetConnection{"GND", "C3", "1", "", ""}));
  EXPECT_EQ(meta(r, "component_count"), 1);
  EXPECT_EQ(meta(r, "net_count"), 1);
  EXPECT_EQ(meta(r, "connection_count"), 2);
}

TEST(Protel2, NodeLines) {
  const struct {
    const char* line;
    const char* ref;
    const char* pin;
  } cases[] = {
      {"U1-12[PAD]", "U1", "12"},
      {"U1-A-1", "U1", "A"},                              // parts after the second ignored
      {"C2-1 POLARIZED_CAPACITOR-1 PASSIVE", "C2", "1"},  // Protel II extra fields
      {"R1 - 2", "R1", "2"},
      {"bat(+3v)-1 INPUT-1 PASSIVE", "bat(+3v)", "1"},
  };
  for (const auto& c : cases) {
    auto r = parse_protel_netlist_text(std::string("(\nN\n") + c.line + "\n)\n");
    ASSERT_EQ(r.netlist()->connections.size(), 1u) << c.line;
    EXPECT_EQ(r.netlist()->connections[0].reference, c.ref) << c.line;
    EXPECT_EQ(r.netlist()->connections[0].pin, c.pin) << c.line;
  }
  // Lines without a dash, or with an empty half, give nothing.
  auto none = parse_protel_netlist_text("(\nN\nR1\n-2\nR1-\n)\n");
  EXPECT_TRUE(none.netlist()->connections.empty());
}

TEST(Protel2, ParenthesesInsideNamesDoNotCutBlocks) {
  auto r = parse_protel_netlist_text(
      "[\nDESIGNATOR\nlamp(1)\nFOOTPRINT\nunknown\nPARTTYPE\nLAMP\n]\n"
      "(\nnet11\nD1-2 DIODE-2 PASSIVE\nlamp(1)-1 LAMP-1 PASSIVE\nR7-1 RESISTOR-1 PASSIVE\n)\n");
  auto& c = r.netlist()->connections;
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[1].reference, "lamp(1)");
  EXPECT_EQ(c[2].reference, "R7");
  EXPECT_EQ(meta(r, "component_count"), 1);  // keyed block: the designator counts
}

TEST(Protel2, NothingUsable) {
  auto blank = parse_protel_netlist_text(" \r\n ");
  EXPECT_EQ(blank.errors, Strings{"Empty netlist content"});
  EXPECT_EQ(blank.quality_score, 0.0);
  // KiCad XML whose parenthesised texts stay on one line.
  auto xml = parse_protel_netlist_text(
      "<export><nets><net name=\"Net-(R1-Pad1)\"><node ref=\"R1\" pin=\"1\"/></net></nets>"
      "</export>");
  EXPECT_EQ(xml.warnings, Strings{"No connections found"});
  EXPECT_EQ(xml.quality_score, 0.0);
  EXPECT_FALSE(xml.is_usable());
}

TEST(Protel2, ContentTest) {
  fs::path src = fs::path(ONDRAVA_SOURCE_DIR) / "tests/fixtures/netlist";
  EXPECT_TRUE(is_protel2(src / "altium.NET"));
  EXPECT_FALSE(is_protel2(src / "kicad_xml.net"));
  EXPECT_FALSE(is_protel2(src / "missing.NET"));
  // A Latin-1 export ("10\xB5" is 10 micro) and lepton's titled form.
  const fs::path latin1 = fs::temp_directory_path() / "ondrava_protel_latin1.NET";
  std::ofstream(latin1, std::ios::binary) << "[\nC1\n0805\n10\xB5\n]\n(\nGND\nC1-1\n)\n";
  EXPECT_TRUE(is_protel2(latin1));
  EXPECT_EQ(parse_netlist(latin1).format_detected, "protel2");
  const fs::path titled = fs::temp_directory_path() / "ondrava_protel_titled.NET";
  std::ofstream(titled, std::ios::binary) << "PROTEL NETLIST 2.0\r\n[\r\nDESIGNATOR\r\nC2\r\n]\r\n";
  EXPECT_TRUE(is_protel2(titled));
}

TEST(KiCadSexpr, Kicad8AndKicad5Forms) {
  fs::path src = fs::path(ONDRAVA_SOURCE_DIR) / "tests/fixtures/netlist";
  auto r = parse_kicad_sexpr_netlist(src / "kicad8.net");
  EXPECT_TRUE(r.is_usable());
  const NetlistParseResult* n = r.netlist();
  ASSERT_EQ(n->connections.size(), 3u);
  EXPECT_EQ(n->connections[0], (NetConnection{"+3V3", "U1", "1", "VDD", "power_in"}));
  EXPECT_EQ(n->connections[2],
            (NetConnection{"unconnected-(U1-NC-Pad3)", "U1", "3", "NC", "no_connect"}));
  EXPECT_EQ(n->net_count, 2u);  // the nameless net is skipped
  auto old = parse_kicad_sexpr_netlist(src / "kicad5.net");
  ASSERT_EQ(old.netlist()->connections.size(), 3u);
  EXPECT_EQ(old.netlist()->connections[2], (NetConnection{"Net-(R1-Pad1)", "R1", "1", "", ""}));
}

TEST(KiCadSexpr, Errors) {
  auto error = [](const char* text) {
    try {
      parse_netlist_kicad_sexpr_text(text);
    } catch (const NetlistParseError& e) {
      return std::string(e.what());
    }
    return std::string("<no error>");
  };
  // The syntax message itself is the S-expression reader's.
  EXPECT_TRUE(error("(export (nets (net (name A)").starts_with("Failed to parse KiCad netlist: "));
  EXPECT_EQ(error("(kicad_sch)"), "Not a KiCad netlist: the file does not start with (export");
  EXPECT_EQ(error("(export (version E))"), "No (nets) section found in KiCad netlist");
  auto empty = parse_netlist_kicad_sexpr_text("(export (nets))");
  EXPECT_TRUE(empty.connections.empty());
}

}  // namespace
}  // namespace ondrava
