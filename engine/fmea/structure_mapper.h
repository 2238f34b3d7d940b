// The structure mapper: the three structure-analysis texts of a DFMEA row —
// higher level element (the circuit function the component serves), focus
// element (the component) and lower level element (what it is made of or
// connected to) — from the role estimate, the analysed paths and the
// component's neighbourhood in the circuit graph.
//
// Texts come from the knowledge's row texts (i18n/row_texts.json of its data
// folder) in the requested language (English by default), ground nets are
// named by its graph vocabulary; names of nets, rails, buses and parts are
// inserted as they are. Pure: reads its arguments only, safe on any number of
// threads over a graph nobody writes; nothing throws except std::bad_alloc.
// A component without a graph node gets the fallback texts.
//
// Each call looks the component up in every analysed path. Callers mapping
// many components of one analysis build a PathIndex once and pass it, so the
// whole design costs time linear in its size; the index borrows the analysis,
// which must outlive it and stay unchanged.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/graph/circuit_graph.h"
#include "engine/i18n/locale.h"
#include "engine/models/graph.h"

namespace ondrava {

class Knowledge;

struct StructureTexts {
  std::string higher_level;
  std::string focus_element;
  std::string lower_level;
};

// The first power, signal and protection path (in analysis order) through each node.
class PathIndex {
 public:
  explicit PathIndex(const GraphAnalysisResult& analysis);

  struct Paths {
    const PathResult* power = nullptr;
    const PathResult* signal = nullptr;
    const PathResult* protection = nullptr;
  };
  Paths find(const std::string& node) const;

 private:
  std::unordered_map<std::string, Paths> paths_;
};

// `served_ic`: the part a decoupling, bypass or filter part serves, when the
// circuit found it; the lower level element then names it instead of the
// parts near the capacitor on its rail (on a shared rail, anyone's).
StructureTexts map_structure(std::string_view component_ref, std::string_view component_value,
                             const RoleEstimation& role, const CircuitGraph& graph,
                             const GraphAnalysisResult& analysis, const PathIndex& paths,
                             const Knowledge& knowledge, Locale locale = Locale::EN,
                             std::string_view served_ic = {});

StructureTexts map_structure(std::string_view component_ref, std::string_view component_value,
                             const RoleEstimation& role, const CircuitGraph& graph,
                             const GraphAnalysisResult& analysis, const Knowledge& knowledge);

}  // namespace ondrava
