// The circuit knowledge of one data folder: pin-function patterns, part word
// lists (ground names, unfitted values, non-components, IC families), failure-
// mode classes and the effect templates with their severity, in English and
// Japanese (data/circuit/*.json, described in data/README.md).
//
// Loaded once per folder and immutable afterwards: share it by const reference
// from any number of threads. `load` throws ProcessingError naming the file and
// the entry when a file is missing or malformed, a pattern does not compile, or
// a template lacks one of its languages. `shared` keeps one loaded object per
// folder for the life of the process (thread-safe).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/circuit/pin_function.h"
#include "engine/graph/vocabulary.h"

namespace ondrava::circuit {

// Failure-mode classes the effect templates are written for.
enum class ModeClass : std::uint8_t { Open, Short, Drift, Intermittent, ProtectionLost };

std::string_view to_key(ModeClass mode);

struct EffectText {
  std::string local;
  std::string next;
  std::string end;
};

struct EffectTemplate {
  int severity = 5;
  std::string effect;  // short key of the effect the severity rates ("rail_lost")
  EffectText en;
  EffectText ja;
  std::string source;
};

// A pattern that tests lower-cased library identifiers, values or references.
struct KeywordRule {
  std::string key;                  // what the rule names (a family, a reason key)
  std::vector<std::string> lib_id;  // substrings of the lower-cased library id
  std::vector<std::string> value;   // substrings of the lower-cased value
  std::vector<std::string> prefix;  // reference prefixes, exact ("H", "MH", "FID")
  std::string reason_en;
  std::string reason_ja;
};

class CircuitKnowledge {
 public:
  static CircuitKnowledge load(const std::filesystem::path& data_dir);
  static std::shared_ptr<const CircuitKnowledge> shared(const std::filesystem::path& data_dir);

  const PinFunctionTable& pins() const { return pins_; }
  // Ground nets and regulators, read from the same parts.json.
  const GraphVocabulary& graph_words() const { return graph_words_; }

  bool is_ground_net(std::string_view net_name) const {
    return graph_words_.is_ground_net(net_name);
  }
  // A net named like a rail but carrying a signal about it ("3V3_EN", "VBUS_DET").
  bool is_signal_net_name(std::string_view net_name) const;
  // "DNP", "NF", "do not fit" … as a whole value.
  bool is_unfitted_value(std::string_view value) const;
  // The first rule of the list that matches, or nullptr.
  const KeywordRule* non_component(std::string_view reference, std::string_view lib_id,
                                   std::string_view value) const;
  const KeywordRule* hand_fitted(std::string_view reference, std::string_view lib_id,
                                 std::string_view value) const;
  // Why a part left out of the BOM places nothing on the board: its footprint is
  // only pads (a Tag-Connect or test pad); nullptr when the footprint is a part's.
  const std::string* pad_footprint_reason(std::string_view footprint) const;
  // IC family key ("controller", "sensor", …) from the library id and value.
  std::string ic_family(std::string_view lib_id, std::string_view value) const;
  // Part family beyond the catalogue type ("led", "relay", "battery", …).
  std::string part_family(std::string_view reference, std::string_view lib_id,
                          std::string_view value) const;

  // `kind_key` (a function's template key, "decoupling.reference") lets an entry
  // written for some functions only apply: a ceramic capacitor's crack ends in a
  // short, a resistor's in an open.
  ModeClass mode_class(std::string_view english_mode, std::string_view kind_key = {}) const;
  // The template of (function kind, mode class), falling back to the kind's
  // family and then to "any"; nullptr when none fits.
  const EffectTemplate* effect(std::string_view kind_key, ModeClass mode) const;
  // The template of exactly that key, without fallbacks.
  const EffectTemplate* exact_effect(std::string_view kind_key, ModeClass mode) const;

  // The focus-function text of a kind in the language ("en" or "ja"); empty when none.
  const std::string* function_text(std::string_view kind_key, std::string_view language) const;

  // Whether a mode class is no failure of a function: the state it describes is
  // the function's normal one (a default-open jumper "open") or the part has no
  // such parameter (a 0 Ω link "drift"). Keys are "kind" or "kind.variant".
  bool is_normal_state(std::string_view kind_key, std::string_view variant, ModeClass mode) const;

  // Whether a catalogue mode written for one circuit context ("pull_up",
  // "current_limit") fits a function kind; contexts the knowledge does not list fit all.
  bool context_fits(std::string_view mode_context, std::string_view kind_key) const;

  // The catalogue modes a part in a topology context ("decoupling", "pull_up")
  // is judged on first, most important first; null for a context not listed.
  const std::vector<std::string>* preferred_modes(std::string_view context) const;

  // Whether a catalogue mode written for one kind of package ("Solder Joint Failure
  // (BGA/QFN)") fits a part's footprint; modes the knowledge does not list, and parts
  // without a footprint, fit.
  bool package_fits(std::string_view english_mode, std::string_view footprint) const;

  // Whether a catalogue mode written for one class of capacitor dielectric
  // ("Capacitance Loss (DC bias / ageing)", class 2 only) fits a part of dielectric
  // class `dielectric_class` (1 C0G/NP0, 2 X7R …); modes the knowledge does not
  // list, and parts of unknown class (0), fit.
  bool dielectric_fits(std::string_view english_mode, int dielectric_class) const;

  // Every effect template by key ("decoupling/short"), for checks and tools.
  const std::map<std::string, EffectTemplate, std::less<>>& templates() const { return effects_; }

  // A rail with more parts than this is "busy": no victims are collected on it.
  std::size_t busy_rail_parts() const { return busy_rail_parts_; }
  const std::string& product_en() const { return product_en_; }
  const std::string& product_ja() const { return product_ja_; }

 private:
  static const KeywordRule* first_match(const std::vector<KeywordRule>& rules,
                                        std::string_view reference, std::string_view lib_id,
                                        std::string_view value);

  PinFunctionTable pins_;
  GraphVocabulary graph_words_;
  std::vector<std::string> signal_suffixes_;
  std::vector<std::string> unfitted_values_;
  std::vector<KeywordRule> non_components_;
  std::vector<KeywordRule> hand_fitted_;
  std::vector<std::string> pad_footprints_;
  std::string pad_reason_en_;
  std::vector<KeywordRule> ic_families_;
  std::vector<KeywordRule> part_families_;
  struct ModeClassRule {
    std::string contains;
    ModeClass cls;
    std::vector<std::string> kinds;  // empty: every function
  };
  std::vector<ModeClassRule> mode_classes_;
  std::map<std::string, EffectTemplate, std::less<>> effects_;
  std::map<std::string, std::string, std::less<>> fallbacks_;
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> functions_;
  std::map<std::string, std::vector<ModeClass>, std::less<>> normal_states_;
  std::map<std::string, std::vector<std::string>, std::less<>> mode_contexts_;
  std::map<std::string, std::vector<std::string>, std::less<>> preferred_modes_;
  std::vector<std::pair<std::string, std::vector<std::string>>> mode_packages_;
  std::vector<std::pair<std::string, std::vector<std::string>>> mode_dielectrics_;
  std::size_t busy_rail_parts_ = 8;
  std::string product_en_ = "the product";
  std::string product_ja_ = "製品";
};

}  // namespace ondrava::circuit
