// Circuit understanding: the function, served IC and victims of every part of
// small designs whose circuit is known, the exclusion of parts that are not
// components, and the completeness of the circuit knowledge in data/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/circuit/knowledge.h"
#include "engine/circuit/understanding.h"
#include "engine/exceptions.h"
#include "engine/fmea/generator.h"
#include "engine/graph/graph_builder.h"
#include "engine/graph/topology_classifier.h"
#include "engine/pipeline.h"
#include "graph/graph_fixture.h"
#include "support/knowledge.h"

namespace fs = std::filesystem;

namespace ondrava::circuit {
namespace {

// Data directory that CircuitKnowledge::load reads.
const fs::path kData = ONDRAVA_SOURCE_DIR "/data";
// Each golden subfolder that holds a design.kicad_sch is one small design with a known circuit.
const fs::path kGolden = ONDRAVA_SOURCE_DIR "/tests/fixtures/fmea/golden";

// Loaded once on first use and shared by every test in this file.
const CircuitKnowledge& knowledge() {
  static const CircuitKnowledge k = CircuitKnowledge::load(kData);
  return k;
}

// Builds the reference-to-type map that understand_circuit takes. It classifies each component's
// topology, infers a type from reference, library and topology name, and then lets a catalogue
// family replace that guess.
std::unordered_map<std::string, std::string> types_of(const CircuitGraph& graph) {
  std::unordered_map<std::string, std::string> types;
  for (const std::string& id : get_component_nodes(graph)) {
    // The id comes from get_component_nodes, so find_node is dereferenced without a check.
    const auto n = *graph.find_node(id);
    const std::string ref(graph.node_attr(n, CircuitGraph::REFERENCE));
    const std::string value(graph.node_attr(n, CircuitGraph::VALUE));
    const std::string_view lib = graph.node_attr(n, CircuitGraph::LIB_ID);
    const TopologyContext topo =
        classify_component(graph, testing::source_words(), id, ref, value, lib,
                           graph.node_attr(n, CircuitGraph::FOOTPRINT));
    std::string type = infer_component_type(testing::source_words(), ref, lib,
                                            topo.component_type_name.value_or(""));
    // When catalogue_type_for returns a family, that family wins over the inferred type.
    if (auto family = catalogue_type_for(knowledge(), ref, lib, value)) type = *family;
    // emplace keeps the first type if two nodes carry the same reference.
    types.emplace(ref, type);
  }
  return types;
}

// Parses the golden schematic, builds its graph and runs understanding with types_of's map, like
// the pipeline would.
Understanding understand_design(const std::string& name) {
  const SchematicData design = parse_schematic((kGolden / name / "design.kicad_sch").string());
  const CircuitGraph graph = build_circuit_graph(design);
  return understand_circuit(graph, knowledge(), types_of(graph));
}

// One expected function record for a part in a golden design.
struct Expect {
  const char* design;
  const char* ref;
  FunctionKind kind;
  const char* served;                    // "" when none is expected
  std::vector<std::string> victims;      // each must be named
  std::vector<std::string> not_victims;  // none may be named
  // Empty means the record must have an empty variant.
  const char* variant = "";
  // Pull resistors: a switch to the other level, or another IC driving the line.
  bool switched = false;
  bool driven = false;
  // Supplies: the rail has a second, certain source.
  bool redundant = false;
};

// Parameterised over Expect rows; each row becomes its own test.
class Functions : public ::testing::TestWithParam<Expect> {};

TEST_P(Functions, PartHasItsFunctionServedIcAndVictims) {
  const Expect& e = GetParam();
  // A static cache keyed by design name. Each golden design is parsed and understood once for all
  // of its rows, not once per part.
  static std::unordered_map<std::string, Understanding> cache;
  auto it = cache.find(e.design);
  if (it == cache.end()) it = cache.emplace(e.design, understand_design(e.design)).first;
  // A null result means the design has no record for this reference. ASSERT then ends this row
  // before any field is read.
  const FunctionRecord* r = it->second.find(e.ref);
  ASSERT_NE(r, nullptr) << e.ref;
  // Kinds are compared as keys so a failure reads as names. The record's reason is printed to show
  // why the code chose that kind.
  EXPECT_EQ(to_key(r->kind), to_key(e.kind)) << e.ref << ": " << r->reason;
  EXPECT_EQ(r->served, e.served) << e.ref << ": " << r->reason;
  EXPECT_EQ(r->variant, e.variant) << e.ref;
  EXPECT_EQ(r->switched, e.switched) << e.ref << ": " << r->reason;
  EXPECT_EQ(r->driven, e.driven) << e.ref << ": " << r->reason;
  EXPECT_EQ(r->redundant, e.redundant) << e.ref << ": " << r->reason;
  // Victims are checked for inclusion only, so a record may name more parts than the row lists.
  for (const std::string& v : e.victims) {
    EXPECT_NE(std::find(r->victims.begin(), r->victims.end(), v), r->victims.end())
        << e.ref << " should name " << v << "; has " << list_references(r->victims, 20);
  }
  for (const std::string& v : e.not_victims) {
    EXPECT_EQ(std::find(r->victims.begin(), r->victims.end(), v), r->victims.end())
        << e.ref << " must not name " << v;
  }
}

// Rows are grouped by design. Each group's comment names the circuit idiom the design exercises.
INSTANTIATE_TEST_SUITE_P(
    GoldenDesigns, Functions,
    ::testing::Values(
        // Buck converter: divider, bootstrap, input/output capacitors, inductor.
        Expect{"buck_feedback_bootstrap", "U1", FunctionKind::Regulator, "", {"U2"}, {"J1"}},
        Expect{
            "buck_feedback_bootstrap", "R1", FunctionKind::FeedbackUpper, "U1", {"U1", "U2"}, {}},
        Expect{
            "buck_feedback_bootstrap", "R2", FunctionKind::FeedbackLower, "U1", {"U1", "U2"}, {}},
        Expect{"buck_feedback_bootstrap", "C2", FunctionKind::Bootstrap, "U1", {"U1"}, {}},
        Expect{"buck_feedback_bootstrap", "C1", FunctionKind::InputCap, "U1", {"U1"}, {"U2"}},
        Expect{"buck_feedback_bootstrap", "C3", FunctionKind::OutputCap, "U1", {"U1"}, {}},
        Expect{"buck_feedback_bootstrap",
               "L1",
               FunctionKind::ConverterInductor,
               "U1",
               {"U1", "U2"},
               {}},
        Expect{"buck_feedback_bootstrap", "C4", FunctionKind::Decoupling, "U2", {"U2"}, {"U1"}},
        Expect{"buck_feedback_bootstrap", "J1", FunctionKind::PowerConnector, "U1", {"U1"}, {"U2"}},
        // Current shunt and its amplifier.
        Expect{"shunt_current_sense", "R1", FunctionKind::CurrentShunt, "U1", {"U1", "J2"}, {}},
        Expect{"shunt_current_sense", "U1", FunctionKind::CurrentSenseAmp, "", {"U2"}, {}},
        Expect{"shunt_current_sense", "C1", FunctionKind::Decoupling, "U1", {"U1"}, {"U2"}},
        // MCU with crystal, reset and boot straps, debug header and LED.
        Expect{"mcu_crystal_reset_boot", "Y1", FunctionKind::Crystal, "U1", {"U1"}, {}},
        Expect{"mcu_crystal_reset_boot", "C2", FunctionKind::CrystalLoad, "U1", {"U1", "Y1"}, {}},
        Expect{"mcu_crystal_reset_boot", "R1", FunctionKind::PullUp, "U1", {"U1"}, {}, "reset"},
        Expect{"mcu_crystal_reset_boot", "C4", FunctionKind::ResetCap, "U1", {"U1"}, {}},
        Expect{"mcu_crystal_reset_boot", "R2", FunctionKind::PullDown, "U1", {"U1"}, {}, "boot"},
        Expect{"mcu_crystal_reset_boot", "J1", FunctionKind::DebugConnector, "U1", {"U1"}, {}},
        Expect{"mcu_crystal_reset_boot", "R3", FunctionKind::LedResistor, "D1", {"D1"}, {}},
        Expect{"mcu_crystal_reset_boot", "D1", FunctionKind::Indicator, "U1", {}, {}},
        // USB-C port: CC resistors, ESD array, series resistors, LDO.
        Expect{"usbc_port_esd", "R1", FunctionKind::CcResistor, "J1", {"J1", "U3"}, {}},
        Expect{
            "usbc_port_esd", "U1", FunctionKind::LineProtection, "U2", {"U2"}, {"U3"}, "main_port"},
        Expect{"usbc_port_esd", "R3", FunctionKind::SeriesResistor, "U2", {"U2"}, {"U1", "U3"}},
        Expect{"usbc_port_esd", "U3", FunctionKind::Regulator, "", {"U2"}, {"J1"}},
        Expect{"usbc_port_esd", "C1", FunctionKind::InputCap, "U3", {"U3"}, {"U2"}},
        Expect{"usbc_port_esd", "C2", FunctionKind::OutputCap, "U3", {"U3", "U2"}, {}},
        Expect{"usbc_port_esd", "J1", FunctionKind::PowerConnector, "U3", {"U3", "U2"}, {}},
        // Li-ion charger, cell protector, switched LDO enable, MCU-driven standby pin.
        Expect{"liion_charger_power_switch", "U1", FunctionKind::BatteryCharger, "", {"BT1"}, {}},
        Expect{
            "liion_charger_power_switch", "U2", FunctionKind::BatteryProtection, "", {"BT1"}, {}},
        Expect{"liion_charger_power_switch", "BT1", FunctionKind::Battery, "", {"U3"}, {}},
        Expect{"liion_charger_power_switch", "R1", FunctionKind::SettingResistor, "U1", {"U1"}, {}},
        Expect{"liion_charger_power_switch",
               "R4",
               FunctionKind::PullUp,
               "U3",
               {"U3", "U4"},
               {"SW1"},
               "enable",
               true},
        Expect{"liion_charger_power_switch",
               "SW1",
               FunctionKind::UserSwitch,
               "U3",
               {"U3", "U4", "U5"},
               {"U1"},
               "enable"},
        Expect{"liion_charger_power_switch",
               "R5",
               FunctionKind::PullUp,
               "U5",
               {"U5"},
               {},
               "boot",
               false,
               true},
        Expect{"liion_charger_power_switch", "C3", FunctionKind::Decoupling, "U2", {"U2"}, {}},
        Expect{"liion_charger_power_switch", "D2", FunctionKind::SmartLed, "", {"D3"}, {"U4"}},
        Expect{"liion_charger_power_switch",
               "D4",
               FunctionKind::SupplyDiode,
               "",
               {"U3"},
               {},
               "",
               false,
               false,
               true},
        Expect{
            "liion_charger_power_switch", "U3", FunctionKind::Regulator, "", {"U4", "U5"}, {"J1"}},
        // Supply traced through power-path switches, from unnamed inputs and a battery lead.
        Expect{"power_path_or", "Q1", FunctionKind::LoadSwitch, "", {"U3"}, {"U4"}, "blocking"},
        Expect{"power_path_or", "Q2", FunctionKind::LoadSwitch, "U5", {"U3"}, {}, "ideal_diode"},
        Expect{"power_path_or", "J1", FunctionKind::PowerConnector, "U3", {"U3"}, {}},
        Expect{"power_path_or", "J2", FunctionKind::PowerConnector, "U3", {"U3"}, {"U4"}},
        Expect{"power_path_or", "F2", FunctionKind::Fuse, "", {"U3"}, {}},
        Expect{"power_path_or",
               "U5",
               FunctionKind::PowerPathController,
               "Q2",
               {"Q2", "U3"},
               {"U4"},
               "ideal_diode"},
        Expect{"power_path_or",
               "J3",
               FunctionKind::PowerConnector,
               "U3",
               {"U3"},
               {},
               "battery",
               false,
               false,
               true},
        // Protection, measurement and clock idioms around a motor supply.
        Expect{"sense_protection",
               "Q1",
               FunctionKind::LoadSwitch,
               "",
               {"U1", "U4"},
               {"U2"},
               "reverse_polarity"},
        Expect{"sense_protection", "R1", FunctionKind::GateResistor, "Q1", {"Q1"}, {}, "hold_on"},
        Expect{"sense_protection", "D1", FunctionKind::ClampDiode, "Q1", {"Q1"}, {}, "gate"},
        Expect{
            "sense_protection", "D2", FunctionKind::RailProtection, "Q2", {"Q2"}, {}, "threshold"},
        Expect{
            "sense_protection", "D3", FunctionKind::RailProtection, "Q2", {"Q2"}, {}, "threshold"},
        Expect{"sense_protection", "R5", FunctionKind::RailProtection, "Q2", {"Q2"}, {}, "ballast"},
        Expect{"sense_protection", "R2", FunctionKind::SenseDivider, "U2", {"U2"}, {"U1"}, "upper"},
        Expect{"sense_protection", "R3", FunctionKind::SenseDivider, "U2", {"U2"}, {}, "lower"},
        Expect{"sense_protection", "C4", FunctionKind::Decoupling, "U2", {"U2"}, {}, "reference"},
        Expect{"sense_protection", "Y1", FunctionKind::Crystal, "U2", {"U2"}, {}, "rtc"},
        Expect{"sense_protection", "C5", FunctionKind::CrystalLoad, "U2", {"U2"}, {}, "rtc"},
        Expect{"sense_protection", "U3", FunctionKind::OtherIc, "", {"U4"}, {"U2"}, "command"},
        Expect{"sense_protection",
               "R4",
               FunctionKind::SeriesResistor,
               "U5",
               {"U5"},
               {"U2"},
               "supply_filter"},
        Expect{"sense_protection", "JP1", FunctionKind::ConfigJumper, "U2", {"U2"}, {}, "selector"},
        Expect{"sense_protection", "J1", FunctionKind::PowerConnector, "U1", {"U1"}, {}},
        // Jumpers by what their pads join; a driver's outputs leave by a load connector.
        Expect{
            "shield_links", "JP1", FunctionKind::ConfigJumper, "U3", {"U3", "A1"}, {}, "disable"},
        Expect{
            "shield_links", "JP2", FunctionKind::ConfigJumper, "A1", {"A1"}, {"U3"}, "supply_link"},
        Expect{"shield_links", "JP3", FunctionKind::ConfigJumper, "U1", {"A1", "U1"}, {}, "router"},
        Expect{"shield_links",
               "JP4",
               FunctionKind::ConfigJumper,
               "A1",
               {"A1", "U2"},
               {},
               "signal_link"},
        Expect{"shield_links", "J2", FunctionKind::OutputConnector, "U1", {"U1"}, {"A1"}},
        Expect{"shield_links", "U1", FunctionKind::Driver, "", {"J2"}, {"A1", "U2"}},
        Expect{"shield_links", "U2", FunctionKind::OtherIc, "", {"U1"}, {"A1"}, "command"},
        Expect{"shield_links", "R5", FunctionKind::Link, "U1", {"U1"}, {"U2"}, "signal"},
        Expect{"shield_links", "C1", FunctionKind::BulkCap, "", {"U1", "U3"}, {}, "power_stage"},
        Expect{"shield_links", "A1", FunctionKind::PowerConnector, "U2", {"U2", "U1"}, {}, "host"}),
    [](const ::testing::TestParamInfo<Expect>& info) {
      // Test names become design_ref, for example "buck_feedback_bootstrap_R1". Each pair must be
      // unique, and both parts must use only characters gtest accepts in a name.
      return std::string(info.param.design) + "_" + info.param.ref;
    });

// The decoupling capacitors of one rail name the same loads, held once for all
// of them rather than copied into each record; an IC on that rail names the
// same loads but itself, in the same order.
TEST(RailLoads, PartsOnOneRailShareOneList) {
  // Counts of the checks actually made, tested at the end so a pass cannot be vacuous.
  int pairs = 0, ics = 0;
  // Runs over every golden design folder; entries without a schematic are skipped.
  for (const auto& entry : fs::directory_iterator(kGolden)) {
    if (!fs::exists(entry.path() / "design.kicad_sch")) continue;
    const std::string design = entry.path().filename().string();
    const Understanding u = understand_design(design);
    std::unordered_map<std::string, const FunctionRecord*> first_on;
    for (const auto& [ref, f] : u.functions) {
      // Only decoupling capacitors with a non-empty load list take part.
      if (f.kind != FunctionKind::Decoupling || f.rail_loads.empty()) continue;
      // The first capacitor seen on a rail becomes that rail's reference. Each later one must
      // share its list, not just equal it.
      auto [it, fresh] = first_on.try_emplace(f.rail, &f);
      if (fresh) continue;
      ++pairs;
      EXPECT_TRUE(f.rail_loads.shares_with(it->second->rail_loads))
          << design << ": " << ref << " and " << it->second->reference << " on " << f.rail;
    }
    for (const auto& [ref, f] : u.functions) {
      const auto cap = first_on.find(f.rail);
      // Only these kinds count as plain ICs; regulators, drivers and the like are left out.
      const bool plain_ic = f.kind == FunctionKind::Controller || f.kind == FunctionKind::Sensor ||
                            f.kind == FunctionKind::Memory || f.kind == FunctionKind::InterfaceIc ||
                            f.kind == FunctionKind::OtherIc;
      // An IC is checked only if its rail has a decoupling capacitor with loads.
      if (cap == first_on.end() || !plain_ic) continue;
      const RefList& rail = cap->second->rail_loads;
      // An IC is checked only if it appears in that rail's load list.
      if (std::find(rail.begin(), rail.end(), ref) == rail.end()) continue;
      ++ics;
      std::vector<std::string> others;
      // Expected list: the rail's loads minus the IC itself, in the rail list's order. For a rail
      // list U1, U2, U3, the IC U2 should hold U1, U3.
      for (const std::string& load : rail) {
        if (load != ref) others.push_back(load);
      }
      EXPECT_EQ(f.rail_loads, others) << design << ": " << ref << " on " << f.rail;
    }
  }
  EXPECT_GT(pairs, 0) << "no design has two decoupling capacitors on one rail";
  EXPECT_GT(ics, 0) << "no design has an IC on a decoupled rail";
}

// The catalogue type a part's family calls for: a connector symbol whatever its pin
// count, a plain jumper symbol on a solder-jumper footprint, nothing for the rest.
TEST(CatalogueType, FamilyAndFootprintOverrideTheLibraryGuess) {
  struct Case {
    const char* ref;
    const char* lib;
    const char* value;
    const char* footprint;
    std::optional<std::string> type;
  };
  // std::nullopt means catalogue_type_for gives no override and the library guess stands. A
  // footprint can decide the type: JP203's plain jumper symbol becomes "Solder Jumper" because of
  // its footprint.
  const Case cases[] = {
      {"J1", "stm32world:USB_C_Receptacle_USB2.0", "USB_C_Receptacle_USB2.0", "", "Connector"},
      {"JP203", "Jumper:Jumper_2_Bridged", "Jumper", "_my:SolderJumper-2_P1.3mm_Bridged",
       "Solder Jumper"},
      {"JP1", "Jumper:SolderJumper_2_Open", "SJ", "", "Solder Jumper"},
      {"D1", "Device:LED", "RED", "LED_SMD:LED_0603_1608Metric", "LED"},
      {"R1", "Device:R", "10k", "Resistor_SMD:R_0402_1005Metric", std::nullopt},
      {"TP7", "Connector:TestPoint", "TestPoint", "TestPoint:TestPoint_Pad_D2.5mm", "Test Point"},
      {"A101", "MCU_Module:Arduino_UNO_R3", "Arduino_UNO_R3", "", "Connector"},
      // A cell is a battery, not an IC; so is its holder.
      {"BT1", "Device:Battery_Cell", "CR2032", "Battery:BatteryHolder_Keystone_3034_1x20mm",
       "Battery"},
      {"B1", "Device:Battery", "LiPo 3.7V", "", "Battery"},
      // An FPC display module is a module of its own; a seven-segment LED display
      // and a radio module are not.
      {"DS1", "Display_Graphic:EA_DOGM128-6", "EA_DOGM128-6", "", "Display Module"},
      {"U13", "badge:TFT_1.69in", "TFT 1.69in 240x280", "badge:FPC_12pin", "Display Module"},
      {"U9", "lcd:OLED_0.96in_SSD1306", "OLED 0.96", "", "Display Module"},
      {"U3", "Display_Character:KCSC02-105", "KCSC02-105", "", std::nullopt},
      {"U2", "RF_Module:ESP32-WROOM-32", "ESP32-WROOM-32", "", std::nullopt},
  };
  for (const Case& c : cases) {
    // This call passes the footprint as a fifth argument; types_of passes no footprint.
    EXPECT_EQ(catalogue_type_for(knowledge(), c.ref, c.lib, c.value, c.footprint), c.type) << c.ref;
  }
}

// Parts that are not components, or not fitted, get no function and say why;
// items fitted by hand stay.
TEST(Exclusion, NonComponentsAndUnfittedPositionsAreListedWithTheReason) {
  // A hand-built graph in which every part is a component node with one pin on the power net GND.
  CircuitGraph g;
  // Adds the component node with reference, value and library, applies any extra attributes on
  // top, then joins pin 1 to net:GND.
  auto part = [&](const char* ref, const char* value, const char* lib,
                  std::initializer_list<std::pair<std::string_view, std::string_view>> extra = {}) {
    const auto n = g.add_node(
        std::string("comp:") + ref,
        {{"node_type", "component"}, {"reference", ref}, {"value", value}, {"lib_id", lib}});
    for (const auto& [k, v] : extra) g.set_node_attr(n, k, v);
    g.add_edge(std::string("comp:") + ref, "net:GND",
               {{"pin_number", "1"}, {"pin_name", ""}, {"net_name", "GND"}});
  };
  g.add_node("net:GND", {{"node_type", "net"}, {"net_name", "GND"}, {"is_power", "true"}});
  part("H1", "MountingHole", "MountingHole:MountingHole_3.2mm_M3_Pad");
  part("FID1", "Fiducial", "Fiducial:Fiducial_0.5mm_Mask1mm");
  // A power symbol, with "#" in its reference and the power library.
  part("#PWR01", "GND", "power:GND");
  // The value "DNP" alone marks this resistor unfitted, without a dnp attribute.
  part("R9", "DNP", "Device:R");
  part("R10", "10k", "Device:R", {{"dnp", "yes"}});
  // BT1 carries dnp yet must stay, as the check near the end asserts. BT2, marked as not on the
  // board, must be excluded.
  part("BT1", "CR2032", "Device:Battery_Cell", {{"dnp", "yes"}});
  part("BT2", "Li-Ion", "Device:Battery", {{"on_board", "no"}});
  part("NT1", "Net-Tie", "NetTie:NetTie-2");
  // An ordinary fitted resistor, kept as a control.
  part("R11", "10k", "Device:R");
  // Out of the BOM: pads for a programming cable are no part; a solder jumper is
  // copper and stays, and so does a header the user fits.
  part("J5", "TagConnect", "Connector:Conn_ARM_SWD_TagConnect_TC2030-NL",
       {{"in_bom", "no"}, {"footprint", "Connector:Tag-Connect_TC2030-IDC-NL_2x03_P1.27mm"}});
  part("TP9", "TestPoint", "Connector:TestPoint",
       {{"in_bom", "no"}, {"footprint", "TestPoint:TestPoint_Pad_D1.0mm"}});
  part("JP5", "SolderJumper_2_Open", "Jumper:SolderJumper_2_Open",
       {{"in_bom", "no"}, {"footprint", "Jumper:SolderJumper-2_P1.3mm_Open_Pad1.0x1.5mm"}});
  // A graphic display is a part, not a graphic.
  part("DS2", "EA_DOGM128-6", "Display_Graphic:EA_DOGM128-6");
  part("J6", "USER CONN.", "Connector_Generic:Conn_01x05",
       {{"in_bom", "no"}, {"footprint", "Connector_PinHeader_1.27mm:PinHeader_1x05_P1.27mm"}});
  // Only the three resistors are given types; every other part is understood without one.
  const Understanding u = understand_circuit(
      g, knowledge(),
      {{"R9", "Chip Resistor"}, {"R10", "Chip Resistor"}, {"R11", "Chip Resistor"}});
  // Every excluded part must carry a non-empty reason, and the excluded set must match exactly.
  std::set<std::string> excluded;
  for (const ExcludedPart& e : u.excluded) {
    excluded.insert(e.reference);
    EXPECT_FALSE(e.reason.empty()) << e.reference;
  }
  EXPECT_EQ(excluded, (std::set<std::string>{"H1", "FID1", "#PWR01", "R9", "R10", "BT2", "NT1",
                                             "J5", "TP9"}));
  EXPECT_NE(u.find("JP5"), nullptr) << "a solder jumper is copper on the board";
  EXPECT_NE(u.find("J6"), nullptr);
  EXPECT_NE(u.find("DS2"), nullptr);
  EXPECT_NE(u.find("BT1"), nullptr) << "a battery fitted by hand is part of the product";
  EXPECT_NE(u.find("R11"), nullptr);
}

// An unfitted position is nobody's victim: a rail's decoupling capacitor names
// the fitted loads only, and a pull-up only the fitted IC on its line.
TEST(Exclusion, AnUnfittedPartIsNeverAVictim) {
  // U1 and U3 share the +3V3 rail and the I2C lines with U2. U2's extra trailing fields are what
  // this test expects to make it excluded.
  const std::vector<testing::Part> parts = {
      {"U1",
       "STM32F103C8T6",
       "MCU_ST_STM32F1:STM32F103C8Tx",
       {{"+3V3", "VDD"}, {"GND", "VSS"}, {"I2C_SDA", "PB7"}, {"I2C_SCL", "PB6"}}},
      {"U2",
       "SHT30",
       "Sensor_Humidity:SHT30-DIS",
       {{"+3V3", "VDD"}, {"GND", "VSS"}, {"I2C_SDA", "SDA"}, {"I2C_SCL", "SCL"}},
       "",
       true},
      {"U3",
       "24LC02",
       "Memory_EEPROM:24LC02",
       {{"+3V3", "VCC"}, {"GND", "VSS"}, {"I2C_SDA", "SDA"}, {"I2C_SCL", "SCL"}}},
      {"R1", "4k7", "Device:R", {{"+3V3"}, {"I2C_SDA"}}},
      {"C1", "100nF", "Device:C", {{"+3V3"}, {"GND"}}},
  };
  // testing::graph_of joins each part pin to the named net.
  const CircuitGraph graph = testing::graph_of(parts);
  const Understanding u = understand_circuit(graph, knowledge(), types_of(graph));
  EXPECT_TRUE(u.is_excluded("U2"));
  // Neither the victims nor the rail loads of any fitted part may name U2.
  for (const char* ref : {"R1", "C1", "U1", "U3"}) {
    const FunctionRecord* r = u.find(ref);
    ASSERT_NE(r, nullptr) << ref;
    EXPECT_EQ(std::find(r->victims.begin(), r->victims.end(), "U2"), r->victims.end())
        << ref << " names the unfitted U2: " << list_references(r->victims, 20);
    EXPECT_EQ(std::find(r->rail_loads.begin(), r->rail_loads.end(), "U2"), r->rail_loads.end())
        << ref;
  }
  // R1 joins +3V3 to I2C_SDA. With U2 gone, U3 is still on that line and must stay a victim.
  const FunctionRecord* pull_up = u.find("R1");
  EXPECT_NE(std::find(pull_up->victims.begin(), pull_up->victims.end(), "U3"),
            pull_up->victims.end())
      << "the fitted IC on the line stays named: " << list_references(pull_up->victims, 20);
}

// Modes written for one dielectric class apply to that class only; a part of
// unknown class and a mode the table does not list fit every part.
TEST(Knowledge, ModesFollowTheCapacitorDielectric) {
  struct Case {
    const char* mode;
    int dielectric_class;
    bool fits;
  };
  // Class 1 rules out the DC-bias and ESR modes, class 2 keeps them, and class 0 fits every mode.
  // Open and short modes fit class 1 as well.
  for (const Case c : {Case{"Capacitance Loss (DC bias / ageing)", 1, false},
                       {"Capacitance Loss (DC bias / ageing)", 2, true},
                       {"Capacitance Loss (DC bias / ageing)", 0, true},
                       {"ESR Increase", 1, false},
                       {"ESR Increase", 2, true},
                       {"Open Circuit", 1, true},
                       {"Short Circuit (flex crack)", 1, true}}) {
    EXPECT_EQ(knowledge().dielectric_fits(c.mode, c.dielectric_class), c.fits)
        << c.mode << " class " << c.dielectric_class;
  }
}

// Footprints that are only pads, read from the word list.
TEST(Knowledge, PadOnlyFootprintsAreKnown) {
  // Names that must be recognised as pads only, each with a reason.
  for (const char* print : {"Connector:Tag-Connect_TC2030-IDC-NL_2x03_P1.27mm_Vertical",
                            "TestPoint:TestPoint_Pad_D1.0mm", "board:MP_Pad6mm_Drill3mm"}) {
    EXPECT_NE(knowledge().pad_footprint_reason(print), nullptr) << print;
  }
  // Each of these names contains "Pad" in a pad size or a "RoundedPad" shape, or is a real header.
  // The substring "Pad" alone must not make a footprint pad-only.
  for (const char* print : {"Jumper:SolderJumper-2_P1.3mm_Open_RoundedPad1.0x1.5mm",
                            "Resistor_SMD:R_0805_2012Metric_Pad1.20x1.40mm_HandSolder",
                            "Connector_PinHeader_2.54mm:PinHeader_1x05_P2.54mm_Vertical"}) {
    EXPECT_EQ(knowledge().pad_footprint_reason(print), nullptr) << print;
  }
}

// Every function kind has its effects (open and short at least, through the
// fallbacks), its function text, and every template text uses known placeholders.
TEST(Knowledge, EveryKindHasOpenAndShortEffectsAndAFunctionText) {
  const CircuitKnowledge& k = knowledge();
  // Walks enum values from 1 through Bleeder, so value 0 is skipped and every value in that range
  // must be a kind.
  for (int i = 1; i <= static_cast<int>(FunctionKind::Bleeder); ++i) {
    const auto kind = static_cast<FunctionKind>(i);
    const std::string key(to_key(kind));
    // Open, short and drift effects must all resolve, whether from the kind's own template or a
    // fallback.
    EXPECT_NE(k.effect(key, ModeClass::Open), nullptr) << key;
    EXPECT_NE(k.effect(key, ModeClass::Short), nullptr) << key;
    EXPECT_NE(k.effect(key, ModeClass::Drift), nullptr) << key;
    // EsdArray is exempt from the function-text checks.
    if (kind != FunctionKind::EsdArray) {
      // ASSERT stops the whole test at the first kind without English text, before the Japanese
      // check.
      ASSERT_NE(k.function_text(key, "en"), nullptr) << key;
      EXPECT_NE(k.function_text(key, "ja"), nullptr) << key;
    }
  }
}

TEST(Knowledge, SameEffectSameSeverityAndKnownPlaceholders) {
  const std::set<std::string> known = {"ref",   "value",   "served",  "served_value", "pins",
                                       "rail",  "source",  "loads",   "victims",      "output_rail",
                                       "block", "product", "quantity"};
  // Matches {name}, where the name uses only lower-case letters and underscores; group 1 is the
  // bare name.
  const std::regex placeholder(R"(\{([a-z_]+)\})");
  // Hiragana, katakana and CJK ideograph ranges. One such character is enough to count as
  // Japanese.
  const std::regex japanese("[\u3040-\u30ff\u4e00-\u9fff]");
  std::unordered_map<std::string, std::pair<int, std::string>> severity_of;
  for (const auto& [key, t] : knowledge().templates()) {
    // The first template with an effect text fixes that effect's severity and remembers its key.
    // Any later template with the same effect must give the same severity.
    auto [it, fresh] = severity_of.try_emplace(t.effect, t.severity, key);
    EXPECT_EQ(it->second.first, t.severity)
        << "effect '" << t.effect << "' rated " << t.severity << " in " << key << " but "
        << it->second.first << " in " << it->second.second;
    // All six texts are scanned: local, next and end effects in both English and Japanese.
    for (const std::string* text :
         {&t.en.local, &t.en.next, &t.en.end, &t.ja.local, &t.ja.next, &t.ja.end}) {
      for (auto m = std::sregex_iterator(text->begin(), text->end(), placeholder);
           m != std::sregex_iterator(); ++m) {
        EXPECT_TRUE(known.count((*m)[1])) << key << ": unknown placeholder " << (*m)[0];
      }
    }
    // Every Japanese text must contain at least one Japanese character.
    for (const std::string* text : {&t.ja.local, &t.ja.next, &t.ja.end}) {
      EXPECT_TRUE(std::regex_search(*text, japanese)) << key << ": Japanese text without Japanese";
    }
  }
}

TEST(Knowledge, ATemplateWithoutItsJapaneseTextIsALoadError) {
  // A scratch data directory. It is cleared first so leftovers from an earlier run cannot mask the
  // error.
  const fs::path dir = fs::temp_directory_path() / "ondrava_circuit_knowledge_test";
  fs::remove_all(dir);
  fs::create_directories(dir / "circuit");
  // The other two files are copied unchanged, so effects.json is the only broken input.
  fs::copy_file(kData / "circuit" / "pin_functions.json", dir / "circuit" / "pin_functions.json");
  fs::copy_file(kData / "circuit" / "parts.json", dir / "circuit" / "parts.json");
  // One template that has English text but no "ja" member.
  std::ofstream(dir / "circuit" / "effects.json")
      << R"({"mode_classes": [{"contains": "open", "class": "open"}], "templates": {
            "decoupling/open": {"severity": 3, "effect": "x", "source": "judgement",
              "en": {"local": "a", "next": "b", "end": "c"}}}})";
  try {
    (void)CircuitKnowledge::load(dir);
    // FAIL returns from the test, so the cleanup at the end is skipped when load succeeds; the
    // next run's remove_all clears it.
    FAIL() << "expected a load error";
  } catch (const ProcessingError& e) {
    EXPECT_NE(std::string(e.what()).find("template 'decoupling/open' Japanese text is missing"),
              std::string::npos)
        << e.what();
  }
  // Removes the scratch directory after the expected error.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ondrava::circuit
