/*
 * Checks estimate_roles case by case: each RoleCase builds a small design with graph_of, runs the
 * estimator and compares the first part's role, confidence, reason text and sub-role with the row.
 * Later parts in a row only shape the first part's nets, such as an LED or crystal sharing a net
 * with it. Roles and confidences are compared through to_string, so a mismatch prints names rather
 * than raw enum values. One test also fixes that the estimator returns one result per component in
 * graph order, including parts it cannot classify.
 */
#include "engine/graph/role_estimator.h"

#include <gtest/gtest.h>

#include <span>

#include "graph/graph_fixture.h"

namespace ondrava {
namespace {

using testing::graph_of;
using testing::Part;
using R = ComponentRole;
using C = Confidence;

// One row of a role table. title is shown by SCOPED_TRACE when a check fails. reason must match
// the estimator's text exactly, including library identifiers it has lowercased, and sub_role is
// empty where the estimator gives none.
struct RoleCase {
  const char* title;
  std::vector<Part> parts;  // the first part is the one judged
  ComponentRole role;
  Confidence confidence;
  const char* reason;
  const char* sub_role;
};

// Rows are arranged so that where two rules could fit, the expected result shows which one wins. A
// USB connector with an SWDIO net is still communication, a connector with SWD nets is debug
// rather than power, and a D part valued "Red Led" is an indicator.
TEST(RoleEstimator, RulesInOrder) {
  // VIN gives Power.Input but VIN_12 gives Power.Regulation, so the net must equal VIN as a whole.
  // A power connector's sub-role follows its first net: GND gives Distribution and VIN gives
  // Input. NRST marks a reset resistor while RESET does not. SPI_CS outranks RESET for the
  // sub-role, while SWCLK and GREEN_LED pick Clock and Control from words inside them. VSS counts
  // as ground but GNDA does not, and the decoupling reason says GND even when the ground is VSS.
  // U1A is judged by its whole letter prefix.
  const RoleCase cases[] = {
      {"regulator on VIN is the input",
       {{"U1", "AMS1117", "Regulator_Linear:AMS1117-3.3", {{"VIN"}, {"GND"}, {"+3V3"}}}},
       R::POWER,
       C::HIGH,
       "Identified as voltage regulator from lib_id 'regulator_linear:ams1117-3.3'",
       "Power.Input"},
      {"regulator on VIN_12 regulates (whole-name test)",
       {{"U1", "AMS1117", "Regulator_Linear:AMS1117-3.3", {{"VIN_12"}, {"GND"}}}},
       R::POWER,
       C::HIGH,
       "Identified as voltage regulator from lib_id 'regulator_linear:ams1117-3.3'",
       "Power.Regulation"},
      {"regulator known by value only (Type B has no lib)",
       {{"U7", "LM2596S-5.0", "", {{"BATT"}}}},
       R::POWER,
       C::HIGH,
       "Identified as voltage regulator from lib_id ''",
       "Power.Input"},
      {"crystal by prefix",
       {{"Y1", "16MHz", "x:x", {{"OSC_IN"}}}},
       R::CLOCK,
       C::HIGH,
       "Crystal oscillator identified as clock source",
       "Signal.Clock"},
      {"usb connector whatever its nets",
       {{"J1", "USB_C", "Connector:USB_C_Receptacle", {{"SWDIO"}, {"VBUS"}, {"GND"}}}},
       R::COMMUNICATION,
       C::HIGH,
       "USB connector identified as communication interface",
       "Signal.Data"},
      {"debug before power connector",
       {{"J2", "SWD", "Connector_Generic:Conn_01x04", {{"SWDIO"}, {"SWCLK"}, {"VCC"}, {"GND"}}}},
       R::DEBUG,
       C::MEDIUM,
       "Connector with SWD/JTAG signals identified as debug interface",
       "Signal.Control"},
      {"power connector, first net GND",
       {{"J3", "PWR", "Connector:Barrel", {{"GND"}, {"VIN"}}}},
       R::SIGNAL,
       C::MEDIUM,
       "Connector for power input/output",
       "Power.Distribution"},
      {"power connector, first net VIN",
       {{"J3", "PWR", "Connector:Barrel", {{"VIN"}, {"GND"}}}},
       R::SIGNAL,
       C::MEDIUM,
       "Connector for power input/output",
       "Power.Input"},
      {"generic connector takes the signal sub-role",
       {{"J4", "Conn", "x:conn", {{"UART_TX"}, {"RESET"}}}},
       R::SIGNAL,
       C::MEDIUM,
       "Generic connector for signal I/O",
       "Signal.Data"},
      {"microcontroller",
       {{"U2", "STM32F103C8", "MCU_ST:STM32F103C8Tx", {{"PA0"}}}},
       R::SIGNAL,
       C::HIGH,
       "Microcontroller identified as central signal processing element",
       "Signal.Control"},
      {"LED by value on a D part",
       {{"D1", "Red Led", "Device:D", {{"GND"}}}},
       R::INDICATOR,
       C::HIGH,
       "LED identified as visual indicator",
       "Signal.Data"},
      {"reset switch",
       {{"SW1", "RESET", "Switch:SW_Push", {{"NRST"}, {"GND"}}}},
       R::RESET,
       C::HIGH,
       "Push switch connected to reset line",
       "Signal.Control"},
      {"user switch",
       {{"SW2", "BOOT", "Switch:SW_Push", {{"BOOT0"}}}},
       R::SIGNAL,
       C::MEDIUM,
       "Push switch for user input",
       "Signal.Control"},
      {"TVS by value",
       {{"D5", "SMBJ5.0A", "Device:D", {{"VBUS"}}}},
       R::PROTECTION,
       C::HIGH,
       "TVS/ESD protection device",
       "Protection.Clamping"},
      {"fuse by prefix",
       {{"F1", "500mA", "x:x", {{"VIN"}}}},
       R::PROTECTION,
       C::HIGH,
       "Fuse/PTC overcurrent protection device",
       "Protection.Overcurrent"},
      {"ferrite bead FB is not a fuse",
       {{"FB1", "600R", "Inductor:Ferrite", {{"VIN"}}}},
       R::OTHER,
       C::LOW,
       "Role could not be determined for FB1 (inductor:ferrite)",
       ""},
      {"decoupling names GND whatever the ground is called",
       {{"C1", "100n", "Device:C", {{"+3V3"}, {"VSS"}}}},
       R::DECOUPLING,
       C::HIGH,
       "Capacitor between +3V3 and GND: decoupling",
       "Power.Decoupling"},
      {"GNDA is a non-ground power net for capacitors",
       {{"C1", "100n", "Device:C", {{"GNDA"}, {"GND"}}}},
       R::DECOUPLING,
       C::HIGH,
       "Capacitor between GNDA and GND: decoupling",
       "Power.Decoupling"},
      {"signal to ground capacitor is bypass",
       {{"C2", "1n", "Device:C", {{"SENSE"}, {"GND"}}}},
       R::BYPASS,
       C::MEDIUM,
       "Capacitor on power net, likely bypass/bulk filtering",
       "Power.Distribution"},
      {"signal capacitor filters",
       {{"C3", "1n", "Device:C", {{"A"}, {"B"}}}},
       R::FILTER,
       C::MEDIUM,
       "Capacitor on signal net, likely AC coupling or filtering",
       "Signal.Data"},
      {"I2C pull-up",
       {{"R1", "4k7", "Device:R", {{"+3V3"}, {"I2C1_SDA"}}}},
       R::PULL_UP,
       C::HIGH,
       "Resistor between +3V3 and I2C line: pull-up",
       "Signal.Data"},
      {"pull-up, also between two rails",
       {{"R2", "0", "Device:R", {{"+5V"}, {"VCC"}}}},
       R::PULL_UP,
       C::MEDIUM,
       "Resistor connected to +5V: likely pull-up",
       "Signal.Data"},
      {"pull-down",
       {{"R3", "10k", "Device:R", {{"BOOT0"}, {"AGND"}}}},
       R::PULL_DOWN,
       C::MEDIUM,
       "Resistor connected to GND: likely pull-down",
       "Signal.Data"},
      {"rail to ground resistor is unclear",
       {{"R4", "1k", "Device:R", {{"VCC"}, {"GND"}}}},
       R::SIGNAL,
       C::LOW,
       "Resistor role unclear from topology alone",
       "Signal.Data"},
      {"LED series resistor",
       {{"R5", "330", "Device:R", {{"+3V3"}, {"N1"}, {"GND"}}},
        {"D9", "green", "LED:LED_0603", {{"N1"}, {"GND"}}}},
       R::SIGNAL,
       C::HIGH,
       "Current limiting resistor for LED",
       "Signal.Data"},
      {"resistor on NRST",
       {{"R6", "10k", "Device:R", {{"NRST"}, {"X"}}}},
       R::RESET,
       C::MEDIUM,
       "Resistor on reset line: pull-up or RC filter",
       "Signal.Control"},
      {"resistor on RESET does not match RST",
       {{"R7", "10k", "Device:R", {{"RESET"}, {"X"}}}},
       R::SIGNAL,
       C::LOW,
       "Resistor role unclear from topology alone",
       "Signal.Control"},
      {"data keyword beats control keyword",
       {{"R8", "10k", "Device:R", {{"RESET"}, {"SPI_CS"}}}},
       R::SIGNAL,
       C::LOW,
       "Resistor role unclear from topology alone",
       "Signal.Data"},
      {"SWCLK contains CLK",
       {{"R9", "22", "Device:R", {{"SWCLK"}, {"X"}}}},
       R::SIGNAL,
       C::LOW,
       "Resistor role unclear from topology alone",
       "Signal.Clock"},
      {"GREEN_LED contains EN",
       {{"R10", "22", "Device:R", {{"GREEN_LED"}, {"X"}}}},
       R::SIGNAL,
       C::LOW,
       "Resistor role unclear from topology alone",
       "Signal.Control"},
      {"diode on ground only",
       {{"D2", "1N4148", "Device:D", {{"GND"}, {"X"}}}},
       R::PROTECTION,
       C::MEDIUM,
       "Diode on power net, likely reverse polarity protection",
       "Protection.Clamping"},
      {"signal diode",
       {{"D3", "1N4148", "Device:D", {{"A"}, {"B"}}}},
       R::SIGNAL,
       C::LOW,
       "Diode function unclear from topology alone",
       "Signal.Data"},
      {"net tie",
       {{"NT1", "NetTie", "NetTie:NetTie-2", {{"GND"}, {"AGND"}}}},
       R::OTHER,
       C::MEDIUM,
       "Net tie for star grounding or split plane connection",
       ""},
      {"empty reference still gets an estimate",
       {{"", "", "Foo:Bar", {}}},
       R::OTHER,
       C::LOW,
       "Role could not be determined for  (foo:bar)",
       ""},
      {"prefix is all letters: U1A is UA, not a regulator",
       {{"U1A", "74HC00", "74xx:74HC00", {{"A"}}}},
       R::OTHER,
       C::LOW,
       "Role could not be determined for U1A (74xx:74hc00)",
       ""},
  };
  for (const RoleCase& c : cases) {
    SCOPED_TRACE(c.title);
    // Each row gets its own graph, so the nets of one row never reach another.
    const auto roles = estimate_roles(graph_of(c.parts));
    // Every part in the row gets an estimate, neighbours included, and only the front one is
    // checked, which holds because results follow graph order. A count mismatch ends the whole
    // test, skipping later rows.
    ASSERT_EQ(roles.size(), c.parts.size());
    const RoleEstimation& e = roles.front();
    // Confirms the result belongs to the judged part; the empty-reference row expects an empty
    // reference back.
    EXPECT_EQ(e.reference, c.parts.front().ref);
    EXPECT_EQ(to_string(e.role), to_string(c.role));
    EXPECT_EQ(to_string(e.confidence), to_string(c.confidence));
    EXPECT_EQ(e.reason, c.reason);
    EXPECT_EQ(e.sub_role, c.sub_role);
  }
}

// Same checks as the loop in RulesInOrder except the reference. A span lets any RoleCase array be
// passed without copying.
void expect_roles(std::span<const RoleCase> cases) {
  for (const RoleCase& c : cases) {
    SCOPED_TRACE(c.title);
    const auto roles = estimate_roles(graph_of(c.parts));
    // In this void helper, a failed ASSERT returns early, skipping the remaining rows.
    ASSERT_EQ(roles.size(), c.parts.size());
    const RoleEstimation& e = roles.front();
    EXPECT_EQ(to_string(e.role), to_string(c.role));
    EXPECT_EQ(to_string(e.confidence), to_string(c.confidence));
    EXPECT_EQ(e.reason, c.reason);
    EXPECT_EQ(e.sub_role, c.sub_role);
  }
}

// Parts of real designs (library identifiers as the corpus has them) that the
// plain keyword tests misread.
TEST(RoleEstimator, RealPartsKeywordsDoNotMisread) {
  // These rows guard against substring hits in real library identifiers. D_TVS_Filled holds "led"
  // yet stays a TVS. "pic" in a library name makes no microcontroller unless the part itself is a
  // PIC. A C_ part from a library named after an MCU stays a capacitor, and an NTC in a sensor
  // library stays a resistor. Regulators known only by part number, 7805 and AP62301, are still
  // found; the buck on +12V and SW_1V8 has no VIN net and gets Power.Regulation.
  const RoleCase cases[] = {
      {"D_TVS_Filled holds the letters led but is a TVS",
       {{"D13", "TVS", "RobotProtos:D_TVS_Filled", {{"VBUS"}, {"GND"}}}},
       R::PROTECTION,
       C::HIGH,
       "TVS/ESD protection device",
       "Protection.Clamping"},
      {"an LED symbol is still an LED",
       {{"D15", "USB", "RobotProtos:LED_DUAL_red_green", {{"LED_G"}, {"GND"}}}},
       R::INDICATOR,
       C::HIGH,
       "LED identified as visual indicator",
       "Signal.Data"},
      {"USB ESD array from the protection library",
       {{"U4",
         "USBLC6-2SC6",
         "Power_Protection:USBLC6-2SC6",
         {{"GND"}, {"USB_DM"}, {"USB_DP"}, {"VBUS"}}}},
       R::PROTECTION,
       C::HIGH,
       "TVS/ESD protection device",
       "Protection.Clamping"},
      {"TI ESD array in a project library",
       {{"U41", "TPD4E05U06QDQARQ1", "kria-k26-devboard:TPD4E05U06QDQARQ1", {{"USB_DP"}, {"GND"}}}},
       R::PROTECTION,
       C::HIGH,
       "TVS/ESD protection device",
       "Protection.Clamping"},
      {"a capacitor from a library named after an MCU is a capacitor",
       {{"C5", "10uF", "stm32world:C_10UF_0805", {{"+3V3"}, {"GND"}}}},
       R::DECOUPLING,
       C::HIGH,
       "Capacitor between +3V3 and GND: decoupling",
       "Power.Decoupling"},
      {"pic inside a library name is no PIC",
       {{"R4", "10K", "pic_programmer_schlib:R", {{"A"}, {"B"}}}},
       R::SIGNAL,
       C::LOW,
       "Resistor role unclear from topology alone",
       "Signal.Data"},
      {"an EEPROM from that library is no PIC either",
       {{"U4", "24C16", "pic_programmer_schlib:24C16", {{"SDA"}}}},
       R::OTHER,
       C::LOW,
       "Role could not be determined for U4 (pic_programmer_schlib:24c16)",
       ""},
      {"a PIC part is a microcontroller",
       {{"U2", "PIC16F54", "pic_programmer_schlib:PIC16F54", {{"RB0"}}}},
       R::SIGNAL,
       C::HIGH,
       "Microcontroller identified as central signal processing element",
       "Signal.Control"},
      {"series resistor from a rail to an LED is no pull-up",
       {{"R8", "1k", "Device:R", {{"+3V3"}, {"LED_PWR"}}},
        {"D3", "Green", "Device:LED", {{"GND"}, {"LED_PWR"}}}},
       R::SIGNAL,
       C::HIGH,
       "Current limiting resistor for LED",
       "Signal.Data"},
      {"an LED on the shared ground makes no LED resistor (divider bottom)",
       {{"R7", "20k", "Device:R", {{"GND"}, {"VBUS_SENSE"}}},
        {"D3", "Green", "Device:LED", {{"GND"}, {"LED_PWR"}}}},
       R::SIGNAL,
       C::LOW,
       "Resistor role unclear from topology alone",
       "Signal.Control"},
      {"crystal load capacitor",
       {{"C11", "12pF", "Device:C", {{"GND"}, {"OSC_IN"}}},
        {"Y1", "8MHz", "Device:Crystal", {{"OSC_IN"}, {"OSC_OUT"}}}},
       R::CLOCK,
       C::MEDIUM,
       "Capacitor between crystal net OSC_IN and GND: oscillator load capacitance",
       "Signal.Clock"},
      {"a crystal's case ground makes no load capacitor",
       {{"C1", "100n", "Device:C", {{"+3V3"}, {"GND"}}},
        {"Y1", "25MHz", "Device:Crystal_GND24", {{"XI"}, {"GND"}, {"XO"}}}},
       R::DECOUPLING,
       C::HIGH,
       "Capacitor between +3V3 and GND: decoupling",
       "Power.Decoupling"},
      {"a capacitor on an oscillator module's output is no load capacitor",
       {{"C5", "10n", "Device:C", {{"CLK_OUT"}, {"GND"}}},
        {"Y2", "100MHz", "kria-k26-devboard:Oscillator_100MHz_NX324", {{"CLK_OUT"}}}},
       R::BYPASS,
       C::MEDIUM,
       "Capacitor on power net, likely bypass/bulk filtering",
       "Power.Distribution"},
      {"sensor IC on I2C",
       {{"U3",
         "TMP102",
         "Sensor_Temperature:TMP102xxDRL",
         {{"GND"}, {"+3V3"}, {"TEMP_ALERT"}, {"I2C_SCL"}, {"I2C_SDA"}}}},
       R::SIGNAL,
       C::MEDIUM,
       "Sensor IC identified as measurement input",
       "Signal.Data"},
      {"a thermistor from a sensor library is still a resistor",
       {{"R1", "10k", "Sensor_Temperature:NTC", {{"A"}, {"B"}}}},
       R::SIGNAL,
       C::LOW,
       "Resistor role unclear from topology alone",
       "Signal.Data"},
      {"7805 named by part number only",
       {{"U2", "78L05", "complex_hierarchy_schlib:7805", {{"VIN"}, {"GND"}, {"+5V"}}}},
       R::POWER,
       C::HIGH,
       "Identified as voltage regulator from lib_id 'complex_hierarchy_schlib:7805'",
       "Power.Input"},
      {"buck converter named by part number only",
       {{"U49", "AP62301_TSOT", "kria-k26-devboard:AP62301_TSOT", {{"+12V"}, {"SW_1V8"}}}},
       R::POWER,
       C::HIGH,
       "Identified as voltage regulator from lib_id 'kria-k26-devboard:ap62301_tsot'",
       "Power.Regulation"},
  };
  // In the two-part rows the neighbour decides. An LED on R8's non-rail net LED_PWR makes R8 a
  // current limiter, but one sharing only GND leaves R7 unclear, its Control sub-role coming from
  // EN inside VBUS_SENSE. A capacitor sharing OSC_IN with a Device:Crystal is a load capacitor,
  // while a crystal's case GND or an oscillator module's output net does not count.
  expect_roles(cases);
}

TEST(RoleEstimator, OneEstimatePerComponentInGraphOrder) {
  // H1 has no pins at all, and C1 shares net A with R1; each still gets its own entry in the order
  // the parts were added.
  auto g = graph_of({
      {"R1", "1k", "Device:R", {{"A"}, {"B"}}},
      {"H1", "", "Mechanical:MountingHole", {}},
      {"C1", "1u", "Device:C", {{"A"}, {"GND"}}},
  });
  const auto roles = estimate_roles(g);
  ASSERT_EQ(roles.size(), 3u);
  EXPECT_EQ(roles[0].reference, "R1");
  EXPECT_EQ(roles[1].reference, "H1");
  // A part that fits no rule keeps its reference and its lowercased library identifier in the
  // reason.
  EXPECT_EQ(roles[1].reason, "Role could not be determined for H1 (mechanical:mountinghole)");
  EXPECT_EQ(roles[2].reference, "C1");
  // An empty graph gives an empty list.
  EXPECT_TRUE(estimate_roles(CircuitGraph{}).empty());
}

TEST(RoleEstimator, LedNeighbourTestReadsOnlyLibraryIdentifiers) {
  // Type B graphs have no library identifier, so an LED by value never counts.
  auto g = graph_of({
      {"R1", "330", "Device:R", {{"N1"}, {"N2"}}},
      {"D1", "LED red", "", {{"N1"}}},
  });
  // D1 would count as an LED by value elsewhere and shares N1 with R1, yet R1 stays unclear rather
  // than a current limiter, because D1's library identifier is empty.
  EXPECT_EQ(estimate_roles(g)[0].reason, "Resistor role unclear from topology alone");
}

}  // namespace
}  // namespace ondrava
