// Searches in a component's neighbourhood shared by the structure mapper and
// the failure-effect analyzer: the component's nets in neighbour order, and on
// each net the other components in order.
//
// Searches that may have to look far along large nets (the first IC on a
// ground net of thousands of parts) use a per-graph index built once through
// CircuitGraph::derived, so one DFMEA row costs the component's own degree,
// not the size of its nets. Every search returns an empty result for a node
// the graph lacks. Thread-safe on a graph nobody writes; nothing throws except
// std::bad_alloc.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graph/circuit_graph.h"
#include "engine/graph/vocabulary.h"

namespace ondrava::neighbourhood {

// Which test an IC search applies to the other components.
enum class IcTest {
  // Reference letters exactly "U".
  U_PREFIX,
  // Reference letters "U", or a library identifier with a word beginning with
  // "stm32", "mcu", "ic", "ldo" or "dcdc" (case ignored).
  U_PREFIX_OR_IC_LIBRARY,
};

// Ground nets (GND, VSS, AGND, DGND) join nearly every part, so the searches
// below do not walk them.

// The first other component passing the test; its reference, or empty.
std::string nearby_ic(const CircuitGraph& g, std::string_view node_id, IcTest test,
                      const GraphVocabulary& words);

// Distinct non-empty references of the other components, at most `limit` of
// them: those on the component's signal nets first, then those on its supply
// rails, each in walk order.
std::vector<std::string> neighbour_references(const CircuitGraph& g, std::string_view node_id,
                                              std::size_t limit, const GraphVocabulary& words);

// Net names of the node, in neighbour order.
std::vector<std::string> net_names(const CircuitGraph& g, std::string_view node_id);

// The net node's power flag as the builder set it.
bool is_power_net_node(const CircuitGraph& g, CircuitGraph::Index net);

// The first power net of the node that the vocabulary does not name ground, or empty.
std::string connected_power_rail(const CircuitGraph& g, std::string_view node_id,
                                 const GraphVocabulary& words);

}  // namespace ondrava::neighbourhood
