// End-effect levels: a generic end effect (level 0) is lifted to an ECU-level
// effect (level 1) and, only where an explicit rule exists, to a vehicle-level
// effect (level 2), so that no vehicle-level claim is made without a rule.
//
// The rules are ordered tables of a data folder
// (effect_rules/end_effects.json), walked first-match on the lower-cased text
// with plain substring tests. A level-1 rule holds when the text contains one
// word of every group it names (a rule with no group always holds); when none
// holds, the level-0 text stays. A level-2 rule holds when the text contains
// any of its words.
//
// Errors: `load` and `parse` throw ProcessingError (unreadable file, bad JSON,
// a rule without its text), naming the file. A loaded mapper never changes:
// any number of threads may use one. Lookups throw nothing but std::bad_alloc.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrava::effect_analyzer {

struct EndEffectChain {
  std::string level_0;
  std::string level_1;
  std::string level_2;  // empty when no vehicle-level rule applies
};

class EndEffectMapper {
 public:
  // No rules: level 1 is the level-0 text, never a level 2.
  EndEffectMapper() = default;
  static EndEffectMapper load(const std::filesystem::path& file);
  // From JSON text; `origin` names the source in errors.
  static EndEffectMapper parse(std::string_view json_text, const std::string& origin);

  // Never empty unless level_0 is.
  std::string map_to_level_1(std::string_view level_0, std::string_view component_ref,
                             std::string_view topology_type) const;
  // nullopt when no vehicle-level rule applies.
  std::optional<std::string> map_to_level_2(std::string_view level_1,
                                            std::string_view component_ref) const;
  EndEffectChain get_effect_chain(std::string_view generic_effect, std::string_view component_ref,
                                  std::string_view topology_type) const;

 private:
  struct Level1Rule {
    std::vector<std::vector<std::string>> all_of;  // lower case
    std::string text;
  };
  struct Level2Rule {
    std::vector<std::string> any;  // lower case
    std::string text;
  };
  std::vector<Level1Rule> level_1_;
  std::vector<Level2Rule> level_2_;
};

}  // namespace ondrava::effect_analyzer
