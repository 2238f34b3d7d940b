// The failure-effect analyzer: for one (component, failure mode) pair, the
// chain of local, next-higher and end effects.
//
// The component's place in the circuit becomes a topology type and location
// (topology_mapper); the rule engine supplies a matching effect
// template, else a built-in analysis by role produces the chain; the end
// effect is lifted to ECU or vehicle level by the end-effect mapper; a
// severity hint and the validator's confidence complete the result.
//
// The analysis only reads its arguments (the rule engine and the end-effect
// levels of the run's data folder among them), so analyses may run on any
// number of threads at once. A component without a graph node is analysed with empty
// neighbourhood searches. Nothing throws except std::bad_alloc: the rule
// engine rejects templates whose effects are not text when it loads them.
#pragma once

#include <string>
#include <string_view>

#include "engine/fmea/effect_analyzer/end_effect_mapper.h"
#include "engine/fmea/effect_analyzer/models.h"
#include "engine/fmea/effect_analyzer/rule_engine.h"
#include "engine/fmea/effect_analyzer/severity_hint.h"
#include "engine/fmea/effect_analyzer/topology_mapper.h"
#include "engine/fmea/effect_analyzer/validator.h"
#include "engine/graph/circuit_graph.h"
#include "engine/graph/vocabulary.h"
#include "engine/models/graph.h"

namespace ondrava::effect_analyzer {

// `rules` and `end_effects` are those of the run's data folder (Knowledge).
// The DFMEA generator leaves context and library identifier empty, so its
// topology types follow from the reference prefix and the role.
FailureEffectResult analyze_failure_effect(
    const RuleEngine& rules, const EndEffectMapper& end_effects, std::string_view component_ref,
    std::string_view failure_mode, std::string_view typical_effect, const RoleEstimation& role,
    const CircuitGraph& graph, const GraphVocabulary& words, std::string_view context = {},
    std::string_view lib_id = {});

}  // namespace ondrava::effect_analyzer

namespace ondrava {
using effect_analyzer::analyze_failure_effect;
using effect_analyzer::EndEffectMapper;
using effect_analyzer::RuleEngine;
}  // namespace ondrava
