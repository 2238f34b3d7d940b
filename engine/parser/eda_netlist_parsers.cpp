#include "engine/parser/eda_netlist_parsers.h"

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/models/netlist.h"
#include "engine/parser/input_text.h"
#include "engine/parser/netlist_parser.h"
#include "engine/parser/sexp_parser.h"
#include "engine/text.h"

namespace ondrava {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

std::string_view drop_bom(std::string_view s) {
  if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
  return s;
}

void connect(NetlistParseResult& r, std::string_view net, std::string_view ref,
             std::string_view pin) {
  if (net.empty() || ref.empty() || pin.empty()) return;
  NetConnection c;
  c.net_name = std::string(net);
  c.reference = std::string(ref);
  c.pin = std::string(pin);
  r.connections.push_back(std::move(c));
}

parser::ParseResult wrap(NetlistParseResult data, std::string_view format_name,
                         std::int64_t components = -1) {
  finish_netlist(data);
  parser::ParseResult out;
  out.format_name = std::string(format_name);
  if (data.connections.empty()) {
    out.quality_score = 0.0;
    data.warnings.push_back("No connections found");
  }
  out.warnings = data.warnings;
  out.errors = data.errors;
  if (components >= 0) out.metadata.insert_or_assign("component_count", components);
  out.metadata.insert_or_assign("net_count", static_cast<std::int64_t>(data.net_count));
  out.metadata.insert_or_assign("connection_count",
                                static_cast<std::int64_t>(data.connection_count));
  out.data = std::move(data);
  return out;
}

// The first kilobytes of a file as text; empty on any failure.
std::string file_head(const std::filesystem::path& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) return {};
  std::string buf(16384, '\0');
  buf.resize(std::fread(buf.data(), 1, buf.size(), f.get()));
  return decode_text(buf);
}

parser::ParserEntry entry(std::string_view name, std::vector<std::string> extensions,
                          parser::ParseResult (*parse)(std::string_view),
                          bool (*detect)(std::string_view), int priority) {
  return parser::make_parser_entry(
      std::string(name), std::move(extensions), "netlist",
      [parse](const std::filesystem::path& path) { return parse(read_input_text(path)); },
      [detect](const std::filesystem::path& path) { return detect(file_head(path)); }, priority);
}

}  // namespace

// --- Altium multi-wire ---------------------------------------------------

bool is_altium_wirelist_text(std::string_view head) {
  std::string_view t = trim_view(drop_bom(head));
  return t.starts_with("PARTS LIST") && t.find("NODENAME") != std::string_view::npos;
}

parser::ParseResult parse_altium_wirelist_text(std::string_view text) {
  NetlistParseResult r;
  r.format_detected = "altium_multiwire";
  enum class Section { NONE, PARTS, NETS } section = Section::NONE;
  std::int64_t parts = 0;
  std::string net;
  std::size_t line_no = 0;
  for (std::string_view line : split_lines(drop_bom(text))) {
    ++line_no;
    std::string_view t = trim_view(line);
    if (t.empty()) continue;
    if (t == "PARTS LIST") {
      section = Section::PARTS;
      continue;
    }
    if (t == "NET LIST") {
      section = Section::NETS;
      continue;
    }
    if (t == "EOS") {
      section = Section::NONE;
      continue;
    }
    std::vector<std::string_view> w = words(t);
    if (section == Section::PARTS) {
      if (w.size() >= 2) ++parts;
    } else if (section == Section::NETS) {
      if (w[0] == "NODENAME") {
        net = w.size() >= 2 && w[1] != "$" ? std::string(w[1]) : std::string();
        continue;
      }
      if (w.size() % 2 != 0) {
        r.warnings.push_back("Line " + std::to_string(line_no) +
                             ": a designator without its pin is ignored");
      }
      for (std::size_t i = 0; i + 1 < w.size(); i += 2) {
        std::string_view ref = w[i];
        std::string_view pins = w[i + 1];
        // "5-6-7-8": one node joining several pins of the part.
        std::size_t start = 0;
        while (start <= pins.size()) {
          std::size_t dash = pins.find('-', start);
          if (dash == std::string_view::npos) dash = pins.size();
          connect(r, net, ref, pins.substr(start, dash - start));
          start = dash + 1;
        }
      }
    }
  }
  return wrap(std::move(r), kAltiumWireListName, parts);
}

// --- gEDA / lepton PCB netlist ------------------------------------------------

namespace {

// "lamp(1)-1" -> ("lamp(1)", "1"): split at the last dash, both halves non-empty.
bool split_at_last_dash(std::string_view node, std::string_view& ref, std::string_view& pin) {
  std::size_t dash = node.rfind('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == node.size()) return false;
  ref = node.substr(0, dash);
  pin = node.substr(dash + 1);
  return true;
}

// Logical lines: a line ending in "\" goes on in the next one.
std::vector<std::string> joined_lines(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  bool open = false;
  for (std::string_view line : split_lines(text)) {
    std::string_view t = trim_view(line);
    bool cont = !t.empty() && t.back() == '\\';
    if (cont) t.remove_suffix(1);
    if (open) {
      current += ' ';
      current += t;
    } else {
      current = std::string(t);
    }
    open = cont;
    if (!open) out.push_back(std::move(current));
  }
  if (open) out.push_back(std::move(current));
  return out;
}

}  // namespace

bool is_geda_pcb_netlist_text(std::string_view head) {
  // "C  IPC-D-356" would pass for a net "C" with the node "IPC-D-356".
  if (is_ipc_d356_text(head)) return false;
  std::vector<std::string> lines = joined_lines(drop_bom(head));
  // The last line of a head may be cut short; judge the complete ones.
  if (lines.size() > 1) lines.pop_back();
  std::size_t good = 0;
  for (const std::string& line : lines) {
    if (trim_view(line).empty()) continue;
    std::vector<std::string_view> w = words(line);
    if (w.size() < 2) return false;
    char c = w[0].front();
    if (c == '(' || c == '[' || c == '<' || c == '*' || c == '#' || c == '"') return false;
    for (std::size_t i = 1; i < w.size(); ++i) {
      std::string_view ref, pin;
      if (!split_at_last_dash(w[i], ref, pin)) return false;
    }
    if (++good >= 50) break;
  }
  return good > 0;
}

parser::ParseResult parse_geda_pcb_netlist_text(std::string_view text) {
  NetlistParseResult r;
  r.format_detected = "geda_pcb";
  std::size_t n = 0;
  for (const std::string& line : joined_lines(drop_bom(text))) {
    ++n;
    std::vector<std::string_view> w = words(line);
    if (w.empty()) continue;
    for (std::size_t i = 1; i < w.size(); ++i) {
      std::string_view ref, pin;
      if (split_at_last_dash(w[i], ref, pin)) {
        connect(r, w[0], ref, pin);
      } else {
        r.warnings.push_back("Net " + std::string(w[0]) + ": node '" + std::string(w[i]) +
                             "' is not REF-PIN");
      }
    }
  }
  return wrap(std::move(r), kGedaPcbNetlistName);
}

// --- IPC-D-356 -----------------------------------------------------------------

namespace {

bool is_test_record(std::string_view line) {
  return line.size() >= 3 && (line[0] == '3') &&
         (line[1] == '1' || line[1] == '2' || line[1] == '6') && line[2] == '7';
}

std::string_view columns(std::string_view line, std::size_t from, std::size_t to) {
  if (from >= line.size()) return {};
  return trim_view(line.substr(from, std::min(to, line.size()) - from));
}

}  // namespace

bool is_ipc_d356_text(std::string_view head) {
  std::size_t records = 0;
  for (std::string_view line : split_lines(drop_bom(head))) {
    if (line.starts_with("C  ") || line.starts_with("P  ")) {
      if (line.find("IPC-D-356") != std::string_view::npos) return true;
      if (line.starts_with("P  JOB") || line.starts_with("P  UNITS")) return true;
      continue;
    }
    if (is_test_record(line) && line.size() >= 32 && line[26] == '-') {
      if (++records >= 2) return true;
      continue;
    }
    if (!trim_view(line).empty() && !line.starts_with("999")) return false;
  }
  return records > 0;
}

parser::ParseResult parse_ipc_d356_text(std::string_view text) {
  NetlistParseResult r;
  r.format_detected = "ipc_d356";
  std::unordered_map<std::string, std::string> long_names;
  std::size_t n = 0;
  for (std::string_view line : split_lines(drop_bom(text))) {
    ++n;
    if (line.starts_with("P  NNAME")) {
      std::vector<std::string_view> w = words(line.substr(3));
      if (w.size() >= 2) {
        std::string_view name = trim_view(line.substr(3 + (w[1].data() - line.substr(3).data())));
        long_names.insert_or_assign(std::string(w[0]), std::string(name));
      }
      continue;
    }
    if (line.starts_with("999")) break;
    if (!is_test_record(line)) continue;
    std::string net(columns(line, 3, 17));
    std::string_view ref = columns(line, 20, 26);
    std::string_view pin = line.size() > 26 && line[26] == '-' ? columns(line, 27, 31) : "";
    if (auto it = long_names.find(net); it != long_names.end()) net = it->second;
    if (net.empty() || net == "N/C" || ref.empty() || ref == "VIA") continue;
    if (pin.empty()) {
      r.warnings.push_back("Line " + std::to_string(n) + ": test point of " + std::string(ref) +
                           " without a pin is ignored");
      continue;
    }
    connect(r, net, ref, pin);
  }
  return wrap(std::move(r), kIpcD356Name);
}

// --- ACCEL_ASCII -------------------------------------------------------------

bool is_accel_ascii_text(std::string_view head) {
  return trim_view(drop_bom(head)).starts_with("ACCEL_ASCII");
}

parser::ParseResult parse_accel_ascii_text(std::string_view text) {
  NetlistParseResult r;
  r.format_detected = "accel_ascii";
  std::string_view body = trim_view(drop_bom(text));
  // "ACCEL_ASCII "name"" precedes the lists: read them as one list.
  if (body.starts_with("ACCEL_ASCII")) body.remove_prefix(11);
  std::int64_t parts = 0;
  try {
    SexpTree tree = parse_sexp("(ACCEL_ASCII " + std::string(body) + "\n)");
    for (const SexpNode* netlist : find_nodes(tree.root(), "netlist")) {
      for (const SexpNode& item : netlist->items()) {
        if (item.has_tag("compInst")) ++parts;
        if (!item.has_tag("net") || item.size() < 2 || !item[1].is_text()) continue;
        std::string_view net = item[1].text();
        for (const SexpNode& node : item.items()) {
          if (!node.has_tag("node") || node.size() < 3) continue;
          if (!node[1].is_text() || !node[2].is_text()) continue;
          connect(r, net, node[1].text(), node[2].text());
        }
      }
    }
  } catch (const SexpParseError& e) {
    parser::ParseResult out = wrap(std::move(r), kAccelAsciiName, parts);
    out.quality_score = 0.0;
    out.errors.push_back(std::string("Failed to parse ACCEL_ASCII netlist: ") + e.what());
    return out;
  }
  return wrap(std::move(r), kAccelAsciiName, parts);
}

// --- EDIF 2 0 0 ----------------------------------------------------------------

namespace {

// An EDIF name as written: an identifier (a leading "&" marks one that
// starts with a digit) or (rename IDENT "shown name").
std::string edif_identifier(const SexpNode& n) {
  if (n.is_text()) return std::string(n.text());
  if (n.has_tag("rename") && n.size() >= 2 && n[1].is_text()) return std::string(n[1].text());
  return {};
}

std::string edif_shown(const SexpNode& n) {
  if (n.is_text()) {
    std::string_view t = n.text();
    if (t.starts_with("&")) t.remove_prefix(1);
    return std::string(t);
  }
  if (n.has_tag("rename") && n.size() >= 3 && n[2].is_text()) return std::string(n[2].text());
  return edif_identifier(n);
}

}  // namespace

bool is_edif_text(std::string_view head) {
  std::string_view t = trim_view(drop_bom(head));
  if (!t.starts_with("(")) return false;
  t.remove_prefix(1);
  t = trim_view(t);
  return t.size() >= 4 && to_lower_ascii(std::string(t.substr(0, 4))) == "edif" &&
         (t.size() == 4 || is_blank(t[4]));
}

parser::ParseResult parse_edif_text(std::string_view text) {
  NetlistParseResult r;
  r.format_detected = "edif";
  std::int64_t parts = 0;
  try {
    SexpTree tree = parse_sexp(drop_bom(text));
    for (const SexpNode* contents : find_nodes(tree.root(), "contents")) {
      // Nets name instances by identifier; the reference is the shown name.
      std::unordered_map<std::string, std::string> shown;
      for (const SexpNode& item : contents->items()) {
        if (!item.has_tag("instance") || item.size() < 2) continue;
        ++parts;
        shown.insert_or_assign(edif_identifier(item[1]), edif_shown(item[1]));
      }
      for (const SexpNode& item : contents->items()) {
        if (!item.has_tag("net") || item.size() < 2) continue;
        const std::string net = edif_shown(item[1]);
        const SexpNode* joined = find_child(item, "joined");
        if (!joined) continue;
        for (const SexpNode& port : joined->items()) {
          if (!port.has_tag("portRef") || port.size() < 3) continue;
          // A port of the cell itself has no instanceRef: not a part's pin.
          const SexpNode* inst = find_child(port, "instanceRef");
          if (!inst || inst->size() < 2) continue;
          const std::string id = edif_identifier((*inst)[1]);
          auto it = shown.find(id);
          connect(r, net, it != shown.end() ? it->second : edif_shown((*inst)[1]),
                  edif_shown(port[1]));
        }
      }
    }
  } catch (const SexpParseError& e) {
    parser::ParseResult out = wrap(std::move(r), kEdifName, parts);
    out.quality_score = 0.0;
    out.errors.push_back(std::string("Failed to parse EDIF netlist: ") + e.what());
    return out;
  }
  return wrap(std::move(r), kEdifName, parts);
}

std::vector<parser::ParserEntry> eda_netlist_entries() {
  std::vector<parser::ParserEntry> out;
  out.push_back(
      entry(kAltiumWireListName, {".net"}, parse_altium_wirelist_text, is_altium_wirelist_text, 8));
  out.push_back(entry(kAccelAsciiName, {".net"}, parse_accel_ascii_text, is_accel_ascii_text, 8));
  out.push_back(entry(kEdifName, {".edf", ".edif", ".edn"}, parse_edif_text, is_edif_text, 8));
  out.push_back(
      entry(kIpcD356Name, {".ipc", ".d356", ".356"}, parse_ipc_d356_text, is_ipc_d356_text, 7));
  out.push_back(entry(kGedaPcbNetlistName, {".net"}, parse_geda_pcb_netlist_text,
                      is_geda_pcb_netlist_text, 1));
  return out;
}

}  // namespace ondrava
