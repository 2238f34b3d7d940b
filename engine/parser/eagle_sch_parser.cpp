#include "engine/parser/eagle_sch_parser.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/models/netlist.h"
#include "engine/parser/kicad_sch_parser.h"
#include "engine/parser/netlist_parser.h"
#include "engine/text.h"

namespace ondrava {
namespace {

using Node = pugi::xml_node;

std::string attr(Node n, const char* name) {
  return n.attribute(name).value();
}

double number(Node n, const char* name) {
  std::string_view s = n.attribute(name).value();
  double v = 0.0;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size() ? v : 0.0;
}

// "R90", "MR270", "SR45" -> the angle; anything else 0.
double rotation(std::string_view rot) {
  while (!rot.empty() && (rot.front() < '0' || rot.front() > '9')) rot.remove_prefix(1);
  double v = 0.0;
  auto [end, ec] = std::from_chars(rot.data(), rot.data() + rot.size(), v);
  return ec == std::errc() ? v : 0.0;
}

// Eagle gives several pins one name with an "@n" suffix ("GND@1", "GND@2").
std::string shown_pin_name(std::string_view name) {
  const std::size_t at = name.find('@');
  return std::string(at == std::string_view::npos ? name : name.substr(0, at));
}

PinType pin_type_of(std::string_view direction) {
  static const std::unordered_map<std::string_view, PinType> kTypes{
      {"nc", PinType::NO_CONNECT},    {"in", PinType::INPUT},          {"out", PinType::OUTPUT},
      {"io", PinType::BIDIRECTIONAL}, {"oc", PinType::OPEN_COLLECTOR}, {"hiz", PinType::TRI_STATE},
      {"pas", PinType::PASSIVE},      {"pwr", PinType::POWER_IN},      {"sup", PinType::POWER_OUT}};
  if (direction.empty()) return PinType::BIDIRECTIONAL;  // the format's default
  auto it = kTypes.find(direction);
  return it == kTypes.end() ? PinType::UNKNOWN : it->second;
}

std::vector<std::string> pads_of(std::string_view list) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == ' ' || list[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < list.size() && list[i] != ' ' && list[i] != '\t') ++i;
    if (i > start) out.emplace_back(list.substr(start, i - start));
  }
  return out;
}

// "74*00" with technology "LS" and device "N" -> "74LS00N"; "?" takes the device.
std::string full_device_name(std::string_view deviceset, std::string_view technology,
                             std::string_view device) {
  std::string out;
  bool placed_device = false;
  for (char c : deviceset) {
    if (c == '*') {
      out.append(technology);
    } else if (c == '?') {
      out.append(device);
      placed_device = true;
    } else {
      out += c;
    }
  }
  if (!placed_device) out.append(device);
  return out;
}

struct SymbolPin {
  std::string name;  // as written, "@n" included
  PinType type = PinType::UNKNOWN;
  Point position;
};

// One part, resolved against its library: the pins of each gate and the pads
// each (gate, pin) reaches.
struct PartInfo {
  std::size_t component = SIZE_MAX;  // index into SchematicData::components
  bool is_supply = false;
  // gate -> pin name -> pads
  std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::string>>> pads;
  // gate -> its symbol's pins in order
  std::vector<std::pair<std::string, std::vector<SymbolPin>>> gates;
  bool placed_on_sheet = false;
};

class Reader {
 public:
  explicit Reader(Node schematic) : schematic_(schematic) {}

  SchematicData read(std::string version) {
    out_.version = std::move(version);
    out_.generator = "eagle";
    refuse_modules();
    index_libraries();
    read_variant();
    read_parts();
    read_sheets();
    connect_power_pins();
    for (const auto& [name, pins] : nets_) {
      Net net;
      net.name = name;
      net.pins = pins;
      auto w = net_wires_.find(name);
      if (w != net_wires_.end()) net.wire_segments = std::move(w->second);
      out_.nets.push_back(std::move(net));
    }
    for (Component& c : out_.components) {
      for (Pin& p : c.pins) {
        auto it = net_of_pin_.find(c.reference + '\x1f' + p.number);
        if (it != net_of_pin_.end()) p.connected_net = it->second;
      }
    }
    std::stable_partition(out_.labels.begin(), out_.labels.end(),
                          [](const Label& l) { return l.label_type == "local"; });
    return std::move(out_);
  }

 private:
  void refuse_modules() {
    for (Node sheet : schematic_.child("sheets").children("sheet")) {
      Node inst = sheet.child("moduleinsts").child("moduleinst");
      if (inst) {
        throw EagleSchParseError("Eagle modules are not supported: the schematic places module " +
                                 attr(inst, "module") + " as " + attr(inst, "name") +
                                 "; export the design as a netlist instead");
      }
    }
  }

  void index_libraries() {
    for (Node lib : schematic_.child("libraries").children("library")) {
      const std::string name = attr(lib, "name");
      libraries_.insert_or_assign(name + '\x1f' + attr(lib, "urn"), lib);
      libraries_.try_emplace(name, lib);
    }
  }

  Node library_of(Node part) const {
    const std::string name = attr(part, "library");
    auto it = libraries_.find(name + '\x1f' + attr(part, "library_urn"));
    if (it == libraries_.end()) it = libraries_.find(name);
    return it == libraries_.end() ? Node() : it->second;
  }

  void read_variant() {
    for (Node def : schematic_.child("variantdefs").children("variantdef")) {
      if (std::string_view(def.attribute("current").value()) == "yes") variant_ = attr(def, "name");
    }
  }

  void read_parts() {
    for (Node part : schematic_.child("parts").children("part")) {
      const std::string name = attr(part, "name");
      if (name.empty()) continue;
      auto [slot, fresh] = parts_.try_emplace(name);
      if (!fresh) {
        out_.warnings.push_back("Part " + name + " is defined twice; the first one is kept");
        continue;
      }
      read_part(part, name, slot->second);
    }
  }

  void read_part(Node part, const std::string& name, PartInfo& info) {
    const std::string library = attr(part, "library");
    const std::string deviceset_name = attr(part, "deviceset");
    const std::string device_name = attr(part, "device");
    std::string technology = attr(part, "technology");
    std::string value;
    bool has_value = part.attribute("value");
    if (has_value) value = attr(part, "value");
    bool dnp = false;
    if (!variant_.empty()) {
      for (Node v : part.children("variant")) {
        if (attr(v, "name") != variant_) continue;
        dnp = std::string_view(v.attribute("populate").value()) == "no";
        if (v.attribute("value")) {
          value = attr(v, "value");
          has_value = true;
        }
        if (v.attribute("technology")) technology = attr(v, "technology");
      }
    }

    Node deviceset, device;
    if (Node lib = library_of(part)) {
      deviceset = lib.child("devicesets")
                      .find_child_by_attribute("deviceset", "name", deviceset_name.c_str());
      if (deviceset) {
        device = deviceset.child("devices").find_child_by_attribute("device", "name",
                                                                    device_name.c_str());
      }
      if (deviceset) read_gates(lib, deviceset, device, info);
    }
    if (!device) {
      out_.warnings.push_back("Part " + name + ": device " + deviceset_name + device_name +
                              " not found in library " + library + "; read without pins");
    }
    const std::string package = attr(device, "package");
    if (device && package.empty()) {
      // No package: a supply symbol or a drawing frame, nothing on the board.
      for (const auto& [gate, pins] : info.gates) {
        for (const SymbolPin& p : pins) info.is_supply |= p.type == PinType::POWER_OUT;
      }
      return;
    }

    Component c;
    c.reference = name;
    c.value = has_value && !value.empty()
                  ? value
                  : full_device_name(deviceset_name, technology, device_name);
    c.lib_id = library + ":" + deviceset_name;
    if (!package.empty()) c.footprint = library + ":" + package;
    c.dnp = dnp;
    c.properties.insert_or_assign("Reference", c.reference);
    c.properties.insert_or_assign("Value", c.value);
    c.properties.insert_or_assign("Footprint", c.footprint);
    c.properties.insert_or_assign("Library", library);
    c.properties.insert_or_assign("Deviceset", deviceset_name);
    c.properties.insert_or_assign("Device", device_name);
    if (!package.empty()) c.properties.insert_or_assign("Package", package);
    if (!technology.empty()) c.properties.insert_or_assign("Technology", technology);
    for (Node tech : device.child("technologies").children("technology")) {
      if (attr(tech, "name") != technology) continue;
      for (Node a : tech.children("attribute")) {
        if (!attr(a, "name").empty())
          c.properties.insert_or_assign(attr(a, "name"), attr(a, "value"));
      }
    }
    for (Node a : part.children("attribute")) {
      if (!attr(a, "name").empty())
        c.properties.insert_or_assign(attr(a, "name"), attr(a, "value"));
    }
    std::unordered_set<std::string> numbers;
    for (const auto& [gate, pins] : info.gates) {
      auto gate_pads = info.pads.find(gate);
      for (const SymbolPin& sp : pins) {
        if (gate_pads == info.pads.end()) break;
        auto pads = gate_pads->second.find(sp.name);
        if (pads == gate_pads->second.end()) continue;
        for (const std::string& pad : pads->second) {
          if (!numbers.insert(pad).second) continue;
          c.pins.push_back(Pin{pad, shown_pin_name(sp.name), sp.type, sp.position, std::nullopt});
        }
      }
    }
    info.component = out_.components.size();
    out_.components.push_back(std::move(c));
  }

  void read_gates(Node lib, Node deviceset, Node device, PartInfo& info) {
    for (Node gate : deviceset.child("gates").children("gate")) {
      const std::string gate_name = attr(gate, "name");
      Node symbol = lib.child("symbols").find_child_by_attribute("symbol", "name",
                                                                 gate.attribute("symbol").value());
      std::vector<SymbolPin> pins;
      for (Node pin : symbol.children("pin")) {
        pins.push_back({attr(pin, "name"), pin_type_of(pin.attribute("direction").value()),
                        Point{number(pin, "x"), number(pin, "y")}});
      }
      info.gates.emplace_back(gate_name, std::move(pins));
    }
    for (Node connect : device.child("connects").children("connect")) {
      std::vector<std::string> pads = pads_of(connect.attribute("pad").value());
      if (pads.empty()) continue;
      auto& list = info.pads[attr(connect, "gate")][attr(connect, "pin")];
      for (std::string& p : pads) list.push_back(std::move(p));
    }
  }

  void read_sheets() {
    int index = 0;
    for (Node sheet : schematic_.child("sheets").children("sheet")) {
      const std::string path = index == 0 ? "/" : "/sheet" + std::to_string(index + 1) + "/";
      for (Node inst : sheet.child("instances").children("instance")) place(inst, index, path);
      for (Node net : sheet.child("nets").children("net")) read_net(net, index);
      ++index;
    }
  }

  void place(Node inst, int sheet, const std::string& path) {
    auto it = parts_.find(attr(inst, "part"));
    if (it == parts_.end()) return;
    PartInfo& info = it->second;
    const Point at{number(inst, "x"), number(inst, "y")};
    if (info.is_supply) {
      for (const auto& [gate, pins] : info.gates) {
        if (gate != attr(inst, "gate")) continue;
        for (const SymbolPin& p : pins) {
          if (p.type == PinType::POWER_OUT && !shown_pin_name(p.name).empty()) {
            out_.power_flags.push_back({shown_pin_name(p.name), at, sheet});
          }
        }
      }
      return;
    }
    if (info.component == SIZE_MAX || info.placed_on_sheet) return;
    info.placed_on_sheet = true;
    Component& c = out_.components[info.component];
    c.position = at;
    c.rotation = rotation(inst.attribute("rot").value());
    c.sheet_path = path;
  }

  void read_net(Node net, int sheet) {
    const std::string name = attr(net, "name");
    if (name.empty()) return;
    nets_[name];
    for (Node segment : net.children("segment")) {
      for (Node ref : segment.children("pinref")) {
        const std::string part = attr(ref, "part");
        auto it = parts_.find(part);
        if (it == parts_.end()) {
          out_.warnings.push_back("Net " + name + " names part " + part +
                                  ", which the schematic does not define");
          continue;
        }
        const PartInfo& info = it->second;
        const std::string gate = attr(ref, "gate");
        const std::string pin = attr(ref, "pin");
        explicit_pins_.insert(part + '\x1f' + gate + '\x1f' + pin);
        if (info.component == SIZE_MAX) continue;
        auto g = info.pads.find(gate);
        if (g == info.pads.end()) continue;
        auto pads = g->second.find(pin);
        if (pads == g->second.end()) continue;
        for (const std::string& pad : pads->second) add_pin(name, part, pad);
      }
      for (Node wire : segment.children("wire")) {
        Wire w{{number(wire, "x1"), number(wire, "y1")},
               {number(wire, "x2"), number(wire, "y2")},
               sheet};
        out_.wires.push_back(w);
        net_wires_[name].push_back(w);
      }
      for (Node label : segment.children("label")) {
        const bool xref = std::string_view(label.attribute("xref").value()) == "yes";
        out_.labels.push_back(
            {name, {number(label, "x"), number(label, "y")}, xref ? "global" : "local", sheet});
      }
    }
  }

  void add_pin(const std::string& net, const std::string& part, const std::string& pad) {
    auto [it, fresh] = net_of_pin_.try_emplace(part + '\x1f' + pad, net);
    if (!fresh) {
      if (it->second != net) {
        out_.warnings.push_back("Pin " + part + "." + pad + " is on net " + it->second +
                                " and on net " + net + "; the first is kept");
      }
      return;
    }
    nets_[net].emplace_back(part, pad);
  }

  // Eagle connects a power pin that no net names to the net of its own name
  // (the supply pins of logic gates, often on a gate never placed).
  void connect_power_pins() {
    for (const Component& c : out_.components) {
      const std::string* part = &c.reference;
      const PartInfo& info = parts_.at(*part);
      for (const auto& [gate, pins] : info.gates) {
        auto g = info.pads.find(gate);
        if (g == info.pads.end()) continue;
        for (const SymbolPin& p : pins) {
          const std::string net = shown_pin_name(p.name);
          if (p.type != PinType::POWER_IN || net.empty()) continue;
          if (explicit_pins_.count(*part + '\x1f' + gate + '\x1f' + p.name)) continue;
          auto pads = g->second.find(p.name);
          if (pads == g->second.end()) continue;
          for (const std::string& pad : pads->second) add_pin(net, *part, pad);
        }
      }
    }
  }

  Node schematic_;
  SchematicData out_;
  std::unordered_map<std::string, Node> libraries_;
  std::string variant_;
  std::unordered_map<std::string, PartInfo> parts_;
  OrderedMap<std::string, std::vector<std::pair<std::string, std::string>>> nets_;
  std::unordered_map<std::string, std::vector<Wire>> net_wires_;
  std::unordered_map<std::string, std::string> net_of_pin_;  // "part\x1fpad" -> net
  std::unordered_set<std::string> explicit_pins_;            // "part\x1fgate\x1fpin"
};

std::string_view skip_prolog(std::string_view s) {
  if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
  for (;;) {
    const std::size_t lt = s.find('<');
    if (lt == std::string_view::npos || lt + 1 >= s.size()) return {};
    s.remove_prefix(lt);
    if (s.starts_with("<?")) {
      const std::size_t end = s.find("?>");
      if (end == std::string_view::npos) return {};
      s.remove_prefix(end + 2);
    } else if (s.starts_with("<!--")) {
      const std::size_t end = s.find("-->");
      if (end == std::string_view::npos) return {};
      s.remove_prefix(end + 3);
    } else if (s.starts_with("<!")) {
      const std::size_t end = s.find('>');
      if (end == std::string_view::npos) return {};
      s.remove_prefix(end + 1);
    } else {
      return s;
    }
  }
}

parser::ParseResult netlist_result(const SchematicData& sch) {
  NetlistParseResult r;
  r.format_detected = "eagle_sch";
  std::unordered_map<std::string, const Pin*> pins;
  for (const Component& c : sch.components) {
    for (const Pin& p : c.pins) pins.try_emplace(c.reference + '\x1f' + p.number, &p);
  }
  for (const Net& net : sch.nets) {
    for (const auto& [ref, pad] : net.pins) {
      NetConnection c{net.name, ref, pad, {}, {}};
      if (auto it = pins.find(ref + '\x1f' + pad); it != pins.end()) {
        c.pin_name = it->second->name;
        c.pin_type = std::string(to_string(it->second->pin_type));
      }
      r.connections.push_back(std::move(c));
    }
  }
  r.warnings = sch.warnings;
  finish_netlist(r);
  parser::ParseResult out;
  out.format_name = std::string(kEagleSchematicName);
  if (r.connections.empty()) {
    out.quality_score = 0.0;
    r.warnings.push_back("No connections found");
  }
  out.warnings = r.warnings;
  out.metadata.insert_or_assign("component_count",
                                static_cast<std::int64_t>(sch.components.size()));
  out.metadata.insert_or_assign("net_count", static_cast<std::int64_t>(r.net_count));
  out.metadata.insert_or_assign("connection_count", static_cast<std::int64_t>(r.connection_count));
  out.data = std::move(r);
  return out;
}

}  // namespace

bool is_eagle_xml_text(std::string_view head) {
  std::string_view s = skip_prolog(head);
  return s.starts_with("<eagle") && (s.size() == 6 || s[6] == '>' || s[6] == ' ' || s[6] == '\t' ||
                                     s[6] == '\r' || s[6] == '\n' || s[6] == '/');
}

bool is_eagle_xml_file(const std::filesystem::path& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) return false;
  std::string buf(8192, '\0');
  buf.resize(std::fread(buf.data(), 1, buf.size(), f.get()));
  return is_eagle_xml_text(buf);
}

SchematicData parse_eagle_sch_text(std::string_view text) {
  // Counted before the tree is built, so memory stays bounded by the limit.
  if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '<')) > kMaxEagleTags) {
    throw EagleSchParseError("The file holds more than " + std::to_string(kMaxEagleTags) +
                             " XML tags");
  }
  std::string buffer = is_valid_utf8(text) ? std::string(text) : decode_text(text);
  pugi::xml_document doc;
  // Without parse_doctype no entity can be declared, so none is expanded.
  const auto flags = pugi::parse_default & ~pugi::parse_doctype;
  const pugi::xml_parse_result res =
      doc.load_buffer_inplace(buffer.data(), buffer.size(), flags, pugi::encoding_utf8);
  if (!res) {
    throw EagleSchParseError(std::string("XML parse error: ") + res.description() + " at offset " +
                             std::to_string(res.offset));
  }
  const Node root = doc.document_element();
  if (std::string_view(root.name()) != "eagle") {
    throw EagleSchParseError(std::string("Not an Eagle file: the root element is <") + root.name() +
                             ">, not <eagle>");
  }
  const Node drawing = root.child("drawing");
  const Node schematic = drawing.child("schematic");
  if (!schematic) {
    const char* what = drawing.child("board")     ? "a board (.brd)"
                       : drawing.child("library") ? "a library (.lbr)"
                                                  : "no schematic";
    throw EagleSchParseError(std::string("Not an Eagle schematic: the file holds ") + what);
  }
  return Reader(schematic).read(attr(root, "version"));
}

SchematicData parse_eagle_sch(const std::filesystem::path& path) {
  return parse_eagle_sch_text(read_file_bytes(path, kMaxSchematicFileBytes));
}

std::vector<parser::ParserEntry> eagle_sch_entries() {
  std::vector<parser::ParserEntry> out;
  out.push_back(parser::make_parser_entry(
      std::string(kEagleSchematicName), {".sch"}, "netlist",
      [](const std::filesystem::path& path) {
        try {
          return netlist_result(parse_eagle_sch(path));
        } catch (const EagleSchParseError& e) {
          parser::ParseResult bad;
          bad.format_name = std::string(kEagleSchematicName);
          bad.quality_score = 0.0;
          bad.errors.push_back(e.what());
          return bad;
        }
      },
      is_eagle_xml_file, 8));
  return out;
}

}  // namespace ondrava
