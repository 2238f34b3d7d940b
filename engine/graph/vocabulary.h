// The words graph analysis reads a design by: which nets are ground, which
// parts are voltage regulators (with the catalogue type each regulator word
// names), which kind of regulator a part is (buck, LDO, charge pump) and the
// catalogue type a library identifier or reference prefix names. They come
// from the data folder's circuit/parts.json (`ground_nets`, `regulators`,
// `regulator_kinds`, `regulator_structure`, `catalogue_types`, described in
// data/README.md), the same file the circuit understanding reads, so that
// every unit asks one list.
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

// A regulator kind ("Buck", "LDO", "ChargePump") and the lower-case words of
// a library identifier or value that name it.
struct RegulatorKind {
  std::string kind;
  std::vector<std::string> words;
};

// The structure phrase (row_texts.json "structure.<phrase>") a power part's
// lower-case library identifier earns with one of the words.
struct RegulatorPhrase {
  std::string phrase;
  std::vector<std::string> words;
};

// A catalogue type named by a lower-case word of the library identifier.
struct CatalogueTypeWord {
  std::string word;
  std::string type_name;
  bool whole_word = false;  // with no letter right before or after it
  bool not_on_ic = false;   // names what the part serves; not read on an IC reference
};

// A catalogue type named by a reference prefix ("R", "SW").
struct CatalogueTypePrefix {
  std::string prefix;
  std::string type_name;
};

class GraphVocabulary {
 public:
  // The regulator kinds and catalogue types, as read.
  struct Lists {
    std::vector<std::string> regulator_candidates;
    std::vector<RegulatorKind> regulator_kinds;
    std::vector<std::string> switcher_pins;
    std::vector<std::string> charge_pump_pins;
    std::vector<RegulatorPhrase> regulator_phrases;
    std::vector<CatalogueTypeWord> type_words;
    std::vector<CatalogueTypePrefix> type_prefixes;
    std::string default_type;
  };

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

  // Words that make the topology classifier ask which kind of regulator a
  // part is; the kinds by word in file order (first match wins); the pin names
  // (upper case) of a switcher and of a charge pump.
  const std::vector<std::string>& regulator_candidates() const {
    return lists_.regulator_candidates;
  }
  const std::vector<RegulatorKind>& regulator_kinds() const { return lists_.regulator_kinds; }
  const std::vector<std::string>& switcher_pins() const { return lists_.switcher_pins; }
  const std::vector<std::string>& charge_pump_pins() const { return lists_.charge_pump_pins; }
  // In file order; a later hit overrides an earlier one.
  const std::vector<RegulatorPhrase>& regulator_phrases() const { return lists_.regulator_phrases; }

  // Catalogue types by library word (file order, first match wins), by
  // reference prefix, and the type of a part none names.
  const std::vector<CatalogueTypeWord>& type_words() const { return lists_.type_words; }
  const std::vector<CatalogueTypePrefix>& type_prefixes() const { return lists_.type_prefixes; }
  const std::string& default_type() const { return lists_.default_type; }

 private:
  std::vector<std::string> ground_exact_;   // upper case
  std::vector<std::string> ground_prefix_;  // upper case
  std::vector<RegulatorWord> regulators_;
  Lists lists_;
};

}  // namespace ondrava
