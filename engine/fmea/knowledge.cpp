/*
 * Builds the knowledge of one data folder in a single constructor, each member read from its file
 * under that folder, and hands it out as a shared const object, either freshly loaded or kept once
 * per folder by the folder cache.
 */
#include "engine/fmea/knowledge.h"

#include "engine/folder_cache.h"

namespace ondrava {

namespace fs = std::filesystem;

// Members are built in declaration order, not in the order written here, so why_ gets a stress_
// that is already built because stress_ is declared before it.
Knowledge::Knowledge(const fs::path& data_folder)
    : folder_(data_folder),
      circuit_(circuit::CircuitKnowledge::load(data_folder)),
      controls_(ControlKnowledge::load(data_folder)),
      grouping_(GroupingKnowledge::load(data_folder / "dfmea_grouping" / "identical_parts.json")),
      row_texts_(BilingualTable::load(data_folder / "i18n" / "row_texts.json")),
      terminology_(Terminology::load(data_folder)),
      dictionary_(std::make_shared<const Dictionary>(data_folder)),
      stress_(data_folder / "component_defaults" / "defaults.json"),
      why_(stress_,
           DetectionCoverageMatrix(data_folder / "dfmea_controls" / "detection_coverage.json")),
      effect_rules_(effect_analyzer::effect_template_path(data_folder)),
      end_effects_(effect_analyzer::EndEffectMapper::load(data_folder / "effect_rules" /
                                                          "end_effects.json")) {}

std::shared_ptr<const Knowledge> Knowledge::load(const fs::path& data_folder) {
  // Plain new rather than make_shared, because the constructor is private and make_shared cannot
  // reach it.
  return std::shared_ptr<const Knowledge>(new Knowledge(data_folder));
}

std::shared_ptr<const Knowledge> Knowledge::shared(const fs::path& data_folder) {
  return FolderCache<Knowledge>::get(data_folder, &Knowledge::load);
}

}  // namespace ondrava
