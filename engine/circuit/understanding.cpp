#include "engine/circuit/understanding.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_set>

#include "engine/graph/graph_builder.h"
#include "engine/text.h"

namespace ondrava::circuit {

namespace {

using Index = CircuitGraph::Index;
constexpr int kNone = -1;

struct PinInfo {
  std::string number;
  std::string name;
  PinType type = PinType::UNKNOWN;
  PinFunction function = PinFunction::Unknown;
  int net = kNone;
};

struct PartInfo {
  std::string ref;
  std::string value;
  std::string lib_id;
  std::string type;    // catalogue type name
  std::string family;  // finer family from the word lists ("led", "relay", …)
  std::string ic_family;
  std::string sheet;
  double x = 0;
  double y = 0;
  bool dnp = false;
  bool on_board = true;
  // Left out of the BOM on a footprint that is only pads, nothing is placed: why.
  const std::string* pads_only = nullptr;
  // Excluded while on the board (unfitted, pads only, no part): its pins sit on
  // no net, so nothing serves it, feeds it or names it.
  bool absent = false;
  bool ic = false;
  std::vector<PinInfo> pins;
};

struct NetInfo {
  std::string name;
  bool ground = false;
  bool rail = false;
  std::vector<std::pair<int, int>> pins;     // (part, pin)
  std::vector<int> parts;                    // distinct, design order
  std::vector<std::pair<int, int>> ic_pins;  // the entries of `pins` on ICs
  std::vector<int> transistors;              // the entries of `parts` that are transistors
  std::uint64_t functions = 0;               // one bit per PinFunction of its pins
};

std::string lower(std::string_view s) {
  return to_lower_ascii(s);
}

bool has(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

std::string letters_of(std::string_view ref) {
  std::string out;
  for (char c : ref) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      out.push_back(static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c));
    } else {
      break;
    }
  }
  return out;
}

// Farads of a capacitor value ("100n", "0.1u", "4u7", "22uF", "10µF"); nullopt when unreadable.
std::optional<double> capacitance(std::string_view value) {
  std::string v;
  for (char c : value) {
    if (c != ' ') v.push_back(c);
  }
  // "µ" (UTF-8 C2 B5) and "μ" (CE BC) read as u.
  for (std::string_view micro : {std::string_view("\xC2\xB5"), std::string_view("\xCE\xBC")}) {
    for (std::size_t pos = v.find(micro); pos != std::string::npos; pos = v.find(micro)) {
      v.replace(pos, micro.size(), "u");
    }
  }
  std::string digits;
  std::size_t i = 0;
  while (i < v.size() && ((v[i] >= '0' && v[i] <= '9') || v[i] == '.' || v[i] == ',')) {
    digits.push_back(v[i] == ',' ? '.' : v[i]);
    ++i;
  }
  if (digits.empty() || i >= v.size()) return std::nullopt;
  double scale = 0;
  switch (v[i]) {
    case 'p':
    case 'P':
      scale = 1e-12;
      break;
    case 'n':
    case 'N':
      scale = 1e-9;
      break;
    case 'u':
    case 'U':
      scale = 1e-6;
      break;
    case 'm':
      scale = 1e-3;
      break;
    default:
      return std::nullopt;
  }
  ++i;
  std::string fraction;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') fraction.push_back(v[i++]);
  if (!fraction.empty() && digits.find('.') == std::string::npos) digits += "." + fraction;
  try {
    return std::stod(digits) * scale;
  } catch (...) {
    return std::nullopt;
  }
}

// Ohms of a resistor value ("4k7", "10K", "1m5R", "20m", "0R", "100 kOhm"); nullopt when
// unreadable.
std::optional<double> ohms(std::string_view value) {
  std::string v;
  for (char c : value) {
    if (c != ' ') v.push_back(c);
  }
  if (v.empty()) return std::nullopt;
  double mantissa = 0;
  std::size_t i = 0;
  std::string digits;
  while (i < v.size() && ((v[i] >= '0' && v[i] <= '9') || v[i] == '.' || v[i] == ',')) {
    digits.push_back(v[i] == ',' ? '.' : v[i]);
    ++i;
  }
  if (digits.empty()) return std::nullopt;
  double scale = 1;
  std::string fraction;
  if (i < v.size()) {
    const char m = v[i];
    bool multiplier = true;
    switch (m) {
      case 'R':
      case 'r':
        scale = 1;
        break;
      case 'k':
      case 'K':
        scale = 1e3;
        break;
      case 'M':
        scale = 1e6;
        break;
      case 'm':
        scale = 1e-3;
        break;
      case 'u':
      case 'U':
        scale = 1e-6;
        break;
      case 'G':
      case 'g':
        scale = 1e9;
        break;
      default:
        multiplier = false;
    }
    if (multiplier) {
      ++i;
      while (i < v.size() && v[i] >= '0' && v[i] <= '9') fraction.push_back(v[i++]);
    }
  }
  if (!fraction.empty() && digits.find('.') == std::string::npos) digits += "." + fraction;
  try {
    mantissa = std::stod(digits);
  } catch (...) {
    return std::nullopt;
  }
  return mantissa * scale;
}

bool is_supply_pin(const PinInfo& p) {
  return p.function == PinFunction::SupplyIn || p.function == PinFunction::Vbus ||
         (p.type == PinType::POWER_IN && p.function != PinFunction::Ground &&
          p.function != PinFunction::NoConnect);
}

std::string_view pin_label(const PinInfo& p) {
  return p.name.empty() ? p.number : p.name;
}

// Removes the parts in `absent` from every victim and rail-load list. A rail's
// load list is shared by the records on that rail; its filtered copy is shared
// the same way.
void drop_absent_victims(Understanding& out, const std::unordered_set<std::string>& absent) {
  if (absent.empty()) return;
  const auto names_absent = [&](const RefList& refs) {
    return std::any_of(refs.begin(), refs.end(),
                       [&](const std::string& r) { return absent.count(r) > 0; });
  };
  const auto filtered = [&](const RefList& refs) {
    std::vector<std::string> kept;
    kept.reserve(refs.size());
    for (const std::string& r : refs) {
      if (!absent.count(r)) kept.push_back(r);
    }
    return RefList(std::move(kept));
  };
  std::vector<std::pair<RefList, RefList>> shared;  // original list, its filtered copy
  for (auto& [ref, record] : out.functions) {
    if (names_absent(record.victims)) record.victims = filtered(record.victims);
    if (!names_absent(record.rail_loads)) continue;
    const auto seen = std::find_if(shared.begin(), shared.end(), [&](const auto& entry) {
      return entry.first.shares_with(record.rail_loads);
    });
    if (seen != shared.end()) {
      record.rail_loads = seen->second;
    } else {
      RefList kept = filtered(record.rail_loads);
      shared.emplace_back(record.rail_loads, kept);
      record.rail_loads = std::move(kept);
    }
  }
}

class Analyzer {
 public:
  Analyzer(const CircuitGraph& graph, const CircuitKnowledge& knowledge,
           const std::unordered_map<std::string, std::string>& types)
      : g_(graph), k_(knowledge), types_(types) {}

  Understanding run() {
    collect();
    classify_pins();
    find_regulators();
    find_rail_sources();
    // From here on nothing a load search reads changes any more.
    settled_ = true;
    Understanding out;
    // Excluded parts on the board (unfitted positions, symbols without a part, test
    // access pads) are impaired by nothing: no effect names them. A part drawn off
    // the board (a cell on a cable) stays a victim of what feeds it.
    std::unordered_set<std::string> absent;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      const PartInfo& p = parts_[i];
      if (auto reason = exclusion(p)) {
        out.excluded.push_back({p.ref, p.value, *reason});
        if (p.on_board) absent.insert(p.ref);
        continue;
      }
      // A test point matters only where a bridge to it would short a rail.
      if (p.type == "Test Point") {
        bool on_rail = false;
        for (int n : nets_of(static_cast<int>(i))) on_rail = on_rail || net(n).rail;
        if (!on_rail) {
          out.excluded.push_back(
              {p.ref, p.value, "test point on a signal: test access only, no function in use"});
          absent.insert(p.ref);
          continue;
        }
      }
      FunctionRecord record = understand(static_cast<int>(i));
      record.reference = p.ref;
      out.functions.emplace(p.ref, std::move(record));
    }
    drop_absent_victims(out, absent);
    return out;
  }

 private:
  // ---------------------------------------------------------------- reading
  void collect() {
    std::unordered_map<Index, int> net_of_node;
    for (Index n = 0; n < g_.node_count(); ++n) {
      if (g_.node_attr(n, CircuitGraph::NODE_TYPE) != "net") continue;
      NetInfo net;
      net.name = std::string(g_.node_attr(n, CircuitGraph::NET_NAME));
      net.ground = k_.is_ground_net(net.name);
      // Named like a rail but a signal about it ("3V3_EN"): a rail only if it supplies an IC.
      net.rail = !net.ground && g_.node_attr(n, CircuitGraph::IS_POWER) == "true" &&
                 !k_.is_signal_net_name(net.name);
      net_of_node.emplace(n, static_cast<int>(nets_.size()));
      nets_.push_back(std::move(net));
    }
    for (Index n = 0; n < g_.node_count(); ++n) {
      if (g_.node_attr(n, CircuitGraph::NODE_TYPE) != "component") continue;
      PartInfo p;
      p.ref = std::string(g_.node_attr(n, CircuitGraph::REFERENCE));
      if (p.ref.empty()) continue;
      p.value = std::string(g_.node_attr(n, CircuitGraph::VALUE));
      p.lib_id = std::string(g_.node_attr(n, CircuitGraph::LIB_ID));
      p.sheet = std::string(g_.node_attr(n, "sheet"));
      p.x = std::atof(std::string(g_.node_attr(n, "x", "0")).c_str());
      p.y = std::atof(std::string(g_.node_attr(n, "y", "0")).c_str());
      p.dnp = g_.node_attr(n, "dnp") == "yes";
      p.on_board = g_.node_attr(n, "on_board") != "no";
      if (g_.node_attr(n, "in_bom") == "no")
        p.pads_only = k_.pad_footprint_reason(g_.node_attr(n, CircuitGraph::FOOTPRINT));
      if (auto it = types_.find(p.ref); it != types_.end()) p.type = it->second;
      p.family = k_.part_family(p.ref, p.lib_id, p.value);
      p.absent = p.on_board && exclusion(p).has_value();
      const int part = static_cast<int>(parts_.size());
      for (const auto& adj : g_.adjacent(n)) {
        auto found = net_of_node.find(adj.node);
        if (found == net_of_node.end()) continue;
        const int net = found->second;
        const std::string_view pins = g_.edge_attr(adj.edge, PINS_KEY);
        auto add = [&](std::string_view number, std::string_view name, std::string_view type) {
          PinInfo pin;
          pin.number = std::string(number);
          pin.name = std::string(name == "~" ? std::string_view{} : name);
          pin.type = pin_type_from_string(type);
          if (p.absent) {
            pin.net = kNone;
          } else {
            pin.net = net;
            nets_[net].pins.emplace_back(part, static_cast<int>(p.pins.size()));
            if (nets_[net].parts.empty() || nets_[net].parts.back() != part) {
              nets_[net].parts.push_back(part);
            }
          }
          p.pins.push_back(std::move(pin));
        };
        if (pins.empty()) {
          add(g_.edge_attr(adj.edge, CircuitGraph::PIN_NUMBER),
              g_.edge_attr(adj.edge, CircuitGraph::PIN_NAME), {});
          continue;
        }
        std::size_t start = 0;
        while (start <= pins.size()) {
          std::size_t end = pins.find(PIN_SEPARATOR, start);
          if (end == std::string_view::npos) end = pins.size();
          const std::string_view one = pins.substr(start, end - start);
          const std::size_t a = one.find(FIELD_SEPARATOR);
          const std::size_t b = a == std::string_view::npos ? a : one.find(FIELD_SEPARATOR, a + 1);
          if (a != std::string_view::npos && b != std::string_view::npos) {
            add(one.substr(0, a), one.substr(a + 1, b - a - 1), one.substr(b + 1));
          }
          start = end + 1;
        }
      }
      index_.emplace(p.ref, part);
      parts_.push_back(std::move(p));
    }
  }

  void classify_pins() {
    // A display module is a load with a driver IC on its glass: its supply and
    // signal pins are read as an IC's.
    static constexpr std::array<std::string_view, 8> kIcTypes = {
        "Digital IC",         "LDO Regulator", "DCDC Converter",    "Transceiver IC",
        "Op-Amp / Analog IC", "Memory IC",     "Voltage Reference", "Display Module"};
    for (PartInfo& p : parts_) {
      if (p.absent) continue;
      p.ic = (std::find(kIcTypes.begin(), kIcTypes.end(), p.type) != kIcTypes.end() ||
              (p.type == "TVS/ESD Protection" && p.pins.size() > 3)) &&
             p.family != "motor" && p.family != "relay" && p.family != "battery";
      if (p.ic) p.ic_family = k_.ic_family(p.lib_id, p.value);
      if (p.pins.size() <= 2 && !p.ic) continue;
      for (PinInfo& pin : p.pins) {
        pin.function = k_.pins().classify(pin.name, pin.type, p.value, p.lib_id);
        if (pin.function == PinFunction::Unknown && pin.name.empty() && pin.net >= 0 &&
            nets_[pin.net].ground) {
          pin.function = PinFunction::Ground;
        }
        // The net an IC's ground pin sits on is a (local) ground: a cell protector's
        // return, a low-side switched ground.
        if (p.ic && pin.function == PinFunction::Ground && pin.net >= 0 && !nets_[pin.net].rail) {
          nets_[pin.net].ground = true;
        }
        // A net that supplies an IC is a rail whatever its name ("Vmot", "VCC_IO").
        if (p.ic && pin.net >= 0 && is_supply_pin(pin) && !nets_[pin.net].ground) {
          nets_[pin.net].rail = true;
        }
      }
    }
    // A search for a pin function on a rail would otherwise walk every part on it.
    for (NetInfo& n : nets_) {
      for (const auto& [pi, pin] : n.pins) {
        const PartInfo& p = part(pi);
        n.functions |= function_bit(p.pins[static_cast<std::size_t>(pin)].function);
        if (p.ic) n.ic_pins.emplace_back(pi, pin);
      }
      for (int pi : n.parts) {
        if (is_transistor(part(pi))) n.transistors.push_back(pi);
      }
    }
  }

  static std::uint64_t function_bit(PinFunction f) {
    static_assert(static_cast<unsigned>(PinFunction::NoConnect) < 64);
    return std::uint64_t{1} << static_cast<unsigned>(f);
  }
  // Whether a pin of that function sits on the net: false skips a search.
  bool net_has(int n, PinFunction f) const { return (net(n).functions & function_bit(f)) != 0; }

  // ---------------------------------------------------------------- helpers
  const PartInfo& part(int i) const { return parts_[static_cast<std::size_t>(i)]; }
  const NetInfo& net(int i) const { return nets_[static_cast<std::size_t>(i)]; }

  bool is_type(const PartInfo& p, std::string_view type) const { return p.type == type; }
  bool is_resistor(const PartInfo& p) const {
    return p.type == "Chip Resistor" || p.type == "Resistor Array" || letters_of(p.ref) == "R";
  }
  bool is_capacitor(const PartInfo& p) const { return has(p.type, "Capacitor"); }
  // A connector a line or rail leaves the board by: not a jumper or a test point.
  static bool leads_off_board(const PartInfo& p) {
    return p.type == "Connector" && p.family != "jumper" && p.family != "solder_jumper" &&
           p.family != "test_point";
  }
  bool is_magnetic(const PartInfo& p) const {
    return p.type == "Inductor" || p.type == "Ferrite Bead";
  }
  bool is_regulator(const PartInfo& p) const {
    return p.type == "LDO Regulator" || p.type == "DCDC Converter" || p.ic_family == "regulator";
  }
  bool is_transistor(const PartInfo& p) const {
    return p.type == "MOSFET" || p.type == "Bipolar Transistor";
  }

  // The control terminal of a transistor: a pin named gate / base. A pin so named
  // on the net of one of the part's own drain / source pins is a misnamed power
  // terminal (some dual-MOSFET symbols name a drain pin "G").
  static bool gate_name(std::string_view pin_name) {
    const std::string name = lower(pin_name);
    return name == "b" || name == "base" || name.starts_with("g");
  }
  bool is_gate(const PartInfo& p, const PinInfo& pin) const {
    if (!gate_name(pin.name)) return false;
    for (const PinInfo& other : p.pins) {
      if (&other != &pin && other.net == pin.net && !gate_name(other.name)) return false;
    }
    return true;
  }

  // Distinct nets of a part, ground last.
  std::vector<int> nets_of(int i) const {
    std::vector<int> out;
    for (const PinInfo& pin : part(i).pins) {
      if (pin.net >= 0 && std::find(out.begin(), out.end(), pin.net) == out.end()) {
        out.push_back(pin.net);
      }
    }
    std::stable_partition(out.begin(), out.end(), [&](int n) { return !net(n).ground; });
    return out;
  }

  double distance(const PartInfo& a, const PartInfo& b) const {
    const double d = std::hypot(a.x - b.x, a.y - b.y);
    return a.sheet == b.sheet ? d : d + 1e6;
  }

  // IC pins on a net other than the given part's, with their functions.
  std::vector<std::pair<int, int>> ic_pins_on(int n, int except) const {
    std::vector<std::pair<int, int>> out;
    for (const auto& [pi, pin] : net(n).ic_pins) {
      if (pi == except) continue;
      out.emplace_back(pi, pin);
    }
    return out;
  }

  // The nearest IC with a supply pin on a rail (the one a capacitor there decouples).
  std::optional<std::pair<int, std::string>> nearest_supplied(int n, int from) const {
    std::optional<std::pair<int, std::string>> best;
    double best_d = std::numeric_limits<double>::max();
    for (const auto& [pi, pin] : ic_pins_on(n, from)) {
      const PinInfo& pn = part(pi).pins[static_cast<std::size_t>(pin)];
      const bool supply =
          is_supply_pin(pn) || (regulator_in_.count(pi) && regulator_in_.at(pi) == n);
      if (!supply) continue;
      const double d = distance(part(from), part(pi));
      if (d < best_d) {
        best_d = d;
        best = std::pair{pi, supply_pins_of(pi, n)};
      }
    }
    return best;
  }

  std::string supply_pins_of(int pi, int n) const {
    std::string out;
    std::set<std::string> seen;
    for (const PinInfo& pin : part(pi).pins) {
      if (pin.net != n) continue;
      const std::string label(pin_label(pin));
      if (!seen.insert(label).second) continue;
      if (!out.empty()) out += ", ";
      out += label;
    }
    return out;
  }

  // ---------------------------------------------------------------- power
  void find_regulators() {
    for (int i = 0; i < static_cast<int>(parts_.size()); ++i) {
      const PartInfo& p = part(i);
      if (!p.ic) continue;
      int in = kNone, out = kNone, sw = kNone, fb = kNone;
      for (const PinInfo& pin : p.pins) {
        if (pin.net < 0 || net(pin.net).ground) continue;
        switch (pin.function) {
          case PinFunction::SupplyIn:
          case PinFunction::Vbus:
            if (in == kNone) in = pin.net;
            break;
          case PinFunction::SupplyOut:
            if (out == kNone) out = pin.net;
            break;
          case PinFunction::SwitchNode:
            if (sw == kNone) sw = pin.net;
            break;
          case PinFunction::Feedback:
            if (fb == kNone) fb = pin.net;
            break;
          default:
            break;
        }
      }
      // A switch node alone also marks bridge and motor drivers: a converter has
      // a feedback pin or is named a regulator.
      const bool regulator =
          is_regulator(p) || (sw != kNone && fb != kNone && p.ic_family != "driver");
      if (!regulator) continue;
      if (in == kNone) {
        for (const PinInfo& pin : p.pins) {
          if (pin.net >= 0 && !net(pin.net).ground && pin.type == PinType::POWER_IN) {
            in = pin.net;
            break;
          }
        }
      }
      // Candidates in order of trust: the far side of a switcher's inductor, an
      // output pin, a feedback pin on a rail, any power output. The first that
      // feeds loads (directly or through a link) wins; a pin that only holds a
      // bias capacitor (VCC, VREG, BYP) does not.
      std::vector<int> candidates;
      if (sw != kNone) candidates.push_back(through_inductor(sw, i));
      candidates.push_back(out);
      if (fb != kNone && net(fb).rail) candidates.push_back(fb);
      for (const PinInfo& pin : p.pins) {
        if (pin.net >= 0 && pin.type == PinType::POWER_OUT && !net(pin.net).ground) {
          candidates.push_back(pin.net);
        }
      }
      candidates.erase(std::remove(candidates.begin(), candidates.end(), kNone), candidates.end());
      out = kNone;
      for (int c : candidates) {
        if (c != in && (!loads_of(c, i).empty() || through_link(c, i) != kNone)) {
          out = c;
          break;
        }
      }
      if (out == kNone && !candidates.empty()) out = candidates.front();
      if (in == out) out = kNone;
      // The output node may reach the rail through a link, shunt or ferrite.
      std::vector<int> out_nodes;
      if (out != kNone) {
        out_nodes.push_back(out);
        for (int hop = 0; hop < 2; ++hop) {
          const int next = through_link(out, i);
          if (next == kNone ||
              std::find(out_nodes.begin(), out_nodes.end(), next) != out_nodes.end())
            break;
          out_nodes.push_back(next);
          out = next;
        }
      }
      for (int n : out_nodes) {
        regulator_nodes_[n] = i;
        nets_[static_cast<std::size_t>(n)].rail = true;
        if (!source_of_.count(n)) source_of_[n] = i;
      }
      regulators_.insert(i);
      if (in != kNone) regulator_in_[i] = in;
      if (out != kNone) {
        regulator_out_[i] = out;
        nets_[static_cast<std::size_t>(out)].rail = true;
        if (!source_of_.count(out)) source_of_[out] = i;
      }
      if (sw != kNone) regulator_sw_[i] = sw;
      if (fb != kNone) regulator_fb_[i] = fb;
    }
  }

  // The net on the far side of an inductor from a switch node, past a low-ohm
  // resistor or link if one follows.
  int through_inductor(int sw, int regulator) const {
    for (int pi : net(sw).parts) {
      if (pi == regulator || !is_magnetic(part(pi))) continue;
      for (int other : nets_of(pi)) {
        if (other == sw || net(other).ground) continue;
        return other;
      }
    }
    return kNone;
  }

  // The net on the far side of a 0 Ω link, low-ohm resistor or ferrite from `n`
  // whose other side carries loads, or kNone.
  int through_link(int n, int regulator) const {
    for (int pi : net(n).parts) {
      const PartInfo& q = part(pi);
      if (pi == regulator || q.pins.size() != 2) continue;
      const bool low =
          (is_resistor(q) && ohms(q.value) && *ohms(q.value) < 1.0) || q.type == "Ferrite Bead";
      if (!low) continue;
      for (int other : nets_of(pi)) {
        if (other != n && !net(other).ground && !loads_of(other, regulator).empty()) return other;
      }
    }
    return kNone;
  }

  // Two-terminal parts that pass supply current from one net to the next.
  // A jumper bridged by default ("SolderJumper_2_Bridged", "closed").
  static bool bridged_jumper(const PartInfo& p) {
    if (p.family != "jumper" && p.family != "solder_jumper") return false;
    const std::string lib = lower(p.lib_id) + " " + lower(p.value);
    return has(lib, "bridged") || has(lib, "closed");
  }

  bool passes_supply(const PartInfo& p) const {
    if (p.pins.size() > 3) return false;
    if (p.type == "Fuse/PTC" || p.type == "Ferrite Bead" || p.type == "Inductor") return true;
    if (p.pins.size() == 2 && bridged_jumper(p)) return true;
    if (p.type == "Diode" && p.family != "led") return true;
    if (is_resistor(p)) {
      auto r = ohms(p.value);
      return r && *r < 1.0;
    }
    return false;
  }

  void find_rail_sources() {
    // Supply inputs first (a pin named VBUS / VIN, a fused jack pin, a battery's
    // terminal), traced through the board; then headers with a pin on a rail that
    // is still without a source (an expansion header carrying +5V out is no input
    // when the rail comes from the USB port).
    claim_sources(true);
    propagate_supply();
    claim_sources(false);
    propagate_supply();
  }

  void claim_sources(bool inputs_only) {
    for (int i = 0; i < static_cast<int>(parts_.size()); ++i) {
      const PartInfo& p = part(i);
      if (p.type != "Connector" && p.family != "battery") continue;
      for (const PinInfo& pin : p.pins) {
        const int n = pin.net;
        if (n < 0 || net(n).ground || source_of_.count(n)) continue;
        const bool fused = std::any_of(net(n).parts.begin(), net(n).parts.end(),
                                       [&](int pi) { return part(pi).type == "Fuse/PTC"; });
        const bool battery_plus =
            p.family == "battery" && (pin.name == "+" || lower(pin.name) == "pos" ||
                                      (pin.name.empty() && pin.number == "1"));
        const bool supply = pin.function == PinFunction::Vbus ||
                            pin.function == PinFunction::SupplyIn || fused || battery_plus;
        if (inputs_only ? !supply : !(net(n).rail || power_pair(i, n))) continue;
        source_of_[n] = i;
        nets_[static_cast<std::size_t>(n)].rail = true;
      }
    }
  }

  // A small connector with a ground pin whose other net powers ICs, directly or
  // through one series supply part or transistor: a supply input whatever its net
  // is called (a screw terminal on "v_conn").
  bool power_pair(int c, int n) const {
    const PartInfo& p = part(c);
    if (p.pins.size() > 4 || p.family == "plugin_module") return false;
    const bool grounded = std::any_of(p.pins.begin(), p.pins.end(), [&](const PinInfo& pin) {
      return pin.net >= 0 && net(pin.net).ground;
    });
    if (!grounded) return false;
    const auto powers = [&](int m) {
      return std::any_of(net(m).pins.begin(), net(m).pins.end(), [&](const auto& entry) {
        const PartInfo& q = part(entry.first);
        return q.ic && is_supply_pin(q.pins[static_cast<std::size_t>(entry.second)]);
      });
    };
    if (powers(n)) return true;
    for (int pi : net(n).parts) {
      if (pi == c || !(passes_supply(part(pi)) || is_transistor(part(pi)))) continue;
      for (int m : nets_of(pi)) {
        if (m != n && !net(m).ground && powers(m)) return true;
      }
    }
    return false;
  }

  void propagate_supply() {
    // Supply passes through series parts (fuse, ferrite, diode, shunt): the far net
    // gets the same source, once, in a few rounds.
    for (int round = 0; round < 4; ++round) {
      bool changed = false;
      for (int i = 0; i < static_cast<int>(parts_.size()); ++i) {
        const PartInfo& p = part(i);
        if (!passes_supply(p)) continue;
        const std::vector<int> ns = nets_of(i);
        if (ns.size() != 2 || net(ns[0]).ground || net(ns[1]).ground) continue;
        for (int a = 0; a < 2; ++a) {
          const int from = ns[static_cast<std::size_t>(a)];
          const int to = ns[static_cast<std::size_t>(1 - a)];
          if (!source_of_.count(from) || source_of_.count(to)) continue;
          // A switch node's inductor belongs to its converter.
          bool sw = false;
          for (const auto& [r, n] : regulator_sw_) sw = sw || n == from || n == to;
          if (sw) continue;
          if (p.type == "Diode") {
            // Current flows anode to cathode.
            const int k = cathode_net(i);
            if (k != kNone && k != to) continue;
          }
          source_of_[to] = source_of_[from];
          upstream_[to] = std::pair{from, i};
          nets_[static_cast<std::size_t>(to)].rail = true;
          changed = true;
        }
      }
      // A power-path transistor (high-side or ideal-diode switch, back-to-back
      // blocking pair) passes supply between its drain / source nets when the far net
      // feeds something: an IC, a regulator or another series supply part. A drive
      // node inside the switch (source pair with its gate resistor and clamp) is not a
      // far net; a grounded terminal never is.
      for (int i = 0; i < static_cast<int>(parts_.size()); ++i) {
        if (!is_transistor(part(i))) continue;
        for (const auto& [from, to] : supply_passes(i)) {
          if (!source_of_.count(from) || source_of_.count(to)) continue;
          source_of_[to] = source_of_[from];
          upstream_[to] = std::pair{from, i};
          nets_[static_cast<std::size_t>(to)].rail = true;
          changed = true;
        }
      }
      if (!changed) break;
    }
  }

  // A connector that supplies the product: a rail it sources feeds loads or goes on.
  bool supply_input(int c) const {
    for (int n : nets_of(c)) {
      if (net(n).ground || !source_of_.count(n) || source_of_.at(n) != c) continue;
      if (!loads_of(n, c).empty()) return true;
      for (const auto& [to, via] : upstream_) {
        if (via.first == n) return true;
      }
    }
    return false;
  }

  bool has_battery_on(int n) const {
    for (int pi : net(n).parts) {
      if (part(pi).family == "battery") return true;
    }
    return false;
  }

  // The (from, to) net pairs a transistor may pass supply across. A single switch
  // passes either way between drain and source. A dual part with one common source
  // node is either a back-to-back blocking pair (the node is internal: drain to
  // drain) or two ideal diodes OR-ing two inputs onto the node (drains to the node
  // only). A grounded terminal (low-side switch) passes nothing.
  std::vector<std::pair<int, int>> supply_passes(int i) const {
    std::string ignored;
    return supply_passes(i, ignored);
  }
  // `layout` says which dual layout it is: "ideal_diode", "blocking" or empty.
  std::vector<std::pair<int, int>> supply_passes(int i, std::string& layout) const {
    layout.clear();
    const PartInfo& p = part(i);
    std::vector<int> gates, drains, sources, power;
    auto put = [](std::vector<int>& into, int n) {
      if (std::find(into.begin(), into.end(), n) == into.end()) into.push_back(n);
    };
    for (const PinInfo& pin : p.pins) {
      if (pin.net < 0) continue;
      if (is_gate(p, pin)) {
        put(gates, pin.net);
        continue;
      }
      if (net(pin.net).ground) return {};
      put(power, pin.net);
      const std::string name = lower(pin.name);
      if (name.starts_with("d") || name.starts_with("c")) put(drains, pin.net);
      if (name.starts_with("s") || name.starts_with("e")) put(sources, pin.net);
    }
    std::vector<std::pair<int, int>> out;
    auto pass = [&](int from, int to) {
      if (from != to && feeds_supply(to, i, gates)) out.emplace_back(from, to);
    };
    if (drains.size() == 2 && sources.size() == 1) {
      const int node = sources.front();
      if (feeds_supply(node, i, gates)) {
        layout = "ideal_diode";
        for (int d : drains) pass(d, node);
      } else {
        layout = "blocking";
        pass(drains[0], drains[1]);
        pass(drains[1], drains[0]);
      }
      return out;
    }
    if (power.size() != 2) return out;
    pass(power[0], power[1]);
    pass(power[1], power[0]);
    return out;
  }

  // A net that carries supply onward: an IC pin, a regulator input, or a series
  // supply part that does not lead back into the given gate nets.
  bool feeds_supply(int n, int self, const std::vector<int>& gates) const {
    for (int pi : net(n).parts) {
      if (pi == self) continue;
      const PartInfo& q = part(pi);
      if (q.ic || regulator_in_.count(pi)) return true;
      if (!passes_supply(q) && !is_transistor(q)) continue;
      bool to_gate = false;
      for (int m : nets_of(pi))
        to_gate = to_gate || std::find(gates.begin(), gates.end(), m) != gates.end();
      if (!to_gate) return true;
    }
    return false;
  }

  // ICs (and regulators) supplied from a rail, and from rails fed from it through a
  // series part; never the rail's own source.
  // Once the sources are settled the answer depends on `except` only where that
  // part could feed the rail or carry its supply on; each answer is worked out
  // once and shared by every record that names it. A part that can only feed
  // the rail (an IC, a relay) is the rail's list without that part: the search
  // meets every other part alike, and the order of the rest stays.
  RefList loads_of(int n, int except) const {
    const bool carries =
        except >= 0 && (passes_supply(part(except)) || is_transistor(part(except)));
    const bool feeds = except >= 0 && (part(except).ic || regulator_in_.count(except) ||
                                       part(except).family == "relay");
    if (!settled_) return search_loads(n, carries || feeds ? except : kNone);
    const int key = carries ? except : kNone;
    auto [it, fresh] = rail_loads_.try_emplace(std::pair{n, key});
    if (fresh) it->second = search_loads(n, key);
    if (carries || !feeds) return it->second;
    const RefList& all = it->second;
    const auto self = std::find(all.begin(), all.end(), part(except).ref);
    if (self == all.end()) return all;
    std::vector<std::string> others;
    others.reserve(all.size() - 1);
    others.insert(others.end(), all.begin(), self);
    others.insert(others.end(), std::next(self), all.end());
    return others;
  }

  std::vector<std::string> search_loads(int n, int except) const {
    std::vector<std::string> out;
    std::unordered_set<std::string_view> listed;  // views of the parts' own references
    std::vector<int> todo{n};
    std::unordered_set<int> seen{n};
    for (std::size_t k = 0; k < todo.size() && k < 6; ++k) {
      const int cur = todo[k];
      for (const auto& [pi, pin] : net(cur).pins) {
        if (pi == except) continue;
        const PartInfo& p = part(pi);
        const PinInfo& pn = p.pins[static_cast<std::size_t>(pin)];
        const bool feeds = (p.ic && p.type != "TVS/ESD Protection" && is_supply_pin(pn)) ||
                           (regulator_in_.count(pi) && regulator_in_.at(pi) == cur) ||
                           (p.family == "relay" && !net(cur).ground);
        if (feeds && source_of_.count(cur) && source_of_.at(cur) == pi) continue;
        if (feeds && listed.insert(p.ref).second) out.push_back(p.ref);
      }
      for (const auto& [to, via] : upstream_) {
        if (via.first == cur && seen.insert(to).second) todo.push_back(to);
      }
      // Series supply parts downstream that the source search did not reach.
      for (int pi : net(cur).parts) {
        if (pi == except || !passes_supply(part(pi))) continue;
        const std::vector<int> ns = nets_of(pi);
        if (ns.size() != 2 || net(ns[0]).ground || net(ns[1]).ground) continue;
        const int other = ns[0] == cur ? ns[1] : ns[0];
        if (!net(cur).rail || !net(other).rail) continue;
        // Another source's rail, unless that source reaches it through an OR-ing
        // diode or switch: then this rail feeds the same node.
        const auto up = upstream_.find(other);
        const bool or_node = up != upstream_.end() && (part(up->second.second).type == "Diode" ||
                                                       is_transistor(part(up->second.second)));
        if (source_of_.count(other) && source_of_.count(cur) &&
            source_of_.at(other) != source_of_.at(cur) && !or_node) {
          continue;
        }
        if (upstream_.count(cur) && upstream_.at(cur).first == other) continue;
        if (part(pi).type == "Diode" && cathode_net(pi) != other) continue;
        if (seen.insert(other).second) todo.push_back(other);
      }
      // Power-path switches downstream, an OR-ing node fed from two inputs included.
      for (int pi : net(cur).parts) {
        if (pi == except || !is_transistor(part(pi))) continue;
        for (const auto& [from, to] : supply_passes(pi)) {
          if (from != cur || (upstream_.count(cur) && upstream_.at(cur).first == to)) continue;
          if (seen.insert(to).second) todo.push_back(to);
        }
      }
    }
    // A rail made on the board (by a regulator or a link) that leaves it by a
    // header pin to a host or a daughter board, feeding no IC here: the connector
    // is its load. Between two headers it is only passed through.
    const bool from_header = source_of_.count(n) && part(source_of_.at(n)).type == "Connector";
    const bool switched = except >= 0 && is_transistor(part(except));
    if (out.empty() && !from_header && !switched) {
      for (std::size_t k = 0; k < todo.size() && k < 6; ++k) {
        for (const auto& [pi, pin] : net(todo[k]).pins) {
          const PartInfo& p = part(pi);
          if (pi == except || !leads_off_board(p)) continue;
          if (source_of_.count(todo[k]) && source_of_.at(todo[k]) == pi) continue;
          if (listed.insert(p.ref).second) out.push_back(p.ref);
        }
        // Also past a bridged jumper that hands the rail to a header pin.
        for (int ji : net(todo[k]).parts) {
          if (ji == except || part(ji).pins.size() != 2 || !bridged_jumper(part(ji))) continue;
          for (int m : nets_of(ji)) {
            if (m == todo[k] || net(m).ground) continue;
            for (int pi : net(m).parts) {
              const PartInfo& p = part(pi);
              if (pi == except || !leads_off_board(p)) continue;
              if (listed.insert(p.ref).second) out.push_back(p.ref);
            }
          }
        }
      }
    }
    // Regulators fed from the rail first, then the parts most of the design
    // hangs on (controllers, big ICs).
    // The sort keys are looked up once per load, not once per comparison: a
    // rail may feed thousands.
    struct Load {
      bool regulator;
      std::size_t pins;
      std::size_t at;
    };
    std::vector<Load> loads;
    loads.reserve(out.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
      const int px = index_.at(out[k]);
      loads.push_back({regulators_.count(px) > 0, part(px).pins.size(), k});
    }
    std::stable_sort(loads.begin(), loads.end(), [](const Load& x, const Load& y) {
      if (x.regulator != y.regulator) return x.regulator;
      return x.pins > y.pins;
    });
    std::vector<std::string> sorted;
    sorted.reserve(out.size());
    for (const Load& load : loads) sorted.push_back(std::move(out[load.at]));
    return sorted;
  }

  std::string source_name(int n) const {
    auto it = source_of_.find(n);
    return it == source_of_.end() ? std::string() : part(it->second).ref;
  }

  // ICs and active parts reached from a part's signal nets (directly or through
  // one series resistor, link or ferrite), never across ground or a rail.
  std::vector<std::string> signal_peers(int i, bool through_series = true) const {
    std::vector<std::string> out;
    auto take = [&](int pi) {
      if (pi == i) return;
      const PartInfo& p = part(pi);
      // A clamp on the line is never what the line serves.
      const bool active = (p.ic || is_transistor(p) || p.family == "led" || p.family == "relay" ||
                           p.type == "LED") &&
                          p.type != "TVS/ESD Protection";
      if (active && std::find(out.begin(), out.end(), p.ref) == out.end()) out.push_back(p.ref);
    };
    for (int n : nets_of(i)) {
      if (net(n).ground || net(n).rail || net(n).parts.size() > 24) continue;
      for (int pi : net(n).parts) {
        take(pi);
        if (!through_series || pi == i) continue;
        const PartInfo& s = part(pi);
        if (!(is_resistor(s) || s.type == "Ferrite Bead") || s.pins.size() != 2) continue;
        for (int m : nets_of(pi)) {
          if (m == n || net(m).ground || net(m).rail || net(m).parts.size() > 24) continue;
          for (int pj : net(m).parts) take(pj);
        }
      }
    }
    return out;
  }

  // ---------------------------------------------------------------- exclusion
  std::optional<std::string> exclusion(const PartInfo& p) const {
    if (p.ref.starts_with("#")) return "symbol without a part (power symbol, flag or graphic)";
    if (const KeywordRule* rule = k_.non_component(p.ref, p.lib_id, p.value))
      return rule->reason_en;
    const bool unfitted = p.dnp || k_.is_unfitted_value(p.value);
    if (!p.on_board) return "not on the board (drawn for documentation; its connector is analysed)";
    if (p.pads_only) return *p.pads_only;
    if (unfitted) {
      if (const KeywordRule* rule = k_.hand_fitted(p.ref, p.lib_id, p.value)) {
        (void)rule;
        return std::nullopt;
      }
      return "not fitted (DNP): an unfitted variant position";
    }
    return std::nullopt;
  }

  // ---------------------------------------------------------------- functions
  FunctionRecord understand(int i) {
    const PartInfo& p = part(i);
    FunctionRecord r;
    if (p.ic) {
      ic_function(i, r);
    } else if (is_capacitor(p)) {
      capacitor_function(i, r);
    } else if (is_resistor(p)) {
      resistor_function(i, r);
    } else if (is_magnetic(p)) {
      magnetic_function(i, r);
    } else if (p.family == "led" || p.type == "LED") {
      led_function(i, r);
    } else if (p.type == "TVS/ESD Protection" || p.type == "Zener Diode" || p.type == "Varistor") {
      protection_function(i, r);
    } else if (p.type == "Diode") {
      diode_function(i, r);
    } else if (p.type == "Crystal Oscillator") {
      crystal_function(i, r);
    } else if (p.type == "Fuse/PTC") {
      fuse_function(i, r);
    } else if (is_transistor(p)) {
      transistor_function(i, r);
    } else if (p.family == "relay" || p.type == "Relay") {
      r.kind = FunctionKind::Relay;
      r.victims = signal_peers(i, false);
      for (int n : nets_of(i)) {
        if (!net(n).ground && !net(n).rail) {
          for (const std::string& v : loads_of(n, i)) r.victims.push_back(v);
        }
      }
      r.reason = "relay";
    } else if (p.type == "Connector" || p.family == "jumper" || p.family == "solder_jumper" ||
               p.family == "motor") {
      connector_function(i, r);
    } else if (p.type == "Switch") {
      r.kind = FunctionKind::UserSwitch;
      r.victims = signal_peers(i);
      // What the switch commands: an enable, reset or boot pin on its signal nets
      // (never a pin strapped to ground or a rail the switch merely touches).
      int served_part = kNone;
      for (int n : nets_of(i)) {
        if (net(n).ground || net(n).rail) continue;
        for (const auto& [pi, pin] : ic_pins_on(n, i)) {
          const PinInfo& pn = part(pi).pins[static_cast<std::size_t>(pin)];
          if (pn.function == PinFunction::Enable || pn.function == PinFunction::Reset ||
              pn.function == PinFunction::BootMode) {
            r.served = part(pi).ref;
            r.served_pins = std::string(pin_label(pn));
            r.variant = pin_variant(pn.function);
            served_part = pi;
          }
        }
      }
      if (!r.served.empty()) add_front(r.victims, r.served);
      if (served_part != kNone && r.variant == "enable") regulator_block(r, served_part);
      r.reason = "switch on the nets of " + list_references(r.victims);
    } else if (p.type == "Test Point") {
      r.kind = FunctionKind::TestPoint;
      for (int n : nets_of(i)) {
        if (!net(n).ground) r.rail = net(n).name;
      }
      r.reason = "test point";
    } else if (p.family == "battery") {
      r.kind = FunctionKind::Battery;
      // The positive terminal feeds the product; the negative may sit on a
      // protector's switched return rather than on ground.
      int positive = kNone;
      for (const PinInfo& pin : p.pins) {
        if (pin.net < 0 || net(pin.net).ground) continue;
        if (pin.name == "+" || positive == kNone) positive = pin.net;
      }
      if (positive != kNone) {
        r.output_rail = net(positive).name;
        r.victims = loads_of(positive, i);
        // Loads behind a power-path transistor on the battery rail.
        for (int pi : net(positive).parts) {
          if (!is_transistor(part(pi))) continue;
          for (int m : nets_of(pi)) {
            if (m == positive || !net(m).rail || net(m).ground) continue;
            for (const std::string& l : loads_of(m, pi)) {
              if (std::find(r.victims.begin(), r.victims.end(), l) == r.victims.end())
                r.victims.push_back(l);
            }
          }
        }
      }
      r.reason = "battery";
    }
    if (r.reason.empty()) r.reason = "no function found from its connections";
    if (r.kind == FunctionKind::Unknown) {
      r.victims = signal_peers(i);
      r.confidence = 0.3;
    }
    if (!r.served.empty() && r.served_value.empty()) {
      if (auto it = index_.find(r.served); it != index_.end())
        r.served_value = part(it->second).value;
    }
    return r;
  }

  static void add_front(RefList& refs, const std::string& ref) {
    std::vector<std::string>& list = refs.edit();
    list.erase(std::remove(list.begin(), list.end(), ref), list.end());
    list.insert(list.begin(), ref);
  }

  void set_rail(FunctionRecord& r, int n, int self) const {
    r.rail = net(n).name;
    r.rail_source = source_name(n);
    if (r.rail_source == part(self).ref) r.rail_source.clear();
    r.rail_loads = loads_of(n, self);
  }

  // The battery an IC charges or protects: a battery on one of its nets, or one
  // series part (a sense or supply resistor) away. Its loads are the victims too.
  void battery_victims(int i, FunctionRecord& r) const {
    std::vector<int> near;
    for (int n : nets_of(i)) {
      if (net(n).ground || net(n).parts.size() > 24) continue;
      near.push_back(n);
      for (int pi : net(n).parts) {
        if (pi == i || part(pi).pins.size() != 2 || part(pi).ic) continue;
        for (int m : nets_of(pi)) {
          if (m != n && !net(m).ground) near.push_back(m);
        }
      }
    }
    for (int n : near) {
      for (int pi : net(n).parts) {
        if (pi == i || part(pi).family != "battery") continue;
        if (std::find(r.victims.begin(), r.victims.end(), part(pi).ref) != r.victims.end())
          continue;
        r.victims.push_back(part(pi).ref);
        for (int m : nets_of(pi)) {
          if (net(m).ground) continue;
          if (r.output_rail.empty()) r.output_rail = net(m).name;
          // A charger's fault reaches what the battery supplies only later (run time);
          // a protector's switch sits between the cell and those loads.
          RefList& into = r.kind == FunctionKind::BatteryCharger ? r.rail_loads : r.victims;
          for (const std::string& l : loads_of(m, i)) {
            if (std::find(into.begin(), into.end(), l) == into.end() && into.size() < 10)
              into.push_back(l);
          }
        }
      }
    }
    // The charge or fault indicator it drives.
    for (const std::string& peer : signal_peers(i)) {
      const PartInfo& q = part(index_.at(peer));
      if ((q.family == "led" || q.type == "LED") &&
          std::find(r.victims.begin(), r.victims.end(), peer) == r.victims.end())
        r.victims.push_back(peer);
    }
  }

  // A small controller that drives the gate of a power-path switch and senses its
  // drain and source (an ideal-diode or load-switch controller): its failure is the
  // switch's.
  bool power_path_controller(int i, FunctionRecord& r) const {
    const PartInfo& p = part(i);
    if (p.pins.size() > 8) return false;
    // Only a transistor on one of its nets can be driven or sensed, first in design order.
    std::vector<int> near;
    for (const PinInfo& pin : p.pins) {
      if (pin.net < 0) continue;
      near.insert(near.end(), net(pin.net).transistors.begin(), net(pin.net).transistors.end());
    }
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    for (int q : near) {
      const PartInfo& t = part(q);
      std::string layout;
      const auto passes = supply_passes(q, layout);
      if (passes.empty()) continue;
      bool drives = false, senses = false;
      for (const PinInfo& pin : p.pins) {
        if (pin.net < 0) continue;
        for (const PinInfo& tp : t.pins) {
          if (tp.net != pin.net) continue;
          if (is_gate(t, tp)) {
            drives = true;
          } else {
            senses = true;
          }
        }
      }
      if (!drives || !senses) continue;
      r.kind = FunctionKind::PowerPathController;
      r.variant = layout;
      serve(r, q, "");
      for (const auto& [from, to] : passes) {
        if (r.output_rail.empty()) r.output_rail = net(to).name;
        for (const std::string& l : loads_of(to, q)) {
          if (std::find(r.victims.begin(), r.victims.end(), l) == r.victims.end())
            r.victims.push_back(l);
        }
      }
      r.rail_loads = r.victims;
      add_front(r.victims, t.ref);
      r.reason = "controller of power-path switch " + t.ref;
      r.confidence = 0.65;
      return true;
    }
    return false;
  }

  // Li-ion charger (PROG/ISET and BAT pins) or cell protector (VM, or DO and CO).
  std::optional<FunctionKind> battery_ic(const PartInfo& p) const {
    if (p.ic_family == "battery_protection") return FunctionKind::BatteryProtection;
    if (p.ic_family == "battery_charger") return FunctionKind::BatteryCharger;
    if (!p.ic_family.empty()) return std::nullopt;  // a driver's VM is its motor supply
    bool prog = false, bat = false, vm = false, vminus = false, vplus = false, dout = false,
         cout = false;
    for (const PinInfo& pin : p.pins) {
      const std::string u = to_upper_ascii(pin.name);
      prog = prog || u == "PROG" || u == "ISET" || u == "IREF" || u == "ICHG";
      bat = bat || u == "BAT" || u == "VBAT" || u == "V_{BAT}" || u == "BATT";
      vm = vm || u == "VM";
      vminus = vminus || u == "V-";
      vplus = vplus || u == "V+";
      dout = dout || u == "DO" || u == "DOUT" || u == "OD";
      cout = cout || u == "CO" || u == "COUT" || u == "OC";
    }
    if (prog && bat) return FunctionKind::BatteryCharger;
    // V- is a protector's charger-minus sense pin, but an amplifier's negative
    // supply when a V+ sits beside it.
    if ((vm || (vminus && !vplus) || (dout && cout)) && p.pins.size() <= 8)
      return FunctionKind::BatteryProtection;
    return std::nullopt;
  }

  void ic_function(int i, FunctionRecord& r) {
    const PartInfo& p = part(i);
    const std::string fam = p.ic_family;
    if (const auto battery = battery_ic(p)) {
      r.kind = *battery;
      for (const PinInfo& pin : p.pins) {
        if (pin.net >= 0 && is_supply_pin(pin) && !net(pin.net).ground) {
          set_rail(r, pin.net, i);
          break;
        }
      }
      r.rail_loads.clear();
      battery_victims(i, r);
      if (r.victims.empty()) {
        r.kind = FunctionKind::OtherIc;
        r.victims = signal_peers(i);
      }
      r.block = "battery";
      r.reason = r.kind == FunctionKind::BatteryCharger ? "battery charger" : "battery protection";
      r.confidence = 0.7;
      return;
    }
    if (power_path_controller(i, r)) return;
    if (regulators_.count(i)) {
      r.kind = FunctionKind::Regulator;
      if (regulator_in_.count(i)) {
        r.rail = net(regulator_in_[i]).name;
        r.rail_source = source_name(regulator_in_[i]);
      }
      if (regulator_out_.count(i)) {
        r.output_rail = net(regulator_out_[i]).name;
        r.victims = loads_of(regulator_out_[i], i);
        r.rail_loads = r.victims;
      }
      for (const std::string& peer : signal_peers(i, false)) {
        if (std::find(r.victims.begin(), r.victims.end(), peer) == r.victims.end() &&
            r.victims.size() < 12) {
          r.victims.push_back(peer);
        }
      }
      r.block =
          (r.output_rail.empty() ? std::string("regulator ") : r.output_rail + " regulator ") +
          p.ref;
      r.reason = "regulator: " + (r.rail.empty() ? std::string("?") : r.rail) + " -> " +
                 (r.output_rail.empty() ? std::string("?") : r.output_rail);
      r.confidence = regulator_out_.count(i) ? 0.9 : 0.6;
      if (regulator_out_.count(i))
        r.redundant = fed_elsewhere(regulator_out_[i], i) || backup_regulator(i);
      return;
    }
    if (p.type == "TVS/ESD Protection") {
      protection_function(i, r);
      return;
    }
    r.victims = signal_peers(i);
    int supply = kNone;
    for (const PinInfo& pin : p.pins) {
      if (pin.net >= 0 && is_supply_pin(pin) && !net(pin.net).ground) {
        supply = pin.net;
        break;
      }
    }
    if (supply != kNone) set_rail(r, supply, i);
    int gpio = 0, usb = 0, can = 0, sense = 0;
    for (const PinInfo& pin : p.pins) {
      gpio += pin.function == PinFunction::Gpio;
      usb += pin.function == PinFunction::UsbDp || pin.function == PinFunction::UsbDm;
      can += pin.function == PinFunction::CanH || pin.function == PinFunction::CanL;
      sense +=
          pin.function == PinFunction::CurrentSenseP || pin.function == PinFunction::CurrentSenseN;
    }
    if (fam == "controller" || gpio >= 8) {
      r.kind = FunctionKind::Controller;
      r.reason = "controller (" + std::to_string(gpio) + " port pins)";
    } else if (fam == "current_sense" || (sense >= 2 && p.pins.size() <= 10)) {
      r.kind = FunctionKind::CurrentSenseAmp;
      r.reason = "current-sense amplifier";
      // Its reading goes to what its output drives (an ADC input), not to the
      // other amplifiers and drivers beside the shunt.
      // What it switches in the measured path (a relay) stays a victim.
      if (std::vector<std::string> readers = output_peers(i); !readers.empty()) {
        for (const std::string& ref : r.victims) {
          const auto it = index_.find(ref);
          if (it != index_.end() && !part(it->second).ic &&
              std::find(readers.begin(), readers.end(), ref) == readers.end())
            readers.push_back(ref);
        }
        r.victims = readers;
      }
    } else if (fam == "interface" || p.type == "Transceiver IC" || can >= 2) {
      r.kind = FunctionKind::InterfaceIc;
      r.reason = "interface IC";
    } else if (fam == "sensor") {
      r.kind = FunctionKind::Sensor;
      r.reason = "sensor";
      // A sensor reports to the controller on its bus, not to the other sensors there.
      RefList hosts;
      for (const std::string& ref : r.victims) {
        const auto it = index_.find(ref);
        if (it != index_.end() && is_controller(it->second)) hosts.push_back(ref);
      }
      if (!hosts.empty()) r.victims = hosts;
    } else if (fam == "position_sensor") {
      r.kind = FunctionKind::Sensor;
      r.block = "position feedback";
      r.reason = "position sensor";
    } else if (fam == "memory" || p.type == "Memory IC") {
      r.kind = FunctionKind::Memory;
      r.reason = "memory";
    } else if (fam == "driver") {
      r.kind = FunctionKind::Driver;
      r.reason = "driver";
      // A driver's victims are what it drives: parts on its outputs, not the
      // controller that commands it.
      const std::vector<std::string> driven = driven_loads(i);
      if (!driven.empty()) r.victims = driven;
    } else if (usb > 0) {
      r.kind = FunctionKind::InterfaceIc;
      r.reason = "USB interface IC";
    } else if (p.type == "Display Module") {
      // What a display's failure costs is what it shows: the controller that
      // drives it loses its display.
      r.kind = FunctionKind::OtherIc;
      r.variant = "display";
      r.reason = "display module";
    } else {
      r.kind = FunctionKind::OtherIc;
      r.reason = "IC";
      // Logic and other ICs with declared outputs hurt what their outputs drive,
      // not the parts that drive their inputs.
      if (std::vector<std::string> driven = output_peers(i); !driven.empty()) {
        // Through a further logic stage to what it drives (a gate feeding a gate
        // feeding a bridge driver hurts the driver).
        const std::size_t direct = driven.size();
        for (std::size_t k = 0; k < direct; ++k) {
          const auto it = index_.find(driven[k]);
          if (it == index_.end() || !part(it->second).ic || it->second == i ||
              !part(it->second).ic_family.empty() || regulators_.count(it->second))
            continue;
          for (const std::string& next : output_peers(it->second)) {
            if (next != p.ref && std::find(driven.begin(), driven.end(), next) == driven.end())
              driven.push_back(next);
          }
        }
        r.victims = std::move(driven);
        r.reason = "IC driving " + list_references(r.victims);
        // Logic between a controller and a power stage: it forms the stage's commands.
        const bool commands_stage =
            std::any_of(r.victims.begin(), r.victims.end(), [&](const std::string& ref) {
              const auto it = index_.find(ref);
              return it != index_.end() && part(it->second).ic_family == "driver";
            });
        if (commands_stage) {
          // Its commands go to the drivers; gates beside it on the way are no victims.
          RefList drivers;
          for (const std::string& ref : r.victims) {
            const auto it = index_.find(ref);
            if (it != index_.end() && part(it->second).ic_family == "driver")
              drivers.push_back(ref);
          }
          r.victims = drivers;
          r.variant = "command";
          r.reason = "logic forming the commands of " + list_references(r.victims);
        }
      }
    }
    r.confidence = 0.7;
  }

  // Active parts on a part's signal nets, also behind a series resistor, ferrite
  // or jumper (a header's lines routed by solder jumpers to logic).
  std::vector<std::string> reach_through_links(int i) const {
    std::vector<std::string> out;
    through_links(i, nets_of(i), [&](int pi) {
      const PartInfo& q = part(pi);
      if (pi != i && (q.ic || is_transistor(q)) && q.type != "TVS/ESD Protection" &&
          std::find(out.begin(), out.end(), q.ref) == out.end())
        out.push_back(q.ref);
    });
    return out;
  }

  // Calls `take` for every part on the nets `from` and on the far side of a series
  // resistor, ferrite or jumper there; ground, rails and wide buses are not walked.
  template <typename Take>
  void through_links(int i, const std::vector<int>& from, Take&& take) const {
    const auto quiet = [&](int n) {
      return n < 0 || net(n).ground || net(n).rail || net(n).parts.size() > 24;
    };
    for (int n : from) {
      if (quiet(n)) continue;
      for (int pi : net(n).parts) {
        take(pi);
        const PartInfo& s = part(pi);
        const bool series =
            pi != i && (((is_resistor(s) || s.type == "Ferrite Bead") && s.pins.size() == 2) ||
                        s.family == "jumper" || s.family == "solder_jumper");
        if (!series) continue;
        for (int m : nets_of(pi)) {
          if (m == n || quiet(m)) continue;
          for (int pj : net(m).parts) take(pj);
        }
      }
    }
  }

  // A controller: by its family, or an IC with many port pins.
  bool is_controller(int pi) const {
    const PartInfo& q = part(pi);
    if (!q.ic) return false;
    if (q.ic_family == "controller") return true;
    return std::count_if(q.pins.begin(), q.pins.end(),
                         [](const PinInfo& pin) { return pin.function == PinFunction::Gpio; }) >= 8;
  }

  // What a driver drives: the connectors, LEDs and motors on its signal nets.
  std::vector<std::string> driven_loads(int i) const {
    std::vector<std::string> out;
    // The nets of its output stage when its pins say which those are.
    std::vector<int> nets;
    for (const PinInfo& pin : part(i).pins) {
      if (pin.net >= 0 && (pin.function == PinFunction::SwitchNode || pin.type == PinType::OUTPUT ||
                           pin.type == PinType::POWER_OUT))
        nets.push_back(pin.net);
    }
    if (nets.empty()) nets = nets_of(i);
    for (int n : nets) {
      if (net(n).ground || net(n).rail) continue;
      for (int pi : net(n).parts) {
        const PartInfo& q = part(pi);
        if (pi != i &&
            (q.type == "Connector" || q.family == "led" || q.type == "LED" ||
             q.family == "motor") &&
            std::find(out.begin(), out.end(), q.ref) == out.end())
          out.push_back(q.ref);
      }
    }
    return out;
  }

  // The IC pin of a charge pump or bootstrap supply a part sits on: on one of its
  // nets, or one capacitor away (a pump diode feeding the flying capacitor).
  std::optional<std::pair<int, int>> pump_pin_near(int i) const {
    auto pump_on = [&](int n) -> std::optional<std::pair<int, int>> {
      for (const auto& [pi, pin] : ic_pins_on(n, i)) {
        if (part(pi).pins[static_cast<std::size_t>(pin)].function == PinFunction::Bootstrap)
          return std::pair{pi, pin};
      }
      return std::nullopt;
    };
    // A pump node is small (the diodes and the flying capacitor); it may be taken
    // for a rail since a diode feeds it.
    const auto pump_node = [&](int n) { return !net(n).ground && net(n).parts.size() <= 4; };
    for (int n : nets_of(i)) {
      if (!pump_node(n) && (net(n).ground || net(n).rail)) continue;
      if (auto at = pump_on(n)) return at;
    }
    for (int n : nets_of(i)) {
      if (!pump_node(n)) continue;
      for (int ci : net(n).parts) {
        if (ci == i || !is_capacitor(part(ci))) continue;
        for (int m : nets_of(ci)) {
          if (m == n || net(m).ground || net(m).rail) continue;
          if (auto at = pump_on(m)) return at;
        }
      }
    }
    return std::nullopt;
  }

  // Active parts on the nets an IC's output pins drive, also behind a series
  // resistor, ferrite or jumper on that net.
  std::vector<std::string> output_peers(int i) const {
    std::vector<std::string> out;
    std::vector<int> outputs;
    for (const PinInfo& pin : part(i).pins) {
      if (pin.type == PinType::OUTPUT || pin.type == PinType::TRI_STATE ||
          pin.type == PinType::OPEN_COLLECTOR || pin.type == PinType::OPEN_EMITTER)
        outputs.push_back(pin.net);
    }
    through_links(i, outputs, [&](int pi) {
      const PartInfo& q = part(pi);
      const bool active = (q.ic || is_transistor(q) || q.family == "led" || q.type == "LED" ||
                           q.family == "relay" || q.family == "motor") &&
                          q.type != "TVS/ESD Protection";
      if (pi != i && active && std::find(out.begin(), out.end(), q.ref) == out.end())
        out.push_back(q.ref);
    });
    return out;
  }

  // Capacitor: by the pins its two ends land on.
  void capacitor_function(int i, FunctionRecord& r) {
    const std::vector<int> ns = nets_of(i);
    if (ns.size() < 2) {
      r.reason = "capacitor with one connected end";
      return;
    }
    const int a = ns[0], b = ns[1];
    const bool to_ground = net(b).ground;
    // Bootstrap: between a BOOT pin and the switch node of the same regulator.
    for (int n : {a, b}) {
      for (const auto& [pi, pin] : ic_pins_on(n, i)) {
        const PinInfo& pn = part(pi).pins[static_cast<std::size_t>(pin)];
        if (pn.function == PinFunction::Bootstrap) {
          r.kind = FunctionKind::Bootstrap;
          serve(r, pi, std::string(pin_label(pn)));
          regulator_block(r, pi);
          if (!regulators_.count(pi)) {
            // A bridge or gate driver's charge pump: its loads stop without it.
            r.variant = "charge_pump";
            r.victims = driven_loads(pi);
            if (r.victims.empty()) r.victims = {part(pi).ref};
          }
          r.reason = "between " + r.served + " " + r.served_pins + " and its switch node";
          r.confidence = 0.9;
          return;
        }
      }
    }
    if (to_ground && net(a).rail) {
      const int rail = a;
      set_rail(r, rail, i);
      // Input or output capacitor of the regulator nearest to it on this rail.
      auto near = nearest_supplied(rail, i);
      std::optional<int> reg_out;
      if (auto node = regulator_nodes_.find(rail); node != regulator_nodes_.end()) {
        reg_out = node->second;
      }
      // On a regulator's output the bulk capacitors (1 uF and up), those on its
      // inner output node and those next to it are its output capacitors; small
      // ceramics next to another IC decouple that IC.
      const auto farads = capacitance(part(i).value);
      const bool small = farads && *farads < 0.9e-6;
      const bool node_only =
          reg_out && regulator_out_.count(*reg_out) && regulator_out_.at(*reg_out) != rail;
      const bool at_regulator = reg_out && near && near->first == *reg_out;
      if (reg_out && (node_only || !small || at_regulator || !near)) {
        r.kind = FunctionKind::OutputCap;
        serve(r, *reg_out, "");
        regulator_block(r, *reg_out);
        r.victims = {part(*reg_out).ref};
        for (const std::string& l : r.rail_loads) {
          if (r.victims.size() < 7) r.victims.push_back(l);
        }
        r.reason = "output capacitor of " + r.served + " on " + r.rail;
        r.confidence = 0.8;
        return;
      }
      // A big capacitor on a rail that feeds power stages (bridge drivers, converters)
      // buffers them all, not the one it happens to sit next to.
      const bool bulky = (farads && *farads >= 10e-6) || part(i).type == "Electrolytic Capacitor";
      int stages = 0;
      bool drives = false;
      for (const std::string& l : r.rail_loads) {
        const auto it = index_.find(l);
        if (it == index_.end()) continue;
        const bool driver = part(it->second).ic_family == "driver";
        drives = drives || driver;
        stages += driver || regulators_.count(it->second) > 0;
      }
      if (bulky && drives && stages >= 2) {
        r.kind = FunctionKind::BulkCap;
        r.variant = "power_stage";
        r.victims = r.rail_loads;
        r.reason = "bulk capacitor of the power stages on " + r.rail;
        r.confidence = 0.7;
        return;
      }
      if (near) {
        const bool input = regulators_.count(near->first) && regulator_in_.count(near->first) &&
                           regulator_in_.at(near->first) == rail;
        r.kind = input ? FunctionKind::InputCap : FunctionKind::Decoupling;
        serve(r, near->first, near->second);
        if (input) {
          // The block is the converter it feeds; the loads named stay those of its input rail.
          const RefList input_loads = r.rail_loads;
          regulator_block(r, near->first);
          r.rail_loads = input_loads;
        }
        r.victims = {part(near->first).ref};
        r.reason = std::string(input ? "input capacitor" : "decoupling") + " of " + r.served + " " +
                   r.served_pins + " on " + r.rail;
        r.confidence = 0.8;
        return;
      }
      r.kind = FunctionKind::BulkCap;
      r.victims = r.rail_loads;
      if (!r.rail_source.empty()) add_front(r.victims, r.rail_source);
      r.reason = "bulk capacitor on " + r.rail;
      r.confidence = 0.6;
      return;
    }
    // One end on an IC signal pin.
    for (int n : {a, b}) {
      if (net(n).ground || net(n).rail) continue;
      for (const auto& [pi, pin] : ic_pins_on(n, i)) {
        PinInfo pn = part(pi).pins[static_cast<std::size_t>(pin)];
        // A port pin that doubles as reset or enable (PG10/NRST) says so by its net.
        if (pn.function == PinFunction::Gpio || pn.function == PinFunction::Unknown) {
          std::string name = net(n).name;
          if (auto slash = name.rfind('/'); slash != std::string::npos)
            name = name.substr(slash + 1);
          const PinFunction by_net = k_.pins().classify(name, PinType::UNKNOWN);
          if (by_net == PinFunction::Reset || by_net == PinFunction::Enable) pn.function = by_net;
        }
        FunctionKind kind = FunctionKind::Unknown;
        switch (pn.function) {
          case PinFunction::ClockIn:
          case PinFunction::ClockOut:
            if (to_ground) kind = FunctionKind::CrystalLoad;
            break;
          case PinFunction::Reset:
            if (to_ground) kind = FunctionKind::ResetCap;
            break;
          case PinFunction::Enable:
            if (to_ground) kind = FunctionKind::EnableDelayCap;
            break;
          case PinFunction::SoftStart:
            kind = FunctionKind::SoftStartCap;
            break;
          case PinFunction::Compensation:
          case PinFunction::Feedback:
            kind = FunctionKind::CompensationCap;
            break;
          case PinFunction::SupplyIn:
          case PinFunction::Reference:
          case PinFunction::SupplyOut:
            if (to_ground) kind = FunctionKind::Decoupling;
            break;
          default:
            break;
        }
        if (kind == FunctionKind::Unknown) continue;
        r.kind = kind;
        serve(r, pi, std::string(pin_label(pn)));
        // A capacitor on a regulator's own bias or reference pin (VCC, VREG, BYP)
        // keeps the converter itself running.
        if (kind == FunctionKind::Decoupling && regulators_.count(pi) &&
            !(regulator_in_.count(pi) && regulator_in_.at(pi) == n)) {
          r.variant = "bias";
          regulator_block(r, pi);
          r.rail = net(n).name;
          r.reason = "bias supply capacitor of " + r.served + " " + r.served_pins;
          r.confidence = 0.8;
          return;
        }
        if (kind == FunctionKind::SoftStartCap || kind == FunctionKind::CompensationCap) {
          regulator_block(r, pi);
        }
        // A capacitor on an IC's reference pin (an ADC's VREF+) steadies what it
        // measures against, not a supply.
        if (kind == FunctionKind::Decoupling && pn.function == PinFunction::Reference) {
          r.variant = "reference";
          r.rail = net(n).name;
          r.victims = {part(pi).ref};
          r.reason = "reference capacitor of " + r.served + " " + r.served_pins;
          r.confidence = 0.8;
          return;
        }
        if (kind == FunctionKind::Decoupling) set_rail(r, n, i);
        r.victims = {part(pi).ref};
        if (kind == FunctionKind::CrystalLoad) {
          for (int pj : net(n).parts) {
            if (pj != i && part(pj).type == "Crystal Oscillator") {
              r.victims.push_back(part(pj).ref);
              if (slow_clock(pj, r.served_pins)) r.variant = "rtc";
            }
          }
        }
        r.reason = std::string(to_key(kind)) + " on " + r.served + " " + r.served_pins;
        r.confidence = 0.85;
        return;
      }
    }
    // Crystal load capacitor: one end on a crystal, the other on ground.
    for (int n : {a, b}) {
      if (net(n).ground) continue;
      for (int pi : net(n).parts) {
        if (pi != i && part(pi).type == "Crystal Oscillator" && to_ground) {
          r.kind = FunctionKind::CrystalLoad;
          const auto clock = clock_ic_of(pi);
          if (clock) {
            serve(r, clock->first, clock->second);
            r.victims = {part(pi).ref, part(clock->first).ref};
          } else {
            serve(r, pi, "");
            r.victims = {part(pi).ref};
          }
          if (slow_clock(pi, r.served_pins)) r.variant = "rtc";
          r.reason = "load capacitor of " + part(pi).ref;
          r.confidence = 0.85;
          return;
        }
      }
    }
    // Anything else: a filter on a signal net, or a coupling capacitor between two.
    r.kind = to_ground ? FunctionKind::FilterCap : FunctionKind::CouplingCap;
    r.victims = signal_peers(i);
    if (!r.victims.empty()) {
      if (auto it = index_.find(r.victims.front()); it != index_.end()) serve(r, it->second, "");
    }
    r.rail = net(a).name;
    r.reason = std::string(to_key(r.kind)) + " on " + net(a).name;
    r.confidence = 0.5;
  }

  // A 32.768 kHz watch crystal keeps time and low-power timing; the main clock is
  // another oscillator. Told by its value or by the pins it drives (XTAL32, OSC32).
  bool slow_clock(int crystal, std::string_view pins) const {
    const std::string v = lower(part(crystal).value);
    const std::string p = lower(pins);
    return has(v, "32.768") || has(v, "32768") || has(v, "32k") || has(p, "32k") ||
           has(p, "osc32") || has(p, "xtal32") || has(p, "xin32") || has(p, "xout32") ||
           has(p, "rtc");
  }

  std::optional<std::pair<int, std::string>> clock_ic_of(int crystal) const {
    for (int n : nets_of(crystal)) {
      if (net(n).ground) continue;
      for (const auto& [pi, pin] : ic_pins_on(n, crystal)) {
        std::string pins;
        for (int m : nets_of(crystal)) {
          if (net(m).ground) continue;
          for (const auto& [pj, pn] : ic_pins_on(m, crystal)) {
            if (pj != pi) continue;
            if (!pins.empty()) pins += ", ";
            pins += std::string(pin_label(part(pj).pins[static_cast<std::size_t>(pn)]));
          }
        }
        return std::pair{pi, pins};
      }
    }
    return std::nullopt;
  }

  enum class Level { Ground, Rail };
  // A switch or transistor on net n (other than `self`) that ties it to the given level.
  bool switched_to(int n, Level level, int self) const {
    for (int pi : net(n).parts) {
      if (pi == self) continue;
      const PartInfo& q = part(pi);
      if (q.type != "Switch" && !is_transistor(q)) continue;
      if (is_transistor(q)) {
        // Only the switched terminal counts: a gate or base on the line switches nothing there.
        bool control = false;
        for (const PinInfo& pin : q.pins) {
          const std::string u = to_upper_ascii(pin.name);
          if (pin.net == n && (u == "G" || u == "B" || u == "GATE" || u == "BASE")) control = true;
        }
        if (control) continue;
      }
      for (int m : nets_of(pi)) {
        if (m == n) continue;
        if (level == Level::Ground ? net(m).ground : net(m).rail) return true;
      }
    }
    return false;
  }

  void serve(FunctionRecord& r, int pi, std::string pins) const {
    r.served = part(pi).ref;
    r.served_value = part(pi).value;
    r.served_pins = std::move(pins);
  }

  void regulator_block(FunctionRecord& r, int reg) const {
    if (!regulators_.count(reg)) return;
    if (auto out = regulator_out_.find(reg); out != regulator_out_.end()) {
      r.output_rail = net(out->second).name;
      r.rail_loads = loads_of(out->second, reg);
      r.block = r.output_rail + " regulator " + part(reg).ref;
      for (const std::string& l : r.rail_loads) {
        if (std::find(r.victims.begin(), r.victims.end(), l) == r.victims.end() &&
            r.victims.size() < 8) {
          r.victims.push_back(l);
        }
      }
    } else {
      r.block = "regulator " + part(reg).ref;
    }
    if (std::find(r.victims.begin(), r.victims.end(), part(reg).ref) == r.victims.end()) {
      r.victims.insert(r.victims.begin(), part(reg).ref);
    }
  }

  void resistor_function(int i, FunctionRecord& r) {
    const PartInfo& p = part(i);
    const std::vector<int> ns = nets_of(i);
    if (ns.size() < 2) {
      r.reason = "resistor with one connected end";
      return;
    }
    const int a = ns[0], b = ns[1];
    const auto value = ohms(p.value);
    // Feedback divider: one end on a regulator's feedback net.
    for (const auto& [reg, fb] : regulator_fb_) {
      if (fb != a && fb != b) continue;
      // A fixed-output part senses its output rail directly: no divider there.
      if (regulator_out_.count(reg) && regulator_out_.at(reg) == fb) continue;
      if (regulator_nodes_.count(fb)) continue;
      const int other = fb == a ? b : a;
      if (net(other).ground) {
        r.kind = FunctionKind::FeedbackLower;
      } else if (regulator_out_.count(reg) && regulator_out_.at(reg) == other) {
        r.kind = FunctionKind::FeedbackUpper;
      } else if (net(other).rail) {
        r.kind = FunctionKind::FeedbackUpper;
      } else {
        // The lower leg may pass through further resistors to ground.
        r.kind = FunctionKind::FeedbackLower;
      }
      r.victims.clear();
      if (value && *value == 0.0) r.variant = "link";
      serve(r, reg, "FB");
      for (const PinInfo& pin : part(reg).pins) {
        if (pin.net == fb && !pin.name.empty()) r.served_pins = pin.name;
      }
      regulator_block(r, reg);
      r.reason = std::string(to_key(r.kind)) + " of " + r.served + " " + r.served_pins;
      r.confidence = 0.9;
      return;
    }
    const bool link = value && *value == 0.0;
    // Current shunt: low value in a supply or output path, read by a sense amplifier.
    if (value && *value > 0.0 && *value < 1.0 && !net(a).ground && !net(b).ground) {
      r.kind = FunctionKind::CurrentShunt;
      for (int n : {a, b}) {
        for (int pi : net(n).parts) {
          if (pi == i) continue;
          const PartInfo& q = part(pi);
          if (q.ic) {
            for (const PinInfo& pin : q.pins) {
              if (pin.net == n && (pin.function == PinFunction::CurrentSenseP ||
                                   pin.function == PinFunction::CurrentSenseN)) {
                serve(r, pi, std::string(pin_label(pin)));
              }
            }
          }
        }
      }
      // The load behind the shunt: what its far net feeds.
      for (int n : {a, b}) {
        for (const std::string& l : loads_of(n, i)) {
          if (std::find(r.victims.begin(), r.victims.end(), l) == r.victims.end())
            r.victims.push_back(l);
        }
        for (int pi : net(n).parts) {
          const PartInfo& q = part(pi);
          if (pi != i && (q.type == "Connector" || q.family == "motor") &&
              std::find(r.victims.begin(), r.victims.end(), q.ref) == r.victims.end()) {
            r.victims.push_back(q.ref);
          }
        }
      }
      if (!r.served.empty()) add_front(r.victims, r.served);
      r.rail = net(a).name;
      r.output_rail = net(b).name;
      r.reason = "current shunt" + (r.served.empty() ? std::string() : " read by " + r.served);
      r.confidence = r.served.empty() ? 0.6 : 0.9;
      return;
    }
    // USB-C configuration channel resistor.
    for (int n : {a, b}) {
      if (!net_has(n, PinFunction::UsbCc)) continue;
      for (int pi : net(n).parts) {
        if (pi == i) continue;
        for (const PinInfo& pin : part(pi).pins) {
          if (pin.net == n && pin.function == PinFunction::UsbCc &&
              (net(a).ground || net(b).ground)) {
            r.kind = FunctionKind::CcResistor;
            serve(r, pi, std::string(pin_label(pin)));
            r.victims = {part(pi).ref};
            // What the USB port powers.
            for (const PinInfo& q : part(pi).pins) {
              if ((q.function == PinFunction::Vbus || q.function == PinFunction::SupplyIn) &&
                  q.net >= 0) {
                r.rail = net(q.net).name;
                for (const std::string& l : loads_of(q.net, pi)) {
                  if (r.victims.size() < 6) r.victims.push_back(l);
                }
                break;
              }
            }
            for (const std::string& peer : signal_peers(pi)) {
              if (r.victims.size() < 8 &&
                  std::find(r.victims.begin(), r.victims.end(), peer) == r.victims.end()) {
                r.victims.push_back(peer);
              }
            }
            r.reason = "USB-C CC resistor on " + r.served + " " + r.served_pins;
            r.confidence = 0.9;
            return;
          }
        }
      }
    }
    // LED series resistor.
    for (int n : {a, b}) {
      if (net(n).ground || net(n).rail) continue;
      for (int pi : net(n).parts) {
        const PartInfo& q = part(pi);
        if (pi != i && (q.family == "led" || q.type == "LED")) {
          r.kind = FunctionKind::LedResistor;
          serve(r, pi, "");
          r.victims = {q.ref};
          r.reason = "current limit of LED " + q.ref;
          r.confidence = 0.85;
          return;
        }
      }
    }
    // CAN termination: between CANH and CANL.
    {
      bool h = false, l = false;
      for (int n : {a, b}) {
        if (!net_has(n, PinFunction::CanH) && !net_has(n, PinFunction::CanL)) continue;
        for (const auto& [pi, pin] : ic_pins_on(n, i)) {
          const PinFunction f = part(pi).pins[static_cast<std::size_t>(pin)].function;
          h = h || (n == a && f == PinFunction::CanH) || (n == b && f == PinFunction::CanH);
          l = l || (n == a && f == PinFunction::CanL) || (n == b && f == PinFunction::CanL);
          if (f == PinFunction::CanH || f == PinFunction::CanL) serve(r, pi, "CANH/CANL");
        }
      }
      // Switched in by a jumper or switch: CANH – R – jumper – CANL.
      bool jumpered = false;
      if (h != l) {
        for (int far : {a, b}) {
          std::vector<int> others;
          for (int pi : net(far).parts) {
            if (pi != i) others.push_back(pi);
          }
          if (others.size() != 1 || part(others[0]).pins.size() != 2) continue;
          for (int m : nets_of(others[0])) {
            if (m == far) continue;
            for (const auto& [pi, pin] : ic_pins_on(m, i)) {
              const PinFunction f = part(pi).pins[static_cast<std::size_t>(pin)].function;
              jumpered = jumpered || (h && f == PinFunction::CanL) || (l && f == PinFunction::CanH);
            }
          }
        }
      }
      const std::string na = lower(net(a).name), nb = lower(net(b).name);
      if ((h && l) || jumpered || (has(na, "can") && has(nb, "can") && !link)) {
        r.kind = FunctionKind::Termination;
        r.victims = signal_peers(i, false);
        if (!r.served.empty()) add_front(r.victims, r.served);
        r.reason = "bus termination";
        r.confidence = 0.8;
        return;
      }
      r.served.clear();
      r.served_pins.clear();
    }
    // Gate resistor of a transistor.
    for (int n : {a, b}) {
      if (net(n).ground || net(n).rail) continue;
      for (const auto& [pi, pin] : net(n).pins) {
        const PartInfo& q = part(pi);
        if (pi == i || !is_transistor(q)) continue;
        const std::string name = lower(q.pins[static_cast<std::size_t>(pin)].name);
        if ((name == "g" || name == "b" || name == "gate" || name == "base") && !net(a).ground &&
            !net(b).ground) {
          r.kind = FunctionKind::GateResistor;
          serve(r, pi, q.pins[static_cast<std::size_t>(pin)].name);
          r.victims = {q.ref};
          r.reason = "drive resistor of " + q.ref;
          r.confidence = 0.75;
          return;
        }
      }
    }
    // The resistor that holds a reverse-polarity FET's gate to ground keeps it on.
    if (gate_hold_resistor(i, a, b, r)) return;
    // The resistor between a rail and a shunt clamp's collector / drain limits the
    // clamp current.
    if (clamp_ballast_resistor(i, a, b, r)) return;
    // RC filter in an IC's supply: the far node holds only that IC's supply pins and
    // capacitors.
    if (supply_filter_resistor(i, a, b, r)) return;
    // Divider into a measuring or comparing input: two resistors meet on a node that
    // only an IC input (and perhaps a filter capacitor) reads, one leg to ground.
    if (sense_divider(i, a, b, r)) return;
    // Pull-up / pull-down / setting resistor: one end on a rail or ground, the other on a pin.
    const bool a_fixed = net(a).rail || net(a).ground;
    const bool b_fixed = net(b).rail || net(b).ground;
    if (a_fixed != b_fixed) {
      const int fixed = a_fixed ? a : b;
      const int sig = a_fixed ? b : a;
      std::optional<std::pair<int, int>> pick;
      int best_rank = 100;
      for (const auto& [pi, pin] : ic_pins_on(sig, i)) {
        const PinFunction f = part(pi).pins[static_cast<std::size_t>(pin)].function;
        int rank = 50;
        switch (f) {
          case PinFunction::Reset:
            rank = 0;
            break;
          case PinFunction::Enable:
            rank = 1;
            break;
          case PinFunction::BootMode:
            rank = 2;
            break;
          case PinFunction::I2cScl:
          case PinFunction::I2cSda:
            rank = 3;
            break;
          default:
            rank = 10;
        }
        if (rank < best_rank) {
          best_rank = rank;
          pick = std::pair{pi, pin};
        }
      }
      const bool up = net(fixed).rail;
      if (pick) {
        PinInfo pn = part(pick->first).pins[static_cast<std::size_t>(pick->second)];
        // A port pin (PB6) says what it does through the name of its net (I2C_SCL).
        if (pn.function == PinFunction::Gpio || pn.function == PinFunction::Unknown) {
          std::string name = net(sig).name;
          if (auto slash = name.rfind('/'); slash != std::string::npos)
            name = name.substr(slash + 1);
          const PinFunction by_net = k_.pins().classify(name, PinType::UNKNOWN);
          if (by_net == PinFunction::I2cScl || by_net == PinFunction::I2cSda ||
              by_net == PinFunction::Reset || by_net == PinFunction::Enable ||
              by_net == PinFunction::BootMode) {
            pn.function = by_net;
          }
        }
        serve(r, pick->first, std::string(pin_label(pn)));
        r.kind = up ? FunctionKind::PullUp : FunctionKind::PullDown;
        if (!up && pn.function != PinFunction::Reset && pn.function != PinFunction::Enable &&
            pn.function != PinFunction::BootMode && pn.function != PinFunction::Gpio &&
            pn.function != PinFunction::I2cScl && pn.function != PinFunction::I2cSda &&
            pn.function != PinFunction::Uart && pn.function != PinFunction::Spi &&
            pn.function != PinFunction::GateHigh && pn.function != PinFunction::GateLow &&
            pn.type != PinType::INPUT && pn.type != PinType::BIDIRECTIONAL) {
          r.kind = FunctionKind::SettingResistor;
        }
        // A resistor from a current-setting pin (PROG, ISET, ILIM) to ground sets a current.
        if (!up && pn.function == PinFunction::CurrentSenseP)
          r.kind = FunctionKind::SettingResistor;
        r.rail = net(up ? fixed : sig).name;
        r.victims = {part(pick->first).ref};
        if (pn.function == PinFunction::I2cScl || pn.function == PinFunction::I2cSda) {
          for (const auto& [pj, pin2] : ic_pins_on(sig, i)) {
            if (std::find(r.victims.begin(), r.victims.end(), part(pj).ref) == r.victims.end()) {
              r.victims.push_back(part(pj).ref);
            }
          }
        }
        if (pn.function == PinFunction::Enable && regulators_.count(pick->first)) {
          regulator_block(r, pick->first);
        }
        r.switched = switched_to(sig, up ? Level::Ground : Level::Rail, i);
        if (pn.function != PinFunction::I2cScl && pn.function != PinFunction::I2cSda &&
            pn.function != PinFunction::Reset) {
          for (const auto& [pj, pin2] : ic_pins_on(sig, i)) {
            if (pj == pick->first) continue;
            const PinInfo& other = part(pj).pins[static_cast<std::size_t>(pin2)];
            if (other.function == PinFunction::Gpio || other.type == PinType::OUTPUT ||
                other.type == PinType::BIDIRECTIONAL || other.type == PinType::TRI_STATE) {
              r.driven = true;
            }
          }
        }
        r.reason =
            std::string(up ? "pull-up" : "pull-down") + " of " + r.served + " " + r.served_pins;
        if (r.switched) r.reason += " (switched to the other level)";
        if (r.driven) r.reason += " (line driven by another IC)";
        r.confidence = 0.8;
        r.variant = pin_variant(pn.function);
        return;
      }
      // A pull-up/down of a line that reaches an IC through a connector or transistor.
      r.kind = up ? FunctionKind::PullUp : FunctionKind::PullDown;
      r.rail = net(up ? fixed : sig).name;
      r.victims = signal_peers(i);
      if (!r.victims.empty()) {
        if (auto it = index_.find(r.victims.front()); it != index_.end())
          serve(r, it->second, net(sig).name);
      }
      if (net(sig).rail || net(fixed).rail) {
        // Rail to ground: a bleeder or load resistor.
        if (net(a).rail && net(b).ground) {
          r.kind = FunctionKind::Bleeder;
          set_rail(r, a, i);
          r.victims = signal_peers(i);
          for (const std::string& l : r.rail_loads) r.victims.push_back(l);
        }
      }
      r.reason = std::string(up ? "pull-up" : "pull-down") + " on " + net(sig).name;
      r.confidence = 0.5;
      return;
    }
    if (net(a).rail && net(b).ground) {
      r.kind = FunctionKind::Bleeder;
      set_rail(r, a, i);
      r.victims = r.rail_loads;
      for (int pi : net(a).parts) {
        if (pi != i && is_transistor(part(pi))) add_front(r.victims, part(pi).ref);
      }
      r.reason = "bleeder / load across " + r.rail;
      r.confidence = 0.5;
      return;
    }
    // Series resistor or link between two signal nets (or two rails).
    r.kind = link ? FunctionKind::Link : FunctionKind::SeriesResistor;
    r.victims = signal_peers(i, false);
    // Between a connector and an IC, the IC side is the one that loses the signal.
    {
      auto side_has_connector = [&](int n) {
        if (net(n).rail || net(n).ground) return false;
        for (int pi : net(n).parts) {
          if (pi != i && part(pi).type == "Connector") return true;
        }
        return false;
      };
      auto side_ics = [&](int n) {
        std::vector<std::string> out;
        if (net(n).rail || net(n).ground) return out;
        for (int pi : net(n).parts) {
          const PartInfo& q = part(pi);
          if (pi != i && (q.ic || is_transistor(q))) out.push_back(q.ref);
        }
        return out;
      };
      // Between an IC output and the inputs it drives, the receiving side loses it.
      auto side_drives = [&](int n) {
        if (net(n).rail || net(n).ground) return false;
        for (const auto& [pi, pin] : ic_pins_on(n, i)) {
          const PinType t = part(pi).pins[static_cast<std::size_t>(pin)].type;
          if (t == PinType::OUTPUT || t == PinType::TRI_STATE || t == PinType::POWER_OUT)
            return true;
        }
        return false;
      };
      const bool ca = side_has_connector(a), cb = side_has_connector(b);
      int far_net = kNone;
      if (ca != cb) {
        far_net = ca ? b : a;
      } else if (const bool da = side_drives(a), db = side_drives(b); da != db) {
        far_net = da ? b : a;
      }
      if (far_net != kNone) {
        std::vector<std::string> far = side_ics(far_net);
        if (!far.empty()) r.victims = far;
        for (const auto& [pi, pin] : ic_pins_on(far_net, i)) {
          serve(r, pi, std::string(pin_label(part(pi).pins[static_cast<std::size_t>(pin)])));
          break;
        }
      }
    }
    // A link on a signal line carries no load current worth rating.
    if (link && !net(a).rail && !net(b).rail && !net(a).ground && !net(b).ground)
      r.variant = "signal";
    if (net(a).rail || net(b).rail) {
      for (int n : {a, b}) {
        for (const std::string& l : loads_of(n, i)) {
          if (std::find(r.victims.begin(), r.victims.end(), l) == r.victims.end())
            r.victims.push_back(l);
        }
      }
    }
    for (int n : {a, b}) {
      if (!r.served.empty()) break;
      for (const auto& [pi, pin] : ic_pins_on(n, i)) {
        serve(r, pi, std::string(pin_label(part(pi).pins[static_cast<std::size_t>(pin)])));
        break;
      }
    }
    r.rail = net(a).name;
    r.output_rail = net(b).name;
    r.reason = std::string(link ? "link" : "series resistor") + " between " + net(a).name +
               " and " + net(b).name;
    r.confidence = 0.6;
  }

  bool gate_hold_resistor(int i, int a, int b, FunctionRecord& r) const {
    for (int n : {a, b}) {
      const int other = n == a ? b : a;
      if (net(n).ground || !net(other).ground) continue;
      for (const auto& [pi, pin] : net(n).pins) {
        const PartInfo& q = part(pi);
        if (pi == i || !is_transistor(q) || !is_gate(q, q.pins[static_cast<std::size_t>(pin)]))
          continue;
        const bool in_path = std::any_of(upstream_.begin(), upstream_.end(),
                                         [&](const auto& up) { return up.second.second == pi; });
        if (!in_path || !gate_held_on(pi)) continue;
        r.kind = FunctionKind::GateResistor;
        r.variant = "hold_on";
        serve(r, pi, q.pins[static_cast<std::size_t>(pin)].name);
        r.victims = {q.ref};
        for (const auto& [to, via] : upstream_) {
          if (via.second != pi) continue;
          r.output_rail = net(to).name;
          for (const std::string& l : loads_of(to, i)) {
            if (std::find(r.victims.begin(), r.victims.end(), l) == r.victims.end())
              r.victims.push_back(l);
          }
        }
        r.reason = "holds the gate of " + q.ref + " on (reverse-polarity protection)";
        r.confidence = 0.75;
        return true;
      }
    }
    return false;
  }

  bool clamp_ballast_resistor(int i, int a, int b, FunctionRecord& r) const {
    for (int n : {a, b}) {
      const int from = n == a ? b : a;
      if (net(n).ground || net(n).rail || !net(from).rail) continue;
      for (const auto& [pi, pin] : net(n).pins) {
        const PartInfo& q = part(pi);
        if (pi == i || !is_transistor(q) || is_gate(q, q.pins[static_cast<std::size_t>(pin)]))
          continue;
        if (shunt_clamp_rail(pi) != from) continue;
        r.kind = FunctionKind::RailProtection;
        r.variant = "ballast";
        serve(r, pi, "");
        set_rail(r, from, i);
        r.victims = r.rail_loads;
        add_front(r.victims, q.ref);
        r.reason = "ballast resistor of the " + r.rail + " clamp " + q.ref;
        r.confidence = 0.75;
        return true;
      }
    }
    return false;
  }

  bool supply_filter_resistor(int i, int a, int b, FunctionRecord& r) const {
    const auto own = ohms(part(i).value);
    if (!own || *own < 1.0 || *own > 10000.0) return false;
    for (int node : {a, b}) {
      const int from = node == a ? b : a;
      if (net(from).ground || net(node).ground) continue;
      int supplied = kNone, caps = 0;
      std::string pins;
      bool other = false;
      for (const auto& [pi, pin] : net(node).pins) {
        if (pi == i) continue;
        const PartInfo& q = part(pi);
        if (is_capacitor(q)) {
          ++caps;
          continue;
        }
        const PinInfo& pn = q.pins[static_cast<std::size_t>(pin)];
        if (!q.ic || !is_supply_pin(pn) || (supplied != kNone && supplied != pi)) {
          other = true;
          break;
        }
        supplied = pi;
        if (!pins.empty()) pins += ", ";
        pins += std::string(pin_label(pn));
      }
      if (other || supplied == kNone || caps == 0) continue;
      r.kind = FunctionKind::SeriesResistor;
      r.variant = "supply_filter";
      serve(r, supplied, pins);
      r.rail = net(from).name;
      r.output_rail = net(node).name;
      r.victims = {part(supplied).ref};
      r.reason = "RC supply filter of " + r.served + " " + pins + " from " + r.rail;
      r.confidence = 0.8;
      return true;
    }
    return false;
  }

  bool sense_divider(int i, int a, int b, FunctionRecord& r) const {
    const auto own = ohms(part(i).value);
    if (!own || *own < 100.0) return false;
    for (int node : {a, b}) {
      if (net(node).ground) continue;
      const int far = node == a ? b : a;
      int partner = kNone;
      bool other_parts = false;
      for (int pi : net(node).parts) {
        if (pi == i) continue;
        const PartInfo& q = part(pi);
        if (q.ic) continue;
        if (is_capacitor(q) || q.type == "Test Point") continue;
        const auto q_ohms = is_resistor(q) ? ohms(q.value) : std::nullopt;
        if (q_ohms && *q_ohms >= 100.0 && partner == kNone) {
          partner = pi;
          continue;
        }
        other_parts = true;
        break;
      }
      if (other_parts || partner == kNone) continue;
      int partner_far = kNone;
      for (int m : nets_of(partner)) {
        if (m != node) partner_far = m;
      }
      if (partner_far == kNone) continue;
      // One leg to ground, the other from a supplied or measured net.
      const bool lower = net(far).ground;
      if (lower == net(partner_far).ground) continue;
      const int top = lower ? partner_far : far;
      if (net(top).ground) continue;
      std::optional<std::pair<int, int>> reader;
      for (const auto& [pi, pin] : ic_pins_on(node, i)) {
        const PinInfo& pn = part(pi).pins[static_cast<std::size_t>(pin)];
        switch (pn.function) {
          case PinFunction::AnalogIn:
          case PinFunction::Gpio:
          case PinFunction::Reference:
            break;
          case PinFunction::Unknown:
            if (pn.type != PinType::INPUT && pn.type != PinType::PASSIVE &&
                pn.type != PinType::BIDIRECTIONAL && pn.type != PinType::UNKNOWN)
              return false;
            break;
          default:
            return false;
        }
        if (!reader) reader = std::pair{pi, pin};
      }
      if (!reader) continue;
      const PinInfo& pn = part(reader->first).pins[static_cast<std::size_t>(reader->second)];
      r.kind = FunctionKind::SenseDivider;
      r.variant = lower ? "lower" : "upper";
      serve(r, reader->first, std::string(pin_label(pn)));
      r.rail = net(top).name;
      r.victims = {part(reader->first).ref};
      r.reason = std::string("divider ") + (lower ? "lower" : "upper") + " leg of " + r.rail +
                 " read by " + r.served + " " + r.served_pins;
      r.confidence = 0.75;
      return true;
    }
    return false;
  }

  static std::string pin_variant(PinFunction f) {
    switch (f) {
      case PinFunction::Reset:
        return "reset";
      case PinFunction::Enable:
        return "enable";
      case PinFunction::BootMode:
        return "boot";
      case PinFunction::I2cScl:
      case PinFunction::I2cSda:
        return "i2c";
      default:
        return "";
    }
  }

  void magnetic_function(int i, FunctionRecord& r) {
    const std::vector<int> ns = nets_of(i);
    for (const auto& [reg, sw] : regulator_sw_) {
      if (std::find(ns.begin(), ns.end(), sw) == ns.end()) continue;
      r.kind = FunctionKind::ConverterInductor;
      serve(r, reg, "SW");
      regulator_block(r, reg);
      r.reason = "inductor of converter " + r.served;
      r.confidence = 0.9;
      return;
    }
    if (ns.size() >= 2 && (net(ns[0]).rail || net(ns[1]).rail)) {
      r.kind = FunctionKind::SupplyFilter;
      r.rail = net(ns[0]).name;
      r.output_rail = net(ns[1]).name;
      for (int n : ns) {
        if (upstream_.count(n) && upstream_.at(n).second == i) {
          r.output_rail = net(n).name;
          r.rail = net(upstream_.at(n).first).name;
          r.victims = loads_of(n, i);
          r.rail_source = source_name(upstream_.at(n).first);
        }
      }
      if (r.victims.empty()) {
        for (int n : ns) {
          for (const std::string& l : loads_of(n, i)) r.victims.push_back(l);
        }
      }
      r.rail_loads = r.victims;
      r.reason = "supply filter " + r.rail + " -> " + r.output_rail;
      r.confidence = 0.7;
      return;
    }
    r.kind = FunctionKind::SignalFilter;
    r.victims = signal_peers(i, false);
    r.reason = "signal filter";
    r.confidence = 0.5;
  }

  static bool is_data_in(std::string_view name) {
    const std::string u = to_upper_ascii(name);
    return u == "DIN" || u == "DI" || u == "SDI" || u == "DATA_IN";
  }
  static bool is_data_out(std::string_view name) {
    const std::string u = to_upper_ascii(name);
    return u == "DOUT" || u == "DO" || u == "SDO" || u == "DATA_OUT";
  }

  // An addressable LED (data in, data out, supply): the LEDs after it in the chain
  // depend on the data it passes on.
  bool smart_led_function(int i, FunctionRecord& r) {
    const PartInfo& p = part(i);
    int out = kNone;
    bool in = false;
    for (const PinInfo& pin : p.pins) {
      if (is_data_in(pin.name)) in = true;
      if (is_data_out(pin.name) && pin.net >= 0) out = pin.net;
      if (pin.net >= 0 && !net(pin.net).ground && (is_supply_pin(pin) || net(pin.net).rail) &&
          r.rail.empty()) {
        set_rail(r, pin.net, i);
      }
    }
    if (!in) return false;
    r.kind = FunctionKind::SmartLed;
    std::set<int> seen{i};
    for (int hop = 0; out != kNone && hop < 64; ++hop) {
      int next = kNone, next_out = kNone;
      for (const auto& [pi, pin] : net(out).pins) {
        if (seen.count(pi)) continue;
        const PinInfo& pn = part(pi).pins[static_cast<std::size_t>(pin)];
        if (!is_data_in(pn.name)) continue;
        next = pi;
        for (const PinInfo& q : part(pi).pins) {
          if (is_data_out(q.name) && q.net >= 0) next_out = q.net;
        }
        break;
      }
      if (next == kNone) break;
      seen.insert(next);
      r.victims.push_back(part(next).ref);
      out = next_out;
    }
    if (r.victims.empty()) r.variant = "end";
    r.reason = "addressable LED, " + std::to_string(r.victims.size()) + " after it in the chain";
    r.confidence = 0.8;
    return true;
  }

  void led_function(int i, FunctionRecord& r) {
    if (smart_led_function(i, r)) return;
    r.kind = FunctionKind::Indicator;
    // What it indicates: the IC pin or rail that drives it.
    for (int n : nets_of(i)) {
      if (net(n).ground) continue;
      for (const auto& [pi, pin] : ic_pins_on(n, i)) {
        serve(r, pi, std::string(pin_label(part(pi).pins[static_cast<std::size_t>(pin)])));
      }
    }
    r.reason = "indicator LED";
    r.confidence = 0.8;
  }

  // TVS, ESD arrays and zeners: a line clamp or a rail clamp.
  void protection_function(int i, FunctionRecord& r) {
    // A zener in the threshold chain of a shunt clamp sets where the clamp acts.
    if (has(part(i).type, "Zener")) {
      if (const int clamp = clamp_threshold_of(i); clamp != kNone) {
        r.kind = FunctionKind::RailProtection;
        r.variant = "threshold";
        serve(r, clamp, gate_pin_name(clamp));
        set_rail(r, shunt_clamp_rail(clamp), i);
        r.victims = r.rail_loads;
        add_front(r.victims, part(clamp).ref);
        r.reason = "threshold zener of the " + r.rail + " clamp " + part(clamp).ref;
        r.confidence = 0.75;
        return;
      }
    }
    // A zener between a transistor's gate and its source clamps the gate voltage.
    if (has(part(i).type, "Zener") && nets_of(i).size() == 2) {
      const std::vector<int> ns = nets_of(i);
      for (const auto& [pi, pin] : net(ns[0]).pins) {
        const PartInfo& q = part(pi);
        if (pi == i || !is_transistor(q)) continue;
        const bool gate_first = is_gate(q, q.pins[static_cast<std::size_t>(pin)]);
        const int gate = gate_first ? ns[0] : ns[1];
        const int other = gate_first ? ns[1] : ns[0];
        bool gate_pin = false, source_pin = false;
        for (const PinInfo& qp : q.pins) {
          if (qp.net == gate && is_gate(q, qp)) gate_pin = true;
          const std::string name = lower(qp.name);
          if (qp.net == other && !is_gate(q, qp) && (name.starts_with("s") || name == "e"))
            source_pin = true;
        }
        if (!gate_pin || !source_pin) continue;
        r.kind = FunctionKind::ClampDiode;
        r.variant = "gate";
        serve(r, pi, gate_pin_name(pi));
        r.rail = net(gate).name;
        r.victims = {q.ref};
        r.reason = "gate-source clamp of " + q.ref;
        r.confidence = 0.8;
        return;
      }
    }
    std::vector<int> lines;
    for (int n : nets_of(i)) {
      if (!net(n).ground) lines.push_back(n);
    }
    bool rail = !lines.empty();
    for (int n : lines) rail = rail && net(n).rail;
    if (rail && lines.size() == 1) {
      r.kind = FunctionKind::RailProtection;
      set_rail(r, lines.front(), i);
      r.victims = r.rail_loads;
      if (!r.rail_source.empty()) r.victims.push_back(r.rail_source);
      r.reason = "clamp on " + r.rail;
      r.confidence = 0.8;
      return;
    }
    r.kind = FunctionKind::LineProtection;
    std::string signals;
    for (int n : lines) {
      if (net(n).rail) continue;
      if (!signals.empty()) signals += ", ";
      signals += net(n).name;
      for (const auto& [pi, pin] : ic_pins_on(n, i)) {
        if (part(pi).type == "TVS/ESD Protection") continue;
        if (std::find(r.victims.begin(), r.victims.end(), part(pi).ref) == r.victims.end()) {
          r.victims.push_back(part(pi).ref);
        }
      }
    }
    // Lines that reach the IC through a series resistor.
    if (r.victims.empty()) r.victims = signal_peers(i);
    if (!r.victims.empty()) {
      if (auto it = index_.find(r.victims.front()); it != index_.end()) serve(r, it->second, "");
    }
    // The data lines of the port that is the product's only supply input (a
    // USB-powered device): losing them loses the product's use, not a side interface.
    for (int n : lines) {
      if (net(n).rail) continue;  // a clamp on the supply itself protects no port
      for (int pi : net(n).parts) {
        if (part(pi).type != "Connector" || !supply_input(pi)) continue;
        bool only = true;
        for (int c = 0; c < static_cast<int>(parts_.size()) && only; ++c) {
          only = c == pi || part(c).type != "Connector" || !supply_input(c);
        }
        if (only) r.variant = "main_port";
      }
    }
    r.rail = signals;
    r.reason = "clamps " + (signals.empty() ? std::string("its lines") : signals);
    r.confidence = 0.75;
  }

  void diode_function(int i, FunctionRecord& r) {
    const std::vector<int> ns = nets_of(i);
    if (ns.size() < 2) {
      r.reason = "diode with one connected end";
      return;
    }
    const int a = ns[0], b = ns[1];
    if (net(b).ground && net(a).rail) {
      r.kind = FunctionKind::ClampDiode;
      set_rail(r, a, i);
      r.victims = r.rail_loads;
      r.reason = "clamp across " + r.rail;
      r.confidence = 0.7;
      return;
    }
    // The diode of a charge pump or an external bootstrap supply.
    if (const auto pump = pump_pin_near(i)) {
      const auto [pi, pin] = *pump;
      r.kind = FunctionKind::Bootstrap;
      serve(r, pi, std::string(pin_label(part(pi).pins[static_cast<std::size_t>(pin)])));
      regulator_block(r, pi);
      if (!regulators_.count(pi)) {
        r.variant = "charge_pump";
        r.victims = driven_loads(pi);
        if (r.victims.empty()) r.victims = {part(pi).ref};
      }
      r.reason = "charge-pump or bootstrap diode of " + r.served + " " + r.served_pins;
      r.confidence = 0.8;
      return;
    }
    // Across a coil (relay or inductor load): flyback.
    for (int n : {a, b}) {
      for (int pi : net(n).parts) {
        const PartInfo& q = part(pi);
        if (pi != i && (q.family == "relay" || q.type == "Relay" || q.family == "motor")) {
          r.kind = FunctionKind::Flyback;
          serve(r, pi, "");
          r.victims = {q.ref};
          for (int m : {a, b}) {
            for (int pj : net(m).parts) {
              if (pj != i && is_transistor(part(pj))) r.victims.push_back(part(pj).ref);
            }
          }
          r.reason = "flyback diode of " + q.ref;
          r.confidence = 0.8;
          return;
        }
      }
    }
    if (upstream_.count(a) && upstream_.at(a).second == i) {
      series_supply(i, r, upstream_.at(a).first, a);
      return;
    }
    if (upstream_.count(b) && upstream_.at(b).second == i) {
      series_supply(i, r, upstream_.at(b).first, b);
      return;
    }
    if (net(a).rail && net(b).rail) {
      // Current flows from anode to cathode.
      const int k = cathode_net(i);
      if (k == a) {
        series_supply(i, r, b, a);
      } else {
        series_supply(i, r, a, b);
      }
      return;
    }
    r.kind = FunctionKind::SignalFilter;
    r.victims = signal_peers(i);
    r.reason = "diode on signal lines";
    r.confidence = 0.4;
  }

  // The net of a diode's cathode (pin "K", or pin 1 of a two-pin symbol), or kNone.
  int cathode_net(int i) const {
    const PartInfo& p = part(i);
    for (const PinInfo& pin : p.pins) {
      const std::string name = lower(pin.name);
      if (name == "k" || name == "c" || name == "cathode") return pin.net;
    }
    for (const PinInfo& pin : p.pins) {
      if (pin.number == "1" && p.pins.size() == 2) return pin.net;
    }
    return kNone;
  }

  // Another path feeds rail n besides `self` for sure: a diode OR-ed from another
  // rail, or a battery (directly or through a transistor). A second regulator or a
  // header on the rail is not counted: which of two is the backup cannot be told from
  // the circuit, so the loss is rated as if the rail had one source.
  // A regulator sharing its output rail with another: a linear one beside a
  // switching converter is the keep-alive or backup supply; two alike back each other.
  bool backup_regulator(int i) const {
    const auto out = regulator_out_.find(i);
    if (out == regulator_out_.end()) return false;
    for (const auto& [j, n] : regulator_out_) {
      if (j == i || n != out->second) continue;
      const std::string& mine = part(i).type;
      const std::string& other = part(j).type;
      if (mine == other || (has(mine, "LDO") && !has(other, "LDO"))) return true;
    }
    return false;
  }

  bool fed_elsewhere(int n, int self) const {
    if (n < 0 || !net(n).rail) return false;
    auto battery_source = [&](int m) {
      for (int pi : net(m).parts) {
        if (pi != self && part(pi).family == "battery") return true;
      }
      return false;
    };
    if (battery_source(n)) return true;
    for (int pi : net(n).parts) {
      if (pi == self) continue;
      const PartInfo& q = part(pi);
      if (q.type == "Diode" && cathode_net(pi) == n) {
        for (int m : nets_of(pi)) {
          if (m != n && net(m).rail) return true;
        }
      }
      if (is_transistor(q)) {
        for (int m : nets_of(pi)) {
          if (m != n && !net(m).ground && battery_source(m)) return true;
        }
      }
    }
    return false;
  }

  void series_supply(int i, FunctionRecord& r, int from, int to) const {
    r.redundant = fed_elsewhere(to, i);
    r.kind = FunctionKind::SupplyDiode;
    r.rail = net(from).name;
    r.output_rail = net(to).name;
    r.rail_source = source_name(from);
    r.victims = loads_of(to, i);
    r.rail_loads = r.victims;
    r.reason = "series supply diode " + r.rail + " -> " + r.output_rail;
    r.confidence = 0.75;
  }

  void crystal_function(int i, FunctionRecord& r) {
    r.kind = FunctionKind::Crystal;
    if (auto clock = clock_ic_of(i)) {
      serve(r, clock->first, clock->second);
      r.victims = {part(clock->first).ref};
      if (slow_clock(i, r.served_pins)) r.variant = "rtc";
      r.reason = "clock of " + r.served + " (" + r.served_pins + ")";
      r.confidence = 0.9;
    } else {
      r.victims = signal_peers(i);
      if (slow_clock(i, "")) r.variant = "rtc";
      r.reason = "clock source";
      r.confidence = 0.5;
    }
  }

  void fuse_function(int i, FunctionRecord& r) {
    r.kind = FunctionKind::Fuse;
    for (int n : nets_of(i)) {
      if (upstream_.count(n) && upstream_.at(n).second == i) {
        r.rail = net(upstream_.at(n).first).name;
        r.output_rail = net(n).name;
        r.rail_source = source_name(upstream_.at(n).first);
        r.victims = loads_of(n, i);
      }
    }
    if (r.victims.empty()) {
      for (int n : nets_of(i)) {
        if (net(n).ground) continue;
        for (const std::string& l : loads_of(n, i)) r.victims.push_back(l);
        for (int pi : net(n).parts) {
          if (pi != i && is_transistor(part(pi))) r.victims.push_back(part(pi).ref);
        }
      }
    }
    r.rail_loads = r.victims;
    r.reason = "fuse " + r.rail + " -> " + r.output_rail;
    r.confidence = 0.8;
  }

  // A supply-path transistor whose gate nothing drives: it is held on through a
  // resistor (or directly) to ground, so it only conducts with the supply the right
  // way round — reverse-polarity protection.
  bool gate_held_on(int i) const {
    const PartInfo& p = part(i);
    bool held = false;
    for (const PinInfo& pin : p.pins) {
      if (pin.net < 0 || !is_gate(p, pin)) continue;
      if (net(pin.net).ground) {
        held = true;
        continue;
      }
      for (int pi : net(pin.net).parts) {
        if (pi == i) continue;
        const PartInfo& q = part(pi);
        if (q.ic || is_transistor(q) || q.type == "Connector" || q.type == "Switch") return false;
        if (!is_resistor(q)) continue;
        for (int m : nets_of(pi)) {
          if (m == pin.net) continue;
          if (net(m).ground) {
            held = true;
          } else if (std::none_of(p.pins.begin(), p.pins.end(),
                                  [&](const PinInfo& own) { return own.net == m; })) {
            return false;  // driven from another net (a power-mux gate on VBUS)
          }
        }
      }
    }
    return held;
  }

  std::string gate_pin_name(int t) const {
    for (const PinInfo& pin : part(t).pins) {
      if (is_gate(part(t), pin)) return std::string(pin_label(pin));
    }
    return {};
  }

  // The rail a transistor shunts to ground (a clamp or crowbar), or kNone.
  int shunt_clamp_rail(int i) const {
    const PartInfo& p = part(i);
    int grounded = 0, rail = kNone;
    for (const PinInfo& pin : p.pins) {
      if (pin.net < 0) continue;
      if (is_gate(p, pin)) continue;
      if (net(pin.net).ground) {
        ++grounded;
        continue;
      }
      if (net(pin.net).rail) {
        rail = pin.net;
        continue;
      }
      for (int pi : net(pin.net).parts) {
        const PartInfo& q = part(pi);
        const auto r_ohms = is_resistor(q) ? ohms(q.value) : std::nullopt;
        if (pi == i || !r_ohms || *r_ohms > 10.0) continue;
        for (int m : nets_of(pi)) {
          if (m != pin.net && net(m).rail) rail = m;
        }
      }
    }
    return grounded > 0 ? rail : kNone;
  }

  // The shunt-clamp transistor whose base or gate a zener chain drives (zeners and
  // resistors in series from the rail), or kNone.
  int clamp_threshold_of(int i) const {
    std::vector<int> frontier, seen_parts{i};
    for (int n : nets_of(i)) {
      if (!net(n).ground && !net(n).rail) frontier.push_back(n);
    }
    std::vector<int> seen_nets = frontier;
    for (int depth = 0; depth < 4 && !frontier.empty(); ++depth) {
      std::vector<int> next;
      for (int n : frontier) {
        for (const auto& [pi, pin] : net(n).pins) {
          const PartInfo& q = part(pi);
          if (is_transistor(q) && is_gate(q, q.pins[static_cast<std::size_t>(pin)]) &&
              shunt_clamp_rail(pi) != kNone)
            return pi;
          if (std::find(seen_parts.begin(), seen_parts.end(), pi) != seen_parts.end()) continue;
          if (q.pins.size() != 2 || !(is_resistor(q) || has(q.type, "Zener"))) continue;
          seen_parts.push_back(pi);
          for (int m : nets_of(pi)) {
            if (net(m).ground || net(m).rail ||
                std::find(seen_nets.begin(), seen_nets.end(), m) != seen_nets.end())
              continue;
            seen_nets.push_back(m);
            next.push_back(m);
          }
        }
      }
      frontier = std::move(next);
    }
    return kNone;
  }

  void transistor_function(int i, FunctionRecord& r) {
    const PartInfo& p = part(i);
    // A shunt across a rail (emitter / source on ground, collector / drain on the
    // rail directly or through a small resistor) is a clamp or crowbar.
    {
      const int rail = shunt_clamp_rail(i);
      if (rail != kNone) {
        r.kind = FunctionKind::RailProtection;
        set_rail(r, rail, i);
        r.victims = r.rail_loads;
        if (!r.rail_source.empty()) r.victims.push_back(r.rail_source);
        r.reason = "shunt clamp across " + r.rail;
        r.confidence = 0.6;
        return;
      }
    }
    r.kind = FunctionKind::LoadSwitch;
    // A power-path switch the supply was traced through: its loads are those of the
    // nets it feeds, not of the side it is fed from.
    std::vector<int> fed;
    for (const auto& [to, via] : upstream_) {
      if (via.second == i) fed.push_back(to);
    }
    std::sort(fed.begin(), fed.end());
    if (!fed.empty()) {
      for (const PinInfo& pin : p.pins) {
        if (pin.net < 0 || !is_gate(p, pin)) continue;
        for (const auto& [pi, pn] : ic_pins_on(pin.net, i)) {
          serve(r, pi, std::string(pin_label(part(pi).pins[static_cast<std::size_t>(pn)])));
        }
      }
      for (int n : fed) {
        if (r.output_rail.empty()) r.output_rail = net(n).name;
        for (const std::string& l : loads_of(n, i)) {
          if (std::find(r.victims.begin(), r.victims.end(), l) == r.victims.end())
            r.victims.push_back(l);
        }
      }
      r.rail_loads = r.victims;
      r.redundant = std::all_of(fed.begin(), fed.end(), [&](int n) { return fed_elsewhere(n, i); });
      // A path that only feeds a backup regulator is itself the backup.
      if (!r.redundant && !r.victims.empty()) {
        r.redundant = std::all_of(r.victims.begin(), r.victims.end(), [&](const std::string& v) {
          const auto it = index_.find(v);
          return it != index_.end() && regulators_.count(it->second) &&
                 backup_regulator(it->second);
        });
      }
      supply_passes(i, r.variant);
      if (r.variant.empty() && gate_held_on(i)) r.variant = "reverse_polarity";
      if (r.victims.empty()) r.victims = signal_peers(i);
      r.reason = "power-path switch of " + list_references(r.victims);
      r.confidence = 0.6;
      return;
    }
    // The load is on the drain / collector (or on both power terminals of a switch).
    for (const PinInfo& pin : p.pins) {
      if (pin.net < 0 || net(pin.net).ground) continue;
      const std::string name = lower(pin.name);
      if (is_gate(p, pin)) {
        for (const auto& [pi, pn] : ic_pins_on(pin.net, i)) {
          serve(r, pi, std::string(pin_label(part(pi).pins[static_cast<std::size_t>(pn)])));
        }
        continue;
      }
      for (int pi : net(pin.net).parts) {
        const PartInfo& q = part(pi);
        if (pi == i) continue;
        if (q.family == "relay" || q.type == "Relay" || q.family == "led" || q.type == "LED" ||
            q.family == "motor") {
          if (std::find(r.victims.begin(), r.victims.end(), q.ref) == r.victims.end()) {
            r.victims.push_back(q.ref);
          }
        }
      }
      // The load side is the drain / collector; a source / emitter only feeds it.
      const bool load_side = name.starts_with("d") || name == "c" || name == "collector";
      if (!load_side) continue;
      for (const std::string& l : loads_of(pin.net, i)) {
        if (std::find(r.victims.begin(), r.victims.end(), l) == r.victims.end())
          r.victims.push_back(l);
      }
      if (!net(pin.net).ground) {
        r.output_rail = net(pin.net).name;
        r.rail_loads = loads_of(pin.net, i);
      }
    }
    // A transistor between two rails (a power-path or reverse-battery switch) serves
    // both: current may flow either way through it or its body diode.
    std::vector<int> power_nets;
    for (const PinInfo& pin : p.pins) {
      if (!is_gate(p, pin) && pin.net >= 0 && net(pin.net).rail &&
          std::find(power_nets.begin(), power_nets.end(), pin.net) == power_nets.end())
        power_nets.push_back(pin.net);
    }
    if (power_nets.size() == 2) {
      for (int n : power_nets) {
        for (const std::string& l : loads_of(n, i)) {
          if (std::find(r.victims.begin(), r.victims.end(), l) == r.victims.end())
            r.victims.push_back(l);
        }
        for (int pi : net(n).parts) {
          if (part(pi).family == "battery" &&
              std::find(r.victims.begin(), r.victims.end(), part(pi).ref) == r.victims.end())
            r.victims.push_back(part(pi).ref);
        }
      }
    }
    if (r.victims.empty()) r.victims = signal_peers(i);
    for (const PinInfo& pin : p.pins) {
      const std::string name = lower(pin.name);
      if (pin.net >= 0 && net(pin.net).name == r.output_rail &&
          (name.starts_with("d") || name == "c"))
        r.redundant = fed_elsewhere(pin.net, i);
    }
    r.reason = "switch of " + list_references(r.victims);
    r.confidence = 0.6;
  }

  // Parts a signal line reaches: active parts and the connectors it leaves by.
  std::vector<std::string> line_parts(int n, int except) const {
    std::vector<std::string> out;
    if (n < 0 || net(n).ground || net(n).rail || net(n).parts.size() > 24) return out;
    for (int pi : net(n).parts) {
      const PartInfo& q = part(pi);
      const bool active = (q.ic || is_transistor(q) || q.family == "led" || q.type == "LED" ||
                           q.family == "relay" || leads_off_board(q)) &&
                          q.type != "TVS/ESD Protection";
      if (pi != except && active && std::find(out.begin(), out.end(), q.ref) == out.end())
        out.push_back(q.ref);
    }
    return out;
  }

  // The driver or switch whose output stage a connector carries off the board:
  // most of its signal pins sit on output-stage pins (a bridge driver's OUT,
  // a switching transistor's drain) or a relay's contacts. kNone otherwise.
  int output_stage_of(int i) const {
    int signals = 0, driven = 0, stage = kNone;
    for (int n : nets_of(i)) {
      if (net(n).ground || net(n).rail) continue;
      ++signals;
      int here = kNone;
      for (const auto& [pi, pin] : net(n).pins) {
        if (pi == i) continue;
        const PartInfo& q = part(pi);
        const PinInfo& pn = q.pins[static_cast<std::size_t>(pin)];
        const bool output_stage =
            (q.ic && q.ic_family == "driver" &&
             (pn.function == PinFunction::SwitchNode || pn.type == PinType::POWER_OUT)) ||
            (is_transistor(q) && pn.function == PinFunction::SwitchNode) ||
            (q.family == "relay" && !is_supply_pin(pn));
        if (output_stage) {
          here = pi;
          break;
        }
      }
      if (here != kNone) {
        ++driven;
        if (stage == kNone) stage = here;
      }
    }
    return driven > 0 && driven * 2 >= signals ? stage : kNone;
  }

  // A jumper: what its pads join decides what a stray bridge or an open does.
  // Victims found by the connector search stay unless the pads say more.
  void jumper_function(int i, FunctionRecord& r) {
    const PartInfo& p = part(i);
    r.kind = FunctionKind::ConfigJumper;
    r.reason = "configuration jumper";
    const std::vector<int> ns = nets_of(i);
    const auto level = [&](int n) { return net(n).ground || net(n).rail; };
    auto add_all = [](RefList& to, const std::vector<std::string>& refs) {
      for (const std::string& ref : refs) {
        if (std::find(to.begin(), to.end(), ref) == to.end()) to.push_back(ref);
      }
    };
    if (ns.size() >= 3) {
      // A three-pad jumper chooses which of two nets its middle pad joins.
      r.variant = "selector";
      int middle = kNone;
      for (const PinInfo& pin : p.pins) {
        if (pin.number == "2") middle = pin.net;
      }
      std::vector<int> outer;
      for (int n : ns) {
        if (n != middle) outer.push_back(n);
      }
      if (middle == kNone || outer.size() != 2 || level(middle) || level(outer[0]) ||
          level(outer[1]))
        return;
      // Three signal lines: it routes the middle line to one of two destinations.
      r.variant = "router";
      RefList victims;
      add_all(victims, line_parts(outer[0], i));
      add_all(victims, line_parts(outer[1], i));
      const std::vector<std::string> from = line_parts(middle, i);
      add_all(victims, from);
      if (victims.empty()) {
        r.variant = "selector";
        return;
      }
      r.victims = victims;
      r.rail = net(middle).name;
      r.served.clear();
      r.served_pins.clear();
      for (const auto& [pi, pin] : ic_pins_on(middle, i)) {
        serve(r, pi, part(pi).pins[static_cast<std::size_t>(pin)].name);
        break;
      }
      r.reason =
          "routes " + net(middle).name + " to " + net(outer[0]).name + " or " + net(outer[1]).name;
      return;
    }
    const std::string lib = lower(p.lib_id) + " " + lower(p.value);
    if (bridged_jumper(p)) {
      r.variant = "default_bridged";
      // A link that hands a supplied rail on: what sits on the far side loses it.
      for (int k = 0; k < 2 && ns.size() == 2; ++k) {
        const int from = ns[static_cast<std::size_t>(k)];
        const int to = ns[static_cast<std::size_t>(1 - k)];
        const bool supplied = source_of_.count(from) || regulator_nodes_.count(from) ||
                              std::any_of(regulator_out_.begin(), regulator_out_.end(),
                                          [&](const auto& reg) { return reg.second == from; });
        if (net(to).ground || !supplied) continue;
        // A far side with a source of its own is not fed through the link; a header
        // pin taken for the source of an otherwise unfed rail is its load here.
        if (source_of_.count(to) && source_of_.at(to) != i &&
            part(source_of_.at(to)).type != "Connector")
          continue;
        RefList far = loads_of(to, i);
        if (far.empty()) {
          for (int pi : net(to).parts) {
            const PartInfo& q = part(pi);
            if (pi != i && ((q.ic && q.type != "TVS/ESD Protection") || leads_off_board(q)))
              add_all(far, {q.ref});
          }
        }
        if (far.empty()) continue;
        // Only a charger beyond the link: an open costs the charging, not the product.
        const bool chargers_only = std::all_of(far.begin(), far.end(), [&](const std::string& ref) {
          const auto it = index_.find(ref);
          return it != index_.end() && battery_ic(part(it->second)) == FunctionKind::BatteryCharger;
        });
        r.variant = chargers_only ? "charge_link" : "supply_link";
        r.victims = far;
        r.rail = net(from).name;
        r.output_rail = net(to).name;
        r.reason = "link from " + net(from).name + " to " + net(to).name;
        return;
      }
      return;
    }
    if (!has(lib, "open") && p.family != "solder_jumper") return;
    r.variant = "default_open";
    if (ns.size() != 2) return;
    // Open by design between ground and a regulator's enable pin: a stray bridge
    // holds the regulator off.
    for (int k = 0; k < 2; ++k) {
      const int tie = ns[static_cast<std::size_t>(k)];
      const int pin_net = ns[static_cast<std::size_t>(1 - k)];
      if (!net(tie).ground || level(pin_net)) continue;
      for (const auto& [pi, pin] : ic_pins_on(pin_net, i)) {
        const PinInfo& pn = part(pi).pins[static_cast<std::size_t>(pin)];
        if (pn.function != PinFunction::Enable || !regulators_.count(pi)) continue;
        r.variant = "disable";
        r.victims.clear();
        serve(r, pi, pn.name);
        regulator_block(r, pi);
        r.reason = "open jumper that grounds the enable of " + part(pi).ref;
        return;
      }
    }
    // Open by design between two signal lines: a stray bridge ties them.
    if (!level(ns[0]) && !level(ns[1])) {
      // Both sides must carry a line of their own: a jumper that adds a passive part
      // (a termination or pull resistor) to a line sets that line instead.
      const std::vector<std::string> one = line_parts(ns[0], i), two = line_parts(ns[1], i);
      if (one.empty() || two.empty()) return;
      RefList victims;
      add_all(victims, one);
      add_all(victims, two);
      r.variant = "signal_link";
      r.victims = victims;
      r.rail = net(ns[0]).name;
      r.output_rail = net(ns[1]).name;
      r.reason = "open jumper between " + net(ns[0]).name + " and " + net(ns[1]).name;
    }
  }

  void connector_function(int i, FunctionRecord& r) {
    const PartInfo& p = part(i);
    std::vector<std::string> victims;
    auto add = [&](const std::string& ref) {
      if (ref != p.ref && std::find(victims.begin(), victims.end(), ref) == victims.end()) {
        victims.push_back(ref);
      }
    };
    bool power = false, battery = false, supplies = false;
    std::string tap_rail;
    std::vector<std::string> tap_loads;
    int debug = 0, signal = 0, bus = 0;
    for (int n : nets_of(i)) {
      if (net(n).ground) continue;
      if (net(n).rail) {
        // The battery's own connector (a lead or holder beside the cell) is its input too.
        const bool battery_lead = source_of_.count(n) && part(source_of_.at(n)).family == "battery";
        if (source_of_.count(n) && (source_of_.at(n) == i || battery_lead)) {
          power = true;
          battery = battery || battery_lead || p.family == "battery";
          if (r.rail.empty()) r.rail = net(n).name;
          for (const std::string& l : loads_of(n, i)) {
            add(l);
            supplies = true;
          }
          for (const auto& [to, via] : upstream_) supplies = supplies || via.first == n;
        }
        // A link in the supply path (a bridged jumper): the rail it feeds.
        if (auto up = upstream_.find(n); up != upstream_.end() && up->second.second == i) {
          for (const std::string& l : loads_of(n, i)) add(l);
        } else if (source_of_.count(n) && source_of_.at(n) != i && !battery_lead) {
          // A tap on a rail the product is supplied through elsewhere.
          if (tap_rail.empty()) tap_rail = net(n).name;
          for (const std::string& l : loads_of(n, i)) tap_loads.push_back(l);
        }
        continue;
      }
      ++signal;
      // Net names say what a header carries when the IC pins are port names (PA13).
      std::string name = net(n).name;
      if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
      const PinFunction by_name = k_.pins().classify(name, PinType::UNKNOWN);
      bool is_debug = by_name == PinFunction::Debug;
      bool is_bus = by_name == PinFunction::CanH || by_name == PinFunction::CanL ||
                    by_name == PinFunction::UsbDp || by_name == PinFunction::UsbDm;
      for (const auto& [pi, pin] : ic_pins_on(n, i)) {
        const PinFunction f = part(pi).pins[static_cast<std::size_t>(pin)].function;
        is_debug = is_debug || f == PinFunction::Debug;
        is_bus = is_bus || f == PinFunction::CanH || f == PinFunction::CanL ||
                 f == PinFunction::UsbDp || f == PinFunction::UsbDm;
      }
      debug += is_debug || by_name == PinFunction::Reset;
      bus += is_bus;
    }
    // A port whose supply pin feeds nothing (USB VBUS only sensed or clamped on a
    // board powered elsewhere) is a data port, not the product's supply input.
    if (power && !supplies && !battery) {
      power = false;
      r.rail.clear();
    }
    // A supply input with no IC load (an output passed on to an external load): the
    // ICs and connectors on the rail and on the nets it feeds.
    if (power && victims.empty()) {
      std::vector<int> todo;
      for (int n : nets_of(i)) {
        if (!net(n).ground && source_of_.count(n) && source_of_.at(n) == i) todo.push_back(n);
      }
      for (std::size_t k = 0; k < todo.size() && k < 8; ++k) {
        for (int pi : net(todo[k]).parts) {
          const PartInfo& q = part(pi);
          if ((q.ic && q.type != "TVS/ESD Protection") || q.type == "Connector") add(q.ref);
        }
        for (const auto& [to, via] : upstream_) {
          if (via.first == todo[k] && std::find(todo.begin(), todo.end(), to) == todo.end())
            todo.push_back(to);
        }
      }
    }
    for (const std::string& peer : signal_peers(i)) add(peer);
    // Jumpers that set a pin (boot, enable, termination): victims on their nets.
    if (victims.empty()) {
      for (int n : nets_of(i)) {
        if (net(n).ground) continue;
        for (int pi : net(n).parts) {
          if (pi == i) continue;
          for (const std::string& peer : signal_peers(pi)) add(peer);
          if (victims.size() > 4) break;
        }
      }
    }
    r.victims = victims;
    const bool jumper = p.family == "jumper" || p.family == "solder_jumper";
    if (p.family == "motor") {
      r.kind = FunctionKind::Motor;
      r.reason = "motor (or its winding connector)";
    } else if (jumper) {
      jumper_function(i, r);
    } else if (debug > 0 && debug * 2 >= signal) {
      r.kind = FunctionKind::DebugConnector;
      r.reason = "programming / debug header";
    } else if (!power && !tap_rail.empty() && signal == 0) {
      r.kind = FunctionKind::PowerConnector;
      r.variant = "tap";
      r.rail = tap_rail;
      r.victims.clear();
      for (const std::string& l : tap_loads) {
        if (std::find(r.victims.begin(), r.victims.end(), l) == r.victims.end())
          r.victims.push_back(l);
      }
      r.reason = "tap on " + tap_rail + ", supplied elsewhere";
    } else if (power) {
      r.kind = FunctionKind::PowerConnector;
      r.reason = "supply input " + r.rail;
      // A host or board-to-board header: supply and many control lines at once.
      if (!battery && signal >= 8) {
        r.variant = "host";
        for (const std::string& ref : reach_through_links(i)) {
          if (victims.size() >= 12) break;
          add(ref);
        }
        r.victims = victims;
        r.reason = "host interface: " + r.rail + " and " + std::to_string(signal) + " lines";
      }
      if (battery) {
        r.variant = "battery";
        // A USB or mains input beside the battery keeps the product working on it.
        for (const auto& [n, src] : source_of_) {
          const PartInfo& s = part(src);
          if (s.type == "Connector" && s.family != "battery" && src != i &&
              part(source_of_.at(n)).family != "battery" && !has_battery_on(n)) {
            r.redundant = true;
            break;
          }
        }
      }
    } else if (const int stage = output_stage_of(i); stage != kNone) {
      r.kind = FunctionKind::OutputConnector;
      std::erase(r.victims.edit(), part(stage).ref);
      r.victims.insert(r.victims.begin(), part(stage).ref);
      serve(r, stage, "");
      r.reason = "load output of " + part(stage).ref;
    } else {
      r.kind = FunctionKind::SignalConnector;
      if (bus > 0) r.variant = "bus";
      r.reason = bus > 0 ? "bus or port connector" : "signal connector";
    }
    if (r.served.empty() && !r.victims.empty()) {
      if (auto it = index_.find(r.victims.front()); it != index_.end()) serve(r, it->second, "");
    }
    r.confidence = 0.7;
  }

 private:
  const CircuitGraph& g_;
  const CircuitKnowledge& k_;
  const std::unordered_map<std::string, std::string>& types_;
  std::vector<PartInfo> parts_;
  std::vector<NetInfo> nets_;
  std::unordered_map<std::string, int> index_;
  std::set<int> regulators_;
  std::unordered_map<int, int> regulator_in_, regulator_out_, regulator_sw_, regulator_fb_;
  std::unordered_map<int, int> source_of_;                 // net -> part
  std::unordered_map<int, int> regulator_nodes_;           // output node -> regulator
  std::unordered_map<int, std::pair<int, int>> upstream_;  // net -> (upstream net, part)
  // The loads searched so far (rail, part left out), once `settled_`.
  bool settled_ = false;
  mutable std::map<std::pair<int, int>, RefList> rail_loads_;
};

}  // namespace

std::string_view to_key(FunctionKind kind) {
  switch (kind) {
    case FunctionKind::Unknown:
      return "unknown";
    case FunctionKind::Controller:
      return "controller";
    case FunctionKind::Regulator:
      return "regulator";
    case FunctionKind::InterfaceIc:
      return "interface_ic";
    case FunctionKind::Sensor:
      return "sensor";
    case FunctionKind::Memory:
      return "memory";
    case FunctionKind::CurrentSenseAmp:
      return "current_sense_amp";
    case FunctionKind::Driver:
      return "driver";
    case FunctionKind::BatteryCharger:
      return "battery_charger";
    case FunctionKind::BatteryProtection:
      return "battery_protection";
    case FunctionKind::EsdArray:
      return "esd_array";
    case FunctionKind::OtherIc:
      return "other_ic";
    case FunctionKind::Decoupling:
      return "decoupling";
    case FunctionKind::InputCap:
      return "input_cap";
    case FunctionKind::OutputCap:
      return "output_cap";
    case FunctionKind::BulkCap:
      return "bulk";
    case FunctionKind::Bootstrap:
      return "bootstrap";
    case FunctionKind::SoftStartCap:
      return "soft_start";
    case FunctionKind::CompensationCap:
      return "compensation";
    case FunctionKind::CrystalLoad:
      return "crystal_load";
    case FunctionKind::ResetCap:
      return "reset_cap";
    case FunctionKind::EnableDelayCap:
      return "enable_delay";
    case FunctionKind::FilterCap:
      return "filter_cap";
    case FunctionKind::CouplingCap:
      return "coupling_cap";
    case FunctionKind::FeedbackUpper:
      return "feedback_upper";
    case FunctionKind::FeedbackLower:
      return "feedback_lower";
    case FunctionKind::CurrentShunt:
      return "current_shunt";
    case FunctionKind::PullUp:
      return "pull_up";
    case FunctionKind::PullDown:
      return "pull_down";
    case FunctionKind::SettingResistor:
      return "setting_resistor";
    case FunctionKind::SeriesResistor:
      return "series_resistor";
    case FunctionKind::LedResistor:
      return "led_resistor";
    case FunctionKind::GateResistor:
      return "gate_resistor";
    case FunctionKind::Termination:
      return "termination";
    case FunctionKind::CcResistor:
      return "cc_resistor";
    case FunctionKind::Link:
      return "link";
    case FunctionKind::SenseDivider:
      return "sense_divider";
    case FunctionKind::ConverterInductor:
      return "converter_inductor";
    case FunctionKind::SupplyFilter:
      return "supply_filter";
    case FunctionKind::SignalFilter:
      return "signal_filter";
    case FunctionKind::SupplyDiode:
      return "supply_diode";
    case FunctionKind::ClampDiode:
      return "clamp_diode";
    case FunctionKind::Flyback:
      return "flyback";
    case FunctionKind::LineProtection:
      return "line_protection";
    case FunctionKind::RailProtection:
      return "rail_protection";
    case FunctionKind::Fuse:
      return "fuse";
    case FunctionKind::Indicator:
      return "indicator";
    case FunctionKind::SmartLed:
      return "smart_led";
    case FunctionKind::Crystal:
      return "crystal";
    case FunctionKind::LoadSwitch:
      return "load_switch";
    case FunctionKind::PowerPathController:
      return "power_path_controller";
    case FunctionKind::PowerConnector:
      return "power_connector";
    case FunctionKind::OutputConnector:
      return "output_connector";
    case FunctionKind::SignalConnector:
      return "signal_connector";
    case FunctionKind::DebugConnector:
      return "debug_connector";
    case FunctionKind::UserSwitch:
      return "user_switch";
    case FunctionKind::ConfigJumper:
      return "config_jumper";
    case FunctionKind::Relay:
      return "relay";
    case FunctionKind::Battery:
      return "battery";
    case FunctionKind::TestPoint:
      return "test_point";
    case FunctionKind::Motor:
      return "motor";
    case FunctionKind::Bleeder:
      return "bleeder";
  }
  return "unknown";
}

std::string_view to_key(ModeClass mode) {
  switch (mode) {
    case ModeClass::Open:
      return "open";
    case ModeClass::Short:
      return "short";
    case ModeClass::Drift:
      return "drift";
    case ModeClass::Intermittent:
      return "intermittent";
    case ModeClass::ProtectionLost:
      return "protection_lost";
  }
  return "drift";
}

const FunctionRecord* Understanding::find(std::string_view reference) const {
  auto it = functions.find(std::string(reference));
  return it == functions.end() ? nullptr : &it->second;
}

bool Understanding::is_excluded(std::string_view reference) const {
  return std::any_of(excluded.begin(), excluded.end(),
                     [&](const ExcludedPart& e) { return e.reference == reference; });
}

Understanding understand_circuit(const CircuitGraph& graph, const CircuitKnowledge& knowledge,
                                 const std::unordered_map<std::string, std::string>& types) {
  Analyzer analyzer(graph, knowledge, types);
  return analyzer.run();
}

std::optional<std::string> catalogue_type_for(const CircuitKnowledge& knowledge,
                                              std::string_view reference, std::string_view lib_id,
                                              std::string_view value, std::string_view footprint) {
  const std::string family = knowledge.part_family(reference, lib_id, value);
  if (family == "led") return "LED";
  if (family == "relay") return "Relay";
  if (family == "optocoupler") return "Optocoupler";
  if (family == "motor") return "Connector";
  if (family == "battery") return "Battery";
  if (family == "display_module") return "Display Module";
  if (family == "solder_jumper") return "Solder Jumper";
  if (family == "test_point") return "Test Point";
  // A plug-in board (an Arduino under a shield) meets this board at its headers.
  if (family == "plugin_module") return "Connector";
  const std::string print = lower(footprint);
  if ((family == "jumper" || family == "connector" || family.empty()) &&
      (has(print, "solderjumper") || has(print, "solder_jumper")))
    return "Solder Jumper";
  // A connector symbol with many pins is no IC, whatever its pin-count guess says.
  if (family == "connector") return "Connector";
  return std::nullopt;
}

std::string list_references(const std::vector<std::string>& refs, std::size_t limit) {
  std::string out;
  for (std::size_t k = 0; k < refs.size() && k < limit; ++k) {
    if (!out.empty()) out += ", ";
    out += refs[k];
  }
  if (refs.size() > limit) out += ", …";
  return out;
}

}  // namespace ondrava::circuit
