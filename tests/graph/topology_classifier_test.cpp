/*
 * Checks the graph classifiers against tables of cases. It covers how capacitance text is parsed
 * into microfarads, how a capacitor subtype is chosen from its value, footprint, maker, part
 * number and description, and how a regulator kind is chosen from its name, pins and neighbouring
 * parts. It also covers the usage context given to capacitors, resistors and connectors from the
 * nets they share in a small built graph. Each context row builds its own graph with graph_of,
 * classifies the first listed part under its "comp:" node id, and compares one string, while
 * SCOPED_TRACE names the failing row.
 */
#include "engine/graph/topology_classifier.h"

#include <gtest/gtest.h>

#include <cmath>

#include "graph/graph_fixture.h"
#include "support/knowledge.h"

namespace ondrava {
namespace {

using testing::graph_of;
using testing::Part;

TEST(Capacitance, ParsesValuesToMicrofarads) {
  struct Case {
    const char* value;
    std::optional<double> uf;
  };
  // A bare number reads as picofarads (1000 -> 0.001 µF), and a letter between digits acts as the
  // decimal point with its prefix ("1m5" -> 1.5 mF = 1500 µF). A trailing voltage rating is
  // ignored, and a value with no leading digit (".1u") yields nothing.
  const Case cases[] = {
      {"100nF", 0.1},
      {"100n", 0.1},
      {"47uF", 47.0},
      {"47 uF", 47.0},
      {"1000", 0.001},
      {"1mF", 1000.0},
      {"1F", 1.0},
      {"10pF", 0.00001},
      {"2.2uF 50V", 2.2},
      {"  22u  ", 22.0},
      {"DNP", std::nullopt},
      {"", std::nullopt},
      {".1u", std::nullopt},
      // Letter-for-decimal-point notation and the micro signs.
      {"4u7", 4.7},
      {"4U7F", 4.7},
      {"2n2", 0.0022},
      {"1m5", 1500.0},
      {"6p8", 0.0000068},
      {"10µF", 10.0},
      {"10μF", 10.0},
      {"4µ7", 4.7},
      {"100 µF/25V", 100.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto got = parse_capacitance_uf(c.value);
    // A presence mismatch stops the whole test here, before *got could be read from an empty
    // optional on the next line.
    ASSERT_EQ(got.has_value(), c.uf.has_value());
    if (c.uf) {
      // The tolerance is relative to the expected value (10pF = 1e-5 µF allows 1e-14), because one
      // absolute bound could not fit values that span nine decades.
      EXPECT_NEAR(*got, *c.uf, *c.uf * 1e-9);
    }
  }
}

TEST(ClassifyCapacitor, FirstMatchingRule) {
  struct Case {
    const char* value;
    const char* footprint;
    const char* manufacturer;
    const char* part_number;
    const char* description;
    const char* subtype;
  };
  // The value decides only when no footprint, maker, series or description rule matched: 22 µF
  // stays MLCC and 47 µF turns electrolytic even on a 1206 footprint, while an X7R ceramic
  // description keeps 100 µF an MLCC.
  const Case cases[] = {
      {"100nF", "Capacitor_SMD:C_0402", "", "", "", "MLCC"},
      {"47uF", "Capacitor_SMD:CP_Elec_6.3x7.7", "", "", "", "Electrolytic"},
      {"47uF", "Capacitor_SMD:C_1206", "", "", "", "Electrolytic"},
      {"22uF", "Capacitor_SMD:C_0805", "", "", "", "MLCC"},
      {"1mF", "", "", "", "", "Electrolytic"},
      {"1F", "", "", "", "", "MLCC"},
      {"DNP", "", "", "", "", "MLCC"},
      {"100uF", "", "Murata", "", "X7R ceramic", "MLCC"},
      {"1u", "", "Nichicon", "UWX1V100", "", "Electrolytic"},
      {"1u", "", "Samsung", "CL10A106", "", "MLCC"},
      {"1u", "", "Kemet", "T491A106", "", "Tantalum"},
      {"1u", "Capacitor_Tantalum_SMD:CP_Tant_3216", "", "", "", "Tantalum"},
      {"100u", "Capacitor_THT:C_Radial_D5", "", "", "", "Electrolytic"},
      {"47µF", "C_0805", "", "", "", "Electrolytic"},
      {"4u7", "C_0805", "", "", "", "MLCC"},
  };
  for (const auto& c : cases) {
    // The part number is added to the trace because several rows share the value "1u".
    SCOPED_TRACE(std::string(c.value) + " " + c.part_number);
    EXPECT_EQ(
        classify_capacitor(c.value, c.footprint, c.manufacturer, c.part_number, c.description),
        c.subtype);
  }
}

TEST(ClassifyCapacitor, SeriesCodeNeedsAWordBoundary) {
  // "xcl10" has no boundary before "cl": falls through to the value (1 µF -> MLCC
  // anyway), so test with a large value that would otherwise be electrolytic.
  EXPECT_EQ(classify_capacitor("100u", "", "", "xcl10", ""), "Electrolytic");
  // A hyphen counts as a word boundary, so "cl" matches as a ceramic series and overrides the 100
  // µF that would otherwise give Electrolytic.
  EXPECT_EQ(classify_capacitor("100u", "", "", "-cl10", ""), "MLCC");
  // "cl1" matches no series, so the 100 µF value decides.
  EXPECT_EQ(classify_capacitor("100u", "", "", "cl1", ""), "Electrolytic");
  // Series codes are also searched for in the lower-case description text.
  EXPECT_EQ(classify_capacitor("100u", "", "", "", "grm31 part"), "MLCC");
}

TEST(ClassifyRegulator, ByNameThenPinsThenNeighbours) {
  // The graph is empty, so in these calls only the library and value names can decide.
  CircuitGraph none;
  EXPECT_EQ(classify_regulator(testing::source_words(), "Regulator_Linear:AMS1117-3.3",
                               "AMS1117-3.3", none, "comp:U1"),
            "LDO");
  EXPECT_EQ(classify_regulator(testing::source_words(), "", "LM2596", none, "comp:U1"), "Buck");
  EXPECT_EQ(classify_regulator(testing::source_words(), "", "Boost 5V", none, "comp:U1"), "Buck");
  EXPECT_EQ(classify_regulator(testing::source_words(), "Interface_UART:MAX232", "MAX232", none,
                               "comp:U1"),
            "ChargePump");
  // A name that says regulator but gives no kind defaults to LDO, while a name that says nothing
  // gets the generic "Regulator" on the next call.
  EXPECT_EQ(classify_regulator(testing::source_words(), "x:my_regulator", "", none, "comp:U1"),
            "LDO");
  EXPECT_EQ(classify_regulator(testing::source_words(), "x:part", "", none, "comp:U1"),
            "Regulator");

  // The second string of a pin pair is its pin name. U1's LX pin and U2's C+ pin give evidence
  // from pins. U3 has no pin names but shares net SWN with inductor L1, and U4 has neither kind of
  // evidence.
  auto g = graph_of({
      {"U1", "", "x:my_regulator", {{"VIN", "IN"}, {"SWNODE", "LX"}}},
      {"U2", "", "x:my_regulator", {{"A", "C+"}}},
      {"U3", "", "x:my_regulator", {{"SWN"}}},
      {"L1", "4u7", "Device:L", {{"SWN"}}},
      {"U4", "", "x:my_regulator", {{"B"}}},
  });
  EXPECT_EQ(classify_regulator(testing::source_words(), "x:my_regulator", "", g, "comp:U1"),
            "Buck");
  EXPECT_EQ(classify_regulator(testing::source_words(), "x:my_regulator", "", g, "comp:U2"),
            "ChargePump");
  EXPECT_EQ(classify_regulator(testing::source_words(), "x:my_regulator", "", g, "comp:U3"),
            "Buck");
  // With no switcher pin, no charge-pump pin and no inductor neighbour, a regulator by name falls
  // back to LDO.
  EXPECT_EQ(classify_regulator(testing::source_words(), "x:my_regulator", "", g, "comp:U4"), "LDO");
}

TEST(ClassifyComponent, TypeNamesAndContexts) {
  auto g = graph_of({
      {"U1", "AMS1117-3.3", "Regulator_Linear:AMS1117-3.3", {{"+5V"}, {"GND"}, {"+3V3"}}},
      {"C1", "100nF", "Device:C", {{"+3V3"}, {"GND"}}, "C_0402"},
      {"U2", "LM2596", "Regulator_Switching:LM2596", {{"VIN"}}},
      {"U3", "MAX232", "Interface_UART:MAX232", {{"T1"}}},
  });
  auto ctx = classify_component(g, testing::source_words(), "comp:U1", "U1", "AMS1117-3.3",
                                "Regulator_Linear:AMS1117-3.3");
  // A regulator gets a regulator type and a type name but no capacitor subtype, and its context
  // stays empty.
  EXPECT_EQ(ctx.regulator_type, "LDO");
  EXPECT_EQ(ctx.component_type_name, "LDO Regulator");
  EXPECT_FALSE(ctx.capacitor_subtype.has_value());
  EXPECT_EQ(ctx.context, "");

  // The extra last argument is the footprint, which the capacitor subtype rule reads.
  ctx = classify_component(g, testing::source_words(), "comp:C1", "C1", "100nF", "Device:C",
                           "C_0402");
  EXPECT_EQ(ctx.capacitor_subtype, "MLCC");
  EXPECT_EQ(ctx.component_type_name, "Ceramic Capacitor");
  // C1 shares +3V3 with U1, which gives it the decoupling context.
  EXPECT_EQ(ctx.context, "decoupling");
  EXPECT_FALSE(ctx.regulator_type.has_value());
  EXPECT_EQ(ctx.circuit_pattern, "");

  ctx = classify_component(g, testing::source_words(), "comp:U2", "U2", "LM2596",
                           "Regulator_Switching:LM2596");
  EXPECT_EQ(ctx.regulator_type, "Buck");
  // Both Buck and ChargePump map to the same "DCDC Converter" type name.
  EXPECT_EQ(ctx.component_type_name, "DCDC Converter");
  ctx = classify_component(g, testing::source_words(), "comp:U3", "U3", "MAX232",
                           "Interface_UART:MAX232");
  EXPECT_EQ(ctx.regulator_type, "ChargePump");
  EXPECT_EQ(ctx.component_type_name, "DCDC Converter");

  // A capacitor whose value holds a regulator pattern ends as a capacitor.
  ctx = classify_component(g, testing::source_words(), "comp:C9", "C9", "47uF buck", "Device:C");
  // The regulator word in the value still sets regulator_type, but the type name follows the
  // capacitor subtype, which the 47 µF value makes electrolytic.
  EXPECT_EQ(ctx.regulator_type, "Buck");
  EXPECT_EQ(ctx.component_type_name, "Electrolytic Capacitor");
  // Not in the graph: subtype and type name, empty context.
  EXPECT_EQ(ctx.context, "");

  ctx = classify_component(g, testing::source_words(), "comp:X1", "X1", "x", "x:y");
  // For a part that names neither a regulator nor a capacitor, none of the three optional fields
  // is set.
  EXPECT_FALSE(ctx.regulator_type || ctx.capacitor_subtype || ctx.component_type_name);
}

// One row shape serves the capacitor, resistor and connector context tables.
struct ContextCase {
  const char* title;
  std::vector<Part> parts;  // the first part is classified
  // The expected context; an empty string means no context is given.
  const char* context;
};

TEST(ClassifyContext, Capacitors) {
  const ContextCase cases[] = {
      {"feedback", {{"C1", "", "Device:C", {{"VFB"}, {"GND"}}}}, "feedback"},
      {"coupling", {{"C1", "", "Device:C", {{"AUDIO_AC_IN"}, {"X"}}}}, "coupling"},
      {"timing",
       {{"C1", "", "Device:C", {{"RC"}, {"GND"}}}, {"R1", "", "Passive:Resistor", {{"RC"}}}},
       "timing"},
      // KiCad's own Device:R names no "resistor" and does not begin with "r:".
      {"timing misses Device:R",
       {{"C1", "", "Device:C", {{"RC"}, {"GND"}}}, {"R1", "", "Device:R", {{"RC"}}}},
       ""},
      {"timing not on a first power net",
       {{"C1", "", "Device:C", {{"GND"}, {"RC"}}}, {"R1", "", "Passive:Resistor", {{"RC"}}}},
       ""},
      {"bulk next to an inductor",
       {{"C1", "", "Device:C", {{"+5V"}, {"GND"}}}, {"L1", "", "Inductor_SMD:L", {{"+5V"}}}},
       "bulk"},
      // Device:L is no inductor by name, but "device" holds "ic".
      {"Device:L counts as an IC",
       {{"C1", "", "Device:C", {{"+5V"}, {"GND"}}}, {"L1", "", "Device:L", {{"+5V"}}}},
       "decoupling"},
      {"decoupling next to an IC",
       {{"C1", "", "Device:C", {{"+3V3"}, {"GND"}}}, {"U1", "", "x:x", {{"+3V3"}}}},
       "decoupling"},
      {"\"ic\" inside device:r counts",
       {{"C1", "", "Device:C", {{"+3V3"}, {"GND"}}}, {"R1", "", "device:r", {{"GND"}}}},
       "decoupling"},
      {"bulk on a supply without ICs", {{"C1", "", "Device:C", {{"+3V3"}, {"GND"}}}}, "bulk"},
      {"ground only", {{"C1", "", "Device:C", {{"GND"}, {"VSS"}}}}, ""},
      // A crystal's load capacitors set its frequency.
      {"crystal load capacitor",
       {{"C11", "12pF", "Device:C", {{"GND"}, {"OSC_IN"}}},
        {"Y1", "8MHz", "Device:Crystal", {{"OSC_IN"}, {"OSC_OUT"}}}},
       "timing"},
      {"load capacitor on a rail the schematic gave it",
       {{"C40", "20pF", "Device:C_Small", {{"+3.3VP"}, {"Net-225"}}},
        {"Y1", "8MHz", "Device:Crystal", {{"Net-225"}, {"Net-226"}}},
        {"U1", "", "MCU:X", {{"+3.3VP"}}}},
       "timing"},
      {"a crystal's case ground makes no load capacitor of a decoupling one",
       {{"C1", "100n", "Device:C", {{"+3V3"}, {"GND"}}},
        {"Y1", "25MHz", "Device:Crystal_GND24", {{"XI"}, {"GND"}, {"XO"}}},
        {"U1", "", "x:x", {{"+3V3"}}}},
       "decoupling"},
      {"an oscillator module takes no load capacitors",
       {{"C5", "10n", "Device:C", {{"CLK_OUT"}, {"GND"}}},
        {"Y2", "100MHz", "kria-k26-devboard:Oscillator_100MHz_NX324", {{"CLK_OUT"}}}},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // A fresh graph for each row keeps one row's parts from touching another row's nets.
    auto g = graph_of(c.parts);
    const Part& p = c.parts.front();
    // Node ids are "comp:" followed by the reference, the form the graph fixture is looked up by
    // throughout these tests.
    EXPECT_EQ(classify_capacitor_context(g, "comp:" + p.ref, p.ref, p.lib), c.context);
  }
}

TEST(ClassifyContext, Resistors) {
  const ContextCase cases[] = {
      {"current limit before pull-up",
       {{"R1", "10k", "Device:R", {{"VCC"}, {"BASE"}}},
        {"Q1", "", "x:x", {{"BASE"}}},
        {"U1", "", "x:x", {{"BASE"}}}},
       "current_limit"},
      {"pull-up",
       {{"R1", "10k", "Device:R", {{"VCC"}, {"SDA"}}}, {"U1", "", "x:x", {{"SDA"}}}},
       "pull_up"},
      // A diode elsewhere on the rail or on ground limits nothing here.
      {"enable pull-up beside a diode on the same rail",
       {{"R1", "100k", "Device:R", {{"+12V"}, {"BUCK_EN"}}},
        {"D2", "SS34", "Device:D_Schottky", {{"VIN_FUSED"}, {"+12V"}}},
        {"U1", "AP63203WU", "Regulator_Switching:AP63203WU", {{"+12V"}, {"BUCK_EN"}}}},
       "pull_up"},
      {"boot pull-down beside an LED on ground",
       {{"R2", "10k", "Device:R", {{"GND"}, {"BOOT0"}}},
        {"D3", "Green", "Device:LED", {{"GND"}, {"LED_PWR"}}},
        {"U2", "STM32F042K6T6", "MCU_ST_STM32F0:STM32F042K6Tx", {{"GND"}, {"BOOT0"}}}},
       "pull_down"},
      {"LED series resistor",
       {{"R8", "1k", "Device:R", {{"+3V3"}, {"LED_PWR"}}},
        {"D3", "Green", "Device:LED", {{"GND"}, {"LED_PWR"}}}},
       "current_limit"},
      {"+3V3 is not a supply name",
       {{"R1", "10k", "Device:R", {{"+3V3"}, {"SDA"}}}, {"U1", "", "x:x", {{"SDA"}}}},
       ""},
      {"pull-down",
       {{"R1", "10k", "Device:R", {{"EN"}, {"GND"}}}, {"U1", "", "x:x", {{"EN"}}}},
       "pull_down"},
      {"divider", {{"R1", "", "Device:R", {{"VCC"}, {"GND"}, {"VDIV"}}}}, "voltage_divider"},
      {"sense", {{"R1", "0R1", "Device:R", {{"ISENSE_P"}, {"X"}}}}, "current_sense"},
      {"termination", {{"R1", "120", "Device:R", {{"CANH"}, {"CANL"}}}}, "termination"},
      {"nothing", {{"R1", "1k", "Device:R", {{"A"}, {"B"}}}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    auto g = graph_of(c.parts);
    const Part& p = c.parts.front();
    // The part value is passed because rows such as "0R1" and "120" carry meaningful values beside
    // their net names.
    EXPECT_EQ(classify_resistor_context(g, testing::source_words(), "comp:" + p.ref, p.ref, p.value,
                                        p.lib),
              c.context);
  }
}

TEST(ClassifyContext, Connectors) {
  const ContextCase cases[] = {
      {"bus", {{"J1", "", "Connector:Conn", {{"CAN_H"}, {"CAN_L"}, {"GND"}}}}, "communication_bus"},
      {"power", {{"J1", "", "Connector:Conn", {{"VCC"}, {"GND"}, {"SIG"}}}}, "power_input"},
      {"12 V input terminal",
       {{"J1", "12V IN", "Connector:Screw_Terminal_01x02", {{"VIN"}, {"GND"}}}},
       "power_input"},
      {"battery input", {{"J1", "", "Connector:Conn", {{"BATT"}, {"GND"}}}}, "power_input"},
      {"signals", {{"J1", "", "Connector:Conn", {{"A"}, {"B"}}}}, "signal_io"},
      {"no nets", {{"J1", "", "Connector:Conn", {}}}, "signal_io"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    auto g = graph_of(c.parts);
    // Every row's part is J1, and an empty value is passed, so the result rests on the nets alone,
    // including for the "12V IN" row.
    EXPECT_EQ(classify_connector_context(g, testing::source_words(), "comp:J1", "J1", ""),
              c.context);
  }
  // A node missing from the graph gives an empty context, whereas a connector that is present but
  // has no nets gives signal_io.
  EXPECT_EQ(
      classify_connector_context(CircuitGraph{}, testing::source_words(), "comp:J1", "J1", ""), "");
}

TEST(ClassifyCircuitPattern, FirstMatch) {
  auto g = graph_of({
      {"U1", "", "Interface_CAN:CAN_Transceiver", {{"X"}}},
      {"Y1", "", "x:x", {{"HSE_IN"}}},
      {"D1", "", "x:ESD_diode", {{"A"}}},
  });
  // These three take their pattern from the node's library name or nets together with the
  // category.
  EXPECT_EQ(classify_circuit_pattern(g, "comp:U1", "Signal"), "can_bus");
  EXPECT_EQ(classify_circuit_pattern(g, "comp:Y1", "Clock"), "crystal_oscillator");
  EXPECT_EQ(classify_circuit_pattern(g, "comp:D1", "Protection"), "esd_protection");
  // Even for an absent node, PullUp and Power categories give a pattern, but Signal does not, as
  // the last call shows.
  EXPECT_EQ(classify_circuit_pattern(g, "comp:none", "PullUp"), "pull_up");
  EXPECT_EQ(classify_circuit_pattern(g, "comp:none", "Power"), "power_regulator");
  EXPECT_EQ(classify_circuit_pattern(g, "comp:none", "Signal"), "");
}

}  // namespace
}  // namespace ondrava
