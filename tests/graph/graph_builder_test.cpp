#include "engine/graph/graph_builder.h"

#include <gtest/gtest.h>

#include "graph/graph_fixture.h"

namespace ondrava {
namespace {

using testing::graph_of;
using testing::Part;
using Ids = std::vector<std::string>;

TEST(IsPowerNet, NamesAndRules) {
  struct Case {
    const char* name;
    bool power;
  };
  const Case cases[] = {
      {"GND", true},           {"gnd", true},      {"Gnd", true},    {"VOUT", true},
      {"GNDA", true},          {"VCCIO", false},   {"VCC_IO", true}, {"VDD1", true},
      {"GND2", true},          {"AVDD_1V8", true}, {"VBAT", false},  {"VDC", false},
      {"BATT", false},         {"VREF1", true},    {"3V3", true},    {"5V0", true},
      {"-RESET", true},        {"+3.3V", true},    {"-12V", true},   {"+", true},
      {"VREF10", true},        {"VREF100", false}, {"SDA", false},   {"", false},
      {"NET-(U1-VDD)", false}, {"VCC3V3X", true},  {"V1", true},     {"1V", true},
      {"GNDX", false},         {"SIGNAL", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_power_net(c.name), c.power) << c.name;
  }
}

TEST(TypeAGraph, NodesEdgesAndAttributes) {
  auto g = graph_of({
      {"U1",
       "AMS1117-3.3",
       "Regulator_Linear:AMS1117-3.3",
       {{"GND", "GND"}, {"+3V3", "VO"}, {"VIN", "VI"}},
       "SOT-223"},
      {"C1", "10u", "Device:C", {{"+3V3"}, {"GND"}}},
  });
  EXPECT_EQ(get_component_nodes(g), (Ids{"comp:U1", "comp:C1"}));
  EXPECT_EQ(get_net_nodes(g), (Ids{"net:GND", "net:+3V3", "net:VIN"}));
  EXPECT_EQ(get_power_net_nodes(g), (Ids{"net:GND", "net:+3V3", "net:VIN"}));
  EXPECT_EQ(g.node_attr("comp:U1", "node_type"), "component");
  EXPECT_EQ(g.node_attr("comp:U1", "lib_id"), "Regulator_Linear:AMS1117-3.3");
  EXPECT_EQ(g.node_attr("comp:U1", "footprint"), "SOT-223");
  EXPECT_EQ(g.node_attr("comp:U1", "part_number", "absent"), "");
  EXPECT_EQ(g.node_attr("comp:U1", "input_type", "absent"), "absent");
  EXPECT_EQ(g.node_attr("net:+3V3", "net_name"), "+3V3");
  EXPECT_EQ(g.node_attr("net:+3V3", "is_power"), "true");
  EXPECT_EQ(g.edge_attr("comp:U1", "net:VIN", "pin_name"), "VI");
  EXPECT_EQ(g.edge_attr("comp:U1", "net:VIN", "pin_number"), "3");
  EXPECT_EQ(g.edge_attr("comp:U1", "net:VIN", "net_name"), "VIN");
  EXPECT_EQ(get_neighbors_of_type(g, "comp:U1", "net"), (Ids{"net:GND", "net:+3V3", "net:VIN"}));
  EXPECT_EQ(get_neighbors_of_type(g, "net:GND", "component"), (Ids{"comp:U1", "comp:C1"}));
  EXPECT_TRUE(get_neighbors_of_type(g, "comp:absent", "net").empty());
  EXPECT_EQ(get_connected_components(g, "comp:C1"), (Ids{"comp:U1"}));
}

TEST(TypeAGraph, PinsWithoutAComponentAddNothing) {
  SchematicData s = testing::schematic_of({{"R1", "1k", "Device:R", {{"A"}, {"B"}}}});
  s.nets[0].pins.emplace_back("R99", "1");
  s.nets.push_back({.name = "ONLY_GHOSTS", .pins = {{"R98", "1"}}});
  auto g = build_circuit_graph(s);
  EXPECT_EQ(get_component_nodes(g), (Ids{"comp:R1"}));
  EXPECT_EQ(g.edge_count(), 2u);
  // The net itself is still a node.
  EXPECT_TRUE(g.contains("net:ONLY_GHOSTS"));
}

TEST(TypeAGraph, TwoPinsOnOneNetGiveOneEdgeWithTheLaterPin) {
  auto g = graph_of({{"U1", "x", "x:x", {{"GND", "GND1", "4"}, {"GND", "GND2", "9"}}}});
  EXPECT_EQ(g.edge_count(), 1u);
  EXPECT_EQ(g.edge_attr("comp:U1", "net:GND", "pin_number"), "9");
  EXPECT_EQ(g.edge_attr("comp:U1", "net:GND", "pin_name"), "GND2");
}

TEST(TypeAGraph, UnitsOfOneReferenceShareANodeNamedByTheFirstEntry) {
  SchematicData s = testing::schematic_of({
      {"U1", "74HC00", "74xx:74HC00", {{"A", "1A", "1"}}, "DIP-14"},
      {"R1", "1k", "Device:R", {{"A"}, {"B"}}},
      {"U1", "74HC00B", "74xx:74HC00", {{"B", "2A", "4"}}, "SOIC-14"},
  });
  auto g = build_circuit_graph(s);
  EXPECT_EQ(get_component_nodes(g), (Ids{"comp:U1", "comp:R1"}));
  EXPECT_EQ(g.node_attr("comp:U1", "value"), "74HC00B");
  EXPECT_EQ(g.node_attr("comp:U1", "footprint"), "SOIC-14");
  EXPECT_EQ(g.edge_attr("comp:U1", "net:A", "pin_name"), "1A");
  // Pin names come from the first entry only, which has no pin 4.
  EXPECT_TRUE(g.has_edge("comp:U1", "net:B"));
  EXPECT_EQ(g.edge_attr("comp:U1", "net:B", "pin_name", "absent"), "");
}

TEST(TypeAGraph, BomEntriesReplaceFootprintEvenWhenEmpty) {
  SchematicData s = testing::schematic_of({
      {"C1", "100n", "Device:C", {{"A"}}, "C_0402"},
      {"C2", "1u", "Device:C", {{"A"}}, "C_0603"},
  });
  std::vector<BomEntry> bom{
      {.reference = "C1", .footprint = "old", .part_number = "OLD"},
      {.reference = "C1", .footprint = "", .part_number = "GRM155", .manufacturer = "Murata"},
  };
  auto g = build_circuit_graph(s, bom);
  EXPECT_EQ(g.node_attr("comp:C1", "footprint", "absent"), "");
  EXPECT_EQ(g.node_attr("comp:C1", "part_number"), "GRM155");
  EXPECT_EQ(g.node_attr("comp:C1", "manufacturer"), "Murata");
  EXPECT_EQ(g.node_attr("comp:C2", "footprint"), "C_0603");
  EXPECT_EQ(g.node_attr("comp:C2", "part_number", "absent"), "");
}

TEST(TypeAGraph, AComponentWithoutPinsIsAnIsolatedNode) {
  auto g = graph_of({{"H1", "MountingHole", "Mechanical:MountingHole", {}}});
  EXPECT_EQ(get_component_nodes(g), (Ids{"comp:H1"}));
  EXPECT_TRUE(g.adjacent(*g.find_node("comp:H1")).empty());
}

// Net merging: automatic names meet power symbols and labels at wire ends.
TEST(TypeAGraph, AutomaticNetsTakePowerSymbolAndLabelNames) {
  SchematicData s;
  s.components.push_back({.reference = "R1",
                          .value = "1k",
                          .lib_id = "Device:R",
                          .pins = {{.number = "1"}, {.number = "2"}}});
  s.components.push_back({.reference = "R2",
                          .value = "1k",
                          .lib_id = "Device:R",
                          .pins = {{.number = "1"}, {.number = "2"}}});
  // Net-1 touches a +5V symbol; Net-2 touches +5V and a label SENSE; Net-3 and
  // Net-4 are two wire groups both labelled SDA.
  s.nets = {
      {.name = "Net-1", .pins = {{"R1", "1"}}, .wire_segments = {{{0, 0}, {10, 0}}}},
      {.name = "Net-2", .pins = {{"R1", "2"}}, .wire_segments = {{{20, 0}, {30.00001, 0}}}},
      {.name = "Net-3", .pins = {{"R2", "1"}}, .wire_segments = {{{40, 0}, {50, 0}}}},
      {.name = "Net-4", .pins = {{"R2", "2"}}, .wire_segments = {{{60, 0}, {70, 0}}}},
  };
  s.power_flags = {{.name = "+5V", .position = {10, 0}}, {.name = "+5V", .position = {20, 0}}};
  s.labels = {{.name = "SENSE", .position = {30, 0}},
              {.name = "SDA", .position = {40, 0}},
              {.name = "SDA", .position = {70, 0}}};
  auto g = build_circuit_graph(s);
  EXPECT_EQ(get_net_nodes(g), (Ids{"net:+5V", "net:SENSE", "net:SDA"}));
  EXPECT_TRUE(g.has_edge("comp:R1", "net:+5V"));
  EXPECT_TRUE(g.has_edge("comp:R1", "net:SENSE"));  // the label wins over the symbol
  EXPECT_EQ(g.edge_attr("comp:R1", "net:SENSE", "net_name"), "SENSE");
  EXPECT_EQ(get_neighbors_of_type(g, "net:SDA", "component"), (Ids{"comp:R2"}));
  EXPECT_EQ(g.edge_count(), 3u);  // R2's two pins meet on SDA: one edge
}

// Regression: KiCad's PWR_FLAG is a power-marked symbol placed on driven
// rails; taken as a net name it merged GND and the motor supply of a real
// design into one net called PWR_FLAG.
TEST(TypeAGraph, PowerFlagSymbolsNameNoNet) {
  SchematicData s;
  s.components.push_back(
      {.reference = "C1", .lib_id = "Device:C", .pins = {{.number = "1"}, {.number = "2"}}});
  s.nets = {
      {.name = "GND", .pins = {{"C1", "1"}}, .wire_segments = {{{0, 0}, {5, 0}}}},
      {.name = "Vmot", .pins = {{"C1", "2"}}, .wire_segments = {{{0, 9}, {5, 9}}}},
  };
  s.power_flags = {{.name = "GND", .position = {0, 0}},
                   {.name = "Vmot", .position = {0, 9}},
                   {.name = "PWR_FLAG", .position = {5, 0}},
                   {.name = "PWR_FLAG", .position = {5, 9}}};
  auto g = build_circuit_graph(s);
  EXPECT_EQ(get_net_nodes(g), (Ids{"net:GND", "net:Vmot"}));
  EXPECT_TRUE(g.has_edge("comp:C1", "net:GND"));
  EXPECT_TRUE(g.has_edge("comp:C1", "net:Vmot"));
}

// Every sheet has its own coordinates: a supply symbol on one sheet at the
// position of a ground wire end on another must not rename the ground net.
TEST(TypeAGraph, PositionsMeetOnlyOnTheirOwnSheet) {
  SchematicData s;
  s.components.push_back({.reference = "C1", .pins = {{.number = "1"}, {.number = "2"}}});
  s.nets = {
      {.name = "GND", .pins = {{"C1", "1"}}, .wire_segments = {{{0, 0}, {5, 0}, 0}}},
      {.name = "Net-1", .pins = {{"C1", "2"}}, .wire_segments = {{{0, 9}, {5, 9}, 0}}},
  };
  s.power_flags = {{.name = "GND", .position = {0, 0}, .sheet = 0},
                   {.name = "+3.3VP", .position = {5, 0}, .sheet = 1}};
  s.labels = {{.name = "XTAL", .position = {5, 9}, .sheet = 2}};
  auto g = build_circuit_graph(s);
  EXPECT_EQ(get_net_nodes(g), (Ids{"net:GND", "net:Net-1"}));
  EXPECT_TRUE(g.has_edge("comp:C1", "net:GND"));
  EXPECT_TRUE(g.has_edge("comp:C1", "net:Net-1"));
}

TEST(TypeAGraph, NamedNetsJoinTheirLabelsAndTheLastNameWins) {
  SchematicData s;
  s.components.push_back({.reference = "R1", .pins = {{.number = "1"}, {.number = "2"}}});
  // A net read as "VCC" that also touches a GND power symbol: listed under VCC
  // (a label) after GND (a symbol), so VCC, collected later, wins.
  s.nets = {
      {.name = "VCC", .pins = {{"R1", "1"}}, .wire_segments = {{{0, 0}, {5, 0}}}},
      {.name = "OTHER", .pins = {{"R1", "2"}}, .wire_segments = {{{9, 9}, {9, 10}}}},
  };
  s.power_flags = {{.name = "GND", .position = {5, 0}}};
  s.labels = {{.name = "VCC", .position = {100, 100}}};
  auto g = build_circuit_graph(s);
  EXPECT_EQ(get_net_nodes(g), (Ids{"net:VCC", "net:OTHER"}));
}

TEST(TypeBGraph, BomThenNetlistOnlyReferences) {
  BOMParseResult bom;
  bom.components = {
      {.reference = "R1",
       .value = "10k",
       .footprint = "0402",
       .manufacturer = "Yageo",
       .mpn = "RC0402",
       .category = "Resistor"},
      {.reference = "C9", .value = "1u", .category = "Capacitor"},
      {.reference = "R1", .value = "22k", .category = "Resistor"},
  };
  NetlistParseResult nl;
  nl.connections = {
      {.net_name = "VCC", .reference = "U1", .pin = "1", .pin_name = "VDD"},
      {.net_name = "VCC", .reference = "R1", .pin = "1"},
      {.net_name = "SDA", .reference = "R1", .pin = "2"},
      {.net_name = "STRAY", .reference = "U1", .pin = "7", .pin_name = "PA0"},
  };
  nl.nets["VCC"] = {nl.connections[0], nl.connections[1]};
  nl.nets["SDA"] = {nl.connections[2]};
  auto g = build_circuit_graph_type_b(bom, nl);
  EXPECT_EQ(get_component_nodes(g), (Ids{"comp:R1", "comp:C9", "comp:U1"}));
  EXPECT_EQ(get_net_nodes(g), (Ids{"net:VCC", "net:SDA", "net:STRAY"}));
  EXPECT_EQ(g.node_attr("comp:R1", "value"), "22k");  // the later BOM row wins
  EXPECT_EQ(g.node_attr("comp:R1", "footprint", "absent"), "");
  EXPECT_EQ(g.node_attr("comp:R1", "input_type"), "B");
  EXPECT_EQ(g.node_attr("comp:R1", "lib_id", "absent"), "");
  EXPECT_EQ(g.node_attr("comp:C9", "category"), "Capacitor");
  EXPECT_TRUE(g.adjacent(*g.find_node("comp:C9")).empty());
  EXPECT_EQ(g.node_attr("comp:U1", "value", "absent"), "");
  EXPECT_EQ(g.node_attr("net:STRAY", "input_type"), "B");
  EXPECT_EQ(g.node_attr("net:VCC", "is_power"), "true");
  EXPECT_EQ(g.edge_attr("comp:U1", "net:VCC", "pin_name"), "VDD");
  EXPECT_EQ(g.edge_attr("comp:U1", "net:STRAY", "pin_number"), "7");
}

TEST(TypeBGraph, EmptyInputsGiveAnEmptyGraph) {
  auto g = build_circuit_graph_type_b({}, {});
  EXPECT_EQ(g.node_count(), 0u);
  auto a = build_circuit_graph(SchematicData{});
  EXPECT_EQ(a.node_count(), 0u);
}

}  // namespace
}  // namespace ondrava
