/*
 * Answers questions about which parts and nets sit around one component node of the circuit graph:
 * the nearest IC on a shared net, the neighbouring references, the net names and the power rail.
 * Ground nets are skipped in the neighbour searches because they join nearly every part. The IC
 * search reads a per-net index of the first two passing components, obtained through the graph's
 * derived() with build_ic_index as builder, so a node's nets need not be walked component by
 * component.
 */
#include "engine/fmea/neighbourhood.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "engine/graph/graph_builder.h"
#include "engine/graph/graph_text.h"

namespace ondrava::neighbourhood {

namespace {

using Index = CircuitGraph::Index;

constexpr std::string_view IC_LIBRARY_WORDS[] = {"stm32", "mcu", "ic", "ldo", "dcdc"};

// A word of the library id begins with one of the IC words: "MCU_ST:STM32G431"
// passes, "Device:C" does not (its "device" merely contains "ic").
bool ic_library(std::string_view lib_id) {
  // Lower-cased copy, so "MCU_ST" and "mcu_st" compare alike.
  const std::string lower = graph_text::lower(lib_id);
  std::size_t i = 0;
  while (i < lower.size()) {
    while (i < lower.size() && !std::isalnum(static_cast<unsigned char>(lower[i]))) ++i;
    // The view runs to the end of the string, but each IC word is all letters, so a prefix match
    // cannot cross a separator: "mcu_st:stm32g431" matches on "mcu", and again at "stm32g431".
    const std::string_view word = std::string_view(lower).substr(i);
    for (std::string_view w : IC_LIBRARY_WORDS) {
      if (word.substr(0, w.size()) == w) return true;
    }
    while (i < lower.size() && std::isalnum(static_cast<unsigned char>(lower[i]))) ++i;
  }
  return false;
}

// A "U" reference passes under either test; U_PREFIX stops there, while the other test also
// accepts a part whose library id has an IC word.
bool passes(const CircuitGraph& g, Index n, IcTest test) {
  if (graph_text::reference_prefix(g.node_attr(n, CircuitGraph::REFERENCE)) == "U") return true;
  if (test == IcTest::U_PREFIX) return false;
  return ic_library(g.node_attr(n, CircuitGraph::LIB_ID));
}

// A ground net joins a part to nearly every other: it tells nothing about
// which parts work together.
bool ground_net(const CircuitGraph& g, Index net, const GraphVocabulary& words) {
  return words.is_ground_net(g.node_attr(net, CircuitGraph::NET_NAME));
}

// Per net, the first two components passing each test: enough to answer
// "first passing component other than me" without walking the net.
struct IcIndex {
  // Marks an unused slot when a net has fewer than two passing components.
  static constexpr Index NONE = static_cast<Index>(-1);
  using Pair = std::array<Index, 2>;
  std::unordered_map<Index, std::array<Pair, 2>> per_net;
};

IcIndex build_ic_index(const CircuitGraph& g) {
  IcIndex index;
  for (Index net : graph_index::net_nodes(g)) {
    // Two slots per test are kept so that a component asking about its own net still finds
    // another: on a net with U1 and U2, U1 gets U2.
    std::array<IcIndex::Pair, 2> found{};
    for (auto& p : found) p = {IcIndex::NONE, IcIndex::NONE};
    std::array<int, 2> count{0, 0};
    for (const auto& a : g.adjacent(net)) {
      // Stops early once both tests have their two components; later components on the net are
      // never looked at.
      if (count[0] == 2 && count[1] == 2) break;
      if (!graph_index::is_component(g, a.node)) continue;
      for (int t = 0; t < 2; ++t) {
        if (count[t] < 2 && passes(g, a.node, static_cast<IcTest>(t)))
          found[t][count[t]++] = a.node;
      }
    }
    // A net with no passing component under either test is left out, so a lookup that misses means
    // no IC there.
    if (count[0] || count[1]) index.per_net.emplace(net, found);
  }
  return index;
}

}  // namespace

bool is_power_net_node(const CircuitGraph& g, Index net) {
  // Only the exact text "true" counts; a missing attribute defaults to "false".
  return g.node_attr(net, CircuitGraph::IS_POWER, "false") == "true";
}

std::string nearby_ic(const CircuitGraph& g, std::string_view node_id, IcTest test,
                      const GraphVocabulary& words) {
  const std::optional<Index> self = g.find_node(node_id);
  if (!self) return {};
  const IcIndex& index = g.derived<IcIndex>(build_ic_index);
  // Nets are tried in adjacency order and the first hit wins; an unknown node or no passing IC
  // gives an empty string.
  for (const auto& a : g.adjacent(*self)) {
    if (!graph_index::is_net(g, a.node) || ground_net(g, a.node, words)) continue;
    const auto it = index.per_net.find(a.node);
    if (it == index.per_net.end()) continue;
    for (Index c : it->second[static_cast<int>(test)]) {
      if (c != IcIndex::NONE && c != *self)
        return std::string(g.node_attr(c, CircuitGraph::REFERENCE));
    }
  }
  return {};
}

std::vector<std::string> neighbour_references(const CircuitGraph& g, std::string_view node_id,
                                              std::size_t limit, const GraphVocabulary& words) {
  std::vector<std::string> out;
  const std::optional<Index> self = g.find_node(node_id);
  if (!self || limit == 0) return out;
  // Views into the graph's reference attributes; a reference seen on an earlier net is not added
  // again.
  std::unordered_set<std::string_view> seen;
  // The part's own signal nets first: they name the parts it works with; a
  // supply rail comes after, since it joins the part to every other load.
  for (const bool power : {false, true}) {
    for (const auto& net : g.adjacent(*self)) {
      if (!graph_index::is_net(g, net.node) || ground_net(g, net.node, words)) continue;
      if (is_power_net_node(g, net.node) != power) continue;
      for (const auto& other : g.adjacent(net.node)) {
        if (other.node == *self || !graph_index::is_component(g, other.node)) continue;
        const std::string_view ref = g.node_attr(other.node, CircuitGraph::REFERENCE);
        // Parts with an empty reference are skipped and do not count towards the limit.
        if (ref.empty() || !seen.insert(ref).second) continue;
        out.emplace_back(ref);
        if (out.size() >= limit) return out;
      }
    }
  }
  return out;
}

std::vector<std::string> net_names(const CircuitGraph& g, std::string_view node_id) {
  std::vector<std::string> out;
  const std::optional<Index> self = g.find_node(node_id);
  if (!self) return out;
  // Every attached net, ground included, in adjacency order.
  for (const auto& a : g.adjacent(*self)) {
    if (graph_index::is_net(g, a.node))
      out.emplace_back(g.node_attr(a.node, CircuitGraph::NET_NAME));
  }
  return out;
}

std::string connected_power_rail(const CircuitGraph& g, std::string_view node_id,
                                 const GraphVocabulary& words) {
  const std::optional<Index> self = g.find_node(node_id);
  if (!self) return {};
  for (const auto& a : g.adjacent(*self)) {
    if (!graph_index::is_net(g, a.node) || !is_power_net_node(g, a.node)) continue;
    const std::string_view name = g.node_attr(a.node, CircuitGraph::NET_NAME);
    // The first attached power net that the vocabulary does not call ground; empty when there is
    // none.
    if (!words.is_ground_net(name)) return std::string(name);
  }
  return {};
}

}  // namespace ondrava::neighbourhood
