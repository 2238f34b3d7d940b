#include "support/kicad_pcb_pads.h"

#include <algorithm>
#include <unordered_map>

#include "engine/parser/sexp_parser.h"
#include "engine/text.h"

namespace ondrava::testing {
namespace {

std::string text_of(const SexpNode& n) {
  return n.is_list() ? n.to_string() : std::string(n.text());
}

std::string footprint_reference(const SexpNode& fp) {
  for (const SexpNode& c : fp.items()) {
    if (c.has_tag("property") && c.size() >= 3 && text_of(c[1]) == "Reference") {
      return text_of(c[2]);
    }
    if (c.has_tag("fp_text") && c.size() >= 3 && text_of(c[1]) == "reference") {
      return text_of(c[2]);
    }
  }
  return {};
}

}  // namespace

PcbPads read_pcb_pads(const std::filesystem::path& pcb) {
  const SexpTree tree = parse_sexp(read_utf8_file(pcb));
  const SexpNode& root = tree.root();
  PcbPads out;
  for (const SexpNode& fp : root.items()) {
    if (!fp.has_tag("footprint") && !fp.has_tag("module")) continue;
    std::string ref = footprint_reference(fp);
    if (ref.empty()) continue;
    out.references.insert(ref);
    for (const SexpNode& pad : fp.items()) {
      if (!pad.has_tag("pad") || pad.size() < 2) continue;
      std::string number = text_of(pad[1]);
      const SexpNode* net = find_child(pad, "net");
      if (number.empty() || !net || net->size() < 2) continue;
      // (net 3 "GND") in most versions, (net "GND") in the newest.
      std::string name = text_of(net->items()[net->size() >= 3 ? 2 : 1]);
      if (name.empty()) continue;
      out.pad_net.emplace(PinKey{ref, number}, name);
    }
  }
  return out;
}

NetComparison compare_with_pcb(const SchematicData& data, const PcbPads& pcb,
                               const std::set<std::string>& off_board) {
  NetComparison r;
  std::set<PinKey> sch_pins;
  std::set<std::string> sch_refs;
  for (const Component& c : data.components) {
    if (c.reference.empty() || c.reference[0] == '#') continue;
    sch_refs.insert(c.reference);
    for (const Pin& p : c.pins) sch_pins.insert({c.reference, p.number});
  }
  for (const std::string& ref : sch_refs) {
    if (!pcb.references.count(ref) && !off_board.count(ref)) r.missing_on_board.push_back(ref);
  }
  std::map<PinKey, int> sch_net;
  for (std::size_t i = 0; i < data.nets.size(); ++i) {
    for (const auto& pin : data.nets[i].pins) sch_net.emplace(pin, static_cast<int>(i));
  }
  // The partition of the common pins, each block named by its smallest pin.
  std::vector<PinKey> common;
  for (const auto& [pin, net] : pcb.pad_net) {
    if (net.rfind("unconnected-", 0) == 0) continue;
    if (sch_pins.count(pin)) common.push_back(pin);
  }
  r.pins_compared = common.size();
  std::map<std::string, PinKey> pcb_rep;
  std::map<int, PinKey> sch_rep;
  for (const PinKey& pin : common) {  // in sorted order: the first pin seen is the smallest
    pcb_rep.try_emplace(pcb.pad_net.at(pin), pin);
    auto it = sch_net.find(pin);
    if (it != sch_net.end()) sch_rep.try_emplace(it->second, pin);
  }
  std::map<std::string, std::set<std::string>> differing;  // board net -> schematic nets
  for (const PinKey& pin : common) {
    const std::string& pnet = pcb.pad_net.at(pin);
    auto it = sch_net.find(pin);
    PinKey srep = it == sch_net.end() ? pin : sch_rep.at(it->second);
    if (srep != pcb_rep.at(pnet)) {
      differing[pnet].insert(
          (it == sch_net.end() ? std::string("(none)") : data.nets[it->second].name) + " @" +
          pin.first + "." + pin.second);
    }
  }
  for (const auto& [net, sch] : differing) {
    std::string line = "board net " + net + " <-";
    int n = 0;
    for (const std::string& s : sch) {
      if (++n > 6) {
        line += " ...";
        break;
      }
      line += " " + s;
    }
    r.mismatches.push_back(line);
  }
  return r;
}

std::set<std::string> off_board_references(const std::filesystem::path& dir) {
  std::set<std::string> out;
  std::set<std::string> uuids;
  std::vector<SexpTree> legacy;  // KiCad 6 root instance tables
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".kicad_sch") continue;
    const SexpTree tree = parse_sexp(read_utf8_file(entry.path()));
    const SexpNode& root = tree.root();
    if (const SexpNode* table = find_child(root, "symbol_instances")) legacy.emplace_back(*table);
    for (const SexpNode& s : root.items()) {
      if (!s.has_tag("symbol") || get_node_value(s, "on_board") != "no") continue;
      uuids.insert(get_node_value(s, "uuid"));
      for (const SexpNode& p : s.items()) {
        if (p.has_tag("property") && p.size() >= 3 && text_of(p[1]) == "Reference") {
          out.insert(text_of(p[2]));
        }
      }
      for (const SexpNode* r : find_nodes(s, "reference")) {
        if (r->size() >= 2) out.insert(text_of((*r)[1]));
      }
    }
  }
  for (const SexpTree& table : legacy) {
    for (const SexpNode& path : table.root().items()) {
      if (!path.has_tag("path") || path.size() < 2) continue;
      std::string p = text_of(path[1]);
      std::string uuid = p.substr(p.rfind('/') + 1);
      if (uuids.count(uuid)) out.insert(get_node_value(path, "reference"));
    }
  }
  return out;
}

}  // namespace ondrava::testing
