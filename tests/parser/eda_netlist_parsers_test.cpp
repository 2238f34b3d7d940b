// The netlist readers of other EDA tools. One small board (an LDO with its
// capacitors, a LED and a connector) is written by hand in every format,
// from each format's public description; every reader must give the same
// nets with the same pins as the design's own list below.
#include "engine/parser/eda_netlist_parsers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <variant>

#include "engine/parser/netlist_parser.h"

namespace fs = std::filesystem;

namespace ondrava {
namespace {

using Connections = std::set<std::tuple<std::string, std::string, std::string>>;

fs::path fixture(const std::string& name) {
  return fs::path(ONDRAVA_SOURCE_DIR) / "tests/fixtures/netlist" / name;
}

fs::path temp_file(const std::string& name, const std::string& content) {
  fs::path p = fs::temp_directory_path() / ("ondrava_eda_" + name);
  std::ofstream(p, std::ios::binary) << content;
  return p;
}

Connections connections(const NetlistParseResult& r) {
  Connections out;
  for (const auto& c : r.connections) out.insert({c.net_name, c.reference, c.pin});
  return out;
}

// The design's nets: 4 nets, 14 pins.
const Connections kLdo = {
    {"VIN", "J1", "1"},
    {"VIN", "U1", "3"},
    {"VIN", "C1", "1"},
    {"GND", "J1", "2"},
    {"GND", "U1", "1"},
    {"GND", "C1", "2"},
    {"GND", "C2", "2"},
    {"GND", "D1", "1"},
    {"+3V3", "U1", "2"},
    {"+3V3", "U1", "4"},
    {"+3V3", "C2", "1"},
    {"+3V3", "R1", "1"},
    {"LED_ANODE_FROM_R1", "R1", "2"},
    {"LED_ANODE_FROM_R1", "D1", "2"},
};

TEST(EdaNetlists, EveryFormatGivesTheDesignsNets) {
  const struct {
    const char* file;
    const char* format;
  } cases[] = {
      {"ldo/ldo.multiwire.NET", "altium_multiwire"},
      {"ldo/ldo.accel.net", "accel_ascii"},
      {"ldo/ldo.d356", "ipc_d356"},
      {"ldo/ldo.geda.net", "geda_pcb"},
      {"ldo/ldo.edf", "edif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    NetlistParseResult r = parse_netlist(fixture(c.file));
    EXPECT_EQ(r.format_detected, c.format);
    EXPECT_EQ(connections(r), kLdo);
    EXPECT_EQ(r.net_count, 4u);
    EXPECT_EQ(r.connection_count, kLdo.size());
    EXPECT_TRUE(r.errors.empty());
  }
}

TEST(EdaNetlists, EdifNamesAndPorts) {
  std::ifstream in(fixture("ldo/ldo.edf"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  auto edif = parse_edif_text(text);
  EXPECT_EQ(std::get<std::int64_t>(edif.metadata.at("component_count")), 6);
  // "(rename N_3V3 "+3V3")" is shown by its string; the cell's own port VIN_PORT
  // on VIN is not a part's pin; "&3" is pin 3.
  EXPECT_EQ(connections(*edif.netlist()), kLdo);
  auto bad = parse_edif_text("(edif x (library");
  ASSERT_FALSE(bad.errors.empty());
  EXPECT_TRUE(bad.errors[0].starts_with("Failed to parse EDIF netlist: "));
}

TEST(EdaNetlists, PartsListsAreCounted) {
  std::ifstream in(fixture("ldo/ldo.multiwire.NET"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  auto wires = parse_altium_wirelist_text(text);
  EXPECT_EQ(std::get<std::int64_t>(wires.metadata.at("component_count")), 6);
  std::ifstream in2(fixture("ldo/ldo.accel.net"), std::ios::binary);
  std::string accel_text((std::istreambuf_iterator<char>(in2)), {});
  auto accel = parse_accel_ascii_text(accel_text);
  EXPECT_EQ(std::get<std::int64_t>(accel.metadata.at("component_count")), 6);
  EXPECT_EQ(accel.format_name, "ACCEL_ASCII Netlist");
}

TEST(EdaNetlists, TextEdgeCases) {
  // gEDA: the pin follows the last dash; a node without one is reported.
  auto geda = parse_geda_pcb_netlist_text("N1\tlamp(1)-1 usb_io--2 X\n");
  ASSERT_NE(geda.netlist(), nullptr);
  EXPECT_EQ(connections(*geda.netlist()),
            (Connections{{"N1", "lamp(1)", "1"}, {"N1", "usb_io-", "2"}}));
  EXPECT_EQ(geda.warnings, std::vector<std::string>{"Net N1: node 'X' is not REF-PIN"});
  // Multi-wire: a designator without its pin is reported, not guessed.
  auto wires =
      parse_altium_wirelist_text("PARTS LIST\nEOS\nNET LIST\nNODENAME A $\n R1 1 R2\nEOS\n");
  EXPECT_EQ(connections(*wires.netlist()), (Connections{{"A", "R1", "1"}}));
  EXPECT_EQ(wires.warnings.size(), 1u);
  // IPC-D-356: vias and N/C pads are not connections; nothing left -> score 0.
  auto ipc = parse_ipc_d356_text(
      "P  JOB   x\n"
      "317GND              VIA         D0300PA00X+005000Y+003000X0450Y0000R000S3\n"
      "327N/C              J1    -3         A01X+009000Y+002000X0600Y0600R000S2\n999\n");
  EXPECT_EQ(ipc.netlist()->connection_count, 0u);
  EXPECT_FALSE(ipc.is_usable());
  EXPECT_EQ(ipc.warnings, std::vector<std::string>{"No connections found"});
  // ACCEL_ASCII with a broken list: an error naming the format.
  auto bad = parse_accel_ascii_text("ACCEL_ASCII \"x\"\n(netlist \"x\" (net \"A\" (node \"R1\"");
  ASSERT_FALSE(bad.errors.empty());
  EXPECT_TRUE(bad.errors[0].starts_with("Failed to parse ACCEL_ASCII netlist: "));
  EXPECT_FALSE(bad.is_usable());
}

TEST(EdaNetlists, ContentTests) {
  const struct {
    const char* text;
    bool multiwire, geda, ipc, accel, edif;
  } cases[] = {
      {"PARTS LIST\nx y R1\nEOS\nNET LIST\nNODENAME A $\n", true, false, false, false, false},
      {"GND\tR1-1 C1-2\nVCC\tR1-2\n", false, true, false, false, false},
      {"C  IPC-D-356A\nP  JOB x\n", false, false, true, false, false},
      {"ACCEL_ASCII \"a.net\"\n(asciiHeader)\n", false, false, false, true, false},
      {"(edif board\n (edifVersion 2 0 0)", false, false, false, false, true},
      {"( EDIF x)", false, false, false, false, true},
      {"(edifice)", false, false, false, false, false},
      {"Net,Ref,Pin\nGND,R1,1\n", false, false, false, false, false},
      {"(export (version \"E\"))", false, false, false, false, false},
      {"GND R1 1\n", false, false, false, false, false},
      {"", false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_altium_wirelist_text(c.text), c.multiwire);
    EXPECT_EQ(is_geda_pcb_netlist_text(c.text), c.geda);
    EXPECT_EQ(is_ipc_d356_text(c.text), c.ipc);
    EXPECT_EQ(is_accel_ascii_text(c.text), c.accel);
    EXPECT_EQ(is_edif_text(c.text), c.edif);
  }
}

TEST(EdaNetlists, RefusedFilesSayWhatTheyLookLike) {
  const struct {
    const char* name;
    std::string content;
    const char* looks_like;
  } cases[] = {
      {"drawing.svg", "<?xml version=\"1.0\"?>\n<svg width=\"10\"/>",
       "an XML document with root <svg>"},
      {"bin.net", std::string("\x00\x01\x02garbage", 10), "binary data"},
      {"book.net", std::string("PK\x03\x04rest", 8), "a zip archive (an xlsx workbook?)"},
      {"notes.net", "Hello world\nsecond line\n", "text beginning \"Hello world\""},
      {"empty.net", "  \n", "an empty file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      parse_netlist(temp_file(c.name, c.content));
      FAIL() << "no error";
    } catch (const NetlistParseError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(
          std::string("Unsupported netlist format: looks like ") + c.looks_like + "; supported: "))
          << e.what();
    }
  }
  // Recognised, but nothing usable in it: the reader's name and finding.
  try {
    parse_netlist(temp_file("vias.d356", "C  IPC-D-356\n999\n"));
    FAIL() << "no error";
  } catch (const NetlistParseError& e) {
    EXPECT_EQ(std::string(e.what()), "IPC-D-356 Netlist: No connections found");
  }
  try {
    parse_netlist(temp_file("board.brd",
                            "<?xml version=\"1.0\"?>\n<!DOCTYPE eagle SYSTEM "
                            "\"eagle.dtd\">\n<eagle><drawing><board/></drawing></eagle>"));
    FAIL() << "no error";
  } catch (const NetlistParseError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Eagle Schematic: Not an Eagle schematic: the file holds a board (.brd)");
  }
}

}  // namespace
}  // namespace ondrava
