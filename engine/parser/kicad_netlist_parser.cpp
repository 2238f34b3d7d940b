#include "engine/parser/kicad_netlist_parser.h"

#include <cstdio>
#include <memory>
#include <string>

#include "engine/exceptions.h"
#include "engine/parser/input_text.h"
#include "engine/parser/netlist_parser.h"
#include "engine/parser/sexp_parser.h"
#include "engine/text.h"

namespace ondrava {
namespace {

// The first bytes of a file, byte-order mark and leading blanks dropped.
std::string file_head(const std::filesystem::path& path) {
  std::string bytes;
  try {
    bytes = read_file_head(path, 512);
  } catch (const std::exception&) {
    return {};  // the reader itself reports what is wrong with the file
  }
  std::string_view head(bytes);
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  return std::string(trim_view(head));
}

parser::ParseResult wrap(NetlistParseResult data, std::string_view format_name) {
  parser::ParseResult out;
  out.format_name = std::string(format_name);
  if (data.connections.empty()) {
    out.quality_score = 0.0;
    data.warnings.push_back("No connections found");
  }
  out.warnings = data.warnings;
  out.errors = data.errors;
  out.metadata.insert_or_assign("net_count", static_cast<std::int64_t>(data.net_count));
  out.metadata.insert_or_assign("connection_count",
                                static_cast<std::int64_t>(data.connection_count));
  out.data = std::move(data);
  return out;
}

std::string child_text(const SexpNode& node, std::string_view tag) {
  return get_node_value(node, tag);
}

}  // namespace

NetlistParseResult parse_netlist_kicad_sexpr_text(std::string_view text) {
  NetlistParseResult result;
  result.format_detected = std::string(to_string(NetlistFormatEnum::KICAD_SEXPR));
  SexpTree tree;
  try {
    tree = parse_sexp(text);
  } catch (const SexpParseError& e) {
    throw NetlistParseError(std::string("Failed to parse KiCad netlist: ") + e.what());
  }
  const SexpNode& root = tree.root();
  if (!root.has_tag("export")) {
    throw NetlistParseError("Not a KiCad netlist: the file does not start with (export");
  }
  const SexpNode* nets = find_child(root, "nets");
  if (!nets) throw NetlistParseError("No (nets) section found in KiCad netlist");
  for (const SexpNode& net : nets->items()) {
    if (!net.has_tag("net")) continue;
    std::string name = child_text(net, "name");
    if (name.empty()) continue;
    result.nets[name];  // listed even when none of its nodes is usable
    for (const SexpNode& node : net.items()) {
      if (!node.has_tag("node")) continue;
      std::string ref = child_text(node, "ref");
      std::string pin = child_text(node, "pin");
      if (ref.empty() || pin.empty()) continue;
      result.connections.push_back(NetConnection{name, std::move(ref), std::move(pin),
                                                 child_text(node, "pinfunction"),
                                                 child_text(node, "pintype")});
    }
  }
  finish_netlist(result);
  return result;
}

parser::ParseResult parse_kicad_sexpr_netlist(const std::filesystem::path& path) {
  std::string text;
  try {
    text = read_input_text(path);
  } catch (const FileReadError& e) {
    throw NetlistParseError(std::string("Failed to parse KiCad netlist: ") + e.what());
  }
  return wrap(parse_netlist_kicad_sexpr_text(text), kKiCadSexprNetlistName);
}

parser::ParseResult parse_kicad_xml_netlist(const std::filesystem::path& path) {
  return wrap(parse_netlist_kicad_xml(path), kKiCadXmlNetlistName);
}

bool is_kicad_sexpr_netlist(const std::filesystem::path& path) {
  try {
    return file_head(path).starts_with("(export");
  } catch (const std::exception&) {
    return false;
  }
}

bool is_kicad_xml_netlist(const std::filesystem::path& path) {
  try {
    // An XML document whose head names KiCad's root element: other XML
    // (an Eagle schematic, say) is not read as a KiCad netlist.
    std::string head = file_head(path);
    return head.starts_with("<") && head.find("<export") != std::string::npos;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace ondrava
