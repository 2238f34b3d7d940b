/*
 * Fixes the exact output of the power, signal and protection analyses and of analyze_circuit on
 * small designs from graph_of, down to node lists and description strings. Nets enter each graph
 * in order of first use in the Part list, and path order, node order and a regulator's chosen
 * output all depend on that order. Power analyses also take testing::source_words(), while the
 * signal and protection analyses read only the graph.
 */
#include <gtest/gtest.h>

#include "engine/graph/graph_analysis.h"
#include "engine/graph/power_graph.h"
#include "engine/graph/protection_graph.h"
#include "engine/graph/signal_graph.h"
#include "graph/graph_fixture.h"
#include "support/knowledge.h"

namespace ondrava {
namespace {

using testing::graph_of;
using testing::Part;
using Ids = std::vector<std::string>;

// A 1k resistor standing as a load, with pin 1 on the given net and pin 2 on GND; for example,
// load("R3", "+3V3") puts R3 between +3V3 and GND.
Part load(const std::string& ref, const std::string& net) {
  return {ref, "1k", "Device:R", {{net}, {"GND"}}};
}

TEST(PowerPaths, RegulatorByPinNamesWithFiveLoadsAtMost) {
  std::vector<Part> parts{{"U1",
                           "AMS1117-3.3",
                           "Regulator_Linear:AMS1117-3.3",
                           {{"+12V", "VIN"}, {"GND", "GND"}, {"+3V3", "VOUT"}}}};
  // Seven loads, two more than the path keeps: nodes and description stop at R5, so R6 and R7 show
  // the cap of five.
  for (int i = 1; i <= 7; ++i) parts.push_back(load("R" + std::to_string(i), "+3V3"));
  const auto paths = analyze_power_paths(graph_of(parts), testing::source_words());
  ASSERT_EQ(paths.size(), 1u);  // no rail path for +12V (on the path) or +3V3
  const PathResult& p = paths[0];
  EXPECT_EQ(p.path_type, PathType::POWER);
  EXPECT_EQ(p.nodes, (Ids{"net:+12V", "comp:U1", "net:+3V3", "comp:R1", "comp:R2", "comp:R3",
                          "comp:R4", "comp:R5"}));
  EXPECT_EQ(p.description, "+12V → U1(AMS1117-3.3) → +3V3 rail → loads: R1, R2, R3, R4, R5");
  EXPECT_EQ(p.start_node, "+12V");
  EXPECT_EQ(p.end_node, "+3V3");
  EXPECT_EQ(p.rail_name, "+3V3");
}

TEST(PowerPaths, WithoutPinNamesTheFirstSuitableNetIsTheOutput) {
  // Type B: no pin names. EN comes first and becomes the output.
  auto g = graph_of({{"U1", "TPS54202", "", {{"EN"}, {"VIN"}, {"+3V3"}}}});
  auto paths = analyze_power_paths(g, testing::source_words());
  ASSERT_GE(paths.size(), 1u);
  EXPECT_EQ(paths[0].description, "VIN → U1(TPS54202) → EN rail → loads: ");
  EXPECT_EQ(paths[0].nodes, (Ids{"net:VIN", "comp:U1", "net:EN"}));
  // +3V3 has only the regulator on it: a component, so it gets a rail path.
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[1].description, "+3V3 rail → loads: U1");
  EXPECT_EQ(paths[1].end_node, "loads");

  // Ground nets only and one non-input net: that net is the output, input "?".
  paths = analyze_power_paths(graph_of({{"U2", "LDO", "", {{"GND"}, {"AGND"}, {"RAIL"}}}}),
                              testing::source_words());
  // With GND and AGND set aside, RAIL is left as the output. With no input net, start_node is "?"
  // and nodes begin at the component instead of a net.
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].start_node, "?");
  EXPECT_EQ(paths[0].nodes, (Ids{"comp:U2", "net:RAIL"}));
  EXPECT_EQ(paths[0].description, "? → U2(LDO) → RAIL rail → loads: ");
}

TEST(PowerPaths, RailPathsSkipGroundAndEmptyRails) {
  CircuitGraph g = graph_of({load("R1", "VCC"), load("R2", "+5V")});
  // VDD is a power net with no edges, so it is an empty rail: it gets no path but still counts in
  // get_power_rails.
  g.add_node("net:VDD", {{"node_type", "net"}, {"net_name", "VDD"}, {"is_power", "true"}});
  const auto paths = analyze_power_paths(g, testing::source_words());
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].description, "VCC rail → loads: R1");
  EXPECT_EQ(paths[0].nodes, (Ids{"net:VCC", "comp:R1"}));
  EXPECT_EQ(paths[1].rail_name, "+5V");
  // Paths follow net order, so VCC comes first, while the rail list is sorted by name ('+' before
  // letters), includes the edgeless VDD and leaves GND out.
  EXPECT_EQ(get_power_rails(g, testing::source_words()), (Ids{"+5V", "VCC", "VDD"}));
}

TEST(SignalPaths, MicrocontrollerPinsWithBusTypes) {
  auto g = graph_of({
      {"U1",
       "STM32F103",
       "MCU_ST:STM32F103",
       {{"I2C_SDA", "PB7"}, {"+3V3", "VDD"}, {"LONELY", "PA1"}, {"CLKNET", "PA8"}}},
      {"R1", "4k7", "Device:R", {{"I2C_SDA"}, {"+3V3"}}},
      {"U2", "", "Sensor:BME280", {{"I2C_SDA", "SDI"}}},
      {"Y1", "", "Device:Crystal", {{"CLKNET"}}},
  });
  // Only two of U1's four nets give paths: LONELY carries no other part, and +3V3 gives none
  // although R1 sits on it.
  const auto paths = analyze_signal_paths(g);
  ASSERT_EQ(paths.size(), 2u);
  // Format is the bus tag in brackets, then reference.pin name, then the net, then the other
  // parts, each with its value in parentheses when it has one. U2's empty value leaves it bare,
  // and end_node keeps references only.
  EXPECT_EQ(paths[0].description, "[I2C] U1.PB7 → I2C_SDA → R1(4k7), U2");
  EXPECT_EQ(paths[0].start_node, "U1.PB7");
  EXPECT_EQ(paths[0].end_node, "R1, U2");
  EXPECT_EQ(paths[0].bus_type, "I2C");
  EXPECT_EQ(paths[0].nodes, (Ids{"comp:U1", "net:I2C_SDA", "comp:R1", "comp:U2"}));
  EXPECT_EQ(paths[1].description, "U1.PA8 → CLKNET → Y1");
  EXPECT_EQ(paths[1].bus_type, "");
}

TEST(SignalPaths, TransceiverBusNetsEvenWithoutOtherComponents) {
  auto g = graph_of({
      {"U3", "SN65HVD230", "Interface_CAN_LIN:SN65HVD230", {{"CANH"}, {"CAN_TX", "D"}, {"X"}}},
  });
  // U3 is alone on every net, yet CANH and CAN_TX still give paths by their names, with end_node
  // falling back to the net name. X matches no bus and gives none.
  const auto paths = analyze_signal_paths(g);
  ASSERT_EQ(paths.size(), 2u);
  // The pin name as written, empty here.
  EXPECT_EQ(paths[0].description, "[CAN] U3. → CANH");
  EXPECT_EQ(paths[0].end_node, "CANH");
  EXPECT_EQ(paths[0].start_node, "U3.");
  EXPECT_EQ(paths[0].nodes, (Ids{"comp:U3", "net:CANH"}));
  // CAN_TX is reported as UART: the UART row comes first.
  EXPECT_EQ(paths[1].bus_type, "UART");
}

TEST(SignalPaths, BusRecognitionOrder) {
  struct Case {
    const char* pin;
    const char* net;
    const char* bus;
  };
  const Case cases[] = {
      {"", "CAN_TX", "UART"}, {"PA4", "FLASH_CS", "SPI"}, {"", "USB_DP", "USB"},
      {"SWDIO", "X", "JTAG"}, {"TX", "SDA", "I2C"},       {"", "ADDRESS", "SPI"},
      {"pa0", "net1", ""},    {"d+", "", "USB"},
  };
  // Rows read (pin, net, expected bus). Pin TX on net SDA gives I2C, and SWDIO decides JTAG while
  // its net X names no bus. Lowercase pa0 gives nothing while d+ gives USB. The streamed pin and
  // net identify a failing row.
  for (const auto& c : cases) EXPECT_EQ(detect_bus_type(c.pin, c.net), c.bus) << c.pin << c.net;
}

TEST(ProtectionPaths, DevicesDiodesAndGaps) {
  auto g = graph_of({
      {"D1", "SMAJ5.0A", "Device:D_TVS", {{"DATA"}, {"AGND"}}},
      {"U1", "", "x:x", {{"DATA"}}},
      {"F1", "", "x:x", {{"VIN"}, {"GND"}}},
      {"FID1", "", "Fiducial", {{"NC"}}},
      {"FB1", "", "Ferrite", {{"VBUS"}}},
      {"D2", "SS14", "Device:D_Schottky", {{"+12V"}, {"VBUS"}, {"X"}}},
      {"C1", "", "Device:C", {{"D+"}, {"D-"}, {"+24V"}}},
  });
  const auto [paths, gaps] = analyze_protection_paths(g);
  std::vector<std::string> descriptions;
  for (const auto& p : paths) descriptions.push_back(p.description);
  // One entry per device and per net it touches, naming the other parts on that net. F1's GND
  // gives no entry while D1's AGND does. FID1 counts as a fuse by reference, and FB1 appears only
  // as a protected part. D2's reverse-protection entry follows its net entries.
  EXPECT_EQ(descriptions, (Ids{
                              "D1(SMAJ5.0A, tvs) protects DATA → U1",
                              "D1(SMAJ5.0A, tvs) protects AGND → ",
                              "F1(, fuse) protects VIN → ",
                              "FID1(, fuse) protects NC → ",
                              "D2(SS14, diode_protection) protects VBUS → FB1",
                              "D2(SS14, diode_protection) protects +12V → ",
                              "D2(SS14, diode_protection) protects X → ",
                              "D2 (reverse protection diode) on +12V",
                          }));
  EXPECT_EQ(paths[0].nodes, (Ids{"comp:D1", "net:DATA", "comp:U1"}));
  EXPECT_EQ(paths[0].protected_net, "DATA");
  // A Type A component meets its nets in net-list order: VBUS (first used by
  // FB1) before +12V, so +12V is the last input rail.
  EXPECT_EQ(paths[7].nodes, (Ids{"comp:D2", "net:VBUS", "net:+12V", "net:X"}));
  EXPECT_EQ(paths[7].end_node, "+12V");
  // +24V precedes D+ and D- although C1 meets D+ first, so rail gaps come before USB-line gaps.
  // VIN, VBUS and +12V each carry a device and give no gap.
  ASSERT_EQ(gaps.size(), 3u);
  EXPECT_EQ(gaps[0].net_name, "+24V");
  EXPECT_EQ(gaps[0].expected_protection, "TVS or fuse");
  EXPECT_EQ(gaps[0].reason, "Power input rail '+24V' has no detected protection device");
  EXPECT_EQ(gaps[1].net_name, "D+");
  EXPECT_EQ(gaps[1].expected_protection, "ESD protection");
  EXPECT_EQ(gaps[1].reason, "USB data line 'D+' has no detected ESD protection");
  EXPECT_EQ(gaps[2].net_name, "D-");
}

TEST(ProtectionPaths, UnprotectedInputRailAndVdcNeverAGap) {
  // Both rails lack protection, but only VIN is reported; VDC gives no gap here.
  auto [paths, gaps] = analyze_protection_paths(graph_of({load("R1", "VIN"), load("R2", "VDC")}));
  EXPECT_TRUE(paths.empty());
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].reason, "Power input rail 'VIN' has no detected protection device");
}

TEST(ProtectionPaths, DeviceTypes) {
  EXPECT_EQ(protection_device_type("U1", "Power_Protection:ESD5Z", ""), "tvs");
  EXPECT_EQ(protection_device_type("F2", "", "PTC 500mA"), "fuse");
  EXPECT_EQ(protection_device_type("D4", "", "BAT54S"), "diode_protection");
  EXPECT_EQ(protection_device_type("FID1", "", ""), "fuse");
  EXPECT_FALSE(protection_device_type("FB1", "", "").has_value());
  // FB1 gets no type while FID1 and F2 do, and lowercase f1 also gets none, so the reference test
  // is case-sensitive.
  EXPECT_FALSE(protection_device_type("f1", "", "").has_value());
}

TEST(AnalyzeCircuit, FillsAllSixFields) {
  auto g = graph_of({
      {"U1", "AMS1117", "Regulator_Linear:AMS1117", {{"VIN", "VI"}, {"+3V3", "VO"}, {"GND"}}},
      {"U2", "", "MCU:STM32", {{"SDA", "PB7"}, {"+3V3"}}},
      {"R1", "4k7", "Device:R", {{"SDA"}, {"+3V3"}}},
  });
  // Expected results are one power path (VIN through U1 to +3V3), one signal path on SDA, no
  // protection paths, one gap for the unprotected VIN, one role per part, and rails sorted by name
  // without GND.
  const auto r = analyze_circuit(g, testing::source_words());
  EXPECT_EQ(r.power_paths.size(), 1u);
  EXPECT_EQ(r.signal_paths.size(), 1u);
  EXPECT_TRUE(r.protection_paths.empty());
  EXPECT_EQ(r.protection_gaps.size(), 1u);
  EXPECT_EQ(r.role_estimations.size(), 3u);
  EXPECT_EQ(r.power_rails, (Ids{"+3V3", "VIN"}));
}

}  // namespace
}  // namespace ondrava
