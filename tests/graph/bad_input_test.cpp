// Degenerate and oversized designs: every stage answers without crashing, and
// path lists stay cut to their fixed lengths however large a net grows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/graph/graph_analysis.h"
#include "engine/graph/graph_builder.h"
#include "engine/graph/topology_classifier.h"
#include "graph/graph_fixture.h"
#include "support/knowledge.h"

namespace ondrava {
namespace {

using testing::Part;
using testing::schematic_of;

void classify_all(const CircuitGraph& g) {
  for (const std::string& node : get_component_nodes(g)) {
    const auto n = *g.find_node(node);
    classify_component(g, testing::source_words(), node, g.node_attr(n, "reference"),
                       g.node_attr(n, "value"), g.node_attr(n, "lib_id"),
                       g.node_attr(n, "footprint"));
  }
}

TEST(BadInput, EmptyDesign) {
  const auto g = build_circuit_graph(SchematicData{});
  const auto r = analyze_circuit(g, testing::source_words());
  EXPECT_TRUE(r.power_paths.empty() && r.signal_paths.empty() && r.protection_paths.empty() &&
              r.role_estimations.empty() && r.protection_gaps.empty() && r.power_rails.empty());
}

TEST(BadInput, ComponentOnFiveThousandNets) {
  std::vector<Part> parts{{"U1", "STM32", "MCU:STM32", {}}};
  for (int i = 0; i < 5000; ++i) {
    const std::string net = "N" + std::to_string(i);
    parts[0].pins.push_back({net, "P" + std::to_string(i)});
    parts.push_back({"R" + std::to_string(i), "1k", "Device:R", {{net}, {"GND"}}});
  }
  const auto g = testing::graph_of(parts);
  const auto r = analyze_circuit(g, testing::source_words());
  EXPECT_EQ(r.signal_paths.size(), 5000u);
  EXPECT_EQ(r.signal_paths.back().description, "U1.P4999 → N4999 → R4999(1k)");
  EXPECT_EQ(r.role_estimations.size(), 5001u);
  EXPECT_EQ(to_string(r.role_estimations[1].role), "PullDown");
  EXPECT_EQ(get_connected_components(g, "comp:U1").size(), 5000u);
  classify_all(g);
}

TEST(BadInput, NetWithTenThousandPins) {
  std::vector<Part> parts{{"D1", "ESD", "Power_Protection:TVS", {{"+3V3"}, {"GND"}}},
                          {"U1",
                           "AMS1117",
                           "Regulator_Linear:AMS1117",
                           {{"VIN", "VI"}, {"+3V3", "VO"}, {"GND", "GND"}}}};
  for (int i = 0; i < 10000; ++i) {
    parts.push_back({"C" + std::to_string(i), "100n", "Device:C", {{"+3V3"}, {"GND"}}});
  }
  const auto g = testing::graph_of(parts);
  ASSERT_EQ(g.adjacent(*g.find_node("net:GND")).size(), 10002u);
  const auto r = analyze_circuit(g, testing::source_words());
  ASSERT_EQ(r.power_paths.size(), 1u);
  EXPECT_EQ(r.power_paths[0].nodes.size(), 3u + 5u);
  ASSERT_EQ(r.protection_paths.size(), 1u);
  EXPECT_EQ(r.protection_paths[0].description, "D1(ESD, tvs) protects +3V3 → U1, C0, C1");
  EXPECT_EQ(r.role_estimations.back().reason, "Capacitor between +3V3 and GND: decoupling");
  classify_all(g);
  EXPECT_EQ(classify_capacitor_context(g, "comp:C5", "C5", "Device:C"), "decoupling");
}

TEST(BadInput, RepeatedReferencesAndEmptyNames) {
  std::vector<Part> parts;
  for (int i = 0; i < 200; ++i) parts.push_back({"R1", std::to_string(i), "Device:R", {{"A"}}});
  parts.push_back({"", "", "", {{""}, {""}}});
  parts.push_back({"", "x", "", {{"B"}}});
  SchematicData s = schematic_of(parts);
  s.labels.push_back({.name = ""});
  s.power_flags.push_back({.name = ""});
  const auto g = build_circuit_graph(s, {{.reference = ""}, {.reference = "R1"}});
  EXPECT_EQ(get_component_nodes(g), (std::vector<std::string>{"comp:R1", "comp:"}));
  EXPECT_EQ(g.node_attr("comp:R1", "value"), "199");
  EXPECT_TRUE(g.has_edge("comp:", "net:"));
  const auto r = analyze_circuit(g, testing::source_words());
  ASSERT_EQ(r.role_estimations.size(), 2u);
  EXPECT_EQ(r.role_estimations[1].reason, "Role could not be determined for  ()");
  classify_all(g);
}

TEST(BadInput, OddCoordinatesMatchNothing) {
  SchematicData s = schematic_of({{"R1", "1k", "Device:R", {{"Net-1"}}}});
  const double inf = std::numeric_limits<double>::infinity();
  s.nets[0].wire_segments = {{{inf, 0}, {std::nan(""), 1e300}}};
  s.power_flags = {{.name = "VCC", .position = {inf, 0}}};
  s.labels = {{.name = "L", .position = {std::nan(""), 1e300}}};
  const auto g = build_circuit_graph(s);
  EXPECT_TRUE(g.contains("net:Net-1"));
}

}  // namespace
}  // namespace ondrava
