#include "engine/parser/kicad_sch_parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "engine/exceptions.h"
#include "engine/logging.h"
#include "engine/parser/sexp_parser.h"
#include "engine/text.h"

namespace fs = std::filesystem;

namespace ondrava {
namespace {

Logger log() {
  static Logger l = get_logger("engine.parser.kicad_sch_parser");
  return l;
}

// KiCad 6.0 files name a power net after the power symbol's pin; later
// versions after its Value.
constexpr long long kLastPinNamedPowerVersion = 20211123;
// A design deeper or wider than this is not a real board; the limits keep a
// hostile hierarchy from exhausting memory.
constexpr int kMaxSheetDepth = 64;
constexpr std::size_t kMaxSheetInstances = 10000;
// Longest bus vector expanded member by member.
constexpr long long kMaxBusWidth = 4096;
// Work limits that only a hostile file reaches: bus members created, segment
// tests made while joining labels and junctions to wires, and items placed
// across all sheet instances of a design.
constexpr std::size_t kMaxBusMembers = 2'000'000;
constexpr std::size_t kMaxSegmentTests = 200'000'000;
constexpr std::size_t kMaxDesignItems = 10'000'000;

// ---- small readers ----------------------------------------------------------

// Decimal real, the whole text; non-finite values are no numbers.
std::optional<double> to_real(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double v = 0.0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<long long> to_whole(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  long long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string text_of(const SexpNode& n) {
  return n.is_list() ? n.to_string() : std::string(n.text());
}

// First list tagged `tag` in the subtree, in pre-order, stopping early.
const SexpNode* first_tagged(const SexpNode& node, std::string_view tag) {
  if (!node.is_list()) return nullptr;
  std::vector<const SexpNode*> stack{&node};
  while (!stack.empty()) {
    const SexpNode* n = stack.back();
    stack.pop_back();
    if (n->has_tag(tag)) return n;
    const auto items = n->items();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      if (it->is_list()) stack.push_back(&*it);
    }
  }
  return nullptr;
}

// Coordinates of an "at"-like list: a failed conversion leaves that
// coordinate and the later ones at 0.
Point point_of(const SexpNode* at) {
  Point p;
  if (!at || at->size() < 3) return p;
  auto x = to_real(text_of((*at)[1]));
  if (!x) return p;
  p.x = *x;
  if (auto y = to_real(text_of((*at)[2]))) p.y = *y;
  return p;
}

// The position of a node: its first "at" in pre-order.
Point read_point(const SexpNode& node) {
  const SexpNode* at = find_child(node, "at");
  return point_of(at ? at : first_tagged(node, "at"));
}

bool has_atom(const SexpNode& node, std::string_view atom) {
  for (const SexpNode& c : node.items()) {
    if (c.is_text() && c.text() == atom) return true;
  }
  return false;
}

// ---- points and transforms -------------------------------------------------

// A point rounded to 4 decimals (KiCad's 100 nm grid), as whole units.
struct GridPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
  bool operator==(const GridPoint&) const = default;
};

std::int64_t to_grid(double v) {
  // nearbyint rounds an exact tie to even under the default rounding mode.
  double r = std::nearbyint(v * 10000.0);
  if (std::isnan(r)) return 0;
  constexpr double kLimit = 4.0e18;
  return static_cast<std::int64_t>(std::clamp(r, -kLimit, kLimit));
}

GridPoint grid(Point p) {
  return {to_grid(p.x), to_grid(p.y)};
}

struct Placement {
  Point at;
  double rotation = 0.0;
  bool mirror_x = false;  // (mirror x): flips y
  bool mirror_y = false;  // (mirror y): flips x
};

// Library symbols are drawn Y-up and sheets are Y-down, so the library y is
// negated first; then the instance rotation, then the mirror, then the
// placement.
Point place_point(Point lib, const Placement& pl) {
  double x = lib.x;
  double y = -lib.y;
  double r = std::fmod(pl.rotation, 360.0);
  if (r < 0) r += 360.0;
  double rx, ry;
  if (r == 0.0) {
    rx = x, ry = y;
  } else if (r == 90.0) {
    rx = y, ry = -x;
  } else if (r == 180.0) {
    rx = -x, ry = -y;
  } else if (r == 270.0) {
    rx = -y, ry = x;
  } else {
    double a = r * 3.14159265358979323846 / 180.0;
    rx = x * std::cos(a) + y * std::sin(a);
    ry = -x * std::sin(a) + y * std::cos(a);
  }
  if (pl.mirror_x) ry = -ry;
  if (pl.mirror_y) rx = -rx;
  return {pl.at.x + rx, pl.at.y + ry};
}

// ---- one sheet file, independent of its instances ---------------------------

struct LibPin {
  Pin pin;
  bool hidden = false;
  int unit = 0;  // 0: common to every unit
  int body = 0;  // 0: common to every body style
};

struct LibSymbolInfo {
  bool power = false;
  bool power_local = false;  // KiCad 9 "(power local)": a sheet-local power net
  std::vector<LibPin> pins;  // every pin, in definition order
};

struct InstanceRef {
  std::string path;
  std::string reference;
  int unit = 0;  // 0 when not given
  std::string value;
  std::string footprint;
};

struct SymbolEntry {
  std::string lib_id;
  const LibSymbolInfo* lib = nullptr;
  bool power = false;
  OrderedMap<std::string, std::string> properties;
  std::string reference;
  std::string value;
  std::string footprint;
  Placement placement;
  int unit = 1;
  int body = 1;
  bool dnp = false;
  bool in_bom = true;
  bool on_board = true;
  std::string uuid;
  std::vector<InstanceRef> instances;
};

struct SheetEntry {
  HierarchicalSheet sheet;
  std::string uuid;
  std::vector<Point> pin_points;
};

struct SheetFile {
  std::string version;
  std::string generator;
  std::string uuid;
  bool power_named_by_pin = false;
  OrderedMap<std::string, SexpTree> lib_symbols;
  std::map<std::string, LibSymbolInfo> lib_info;  // node-based: pointers stay valid
  std::vector<SymbolEntry> symbols;
  std::vector<Wire> wires;
  std::vector<Wire> buses;
  std::vector<Label> labels;  // local, global, hierarchical
  std::vector<Point> junctions;
  std::vector<SheetEntry> sheets;
  std::unordered_map<std::string, InstanceRef> legacy_instances;  // KiCad 6 root
};

// Upper bound of the nodes parse_sexp would build, counted without building.
// It reads the whole file before the parse does: long stretches (strings,
// comments, atoms) are skipped by search rather than byte by byte.
std::size_t count_nodes(std::string_view s, std::size_t limit) {
  static constexpr std::array<bool, 256> ends_atom = [] {
    std::array<bool, 256> t{};
    for (const unsigned char c : {' ', '\t', '\n', '\r', '(', ')'}) t[c] = true;
    return t;
  }();
  const std::size_t len = s.size();
  // The first of `c` at or after `from`, or len.
  const auto next = [&](char c, std::size_t from, std::size_t to) {
    if (from >= to) return to;
    const void* at = std::memchr(s.data() + from, c, to - from);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - s.data()) : to;
  };
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < len && n <= limit) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ')') {
      ++i;
    } else if (c == '(') {
      ++n;
      ++i;
    } else if (c == ';') {
      i = next('\n', i, len);
    } else if (c == '"') {
      ++n;
      ++i;
      // To the closing quote; a backslash takes the byte after it along.
      while (i < len) {
        const std::size_t quote = next('"', i, len);
        const std::size_t escape = next('\\', i, quote);
        if (escape == quote) {
          i = quote;
          break;
        }
        i = escape + 2;
      }
      ++i;
    } else {
      ++n;
      while (i < len && !ends_atom[static_cast<unsigned char>(s[i])]) ++i;
    }
  }
  return n;
}

// "Name_2_1" -> unit 2, body style 1; anything else counts as common.
std::pair<int, int> unit_and_body(std::string_view name) {
  auto last = name.rfind('_');
  if (last == std::string_view::npos || last == 0) return {0, 0};
  auto prev = name.rfind('_', last - 1);
  if (prev == std::string_view::npos) return {0, 0};
  auto unit = to_whole(name.substr(prev + 1, last - prev - 1));
  auto body = to_whole(name.substr(last + 1));
  if (!unit || !body || *unit < 0 || *body < 0 || *unit > 1'000'000 || *body > 1'000'000) {
    return {0, 0};
  }
  return {static_cast<int>(*unit), static_cast<int>(*body)};
}

bool is_hidden(const SexpNode& pin) {
  if (has_atom(pin, "hide")) return true;
  const SexpNode* h = find_child(pin, "hide");
  return h && h->size() >= 2 && text_of((*h)[1]) == "yes";
}

std::optional<Pin> read_pin(const SexpNode& node) {
  if (node.size() < 2) return std::nullopt;
  Pin pin;
  pin.pin_type = pin_type_from_string(text_of(node[1]));
  pin.position = read_point(node);
  if (const SexpNode* n = first_tagged(node, "name"); n && n->size() >= 2) {
    pin.name = text_of((*n)[1]);
  }
  if (const SexpNode* n = first_tagged(node, "number"); n && n->size() >= 2) {
    pin.number = text_of((*n)[1]);
  }
  if (pin.number.empty()) return std::nullopt;
  return pin;
}

LibSymbolInfo read_lib_symbol(const SexpNode& def) {
  LibSymbolInfo info;
  for (const SexpNode& c : def.items()) {
    if (c.is_text() && c.text() == "power") info.power = true;
    if (c.has_tag("power")) {
      info.power = true;
      info.power_local = has_atom(c, "local");
    }
  }
  for (const SexpNode& sub : def.items()) {
    if (!sub.has_tag("symbol") || sub.size() < 2) continue;
    auto [unit, body] = unit_and_body(text_of(sub[1]));
    for (const SexpNode* p : find_nodes(sub, "pin")) {
      auto pin = read_pin(*p);
      if (!pin) continue;
      info.pins.push_back({std::move(*pin), is_hidden(*p), unit, body});
    }
  }
  return info;
}

std::vector<InstanceRef> read_instances(const SexpNode& sym) {
  std::vector<InstanceRef> out;
  const SexpNode* inst = find_child(sym, "instances");
  if (!inst) return out;
  for (const SexpNode& project : inst->items()) {
    if (!project.has_tag("project")) continue;
    for (const SexpNode& path : project.items()) {
      if (!path.has_tag("path") || path.size() < 2) continue;
      InstanceRef r;
      r.path = text_of(path[1]);
      r.reference = get_node_value(path, "reference");
      r.unit = static_cast<int>(
          std::clamp(to_whole(get_node_value(path, "unit")).value_or(0), 0LL, 1'000'000LL));
      out.push_back(std::move(r));
    }
  }
  return out;
}

// The sheet-name and sheet-file properties: by their names in KiCad 6 and
// 7+, else (translated names) by property id, else by position.
void read_sheet_names(const SexpNode& node, HierarchicalSheet& sheet) {
  std::vector<const SexpNode*> props;
  for (const SexpNode& c : node.items()) {
    if (c.has_tag("property") && c.size() >= 3) props.push_back(&c);
  }
  std::string by_name[2], by_id[2];
  bool named[2] = {false, false}, ided[2] = {false, false};
  for (const SexpNode* p : props) {
    std::string key = text_of((*p)[1]);
    std::string value = text_of((*p)[2]);
    int slot = (key == "Sheetname" || key == "Sheet name")   ? 0
               : (key == "Sheetfile" || key == "Sheet file") ? 1
                                                             : -1;
    if (slot >= 0) {
      by_name[slot] = value;
      named[slot] = true;
    }
    auto id = to_whole(get_node_value(*p, "id"));
    if (id && (*id == 0 || *id == 1) && !ided[*id]) {
      by_id[*id] = value;
      ided[*id] = true;
    }
  }
  for (int slot = 0; slot < 2; ++slot) {
    std::string& out = slot == 0 ? sheet.name : sheet.filename;
    if (named[slot]) {
      out = by_name[slot];
    } else if (ided[slot]) {
      out = by_id[slot];
    } else if (props.size() > static_cast<std::size_t>(slot)) {
      out = text_of(props[slot]->items()[2]);
    }
  }
}

// Takes the text by value: the tree keeps it instead of a copy.
SheetFile read_sheet_text(std::string text) {
  if (count_nodes(text, kMaxSchematicNodes) > kMaxSchematicNodes) {
    throw KicadSchParseError("Schematic too large: more than " +
                             std::to_string(kMaxSchematicNodes) + " elements");
  }
  // A file that does not open with a list (a KiCad 5 schematic, a text file)
  // is no schematic at all, rather than one with text after its end.
  if (const std::string_view head = trim_view(text); !head.empty() && head.front() != '(') {
    throw KicadSchParseError("Not a valid kicad_sch file: missing 'kicad_sch' root");
  }
  SexpTree tree;
  try {
    tree = parse_sexp(std::move(text));
  } catch (const SexpParseError& e) {
    throw KicadSchParseError(std::string("S-expression parse error: ") + e.what());
  }
  const SexpNode& root = tree.root();
  if (!root.has_tag("kicad_sch")) {
    throw KicadSchParseError("Not a valid kicad_sch file: missing 'kicad_sch' root");
  }

  SheetFile f;
  f.version = get_node_value(root, "version");
  f.generator = get_node_value(root, "generator");
  f.uuid = get_node_value(root, "uuid");
  auto version = to_whole(f.version);
  f.power_named_by_pin = version && *version <= kLastPinNamedPowerVersion;

  if (const SexpNode* libs = first_tagged(root, "lib_symbols")) {
    for (const SexpNode& def : libs->items()) {
      if (!def.has_tag("symbol") || def.size() < 2) continue;
      std::string id = text_of(def[1]);
      f.lib_info[id] = read_lib_symbol(def);
      // A compact copy: the definitions outlive the tree of the whole sheet.
      f.lib_symbols.insert_or_assign(id, SexpTree(def));
    }
  }

  std::vector<const SexpNode*> labels[3];
  for (const SexpNode& c : root.items()) {
    if (!c.is_list() || c.size() < 2) continue;
    std::string_view tag = c.tag();
    if (tag == "symbol") {
      SymbolEntry s;
      s.lib_id = get_node_value(c, "lib_id");
      if (s.lib_id.empty()) continue;
      std::string lib_name = get_node_value(c, "lib_name");
      auto lib =
          f.lib_info.find(!lib_name.empty() && f.lib_info.count(lib_name) ? lib_name : s.lib_id);
      if (lib != f.lib_info.end()) s.lib = &lib->second;
      s.power = s.lib && s.lib->power;
      for (const SexpNode& p : c.items()) {
        if (!p.has_tag("property") || p.size() < 3) continue;
        std::string name = text_of(p[1]);
        std::string value = text_of(p[2]);
        if (name == "Reference") s.reference = value;
        if (name == "Value") s.value = value;
        if (name == "Footprint") s.footprint = value;
        s.properties.insert_or_assign(name, std::move(value));
      }
      const SexpNode* at = find_child(c, "at");
      if (!at) at = first_tagged(c, "at");
      s.placement.at = point_of(at);
      if (at && at->size() >= 4 && to_real(text_of((*at)[1])) && to_real(text_of((*at)[2]))) {
        s.placement.rotation = to_real(text_of((*at)[3])).value_or(0.0);
      }
      std::string mirror = get_node_value(c, "mirror");
      s.placement.mirror_x = mirror == "x";
      s.placement.mirror_y = mirror == "y";
      auto unit = to_whole(get_node_value(c, "unit"));
      s.unit = unit && *unit >= 0 && *unit <= 1'000'000 ? static_cast<int>(*unit) : 1;
      std::string body = get_node_value(c, "body_style", get_node_value(c, "convert"));
      auto b = to_whole(body);
      s.body = b && *b >= 0 && *b <= 1'000'000 ? static_cast<int>(*b) : 1;
      s.dnp = get_node_value(c, "dnp") == "yes";
      s.in_bom = get_node_value(c, "in_bom") != "no";
      s.on_board = get_node_value(c, "on_board") != "no";
      s.uuid = get_node_value(c, "uuid");
      s.instances = read_instances(c);
      f.symbols.push_back(std::move(s));
    } else if (tag == "label") {
      labels[0].push_back(&c);
    } else if (tag == "global_label") {
      labels[1].push_back(&c);
    } else if (tag == "hierarchical_label") {
      labels[2].push_back(&c);
    } else if (tag == "junction") {
      f.junctions.push_back(read_point(c));
    } else if (tag == "bus") {
      const SexpNode* pts = first_tagged(c, "pts");
      if (!pts) continue;
      std::vector<Point> xy;
      for (const SexpNode& p : pts->items()) {
        if (!p.has_tag("xy") || p.size() < 3) continue;
        auto x = to_real(text_of(p[1]));
        auto y = to_real(text_of(p[2]));
        if (x && y) xy.push_back({*x, *y});
      }
      if (xy.size() >= 2) f.buses.push_back({xy[0], xy[1]});
    } else if (tag == "sheet") {
      SheetEntry e;
      e.sheet.position = read_point(c);
      if (const SexpNode* size = first_tagged(c, "size")) e.sheet.size = point_of(size);
      read_sheet_names(c, e.sheet);
      e.uuid = get_node_value(c, "uuid");
      for (const SexpNode* p : find_nodes(c, "pin")) {
        if (p->size() < 3) continue;
        e.sheet.sheet_pins.emplace_back(text_of((*p)[1]), text_of((*p)[2]));
        e.pin_points.push_back(read_point(*p));
      }
      f.sheets.push_back(std::move(e));
    } else if (tag == "symbol_instances") {
      for (const SexpNode& path : c.items()) {
        if (!path.has_tag("path") || path.size() < 2) continue;
        InstanceRef r;
        r.path = text_of(path[1]);
        r.reference = get_node_value(path, "reference");
        r.unit = static_cast<int>(
            std::clamp(to_whole(get_node_value(path, "unit")).value_or(0), 0LL, 1'000'000LL));
        r.value = get_node_value(path, "value");
        r.footprint = get_node_value(path, "footprint");
        f.legacy_instances[r.path] = std::move(r);
      }
    }
  }

  static constexpr const char* kLabelTypes[3] = {"local", "global", "hierarchical"};
  for (int k = 0; k < 3; ++k) {
    for (const SexpNode* l : labels[k]) {
      f.labels.push_back({text_of((*l)[1]), read_point(*l), kLabelTypes[k]});
    }
  }

  for (const SexpNode* w : find_nodes(root, "wire")) {
    const SexpNode* pts = first_tagged(*w, "pts");
    if (!pts) continue;
    std::vector<const SexpNode*> xy = find_nodes(*pts, "xy");
    if (xy.size() < 2 || xy[0]->size() < 3 || xy[1]->size() < 3) continue;
    auto x1 = to_real(text_of((*xy[0])[1]));
    auto y1 = to_real(text_of((*xy[0])[2]));
    auto x2 = to_real(text_of((*xy[1])[1]));
    auto y2 = to_real(text_of((*xy[1])[2]));
    if (!x1 || !y1 || !x2 || !y2) continue;
    f.wires.push_back({{*x1, *y1}, {*x2, *y2}});
  }
  return f;
}

// ---- sheet instances ----------------------------------------------------------

struct SheetInstance {
  const SheetFile* file = nullptr;
  std::string uuid_path;  // sheet uuids below the root: "" for the root, "/a/b" below
  std::string name_path;  // "/" for the root, "/Power/" below
  int parent = -1;
  int entry = -1;  // index of the sheet entry in the parent's file
};

const InstanceRef* find_instance_ref(const SymbolEntry& s, const SheetInstance& inst,
                                     const SheetFile& root) {
  const std::string full = "/" + root.uuid + inst.uuid_path;
  for (const InstanceRef& r : s.instances) {
    if (r.path == full || (!inst.uuid_path.empty() && r.path == inst.uuid_path)) return &r;
  }
  if (!s.uuid.empty()) {
    auto it = root.legacy_instances.find(inst.uuid_path + "/" + s.uuid);
    if (it != root.legacy_instances.end()) return &it->second;
  }
  return nullptr;
}

// "PFX[3..0]" -> PFX3 PFX2 PFX1 PFX0; empty when the name is no bus vector.
std::vector<std::string> bus_members(std::string_view name) {
  std::vector<std::string> out;
  if (name.size() < 6 || name.back() != ']') return out;
  auto open = name.rfind('[');
  if (open == std::string_view::npos) return out;
  std::string_view range = name.substr(open + 1, name.size() - open - 2);
  auto dots = range.find("..");
  if (dots == std::string_view::npos) return out;
  auto a = to_whole(range.substr(0, dots));
  auto b = to_whole(range.substr(dots + 2));
  if (!a || !b || *a < 0 || *b < 0 || std::llabs(*a - *b) >= kMaxBusWidth) return out;
  std::string prefix(name.substr(0, open));
  long long step = *a <= *b ? 1 : -1;
  for (long long i = *a;; i += step) {
    out.push_back(prefix + std::to_string(i));
    if (i == *b) break;
  }
  return out;
}

// ---- connectivity ----------------------------------------------------------------

struct GridKey {
  int layer;  // 2 * instance (+1 for buses)
  GridPoint p;
  bool operator==(const GridKey&) const = default;
};
struct GridKeyHash {
  std::size_t operator()(const GridKey& k) const noexcept {
    std::uint64_t h = static_cast<std::uint64_t>(k.p.x) * 0x9E3779B97F4A7C15ULL;
    h ^= static_cast<std::uint64_t>(k.p.y) + 0x7F4A7C159E3779B9ULL + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(k.layer) * 0xC2B2AE3D27D4EB4FULL;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

class UnionFind {
 public:
  int add() {
    parent_.push_back(static_cast<int>(parent_.size()));
    return parent_.back();
  }
  int find(int a) {
    while (parent_[a] != a) {
      parent_[a] = parent_[parent_[a]];
      a = parent_[a];
    }
    return a;
  }
  // The smaller root survives, so a group's root is its oldest node.
  void unite(int a, int b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (b < a) std::swap(a, b);
    parent_[b] = a;
  }
  std::size_t size() const { return parent_.size(); }

 private:
  std::vector<int> parent_;
};

// Segments of one layer, indexed so that "which segments pass through this
// point" costs a hash lookup instead of a scan of every segment.
class SegmentIndex {
 public:
  void add(GridPoint a, GridPoint b, int node) {
    std::size_t i = segs_.size();
    segs_.push_back({a, b, node});
    if (a.y == b.y) {
      horizontal_[a.y].push_back(i);
    } else if (a.x == b.x) {
      vertical_[a.x].push_back(i);
    } else {
      other_.push_back(i);
    }
  }
  // Nodes of every segment through q (ends included).
  template <typename F>
  void through(GridPoint q, F&& f) {
    if (auto it = horizontal_.find(q.y); it != horizontal_.end()) {
      charge(it->second.size());
      for (std::size_t i : it->second) {
        const Seg& s = segs_[i];
        if (q.x >= std::min(s.a.x, s.b.x) && q.x <= std::max(s.a.x, s.b.x)) f(s.node);
      }
    }
    if (auto it = vertical_.find(q.x); it != vertical_.end()) {
      charge(it->second.size());
      for (std::size_t i : it->second) {
        const Seg& s = segs_[i];
        if (q.y >= std::min(s.a.y, s.b.y) && q.y <= std::max(s.a.y, s.b.y)) f(s.node);
      }
    }
    charge(other_.size());
    for (std::size_t i : other_) {
      const Seg& s = segs_[i];
      if (q.x < std::min(s.a.x, s.b.x) || q.x > std::max(s.a.x, s.b.x) ||
          q.y < std::min(s.a.y, s.b.y) || q.y > std::max(s.a.y, s.b.y)) {
        continue;
      }
      __int128 cross = static_cast<__int128>(s.b.x - s.a.x) * (q.y - s.a.y) -
                       static_cast<__int128>(s.b.y - s.a.y) * (q.x - s.a.x);
      if (cross == 0) f(s.node);
    }
  }

 private:
  void charge(std::size_t n) {
    tests_ += n;
    if (tests_ > kMaxSegmentTests) {
      throw KicadSchParseError("Schematic too complex: more than " +
                               std::to_string(kMaxSegmentTests) +
                               " wire tests while connecting labels and junctions");
    }
  }
  struct Seg {
    GridPoint a, b;
    int node;
  };
  std::size_t tests_ = 0;
  std::vector<Seg> segs_;
  std::unordered_map<std::int64_t, std::vector<std::size_t>> horizontal_, vertical_;
  std::vector<std::size_t> other_;
};

// Ranks of the texts that may name a net, strongest first.
enum class DriverKind { POWER_SYMBOL = 0, POWER_PIN = 1, LABEL = 2 };

struct Driver {
  int node;
  DriverKind kind;
  std::string name;
};

struct PinRef {
  int node;
  std::size_t component;
  std::string number;
};

class DesignBuilder {
 public:
  DesignBuilder(const SheetFile& root, bool follow_sheets)
      : root_(root), follow_sheets_(follow_sheets) {}

  void add_instance(const SheetInstance& inst, int index, const std::vector<int>& child_of_entry);
  SchematicData finish();

 private:
  int point(int layer, Point p, bool anchor) {
    GridKey k{layer, grid(p)};
    auto [it, inserted] = points_.try_emplace(k, 0);
    if (inserted) {
      it->second = uf_.add();
      anchored_.push_back(false);
    }
    if (anchor) anchored_[it->second] = true;
    return it->second;
  }
  int key(const std::string& k) {
    auto [it, inserted] = keys_.try_emplace(k, 0);
    if (inserted) {
      it->second = uf_.add();
      anchored_.push_back(true);
    }
    return it->second;
  }
  static std::string local_key(int inst, std::string_view name) {
    return "L\x1f" + std::to_string(inst) + "\x1f" + std::string(name);
  }
  static std::string global_key(std::string_view name) { return "G\x1f" + std::string(name); }
  std::vector<std::string> members_of(std::string_view name) {
    std::vector<std::string> m = bus_members(name);
    bus_members_ += m.size();
    if (bus_members_ > kMaxBusMembers) {
      throw KicadSchParseError("Schematic too complex: more than " +
                               std::to_string(kMaxBusMembers) + " bus members");
    }
    return m;
  }

  const SheetFile& root_;
  bool follow_sheets_;
  UnionFind uf_;
  std::vector<bool> anchored_;
  std::unordered_map<GridKey, int, GridKeyHash> points_;
  std::unordered_map<std::string, int> keys_;

  std::vector<Driver> drivers_;
  std::vector<PinRef> pin_refs_;
  std::vector<int> wire_nodes_;
  std::vector<std::vector<int>> bus_member_lists_;  // filled per instance, consumed at once
  std::size_t bus_members_ = 0;

  SchematicData out_;
  std::vector<Label> labels_[3];
  OrderedMap<std::string, SexpTree> lib_symbols_;
};

void DesignBuilder::add_instance(const SheetInstance& inst, int index,
                                 const std::vector<int>& child_of_entry) {
  const SheetFile& f = *inst.file;
  const int wire_layer = 2 * index;
  const int bus_layer = wire_layer + 1;
  const bool root_sheet = inst.parent < 0;
  auto label_name = [&](const std::string& name) {
    return root_sheet ? name : inst.name_path + name;
  };

  for (const auto& [id, def] : f.lib_symbols) {
    if (!lib_symbols_.contains(id)) lib_symbols_.insert(id, def);
  }

  // Wires and buses first, so wire groups come first in net order.
  SegmentIndex wires, buses;
  for (const Wire& w : f.wires) {
    int a = point(wire_layer, w.start, true);
    int b = point(wire_layer, w.end, true);
    uf_.unite(a, b);
    wires.add(grid(w.start), grid(w.end), a);
    wire_nodes_.push_back(a);
    out_.wires.push_back(w);
    out_.wires.back().sheet = index;
  }
  for (const Wire& w : f.buses) {
    int a = point(bus_layer, w.start, true);
    int b = point(bus_layer, w.end, true);
    uf_.unite(a, b);
    buses.add(grid(w.start), grid(w.end), a);
  }

  // A junction joins every wire passing through it, ends or not.
  for (const Point& j : f.junctions) {
    int n = point(wire_layer, j, true);
    wires.through(grid(j), [&](int w) { uf_.unite(n, w); });
    int bn = point(bus_layer, j, true);
    buses.through(grid(j), [&](int b) { uf_.unite(bn, b); });
  }

  // Power symbols.
  struct Placed {
    const SymbolEntry* sym;
    int unit;
    const InstanceRef* ref;
  };
  std::vector<Placed> placed;
  placed.reserve(f.symbols.size());
  for (const SymbolEntry& s : f.symbols) {
    const InstanceRef* ref = find_instance_ref(s, inst, root_);
    int unit = ref && ref->unit > 0 ? ref->unit : s.unit;
    placed.push_back({&s, unit, ref});
  }
  auto unit_pins = [](const SymbolEntry& s, int unit) {
    std::vector<const LibPin*> pins;
    if (!s.lib) return pins;
    for (const LibPin& p : s.lib->pins) {
      if ((p.unit == 0 || p.unit == unit) && (p.body == 0 || p.body == s.body)) {
        pins.push_back(&p);
      }
    }
    return pins;
  };

  for (const Placed& pl : placed) {
    const SymbolEntry& s = *pl.sym;
    if (!s.power) continue;
    std::string fallback = s.value;
    if (fallback.empty()) {
      auto colon = s.lib_id.rfind(':');
      fallback = colon == std::string::npos ? s.lib_id : s.lib_id.substr(colon + 1);
    }
    std::string flag_name = fallback;
    bool named = false;
    for (const LibPin* p : unit_pins(s, pl.unit)) {
      Point at = place_point(p->pin.position, s.placement);
      if (p->pin.pin_type != PinType::POWER_IN) {
        point(wire_layer, at, false);
        continue;
      }
      std::string name = f.power_named_by_pin && !p->pin.name.empty() ? p->pin.name : fallback;
      if (!named) flag_name = name;
      named = true;
      int n = point(wire_layer, at, true);
      uf_.unite(n, key(s.lib->power_local ? local_key(index, name) : global_key(name)));
      drivers_.push_back(
          {n, DriverKind::POWER_SYMBOL, s.lib->power_local ? label_name(name) : name});
    }
    if (!s.lib || s.lib->pins.empty()) {
      // A power symbol without a connection point names the net at its origin.
      int n = point(wire_layer, s.placement.at, true);
      uf_.unite(n, key(global_key(fallback)));
      drivers_.push_back({n, DriverKind::POWER_SYMBOL, fallback});
    }
    out_.power_flags.push_back({flag_name, s.placement.at, index});
  }

  // Labels join the wire (or bus) they lie on anywhere along it.
  {
    for (const Label& l : f.labels) {
      int type = l.label_type == "local" ? 0 : l.label_type == "global" ? 1 : 2;
      labels_[type].push_back(l);
      labels_[type].back().sheet = index;
      GridPoint q = grid(l.position);
      std::vector<std::string> members = members_of(l.name);
      auto scoped = [&](const std::string& name) {
        return type == 1 ? global_key(name) : local_key(index, name);
      };
      int n = point(wire_layer, l.position, true);
      wires.through(q, [&](int w) { uf_.unite(n, w); });
      uf_.unite(n, key(scoped(l.name)));
      drivers_.push_back({n, DriverKind::LABEL, type == 1 ? l.name : label_name(l.name)});
      if (!members.empty()) {
        int bn = point(bus_layer, l.position, true);
        buses.through(q, [&](int b) { uf_.unite(bn, b); });
        std::vector<int> keys;
        for (const std::string& m : members) keys.push_back(key(scoped(m)));
        bus_member_lists_.push_back({bn});
        bus_member_lists_.back().insert(bus_member_lists_.back().end(), keys.begin(), keys.end());
      }
    }
  }

  // Sheet pins join the child instance's hierarchical labels of the same name.
  if (follow_sheets_) {
    for (std::size_t e = 0; e < f.sheets.size(); ++e) {
      int child = child_of_entry[e];
      if (child < 0) continue;
      const SheetEntry& entry = f.sheets[e];
      for (std::size_t k = 0; k < entry.sheet.sheet_pins.size(); ++k) {
        const std::string& name = entry.sheet.sheet_pins[k].first;
        const Point& at = entry.pin_points[k];
        int n = point(wire_layer, at, true);
        uf_.unite(n, key(local_key(child, name)));
        std::vector<std::string> members = members_of(name);
        if (!members.empty()) {
          int bn = point(bus_layer, at, true);
          std::vector<int> list{bn};
          for (const std::string& m : members) list.push_back(key(local_key(child, m)));
          bus_member_lists_.push_back(std::move(list));
        }
      }
    }
  }

  // Components and the hidden power inputs of ordinary symbols.
  for (const Placed& pl : placed) {
    const SymbolEntry& s = *pl.sym;
    if (s.power) continue;
    std::string reference = pl.ref && !pl.ref->reference.empty() ? pl.ref->reference : s.reference;
    if (reference.empty()) continue;
    Component c;
    c.reference = reference;
    c.value = s.value;
    c.footprint = s.footprint;
    c.lib_id = s.lib_id;
    c.properties = s.properties;
    if (pl.ref && !pl.ref->value.empty()) c.value = pl.ref->value;
    if (pl.ref && !pl.ref->footprint.empty()) c.footprint = pl.ref->footprint;
    c.properties.insert_or_assign("Reference", reference);
    if (s.properties.contains("Value")) c.properties.insert_or_assign("Value", c.value);
    if (s.properties.contains("Footprint")) c.properties.insert_or_assign("Footprint", c.footprint);
    c.position = s.placement.at;
    c.rotation = s.placement.rotation;
    c.unit = pl.unit;
    c.sheet_path = inst.name_path;
    c.dnp = s.dnp;
    c.in_bom = s.in_bom;
    c.on_board = s.on_board;
    std::size_t ci = out_.components.size();
    std::unordered_set<std::string> seen;
    for (const LibPin* p : unit_pins(s, pl.unit)) {
      Point at = place_point(p->pin.position, s.placement);
      bool global_power = p->hidden && p->pin.pin_type == PinType::POWER_IN;
      int n = point(wire_layer, at, global_power);
      if (global_power) {
        uf_.unite(n, key(global_key(p->pin.name)));
        drivers_.push_back({n, DriverKind::POWER_PIN, p->pin.name});
      }
      pin_refs_.push_back({n, ci, p->pin.number});
      if (seen.insert(p->pin.number).second) c.pins.push_back(p->pin);
    }
    out_.components.push_back(std::move(c));
  }

  // Bus members pair up by index along each bus group.
  std::unordered_map<int, std::vector<std::size_t>> by_bus;
  std::vector<int> bus_order;
  for (std::size_t i = 0; i < bus_member_lists_.size(); ++i) {
    int root = uf_.find(bus_member_lists_[i][0]);
    auto [it, inserted] = by_bus.try_emplace(root);
    if (inserted) bus_order.push_back(root);
    it->second.push_back(i);
  }
  for (int root : bus_order) {
    const auto& lists = by_bus[root];
    const std::vector<int>& first = bus_member_lists_[lists[0]];
    for (std::size_t j = 1; j < lists.size(); ++j) {
      const std::vector<int>& other = bus_member_lists_[lists[j]];
      std::size_t n = std::min(first.size(), other.size());
      for (std::size_t k = 1; k < n; ++k) uf_.unite(first[k], other[k]);
    }
  }
  bus_member_lists_.clear();

  for (const SheetEntry& e : f.sheets) out_.hierarchical_sheets.push_back(e.sheet);
}

SchematicData DesignBuilder::finish() {
  const std::size_t n = uf_.size();
  std::vector<int> group_of_root(n, -1);
  std::vector<int> roots;  // group -> root, in order of each group's oldest node
  for (std::size_t i = 0; i < n; ++i) {
    int r = uf_.find(static_cast<int>(i));
    if (group_of_root[r] < 0) {
      group_of_root[r] = static_cast<int>(roots.size());
      roots.push_back(r);
    }
  }
  const std::size_t groups = roots.size();
  auto group = [&](int node) { return group_of_root[uf_.find(node)]; };

  std::vector<char> anchored(groups, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (anchored_[i]) anchored[group(static_cast<int>(i))] = 1;
  }
  std::vector<int> pin_points(groups, 0);
  for (const PinRef& p : pin_refs_) ++pin_points[group(p.node)];

  // A power symbol beats a label; among power symbols the last wins, among
  // labels the first.
  std::vector<const Driver*> best(groups, nullptr);
  for (const Driver& d : drivers_) {
    const Driver*& b = best[group(d.node)];
    if (!b || d.kind < b->kind || (d.kind == b->kind && d.kind != DriverKind::LABEL)) b = &d;
  }

  // A group becomes a net when something besides a lone pin is on it.
  std::vector<int> net_of_group(groups, -1);
  int unnamed = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    if (!anchored[g] && pin_points[g] < 2) continue;
    net_of_group[g] = static_cast<int>(out_.nets.size());
    Net net;
    net.name = best[g] ? best[g]->name : "Net-" + std::to_string(unnamed++);
    out_.nets.push_back(std::move(net));
  }

  std::vector<std::unordered_set<std::string>> seen(out_.nets.size());
  std::vector<std::unordered_set<std::string>> set_pins(out_.components.size());
  for (const PinRef& p : pin_refs_) {
    int g = group(p.node);
    int net = net_of_group[g];
    if (net < 0) continue;
    Component& c = out_.components[p.component];
    if (seen[net].insert(c.reference + '\x1f' + p.number).second) {
      out_.nets[net].pins.emplace_back(c.reference, p.number);
    }
    if (best[g] && set_pins[p.component].insert(p.number).second) {
      for (Pin& pin : c.pins) {
        if (pin.number == p.number) {
          pin.connected_net = best[g]->name;
          break;
        }
      }
    }
  }
  for (std::size_t w = 0; w < wire_nodes_.size(); ++w) {
    int net = net_of_group[group(wire_nodes_[w])];
    if (net >= 0) out_.nets[net].wire_segments.push_back(out_.wires[w]);
  }

  for (auto& l : labels_) {
    out_.labels.insert(out_.labels.end(), l.begin(), l.end());
  }
  out_.version = root_.version;
  out_.generator = root_.generator;
  out_.lib_symbols = std::move(lib_symbols_);
  return std::move(out_);
}

SchematicData build_single(const SheetFile& f) {
  DesignBuilder b(f, false);
  SheetInstance root{&f, "", "/", -1, -1};
  b.add_instance(root, 0, std::vector<int>(f.sheets.size(), -1));
  return b.finish();
}

// Reads a whole design; files are read once and shared by their instances.
class DesignReader {
 public:
  explicit DesignReader(const fs::path& root_path) : root_path_(root_path) {}

  SchematicData read() {
    const SheetFile* root = load(root_path_);
    instances_.push_back({root, "", "/", -1, -1});
    children_.emplace_back();
    std::vector<fs::path> chain{canonical(root_path_)};
    expand(0, root_path_.parent_path(), chain);

    DesignBuilder b(*root, true);
    for (std::size_t i = 0; i < instances_.size(); ++i) {
      b.add_instance(instances_[i], static_cast<int>(i), children_[i]);
    }
    SchematicData data = b.finish();
    data.warnings = std::move(warnings_);
    for (const std::string& w : data.warnings) log()->warn("{}", w);
    return data;
  }

 private:
  static fs::path canonical(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : c;
  }

  const SheetFile* load(const fs::path& path) {
    fs::path key = canonical(path);
    auto it = files_.find(key);
    if (it != files_.end()) return it->second.get();
    auto file =
        std::make_unique<SheetFile>(read_sheet_text(read_utf8_file(path, kMaxSchematicFileBytes)));
    const SheetFile* p = file.get();
    files_.emplace(key, std::move(file));
    return p;
  }

  void expand(int index, const fs::path& dir, std::vector<fs::path>& chain) {
    const SheetFile& f = *instances_[index].file;
    children_[index].assign(f.sheets.size(), -1);
    for (std::size_t e = 0; e < f.sheets.size(); ++e) {
      const HierarchicalSheet& sheet = f.sheets[e].sheet;
      if (sheet.filename.empty()) {
        warnings_.push_back("Sheet \"" + sheet.name + "\" names no file; skipped");
        continue;
      }
      fs::path rel = fs::path(sheet.filename);
      fs::path path = rel.is_absolute() ? rel : dir / rel;
      std::error_code ec;
      if (!fs::is_regular_file(path, ec) && !rel.is_absolute()) {
        fs::path alt = root_path_.parent_path() / rel;
        if (fs::is_regular_file(alt, ec)) path = alt;
      }
      if (!fs::is_regular_file(path, ec)) {
        warnings_.push_back("Sub-sheet file not found: " + sheet.filename + " (sheet \"" +
                            sheet.name + "\"); its contents are missing");
        continue;
      }
      fs::path key = canonical(path);
      if (std::find(chain.begin(), chain.end(), key) != chain.end()) {
        warnings_.push_back("Sheet \"" + sheet.name + "\" includes its own file " + sheet.filename +
                            "; the cycle is cut there");
        continue;
      }
      if (static_cast<int>(chain.size()) >= kMaxSheetDepth) {
        warnings_.push_back("Sheet \"" + sheet.name + "\" is nested more than " +
                            std::to_string(kMaxSheetDepth) + " levels deep; skipped");
        continue;
      }
      if (instances_.size() >= kMaxSheetInstances) {
        if (!capped_) {
          warnings_.push_back("More than " + std::to_string(kMaxSheetInstances) +
                              " sheet instances; the rest are skipped");
        }
        capped_ = true;
        return;
      }
      const SheetFile* child = load(path);
      items_ += child->symbols.size() + child->wires.size() + child->buses.size() +
                child->labels.size() + child->junctions.size() + child->sheets.size();
      if (items_ > kMaxDesignItems) {
        throw KicadSchParseError("Design too large: more than " + std::to_string(kMaxDesignItems) +
                                 " items across its sheet instances");
      }
      SheetInstance inst;
      inst.file = child;
      inst.uuid_path = instances_[index].uuid_path + "/" + f.sheets[e].uuid;
      inst.name_path = instances_[index].name_path + sheet.name + "/";
      inst.parent = index;
      inst.entry = static_cast<int>(e);
      int child_index = static_cast<int>(instances_.size());
      instances_.push_back(std::move(inst));
      children_.emplace_back();
      children_[index][e] = child_index;
      chain.push_back(key);
      expand(child_index, path.parent_path(), chain);
      chain.pop_back();
    }
  }

  fs::path root_path_;
  std::map<fs::path, std::unique_ptr<SheetFile>> files_;
  std::vector<SheetInstance> instances_;
  std::vector<std::vector<int>> children_;
  std::vector<std::string> warnings_;
  std::size_t items_ = 0;
  bool capped_ = false;
};

}  // namespace

SchematicData parse_kicad_sch_text(std::string_view text) {
  return build_single(read_sheet_text(std::string(text)));
}

SchematicData parse_kicad_sch(const fs::path& path) {
  return build_single(read_sheet_text(read_utf8_file(path, kMaxSchematicFileBytes)));
}

SchematicData parse_kicad_design(const fs::path& root_path) {
  return DesignReader(root_path).read();
}

}  // namespace ondrava
