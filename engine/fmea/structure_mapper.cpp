#include "engine/fmea/structure_mapper.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/fmea/knowledge.h"
#include "engine/fmea/neighbourhood.h"
#include "engine/fmea/net_names.h"
#include "engine/graph/graph_builder.h"
#include "engine/graph/graph_text.h"
#include "engine/i18n/terminology.h"
#include "engine/text.h"

namespace ondrava {

namespace {

using graph_text::contains;
using graph_text::contains_any;
using Index = CircuitGraph::Index;

// The structure texts of one language, from data/i18n/row_texts.json.
class Phrases {
 public:
  Phrases(const Knowledge& knowledge, Locale locale) : locale_(locale), knowledge_(knowledge) {}

  // The phrase "structure.<key>" with its placeholders filled; a key the
  // table lacks is a programming error the table's tests catch, shown as the key.
  std::string operator()(
      std::string_view key,
      std::initializer_list<std::pair<std::string_view, std::string_view>> values = {}) const {
    const std::string* text = knowledge_.row_texts().text("structure." + std::string(key), locale_);
    return text ? fill_placeholders(*text, values) : std::string(key);
  }
  // A role's name in this language ("PullUp", "プルアップ").
  std::string role(ComponentRole r) const {
    if (locale_ == Locale::EN) return std::string(to_string(r));
    return knowledge_.terminology().value("component_role", to_string(r), locale_);
  }
  bool is_ground(std::string_view net) const { return knowledge_.graph_words().is_ground_net(net); }
  // A name the schematic tool made up ("Net-31") names nothing a reader can find.
  bool is_generated(std::string_view net) const { return is_generated_net(knowledge_, net); }
  // The rail's name, or empty when it is none or a made-up one.
  std::string_view shown(const std::string& net) const {
    return is_generated(net) ? std::string_view() : std::string_view(net);
  }
  const GraphVocabulary& words() const { return knowledge_.graph_words(); }

 private:
  Locale locale_;
  const Knowledge& knowledge_;
};

// The specific higher level for a sub-role, or empty.
std::string specific_higher_level(const Phrases& say, std::string_view sub_role,
                                  const PathResult* power, const PathResult* signal,
                                  const std::vector<std::string>& nets) {
  const bool rail = power && !say.shown(power->rail_name).empty();
  if (sub_role == "Power.Input") {
    return rail ? say("input_power_rail", {{"rail", power->rail_name}}) : say("power_input_stage");
  }
  if (sub_role == "Power.Regulation") {
    return rail ? say("voltage_regulation_for", {{"rail", power->rail_name}})
                : say("voltage_regulation_stage");
  }
  if (sub_role == "Power.Distribution") {
    return rail ? say("power_distribution_rail", {{"rail", power->rail_name}})
                : say("power_distribution_network");
  }
  if (sub_role == "Power.Decoupling") {
    for (const std::string& net : nets) {
      if (!contains(graph_text::upper(net), "GND") && !say.is_generated(net)) {
        return say("decoupling_for_rail", {{"net", net}});
      }
    }
    return say("decoupling_network");
  }
  if (sub_role == "Signal.Clock") return say("system_clock_distribution");
  if (sub_role == "Signal.Data") {
    return signal && !signal->bus_type.empty() ? say("bus_data_path", {{"bus", signal->bus_type}})
                                               : say("data_signal_path");
  }
  if (sub_role == "Signal.Control") return say("control_signal_path");
  if (sub_role == "Protection.Clamping") return say("esd_protection");
  if (sub_role == "Protection.Overcurrent") return say("overcurrent_protection_path");
  return {};
}

std::string node_label(const CircuitGraph& g, const std::string& id) {
  const std::optional<Index> n = g.find_node(id);
  if (!n) return id;
  if (g.node_attr(*n, CircuitGraph::NODE_TYPE) == "net") {
    return std::string(g.node_attr(*n, CircuitGraph::NET_NAME));
  }
  const std::string_view ref = g.node_attr(*n, CircuitGraph::REFERENCE);
  const std::string_view value = g.node_attr(*n, CircuitGraph::VALUE);
  return value.empty() ? std::string(ref) : std::string(ref) + " (" + std::string(value) + ")";
}

std::vector<std::string> connected_components(const CircuitGraph& g, const std::string& node,
                                              const GraphVocabulary& words) {
  std::vector<std::string> refs = neighbourhood::neighbour_references(g, node, 5, words);
  std::stable_sort(refs.begin(), refs.end());
  return refs;
}

struct Pair {
  std::string higher;
  std::string lower;
};

Pair neighbour_inference(const Phrases& say, const CircuitGraph& g, const std::string& node) {
  Pair out;
  const std::optional<Index> self = g.find_node(node);
  if (!self) return out;
  std::string first_signal;
  for (const auto& a : g.adjacent(*self)) {
    if (!graph_index::is_net(g, a.node)) continue;
    const std::string_view name = g.node_attr(a.node, CircuitGraph::NET_NAME);
    if (say.is_generated(name)) continue;
    if (neighbourhood::is_power_net_node(g, a.node)) {
      if (!say.is_ground(name)) {
        out.higher = say("power_rail", {{"rail", name}});
        break;
      }
    } else if (first_signal.empty()) {
      first_signal = say("signal_net", {{"net", name}});
    }
  }
  if (out.higher.empty()) out.higher = first_signal;
  const std::vector<std::string> first =
      neighbourhood::neighbour_references(g, node, 1, say.words());
  if (!first.empty()) out.lower = say("connected_to", {{"ref", first.front()}});
  return out;
}

std::string first_non_empty(std::initializer_list<std::string> options) {
  for (const std::string& o : options) {
    if (!o.empty()) return o;
  }
  return {};
}

struct Ctx {
  const Phrases& say;
  const RoleEstimation& role;
  const CircuitGraph& g;
  const GraphAnalysisResult& analysis;
  std::string node;
  const PathResult* power = nullptr;
  const PathResult* signal = nullptr;
  const PathResult* protection = nullptr;
  std::string_view served_ic;
  bool has_sub_role() const { return !role.sub_role.empty(); }
  std::string specific(const PathResult* p, const PathResult* s,
                       const std::vector<std::string>& nets) const {
    return has_sub_role() ? specific_higher_level(say, role.sub_role, p, s, nets) : std::string();
  }
};

Pair power_mapping(const Ctx& c) {
  const std::string lib = graph_text::lower(c.g.node_attr(c.node, "lib_id"));
  const std::vector<std::string> refs = connected_components(c.g, c.node, c.say.words());
  std::string specific_lower;
  // Power mapping, steps 2 to 4: the vocabulary's regulator phrases, a later
  // hit overwriting an earlier one.
  for (const RegulatorPhrase& p : c.say.words().regulator_phrases()) {
    const bool hit = std::any_of(p.words.begin(), p.words.end(), [&](const std::string& w) {
      return lib.find(w) != std::string::npos;
    });
    if (hit && !refs.empty()) specific_lower = c.say(p.phrase, {{"refs", join(refs, ", ")}});
  }
  Pair out;
  if (c.power) {
    const PathResult& p = *c.power;
    if (!specific_lower.empty()) return {c.say("power_input"), specific_lower};
    if (c.has_sub_role()) {
      out.higher = c.specific(c.power, nullptr, neighbourhood::net_names(c.g, c.node));
      if (out.higher.empty()) {
        out.higher = c.say.shown(p.rail_name).empty()
                         ? c.say("power_input")
                         : c.say("power_rail", {{"rail", p.rail_name}});
      }
    } else if (!c.say.shown(p.rail_name).empty()) {
      out.higher = c.say("power_rail", {{"rail", p.rail_name}});
    } else if (p.nodes.empty() || p.nodes.front() == c.node) {
      out.higher = c.say("power_input");
    } else {
      out.higher = c.say("path_start", {{"label", node_label(c.g, p.nodes.front())}});
    }
    out.lower = (p.nodes.empty() || p.nodes.back() == c.node)
                    ? c.say("load")
                    : c.say("path_end", {{"label", node_label(c.g, p.nodes.back())}});
    return out;
  }
  const Pair inferred = neighbour_inference(c.say, c.g, c.node);
  out.higher = inferred.higher;
  if (out.higher.empty()) {
    out.higher = c.specific(nullptr, nullptr, neighbourhood::net_names(c.g, c.node));
  }
  if (out.higher.empty()) out.higher = c.say("power_input");
  out.lower = first_non_empty({specific_lower, inferred.lower, c.say("load")});
  return out;
}

Pair protection_mapping(const Ctx& c) {
  if (c.protection && !c.say.shown(c.protection->protected_net).empty()) {
    std::string higher = c.say("protected_net", {{"net", c.protection->protected_net}});
    if (std::string s = c.specific(nullptr, nullptr, {}); !s.empty()) higher = s;
    return {higher, c.say("protection_parameters")};
  }
  Pair out = neighbour_inference(c.say, c.g, c.node);
  if (out.higher.empty()) out.higher = c.specific(nullptr, nullptr, {});
  if (out.higher.empty()) out.higher = c.say("protected_circuit");
  if (out.lower.empty()) out.lower = c.say("protection_characteristics");
  return out;
}

Pair passive_mapping(const Ctx& c) {
  std::vector<std::string> power_names, signal_names;
  if (const std::optional<Index> self = c.g.find_node(c.node)) {
    for (const auto& a : c.g.adjacent(*self)) {
      if (!graph_index::is_net(c.g, a.node)) continue;
      std::string name(c.g.node_attr(a.node, CircuitGraph::NET_NAME));
      (neighbourhood::is_power_net_node(c.g, a.node) ? power_names : signal_names)
          .push_back(std::move(name));
    }
  }
  std::vector<std::string> names = power_names;
  names.insert(names.end(), signal_names.begin(), signal_names.end());
  const std::vector<std::string> refs = connected_components(c.g, c.node, c.say.words());

  Pair out;
  if (c.role.role == ComponentRole::DECOUPLING) {
    std::string rail;
    for (const std::string& n : power_names) {
      if (!c.say.is_ground(n) && !c.say.is_generated(n)) {
        rail = n;
        break;
      }
    }
    out.higher = c.specific(nullptr, nullptr, names);
    if (out.higher.empty())
      out.higher =
          rail.empty() ? c.say("power_distribution") : c.say("power_rail", {{"rail", rail}});
    if (!c.served_ic.empty()) {
      out.lower = c.say("decoupling_for_served", {{"ic", c.served_ic}});
    } else if (refs.empty()) {
      out.lower = c.say("ic_power_pin_stability");
    } else if (std::string ic = neighbourhood::nearby_ic(
                   c.g, c.node, neighbourhood::IcTest::U_PREFIX_OR_IC_LIBRARY, c.say.words());
               !ic.empty()) {
      out.lower = c.say("decoupling_for_ic", {{"ic", ic}, {"refs", join(refs, ", ")}});
    } else {
      // No IC nearby: name the rail's local neighbours without claiming an IC.
      out.lower = c.say("local_rail_decoupling", {{"refs", join(refs, ", ")}});
    }
    return out;
  }
  // A filter from a signal line to ground belongs to the signal, not to power.
  const bool on_rail = std::any_of(power_names.begin(), power_names.end(),
                                   [&](const std::string& n) { return !c.say.is_ground(n); });
  out.higher = on_rail ? c.say("power_distribution") : c.say("signal_path");
  if (std::string s = c.specific(nullptr, nullptr, names); !s.empty()) out.higher = s;
  const std::string role_value = c.say.role(c.role.role);
  if (!c.served_ic.empty()) {
    out.lower = c.say("role_characteristics_for", {{"role", role_value}, {"ic", c.served_ic}});
    return out;
  }
  out.lower = refs.empty() ? c.say("role_characteristics", {{"role", role_value}})
                           : c.say("role_characteristics_connected",
                                   {{"role", role_value}, {"refs", join(refs, ", ")}});
  return out;
}

Pair clock_mapping(const Ctx& c) {
  std::string higher = c.specific(nullptr, nullptr, {});
  if (higher.empty()) {
    const std::string ic = neighbourhood::nearby_ic(
        c.g, c.node, neighbourhood::IcTest::U_PREFIX_OR_IC_LIBRARY, c.say.words());
    higher = ic.empty() ? c.say("system_clock") : c.say("clock_for", {{"ic", ic}});
  }
  return {higher, c.say("oscillation_parameters")};
}

Pair signal_mapping(const Ctx& c) {
  if (c.signal) {
    const PathResult& p = *c.signal;
    std::string higher = p.description.empty()
                             ? c.say("signal_path")
                             : c.say("named_signal_path", {{"path", p.description}});
    if (!p.bus_type.empty()) higher = c.say("bus", {{"bus", p.bus_type}});
    if (std::string s = c.specific(nullptr, c.signal, {}); !s.empty()) higher = s;
    const std::string lower = (p.nodes.empty() || p.nodes.back() == c.node)
                                  ? c.say("signal_output")
                                  : c.say("path_end", {{"label", node_label(c.g, p.nodes.back())}});
    return {higher, lower};
  }
  Pair out = neighbour_inference(c.say, c.g, c.node);
  if (out.higher.empty()) out.higher = c.specific(nullptr, nullptr, {});
  if (out.higher.empty()) out.higher = c.say("circuit_function");
  if (out.lower.empty()) out.lower = c.say("component_parameters");
  return out;
}

}  // namespace

PathIndex::PathIndex(const GraphAnalysisResult& analysis) {
  // Walking the paths in order and keeping the first hit per node gives the
  // same answer as searching the lists front to back for every component.
  auto add = [this](const std::vector<PathResult>& paths, const PathResult* Paths::*slot) {
    for (const PathResult& p : paths) {
      for (const std::string& node : p.nodes) {
        Paths& entry = paths_[node];
        if (!(entry.*slot)) entry.*slot = &p;
      }
    }
  };
  add(analysis.power_paths, &Paths::power);
  add(analysis.signal_paths, &Paths::signal);
  add(analysis.protection_paths, &Paths::protection);
}

PathIndex::Paths PathIndex::find(const std::string& node) const {
  auto it = paths_.find(node);
  return it == paths_.end() ? Paths{} : it->second;
}

StructureTexts map_structure(std::string_view component_ref, std::string_view component_value,
                             const RoleEstimation& role, const CircuitGraph& graph,
                             const GraphAnalysisResult& analysis, const Knowledge& knowledge) {
  return map_structure(component_ref, component_value, role, graph, analysis, PathIndex(analysis),
                       knowledge, Locale::EN);
}

StructureTexts map_structure(std::string_view component_ref, std::string_view component_value,
                             const RoleEstimation& role, const CircuitGraph& graph,
                             const GraphAnalysisResult& analysis, const PathIndex& paths,
                             const Knowledge& knowledge, Locale locale,
                             std::string_view served_ic) {
  const Phrases say(knowledge, locale);
  StructureTexts out;
  out.focus_element = std::string(component_ref);
  if (!component_value.empty()) out.focus_element += " (" + std::string(component_value) + ")";

  Ctx c{say, role, graph, analysis, "comp:" + std::string(component_ref)};
  const PathIndex::Paths found = paths.find(c.node);
  c.power = found.power;
  c.signal = found.signal;
  c.protection = found.protection;
  c.served_ic = served_ic;

  Pair texts;
  switch (role.role) {
    case ComponentRole::POWER:
      texts = power_mapping(c);
      break;
    case ComponentRole::PROTECTION:
      texts = protection_mapping(c);
      break;
    case ComponentRole::DECOUPLING:
    case ComponentRole::BYPASS:
    case ComponentRole::FILTER:
      texts = passive_mapping(c);
      break;
    case ComponentRole::CLOCK:
      texts = clock_mapping(c);
      break;
    default:
      texts = signal_mapping(c);
      break;
  }
  out.higher_level = std::move(texts.higher);
  out.lower_level = std::move(texts.lower);
  return out;
}

}  // namespace ondrava
