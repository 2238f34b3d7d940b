// The shipped template files: they load cleanly, use the analyzers'
// vocabulary, and every effect rule passes the validator for the roles its
// topology meets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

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
