// The combined analysis of one circuit graph: power, signal and protection
// paths, protection gaps, role estimates and the power rail list, in one call.
//
// Pure, thread-safe on a graph nobody writes, never throws (except
// std::bad_alloc); a graph without regulators, microcontrollers or protection
// devices simply yields fewer paths.
#pragma once

#include "engine/graph/circuit_graph.h"
#include "engine/graph/vocabulary.h"
#include "engine/models/graph.h"

namespace ondrava {

// analyze_power_paths, analyze_signal_paths, analyze_protection_paths,
// estimate_roles and get_power_rails, in this order; all six fields filled.
GraphAnalysisResult analyze_circuit(const CircuitGraph& graph, const GraphVocabulary& words);

}  // namespace ondrava
