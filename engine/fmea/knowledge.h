// The knowledge of one data folder, loaded once and read by everything that
// turns a circuit into rows and a workbook: the graph vocabulary (ground nets,
// regulators), the circuit knowledge (pin functions, part families, effect
// templates), controls and detection methods, the grouping of identical parts,
// the structure and function texts, the terminology, the dictionary, the rated
// values of the stress calculator, the detection coverage of the Why engine,
// and the effect rules and end-effect levels of the failure-effect analysis.
//
// A run takes one Knowledge and hands it down by const reference; no unit
// below it looks up the data folder on its own, so a run pointed at another
// folder reads that folder only. Tests build one from a fixture folder with
// `load`.
//
// Errors: `load` throws ProcessingError (a missing or malformed circuit,
// controls, grouping, end-effect or text file, named with the entry at fault).
// The effect rule file keeps its own rule (rule_engine.h): a missing or
// malformed file leaves the rules read so far and one warning line. The stress
// defaults and the detection coverage keep their own rule: a missing file
// leaves the built-in behaviour (never another folder's file). The dictionary reads its files on
// first use.
//
// Thread safety: immutable after loading; share it across threads freely.
// `shared` keeps one loaded object per folder (absolute, normalised path) for
// the life of the process, behind a lock; a failed load is not kept.
#pragma once

#include <filesystem>
#include <memory>

#include "engine/circuit/knowledge.h"
#include "engine/fmea/controls.h"
#include "engine/fmea/effect_analyzer/end_effect_mapper.h"
#include "engine/fmea/effect_analyzer/rule_engine.h"
#include "engine/fmea/grouping.h"
#include "engine/fmea/stress_calculator.h"
#include "engine/fmea/why_engine.h"
#include "engine/graph/vocabulary.h"
#include "engine/i18n/dictionary.h"
#include "engine/i18n/run_texts.h"
#include "engine/i18n/terminology.h"

namespace ondrava {

class Knowledge {
 public:
  static std::shared_ptr<const Knowledge> load(const std::filesystem::path& data_folder);
  static std::shared_ptr<const Knowledge> shared(const std::filesystem::path& data_folder);

  Knowledge(const Knowledge&) = delete;
  Knowledge& operator=(const Knowledge&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  const GraphVocabulary& graph_words() const { return circuit_.graph_words(); }
  const circuit::CircuitKnowledge& circuit() const { return circuit_; }
  const ControlKnowledge& controls() const { return controls_; }
  // i18n/symbol_values.json (held with the controls, which fill it in too).
  const SymbolValues& symbol_values() const { return controls_.symbol_values(); }
  const GroupingKnowledge& grouping() const { return grouping_; }
  // i18n/row_texts.json: structure texts and fallback function texts.
  const BilingualTable& row_texts() const { return row_texts_; }
  const Terminology& terminology() const { return terminology_; }
  const Dictionary& dictionary() const { return *dictionary_; }
  // The dictionary, terminology and folder, for the writers.
  RunTexts texts() const { return {*dictionary_, terminology_, folder_}; }
  const StressCalculator& stress() const { return stress_; }
  const WhyEngine& why() const { return why_; }
  // effect_rules/effect_templates.yaml and end_effects.json.
  const effect_analyzer::RuleEngine& effect_rules() const { return effect_rules_; }
  const effect_analyzer::EndEffectMapper& end_effects() const { return end_effects_; }

 private:
  explicit Knowledge(const std::filesystem::path& data_folder);

  std::filesystem::path folder_;
  circuit::CircuitKnowledge circuit_;
  ControlKnowledge controls_;
  GroupingKnowledge grouping_;
  BilingualTable row_texts_;
  Terminology terminology_;
  std::shared_ptr<const Dictionary> dictionary_;
  StressCalculator stress_;
  WhyEngine why_;  // borrows stress_, which is built first
  effect_analyzer::RuleEngine effect_rules_;
  effect_analyzer::EndEffectMapper end_effects_;
};

}  // namespace ondrava
