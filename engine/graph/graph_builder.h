// Building the circuit graph from either kind of input, and the small set of
// queries every later stage uses.
//
// Both builders give the same schema: component nodes "comp:" + reference with
// node_type "component", reference, value, lib_id, footprint, part_number,
// manufacturer (Type B adds category and input_type "B"); net nodes
// "net:" + net name with node_type "net", net_name and is_power ("true" or
// "false"); one edge per component–net pair with pin_number, pin_name and
// net_name (a second pin of one component on one net overwrites the first).
//
// Order: component nodes follow the schematic's component list (Type A) or the
// BOM followed by netlist-only references in first-appearance order (Type B);
// Type A net nodes follow the first appearance of each merged name in the net
// list, Type B net nodes the netlist's net map.
//
// The builders trust the readers' records and throw nothing of their own. All
// functions are pure: safe to call from several threads on different graphs,
// or on one graph that nobody writes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graph/circuit_graph.h"
#include "engine/models/bom.h"
#include "engine/models/circuit.h"
#include "engine/models/netlist.h"

namespace ondrava {

inline constexpr std::string_view COMPONENT_NODE = "component";
inline constexpr std::string_view NET_NODE = "net";
inline constexpr std::string_view COMPONENT_PREFIX = "comp:";
inline constexpr std::string_view NET_PREFIX = "net:";
// Edge attribute listing every pin of the part on the net: pins separated by
// PIN_SEPARATOR, each "number FIELD_SEPARATOR name FIELD_SEPARATOR electrical type".
inline constexpr std::string_view PINS_KEY = "pins";
inline constexpr char PIN_SEPARATOR = '\x1e';
inline constexpr char FIELD_SEPARATOR = '\x1f';

// Type A; an empty bom_entries list counts as no BOM.
CircuitGraph build_circuit_graph(const SchematicData& schematic,
                                 const std::vector<BomEntry>& bom_entries = {});

// Type B, connectivity at net level as the netlist gives it.
CircuitGraph build_circuit_graph_type_b(const BOMParseResult& bom,
                                        const NetlistParseResult& netlist);

// The power-net name test (GND, VCC_3V3, +12V, 3V3 are power; VCCIO, VBAT are not).
bool is_power_net(std::string_view name);

// Node identifiers of each kind, in node order.
std::vector<std::string> get_component_nodes(const CircuitGraph& graph);
std::vector<std::string> get_net_nodes(const CircuitGraph& graph);
std::vector<std::string> get_power_net_nodes(const CircuitGraph& graph);

// Neighbours of `node` whose node_type equals `node_type`, in neighbour order;
// an identifier the graph lacks has none.
std::vector<std::string> get_neighbors_of_type(const CircuitGraph& graph, std::string_view node,
                                               std::string_view node_type);

// The other component nodes sharing a net with `component_node`, each once, in
// the order of the node's nets and then of each net's components.
std::vector<std::string> get_connected_components(const CircuitGraph& graph,
                                                  std::string_view component_node);

// Index forms of the queries above, for the analysis walks.
namespace graph_index {
using Index = CircuitGraph::Index;
bool is_component(const CircuitGraph& g, Index n);
bool is_net(const CircuitGraph& g, Index n);
std::vector<Index> component_nodes(const CircuitGraph& g);
std::vector<Index> net_nodes(const CircuitGraph& g);
std::vector<Index> power_net_nodes(const CircuitGraph& g);
// (neighbour, edge) pairs of the given node type, in neighbour order.
std::vector<CircuitGraph::Adjacent> neighbors_of_type(const CircuitGraph& g, Index n,
                                                      std::string_view node_type);
// Up to `limit` component neighbours of node n other than `except`, in
// neighbour order; the walk stops at the limit.
std::vector<Index> component_neighbors(const CircuitGraph& g, Index n, std::optional<Index> except,
                                       std::size_t limit);
}  // namespace graph_index

}  // namespace ondrava
