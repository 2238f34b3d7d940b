// The component role estimator: one RoleEstimation per component node of a
// circuit graph (role, confidence, one-sentence English reason, sub-role),
// decided by ordered rule tables over the reference prefix, value, library
// identifier and the names of the nets the component touches. The first rule
// that holds decides; a component no rule recognises is OTHER with LOW
// confidence. Ground nets and regulators are named by the vocabulary.
//
// Pure and thread-safe on a graph nobody writes. Never throws (except
// std::bad_alloc). Cost is linear in the graph's size: each component looks at
// its own nets, and the only looks past them (an LED or a crystal on a shared
// signal net) read per-net counts made once per call.
#pragma once

#include <vector>

#include "engine/graph/circuit_graph.h"
#include "engine/graph/vocabulary.h"
#include "engine/models/graph.h"

namespace ondrava {

// One estimate per component node, in the order of get_component_nodes,
// including nodes whose reference is empty.
std::vector<RoleEstimation> estimate_roles(const CircuitGraph& graph, const GraphVocabulary& words);

}  // namespace ondrava
