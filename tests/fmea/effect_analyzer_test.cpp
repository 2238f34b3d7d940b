/*
 * Exercises the effect analyzer end to end. It checks the topology and location mappers, which
 * turn a reference, role, classifier context and library identifier into a topology name and a
 * location tag. It also checks analyze_failure_effect, which builds a local, next-higher and end
 * effect chain from a small circuit graph. Most cases use a rule engine loaded from a missing
 * file, so the built-in fallback texts are tested, with the shipped end-effect mapper lifting the
 * last stage. Two cases load a rule fixture or the shipped rules to test the rule path. Each
 * result is compared field by field: chain, joined description, safety flag, severity hint,
 * warnings and confidence.
 */
#include <gtest/gtest.h>

#include "engine/fmea/effect_analyzer/effect_analyzer.h"
#include "fmea/fmea_test_support.h"
#include "graph/graph_fixture.h"
#include "support/knowledge.h"

namespace ondrava::effect_analyzer {
namespace {

using ondrava::testing::graph_of;
using ondrava::testing::Part;

// Only the reference, role and optional sub-role are set; every other RoleEstimation field keeps
// its default.
RoleEstimation role_of(const std::string& ref, ComponentRole role, std::string sub_role = {}) {
  return RoleEstimation{.reference = ref, .role = role, .sub_role = std::move(sub_role)};
}

// Loads nothing, so every analysis takes the built-in fallback.
const RuleEngine& no_rules() {
  // The function-local static builds the engine once and shares it with every test that calls
  // no_rules(). The constructor's load warning is captured from stderr and thrown away so it does
  // not reach the test output.
  static const RuleEngine engine = [] {
    ::testing::internal::CaptureStderr();
    // No file exists at this fixture path, so the engine holds no templates and every match falls
    // through to the fallback.
    RuleEngine e(ondrava::testing::fmea_fixture("no_such_templates.yaml"));
    ::testing::internal::GetCapturedStderr();
    return e;
  }();
  return engine;
}

// The shipped end-effect levels.
const EndEffectMapper& end_effects() {
  // Returns a reference into the shared source knowledge, so the lifted end-effect texts expected
  // below come from the shipped level tables.
  return ondrava::testing::source_knowledge().end_effects();
}

// Table-driven test. Each row gives a reference, role, classifier context and library identifier,
// then the expected topology and location. The location is computed from the topology returned
// just before it, so a wrong topology usually shows up as a wrong location too.
TEST(TopologyMapper, GeneratorArgumentsDecideByPrefixAndRole) {
  struct Case {
    const char* ref;
    ComponentRole role;
    const char* context;
    const char* lib;
    const char* topology;
    const char* location;
  };
  // Rows with no library identifier are decided by reference prefix and role alone, e.g. "RN1"
  // with OTHER gives resistor_generic and "P2" maps like "J1". Later rows show a library
  // identifier or classifier context taking over from the prefix.
  const Case cases[] = {
      {"Y1", ComponentRole::CLOCK, "", "", "crystal_oscillator", "load_capacitor"},
      {"C3", ComponentRole::DECOUPLING, "", "", "decoupling_network", "decoupling_local"},
      {"J1", ComponentRole::SIGNAL, "", "", "connector_signal", "connector_signal"},
      {"U1", ComponentRole::OTHER, "", "", "ic_generic", ""},
      {"SW1", ComponentRole::OTHER, "", "", "generic", ""},
      {"TP1", ComponentRole::OTHER, "", "", "generic", ""},
      {"FB1", ComponentRole::FILTER, "", "", "inductor_generic", ""},
      {"RN1", ComponentRole::OTHER, "", "", "resistor_generic", ""},
      {"LED1", ComponentRole::INDICATOR, "", "", "inductor_generic", ""},
      {"Q1", ComponentRole::OTHER, "", "", "mosfet_generic", ""},
      {"F1", ComponentRole::PROTECTION, "", "", "fuse_generic", ""},
      {"D1", ComponentRole::PROTECTION, "", "", "diode_generic", ""},
      {"P2", ComponentRole::OTHER, "", "", "connector_signal", "connector_signal"},
      // With classifier context and library identifier.
      {"U2", ComponentRole::POWER, "", "Regulator_Linear:AMS1117-3.3", "ldo_regulator",
       "ldo_regulator"},
      {"U3", ComponentRole::POWER, "", "Regulator_Switching:TPS54331", "buck_converter",
       "buck_converter"},
      {"U4", ComponentRole::COMMUNICATION, "termination", "Interface_CAN:TJA1050",
       "can_transceiver", "termination"},
      {"U5", ComponentRole::COMMUNICATION, "", "Interface_CAN:MCP2551", "can_transceiver",
       "transceiver_pin"},
      {"U6", ComponentRole::OTHER, "", "MCU_ST:STM32F103", "mcu_core", "mcu_core"},
      {"D2", ComponentRole::PROTECTION, "", "Diode:SMBJ24A_TVS", "esd_protection",
       "esd_protection"},
      {"R1", ComponentRole::OTHER, "voltage_divider", "", "feedback_divider", "feedback_upper"},
      {"R2", ComponentRole::PULL_UP, "pull_up", "", "pullup_network", "pullup"},
      {"R3", ComponentRole::PULL_DOWN, "pull_down", "", "pullup_network", "pulldown"},
      {"R4", ComponentRole::OTHER, "current_sense", "", "sense_resistor", "sense"},
      {"R5", ComponentRole::OTHER, "termination", "", "termination_resistor", "termination"},
      {"D3", ComponentRole::POWER, "", "Diode:SS34_Schottky", "reverse_polarity_protection",
       "reverse_polarity_protection"},
      {"Q2", ComponentRole::POWER, "", "custom:ideal_controller", "reverse_polarity_protection",
       "reverse_polarity_protection"},
      {"J2", ComponentRole::POWER, "power_input", "", "connector_power", "power_input"},
      {"C9", ComponentRole::FILTER, "input_filter", "", "input_filter", "input_filter"},
      // The decoupling role wins over a pull-up context for a resistor.
      {"R6", ComponentRole::DECOUPLING, "pull_up", "", "decoupling_network", "decoupling_local"},
  };
  // Streaming the reference into each expectation identifies the failing row.
  for (const Case& c : cases) {
    const RoleEstimation role = role_of(c.ref, c.role);
    const std::string topology = extract_topology_type(c.ref, role, c.context, c.lib);
    EXPECT_EQ(topology, c.topology) << c.ref;
    EXPECT_EQ(extract_location_context(c.ref, role, c.context, topology), c.location) << c.ref;
  }
}

// Four ICs share the +3V3 rail, but the next-higher effect names only the first three, in the
// order the graph lists them.
TEST(EffectAnalyzer, PowerShortNamesTheFirstThreeLoadsAndIsSafetyRelevant) {
  const CircuitGraph g = graph_of({
      {.ref = "U9", .lib = "Regulator_Linear:X", .pins = {{"VIN"}, {"+3V3"}, {"GND"}}},
      {.ref = "U1", .pins = {{"+3V3"}}},
      {.ref = "U2", .pins = {{"+3V3"}}},
      {.ref = "U3", .pins = {{"+3V3"}}},
      {.ref = "U4", .pins = {{"+3V3"}}},
  });
  // The typical effect is empty, so the chain starts at the fallback local effect.
  const FailureEffectResult r =
      analyze_failure_effect(no_rules(), end_effects(), "U9", "Short", "",
                             role_of("U9", ComponentRole::POWER), g, testing::source_words());
  // With no rules loaded, the result reports the "fallback" mode.
  EXPECT_EQ(r.inference_mode, "fallback");
  EXPECT_EQ(r.local_effect, "Output rail voltage collapse");
  EXPECT_EQ(r.next_higher_effect, "Power loss to U1, U2, U3");
  // The topology context here is ic_generic even though the library identifier starts with
  // Regulator_Linear, and the lifted end text embeds that name.
  EXPECT_EQ(r.end_effect, "ECU function loss related to ic_generic: System function failure");
  EXPECT_EQ(r.effect_chain,
            (std::vector<std::string>{
                "Output rail voltage collapse", "Power loss to U1, U2, U3",
                "ECU function loss related to ic_generic: System function failure"}));
  // effect_description joins the chain entries with a space, an arrow (U+2192) and a space.
  EXPECT_EQ(r.effect_description,
            "Output rail voltage collapse \u2192 Power loss to U1, U2, U3 \u2192 ECU function loss "
            "related to ic_generic: System function failure");
  // A power short is flagged safety relevant and gets severity hint 9.
  EXPECT_TRUE(r.safety_relevant);
  EXPECT_EQ(r.severity_hint, 9);
  EXPECT_EQ(r.topology_context, "ic_generic");
  EXPECT_EQ(r.location_context, "");
}

TEST(EffectAnalyzer, TypicalEffectGoesFirstAndTheLastStageIsLifted) {
  const CircuitGraph g = graph_of({{.ref = "R1", .pins = {{"SIG"}, {"OUT"}}}});
  const FailureEffectResult r =
      analyze_failure_effect(no_rules(), end_effects(), "R1", "Open", "Signal loss",
                             role_of("R1", ComponentRole::SIGNAL), g, testing::source_words());
  // The caller's typical effect is put ahead of the two fallback stages. The last chain entry is
  // the level-1 lift of "Signal discontinuity", while next_higher_effect keeps the unlifted text.
  EXPECT_EQ(r.effect_chain,
            (std::vector<std::string>{"Signal loss", "R1 circuit path open",
                                      "ECU function degradation: Signal discontinuity"}));
  EXPECT_EQ(r.local_effect, "R1 circuit path open");
  EXPECT_EQ(r.next_higher_effect, "Signal discontinuity");
  EXPECT_EQ(r.end_effect, "ECU function degradation: Signal discontinuity");
  EXPECT_FALSE(r.safety_relevant);

  // A typical effect equal to a stage is not inserted twice.
  const FailureEffectResult twice =
      analyze_failure_effect(no_rules(), end_effects(), "R1", "Open", "R1 circuit path open",
                             role_of("R1", ComponentRole::SIGNAL), g, testing::source_words());
  // A typical effect equal to the local stage is not duplicated: the chain stays at three entries
  // with that text first.
  EXPECT_EQ(twice.effect_chain.size(), 3u);
  EXPECT_EQ(twice.effect_chain[0], "R1 circuit path open");
}

// No IC sits on the rail, so the next-higher stage is the generic "System function failure" text;
// R7 on the same net is not named.
TEST(EffectAnalyzer, DecouplingShortWithoutIcHasTwoStagesThenTheLiftedEnd) {
  const CircuitGraph g = graph_of({
      {.ref = "C4", .pins = {{"+3V3"}, {"GND"}}},
      {.ref = "R7", .pins = {{"+3V3"}, {"LED_A"}}},
  });
  const FailureEffectResult r =
      analyze_failure_effect(no_rules(), end_effects(), "C4", "Short", "",
                             role_of("C4", ComponentRole::DECOUPLING), g, testing::source_words());
  // The local effect names both nets of C4, the rail and ground.
  EXPECT_EQ(r.local_effect, "+3V3 rail short to GND");
  EXPECT_EQ(r.next_higher_effect, "System function failure");
  EXPECT_EQ(r.effect_chain,
            (std::vector<std::string>{
                "+3V3 rail short to GND", "System function failure",
                "ECU function loss related to decoupling_network: System function failure"}));
  EXPECT_EQ(r.topology_context, "decoupling_network");
  EXPECT_EQ(r.location_context, "decoupling_local");
}

// A drift on a decoupling capacitor yields a one-stage chain. The higher fields stay empty rather
// than being filled in.
TEST(EffectAnalyzer, OneStageChainKeepsEmptyHigherLevels) {
  const CircuitGraph g = graph_of({{.ref = "C4", .pins = {{"+3V3"}, {"GND"}}}});
  const FailureEffectResult r =
      analyze_failure_effect(no_rules(), end_effects(), "C4", "Drift", "",
                             role_of("C4", ComponentRole::DECOUPLING), g, testing::source_words());
  EXPECT_EQ(r.effect_chain, std::vector<std::string>{"Decoupling effectiveness reduced"});
  EXPECT_EQ(r.next_higher_effect, "");
  EXPECT_EQ(r.end_effect, "");
  // Validator warnings are copied into the result in the order the validator reports them.
  EXPECT_EQ(r.warnings, (std::vector<std::string>{
                            "End effect is empty",
                            "Effect text lacks expected terminology for DECOUPLING role"}));
  // Invalid (-0.3) with two warnings (-0.1): score 0.6.
  EXPECT_NEAR(r.confidence, 0.8, 1e-12);
}

TEST(EffectAnalyzer, MissingNodeUsesThePlaceholderDefaults) {
  // An empty graph has no node for any reference, so every net-derived placeholder falls back to a
  // default.
  const CircuitGraph g;
  const FailureEffectResult fallback =
      analyze_failure_effect(no_rules(), end_effects(), "X1", "Open", "",
                             role_of("X1", ComponentRole::OTHER), g, testing::source_words());
  // Without a node, the fallback text names the part as "comp:" followed by its reference.
  EXPECT_EQ(fallback.local_effect, "comp:X1 circuit path open");

  ::testing::internal::CaptureStderr();
  // The load warning, if any, is swallowed; this engine holds the ordered rules so the rule path
  // runs even on an empty graph.
  const RuleEngine rules(ondrava::testing::fmea_fixture("rules_order.yaml"));
  ::testing::internal::GetCapturedStderr();
  const FailureEffectResult r =
      analyze_failure_effect(rules, end_effects(), "C1", "Short", "",
                             role_of("C1", ComponentRole::DECOUPLING), g, testing::source_words());
  EXPECT_EQ(r.inference_mode, "rule");
  // The rule text fills component_ref from the reference and, with no node, uses "power rail" for
  // the rail name; the next line shows "adjacent IC" as the IC default.
  EXPECT_EQ(r.local_effect, "located short of C1 on power rail");
  EXPECT_EQ(r.next_higher_effect, "next adjacent IC");
  // Evidence comes from the matched rule, not from the graph.
  EXPECT_EQ(r.evidence, std::vector<std::string>{"located evidence"});
  // "end downstream loads {supply_net}" lifted to the degradation text.
  EXPECT_EQ(r.end_effect, "ECU function degradation: end downstream loads {supply_net}");
}

// Y1 and U1 share both oscillator nets, so the clock fallback names U1 as the part that fails to
// start.
TEST(EffectAnalyzer, ClockAndCommunicationFallbacks) {
  const CircuitGraph g = graph_of({
      {.ref = "Y1", .pins = {{"OSC_IN"}, {"OSC_OUT"}}},
      {.ref = "U1", .pins = {{"OSC_IN"}, {"OSC_OUT"}, {"+3V3"}}},
  });
  const FailureEffectResult clock =
      analyze_failure_effect(no_rules(), end_effects(), "Y1", "Start-up Failure", "",
                             role_of("Y1", ComponentRole::CLOCK), g, testing::source_words());
  EXPECT_EQ(clock.effect_chain,
            (std::vector<std::string>{"Clock signal absent", "U1 fails to start",
                                      "ECU function loss related to crystal_oscillator: System "
                                      "function failure"}));
  EXPECT_TRUE(clock.safety_relevant);

  // The COMMUNICATION fallback answers any failure mode, even an unrecognised one such as
  // "Anything".
  const FailureEffectResult comm = analyze_failure_effect(
      no_rules(), end_effects(), "U1", "Anything", "", role_of("U1", ComponentRole::COMMUNICATION),
      g, testing::source_words());
  EXPECT_EQ(comm.local_effect, "Communication interface failure");
  EXPECT_EQ(comm.next_higher_effect, "Data exchange interrupted");
}

// A fallback chain the validator finds nothing to warn about keeps confidence at exactly 1.0.
TEST(EffectAnalyzer, ConfidenceFollowsTheValidationScore) {
  const CircuitGraph g = graph_of({{.ref = "F1", .pins = {{"VIN"}, {"VPROT"}}}});
  // "Protection device short circuit → Signal/power path interrupted → ..." is clean.
  const FailureEffectResult r =
      analyze_failure_effect(no_rules(), end_effects(), "F1", "Short", "",
                             role_of("F1", ComponentRole::PROTECTION), g, testing::source_words());
  // On failure, the message prints the unexpected warnings.
  EXPECT_TRUE(r.warnings.empty()) << ::testing::PrintToString(r.warnings);
  EXPECT_DOUBLE_EQ(r.confidence, 1.0);
}

// With the shipped rules, the mode "Short Circuit (flex crack)" on a decoupling capacitor reaches
// a rule rather than the fallback. The end effect is taken from that rule and produces no
// validator warnings.
TEST(EffectAnalyzer, ShippedRulesServeTheGeneratorsCommonCases) {
  const CircuitGraph g = graph_of({
      {.ref = "C4", .pins = {{"+3V3"}, {"GND"}}},
      {.ref = "U1", .pins = {{"+3V3"}, {"GND"}}},
  });
  const Knowledge& shipped = testing::source_knowledge();
  const FailureEffectResult r = analyze_failure_effect(
      shipped.effect_rules(), shipped.end_effects(), "C4", "Short Circuit (flex crack)", "",
      role_of("C4", ComponentRole::DECOUPLING), g, testing::source_words());
  EXPECT_EQ(r.inference_mode, "rule");
  EXPECT_EQ(r.local_effect, "C4 shorts +3V3 to ground through a cracked MLCC dielectric");
  EXPECT_EQ(r.end_effect, "Loss of 3.3V logic supply, MCU malfunction likely");
  EXPECT_FALSE(r.evidence.empty());
  EXPECT_TRUE(r.warnings.empty()) << ::testing::PrintToString(r.warnings);
}

}  // namespace
}  // namespace ondrava::effect_analyzer
