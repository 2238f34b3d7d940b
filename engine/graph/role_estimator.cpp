#include "engine/graph/role_estimator.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "engine/graph/graph_builder.h"
#include "engine/graph/graph_text.h"

namespace ondrava {
namespace {

using graph_text::contains;
using graph_text::contains_any;
using graph_text::equals_any;
using Index = CircuitGraph::Index;
using Keywords = std::span<const std::string_view>;

struct McuPattern {
  std::string_view keyword;
  // "pic" alone is too common a syllable (a library named pic_programmer);
  // the part families read PIC10, PIC16, PIC32, dsPIC33.
  bool digit_follows = false;
};
constexpr std::array<McuPattern, 11> _MCU_PATTERNS{{
    {"stm32"},
    {"atmega"},
    {"attiny"},
    {"pic", true},
    {"esp32"},
    {"nrf5"},
    {"rp2040"},
    {"samd"},
    {"efm32"},
    {"lpc"},
    {"mcu"},
}};
// Designators of passives and discretes: a project library named after its
// microcontroller (stm32world:C_10UF_0805) does not make its capacitors one.
constexpr std::array<std::string_view, 10> _DISCRETE_PREFIXES{"R", "C",  "L",  "D",   "Q",
                                                              "F", "FB", "SW", "LED", "TP"};
constexpr std::array<std::string_view, 4> _POWER_INPUT_NETS{"VIN", "VCC_IN", "VBUS", "BATT"};
constexpr std::array<std::string_view, 9> _DEBUG_NETS{
    "SWD", "TCK", "TDI", "TDO", "TMS", "JTAG", "NRST", "SWCLK", "SWDIO",
};
constexpr std::array<std::string_view, 5> _CONNECTOR_SUPPLY_NETS{"VIN", "VBUS", "BATT", "VCC",
                                                                 "VDD"};
constexpr std::array<std::string_view, 2> _CONNECTOR_GROUND_NETS{"GND", "VSS"};
constexpr std::array<std::string_view, 3> _RESET_NET_WORDS{"RST", "NRST", "RESET"};
// After the four generic words, KiCad's protection library and ESD array
// families whose names carry none of them.
constexpr std::array<std::string_view, 9> _TVS_PATTERNS{
    "tvs", "esd", "smbj", "smaj", "power_protection", "usblc", "tpd1e", "tpd2e", "tpd4e",
};
constexpr std::array<std::string_view, 3> _I2C_WORDS{"SDA", "SCL", "I2C"};

struct SubRoleRow {
  Keywords keywords;
  std::string_view sub_role;
};
constexpr std::array<std::string_view, 3> _CLOCK_WORDS{"CLK", "OSC", "XTAL"};
constexpr std::array<std::string_view, 5> _SPI_WORDS{"MOSI", "MISO", "SCK", "CS", "SPI"};
constexpr std::array<std::string_view, 3> _UART_WORDS{"TX", "RX", "UART"};
constexpr std::array<std::string_view, 2> _CAN_WORDS{"CAN_H", "CAN_L"};
constexpr std::array<std::string_view, 4> _CONTROL_WORDS{"RST", "NRST", "RESET", "EN"};
// Signal sub-role inference: first row with a keyword inside any net name wins.
constexpr std::array<SubRoleRow, 6> _SIGNAL_SUB_ROLES{{
    {_CLOCK_WORDS, "Signal.Clock"},
    {_SPI_WORDS, "Signal.Data"},
    {_I2C_WORDS, "Signal.Data"},
    {_UART_WORDS, "Signal.Data"},
    {_CAN_WORDS, "Signal.Data"},
    {_CONTROL_WORDS, "Signal.Control"},
}};
constexpr std::string_view _SIGNAL_SUB_ROLE_DEFAULT = "Signal.Data";

// What one component looks like to the rules, gathered before any test.
struct Facts {
  std::string_view ref;
  std::string value_lower;
  std::string lib;  // lower-cased library identifier
  std::string prefix;
  std::vector<std::string_view> nets;  // neighbour order
  std::vector<std::string> nets_upper;
  std::vector<bool> net_is_power;
  std::vector<bool> net_is_ground;
  bool has_ground = false;
  bool is_regulator = false;  // the library id or value names a regulator
  bool led_on_shared_net = false;
  std::string_view crystal_net;  // first signal net shared with a crystal
  bool regulator_on_signal_net = false;
};

struct Verdict {
  ComponentRole role;
  Confidence confidence;
  std::string reason;
  std::string sub_role;
};

struct Rule {
  std::string_view name;
  bool (*when)(const Facts&);
  Verdict (*then)(const Facts&);
};

Verdict first_match(std::span<const Rule> rules, const Facts& f) {
  for (const Rule& r : rules) {
    if (r.when(f)) return r.then(f);
  }
  // Every table ends with an always-true row.
  return {ComponentRole::OTHER, Confidence::LOW, {}, {}};
}

bool always(const Facts&) {
  return true;
}

bool lib_or_value_has(const Facts& f, Keywords table) {
  return contains_any(f.lib, table) || contains_any(f.value_lower, table);
}

bool has_mcu_pattern(std::string_view text) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (const McuPattern& p : _MCU_PATTERNS) {
    for (std::size_t at = text.find(p.keyword); at != std::string_view::npos;
         at = text.find(p.keyword, at + 1)) {
      const std::size_t end = at + p.keyword.size();
      if (!p.digit_follows || (end < text.size() && digit(text[end]))) return true;
    }
  }
  return false;
}

bool some_net_equals(const Facts& f, Keywords table) {
  for (const auto& n : f.nets_upper) {
    if (equals_any(n, table)) return true;
  }
  return false;
}

bool some_net_contains(const Facts& f, Keywords table) {
  for (const auto& n : f.nets_upper) {
    if (contains_any(n, table)) return true;
  }
  return false;
}

std::string signal_sub_role(const Facts& f) {
  for (const SubRoleRow& row : _SIGNAL_SUB_ROLES) {
    if (some_net_contains(f, row.keywords)) return std::string(row.sub_role);
  }
  return std::string(_SIGNAL_SUB_ROLE_DEFAULT);
}

// The first power net that is not ground, or nullptr.
const std::string_view* first_non_ground_power(const Facts& f) {
  for (std::size_t i = 0; i < f.nets.size(); ++i) {
    if (f.net_is_power[i] && !f.net_is_ground[i]) return &f.nets[i];
  }
  return nullptr;
}

bool some_ground_power(const Facts& f) {
  for (std::size_t i = 0; i < f.nets.size(); ++i) {
    if (f.net_is_power[i] && f.net_is_ground[i]) return true;
  }
  return false;
}

bool some_power(const Facts& f) {
  for (bool p : f.net_is_power) {
    if (p) return true;
  }
  return false;
}

// --- connectors ---
constexpr std::array<Rule, 4> CONNECTOR_RULES{{
    {"usb connector", [](const Facts& f) { return contains(f.lib, "usb"); },
     [](const Facts&) -> Verdict {
       return {ComponentRole::COMMUNICATION, Confidence::HIGH,
               "USB connector identified as communication interface", "Signal.Data"};
     }},
    {"debug connector", [](const Facts& f) { return some_net_equals(f, _DEBUG_NETS); },
     [](const Facts&) -> Verdict {
       return {ComponentRole::DEBUG, Confidence::MEDIUM,
               "Connector with SWD/JTAG signals identified as debug interface", "Signal.Control"};
     }},
    {"power connector",
     [](const Facts& f) {
       return some_net_equals(f, _CONNECTOR_SUPPLY_NETS) &&
              some_net_equals(f, _CONNECTOR_GROUND_NETS);
     },
     [](const Facts& f) -> Verdict {
       const bool input = !f.nets_upper.empty() && contains(f.nets_upper.front(), "IN");
       // The supply of the board passes through it: its role is power, as its
       // reason and sub-role say.
       return {ComponentRole::POWER, Confidence::MEDIUM, "Connector for power input/output",
               input ? "Power.Input" : "Power.Distribution"};
     }},
    {"generic connector", always,
     [](const Facts& f) -> Verdict {
       return {ComponentRole::SIGNAL, Confidence::MEDIUM, "Generic connector for signal I/O",
               signal_sub_role(f)};
     }},
}};

// --- switches ---
constexpr std::array<Rule, 2> SWITCH_RULES{{
    {"reset switch", [](const Facts& f) { return some_net_contains(f, _RESET_NET_WORDS); },
     [](const Facts&) -> Verdict {
       return {ComponentRole::RESET, Confidence::HIGH, "Push switch connected to reset line",
               "Signal.Control"};
     }},
    {"user switch", always,
     [](const Facts&) -> Verdict {
       return {ComponentRole::SIGNAL, Confidence::MEDIUM, "Push switch for user input",
               "Signal.Control"};
     }},
}};

// --- capacitors ---
// A capacitor from a crystal's pin to ground is its load capacitance: it sets
// the oscillation frequency, which the bypass reading would hide.
constexpr std::array<Rule, 4> CAPACITOR_RULES{{
    {"crystal load", [](const Facts& f) { return !f.crystal_net.empty() && f.has_ground; },
     [](const Facts& f) -> Verdict {
       return {ComponentRole::CLOCK, Confidence::MEDIUM,
               "Capacitor between crystal net " + std::string(f.crystal_net) +
                   " and GND: oscillator load capacitance",
               "Signal.Clock"};
     }},
    {"decoupling",
     [](const Facts& f) { return first_non_ground_power(f) != nullptr && f.has_ground; },
     [](const Facts& f) -> Verdict {
       return {
           ComponentRole::DECOUPLING, Confidence::HIGH,
           "Capacitor between " + std::string(*first_non_ground_power(f)) + " and GND: decoupling",
           "Power.Decoupling"};
     }},
    {"bypass", some_power,
     [](const Facts&) -> Verdict {
       return {ComponentRole::BYPASS, Confidence::MEDIUM,
               "Capacitor on power net, likely bypass/bulk filtering", "Power.Distribution"};
     }},
    {"filter", always,
     [](const Facts&) -> Verdict {
       return {ComponentRole::FILTER, Confidence::MEDIUM,
               "Capacitor on signal net, likely AC coupling or filtering", "Signal.Data"};
     }},
}};

// --- resistors ---
bool some_non_power_i2c(const Facts& f) {
  for (std::size_t i = 0; i < f.nets.size(); ++i) {
    if (!f.net_is_power[i] && contains_any(f.nets_upper[i], _I2C_WORDS)) return true;
  }
  return false;
}

constexpr std::array<Rule, 2> RESISTOR_TO_RAIL_RULES{{
    {"i2c pull-up", some_non_power_i2c,
     [](const Facts& f) -> Verdict {
       return {
           ComponentRole::PULL_UP, Confidence::HIGH,
           "Resistor between " + std::string(*first_non_ground_power(f)) + " and I2C line: pull-up",
           "Signal.Data"};
     }},
    {"pull-up", always,
     [](const Facts& f) -> Verdict {
       return {
           ComponentRole::PULL_UP, Confidence::MEDIUM,
           "Resistor connected to " + std::string(*first_non_ground_power(f)) + ": likely pull-up",
           "Signal.Data"};
     }},
}};

constexpr std::array<Rule, 2> RESISTOR_OTHER_RULES{{
    {"reset line",
     [](const Facts& f) {
       static constexpr std::array<std::string_view, 1> rst{"RST"};
       return some_net_contains(f, rst);
     },
     [](const Facts&) -> Verdict {
       return {ComponentRole::RESET, Confidence::MEDIUM,
               "Resistor on reset line: pull-up or RC filter", "Signal.Control"};
     }},
    {"unclear", always,
     [](const Facts& f) -> Verdict {
       return {ComponentRole::SIGNAL, Confidence::LOW, "Resistor role unclear from topology alone",
               signal_sub_role(f)};
     }},
}};

// The LED test comes first: a series resistor from a rail to an LED's anode
// is no pull-up. Only signal nets count (every LED shares ground with every
// resistor to ground).
constexpr std::array<Rule, 4> RESISTOR_RULES{{
    {"led series", [](const Facts& f) { return f.led_on_shared_net; },
     [](const Facts&) -> Verdict {
       return {ComponentRole::SIGNAL, Confidence::HIGH, "Current limiting resistor for LED",
               "Signal.Data"};
     }},
    {"to rail only",
     [](const Facts& f) { return first_non_ground_power(f) != nullptr && !some_ground_power(f); },
     [](const Facts& f) { return first_match(RESISTOR_TO_RAIL_RULES, f); }},
    {"to ground only",
     [](const Facts& f) { return some_ground_power(f) && first_non_ground_power(f) == nullptr; },
     [](const Facts&) -> Verdict {
       return {ComponentRole::PULL_DOWN, Confidence::MEDIUM,
               "Resistor connected to GND: likely pull-down", "Signal.Data"};
     }},
    {"both or neither", always,
     [](const Facts& f) { return first_match(RESISTOR_OTHER_RULES, f); }},
}};

// --- diodes ---
constexpr std::array<Rule, 2> DIODE_RULES{{
    {"power diode", some_power,
     [](const Facts&) -> Verdict {
       return {ComponentRole::PROTECTION, Confidence::MEDIUM,
               "Diode on power net, likely reverse polarity protection", "Protection.Clamping"};
     }},
    {"signal diode", always,
     [](const Facts&) -> Verdict {
       return {ComponentRole::SIGNAL, Confidence::LOW, "Diode function unclear from topology alone",
               "Signal.Data"};
     }},
}};

// --- the component rules, in the order they are tried ---
constexpr std::array<Rule, 15> ROLE_RULES{{
    {"regulator", [](const Facts& f) { return f.is_regulator; },
     [](const Facts& f) -> Verdict {
       return {ComponentRole::POWER, Confidence::HIGH,
               "Identified as voltage regulator from lib_id '" + f.lib + "'",
               some_net_equals(f, _POWER_INPUT_NETS) ? "Power.Input" : "Power.Regulation"};
     }},
    {"crystal",
     [](const Facts& f) {
       // Oscillator modules and resonators are clock sources as much as
       // crystals, whatever their designator (U9 Oscillator_27MHz).
       return contains(f.lib, "crystal") || contains(f.lib, "oscillator") ||
              contains(f.lib, "resonator") || f.prefix == "Y";
     },
     [](const Facts&) -> Verdict {
       return {ComponentRole::CLOCK, Confidence::HIGH,
               "Crystal oscillator identified as clock source", "Signal.Clock"};
     }},
    {"connector", [](const Facts& f) { return contains(f.lib, "connector") || f.prefix == "J"; },
     [](const Facts& f) { return first_match(CONNECTOR_RULES, f); }},
    {"microcontroller",
     [](const Facts& f) {
       return !equals_any(f.prefix, _DISCRETE_PREFIXES) &&
              (has_mcu_pattern(f.lib) || has_mcu_pattern(f.value_lower));
     },
     [](const Facts&) -> Verdict {
       return {ComponentRole::SIGNAL, Confidence::HIGH,
               "Microcontroller identified as central signal processing element", "Signal.Control"};
     }},
    {"sensor",
     [](const Facts& f) {
       return !equals_any(f.prefix, _DISCRETE_PREFIXES) && contains(f.lib, "sensor");
     },
     [](const Facts& f) -> Verdict {
       return {ComponentRole::SIGNAL, Confidence::MEDIUM,
               "Sensor IC identified as measurement input", signal_sub_role(f)};
     }},
    {"led",
     [](const Facts& f) {
       return graph_text::contains_word(f.lib, "led") ||
              (f.prefix == "D" && contains(f.value_lower, "led"));
     },
     [](const Facts&) -> Verdict {
       return {ComponentRole::INDICATOR, Confidence::HIGH, "LED identified as visual indicator",
               "Signal.Data"};
     }},
    {"switch",
     [](const Facts& f) {
       return contains(f.lib, "switch") || contains(f.lib, "sw_push") || f.prefix == "SW";
     },
     [](const Facts& f) { return first_match(SWITCH_RULES, f); }},
    {"tvs/esd", [](const Facts& f) { return lib_or_value_has(f, _TVS_PATTERNS); },
     [](const Facts&) -> Verdict {
       return {ComponentRole::PROTECTION, Confidence::HIGH, "TVS/ESD protection device",
               "Protection.Clamping"};
     }},
    {"fuse",
     [](const Facts& f) {
       return contains(f.lib, "fuse") || contains(f.lib, "ptc") || f.prefix == "F";
     },
     [](const Facts&) -> Verdict {
       return {ComponentRole::PROTECTION, Confidence::HIGH,
               "Fuse/PTC overcurrent protection device", "Protection.Overcurrent"};
     }},
    {"capacitor",
     [](const Facts& f) {
       return f.prefix == "C" || contains(f.lib, "capacitor") || f.lib == "device:c";
     },
     [](const Facts& f) { return first_match(CAPACITOR_RULES, f); }},
    {"resistor",
     [](const Facts& f) {
       return f.prefix == "R" || contains(f.lib, "resistor") || f.lib == "device:r";
     },
     [](const Facts& f) { return first_match(RESISTOR_RULES, f); }},
    {"diode", [](const Facts& f) { return f.prefix == "D" || contains(f.lib, "diode"); },
     [](const Facts& f) { return first_match(DIODE_RULES, f); }},
    // The energy store of a switching regulator: an inductor sharing the
    // switch node with one and reaching a rail. Filter inductors and ferrite
    // beads stay unjudged; power would overstate their degradation modes.
    {"switcher inductor",
     [](const Facts& f) {
       return (f.prefix == "L" || contains(f.lib, "inductor") || f.lib == "device:l") &&
              f.regulator_on_signal_net && first_non_ground_power(f) != nullptr;
     },
     [](const Facts& f) -> Verdict {
       return {ComponentRole::POWER, Confidence::MEDIUM,
               "Inductor between a regulator's switch node and " +
                   std::string(*first_non_ground_power(f)) + ": switching regulator power stage",
               "Power.Regulation"};
     }},
    {"net tie", [](const Facts& f) { return contains(f.lib, "nettie") || f.prefix == "NT"; },
     [](const Facts&) -> Verdict {
       return {ComponentRole::OTHER, Confidence::MEDIUM,
               "Net tie for star grounding or split plane connection", ""};
     }},
    {"unknown", always,
     [](const Facts& f) -> Verdict {
       return {ComponentRole::OTHER, Confidence::LOW,
               "Role could not be determined for " + std::string(f.ref) + " (" + f.lib + ")", ""};
     }},
}};

}  // namespace

std::vector<RoleEstimation> estimate_roles(const CircuitGraph& g, const GraphVocabulary& words) {
  const std::vector<Index> components = graph_index::component_nodes(g);

  // LED parts per signal net, counted once so the LED-neighbour test of a
  // resistor does not walk a rail with thousands of pins.
  std::vector<std::uint32_t> leds_on(g.node_count(), 0);
  std::vector<bool> is_led(g.node_count(), false);
  for (Index c : components) {
    if (!graph_text::contains_word(graph_text::lower(g.node_attr(c, CircuitGraph::LIB_ID)),
                                   "led")) {
      continue;
    }
    is_led[c] = true;
    for (const auto& a : g.adjacent(c)) {
      if (graph_index::is_net(g, a.node) &&
          !is_power_net(g.node_attr(a.node, CircuitGraph::NET_NAME))) {
        ++leds_on[a.node];
      }
    }
  }

  // Crystals per signal net, for the load capacitors beside them. Oscillator
  // modules drive a clock line and take no load capacitors.
  std::vector<std::uint32_t> crystals_on(g.node_count(), 0);
  for (Index c : components) {
    const std::string lib = graph_text::lower(g.node_attr(c, CircuitGraph::LIB_ID));
    const bool crystal =
        contains(lib, "crystal") || contains(lib, "resonator") ||
        (graph_text::reference_prefix(g.node_attr(c, CircuitGraph::REFERENCE)) == "Y" &&
         !contains(lib, "oscillator"));
    if (!crystal) continue;
    for (const auto& a : g.adjacent(c)) {
      if (graph_index::is_net(g, a.node) &&
          !is_power_net(g.node_attr(a.node, CircuitGraph::NET_NAME))) {
        ++crystals_on[a.node];
      }
    }
  }

  // Regulators per signal net: the switch node joins a switcher to its
  // inductor, while every part on a rail shares that rail with its regulator.
  std::vector<std::uint32_t> regulators_on(g.node_count(), 0);
  for (Index c : components) {
    const std::string lib = graph_text::lower(g.node_attr(c, CircuitGraph::LIB_ID));
    const std::string value = graph_text::lower(g.node_attr(c, CircuitGraph::VALUE));
    if (!words.names_regulator(lib) && !words.names_regulator(value)) continue;
    for (const auto& a : g.adjacent(c)) {
      if (graph_index::is_net(g, a.node) &&
          !is_power_net(g.node_attr(a.node, CircuitGraph::NET_NAME))) {
        ++regulators_on[a.node];
      }
    }
  }

  std::vector<RoleEstimation> out;
  out.reserve(components.size());
  Facts f;
  for (Index c : components) {
    f.ref = g.node_attr(c, CircuitGraph::REFERENCE);
    f.value_lower = graph_text::lower(g.node_attr(c, CircuitGraph::VALUE));
    f.lib = graph_text::lower(g.node_attr(c, CircuitGraph::LIB_ID));
    f.prefix = graph_text::reference_prefix(f.ref);
    f.nets.clear();
    f.nets_upper.clear();
    f.net_is_power.clear();
    f.net_is_ground.clear();
    f.has_ground = false;
    f.is_regulator = words.names_regulator(f.lib) || words.names_regulator(f.value_lower);
    f.led_on_shared_net = false;
    f.crystal_net = {};
    f.regulator_on_signal_net = false;
    for (const auto& a : g.adjacent(c)) {
      if (!graph_index::is_net(g, a.node)) continue;
      std::string_view name = g.node_attr(a.node, CircuitGraph::NET_NAME);
      f.nets.push_back(name);
      f.nets_upper.push_back(graph_text::upper(name));
      f.net_is_power.push_back(is_power_net(name));
      f.net_is_ground.push_back(words.is_ground_net(name));
      f.has_ground = f.has_ground || f.net_is_ground.back();
      if (leds_on[a.node] > (is_led[c] ? 1u : 0u)) f.led_on_shared_net = true;
      if (crystals_on[a.node] > 0 && f.crystal_net.empty()) f.crystal_net = name;
      if (regulators_on[a.node] > 0) f.regulator_on_signal_net = true;
    }
    Verdict v = first_match(ROLE_RULES, f);
    out.push_back({.reference = std::string(f.ref),
                   .role = v.role,
                   .confidence = v.confidence,
                   .reason = std::move(v.reason),
                   .sub_role = std::move(v.sub_role)});
  }
  return out;
}

}  // namespace ondrava
