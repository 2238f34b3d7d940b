// The bundled demo design: every connection drawn in the schematic is read as
// intended, and the parts whose role matters to the DFMEA are recognised.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "engine/models/circuit.h"
#include "engine/pipeline.h"
#include "support/knowledge.h"

namespace ondrava {
namespace {

std::filesystem::path demo_schematic() {
  return std::filesystem::path(ONDRAVA_SOURCE_DIR) / "examples" / "sensor-node" /
         "sensor-node.kicad_sch";
}

// Net name -> "REF.PIN" of every pin on it, as drawn.
const std::map<std::string, std::set<std::string>>& intended_nets() {
  static const std::map<std::string, std::set<std::string>> nets = [] {
    const char* table[] = {
        "VIN: J1.1 F1.1",
        "VIN_FUSED: F1.2 D1.1 D2.2",
        "+12V: D2.1 C1.1 C2.1 R1.1 U1.3",
        "BUCK_EN: R1.2 U1.2",
        "BUCK_BST: U1.6 C3.1",
        "BUCK_SW: U1.5 C3.2 L1.1",
        "+3V3: U1.1 L1.2 C4.1 C5.1 U2.1 U2.5 U2.17 C6.1 C7.1 C8.1 C9.1 R3.1 R4.1 R5.1 U3.5 "
        "C13.1 J3.1 R8.1",
        "GND: J1.2 D1.2 C1.2 C2.2 U1.4 C4.2 C5.2 U2.16 U2.32 C6.2 C7.2 C8.2 C9.2 C10.2 R2.2 "
        "C11.2 C12.2 U3.2 U3.4 C13.2 J2.5 J2.6 U4.2 R7.2 J3.5 D3.1 D4.1",
        "NRST: U2.4 C10.1 J3.4",
        "BOOT0: U2.31 R2.1",
        "OSC_IN: U2.2 Y1.1 C11.1",
        "OSC_OUT: U2.3 Y1.2 C12.1",
        "TEMP_ALERT: U2.6 R5.2 U3.3",
        "LED_STATUS: U2.11 R9.1",
        "LED_STATUS_R: R9.2 D4.2",
        "LED_PWR: R8.2 D3.2",
        "VBUS: J2.1 U4.5 R6.1",
        "VBUS_SENSE: U2.19 R6.2 R7.1",
        "USB_DM: U2.21 J2.2 U4.3 U4.4",
        "USB_DP: U2.22 J2.3 U4.1 U4.6",
        "SWDIO: U2.23 J3.2",
        "SWCLK: U2.24 J3.3",
        "I2C_SCL: U2.29 R4.2 U3.1",
        "I2C_SDA: U2.30 R3.2 U3.6",
    };
    std::map<std::string, std::set<std::string>> out;
    for (const char* row : table) {
      std::istringstream in(row);
      std::string name;
      in >> name;
      name.pop_back();  // the colon
      for (std::string pin; in >> pin;) out[name].insert(pin);
    }
    return out;
  }();
  return nets;
}

TEST(DemoDesign, EveryIntendedConnectionIsRead) {
  const SchematicData data = parse_schematic(demo_schematic().string());
  EXPECT_TRUE(data.warnings.empty()) << data.warnings.front();
  EXPECT_EQ(data.components.size(), 36u);

  std::map<std::string, std::set<std::string>> read;
  for (const Net& net : data.nets) {
    if (net.pins.empty()) continue;
    for (const auto& [ref, pin] : net.pins) read[net.name].insert(ref + "." + pin);
  }
  EXPECT_EQ(read, intended_nets());
}

TEST(DemoDesign, PartsThatShapeTheAnalysisGetTheirRoles) {
  const auto [schematic, analysis] =
      analyze_schematic(demo_schematic().string(), testing::source_words());
  std::map<std::string, std::string> role;
  for (const RoleEstimation& e : analysis.role_estimations) role[e.reference] = to_string(e.role);
  const std::pair<const char*, const char*> expected[] = {
      {"F1", "Protection"}, {"D1", "Protection"},    {"D2", "Protection"}, {"U1", "Power"},
      {"C6", "Decoupling"}, {"C13", "Decoupling"},   {"Y1", "Clock"},      {"R3", "PullUp"},
      {"R4", "PullUp"},     {"J2", "Communication"}, {"J3", "Debug"},      {"D3", "Indicator"},
  };
  for (const auto& [ref, want] : expected) EXPECT_EQ(role[ref], want) << ref;
  EXPECT_FALSE(analysis.power_paths.empty());
}

}  // namespace
}  // namespace ondrava
