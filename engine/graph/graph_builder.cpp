#include "engine/graph/graph_builder.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "engine/graph/graph_text.h"
#include "engine/logging.h"
#include "engine/ordered_map.h"

namespace ondrava {
namespace {

constexpr std::array<std::string_view, 12> _POWER_NET_PATTERNS{
    "GND", "VCC", "VDD", "VIN", "VSS", "AGND", "AVCC", "AVDD", "DGND", "GNDA", "VBUS", "VOUT",
};
constexpr std::array<std::string_view, 2> _POWER_NET_PREFIXES{"+", "-"};
// Power-marked symbols that name no net: KiCad's ERC flag sits on a supply or
// ground net to say "this net is driven", and its value is not a net name.
// Letting it name nets would merge every flagged rail, ground included, into
// one net called PWR_FLAG.
constexpr std::array<std::string_view, 1> _NON_NAMING_POWER_SYMBOLS{"PWR_FLAG"};

using Index = CircuitGraph::Index;

// A schematic position rounded to 4 decimal places, as the schematic reader
// rounds, so that symbols and wire ends written with different float noise meet;
// with its sheet instance, since every sheet has its own coordinates.
struct PointKey {
  std::int64_t x = 0;
  std::int64_t y = 0;
  int sheet = 0;
  bool operator==(const PointKey&) const = default;
};

struct PointKeyHash {
  std::size_t operator()(const PointKey& p) const noexcept {
    return (std::hash<std::int64_t>{}(p.x) * 1000003u ^ std::hash<std::int64_t>{}(p.y)) +
           static_cast<std::size_t>(p.sheet) * 0x9e3779b97f4a7c15u;
  }
};

std::optional<std::int64_t> round4(double v) {
  const double scaled = std::round(v * 10000.0);
  // Positions beyond this range are not real schematic coordinates; they match nothing.
  if (!std::isfinite(scaled) || std::fabs(scaled) > 9.0e15) return std::nullopt;
  return static_cast<std::int64_t>(scaled);
}

std::optional<PointKey> point_key(const Point& p, int sheet) {
  auto x = round4(p.x);
  auto y = round4(p.y);
  if (!x || !y) return std::nullopt;
  return PointKey{*x, *y, sheet};
}

// Net name as read -> merged name.
std::unordered_map<std::string, std::string> build_merge_map(const SchematicData& sch) {
  // Wire ends -> the nets touching them, each net index once, ascending.
  std::unordered_map<PointKey, std::vector<std::size_t>, PointKeyHash> nets_at;
  std::unordered_map<std::string_view, std::vector<std::size_t>> nets_named;
  for (std::size_t i = 0; i < sch.nets.size(); ++i) {
    const Net& net = sch.nets[i];
    nets_named[net.name].push_back(i);
    for (const Wire& w : net.wire_segments) {
      for (const Point& p : {w.start, w.end}) {
        auto k = point_key(p, w.sheet);
        if (!k) continue;
        auto& list = nets_at[*k];
        if (list.empty() || list.back() != i) list.push_back(i);
      }
    }
  }

  // Step 1: per collected name, the net names listed under it (no repeats).
  struct Listed {
    std::vector<std::string_view> names;
    std::unordered_set<std::string_view> seen;
    void add(std::string_view n) {
      if (seen.insert(n).second) names.push_back(n);
    }
  };
  OrderedMap<std::string, Listed> collected;

  struct SeenFlag {
    std::string_view name;
    PointKey at;
    bool operator==(const SeenFlag&) const = default;
  };
  struct SeenFlagHash {
    std::size_t operator()(const SeenFlag& s) const noexcept {
      return std::hash<std::string_view>{}(s.name) ^ PointKeyHash {}(s.at);
    }
  };
  // A symbol repeated at one place lists the same nets again; skip the repeat.
  std::unordered_set<SeenFlag, SeenFlagHash> flags_done;
  for (const PowerFlag& pf : sch.power_flags) {
    if (graph_text::equals_any(pf.name, _NON_NAMING_POWER_SYMBOLS)) continue;
    Listed& listed = collected[pf.name];
    auto k = point_key(pf.position, pf.sheet);
    if (!k || !flags_done.insert({pf.name, *k}).second) continue;
    auto it = nets_at.find(*k);
    if (it == nets_at.end()) continue;
    // Only a net the reader left unnamed takes a symbol's name from its place. A
    // named net already carries the name its own symbols and labels gave it, and
    // the reader's nets match the boards' pad nets: renaming one after another
    // symbol that merely shares a coordinate joined separate rails (+3.3V into VCC,
    // GND into VSS on real designs).
    for (std::size_t i : it->second) {
      if (sch.nets[i].name.starts_with("Net-")) listed.add(sch.nets[i].name);
    }
  }
  std::unordered_set<std::string_view> labels_done;
  for (const Label& lb : sch.labels) {
    Listed& listed = collected[lb.name];
    if (!labels_done.insert(lb.name).second) continue;
    auto it = nets_named.find(lb.name);
    if (it == nets_named.end()) continue;
    for (std::size_t i : it->second) listed.add(sch.nets[i].name);
  }

  // Steps 2 and 3.
  std::unordered_map<std::string, std::string> map;
  for (const Net& net : sch.nets) map.emplace(net.name, net.name);
  for (const auto& [name, listed] : collected) {
    for (std::string_view n : listed.names) map[std::string(n)] = name;
  }

  // Step 4: a label on a wire end of an automatically named net names it; the
  // last such label in label order wins, over any power-symbol name.
  std::unordered_map<PointKey, std::size_t, PointKeyHash> last_label_at;
  for (std::size_t i = 0; i < sch.labels.size(); ++i) {
    if (auto k = point_key(sch.labels[i].position, sch.labels[i].sheet)) last_label_at[*k] = i;
  }
  for (const Net& net : sch.nets) {
    if (!net.name.starts_with("Net-")) continue;
    std::optional<std::size_t> best;
    for (const Wire& w : net.wire_segments) {
      for (const Point& p : {w.start, w.end}) {
        auto k = point_key(p, w.sheet);
        if (!k) continue;
        auto it = last_label_at.find(*k);
        if (it != last_label_at.end() && (!best || it->second > *best)) best = it->second;
      }
    }
    if (best) map[net.name] = sch.labels[*best].name;
  }
  return map;
}

void append_pin(std::string& pins, std::string_view number, std::string_view name,
                std::string_view type) {
  if (!pins.empty()) pins += PIN_SEPARATOR;
  pins.append(number);
  pins += FIELD_SEPARATOR;
  pins.append(name);
  pins += FIELD_SEPARATOR;
  pins.append(type);
}

Index add_net_node(CircuitGraph& g, std::string_view net_name, bool type_b) {
  const std::string id = std::string(NET_PREFIX) + std::string(net_name);
  if (auto existing = g.find_node(id)) return *existing;
  const Index n = g.add_node(id, {{"node_type", NET_NODE},
                                  {"net_name", net_name},
                                  {"is_power", is_power_net(net_name) ? "true" : "false"}});
  if (type_b) g.set_node_attr(n, "input_type", "B");
  return n;
}

}  // namespace

bool is_power_net(std::string_view name) {
  const std::string u = graph_text::upper(name);
  for (std::string_view p : _POWER_NET_PATTERNS) {
    if (u == p) return true;
  }
  for (std::string_view p : _POWER_NET_PREFIXES) {
    if (u.starts_with(p)) return true;
  }
  for (std::string_view p : _POWER_NET_PATTERNS) {
    if (u.size() > p.size() && u.starts_with(p)) {
      const char next = u[p.size()];
      if (next == '_' || (next >= '0' && next <= '9')) return true;
    }
  }
  bool digit = false;
  for (char c : u) digit = digit || (c >= '0' && c <= '9');
  return digit && u.find('V') != std::string::npos && graph_text::char_count(u) <= 6;
}

CircuitGraph build_circuit_graph(const SchematicData& sch, const std::vector<BomEntry>& bom) {
  CircuitGraph g;
  std::size_t pins = 0;
  for (const Net& net : sch.nets) pins += net.pins.size();
  g.reserve(sch.components.size() + sch.nets.size(), pins);
  const auto merge = build_merge_map(sch);
  auto merged_name = [&](const std::string& name) -> const std::string& {
    auto it = merge.find(name);
    return it == merge.end() ? name : it->second;
  };

  std::unordered_map<std::string_view, const BomEntry*> bom_by_ref;
  for (const BomEntry& e : bom) bom_by_ref[e.reference] = &e;

  for (const Net& net : sch.nets) add_net_node(g, merged_name(net.name), false);

  // The first entry of each reference names the pins (later units only add to the node).
  struct Entry {
    const Component* first;
    Index node;
  };
  std::unordered_map<std::string_view, Entry> entries;
  entries.reserve(sch.components.size());
  for (const Component& c : sch.components) {
    std::string_view footprint = c.footprint;
    std::string_view part_number, manufacturer;
    if (auto it = bom_by_ref.find(c.reference); it != bom_by_ref.end()) {
      footprint = it->second->footprint;
      part_number = it->second->part_number;
      manufacturer = it->second->manufacturer;
    }
    const Index n =
        g.add_node(std::string(COMPONENT_PREFIX) + c.reference, {{"node_type", COMPONENT_NODE},
                                                                 {"reference", c.reference},
                                                                 {"value", c.value},
                                                                 {"lib_id", c.lib_id},
                                                                 {"footprint", footprint},
                                                                 {"part_number", part_number},
                                                                 {"manufacturer", manufacturer}});
    auto [placed, fresh] = entries.try_emplace(c.reference, Entry{&c, n});
    if (fresh) {
      // Where the symbol sits and whether it is fitted: circuit understanding
      // pairs parts by their place on the sheet and leaves unfitted ones out.
      g.set_node_attr(n, "x", fmt::format("{}", c.position.x));
      g.set_node_attr(n, "y", fmt::format("{}", c.position.y));
      g.set_node_attr(n, "sheet", c.sheet_path);
      if (c.dnp) g.set_node_attr(n, "dnp", "yes");
      if (!c.on_board) g.set_node_attr(n, "on_board", "no");
      if (!c.in_bom) g.set_node_attr(n, "in_bom", "no");
    } else if (!c.dnp && placed->second.first->dnp) {
      g.set_node_attr(n, "dnp", "");
    }
  }

  // A short pin list is scanned; a long one (a component on thousands of nets)
  // is indexed once, so naming its pins stays linear.
  constexpr std::size_t kScanPins = 32;
  std::unordered_map<const Component*, std::unordered_map<std::string_view, const Pin*>> pin_index;
  auto find_pin = [&](const Component* c, const std::string& number) -> const Pin* {
    if (c->pins.size() <= kScanPins) {
      for (const Pin& p : c->pins) {
        if (p.number == number) return &p;
      }
      return nullptr;
    }
    auto [it, fresh] = pin_index.try_emplace(c);
    if (fresh) {
      for (const Pin& p : c->pins) it->second.emplace(p.number, &p);
    }
    auto found = it->second.find(number);
    return found == it->second.end() ? nullptr : found->second;
  };
  // Units of one reference may carry different pins: look in every unit.
  std::unordered_map<std::string_view, std::vector<const Component*>> units;
  for (const Component& c : sch.components) units[c.reference].push_back(&c);
  auto lookup_pin = [&](std::string_view ref, const std::string& number) -> const Pin* {
    for (const Component* c : units[ref]) {
      if (const Pin* p = find_pin(c, number)) return p;
    }
    return nullptr;
  };

  for (const Net& net : sch.nets) {
    const std::string& name = merged_name(net.name);
    const Index net_node = add_net_node(g, name, false);
    const CircuitGraph::ValueId name_id = g.intern(name);
    for (const auto& [ref, number] : net.pins) {
      auto entry = entries.find(ref);
      if (entry == entries.end()) continue;
      const bool existed = g.find_edge(entry->second.node, net_node).has_value();
      const Index e = g.add_edge(entry->second.node, net_node);
      // The edge's pin name comes from the first entry of the reference; the
      // pin list below looks in every unit.
      const Pin* first = find_pin(entry->second.first, number);
      const Pin* pin = first ? first : lookup_pin(ref, number);
      const std::string_view name = pin ? std::string_view(pin->name) : std::string_view{};
      g.set_edge_attr(e, CircuitGraph::PIN_NUMBER, g.intern(number));
      g.set_edge_attr(e, CircuitGraph::PIN_NAME,
                      g.intern(first ? std::string_view(first->name) : std::string_view{}));
      g.set_edge_attr(e, CircuitGraph::NET_NAME, name_id);
      // Every pin of the part on this net, since the edge keeps only one number and name.
      std::string pins = existed ? std::string(g.edge_attr(e, PINS_KEY)) : std::string();
      append_pin(pins, number, name, pin ? to_string(pin->pin_type) : std::string_view{});
      g.set_edge_attr(e, PINS_KEY, pins);
    }
  }
  return g;
}

CircuitGraph build_circuit_graph_type_b(const BOMParseResult& bom,
                                        const NetlistParseResult& netlist) {
  CircuitGraph g;
  std::unordered_map<std::string_view, const BOMComponent*> bom_by_ref;
  std::vector<std::string_view> refs;
  for (const BOMComponent& c : bom.components) {
    if (bom_by_ref.insert_or_assign(c.reference, &c).second) refs.push_back(c.reference);
  }
  std::unordered_set<std::string_view> known(refs.begin(), refs.end());
  for (const NetConnection& conn : netlist.connections) {
    if (known.insert(conn.reference).second) refs.push_back(conn.reference);
  }

  for (std::string_view ref : refs) {
    const BOMComponent* c = nullptr;
    if (auto it = bom_by_ref.find(ref); it != bom_by_ref.end()) c = it->second;
    g.add_node(std::string(COMPONENT_PREFIX) + std::string(ref),
               {{"node_type", COMPONENT_NODE},
                {"reference", ref},
                {"value", c ? std::string_view(c->value) : std::string_view{}},
                {"lib_id", ""},
                {"footprint", c ? std::string_view(c->footprint) : std::string_view{}},
                {"part_number", c ? std::string_view(c->mpn) : std::string_view{}},
                {"manufacturer", c ? std::string_view(c->manufacturer) : std::string_view{}},
                {"category", c ? std::string_view(c->category) : std::string_view{}},
                {"input_type", "B"}});
  }

  for (const auto& [name, conns] : netlist.nets) add_net_node(g, name, true);

  std::string comp_id;
  for (const NetConnection& conn : netlist.connections) {
    Index net_node;
    if (auto n = g.find_node(std::string(NET_PREFIX) + conn.net_name)) {
      net_node = *n;
    } else {
      net_node = add_net_node(g, conn.net_name, true);
    }
    comp_id.assign(COMPONENT_PREFIX);
    comp_id += conn.reference;
    const Index comp = *g.find_node(comp_id);
    const bool existed = g.find_edge(comp, net_node).has_value();
    const Index e = g.add_edge(
        comp, net_node,
        {{"pin_number", conn.pin}, {"pin_name", conn.pin_name}, {"net_name", conn.net_name}});
    std::string pins = existed ? std::string(g.edge_attr(e, PINS_KEY)) : std::string();
    append_pin(pins, conn.pin, conn.pin_name, conn.pin_type);
    g.set_edge_attr(e, PINS_KEY, pins);
  }

  static const Logger log = get_logger("engine.graph.graph_builder");
  log->info("Type B graph built: {} components, {} nets, {} connections", refs.size(),
            netlist.nets.size(), netlist.connections.size());
  return g;
}

namespace graph_index {

bool is_component(const CircuitGraph& g, Index n) {
  return g.node_attr(n, CircuitGraph::NODE_TYPE) == COMPONENT_NODE;
}

bool is_net(const CircuitGraph& g, Index n) {
  return g.node_attr(n, CircuitGraph::NODE_TYPE) == NET_NODE;
}

std::vector<Index> component_nodes(const CircuitGraph& g) {
  std::vector<Index> out;
  for (Index n = 0; n < g.node_count(); ++n) {
    if (is_component(g, n)) out.push_back(n);
  }
  return out;
}

std::vector<Index> net_nodes(const CircuitGraph& g) {
  std::vector<Index> out;
  for (Index n = 0; n < g.node_count(); ++n) {
    if (is_net(g, n)) out.push_back(n);
  }
  return out;
}

std::vector<Index> power_net_nodes(const CircuitGraph& g) {
  std::vector<Index> out;
  for (Index n = 0; n < g.node_count(); ++n) {
    if (is_net(g, n) && g.node_attr(n, CircuitGraph::IS_POWER, "false") == "true") {
      out.push_back(n);
    }
  }
  return out;
}

std::vector<CircuitGraph::Adjacent> neighbors_of_type(const CircuitGraph& g, Index n,
                                                      std::string_view node_type) {
  std::vector<CircuitGraph::Adjacent> out;
  for (const auto& a : g.adjacent(n)) {
    if (g.node_attr(a.node, CircuitGraph::NODE_TYPE) == node_type) out.push_back(a);
  }
  return out;
}

std::vector<Index> component_neighbors(const CircuitGraph& g, Index n, std::optional<Index> except,
                                       std::size_t limit) {
  std::vector<Index> out;
  for (const auto& a : g.adjacent(n)) {
    if (out.size() >= limit) break;
    if (a.node == except || !is_component(g, a.node)) continue;
    out.push_back(a.node);
  }
  return out;
}

}  // namespace graph_index

namespace {
std::vector<std::string> ids_of(const CircuitGraph& g, const std::vector<Index>& nodes) {
  std::vector<std::string> out;
  out.reserve(nodes.size());
  for (Index n : nodes) out.emplace_back(g.node_id(n));
  return out;
}
}  // namespace

std::vector<std::string> get_component_nodes(const CircuitGraph& g) {
  return ids_of(g, graph_index::component_nodes(g));
}

std::vector<std::string> get_net_nodes(const CircuitGraph& g) {
  return ids_of(g, graph_index::net_nodes(g));
}

std::vector<std::string> get_power_net_nodes(const CircuitGraph& g) {
  return ids_of(g, graph_index::power_net_nodes(g));
}

std::vector<std::string> get_neighbors_of_type(const CircuitGraph& g, std::string_view node,
                                               std::string_view node_type) {
  std::vector<std::string> out;
  auto n = g.find_node(node);
  if (!n) return out;
  for (const auto& a : graph_index::neighbors_of_type(g, *n, node_type)) {
    out.emplace_back(g.node_id(a.node));
  }
  return out;
}

std::vector<std::string> get_connected_components(const CircuitGraph& g,
                                                  std::string_view component_node) {
  std::vector<std::string> out;
  auto n = g.find_node(component_node);
  if (!n) return out;
  std::unordered_set<Index> listed{*n};
  for (const auto& net : graph_index::neighbors_of_type(g, *n, NET_NODE)) {
    for (const auto& other : g.adjacent(net.node)) {
      if (!graph_index::is_component(g, other.node)) continue;
      if (listed.insert(other.node).second) out.emplace_back(g.node_id(other.node));
    }
  }
  return out;
}

}  // namespace ondrava
