#include "engine/fmea/effect_analyzer/rule_engine.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "engine/fmea/yaml_text.h"
#include "engine/graph/graph_text.h"

namespace ondrava::effect_analyzer {

namespace {

using graph_text::lower;

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Distinct "{name}" placeholder names of the text-valued effects, sorted.
std::vector<std::string> placeholder_names(
    const std::vector<std::pair<std::string, std::string>>& effects) {
  std::set<std::string> names;
  for (const auto& [key, text] : effects) {
    for (std::size_t open = text.find('{'); open != std::string::npos;
         open = text.find('{', open + 1)) {
      std::size_t end = open + 1;
      while (end < text.size() && is_name_char(text[end])) ++end;
      if (end > open + 1 && end < text.size() && text[end] == '}') {
        names.insert(text.substr(open + 1, end - open - 1));
      }
    }
  }
  return {names.begin(), names.end()};
}

EffectTemplate parse_rule(const YAML::Node& node, std::size_t index) {
  const std::string where = "rule " + std::to_string(index + 1);
  if (!node.IsMap()) throw std::runtime_error(where + " is not a map");
  EffectTemplate t;
  t.rule_id = yaml_text::text_or(node["rule_id"], "", where + " rule_id");
  const std::string label = t.rule_id.empty() ? where : "rule '" + t.rule_id + "'";
  t.topology_type = yaml_text::text_or(node["topology_type"], "", label + " topology_type");
  if (const YAML::Node loc = node["location_context"]; loc && !loc.IsNull()) {
    t.location_context = yaml_text::text_or(loc, "", label + " location_context");
  }
  t.failure_mode_keyword =
      yaml_text::text_or(node["failure_mode_keyword"], "", label + " failure_mode_keyword");
  if (const YAML::Node effects = node["effects"]; effects && !effects.IsNull()) {
    if (!effects.IsMap()) throw std::runtime_error(label + ": effects is not a map");
    for (const auto& kv : effects) {
      const std::string key = kv.first.Scalar();
      if (!kv.second.IsScalar()) {
        throw std::runtime_error(label + ": effect '" + key + "' is not text");
      }
      t.effects.emplace_back(key, kv.second.Scalar());
    }
  }
  if (const YAML::Node sev = node["severity_hint"]; sev && !sev.IsNull()) {
    int value = 0;
    if (!sev.IsScalar() || !YAML::convert<int>::decode(sev, value)) {
      throw std::runtime_error(label + ": severity_hint is not a whole number");
    }
    t.severity_hint = value;
  }
  if (const YAML::Node safety = node["safety_relevant"]; safety && !safety.IsNull()) {
    bool value = false;
    if (!safety.IsScalar() || !YAML::convert<bool>::decode(safety, value)) {
      throw std::runtime_error(label + ": safety_relevant is not true or false");
    }
    t.safety_relevant = value;
  }
  t.evidence = yaml_text::text_list(node["evidence"], label + " evidence");
  t.variables = placeholder_names(t.effects);
  return t;
}

}  // namespace

std::filesystem::path effect_template_path(const std::filesystem::path& data_folder) {
  return data_folder / "effect_rules" / "effect_templates.yaml";
}

std::string substitute_variables(std::string_view text, const PlaceholderValues& values) {
  std::string out(text);
  for (const auto& [name, value] : values) {
    const std::string token = "{" + name + "}";
    std::string next;
    next.reserve(out.size());
    std::size_t from = 0;
    for (std::size_t at = out.find(token); at != std::string::npos; at = out.find(token, from)) {
      next.append(out, from, at - from);
      next += value;
      from = at + token.size();
    }
    next.append(out, from, std::string::npos);
    out = std::move(next);
  }
  return out;
}

RuleEngine::RuleEngine(const std::filesystem::path& template_file) : template_file_(template_file) {
  load(nullptr);
}

RuleEngine::RuleEngine(FromText, std::string_view yaml, const std::filesystem::path& shown_path)
    : template_file_(shown_path) {
  const std::string text(yaml);
  load(&text);
}

RuleEngine RuleEngine::from_text(std::string_view yaml, const std::filesystem::path& shown_path) {
  return RuleEngine(FromText{}, yaml, shown_path);
}

void RuleEngine::load(const std::string* text) {
  try {
    const YAML::Node root = text ? YAML::Load(*text) : yaml_text::load_file(template_file_);
    if (!root || root.IsNull() || !root.IsMap()) return;
    const YAML::Node rules = root["rules"];
    if (!rules || rules.IsNull()) return;
    if (!rules.IsSequence()) throw std::runtime_error("rules is not a list");
    for (std::size_t i = 0; i < rules.size(); ++i) templates_.push_back(parse_rule(rules[i], i));
  } catch (const std::exception& e) {
    load_error_ = e.what();
    std::fprintf(stderr, "Warning: Failed to load templates from %s: %s\n",
                 template_file_.string().c_str(), load_error_.c_str());
    std::fflush(stderr);
  }
}

const EffectTemplate* RuleEngine::match_rule(std::string_view topology_type,
                                             std::string_view location_context,
                                             std::string_view failure_mode) const {
  const std::string mode = lower(failure_mode);
  const auto keyword_hit = [&](const EffectTemplate& t) {
    return !t.failure_mode_keyword.empty() &&
           mode.find(t.failure_mode_keyword) != std::string::npos;
  };
  const auto no_location = [](const EffectTemplate& t) {
    return !t.location_context || t.location_context->empty();
  };
  using Test = bool (*)(const EffectTemplate&, std::string_view, std::string_view, bool, bool);
  // The four passes, in order; a pass runs only when the earlier ones found nothing.
  static constexpr Test PASSES[] = {
      [](const EffectTemplate& t, std::string_view topo, std::string_view loc, bool kw, bool) {
        return t.topology_type == topo && t.location_context && *t.location_context == loc && kw;
      },
      [](const EffectTemplate& t, std::string_view topo, std::string_view, bool kw, bool noloc) {
        return t.topology_type == topo && noloc && kw;
      },
      [](const EffectTemplate& t, std::string_view topo, std::string_view, bool, bool noloc) {
        return t.topology_type == topo && noloc && t.failure_mode_keyword.empty();
      },
      [](const EffectTemplate& t, std::string_view, std::string_view, bool kw, bool) {
        return t.topology_type == "generic" && kw;
      },
  };
  for (Test pass : PASSES) {
    for (const EffectTemplate& t : templates_) {
      if (pass(t, topology_type, location_context, keyword_hit(t), no_location(t))) return &t;
    }
  }
  return nullptr;
}

std::optional<std::vector<std::pair<std::string, std::string>>> RuleEngine::generate_effects(
    std::string_view topology_type, std::string_view location_context,
    std::string_view failure_mode, const PlaceholderValues& values) const {
  const EffectTemplate* t = match_rule(topology_type, location_context, failure_mode);
  if (!t) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(t->effects.size());
  for (const auto& [key, text] : t->effects)
    out.emplace_back(key, substitute_variables(text, values));
  return out;
}

TemplateStats RuleEngine::get_template_stats() const {
  TemplateStats s;
  std::set<std::string> topologies;
  std::set<std::string> keywords;
  for (const EffectTemplate& t : templates_) {
    topologies.insert(t.topology_type);
    if (!t.failure_mode_keyword.empty()) keywords.insert(t.failure_mode_keyword);
    if (t.topology_type == "generic") ++s.generic_count;
    if (t.safety_relevant) ++s.safety_critical;
  }
  s.total_templates = static_cast<int>(templates_.size());
  s.topology_types = static_cast<int>(topologies.size());
  s.failure_keywords = static_cast<int>(keywords.size());
  return s;
}

}  // namespace ondrava::effect_analyzer
