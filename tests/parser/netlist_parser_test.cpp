#include "engine/parser/netlist_parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/exceptions.h"
#include "engine/models/circuit.h"
#include "engine/parser/registry.h"

namespace fs = std::filesystem;

namespace ondrava {
namespace {

using Strings = std::vector<std::string>;

fs::path fixture(const std::string& name) {
  return fs::path(ONDRAVA_SOURCE_DIR) / "tests/fixtures/netlist" / name;
}

fs::path temp_file(const std::string& name, const std::string& content) {
  fs::path dir = fs::temp_directory_path() / "ondrava_netlist_test";
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << content;
  return dir / name;
}

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const NetlistParseError& e) {
    return e.what();
  }
  return "<no error>";
}

TEST(NetlistCsv, PerPinLayout) {
  auto r = parse_netlist_csv_text("Net,Reference,Pin,PinName,PinType\nGND,U1,4,VSS,Power\n");
  EXPECT_EQ(r.format_detected, "csv");
  ASSERT_EQ(r.connections.size(), 1u);
  EXPECT_EQ(r.connections[0], (NetConnection{"GND", "U1", "4", "VSS", "Power"}));
  ASSERT_EQ(r.nets.size(), 1u);
  EXPECT_EQ(r.nets.at("GND"), std::vector<NetConnection>{r.connections[0]});
  EXPECT_EQ(r.net_count, 1u);
  EXPECT_EQ(r.connection_count, 1u);
}

TEST(NetlistCsv, NodeListLayout) {
  auto r = parse_netlist_csv_text("Net Name;Nodes\nVCC;U1.14, C1.1\nGND;R1.1 R2.2\n");
  ASSERT_EQ(r.connections.size(), 4u);
  EXPECT_EQ(r.connections[0], (NetConnection{"VCC", "U1", "14", "", ""}));
  EXPECT_EQ(r.connections[1], (NetConnection{"VCC", "C1", "1", "", ""}));
  EXPECT_EQ(r.connections[3], (NetConnection{"GND", "R2", "2", "", ""}));
  EXPECT_EQ(r.net_count, 2u);
}

TEST(NetlistCsv, NodeSplitting) {
  const struct {
    const char* item;
    const char* ref;
    const char* pin;
  } cases[] = {{"U1.14", "U1", "14"},   {"C1:2", "C1", "2"},     {"TP1", "TP1", ""},
               {"U1:1.5", "U1:1", "5"}, {" R1 . 2 ", "R1", "2"}, {".5", "", "5"}};
  for (const auto& c : cases) {
    auto [ref, pin] = split_node(c.item);
    EXPECT_EQ(ref, c.ref) << c.item;
    EXPECT_EQ(pin, c.pin) << c.item;
  }
  auto r = parse_netlist_csv_text("Net,Nodes\nN1,\"TP1, .5, U2.3\"\n");
  ASSERT_EQ(r.connections.size(), 2u);  // ".5" has no reference
  EXPECT_EQ(r.connections[0], (NetConnection{"N1", "TP1", "", "", ""}));
}

TEST(NetlistCsv, LayoutChoice) {
  // Reference and Pin present: per-pin layout, the nodes column ignored.
  auto both = parse_netlist_csv_text("Net,Ref,Pin,Nodes\nN1,R1,1,U1.1 U2.2\n");
  ASSERT_EQ(both.connections.size(), 1u);
  EXPECT_EQ(both.connections[0].reference, "R1");
  // Pin and Nodes without a reference column: node-list layout.
  auto nodes = parse_netlist_csv_text("Net,Pin,Nodes\nN1,1,U1.1 U2.2\n");
  EXPECT_EQ(nodes.connections.size(), 2u);
  // Neither layout: empty, no error.
  auto neither = parse_netlist_csv_text("Net,Value\nN1,10k\n");
  EXPECT_TRUE(neither.connections.empty());
  EXPECT_TRUE(neither.errors.empty());
}

TEST(NetlistCsv, DroppedRows) {
  auto r = parse_netlist_csv_text("Designator,Pin,Net\nR1,,N1\n,2,N1\nR2,1,\n\n , , \nR3,1,N2\n");
  ASSERT_EQ(r.connections.size(), 1u);
  EXPECT_EQ(r.connections[0], (NetConnection{"N2", "R3", "1", "", ""}));
  EXPECT_TRUE(r.errors.empty());
}

TEST(NetlistCsv, Errors) {
  EXPECT_EQ(error_of([] { parse_netlist_csv_text("Net,Reference,Pin\n"); }),
            "Netlist CSV must have at least a header row and one data row");
  EXPECT_EQ(error_of([] { parse_netlist_csv_text(""); }),
            "Netlist CSV must have at least a header row and one data row");
  EXPECT_EQ(error_of([] { parse_netlist_csv_text("Signal Name,Ref\nA,B\n"); }),
            "Required column 'Net' not found. Available columns: ['Signal Name', 'Ref']");
  std::string wide = "Net,Ref,Pin\nN1" + std::string(20000, ',') + "\n";
  EXPECT_EQ(error_of([&] { parse_netlist_csv_text(wide); }),
            "Failed to parse netlist CSV: record 2 has more than 16384 fields");
}

TEST(NetlistXml, ReadsNetsAndNodes) {
  auto r = parse_netlist_kicad_xml(fixture("kicad_xml.net"));
  EXPECT_EQ(r.format_detected, "kicad_xml");
  ASSERT_EQ(r.connections.size(), 3u);
  EXPECT_EQ(r.connections[1], (NetConnection{"GND", "C3", "1", "K", "passive"}));
  EXPECT_EQ(r.connections[2], (NetConnection{"GND", "U1", "4", "", ""}));
  // The nameless net is ignored; a net without usable nodes is listed; two
  // elements named GND share one entry.
  ASSERT_EQ(r.net_count, 2u);
  EXPECT_EQ(r.nets.at("GND").size(), 3u);
  EXPECT_TRUE(r.nets.at("Net-(R1-Pad1)").empty());
}

TEST(NetlistXml, Errors) {
  auto bad = temp_file("bad.xml", "<export><nets><net name='x'></nets></export>");
  EXPECT_EQ(error_of([&] { parse_netlist_kicad_xml(bad); }),
            "Failed to parse KiCad XML: Start-end tags mismatch at offset 30");
  auto nonets = temp_file("nonets.xml", "<export><design/></export>");
  EXPECT_EQ(error_of([&] { parse_netlist_kicad_xml(nonets); }),
            "No <nets> section found in KiCad netlist XML");
  // A billion-laughs declaration is skipped, never expanded.
  std::string laughs = "<?xml version='1.0'?><!DOCTYPE export [<!ENTITY a 'aaaaaaaaaa'>";
  laughs += "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'><!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;'>]>";
  laughs += "<export><nets><net name='&c;'><node ref='R1' pin='1'/></net></nets></export>";
  auto r = parse_netlist_kicad_xml(temp_file("laughs.xml", laughs));
  ASSERT_EQ(r.connections.size(), 1u);
  EXPECT_LT(r.connections[0].net_name.size(), 10u);
}

TEST(NetlistDispatch, ByExtension) {
  // A .net in KiCad XML form: the Protel2 reader yields nothing usable.
  auto xml = parse_netlist(fixture("kicad_xml.net"));
  EXPECT_EQ(xml.format_detected, "kicad_xml");
  EXPECT_EQ(xml.connection_count, 3u);
  // A .NET in Protel2 form.
  auto protel = parse_netlist(fixture("altium.NET"));
  EXPECT_EQ(protel.format_detected, "protel2");
  EXPECT_EQ(protel.connection_count, 3u);
  // KiCad's own S-expression export.
  auto sexpr = parse_netlist(fixture("kicad8.net"));
  EXPECT_EQ(sexpr.format_detected, "kicad_sexpr");
  EXPECT_EQ(sexpr.connection_count, 3u);
  // The XML file of KiCad's BOM export.
  auto bom_xml = parse_netlist(fixture("kicad_bom_export.xml"));
  EXPECT_EQ(bom_xml.format_detected, "kicad_xml");
  auto csv = parse_netlist(temp_file("n.CSV", "Net,Ref,Pin\nGND,R1,1\n"));
  EXPECT_EQ(csv.connection_count, 1u);
  EXPECT_EQ(error_of([] { parse_netlist(temp_file("n.txt", "x")); }),
            "Unsupported netlist format: looks like text beginning \"x\"; supported: CSV "
            "(.csv), Protel2 Netlist, KiCad S-expression Netlist, KiCad XML Netlist, Altium "
            "Multi-Wire Netlist, ACCEL_ASCII Netlist, EDIF Netlist, IPC-D-356 Netlist, gEDA PCB "
            "Netlist, Eagle Schematic");
  EXPECT_THROW(parse_netlist(fixture("missing.net")), FileNotFoundError);
}

TEST(NetlistDispatch, WithOnlyTheProtel2Reader) {
  // The plain configuration: only the Protel2 reader is registered.
  auto entries = parser::list_parsers();
  parser::clear_registry();
  for (const auto& e : entries) {
    if (e.name == "Protel2 Netlist") parser::register_parser(e);
  }
  EXPECT_EQ(error_of([] { parse_netlist(temp_file("n.txt", "x")); }),
            "Unsupported netlist format: looks like text beginning \"x\"; supported: CSV "
            "(.csv), Protel2 Netlist");
  // Readers are chosen by content: without the KiCad readers, KiCad files
  // are refused by what they look like, not by the last reader's error.
  EXPECT_TRUE(error_of([] { parse_netlist(fixture("kicad8.net")); })
                  .starts_with("Unsupported netlist format: looks like text beginning "
                               "\"(export\"; supported: CSV (.csv), Protel2 Netlist"));
  EXPECT_TRUE(error_of([] { parse_netlist(fixture("kicad_xml.net")); })
                  .starts_with("Unsupported netlist format: looks like an XML document with "
                               "root <export>; supported: CSV (.csv), Protel2 Netlist"));
  EXPECT_EQ(parse_netlist(fixture("altium.NET")).format_detected, "protel2");
  parser::clear_registry();
  parser::register_builtin_parsers();
}

TEST(CrossCheck, BomAgainstNetlist) {
  NetlistParseResult n;
  n.connections = {{"N1", "R2", "1", "", ""},
                   {"SYNC_IN", "U1", "3", "", ""},
                   {"OPEN_DRAIN_OUT", "U1", "4", "", ""},
                   {"SYNC_IN", "U1", "3", "", ""}};
  std::vector<BOMComponent> bom = {{"R1"}, {"R2"}};
  ValidationResult v = validate_bom_netlist(bom, n);
  EXPECT_FALSE(v.is_valid);
  EXPECT_EQ(v.unconnected_components, Strings{"R1"});
  EXPECT_EQ(v.missing_bom_components, Strings{"U1"});
  EXPECT_EQ(v.warnings, (Strings{"Component R1 in BOM but not connected in netlist",
                                 "Component U1 in netlist but not found in BOM"}));
  EXPECT_EQ(v.floating_pins, (Strings{"U1:3", "U1:4"}));
  std::vector<BomEntry> type_a = {{"R2"}, {"U1"}};
  EXPECT_TRUE(validate_bom_netlist(type_a, n).is_valid);  // floating pins do not count
}

TEST(NetlistEnums, Texts) {
  EXPECT_EQ(to_string(PinTypeEnum::BIDIRECTIONAL), "Bidirectional");
  EXPECT_EQ(to_string(PinTypeEnum::UNKNOWN), "");
  EXPECT_EQ(pin_type_enum_from_string("Power"), PinTypeEnum::POWER);
  EXPECT_EQ(to_string(NetlistFormatEnum::KICAD_XML), "kicad_xml");
  EXPECT_EQ(netlist_format_from_string("unknown"), NetlistFormatEnum::UNKNOWN);
  EXPECT_FALSE(netlist_format_from_string("protel").has_value());
}

}  // namespace
}  // namespace ondrava
