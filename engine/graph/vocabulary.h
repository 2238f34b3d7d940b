// The words graph analysis reads a design by: which nets are ground and which
// parts are voltage regulators (with the catalogue type each regulator word
// names). They come from the data folder's circuit/parts.json (`ground_nets`,
// `regulators`, described in data/README.md), the same lists the circuit
// understanding reads, so that every unit asks one list.
//
// Loaded once per data folder and immutable afterwards: share it by const
// reference from any number of threads. `load` and `from_json` throw
// ProcessingError naming the file and the member when a list is missing or
// malformed. A default-constructed vocabulary knows no words (no net is
// ground, no part a regulator); tests build one from a fixture folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ondrava {

// A word of a regulator's library identifier or value (lower case, tested as a
// substring) and the catalogue type it names ("LDO Regulator", "DCDC Converter").
struct RegulatorWord {
  std::string word;
  std::string type_name;
};

class GraphVocabulary {
 public:
  static GraphVocabulary load(const std::filesystem::path& data_dir);
  // From the parsed parts.json; `file` names it in errors.
  static GraphVocabulary from_json(const nlohmann::json& parts, const std::filesystem::path& file);

  // Ground by its name, in any case; a hierarchical name ("/Power/GND") is
  // tested by its last part.
  bool is_ground_net(std::string_view net_name) const;
  // Some regulator word is a substring of the lower-cased text.
  bool names_regulator(std::string_view lower_text) const;
  // The regulator words in file order (first match wins where the type matters).
  const std::vector<RegulatorWord>& regulators() const { return regulators_; }

 private:
  std::vector<std::string> ground_exact_;   // upper case
  std::vector<std::string> ground_prefix_;  // upper case
  std::vector<RegulatorWord> regulators_;
};

}  // namespace ondrava
