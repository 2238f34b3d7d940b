// The effect rule engine: effect templates read from a YAML file, matched by
// topology type, location within the topology and failure mode, and filled
// with names from the circuit.
//
// File shape: a map with the key `rules`, a list of rule maps (rule_id,
// topology_type, location_context, failure_mode_keyword, effects, severity_hint,
// safety_relevant, evidence). An engine reads its file once, on construction.
// A missing or malformed file, a rule that is not a map, or an effect value
// that is not text stops the loading: the rules read so far stay, and one line
// "Warning: Failed to load templates from {path}: {error}" goes to standard
// error. Nothing here throws after construction except std::bad_alloc.
//
// An engine never changes after construction, so one engine may be read by
// any number of threads. A run reads the engine of its data folder
// (effect_rules/effect_templates.yaml, held by its Knowledge).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/fmea/effect_analyzer/models.h"

namespace ondrava::effect_analyzer {

// Placeholder name → value, applied in this order.
using PlaceholderValues = std::vector<std::pair<std::string, std::string>>;

struct TemplateStats {
  int total_templates = 0;
  int topology_types = 0;    // distinct topology types
  int failure_keywords = 0;  // distinct non-empty keywords
  int generic_count = 0;     // topology type "generic"
  int safety_critical = 0;   // marked safety relevant
};

// The effect template file of a data folder.
std::filesystem::path effect_template_path(const std::filesystem::path& data_folder);

// Every "{name}" replaced by its value, for each entry in order; placeholders
// without a value stay as written.
std::string substitute_variables(std::string_view text, const PlaceholderValues& values);

class RuleEngine {
 public:
  explicit RuleEngine(const std::filesystem::path& template_file);
  // Rules from YAML text; `shown_path` names the source in the warning line.
  static RuleEngine from_text(std::string_view yaml, const std::filesystem::path& shown_path);

  // Four passes, first match in file order: (topology, location, keyword),
  // (topology, no location, keyword), (topology, no location, no keyword),
  // ("generic", keyword). Keywords are compared with the lower-cased mode as written.
  const EffectTemplate* match_rule(std::string_view topology_type,
                                   std::string_view location_context,
                                   std::string_view failure_mode) const;

  // The matched template's effects with placeholders filled, or nullopt.
  std::optional<std::vector<std::pair<std::string, std::string>>> generate_effects(
      std::string_view topology_type, std::string_view location_context,
      std::string_view failure_mode, const PlaceholderValues& values) const;

  TemplateStats get_template_stats() const;

  const std::vector<EffectTemplate>& templates() const { return templates_; }
  const std::filesystem::path& template_file() const { return template_file_; }
  // The loading error ("" when the whole file was read).
  const std::string& load_error() const { return load_error_; }

 private:
  struct FromText {};
  RuleEngine(FromText, std::string_view yaml, const std::filesystem::path& shown_path);
  void load(const std::string* text);

  std::filesystem::path template_file_;
  std::vector<EffectTemplate> templates_;
  std::string load_error_;
};

}  // namespace ondrava::effect_analyzer
