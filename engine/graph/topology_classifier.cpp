#include "engine/graph/topology_classifier.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/graph/graph_builder.h"
#include "engine/graph/graph_text.h"

namespace ondrava {
namespace {

using graph_text::contains;
using graph_text::contains_any;
using graph_text::equals_any;
using Index = CircuitGraph::Index;
using Words = std::span<const std::string_view>;

constexpr std::array<std::string_view, 7> _MLCC_BOM_WORDS{"mlcc", "ceramic", "c0g", "x7r",
                                                          "x5r",  "y5v",     "np0"};
constexpr std::array<std::string_view, 8> _ELECTROLYTIC_BOM_WORDS{
    "electrolytic", "elec", "uwx", "ucd", "eev", "aluminum", "radial", "ekxg"};
constexpr std::array<std::string_view, 8> _TANTALUM_BOM_WORDS{"tantalum", "tant", "tps",  "taja",
                                                              "tajb",     "tajc", "t491", "t495"};
constexpr std::array<std::string_view, 4> _ELECTROLYTIC_FOOTPRINTS{"radial", "can",
                                                                   "smd_electrolytic", "cp_elec"};
constexpr std::array<std::string_view, 2> _TANTALUM_FOOTPRINTS{"tantalum", "cp_tant"};
constexpr double _ELECTROLYTIC_ABOVE_UF = 22.0;

constexpr std::array<std::string_view, 3> _FEEDBACK_NET_WORDS{"FB", "COMP", "VFB"};
constexpr std::array<std::string_view, 3> _COUPLING_NET_WORDS{"AC_", "OUT_AC", "SIGNAL_AC"};
constexpr std::array<std::string_view, 2> _QUIET_GROUNDS{"GND", "VSS"};

constexpr std::array<std::string_view, 5> _SUPPLY_NAMES{"VCC", "VDD", "+3.3V", "+5V", "+12V"};
constexpr std::array<std::string_view, 3> _DIVIDER_NET_WORDS{"FB", "VFEED", "DIV"};
constexpr std::array<std::string_view, 3> _SENSE_NET_WORDS{"SENSE", "ISENSE", "IMON"};
constexpr std::array<std::string_view, 4> _TERMINATION_NET_WORDS{"CAN", "USB", "TERM", "Z0"};

constexpr std::array<std::string_view, 5> _BUS_WORDS{"CAN", "USB", "I2C", "SPI", "UART"};
// After the rail names, the supply-input names the role estimator reads as a
// power connector (a 12 V terminal on VIN and GND was "signal_io").
constexpr std::array<std::string_view, 9> _CONNECTOR_SUPPLY_NAMES{
    "VCC", "VDD", "+3.3V", "+5V", "+12V", "VBAT", "VIN", "VBUS", "BATT"};

// Traits of a component that "nearby component" tests ask about.
enum Trait : std::uint8_t {
  RESISTOR_LIB,  // library contains "resistor" or begins with "r:"
  INDUCTOR_LIB,  // library contains "inductor" or begins with "l:"
  U_OR_IC,       // reference begins with "U" or library contains "ic"
  L_OR_FB,       // reference prefix is L or FB
  Q_OR_D,        // reference begins with "Q" or "D"
  U_REF,         // reference begins with "U"
  CRYSTAL,       // a crystal or resonator (an oscillator module is neither)
  TRAIT_COUNT
};

// Per node: for a component its traits, for a net how many of its components
// carry each trait. Built once per graph.
struct NearbySummary {
  std::vector<std::uint8_t> traits;
  std::vector<std::array<std::uint32_t, TRAIT_COUNT>> counts;
};

std::uint8_t traits_of(const CircuitGraph& g, Index c) {
  const std::string lib = graph_text::lower(g.node_attr(c, CircuitGraph::LIB_ID));
  const std::string_view ref = g.node_attr(c, CircuitGraph::REFERENCE);
  const std::string prefix = graph_text::reference_prefix(ref);
  const std::array<bool, TRAIT_COUNT> has{
      contains(lib, "resistor") || lib.starts_with("r:"),
      contains(lib, "inductor") || lib.starts_with("l:"),
      ref.starts_with("U") || contains(lib, "ic"),
      prefix == "L" || prefix == "FB",
      ref.starts_with("Q") || ref.starts_with("D"),
      ref.starts_with("U"),
      contains(lib, "crystal") || contains(lib, "resonator") ||
          (prefix == "Y" && !contains(lib, "oscillator")),
  };
  std::uint8_t bits = 0;
  for (int t = 0; t < TRAIT_COUNT; ++t) {
    if (has[t]) bits |= static_cast<std::uint8_t>(1u << t);
  }
  return bits;
}

NearbySummary summarise(const CircuitGraph& g) {
  NearbySummary s;
  s.traits.assign(g.node_count(), 0);
  s.counts.assign(g.node_count(), {});
  for (Index c : graph_index::component_nodes(g)) {
    s.traits[c] = traits_of(g, c);
    if (!s.traits[c]) continue;
    for (const auto& a : g.adjacent(c)) {
      if (!graph_index::is_net(g, a.node)) continue;
      for (int t = 0; t < TRAIT_COUNT; ++t) {
        if (s.traits[c] & (1u << t)) ++s.counts[a.node][t];
      }
    }
  }
  return s;
}

// The nets of a component, with what the rules read of them.
struct Nets {
  std::vector<Index> nodes;
  std::vector<std::string_view> names;
  std::vector<std::string> upper;
  bool has_ground = false;  // filled only where a vocabulary is given
};

Nets nets_of(const CircuitGraph& g, Index c, const GraphVocabulary* words = nullptr) {
  Nets n;
  for (const auto& a : graph_index::neighbors_of_type(g, c, NET_NODE)) {
    n.nodes.push_back(a.node);
    n.names.push_back(g.node_attr(a.node, CircuitGraph::NET_NAME));
    n.upper.push_back(graph_text::upper(n.names.back()));
    if (words && words->is_ground_net(n.names.back())) n.has_ground = true;
  }
  return n;
}

// Some other component on one of the component's nets carries the trait.
bool nearby_has(const CircuitGraph& g, Index c, const Nets& nets, Trait t) {
  const NearbySummary& s = g.derived<NearbySummary>(summarise);
  const std::uint32_t self = (s.traits[c] >> t) & 1u;
  for (Index n : nets.nodes) {
    if (s.counts[n][t] > self) return true;
  }
  return false;
}

// Some other component on one of the component's signal nets carries the
// trait. A rail or ground joins every part to every other, so a diode
// somewhere on GND says nothing about a resistor to GND, nor does a crystal's
// case-ground pin about a capacitor to GND.
bool nearby_on_signal_net(const CircuitGraph& g, Index c, const Nets& nets, Trait t) {
  const NearbySummary& s = g.derived<NearbySummary>(summarise);
  const std::uint32_t self = (s.traits[c] >> t) & 1u;
  for (std::size_t i = 0; i < nets.nodes.size(); ++i) {
    if (!is_power_net(nets.names[i]) && s.counts[nets.nodes[i]][t] > self) return true;
  }
  return false;
}

bool any_name_contains(const Nets& nets, Words words) {
  for (const auto& u : nets.upper) {
    if (contains_any(u, words)) return true;
  }
  return false;
}

bool any_name_equals(const Nets& nets, Words words) {
  for (const auto& u : nets.upper) {
    if (equals_any(u, words)) return true;
  }
  return false;
}

bool any_power_except_quiet_ground(const Nets& nets) {
  for (std::size_t i = 0; i < nets.names.size(); ++i) {
    if (is_power_net(nets.names[i]) && !equals_any(nets.upper[i], _QUIET_GROUNDS)) return true;
  }
  return false;
}

bool any_non_power(const Nets& nets) {
  for (std::string_view n : nets.names) {
    if (!is_power_net(n)) return true;
  }
  return false;
}

// One rule of a first-match table over a component's surroundings.
struct Context {
  const CircuitGraph& g;
  Index node;
  const Nets& nets;
  std::string_view reference;
  std::string_view value;
};

struct ContextRule {
  std::string_view result;
  bool (*when)(const Context&);
};

std::string first_context(std::span<const ContextRule> rules, const Context& c) {
  for (const ContextRule& r : rules) {
    if (r.when(c)) return std::string(r.result);
  }
  return {};
}

// A crystal's load capacitor sets its frequency: timing, whatever the nets say.
constexpr std::array<ContextRule, 7> CAPACITOR_CONTEXT_RULES{{
    {"timing", [](const Context& c) { return nearby_on_signal_net(c.g, c.node, c.nets, CRYSTAL); }},
    {"feedback", [](const Context& c) { return any_name_contains(c.nets, _FEEDBACK_NET_WORDS); }},
    {"coupling", [](const Context& c) { return any_name_contains(c.nets, _COUPLING_NET_WORDS); }},
    {"timing",
     [](const Context& c) {
       const std::string_view first = c.nets.names.empty() ? "" : c.nets.names.front();
       return nearby_has(c.g, c.node, c.nets, RESISTOR_LIB) && !is_power_net(first);
     }},
    {"bulk",
     [](const Context& c) {
       return nearby_has(c.g, c.node, c.nets, INDUCTOR_LIB) &&
              any_power_except_quiet_ground(c.nets);
     }},
    // At a supply net: decoupling next to an IC, bulk otherwise (the next row).
    {"decoupling",
     [](const Context& c) {
       return any_power_except_quiet_ground(c.nets) && nearby_has(c.g, c.node, c.nets, U_OR_IC);
     }},
    {"bulk", [](const Context& c) { return any_power_except_quiet_ground(c.nets); }},
}};

bool has_supply(const Context& c) {
  return any_name_equals(c.nets, _SUPPLY_NAMES);
}
bool has_ground(const Context& c) {
  return c.nets.has_ground;
}

constexpr std::array<ContextRule, 6> RESISTOR_CONTEXT_RULES{{
    {"current_limit",
     [](const Context& c) {
       const std::string v = graph_text::upper(c.value);
       return c.reference.starts_with("R") && !v.empty() &&
              (contains(v, "K") || contains(v, "M")) &&
              nearby_on_signal_net(c.g, c.node, c.nets, Q_OR_D);
     }},
    {"pull_up",
     [](const Context& c) {
       return has_supply(c) && !has_ground(c) && any_non_power(c.nets) &&
              nearby_has(c.g, c.node, c.nets, U_REF);
     }},
    {"pull_down",
     [](const Context& c) {
       return has_ground(c) && !has_supply(c) && any_non_power(c.nets) &&
              nearby_has(c.g, c.node, c.nets, U_REF);
     }},
    {"voltage_divider",
     [](const Context& c) {
       return has_supply(c) && has_ground(c) && any_name_contains(c.nets, _DIVIDER_NET_WORDS);
     }},
    {"current_sense", [](const Context& c) { return any_name_contains(c.nets, _SENSE_NET_WORDS); }},
    {"termination",
     [](const Context& c) { return any_name_contains(c.nets, _TERMINATION_NET_WORDS); }},
}};

constexpr std::array<ContextRule, 3> CONNECTOR_CONTEXT_RULES{{
    {"communication_bus",
     [](const Context& c) {
       std::string joined;
       for (std::size_t i = 0; i < c.nets.upper.size(); ++i) {
         if (i) joined += ' ';
         joined += c.nets.upper[i];
       }
       return contains_any(joined, _BUS_WORDS);
     }},
    {"power_input",
     [](const Context& c) {
       return any_name_equals(c.nets, _CONNECTOR_SUPPLY_NAMES) && c.nets.has_ground;
     }},
    {"signal_io", [](const Context&) { return true; }},
}};

// Regulator kinds: first the kinds the vocabulary names by word, in its
// order; then by the part's pins and neighbours, first match wins (these rows
// are skipped for a node the graph lacks); then "regulator" in the text.
struct RegulatorFacts {
  std::string text;  // library identifier and value, lower-cased
  const CircuitGraph* g = nullptr;
  std::optional<Index> node;
  const GraphVocabulary* words = nullptr;
};

bool some_pin_named(const RegulatorFacts& f, const std::vector<std::string>& names) {
  for (const auto& a : f.g->adjacent(*f.node)) {
    const std::string pin = graph_text::upper(f.g->edge_attr(a.edge, CircuitGraph::PIN_NAME));
    if (pin.empty()) continue;
    for (const std::string& n : names) {
      if (pin == n) return true;
    }
  }
  return false;
}

bool contains_word_of(std::string_view text, const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}

struct RegulatorRule {
  std::string_view kind;
  bool (*when)(const RegulatorFacts&);
};

constexpr std::array<RegulatorRule, 3> REGULATOR_GRAPH_RULES{{
    {"Buck", [](const RegulatorFacts& f) { return some_pin_named(f, f.words->switcher_pins()); }},
    {"ChargePump",
     [](const RegulatorFacts& f) { return some_pin_named(f, f.words->charge_pump_pins()); }},
    {"Buck",
     [](const RegulatorFacts& f) {
       return nearby_has(*f.g, *f.node, nets_of(*f.g, *f.node), L_OR_FB);
     }},
}};

struct CapacitorFacts {
  std::string bom;        // manufacturer, part number, description; lower-cased
  std::string footprint;  // lower-cased
  std::string_view value;
};

// "cl" and two digits, "grm" or "gcc" at the start of the text or after a
// character that is not a letter, digit or underscore (a word boundary).
bool has_mlcc_series_code(std::string_view s) {
  auto word_char = [](unsigned char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           ch == '_' || ch >= 0x80;
  };
  auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i > 0 && word_char(static_cast<unsigned char>(s[i - 1]))) continue;
    const std::string_view rest = s.substr(i);
    if (rest.starts_with("cl") && rest.size() >= 4 && digit(rest[2]) && digit(rest[3])) {
      return true;
    }
    if (rest.starts_with("grm") || rest.starts_with("gcc")) return true;
  }
  return false;
}

struct CapacitorRule {
  std::string_view subtype;
  bool (*when)(const CapacitorFacts&);
};

constexpr std::array<CapacitorRule, 8> CAPACITOR_RULES{{
    {"MLCC", [](const CapacitorFacts& f) { return contains_any(f.bom, _MLCC_BOM_WORDS); }},
    {"Electrolytic",
     [](const CapacitorFacts& f) { return contains_any(f.bom, _ELECTROLYTIC_BOM_WORDS); }},
    {"MLCC", [](const CapacitorFacts& f) { return has_mlcc_series_code(f.bom); }},
    {"Tantalum", [](const CapacitorFacts& f) { return contains_any(f.bom, _TANTALUM_BOM_WORDS); }},
    {"Electrolytic",
     [](const CapacitorFacts& f) { return contains_any(f.footprint, _ELECTROLYTIC_FOOTPRINTS); }},
    {"Tantalum",
     [](const CapacitorFacts& f) { return contains_any(f.footprint, _TANTALUM_FOOTPRINTS); }},
    {"Electrolytic",
     [](const CapacitorFacts& f) {
       auto uf = parse_capacitance_uf(f.value);
       return uf && *uf > _ELECTROLYTIC_ABOVE_UF;
     }},
    {"MLCC", [](const CapacitorFacts&) { return true; }},
}};

struct UnitFactor {
  std::string_view unit;
  double uf_per_unit;
};
// Longest unit words first, so "PF" is read before "P".
constexpr std::array<UnitFactor, 9> _CAPACITANCE_UNITS{{
    {"PF", 0.000001},
    {"NF", 0.001},
    {"UF", 1.0},
    {"MF", 1000.0},
    {"P", 0.000001},
    {"N", 0.001},
    {"U", 1.0},
    {"M", 1000.0},
    {"F", 1.0},
}};
constexpr double _BARE_NUMBER_UF = 0.000001;  // a bare number is picofarads

// The micro sign and the Greek small mu, both written for "micro".
constexpr std::array<std::string_view, 2> _MICRO_SIGNS{"\xC2\xB5", "\xCE\xBC"};

double to_double(std::string_view digits) {
  double d = 0.0;
  std::from_chars(digits.data(), digits.data() + digits.size(), d);
  return d;
}

}  // namespace

std::optional<double> parse_capacitance_uf(std::string_view value) {
  std::string v;
  const std::string_view trimmed = [&] {
    std::size_t b = 0, e = value.size();
    auto space = [](char ch) {
      return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
    };
    while (b < e && space(value[b])) ++b;
    while (e > b && space(value[e - 1])) --e;
    return value.substr(b, e - b);
  }();
  // Read either micro sign as the letter u before anything else looks at it.
  for (std::size_t i = 0; i < trimmed.size();) {
    bool micro = false;
    for (std::string_view m : _MICRO_SIGNS) {
      if (trimmed.substr(i).starts_with(m)) {
        v += 'U';
        i += m.size();
        micro = true;
        break;
      }
    }
    if (!micro) {
      v += trimmed[i];
      ++i;
    }
  }
  v = graph_text::upper(v);

  auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
  std::size_t i = 0;
  while (i < v.size() && digit(v[i])) ++i;
  if (i == 0) return std::nullopt;
  std::string number = v.substr(0, i);
  if (i < v.size() && v[i] == '.') {
    std::size_t j = i + 1;
    while (j < v.size() && digit(v[j])) ++j;
    number += v.substr(i, j - i);
    i = j;
  }

  // Letter-for-decimal-point notation (IEC 60062): 4u7, 2n2, 1m5.
  if (number.find('.') == std::string::npos && i + 1 < v.size() && digit(v[i + 1])) {
    for (const UnitFactor& u : _CAPACITANCE_UNITS) {
      if (u.unit.size() != 1 || u.unit == "F" || v[i] != u.unit[0]) continue;
      std::size_t j = i + 1;
      while (j < v.size() && digit(v[j])) ++j;
      const std::string decimal = number + "." + v.substr(i + 1, j - i - 1);
      return to_double(decimal) * u.uf_per_unit;
    }
  }

  while (i < v.size() && v[i] == ' ') ++i;
  const std::string_view rest = std::string_view(v).substr(i);
  double factor = _BARE_NUMBER_UF;
  for (const UnitFactor& u : _CAPACITANCE_UNITS) {
    if (rest.starts_with(u.unit)) {
      factor = u.uf_per_unit;
      break;
    }
  }
  return to_double(number) * factor;
}

std::string classify_regulator(const GraphVocabulary& words, std::string_view lib_id,
                               std::string_view value, const CircuitGraph& graph,
                               std::string_view node) {
  RegulatorFacts f{.text = graph_text::lower(std::string(lib_id) + " " + std::string(value)),
                   .g = &graph,
                   .node = graph.find_node(node),
                   .words = &words};
  for (const RegulatorKind& k : words.regulator_kinds()) {
    if (contains_word_of(f.text, k.words)) return k.kind;
  }
  if (f.node) {
    for (const RegulatorRule& r : REGULATOR_GRAPH_RULES) {
      if (r.when(f)) return std::string(r.kind);
    }
  }
  if (contains(f.text, "regulator")) return "LDO";
  return "Regulator";
}

std::string classify_capacitor(std::string_view value, std::string_view footprint,
                               std::string_view bom_manufacturer, std::string_view bom_part_number,
                               std::string_view bom_description) {
  CapacitorFacts f{
      .bom = graph_text::lower(std::string(bom_manufacturer) + " " + std::string(bom_part_number) +
                               " " + std::string(bom_description)),
      .footprint = graph_text::lower(footprint),
      .value = value};
  for (const CapacitorRule& r : CAPACITOR_RULES) {
    if (r.when(f)) return std::string(r.subtype);
  }
  return "MLCC";
}

std::string classify_capacitor_context(const CircuitGraph& graph, std::string_view node,
                                       std::string_view reference, std::string_view lib_id) {
  auto n = graph.find_node(node);
  if (!n) return {};
  const Nets nets = nets_of(graph, *n);
  const Context c{graph, *n, nets, reference, {}};
  return first_context(CAPACITOR_CONTEXT_RULES, c);
}

std::string classify_resistor_context(const CircuitGraph& graph, const GraphVocabulary& words,
                                      std::string_view node, std::string_view reference,
                                      std::string_view value, std::string_view lib_id) {
  auto n = graph.find_node(node);
  if (!n) return {};
  const Nets nets = nets_of(graph, *n, &words);
  return first_context(RESISTOR_CONTEXT_RULES, {graph, *n, nets, reference, value});
}

std::string classify_connector_context(const CircuitGraph& graph, const GraphVocabulary& words,
                                       std::string_view node, std::string_view reference,
                                       std::string_view lib_id) {
  auto n = graph.find_node(node);
  if (!n) return {};
  const Nets nets = nets_of(graph, *n, &words);
  return first_context(CONNECTOR_CONTEXT_RULES, {graph, *n, nets, reference, {}});
}

namespace {

constexpr std::array<std::string_view, 2> _CAN_NET_WORDS{"CANH", "CANL"};
constexpr std::array<std::string_view, 5> _CRYSTAL_NET_WORDS{"XTAL", "OSC_IN", "OSC_OUT", "HSE_IN",
                                                             "HSE_OUT"};
constexpr std::array<std::string_view, 4> _ESD_LIB_WORDS{"tvs", "esd", "smbj", "smaj"};

struct PatternFacts {
  std::string lib;
  Nets nets;
  std::string_view role;
};
struct PatternRule {
  std::string_view pattern;
  bool (*when)(const PatternFacts&);
};
constexpr std::array<PatternRule, 7> CIRCUIT_PATTERN_RULES{{
    {"can_bus",
     [](const PatternFacts& f) {
       return any_name_contains(f.nets, _CAN_NET_WORDS) ||
              (contains(f.lib, "can") && contains(f.lib, "transceiver"));
     }},
    {"crystal_oscillator",
     [](const PatternFacts& f) {
       return any_name_contains(f.nets, _CRYSTAL_NET_WORDS) || contains(f.lib, "crystal");
     }},
    {"esd_protection", [](const PatternFacts& f) { return contains_any(f.lib, _ESD_LIB_WORDS); }},
    {"decoupling", [](const PatternFacts& f) { return f.role == "Decoupling"; }},
    {"pull_up", [](const PatternFacts& f) { return f.role == "PullUp"; }},
    {"pull_down", [](const PatternFacts& f) { return f.role == "PullDown"; }},
    {"power_regulator", [](const PatternFacts& f) { return f.role == "Power"; }},
}};

}  // namespace

std::string classify_circuit_pattern(const CircuitGraph& graph, std::string_view node,
                                     std::string_view role_value) {
  PatternFacts f;
  f.role = role_value;
  if (auto n = graph.find_node(node)) {
    f.lib = graph_text::lower(graph.node_attr(*n, CircuitGraph::LIB_ID));
    f.nets = nets_of(graph, *n);
  }
  for (const PatternRule& r : CIRCUIT_PATTERN_RULES) {
    if (r.when(f)) return std::string(r.pattern);
  }
  return {};
}

TopologyContext classify_component(const CircuitGraph& graph, const GraphVocabulary& words,
                                   std::string_view node, std::string_view reference,
                                   std::string_view value, std::string_view lib_id,
                                   std::string_view footprint, std::string_view bom_manufacturer,
                                   std::string_view bom_part_number,
                                   std::string_view bom_description) {
  TopologyContext ctx;
  const std::string lib = graph_text::lower(lib_id);
  const std::string prefix = graph_text::reference_prefix(reference);

  // Later steps overwrite what earlier ones set.
  const std::string lib_and_value = lib + " " + graph_text::lower(value);
  if (contains_word_of(lib_and_value, words.regulator_candidates())) {
    ctx.regulator_type = classify_regulator(words, lib_id, value, graph, node);
    if (*ctx.regulator_type == "Buck" || *ctx.regulator_type == "ChargePump") {
      ctx.component_type_name = "DCDC Converter";
    } else if (*ctx.regulator_type == "LDO") {
      ctx.component_type_name = "LDO Regulator";
    }
  }
  if (prefix == "C" || contains(lib, "capacitor") || lib == "device:c") {
    ctx.capacitor_subtype =
        classify_capacitor(value, footprint, bom_manufacturer, bom_part_number, bom_description);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> type_names{{
        {"Electrolytic", "Electrolytic Capacitor"},
        {"Tantalum", "Tantalum Capacitor"},
        {"MLCC", "Ceramic Capacitor"},
    }};
    for (const auto& [subtype, name] : type_names) {
      if (*ctx.capacitor_subtype == subtype) ctx.component_type_name = std::string(name);
    }
    ctx.context = classify_capacitor_context(graph, node, reference, lib_id);
  }
  if (prefix == "R" || contains(lib, "resistor") || lib == "device:r") {
    ctx.context = classify_resistor_context(graph, words, node, reference, value, lib_id);
  }
  if (prefix == "J" || prefix == "P" || contains(lib, "connector")) {
    ctx.context = classify_connector_context(graph, words, node, reference, lib_id);
  }
  return ctx;
}

}  // namespace ondrava
