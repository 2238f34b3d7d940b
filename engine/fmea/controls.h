// Prevention and detection controls, the detection and occurrence ratings that
// follow from them, and the three rating rationales of a DFMEA row, from the
// control knowledge of a data folder (data/dfmea_controls/controls.json,
// described in data/README.md).
//
// A control is chosen by the part's family (catalogue type), its technology
// (dielectric class, package), the function circuit understanding gave it and
// the class of the failure mode; the first entry of the file whose conditions
// all hold and whose detection method can find the mode wins (thermal imaging
// finds heat, not a stuck logic level). Its detection method has a place on the
// DFMEA detection table (maturity, timing, kind of test), which gives D; the
// detection rationale names that method and nothing else. A method that looks
// at solder fillets (AOI) is replaced by the one the file names for parts whose
// joints are under the body (BGA, QFN, LGA, modules). Texts come in English and
// Japanese. The severity rationale names the class of the severity table only
// where the effect bears it out (a hazard class needs a hazard in the effect).
//
// Every control entry has its recommended action (data/dfmea_controls/
// actions.json, same id): what to do next about that part's mode, in both
// languages, never the row's own prevention control.
//
// `ControlKnowledge::load` throws ProcessingError naming the file and the entry
// when a file is malformed, an entry names a method the file lacks, or an action
// is missing, names no control, or lacks one of its languages; a folder without
// controls.json gives an empty knowledge (`empty()`), and the caller keeps its
// own controls and actions. The Japanese occurrence rationale names the
// environmental profile in the folder's terminology (i18n/terminology.json,
// read when present). Loaded objects are immutable: share them between threads.
// `shared` keeps one object per folder for the life of the process.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/circuit/knowledge.h"
#include "engine/circuit/understanding.h"
#include "engine/fmea/symbol_values.h"
#include "engine/i18n/terminology.h"

namespace ondrava {

// What the part's value, footprint and library name say about its technology.
struct PartTechnology {
  std::string package;       // "0402", "QFN-24", "SOT-23"; empty when unknown
  int chip_size = 0;         // imperial chip code as a number (402), 0 when not a chip
  std::string dielectric;    // "X7R", "C0G"; empty when not named
  int dielectric_class = 0;  // 1 (C0G/NP0), 2 (X5R, X7R …), 0 unknown
  std::optional<double> rated_voltage_v;
  std::optional<double> capacitance_f;
  std::string words;  // value, footprint and library name, lower-case
};

// `type_name` is the catalogue type ("Ceramic Capacitor"). A ceramic capacitor
// of 1 nF or less without a named dielectric is taken as class 1, as such values
// are made in C0G/NP0; above that as class 2.
PartTechnology part_technology(std::string_view type_name, std::string_view value,
                               std::string_view footprint, std::string_view lib_id);

// The voltage a rail name states ("+3V3" 3.3, "12V" 12, "VBUS" 5); nullopt when none.
std::optional<double> rail_voltage(std::string_view rail);

struct ControlFacts {
  std::string_view reference;
  std::string_view value;
  std::string_view type_name;
  const PartTechnology* technology = nullptr;
  const circuit::FunctionRecord* function = nullptr;  // nullptr when not understood
  std::string_view english_mode;
  circuit::ModeClass mode_class = circuit::ModeClass::Open;
  std::string_view language;  // "en" or "ja"
};

struct RowControls {
  std::string prevention;
  std::string detection;
  std::string method;  // key of the detection method
  int detection_rating = 5;
  std::string detection_why;
  std::string entry;  // id of the knowledge entry, for logs and tests
};

struct OccurrenceFacts {
  int base = 5;      // the catalogue's base rate
  int estimate = 5;  // the rating backend's O before stress is weighed
  double profile_modifier = 1.0;
  std::string_view profile;  // "Cabin"
  std::optional<double> ambient_min_c;
  std::optional<double> ambient_max_c;
  std::optional<double> rated_temp_max_c;
  bool automotive = false;  // cite the family's qualification standard
};

struct OccurrenceResult {
  int rating = 5;
  std::string why;
};

class ControlKnowledge {
 public:
  struct Text {
    std::string en;
    std::string ja;
    const std::string& in(std::string_view language) const { return language == "ja" ? ja : en; }
  };
  struct Method {
    Text name;
    Text when;
    Text verb;
    std::string maturity;
    std::string timing;
    std::string test;
    int rating = 10;
    // The modes it can find: classes, or lower-case words of the English mode;
    // both empty when it finds any.
    std::vector<std::string> finds_modes;
    std::vector<std::string> finds_words;
    // A method that looks at solder fillets hands parts whose joints are under
    // the body to `hidden_method`, with its own detection text.
    std::string hidden_method;
    Text hidden_detection;
  };
  struct Conditions {
    std::vector<std::string> types;
    std::vector<std::string> functions;
    std::vector<std::string> modes;          // mode-class keys
    std::vector<std::string> mode_contains;  // lower-case substrings of the English mode
    std::vector<std::string> package_has;    // lower-case substrings of the package
    std::vector<std::string> part_has;       // lower-case substrings of the part's words
    std::vector<std::string> variants;       // function variants ("enable")
    std::vector<std::string> line_has;       // lower-case substrings of the rail or pins
    std::string dielectric;                  // "class1" or "class2"
    std::string joints;                      // "hidden" or "visible"; empty when either
    int package_max = 0;                     // chip code, 0 when not limited
  };
  struct Control {
    std::string id;
    Conditions when;
    Text prevention;
    std::string method;
    Text detection;
    Text target;
  };
  struct Cause {
    Conditions when;
    Text text;
  };
  struct SeverityClass {
    int min = 1;
    Text text;
    // Named only when the effect says so: lower-case words in either
    // language; empty when the rating alone decides.
    std::vector<std::string> effect_words;
  };
  struct Family {
    Text technology;
    std::map<std::string, Text, std::less<>> by_function;  // function key → technology word
    std::string qualification;
    double voltage_derating = 0.0;  // highest share of the rating in use; 0 when none
  };

  ControlKnowledge() = default;
  static ControlKnowledge load(const std::filesystem::path& data_dir);
  static std::shared_ptr<const ControlKnowledge> shared(const std::filesystem::path& data_dir);

  bool empty() const { return controls_.empty(); }

  std::optional<RowControls> controls(const ControlFacts& facts) const;
  // The catalogue cause rewritten for the part's technology; nullopt keeps it.
  std::optional<std::string> cause(const ControlFacts& facts) const;
  OccurrenceResult occurrence(const ControlFacts& facts, const OccurrenceFacts& o) const;
  // The recommended action of the entry `controls(facts)` chose, filled with the
  // part's facts; empty when the knowledge has no entry for the row or when the
  // filled action would only repeat `prevention`.
  std::string action(const ControlFacts& facts, std::string_view prevention) const;

  // "S 8: <end effect> (<class on the severity table>)." in the language.
  std::string severity_rationale(int severity, std::string_view end_effect,
                                 std::string_view language) const;

  // data/i18n/symbol_values.json of the same folder: what a sentence calls a
  // part whose value is a symbol's library name.
  const SymbolValues& symbol_values() const { return symbol_values_; }
  const std::map<std::string, Method, std::less<>>& methods() const { return methods_; }
  const std::vector<Control>& entries() const { return controls_; }
  const Family* family(std::string_view type_name) const;
  // The part's solder joints are under its body (BGA, QFN, LGA, modules with
  // bottom pads), out of sight of optical inspection.
  bool hidden_joints(const PartTechnology& technology) const;

 private:
  bool holds(const Conditions& c, const ControlFacts& facts) const;
  bool finds(const Method& m, const ControlFacts& facts) const;
  const Control* entry_for(const ControlFacts& facts) const;
  void load_actions(const std::filesystem::path& path);

  std::map<std::string, Method, std::less<>> methods_;
  std::vector<Control> controls_;
  SymbolValues symbol_values_;
  struct Action {
    Text text;
    std::vector<std::pair<Conditions, Text>> variants;  // first that holds wins
  };
  std::map<std::string, Action, std::less<>> actions_;  // by control id
  std::vector<Cause> causes_;
  std::map<std::string, Family, std::less<>> families_;
  std::map<std::string, Text, std::less<>> tests_;
  std::vector<SeverityClass> severity_classes_;  // highest first
  std::vector<std::string> hidden_joint_words_;
  std::optional<Terminology> terminology_;  // the folder's, when it has one
  double temperature_margin_c_ = 10.0;
};

}  // namespace ondrava
