/*
 * Unit tests for the parts that analyze_failure_effect is built on. They cover the YAML rule
 * engine (load warnings, ordered matching passes, placeholder filling, statistics), placeholder
 * substitution, the end-effect mapper with its level-1 and level-2 tables, the severity hint, and
 * the validator's score, warnings and helpers. Rule engines are built from fixture files or inline
 * text with stderr captured, so load warnings can be compared exactly. End-effect checks use
 * either the shipped tables or tables parsed inline. Every test builds its own inputs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/fmea/effect_analyzer/end_effect_mapper.h"
#include "engine/fmea/effect_analyzer/rule_engine.h"
#include "engine/fmea/effect_analyzer/severity_hint.h"
#include "engine/fmea/effect_analyzer/validator.h"
#include "fmea/fmea_test_support.h"
#include "support/knowledge.h"

namespace ondrava::effect_analyzer {
namespace {

using ondrava::testing::fmea_fixture;

// The load failure is reported once, at construction. The second capture shows that later
// match_rule calls on the empty engine write nothing.
TEST(RuleEngine, MissingFileWarnsOnceAtConstructionAndMatchesNothing) {
  const auto path = fmea_fixture("no_such_templates.yaml");
  ::testing::internal::CaptureStderr();
  RuleEngine engine(path);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Warning: Failed to load templates from " + path.string() +
                     ": File not found: " + path.string() + "\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(engine.match_rule("decoupling_network", "decoupling_local", "Short"), nullptr);
  EXPECT_EQ(engine.match_rule("generic", "", "drift"), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A parse error discards the whole file, and the warning carries the parser's line position.
TEST(RuleEngine, MalformedYamlWarnsWithTheParserPositionAndKeepsNothing) {
  const auto path = fmea_fixture("malformed.yaml");
  ::testing::internal::CaptureStderr();
  RuleEngine engine(path);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, ::testing::StartsWith("Warning: Failed to load templates from " + path.string() +
                                         ": yaml-cpp: error at line"));
  EXPECT_TRUE(engine.templates().empty());
}

// Loading stops at the bad rule BAD with a warning. GOOD, read before it, stays as the only
// template.
TEST(RuleEngine, EffectThatIsNotTextIsRejectedAtLoadKeepingEarlierRules) {
  const auto path = fmea_fixture("effect_not_text.yaml");
  ::testing::internal::CaptureStderr();
  RuleEngine engine(path);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Warning: Failed to load templates from " + path.string() +
                ": rule 'BAD': effect 'local' is not text\n");
  ASSERT_EQ(engine.templates().size(), 1u);
  EXPECT_EQ(engine.templates()[0].rule_id, "GOOD");
  // The rejected rule can never fail a later generation.
  const auto effects = engine.generate_effects("ic_generic", "", "Short", {});
  ASSERT_TRUE(effects);
  EXPECT_EQ(effects->at(0).second, "kept");
}

// The rows trace the pass order. A rule for the exact location wins first, then the topology's
// any-location rule, then the topology default. Next come generic keyword rules, and last the
// keyword-free generic rule, which serves only the "generic" topology.
TEST(RuleEngine, MatchingPassesInOrder) {
  ::testing::internal::CaptureStderr();
  RuleEngine engine(fmea_fixture("rules_order.yaml"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  struct Case {
    const char* topology;
    const char* location;
    const char* mode;
    const char* rule;  // "" for no match
  };
  const Case cases[] = {
      {"decoupling_network", "decoupling_local", "Short Circuit", "AT-LOCATION"},
      {"decoupling_network", "other", "Short Circuit", "ANY-LOCATION"},
      {"decoupling_network", "", "Short Circuit", "ANY-LOCATION"},
      // An upper-case keyword never matches; the topology default does.
      {"resistor_generic", "", "Open", "RES-DEFAULT"},
      {"resistor_generic", "", "Resistance Drift", "RES-DEFAULT"},
      // Generic keyword rules serve any topology without its own rule.
      {"capacitor_generic", "", "Frequency Drift", "GEN-DRIFT"},
      {"capacitor_generic", "x", "Open", ""},
      // A keyword-free generic rule serves only the "generic" topology.
      {"generic", "", "Open", "GEN-ANY"},
      {"generic", "", "Drift", "GEN-DRIFT"},
  };
  for (const Case& c : cases) {
    const EffectTemplate* t = engine.match_rule(c.topology, c.location, c.mode);
    // A null match is shown as "", so no-match rows compare against an empty rule id.
    EXPECT_EQ(t ? t->rule_id : "", c.rule) << c.topology << "/" << c.location << "/" << c.mode;
  }
}

TEST(RuleEngine, FillsKnownPlaceholdersAndKeepsUnknownOnes) {
  ::testing::internal::CaptureStderr();
  RuleEngine engine(fmea_fixture("rules_order.yaml"));
  ::testing::internal::GetCapturedStderr();
  // supply_net is deliberately absent from these values, so its placeholder must survive
  // unchanged.
  const PlaceholderValues values = {{"rail_name", "+3V3"},
                                    {"nearby_ic", "U1"},
                                    {"downstream_loads", "U1, R2"},
                                    {"component_ref", "C5"}};
  const auto effects =
      engine.generate_effects("decoupling_network", "decoupling_local", "short", values);
  ASSERT_TRUE(effects);
  // The three effects come back in local, next, end order, each as a (level name, text) pair.
  ASSERT_EQ(effects->size(), 3u);
  EXPECT_EQ(effects->at(0),
            (std::pair<std::string, std::string>{"local", "located short of C5 on +3V3"}));
  EXPECT_EQ(effects->at(1).second, "next U1");
  EXPECT_EQ(effects->at(2).second, "end U1, R2 {supply_net}");
  // variables lists every placeholder the template's texts use, in alphabetical order, including
  // supply_net, which has no value.
  EXPECT_EQ(engine.templates()[0].variables,
            (std::vector<std::string>{"component_ref", "downstream_loads", "nearby_ic", "rail_name",
                                      "supply_net"}));
  // Six templates across three topology types. Keywords are counted as distinct strings as
  // written, so short, Open and drift make 3.
  const TemplateStats stats = engine.get_template_stats();
  EXPECT_EQ(stats.total_templates, 6);
  EXPECT_EQ(stats.topology_types, 3);
  EXPECT_EQ(stats.failure_keywords, 3);  // short, Open, drift
  EXPECT_EQ(stats.generic_count, 2);
  EXPECT_EQ(stats.safety_critical, 1);
}

TEST(SubstituteVariables, ReplacesEveryOccurrenceInContextOrder) {
  // Substitution is a single pass. b's value "{a}" is inserted but not expanded again, and "{c}",
  // with no value, stays as written.
  EXPECT_EQ(substitute_variables("{a}-{a}-{b}-{c}", {{"a", "1"}, {"b", "{a}"}}), "1-1-{a}-{c}");
}

TEST(EndEffectMapper, LevelOneTableFirstMatch) {
  // In the shipped level-1 table the first matching rule wins. "{ref}" becomes C7 and the topology
  // name is inserted where a rule asks for it, as the last two rows show.
  const EndEffectMapper& m = ondrava::testing::source_knowledge().end_effects();
  struct Case {
    const char* level_0;
    const char* expected;
  };
  const Case cases[] = {
      {"Output rail voltage collapse",
       "Power supply loss to C7, dependent circuits non-functional"},
      {"Power loss on VCC_3V3", "Loss of 3.3V logic supply, MCU malfunction likely"},
      {"Voltage dip on +5V", "Loss of 5V sensor/transceiver supply"},
      {"Battery voltage missing", "Loss of main vehicle battery supply to ECU"},
      {"CAN communication lost",
       "Loss of CAN bus communication, inability to receive/transmit vehicle network messages"},
      {"Clock signal absent",
       "System clock absent, MCU unable to execute program code, complete loss of ECU function"},
      {"MCU malfunction",
       "MCU enters reset or undefined state, firmware execution halted or erratic"},
      {"Signal loss at input", "Loss of signal communication to/from C7"},
      {"Ripple on supply", "Increased power supply noise, potential ADC errors and clock jitter"},
      {"Protection bypassed",
       "Loss of watchdog/protection function, undetected system hangs possible"},
      {"System function failure",
       "ECU function loss related to ic_generic: System function failure"},
      {"Signal discontinuity", "ECU function degradation: Signal discontinuity"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m.map_to_level_1(c.level_0, "C7", "ic_generic"), c.expected) << c.level_0;
  }
}

TEST(EndEffectMapper, TablesComeFromTheFileInItsOrder) {
  // all_of holds term groups, and every group must contain a term found in the effect. "Gain
  // drift" meets both groups of the first rule, whereas "Drift of the reference" has no gain or
  // offset and falls to the second rule. Matching ignores case, as "READS WRONG" matching "U3
  // reads wrong" shows.
  const EndEffectMapper m = EndEffectMapper::parse(
      R"({"level_1": [{"all_of": [["Drift"], ["gain", "offset"]], "text": "{ref} reads wrong"},
                      {"all_of": [["drift"]], "text": "{topology}: {effect}"}],
          "level_2": [{"any": ["READS WRONG"], "text": "Wrong reading shown"}]})",
      "inline");
  EXPECT_EQ(m.map_to_level_1("Gain drift", "U3", "adc"), "U3 reads wrong");
  EXPECT_EQ(m.map_to_level_1("Drift of the reference", "U3", "adc"), "adc: Drift of the reference");
  EXPECT_EQ(m.map_to_level_1("Open pin", "U3", "adc"), "Open pin");  // no rule holds: as it is
  EXPECT_EQ(m.map_to_level_2("U3 reads wrong", "U3"), "Wrong reading shown");
  // A default-constructed mapper has no rules and returns the level-0 text unchanged.
  EXPECT_EQ(EndEffectMapper().map_to_level_1("Open pin", "U3", "adc"), "Open pin");
}

TEST(EndEffectMapper, MalformedTableIsALoadErrorNamingTheFile) {
  // Empty text, a top-level array, a missing level_2, an empty all_of and a non-string term are
  // each rejected, and the error names the source given to parse.
  for (const char* text : {"", "[]", R"({"level_1": []})", R"({"level_1": [{"all_of": []}],
      "level_2": []})",
                           R"({"level_1": [{"all_of": [[1]], "text": "x"}], "level_2": []})"}) {
    try {
      (void)EndEffectMapper::parse(text, "levels.json");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const ProcessingError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr("levels.json")) << text;
    }
  }
  // A missing file is also a ProcessingError rather than an empty mapper.
  EXPECT_THROW((void)EndEffectMapper::load(ondrava::testing::fmea_fixture("no_such_levels.json")),
               ProcessingError);
}

TEST(EndEffectMapper, LevelTwoOnlyWithAnExplicitRule) {
  const EndEffectMapper& m = ondrava::testing::source_knowledge().end_effects();
  // Level 2 returns nullopt unless an explicit rule matches; the level-1 text alone is not
  // promoted.
  EXPECT_EQ(m.map_to_level_2("Power supply loss to C7, dependent circuits non-functional", "C7"),
            std::nullopt);
  EXPECT_EQ(
      m.map_to_level_2(m.map_to_level_1("Clock signal absent", "Y1", "crystal_oscillator"), "Y1"),
      "Complete ECU failure, loss of all controlled functions");
  EXPECT_EQ(m.map_to_level_2("Loss of CAN bus communication", "U2"),
            "Loss of vehicle network communication, may affect subsystem coordination and command "
            "authority");
  EXPECT_EQ(m.map_to_level_2("Loss of watchdog/protection function", "U2"),
            "Undetected system hang in ECU may lead to erratic command outputs");
  // get_effect_chain stores an empty level_2 when no level-2 rule matches, rather than nullopt.
  const EndEffectChain chain = m.get_effect_chain("System function failure", "U1", "ic_generic");
  EXPECT_EQ(chain.level_1, "ECU function loss related to ic_generic: System function failure");
  EXPECT_EQ(chain.level_2, "");
}

TEST(SeverityHint, TableThenRoleAndSafetyFloors) {
  // The hint starts from a text table over the chain, then role and safety floors raise it.
  // "Increased power supply noise" gives 4, POWER or PROTECTION raises it to 7, and SIGNAL with
  // the safety flag raises it to 8. An empty chain gives 5.
  struct Case {
    std::vector<std::string> chain;
    ComponentRole role;
    bool safety;
    int expected;
  };
  const Case cases[] = {
      {{"Output collapse", "System function failure"}, ComponentRole::OTHER, false, 9},
      {{"Increased power supply noise"}, ComponentRole::OTHER, false, 4},
      {{"Increased power supply noise"}, ComponentRole::POWER, false, 7},
      {{"Increased power supply noise"}, ComponentRole::PROTECTION, false, 7},
      {{"Increased power supply noise"}, ComponentRole::SIGNAL, true, 8},
      {{"Communication loss"}, ComponentRole::OTHER, false, 7},
      {{"Communication slow"}, ComponentRole::OTHER, false, 5},
      {{"Latch-up of U1"}, ComponentRole::OTHER, false, 9},
      {{"Power loss"}, ComponentRole::OTHER, false, 8},
      {{"Quality degraded"}, ComponentRole::OTHER, false, 6},
      {{}, ComponentRole::OTHER, false, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(calculate_severity_hint(c.chain, c.role, c.safety), c.expected)
        << ::testing::PrintToString(c.chain);
  }
}

// Sets only the three effect texts and the topology; confidence and the other fields keep their
// defaults.
FailureEffectResult effect(std::string local, std::string next, std::string end,
                           std::string topology = {}) {
  FailureEffectResult r;
  r.local_effect = std::move(local);
  r.next_higher_effect = std::move(next);
  r.end_effect = std::move(end);
  r.topology_context = std::move(topology);
  return r;
}

TEST(Validator, ScoresAndWarnings) {
  {
    const ValidationResult v = validate_effect_result(
        effect("Rail voltage collapse", "Loads unpowered", "ECU reset"), ComponentRole::POWER);
    EXPECT_TRUE(v.is_valid);
    EXPECT_TRUE(v.warnings.empty());
    EXPECT_DOUBLE_EQ(v.score, 1.0);
  }
  {
    const ValidationResult v = validate_effect_result(
        effect("Contact open", "Loads stop", "ECU reset"), ComponentRole::POWER);
    EXPECT_TRUE(v.is_valid);
    EXPECT_EQ(v.warnings,
              std::vector<std::string>{"Effect text lacks expected terminology for POWER role"});
    EXPECT_NEAR(v.score, 0.95, 1e-12);
  }
  {
    const ValidationResult v = validate_effect_result(
        effect("Rail voltage collapse", "Reset timing shifts", "ECU reset"), ComponentRole::POWER);
    EXPECT_FALSE(v.is_valid);
    EXPECT_EQ(v.warnings, std::vector<std::string>{
                              "Effect text contains unexpected terms for POWER role: timing"});
    EXPECT_NEAR(v.score, 0.65, 1e-12);
  }
  {
    // An end effect of a single space counts as empty, and empty local and end effects require the
    // fallback.
    const ValidationResult v = validate_effect_result(effect("", "", " "), ComponentRole::OTHER);
    EXPECT_FALSE(v.is_valid);
    EXPECT_EQ(v.warnings,
              (std::vector<std::string>{"Local effect is empty", "End effect is empty"}));
    EXPECT_TRUE(v.fallback_required);
  }
  {
    const ValidationResult v = validate_effect_result(
        effect("potential issue", "possible failure", "loss of braking, steering loss"),
        ComponentRole::OTHER);
    EXPECT_FALSE(v.is_valid);
    // Forbidden assertions are reported steering first, although the text names braking first, so
    // the order does not follow the text.
    EXPECT_EQ(v.warnings,
              (std::vector<std::string>{
                  "Effect text is 55% generic terms",
                  "Forbidden assertion detected: 'steering loss' without explicit vehicle-level "
                  "mapping",
                  "Forbidden assertion detected: 'loss of braking' without explicit vehicle-level "
                  "mapping"}));
  }
  {
    // Current-sense wording is flagged for the buck_converter topology even though the role is
    // OTHER.
    const ValidationResult v = validate_effect_result(
        effect("Current sense offset", "Output voltage shifts", "Loads reset", "buck_converter"),
        ComponentRole::OTHER);
    EXPECT_EQ(v.warnings, std::vector<std::string>{
                              "Unexpected current sense mention for buck converter topology"});
  }
  {
    FailureEffectResult r = effect("Rail voltage collapse", "", "ECU reset");
    // A confidence this low with no other warnings adds its own warning and halves the score,
    // giving 0.95 × 0.5.
    r.confidence = 0.35;
    const ValidationResult v = validate_effect_result(r, ComponentRole::OTHER);
    EXPECT_EQ(v.warnings, std::vector<std::string>{"Low confidence but no warnings provided"});
    EXPECT_NEAR(v.score, 0.95 * 0.5, 1e-12);
  }
}

TEST(Validator, GenericConcentrationCountsEachTermSeparately) {
  // "potential issue" counts potential, issue and potential issue: 3 of 2 words.
  EXPECT_DOUBLE_EQ(generic_concentration("Potential issue"), 1.5);
  EXPECT_DOUBLE_EQ(generic_concentration(""), 0.0);
  EXPECT_DOUBLE_EQ(generic_concentration("failure failure x y"), 0.5);
}

TEST(Validator, EvidenceConsistency) {
  // With no evidence the check fails. "contact open" passes with any evidence, CAN text matches a
  // communication test, and ripple text does not match a board flex test.
  EXPECT_FALSE(check_evidence_consistency("voltage drop", {}));
  EXPECT_TRUE(check_evidence_consistency("contact open", {"anything"}));
  EXPECT_TRUE(check_evidence_consistency("CAN bus off", {"ISO 11898 communication test"}));
  EXPECT_FALSE(check_evidence_consistency("Ripple rises", {"board flex test"}));
}

}  // namespace
}  // namespace ondrava::effect_analyzer

namespace ondrava::effect_analyzer {
namespace {

// from_text uses the given source name in its warning, as the file loader does with the path.
TEST(RuleEngine, FromTextNamesTheGivenSourceInItsWarning) {
  const RuleEngine ok = RuleEngine::from_text(
      "rules:\n  - {rule_id: X, topology_type: generic, failure_mode_keyword: short, "
      "effects: {local: a}}\n",
      "inline.yaml");
  ASSERT_EQ(ok.templates().size(), 1u);
  ::testing::internal::CaptureStderr();
  const RuleEngine bad =
      RuleEngine::from_text("rules: [ {rule_id: X, severity_hint: high} ]", "inline.yaml");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Warning: Failed to load templates from inline.yaml: rule 'X': severity_hint is not a "
            "whole number\n");
  EXPECT_TRUE(bad.templates().empty());
}

}  // namespace
}  // namespace ondrava::effect_analyzer
