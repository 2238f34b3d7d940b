// The generator takes a row's action from the control knowledge of the data
// folder (data/dfmea_controls/actions.json, English and Japanese; see
// controls.h); this engine serves the rows that knowledge does not cover.
//
// The recommended-action engine: for rows with Action Priority H or M, a
// concrete action in the form "[action] [conditions] to [purpose]", chosen
// from a YAML template file by topology type, failure-mode keyword and AP
// level, with a fixed fallback sentence per level when nothing matches.
//
// File shape: a map with the key `actions`, a list of entries with action_id,
// topology_type, failure_mode_keyword ("|"-separated, lower case), ap_level
// ("H"/"M"), action_text, conditions, purpose, evidence. An entry may lack any
// key; a missing key never matches. A missing or malformed file, or a text
// field holding a list or map, leaves the engine without templates and writes
// one line "Warning: Failed to load action templates from {path}: {error}" to
// standard error; every action then is the fallback sentence of its level.
//
// An engine reads its file once, on construction, and is read-only afterwards:
// any number of threads may share one. get_action_engine() is the process-wide
// engine over the default file, built once on first use (thread-safe), so a
// large DFMEA reads the file once instead of once per row. Nothing here throws
// after construction except std::bad_alloc.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ondrava {

// One template entry as read from the file; nullopt marks a missing or null key.
struct ActionTemplate {
  std::optional<std::string> action_id;
  std::optional<std::string> topology_type;
  std::optional<std::string> failure_mode_keyword;
  std::optional<std::string> ap_level;
  std::optional<std::string> action_text;
  std::optional<std::string> conditions;
  std::optional<std::string> purpose;
  std::vector<std::string> evidence;
};

// Placeholder name → value, applied in this order.
using ActionContext = std::vector<std::pair<std::string, std::string>>;

// effect_analyzer/templates/action_templates.yaml of the template folder, or
// templates/action_templates.yaml (see template_paths.h).
std::filesystem::path default_action_template_path();

class ActionEngine {
 public:
  ActionEngine();
  explicit ActionEngine(const std::filesystem::path& template_file);
  // Templates from YAML text; `shown_path` names the source in the warning line.
  static ActionEngine from_text(std::string_view yaml, const std::filesystem::path& shown_path);

  // Empty for ap_rating ≤ 3; level "H" from 7, else "M".
  std::string generate_action(std::string_view topology_type, std::string_view failure_mode,
                              int ap_rating, const ActionContext& context) const;

  const std::filesystem::path& template_file() const { return template_file_; }
  const std::vector<ActionTemplate>& templates() const { return templates_; }
  const std::string& load_error() const { return load_error_; }

 private:
  struct FromText {};
  ActionEngine(FromText, std::string_view yaml, const std::filesystem::path& shown_path);
  void load(const std::string* text);
  const ActionTemplate* find_template(std::string_view topology, std::string_view mode_lower,
                                      std::string_view level) const;

  std::filesystem::path template_file_;
  std::vector<ActionTemplate> templates_;
  std::string load_error_;
};

// The process-wide engine over the default file.
const ActionEngine& get_action_engine();

}  // namespace ondrava
