/*
 * Loads and applies two levels of end-effect rules from a JSON file. Level 1 rules rewrite a
 * component-level effect into a higher-level sentence, and level 2 rules lift that sentence
 * further. Rule words are lower-cased on load and tested as substrings of the lower-cased effect,
 * so matching ignores case; in each list the first rule that holds wins. parse fills the mapper
 * once, and the mapping methods only read it.
 */
#include "engine/fmea/effect_analyzer/end_effect_mapper.h"

#include <nlohmann/json.hpp>

#include "engine/exceptions.h"
#include "engine/fmea/effect_analyzer/rule_engine.h"
#include "engine/graph/graph_text.h"
#include "engine/text.h"

namespace ondrava::effect_analyzer {

namespace {

// The size cap passed to read_utf8_file: 1 MiB.
constexpr std::size_t kMaxEndEffectFileBytes = std::size_t{1} << 20;

// A substring test, so "short" also matches "shorted".
bool any_of(std::string_view text, const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}

std::vector<std::string> lower_words(const nlohmann::json& list) {
  std::vector<std::string> out;
  for (const nlohmann::json& w : list) out.push_back(graph_text::lower(w.get<std::string>()));
  return out;
}

}  // namespace

// A missing key, or a word or text that is not a string, becomes a ProcessingError naming origin,
// and the whole file is rejected.
EndEffectMapper EndEffectMapper::parse(std::string_view json_text, const std::string& origin) {
  EndEffectMapper m;
  try {
    const nlohmann::json doc = nlohmann::json::parse(json_text);
    for (const nlohmann::json& rule : doc.at("level_1")) {
      Level1Rule r;
      for (const nlohmann::json& group : rule.at("all_of")) r.all_of.push_back(lower_words(group));
      r.text = rule.at("text").get<std::string>();
      m.level_1_.push_back(std::move(r));
    }
    for (const nlohmann::json& rule : doc.at("level_2")) {
      m.level_2_.push_back({lower_words(rule.at("any")), rule.at("text").get<std::string>()});
    }
  } catch (const nlohmann::json::exception& e) {
    throw ProcessingError("Malformed end-effect levels file: " + origin, e.what());
  }
  return m;
}

EndEffectMapper EndEffectMapper::load(const std::filesystem::path& file) {
  std::string text;
  try {
    text = read_utf8_file(file, kMaxEndEffectFileBytes);
  } catch (const InputError& e) {  // missing, unreadable or not UTF-8
    throw ProcessingError("Cannot read the end-effect levels file: " + file.string(), e.what());
  }
  return parse(text, file.string());
}

// A rule holds when every non-empty group shares a word with the effect. Empty groups are skipped,
// so a rule with no groups matches every effect. {effect} keeps the original case.
std::string EndEffectMapper::map_to_level_1(std::string_view level_0,
                                            std::string_view component_ref,
                                            std::string_view topology_type) const {
  const std::string e = graph_text::lower(level_0);
  for (const Level1Rule& rule : level_1_) {
    bool holds = true;
    for (const std::vector<std::string>& group : rule.all_of) {
      if (!group.empty() && !any_of(e, group)) holds = false;
    }
    if (!holds) continue;
    return substitute_variables(rule.text, {{"ref", std::string(component_ref)},
                                            {"topology", std::string(topology_type)},
                                            {"effect", std::string(level_0)}});
  }
  // When no rule holds, the effect passes through unchanged.
  return std::string(level_0);
}

std::optional<std::string> EndEffectMapper::map_to_level_2(std::string_view level_1,
                                                           std::string_view) const {
  const std::string e = graph_text::lower(level_1);
  for (const Level2Rule& rule : level_2_) {
    if (any_of(e, rule.any)) return rule.text;
  }
  return std::nullopt;
}

EndEffectChain EndEffectMapper::get_effect_chain(std::string_view generic_effect,
                                                 std::string_view component_ref,
                                                 std::string_view topology_type) const {
  EndEffectChain chain;
  chain.level_0 = std::string(generic_effect);
  chain.level_1 = map_to_level_1(generic_effect, component_ref, topology_type);
  // A missing level 2 is stored as an empty string.
  chain.level_2 = map_to_level_2(chain.level_1, component_ref).value_or("");
  return chain;
}

}  // namespace ondrava::effect_analyzer
