#include "engine/regen/part_identity.h"

#include <algorithm>

#include "engine/fmea/generator.h"
#include "engine/graph/graph_builder.h"

namespace ondrava::regen {

std::vector<PartIdentity> part_identities(const CircuitGraph& graph, const GraphVocabulary& words) {
  std::vector<PartIdentity> parts;
  for (const CircuitGraph::Index n : graph_index::component_nodes(graph)) {
    PartIdentity part;
    part.reference = std::string(graph.node_attr(n, CircuitGraph::REFERENCE));
    if (part.reference.empty()) continue;
    const std::string_view lib_id = graph.node_attr(n, CircuitGraph::LIB_ID);
    part.type = infer_component_type(words, part.reference, lib_id);
    part.value = std::string(graph.node_attr(n, CircuitGraph::VALUE));
    part.footprint = std::string(graph.node_attr(n, CircuitGraph::FOOTPRINT));
    for (const CircuitGraph::Adjacent& a : graph.adjacent(n)) {
      if (!graph_index::is_net(graph, a.node)) continue;
      std::string_view net = graph.node_attr(a.node, CircuitGraph::NET_NAME);
      if (net.empty()) net = graph.edge_attr(a.edge, CircuitGraph::NET_NAME);
      if (!net.empty()) part.connections.emplace_back(net);
    }
    std::sort(part.connections.begin(), part.connections.end());
    part.connections.erase(std::unique(part.connections.begin(), part.connections.end()),
                           part.connections.end());
    parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace ondrava::regen
