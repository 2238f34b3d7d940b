// The shipped template files: they load cleanly, use the analyzers'
// vocabulary, and every effect rule passes the validator for the roles its
// topology meets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "engine/fmea/action_engine.h"
#include "engine/fmea/effect_analyzer/end_effect_mapper.h"
#include "engine/fmea/effect_analyzer/rule_engine.h"
#include "engine/fmea/effect_analyzer/topology_mapper.h"
#include "engine/fmea/effect_analyzer/validator.h"
#include "engine/fmea/template_paths.h"
#include "fmea/fmea_test_support.h"

namespace ondrava::effect_analyzer {
namespace {

bool has_upper(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return std::isupper(c); });
}

std::set<std::string> known_topologies() {
  std::set<std::string> out(TOPOLOGY_TYPES.begin(), TOPOLOGY_TYPES.end());
  out.insert(CATEGORY_TOPOLOGY_TYPES.begin(), CATEGORY_TOPOLOGY_TYPES.end());
  out.insert("connector_generic");
  out.insert("generic");
  return out;
}

// Roles a component of each topology has in practice; rules of the topology
// must satisfy the validator's expectations for each.
const std::map<std::string, std::vector<ComponentRole>>& roles_by_topology() {
  static const std::map<std::string, std::vector<ComponentRole>> roles = {
      {"decoupling_network", {ComponentRole::DECOUPLING}},
      {"crystal_oscillator", {ComponentRole::CLOCK}},
      {"esd_protection", {ComponentRole::PROTECTION}},
      {"reverse_polarity_protection", {ComponentRole::PROTECTION}},
      {"diode_generic", {ComponentRole::PROTECTION}},
      {"fuse_generic", {ComponentRole::PROTECTION}},
      {"can_transceiver", {ComponentRole::COMMUNICATION}},
      {"connector_signal", {ComponentRole::SIGNAL, ComponentRole::COMMUNICATION}},
      {"ldo_regulator", {ComponentRole::POWER}},
      {"buck_converter", {ComponentRole::POWER}},
      {"connector_power", {ComponentRole::POWER}},
      {"inductor_generic", {ComponentRole::POWER}},
  };
  return roles;
}

const std::filesystem::path& source_data() {
  static const std::filesystem::path data = ondrava::testing::source_file("data");
  return data;
}

TEST(EffectTemplateFile, LoadsFromTheDataFolderWithoutWarnings) {
  EXPECT_EQ(effect_template_path(source_data()),
            ondrava::testing::source_file("data/effect_rules/effect_templates.yaml"));
  ::testing::internal::CaptureStderr();
  const RuleEngine engine(effect_template_path(source_data()));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(engine.load_error(), "");
  EXPECT_GE(engine.templates().size(), 60u);
}

TEST(EffectTemplateFile, EveryRuleUsesTheVocabularyAndPassesTheValidator) {
  const RuleEngine engine(effect_template_path(source_data()));
  const EndEffectMapper mapper =
      EndEffectMapper::load(source_data() / "effect_rules" / "end_effects.json");
  const std::set<std::string> topologies = known_topologies();
  const std::set<std::string> placeholders = {"rail_name", "nearby_ic", "downstream_loads",
                                              "component_ref"};
  const std::set<std::string> ids;
  std::set<std::string> seen_ids;
  std::set<std::string> covered;
  const PlaceholderValues values = {{"rail_name", "+3V3"},
                                    {"nearby_ic", "U1"},
                                    {"downstream_loads", "U1, C2, R3"},
                                    {"component_ref", "C5"}};
  for (const EffectTemplate& t : engine.templates()) {
    SCOPED_TRACE(t.rule_id);
    EXPECT_TRUE(seen_ids.insert(t.rule_id).second) << "duplicate rule id";
    EXPECT_TRUE(topologies.count(t.topology_type)) << t.topology_type;
    covered.insert(t.topology_type);
    EXPECT_FALSE(has_upper(t.failure_mode_keyword));
    for (const std::string& v : t.variables) EXPECT_TRUE(placeholders.count(v)) << v;
    EXPECT_FALSE(t.evidence.empty());

    FailureEffectResult r;
    for (const auto& [key, text] : t.effects) {
      const std::string filled = substitute_variables(text, values);
      if (key == "local")
        r.local_effect = filled;
      else if (key == "next_higher")
        r.next_higher_effect = filled;
      else if (key == "end")
        r.end_effect = filled;
      else
        ADD_FAILURE() << "unknown effect key " << key;
    }
    EXPECT_FALSE(r.next_higher_effect.empty());
    r.topology_context = t.topology_type;

    std::vector<ComponentRole> roles = {ComponentRole::OTHER};
    if (auto it = roles_by_topology().find(t.topology_type); it != roles_by_topology().end()) {
      roles = it->second;
    }
    // Indicator LEDs reach the diode topology too; their light-output rule
    // answers to the indicator role, not to protection.
    if (t.topology_type == "diode_generic" && t.failure_mode_keyword == "luminous") {
      roles = {ComponentRole::INDICATOR};
    }
    // As written, and as the analyzer validates it: with the end effect lifted
    // to ECU (or vehicle) level.
    FailureEffectResult lifted = r;
    const std::string level_1 = mapper.map_to_level_1(r.end_effect, "C5", t.topology_type);
    lifted.end_effect = mapper.map_to_level_2(level_1, "C5").value_or(level_1);
    for (const FailureEffectResult* candidate : {&r, &lifted}) {
      for (ComponentRole role : roles) {
        const ValidationResult v = validate_effect_result(*candidate, role);
        EXPECT_TRUE(v.is_valid) << role_name(role) << " end: " << candidate->end_effect;
        EXPECT_TRUE(v.warnings.empty()) << role_name(role) << " end: " << candidate->end_effect
                                        << ": " << ::testing::PrintToString(v.warnings);
        EXPECT_LE(v.generic_concentration, 0.1);
      }
    }
    // Rules for any topology must not clash with any role's expectations.
    if (t.topology_type == "generic") {
      for (ComponentRole role : all_component_roles()) {
        const ValidationResult v = validate_effect_result(r, role);
        EXPECT_TRUE(v.is_valid) << role_name(role) << ": " << ::testing::PrintToString(v.warnings);
      }
    }
  }
  for (std::string_view topology : TOPOLOGY_TYPES) {
    EXPECT_TRUE(covered.count(std::string(topology))) << "no rule for " << topology;
  }
  for (std::string_view topology : CATEGORY_TOPOLOGY_TYPES) {
    EXPECT_TRUE(covered.count(std::string(topology))) << "no rule for " << topology;
  }
}

TEST(ActionTemplateFile, LoadsCleanlyAndEveryTopologyHasItsOwnDefaults) {
  EXPECT_EQ(
      default_action_template_path(),
      ondrava::testing::source_file("engine/fmea/effect_analyzer/templates/action_templates.yaml")
          .lexically_normal());
  ::testing::internal::CaptureStderr();
  const ActionEngine engine;
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  const std::set<std::string> topologies = known_topologies();
  std::set<std::string> ids;
  for (const ActionTemplate& t : engine.templates()) {
    ASSERT_TRUE(t.action_id);
    SCOPED_TRACE(*t.action_id);
    EXPECT_TRUE(ids.insert(*t.action_id).second) << "duplicate action id";
    ASSERT_TRUE(t.topology_type);
    EXPECT_TRUE(topologies.count(*t.topology_type)) << *t.topology_type;
    ASSERT_TRUE(t.ap_level);
    EXPECT_TRUE(*t.ap_level == "H" || *t.ap_level == "M");
    ASSERT_TRUE(t.action_text && t.conditions && t.purpose);
    if (t.failure_mode_keyword) {
      EXPECT_FALSE(has_upper(*t.failure_mode_keyword));
    }
    for (const std::string* text : {&*t.action_text, &*t.conditions, &*t.purpose}) {
      EXPECT_EQ(text->find("{rail_name}"), std::string::npos) << *text;
    }
    // Conditions without one of the composer's connecting words are put
    // after "under", which turns "against ..." into "under against ...".
    if (!t.conditions->empty()) {
      static constexpr std::string_view kConnecting[] = {
          "at ", "with ", "including ", "across ", "by ", "to ", "and ", "over ", "under "};
      EXPECT_TRUE(std::any_of(std::begin(kConnecting), std::end(kConnecting),
                              [&](std::string_view w) { return t.conditions->rfind(w, 0) == 0; }))
          << *t.conditions;
    }
  }
  const std::string h_fallback_start = "Perform comprehensive validation testing on ";
  const std::string m_fallback_start = "Review design analysis and validation documentation for ";
  for (const std::string& topology : topologies) {
    if (topology == "generic" || topology == "connector_generic") continue;
    const ActionContext context = {{"component_ref", "X9"},
                                   {"component_type", "Test Part"},
                                   {"rail_name", topology},
                                   {"failure_mode", "Unlisted Mode"}};
    const std::string h = engine.generate_action(topology, "Unlisted Mode", 8, context);
    const std::string m = engine.generate_action(topology, "Unlisted Mode", 5, context);
    EXPECT_NE(h.rfind(h_fallback_start, 0), 0u) << topology;
    EXPECT_NE(m.rfind(m_fallback_start, 0), 0u) << topology;
    EXPECT_NE(h.find("X9"), std::string::npos) << h;
    EXPECT_EQ(h.find('{'), std::string::npos) << h;
    EXPECT_EQ(m.find('{'), std::string::npos) << m;
  }
}

// The catalogue's mode names reach the action engine with the generator's
// topologies (reference prefix and role); each case is a row an engineer
// would otherwise find answered by another mode's action.
TEST(ActionTemplateFile, ActionsFitTheCatalogueModeTheyAnswer) {
  struct Case {
    const char* topology;
    const char* mode;
    int ap_rating;
    const char* expected;
    const char* forbidden;
  };
  const Case cases[] = {
      {"fuse_generic", "Slow to Open", 5, "time-current curve", "floating"},
      {"fuse_generic", "Open Circuit (premature opening / nuisance trip)", 8, "inrush", "Inject"},
      {"diode_generic", "Reverse Leakage Increase", 5, "reverse leakage", "humidity"},
      {"diode_generic", "Response Time Degradation (clamping voltage rise)", 5, "clamping voltage",
       "leakage"},
      {"diode_generic", "Open Circuit", 5, "clamping, rectifying", "floating"},
      {"decoupling_network", "Short Circuit", 5, "voltage rating", "MLCC"},
      {"decoupling_network", "Short Circuit (flex crack)", 5, "MLCC", "under "},
      {"decoupling_network", "Open Circuit", 5, "supply impedance", "floating"},
      {"capacitor_generic", "Short Circuit", 8, "derating", "MLCC"},
      {"ic_generic", "Short Circuit (high-side switch)", 8, "pass or switch element", "X-ray"},
      {"ic_generic", "Open Circuit (no output)", 8, "missing output", "X-ray"},
      {"inductor_generic", "Open Circuit", 5, "saturation current", "floating"},
      {"capacitor_generic", "Short Circuit (flex crack)", 5, "keep-out", "Analyse a short"},
      {"ic_generic", "Pin Open (input/output open)", 8, "pin-level open", "thermal-pad"},
      {"crystal_oscillator", "Frequency Drift", 5, "load capacitance", "tolerance budget"},
      {"resistor_generic", "Signal reflection (Impedance mismatch)", 5, "line impedance",
       "anti-sulfur"},
      // A part of no category: the first "generic" entry of the level answers
      // every mode, so it must not be a short-circuit action.
      {"generic", "Activity Dip", 5, "Activity Dip", "short"},
  };
  const ActionEngine engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.topology) + " / " + c.mode);
    const ActionContext context = {{"component_ref", "X9"},
                                   {"component_type", "Test Part"},
                                   {"rail_name", c.topology},
                                   {"failure_mode", c.mode}};
    const std::string action = engine.generate_action(c.topology, c.mode, c.ap_rating, context);
    EXPECT_NE(action.find(c.expected), std::string::npos) << action;
    EXPECT_EQ(action.find(c.forbidden), std::string::npos) << action;
  }
}

TEST(TemplatePaths, CandidateFoldersEndWithTheSourceTree) {
  const auto& dirs = fmea_template_dirs();
  ASSERT_GE(dirs.size(), 2u);
  EXPECT_EQ(
      dirs[dirs.size() - 2].lexically_normal(),
      ondrava::testing::source_file("engine/fmea/effect_analyzer/templates").lexically_normal());
  // A file that exists nowhere is reported where it would be expected.
  EXPECT_EQ(fmea_template_path("absent.yaml").filename(), "absent.yaml");
}

}  // namespace
}  // namespace ondrava::effect_analyzer
