// Power path analysis: for each regulator, input rail → regulator → output
// rail → loads; then one path for every other supplied, non-ground power rail.
// Regulators and ground nets are named by the vocabulary (vocabulary.h).
// Also the sorted list of non-ground power rail names.
//
// Walks are one or two steps deep (a component's nets, a net's components) in
// node and neighbour order, and load lists are cut to 5, so the cost is linear
// in the graph's size. Pure, thread-safe on a graph nobody writes, never throws
// (except std::bad_alloc).
#pragma once

#include <string>
#include <vector>

#include "engine/graph/circuit_graph.h"
#include "engine/graph/vocabulary.h"
#include "engine/models/graph.h"

namespace ondrava {

std::vector<PathResult> analyze_power_paths(const CircuitGraph& graph,
                                            const GraphVocabulary& words);

// Names of the non-ground power net nodes, without repeats, in ascending order.
std::vector<std::string> get_power_rails(const CircuitGraph& graph, const GraphVocabulary& words);

}  // namespace ondrava
