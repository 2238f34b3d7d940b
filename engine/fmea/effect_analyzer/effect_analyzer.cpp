/*
 * Builds the local, next-higher and end effect of one component's failure mode. A rule template
 * matched on topology, location and mode is filled with the names its neighbourhood searches find.
 * When no template matches, a built-in table keyed by role group and mode words gives the chain,
 * and it runs only the neighbourhood searches its stages use. The typical catalogue effect goes to
 * the front of the chain, the end effect is lifted through the end-effect mapper's two levels, and
 * a severity hint and the validator's score complete the result.
 */
#include "engine/fmea/effect_analyzer/effect_analyzer.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/fmea/neighbourhood.h"
#include "engine/graph/graph_text.h"
#include "engine/text.h"

namespace ondrava::effect_analyzer {

namespace {

using graph_text::contains;

// Which neighbourhood search a fallback stage depends on.
enum class Needs { NOTHING, LOADS, IC, RAIL };

// One link of a fallback chain. A stage that needs a search is filled from the search, replaced by
// `without`, or dropped; a NOTHING stage always appears.
struct Stage {
  std::string_view text;  // placeholders {loads}, {ic}, {rail}, {ref}
  Needs needs = Needs::NOTHING;
  std::string_view without;  // text when the search found nothing; empty drops the stage
};

// A coarser grouping of ComponentRole, used only to pick fallback rows.
enum class RoleGroup { POWER, DECOUPLING, PROTECTION, CLOCK, COMMUNICATION, OTHER };

// Each group's last row has no mode words, so fallback_chain finds a row for every role and mode.
struct FallbackRow {
  RoleGroup group;
  std::initializer_list<std::string_view> mode_words;  // empty: anything else
  std::initializer_list<Stage> chain;
};

// Walked top to bottom; the first row of the component's group whose words
// occur in the lower-cased mode (or that has no words) gives the chain.
const FallbackRow FALLBACK_TABLE[] = {
    {RoleGroup::POWER,
     {"short"},
     {{"Output rail voltage collapse"},
      {"Power loss to {loads}", Needs::LOADS},
      {"System function failure"}}},
    {RoleGroup::POWER,
     {"open"},
     {{"Output rail power loss"},
      {"No power to {loads}", Needs::LOADS},
      {"System function failure"}}},
    {RoleGroup::POWER,
     {"drift", "voltage"},
     {{"Output voltage out of specification"},
      {"Abnormal operation of {loads}", Needs::LOADS},
      {"System performance degradation"}}},
    {RoleGroup::POWER, {}, {{"Power supply abnormality"}, {"Potential system malfunction"}}},
    {RoleGroup::DECOUPLING,
     {"short"},
     {{"{rail} rail short to GND", Needs::RAIL, "Power rail short circuit"},
      {"Power loss to {ic}", Needs::IC},
      {"System function failure"}}},
    {RoleGroup::DECOUPLING,
     {"capacitance", "esr"},
     {{"Increased power supply noise"},
      {"Noise coupling to {ic}", Needs::IC},
      {"Potential IC malfunction or data corruption"}}},
    {RoleGroup::DECOUPLING,
     {},
     {{"Decoupling effectiveness reduced"},
      {"Increased noise susceptibility for {ic}", Needs::IC}}},
    {RoleGroup::PROTECTION,
     {"short"},
     {{"Protection device short circuit"},
      {"Signal/power path interrupted"},
      {"System function failure"}}},
    {RoleGroup::PROTECTION,
     {"open"},
     {{"Protection device becomes ineffective"},
      {"Circuit vulnerable to transient events"},
      {"Risk of downstream component damage"}}},
    {RoleGroup::PROTECTION,
     {},
     {{"Protection performance degradation"}, {"Reduced transient immunity"}}},
    {RoleGroup::CLOCK,
     {"start-up", "failure"},
     {{"Clock signal absent"}, {"{ic} fails to start", Needs::IC}, {"System function failure"}}},
    {RoleGroup::CLOCK,
     {"drift"},
     {{"Clock frequency deviation"},
      {"Timing errors in {ic}", Needs::IC},
      {"Communication errors or timing violations"}}},
    {RoleGroup::CLOCK, {}, {{"Clock instability"}, {"Potential timing-related failures"}}},
    {RoleGroup::COMMUNICATION,
     {},
     {{"Communication interface failure"},
      {"Data exchange interrupted"},
      {"System unable to communicate with external devices"}}},
    {RoleGroup::OTHER, {"open"}, {{"{ref} circuit path open"}, {"Signal discontinuity"}}},
    {RoleGroup::OTHER,
     {"short"},
     {{"{ref} short circuit"}, {"Unintended signal coupling or power loss"}}},
    {RoleGroup::OTHER,
     {},
     {{"{ref} performance degradation"}, {"Potential signal quality issues"}}},
};

// BYPASS shares the decoupling rows. Every role not listed falls to OTHER, whose rows name only
// the reference.
RoleGroup group_of(ComponentRole role) {
  switch (role) {
    case ComponentRole::POWER:
      return RoleGroup::POWER;
    case ComponentRole::DECOUPLING:
    case ComponentRole::BYPASS:
      return RoleGroup::DECOUPLING;
    case ComponentRole::PROTECTION:
      return RoleGroup::PROTECTION;
    case ComponentRole::CLOCK:
      return RoleGroup::CLOCK;
    case ComponentRole::COMMUNICATION:
      return RoleGroup::COMMUNICATION;
    default:
      return RoleGroup::OTHER;
  }
}

std::vector<std::string> fallback_chain(ComponentRole role, std::string_view failure_mode,
                                        const CircuitGraph& graph, const GraphVocabulary& words,
                                        const std::string& node_id) {
  // Matching is a case-insensitive substring search. "Voltage drift" lowers to "voltage drift";
  // for a POWER part it skips the short and open rows and takes the drift row.
  const std::string mode = graph_text::lower(failure_mode);
  const RoleGroup group = group_of(role);
  const FallbackRow* row = nullptr;
  for (const FallbackRow& r : FALLBACK_TABLE) {
    if (r.group != group) continue;
    if (r.mode_words.size() == 0 ||
        std::any_of(r.mode_words.begin(), r.mode_words.end(),
                    [&](std::string_view w) { return contains(mode, w); })) {
      row = &r;
      break;
    }
  }
  // Searches run lazily: only the stages of the chosen row need them.
  std::optional<std::string> loads, ic, rail;
  // Each search runs at most once and its result is cached. NOTHING returns a static empty string,
  // so the returned reference stays valid.
  const auto found = [&](Needs needs) -> const std::string& {
    static const std::string none;
    switch (needs) {
      case Needs::LOADS:
        if (!loads)
          loads = join(neighbourhood::neighbour_references(graph, node_id, 3, words), ", ");
        return *loads;
      case Needs::IC:
        if (!ic)
          ic = neighbourhood::nearby_ic(graph, node_id, neighbourhood::IcTest::U_PREFIX, words);
        return *ic;
      case Needs::RAIL:
        if (!rail) rail = neighbourhood::connected_power_rail(graph, node_id, words);
        return *rail;
      case Needs::NOTHING:
        break;
    }
    return none;
  };
  // The {ref} text is the node's reference attribute. It falls back to the node id itself, such as
  // "comp:C5", when the graph has no such node.
  const std::string ref(graph.contains(node_id) ? graph.node_attr(node_id, "reference", node_id)
                                                : std::string_view(node_id));
  std::vector<std::string> chain;
  for (const Stage& stage : row->chain) {
    std::string text;
    if (stage.needs == Needs::NOTHING) {
      // Only {ref} is filled here; a NOTHING stage never waits on a search.
      text = substitute_variables(stage.text, {{"ref", ref}});
    } else if (const std::string& value = found(stage.needs); !value.empty()) {
      // The one found value is offered under all three names, because each stage holds a single
      // placeholder of its own kind.
      text = substitute_variables(stage.text, {{"loads", value}, {"ic", value}, {"rail", value}});
    } else if (!stage.without.empty()) {
      text = std::string(stage.without);
    } else {
      continue;
    }
    chain.push_back(std::move(text));
  }
  return chain;
}

}  // namespace

FailureEffectResult analyze_failure_effect(
    const RuleEngine& rules, const EndEffectMapper& end_effects, std::string_view component_ref,
    std::string_view failure_mode, std::string_view typical_effect, const RoleEstimation& role,
    const CircuitGraph& graph, const GraphVocabulary& words, std::string_view context,
    std::string_view lib_id) {
  const std::string ref(component_ref);
  // Component nodes are keyed "comp:" plus the reference, e.g. "comp:C5".
  const std::string node_id = "comp:" + ref;

  const std::string topology = extract_topology_type(ref, role, context, lib_id, &graph, node_id);
  const std::string location = extract_location_context(ref, role, context, topology);

  // These searches run whether or not a template uses them. Empty results get generic wording, so
  // a filled template never shows a blank name.
  std::string rail = neighbourhood::connected_power_rail(graph, node_id, words);
  std::string ic = neighbourhood::nearby_ic(graph, node_id, neighbourhood::IcTest::U_PREFIX, words);
  std::string loads = join(neighbourhood::neighbour_references(graph, node_id, 3, words), ", ");
  const PlaceholderValues values = {
      {"rail_name", rail.empty() ? "power rail" : rail},
      {"nearby_ic", ic.empty() ? "adjacent IC" : ic},
      {"downstream_loads", loads.empty() ? "downstream loads" : loads},
      {"component_ref", ref},
  };

  FailureEffectResult result;
  std::vector<std::string> chain;
  // A matched template supplies effects by key. Keys other than local, next_higher and end are
  // ignored, and empty levels add no link to the chain.
  const EffectTemplate* matched = rules.match_rule(topology, location, failure_mode);
  if (matched) {
    for (const auto& [key, text] : matched->effects) {
      std::string filled = substitute_variables(text, values);
      if (key == "local")
        result.local_effect = std::move(filled);
      else if (key == "next_higher")
        result.next_higher_effect = std::move(filled);
      else if (key == "end")
        result.end_effect = std::move(filled);
    }
    for (const std::string* e :
         {&result.local_effect, &result.next_higher_effect, &result.end_effect}) {
      if (!e->empty()) chain.push_back(*e);
    }
    result.inference_mode = "rule";
  } else {
    chain = fallback_chain(role.role, failure_mode, graph, words, node_id);
    result.local_effect = chain.empty() ? std::string() : chain[0];
    result.next_higher_effect = chain.size() > 1 ? chain[1] : std::string();
    // A two-link chain serves as both next-higher and end effect. For example, ["Clock
    // instability", "Potential timing-related failures"] gives the second link for both; a
    // one-link chain leaves the end effect empty.
    result.end_effect = chain.size() > 2 ? chain[2] : chain.size() == 2 ? chain[1] : std::string();
    result.inference_mode = "fallback";
  }

  // The catalogue's typical effect leads the chain unless it already appears there, so it is never
  // listed twice.
  if (!typical_effect.empty() &&
      std::find(chain.begin(), chain.end(), typical_effect) == chain.end()) {
    chain.insert(chain.begin(), std::string(typical_effect));
  }

  result.severity_hint = calculate_severity_hint(chain, role.role, false);
  // Power, protection and clock parts count as safety relevant whatever their hint; other roles
  // need a hint of 8 or more.
  result.safety_relevant = result.severity_hint >= 8 || role.role == ComponentRole::POWER ||
                           role.role == ComponentRole::PROTECTION ||
                           role.role == ComponentRole::CLOCK;

  if (!result.end_effect.empty()) {
    const std::string level_1 = end_effects.map_to_level_1(result.end_effect, ref, topology);
    const std::optional<std::string> level_2 = end_effects.map_to_level_2(level_1, ref);
    result.end_effect = level_2 ? *level_2 : level_1;
    // The lifted end effect replaces the last link of a chain of three or more and extends a chain
    // of two. A one-link chain keeps its text, so the description can differ from end_effect.
    if (chain.size() >= 3) {
      chain.back() = result.end_effect;
    } else if (chain.size() == 2) {
      chain.push_back(result.end_effect);
    }
  }

  result.effect_description = join(chain, EFFECT_ARROW);
  // The chain is empty only when a matched template set no effects and no typical effect was
  // given. It then reads "<mode> of <ref>", e.g. "Open of C5".
  if (chain.empty()) {
    result.effect_description = typical_effect.empty() ? std::string(failure_mode) + " of " + ref
                                                       : std::string(typical_effect);
  }
  result.effect_chain = std::move(chain);
  result.topology_context = topology;
  result.location_context = location;

  const ValidationResult validation = validate_effect_result(result, role.role);
  result.warnings = validation.warnings;
  // The validator score is mapped onto a confidence from 0.5 upward: a score of 0.6 gives 0.8, and
  // a score of 0 still gives 0.5.
  result.confidence = 0.5 + 0.5 * validation.score;

  // Evidence comes only from a matched template; fallback results leave it default-constructed.
  if (matched) result.evidence = matched->evidence;
  return result;
}

}  // namespace ondrava::effect_analyzer
