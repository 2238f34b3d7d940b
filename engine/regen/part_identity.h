// Every part of an analysed design with what identifies it for a later run:
// catalogue type (from reference and library symbol, as the generator infers
// it without circuit context), value, footprint and the nets it touches.
// Components only (net nodes and parts without a reference are left out), in
// the graph's order. Reads the graph only; safe from several threads.
#pragma once

#include <vector>

#include "engine/graph/circuit_graph.h"
#include "engine/graph/vocabulary.h"
#include "engine/models/generation_record.h"

namespace ondrava::regen {

std::vector<PartIdentity> part_identities(const CircuitGraph& graph, const GraphVocabulary& words);

}  // namespace ondrava::regen
