#include <gtest/gtest.h>

#include "engine/fmea/structure_mapper.h"
#include "graph/graph_fixture.h"
#include "support/knowledge.h"

namespace ondrava {
namespace {

using ondrava::testing::graph_of;

RoleEstimation role_of(const std::string& ref, ComponentRole role, std::string sub_role = {}) {
  return RoleEstimation{.reference = ref, .role = role, .sub_role = std::move(sub_role)};
}

PathResult path(PathType type, std::vector<std::string> nodes) {
  PathResult p;
  p.path_type = type;
  p.nodes = std::move(nodes);
  return p;
}

TEST(StructureMapper, FocusElementIsReferenceWithValue) {
  const CircuitGraph g;
  const GraphAnalysisResult a;
  EXPECT_EQ(map_structure("R5", "10k", role_of("R5", ComponentRole::OTHER), g, a,
                          testing::source_knowledge())
                .focus_element,
            "R5 (10k)");
  EXPECT_EQ(map_structure("R5", "", role_of("R5", ComponentRole::OTHER), g, a,
                          testing::source_knowledge())
                .focus_element,
            "R5");
}

TEST(StructureMapper, DecouplingCapacitor) {
  const CircuitGraph g = graph_of({
      {.ref = "C1", .value = "100n", .pins = {{"+3V3"}, {"GND"}}},
      {.ref = "U1", .value = "MCU", .pins = {{"+3V3"}, {"GND"}}},
  });
  const GraphAnalysisResult a;
  const StructureTexts s =
      map_structure("C1", "100n", role_of("C1", ComponentRole::DECOUPLING, "Power.Decoupling"), g,
                    a, testing::source_knowledge());
  EXPECT_EQ(s.higher_level, "Decoupling for +3V3 Power Rail");
  EXPECT_EQ(s.lower_level, "Decoupling for U1, connected to: U1");

  // Without a sub-role the rail is named directly.
  EXPECT_EQ(map_structure("C1", "", role_of("C1", ComponentRole::DECOUPLING), g, a,
                          testing::source_knowledge())
                .higher_level,
            "Power Rail: +3V3");
}

TEST(StructureMapper, DecouplingNetOrderDecidesTheRailName) {
  const CircuitGraph g = graph_of({{.ref = "C2", .pins = {{"VSS"}, {"+3V3"}}}});
  const GraphAnalysisResult a;
  const StructureTexts s =
      map_structure("C2", "", role_of("C2", ComponentRole::DECOUPLING, "Power.Decoupling"), g, a,
                    testing::source_knowledge());
  EXPECT_EQ(s.higher_level, "Decoupling for VSS Power Rail");
  EXPECT_EQ(s.lower_level, "IC power pin stability");
}

TEST(StructureMapper, DecouplingWithoutIcDoesNotNameOne) {
  const CircuitGraph g = graph_of({
      {.ref = "C3", .pins = {{"+5V"}, {"GND"}}},
      {.ref = "R10", .lib = "Device:R", .pins = {{"+5V"}, {"N1"}}},
  });
  const GraphAnalysisResult a;
  // "Device:R" merely contains "ic" (devICe): no word of it names an IC.
  EXPECT_EQ(map_structure("C3", "", role_of("C3", ComponentRole::DECOUPLING), g, a,
                          testing::source_knowledge())
                .lower_level,
            "Local rail decoupling, connected to: R10");
  const CircuitGraph g3 = graph_of({
      {.ref = "C3", .pins = {{"+5V"}, {"GND"}}},
      {.ref = "IC4", .lib = "MCU_ST_STM32G4:STM32G431", .pins = {{"+5V"}, {"N1"}}},
  });
  EXPECT_EQ(map_structure("C3", "", role_of("C3", ComponentRole::DECOUPLING), g3, a,
                          testing::source_knowledge())
                .lower_level,
            "Decoupling for IC4, connected to: IC4");
  const CircuitGraph g2 = graph_of({
      {.ref = "C3", .pins = {{"+5V"}, {"GND"}}},
      {.ref = "R10", .lib = "Resistors:0603", .pins = {{"+5V"}, {"N1"}}},
  });
  EXPECT_EQ(map_structure("C3", "", role_of("C3", ComponentRole::DECOUPLING), g2, a,
                          testing::source_knowledge())
                .lower_level,
            "Local rail decoupling, connected to: R10");
}

TEST(StructureMapper, DecouplingNamesTheIcTheCircuitFoundItServes) {
  // On a shared rail the first IC is anyone's; the served IC is the capacitor's own.
  const CircuitGraph g = graph_of({
      {.ref = "C4", .pins = {{"+3V3"}, {"GND"}}},
      {.ref = "U1", .pins = {{"+3V3"}}},
      {.ref = "U7", .pins = {{"+3V3"}}},
  });
  const GraphAnalysisResult a;
  const PathIndex paths(a);
  const RoleEstimation role = role_of("C4", ComponentRole::DECOUPLING);
  EXPECT_EQ(
      map_structure("C4", "", role, g, a, paths, testing::source_knowledge(), Locale::EN, "U7")
          .lower_level,
      "Decoupling for U7");
  EXPECT_EQ(
      map_structure("C4", "", role, g, a, paths, testing::source_knowledge(), Locale::JA, "U7")
          .lower_level,
      "U7のデカップリング");
  EXPECT_EQ(map_structure("C4", "", role, g, a, paths, testing::source_knowledge(), Locale::EN)
                .lower_level,
            "Decoupling for U1, connected to: U1, U7");
}

TEST(StructureMapper, BypassAndFilter) {
  const CircuitGraph g = graph_of({
      {.ref = "C7", .pins = {{"+12V"}, {"GND"}}},
      {.ref = "R2", .pins = {{"+12V"}}},
      {.ref = "C10", .pins = {{"GND"}}},
      {.ref = "FL1", .pins = {{"SIG_IN"}, {"SIG_OUT"}}},
  });
  const GraphAnalysisResult a;
  const StructureTexts bypass =
      map_structure("C7", "", role_of("C7", ComponentRole::BYPASS, "Power.Distribution"), g, a,
                    testing::source_knowledge());
  EXPECT_EQ(bypass.higher_level, "Power Distribution Network");
  // Only through ground is C10 connected: ground joins everything, so it is not a neighbour.
  EXPECT_EQ(bypass.lower_level, "Bypass characteristics with connections to: R2");
  const StructureTexts filter = map_structure("FL1", "", role_of("FL1", ComponentRole::FILTER), g,
                                              a, testing::source_knowledge());
  EXPECT_EQ(filter.higher_level, "Signal Path");
  EXPECT_EQ(filter.lower_level, "Filter characteristics (impedance, frequency response)");
}

TEST(StructureMapper, CrystalUsesItsSubRole) {
  const CircuitGraph g = graph_of({
      {.ref = "Y1", .pins = {{"OSC_IN"}, {"OSC_OUT"}}},
      {.ref = "U3", .pins = {{"OSC_IN"}, {"OSC_OUT"}}},
  });
  const GraphAnalysisResult a;
  const StructureTexts s =
      map_structure("Y1", "8MHz", role_of("Y1", ComponentRole::CLOCK, "Signal.Clock"), g, a,
                    testing::source_knowledge());
  EXPECT_EQ(s.higher_level, "System Clock Distribution");
  EXPECT_EQ(s.lower_level, "Oscillation parameters (frequency, stability, jitter)");
  EXPECT_EQ(map_structure("Y1", "", role_of("Y1", ComponentRole::CLOCK), g, a,
                          testing::source_knowledge())
                .higher_level,
            "Clock for U3");
}

TEST(StructureMapper, RegulatorOnAPowerPath) {
  const CircuitGraph g = graph_of({
      {.ref = "U2",
       .value = "AMS1117",
       .lib = "Regulator_Linear:AMS1117-3.3",
       .pins = {{"+5V"}, {"+3V3"}, {"GND"}}},
      {.ref = "C5", .pins = {{"+3V3"}, {"GND"}}},
      {.ref = "U1", .pins = {{"+3V3"}, {"GND"}}},
  });
  GraphAnalysisResult a;
  PathResult p = path(PathType::POWER, {"net:+5V", "comp:U2", "net:+3V3", "comp:U1"});
  p.rail_name = "+3V3";
  a.power_paths.push_back(p);
  const StructureTexts s =
      map_structure("U2", "AMS1117", role_of("U2", ComponentRole::POWER, "Power.Regulation"), g, a,
                    testing::source_knowledge());
  EXPECT_EQ(s.higher_level, "Power Input");
  EXPECT_EQ(s.lower_level,
            "LDO regulator circuit: input bypass capacitor, output capacitor, thermal management. "
            "Connected to: C5, U1");

  // Type B input has no library identifier: the path decides.
  const CircuitGraph b = graph_of({
      {.ref = "U2", .pins = {{"+5V"}, {"+3V3"}, {"GND"}}},
      {.ref = "U1", .value = "MCU", .pins = {{"+3V3"}, {"GND"}}},
  });
  const StructureTexts t =
      map_structure("U2", "", role_of("U2", ComponentRole::POWER, "Power.Regulation"), b, a,
                    testing::source_knowledge());
  EXPECT_EQ(t.higher_level, "Voltage Regulation for +3V3");
  EXPECT_EQ(t.lower_level, "U1 (MCU)");
  const StructureTexts plain = map_structure("U2", "", role_of("U2", ComponentRole::POWER), b, a,
                                             testing::source_knowledge());
  EXPECT_EQ(plain.higher_level, "Power Rail: +3V3");
}

TEST(StructureMapper, PathIndexFindsTheFirstPathOfEachKind) {
  GraphAnalysisResult a;
  PathResult first = path(PathType::POWER, {"net:+5V", "comp:U2", "net:+3V3"});
  first.rail_name = "+3V3";
  PathResult second = path(PathType::POWER, {"net:+12V", "comp:U2", "comp:U2"});
  second.rail_name = "+12V";
  a.power_paths = {first, second};
  a.signal_paths = {path(PathType::SIGNAL, {"comp:U1", "comp:U2"})};
  const PathIndex index(a);
  EXPECT_EQ(index.find("comp:U2").power, &a.power_paths[0]);
  EXPECT_EQ(index.find("net:+12V").power, &a.power_paths[1]);
  EXPECT_EQ(index.find("comp:U2").signal, &a.signal_paths[0]);
  EXPECT_EQ(index.find("comp:U2").protection, nullptr);
  EXPECT_EQ(index.find("comp:U9").power, nullptr);

  // The indexed call answers exactly as the plain one.
  const CircuitGraph g = graph_of({{.ref = "U2", .pins = {{"+5V"}, {"+3V3"}, {"GND"}}},
                                   {.ref = "U1", .value = "MCU", .pins = {{"+3V3"}, {"GND"}}}});
  for (ComponentRole role : all_component_roles()) {
    const RoleEstimation r = role_of("U2", role, "Power.Regulation");
    const StructureTexts plain = map_structure("U2", "", r, g, a, testing::source_knowledge());
    const StructureTexts indexed =
        map_structure("U2", "", r, g, a, index, testing::source_knowledge());
    EXPECT_EQ(plain.higher_level, indexed.higher_level);
    EXPECT_EQ(plain.lower_level, indexed.lower_level);
  }
}

TEST(StructureMapper, PowerOffPathUsesTheNeighbourhood) {
  const CircuitGraph g = graph_of({
      {.ref = "Q1", .pins = {{"GND"}, {"EN"}, {"+12V"}}},
      {.ref = "R1", .pins = {{"EN"}}},
  });
  const GraphAnalysisResult a;
  const StructureTexts s = map_structure("Q1", "", role_of("Q1", ComponentRole::POWER), g, a,
                                         testing::source_knowledge());
  EXPECT_EQ(s.higher_level, "Power Rail: +12V");
  EXPECT_EQ(s.lower_level, "Connected to R1");
}

TEST(StructureMapper, SignalPaths) {
  const CircuitGraph g = graph_of({
      {.ref = "U1", .pins = {{"SDA"}, {"SCL"}}},
      {.ref = "U5", .value = "EEPROM", .pins = {{"SDA"}, {"SCL"}}},
  });
  GraphAnalysisResult a;
  PathResult p = path(PathType::SIGNAL, {"comp:U1", "net:SDA", "comp:U5"});
  p.bus_type = "I2C";
  p.description = "I2C from U1";
  a.signal_paths.push_back(p);
  EXPECT_EQ(map_structure("U1", "", role_of("U1", ComponentRole::SIGNAL, "Signal.Control"), g, a,
                          testing::source_knowledge())
                .higher_level,
            "Control Signal Path");
  const StructureTexts mcu = map_structure("U1", "", role_of("U1", ComponentRole::SIGNAL), g, a,
                                           testing::source_knowledge());
  EXPECT_EQ(mcu.higher_level, "I2C Bus");
  EXPECT_EQ(mcu.lower_level, "U5 (EEPROM)");
  EXPECT_EQ(map_structure("U5", "", role_of("U5", ComponentRole::SIGNAL, "Signal.Data"), g, a,
                          testing::source_knowledge())
                .higher_level,
            "I2C Data Path");
  EXPECT_EQ(map_structure("U5", "", role_of("U5", ComponentRole::SIGNAL), g, a,
                          testing::source_knowledge())
                .lower_level,
            "Signal output");
}

TEST(StructureMapper, OtherRoleWithoutNetsOrPath) {
  const CircuitGraph g = graph_of({{.ref = "MK1", .pins = {}}});
  const GraphAnalysisResult a;
  const StructureTexts s = map_structure("MK1", "", role_of("MK1", ComponentRole::OTHER), g, a,
                                         testing::source_knowledge());
  EXPECT_EQ(s.higher_level, "Circuit Function");
  EXPECT_EQ(s.lower_level, "Component parameters");
}

TEST(StructureMapper, Protection) {
  const CircuitGraph g = graph_of({
      {.ref = "F1", .pins = {{"VBAT_IN"}, {"VBAT"}}},
      {.ref = "D1", .pins = {{"CAN_H"}, {"GND"}}},
  });
  GraphAnalysisResult a;
  PathResult p = path(PathType::PROTECTION, {"net:VBAT_IN", "comp:F1", "net:VBAT"});
  p.protected_net = "VBAT";
  a.protection_paths.push_back(p);
  const StructureTexts fuse =
      map_structure("F1", "", role_of("F1", ComponentRole::PROTECTION, "Protection.Overcurrent"), g,
                    a, testing::source_knowledge());
  EXPECT_EQ(fuse.higher_level, "Overcurrent Protection Path");
  EXPECT_EQ(fuse.lower_level, "Protection parameters (clamping voltage, response time)");
  EXPECT_EQ(map_structure("F1", "", role_of("F1", ComponentRole::PROTECTION), g, a,
                          testing::source_knowledge())
                .higher_level,
            "Protected Net: VBAT");
  const StructureTexts tvs = map_structure("D1", "", role_of("D1", ComponentRole::PROTECTION), g, a,
                                           testing::source_knowledge());
  EXPECT_EQ(tvs.higher_level, "Signal: CAN_H");
  EXPECT_EQ(tvs.lower_level, "Protection characteristics");
}

}  // namespace
}  // namespace ondrava
