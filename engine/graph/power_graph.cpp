#include "engine/graph/power_graph.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string_view>

#include "engine/graph/graph_builder.h"
#include "engine/graph/graph_text.h"

namespace ondrava {
namespace {

using graph_text::contains_any;
using graph_text::equals_any;
using Index = CircuitGraph::Index;

constexpr std::array<std::string_view, 6> _POWER_INPUT_PATTERNS{"VDC", "VIN",  "VBUS",
                                                                "+5V", "+12V", "+24V"};
// Regulator pin names that mark the input, then the output; input wins.
constexpr std::array<std::string_view, 4> _INPUT_PIN_WORDS{"VI", "IN", "VIN", "INPUT"};
constexpr std::array<std::string_view, 5> _OUTPUT_PIN_WORDS{"VO", "OUT", "VOUT", "OUTPUT", "FB"};
constexpr std::size_t _MAX_LOADS = 5;

std::string join_references(const CircuitGraph& g, const std::vector<Index>& nodes) {
  std::string out;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i) out += ", ";
    out += g.node_attr(nodes[i], CircuitGraph::REFERENCE);
  }
  return out;
}

}  // namespace

std::vector<PathResult> analyze_power_paths(const CircuitGraph& g, const GraphVocabulary& words) {
  std::vector<PathResult> paths;
  std::vector<bool> on_a_path(g.node_count(), false);

  for (Index reg : graph_index::component_nodes(g)) {
    const std::string lib = graph_text::lower(g.node_attr(reg, CircuitGraph::LIB_ID));
    const std::string value_lower = graph_text::lower(g.node_attr(reg, CircuitGraph::VALUE));
    if (!words.names_regulator(lib) && !words.names_regulator(value_lower)) continue;
    std::vector<CircuitGraph::Adjacent> nets;
    for (const auto& a : graph_index::neighbors_of_type(g, reg, NET_NODE)) {
      if (!words.is_ground_net(g.node_attr(a.node, CircuitGraph::NET_NAME))) nets.push_back(a);
    }

    std::optional<Index> input, output;
    for (const auto& a : nets) {
      const std::string pin = graph_text::upper(g.edge_attr(a.edge, CircuitGraph::PIN_NAME));
      if (contains_any(pin, _INPUT_PIN_WORDS)) {
        input = a.node;
      } else if (contains_any(pin, _OUTPUT_PIN_WORDS)) {
        output = a.node;
      }
    }
    if (!input || !output) {
      for (const auto& a : nets) {
        const std::string name = graph_text::upper(g.node_attr(a.node, CircuitGraph::NET_NAME));
        if (equals_any(name, _POWER_INPUT_PATTERNS) && !input) {
          input = a.node;
        } else if (!output && a.node != input) {
          output = a.node;
        }
      }
    }
    if (!output) continue;

    const std::vector<Index> loads = graph_index::component_neighbors(g, *output, reg, _MAX_LOADS);
    const std::string in_name =
        input ? std::string(g.node_attr(*input, CircuitGraph::NET_NAME)) : std::string("?");
    const std::string out_name(g.node_attr(*output, CircuitGraph::NET_NAME));

    PathResult p{.path_type = PathType::POWER};
    if (input) p.nodes.emplace_back(g.node_id(*input));
    p.nodes.emplace_back(g.node_id(reg));
    p.nodes.emplace_back(g.node_id(*output));
    for (Index l : loads) p.nodes.emplace_back(g.node_id(l));
    for (Index n : {input.value_or(reg), reg, *output}) on_a_path[n] = true;
    for (Index l : loads) on_a_path[l] = true;
    p.description = in_name + " → " + std::string(g.node_attr(reg, CircuitGraph::REFERENCE)) + "(" +
                    std::string(g.node_attr(reg, CircuitGraph::VALUE)) + ") → " + out_name +
                    " rail → loads: " + join_references(g, loads);
    p.start_node = in_name;
    p.end_node = out_name;
    p.rail_name = out_name;
    paths.push_back(std::move(p));
  }

  for (Index net : graph_index::power_net_nodes(g)) {
    const std::string_view name = g.node_attr(net, CircuitGraph::NET_NAME);
    if (words.is_ground_net(name) || on_a_path[net]) continue;
    const std::vector<Index> loads =
        graph_index::component_neighbors(g, net, std::nullopt, _MAX_LOADS);
    if (loads.empty()) continue;
    PathResult p{.path_type = PathType::POWER};
    p.nodes.emplace_back(g.node_id(net));
    for (Index l : loads) p.nodes.emplace_back(g.node_id(l));
    on_a_path[net] = true;
    for (Index l : loads) on_a_path[l] = true;
    p.description = std::string(name) + " rail → loads: " + join_references(g, loads);
    p.start_node = std::string(name);
    p.end_node = "loads";
    p.rail_name = std::string(name);
    paths.push_back(std::move(p));
  }
  return paths;
}

std::vector<std::string> get_power_rails(const CircuitGraph& g, const GraphVocabulary& words) {
  std::vector<std::string> rails;
  for (Index net : graph_index::power_net_nodes(g)) {
    const std::string_view name = g.node_attr(net, CircuitGraph::NET_NAME);
    if (!words.is_ground_net(name)) rails.emplace_back(name);
  }
  std::stable_sort(rails.begin(), rails.end());
  rails.erase(std::unique(rails.begin(), rails.end()), rails.end());
  return rails;
}

}  // namespace ondrava
