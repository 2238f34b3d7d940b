/*
 * Netlists are read into NetlistParseResult from CSV text, from KiCad XML, or from any parser in
 * the registry that recognises the file's content, and BOM references are checked against the
 * result. Each reader appends flat connections through add_connection, then calls finish_netlist
 * as its last step to group them into the nets map and fill the counts. parse_netlist picks the
 * reader: the .csv extension selects CSV, otherwise content detection through the registry,
 * otherwise an error naming the supported formats. File read failures inside the readers are
 * rethrown as NetlistParseError, so callers catch one type for them.
 */
#include "engine/parser/netlist_parser.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <pugixml.hpp>
#include <set>
#include <unordered_set>
#include <utility>
#include <variant>

#include "engine/exceptions.h"
#include "engine/parser/column_list.h"
#include "engine/parser/csv_reader.h"
#include "engine/parser/format_sniff.h"
#include "engine/parser/input_text.h"
#include "engine/parser/registry.h"
#include "engine/text.h"

namespace ondrava {
namespace {

using namespace std::string_view_literals;

// Both lookup directions scan this table, so UNKNOWN maps to the empty string and
// pin_type_enum_from_string("") gives UNKNOWN; matching is exact and case-sensitive.
constexpr std::array<std::pair<PinTypeEnum, std::string_view>, 6> kPinTypeNames{{
    {PinTypeEnum::POWER, "Power"},
    {PinTypeEnum::INPUT, "Input"},
    {PinTypeEnum::OUTPUT, "Output"},
    {PinTypeEnum::BIDIRECTIONAL, "Bidirectional"},
    {PinTypeEnum::PASSIVE, "Passive"},
    {PinTypeEnum::UNKNOWN, ""},
}};

// to_string falls back to "unknown" for a value not listed, while netlist_format_from_string gives
// nullopt for any name not listed exactly.
constexpr std::array<std::pair<NetlistFormatEnum, std::string_view>, 4> kFormatNames{{
    {NetlistFormatEnum::CSV, "csv"},
    {NetlistFormatEnum::KICAD_XML, "kicad_xml"},
    {NetlistFormatEnum::KICAD_SEXPR, "kicad_sexpr"},
    {NetlistFormatEnum::UNKNOWN, "unknown"},
}};

// Net-name fragments that suggest an unconnected pin, tested as substrings of
// the upper-cased net name.
constexpr std::array kFloatingNetMarks{"NC"sv, "FLOATING"sv, "UNCONNECTED"sv, "OPEN"sv,
                                       "NOTCONNECTED"sv};

// Tests the same six characters as isspace in the C locale, but takes a plain char, so no cast to
// unsigned char is needed.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Node-list items: comma-separated when the cell holds a comma, else blank-separated.
std::vector<std::string_view> split_nodes(std::string_view cell) {
  // Example: "U1.1, R2:3,,C4" gives "U1.1", "R2:3", "" and "C4"; "U1.1  R2.3" gives "U1.1" and
  // "R2.3". Empty items are left for the caller to skip.
  std::vector<std::string_view> items;
  if (cell.find(',') != std::string_view::npos) {
    std::size_t start = 0;
    // The <= lets a trailing comma yield a final empty item; after the last piece start becomes
    // size()+1 and the loop ends.
    while (start <= cell.size()) {
      std::size_t comma = cell.find(',', start);
      if (comma == std::string_view::npos) comma = cell.size();
      items.push_back(trim_view(cell.substr(start, comma - start)));
      start = comma + 1;
    }
  } else {
    std::size_t i = 0;
    while (i < cell.size()) {
      while (i < cell.size() && is_space(cell[i])) ++i;
      std::size_t start = i;
      while (i < cell.size() && !is_space(cell[i])) ++i;
      // Only non-empty runs are kept, so leading, trailing or repeated blanks add no items.
      if (i > start) items.push_back(cell.substr(start, i - start));
    }
  }
  return items;
}

// pin_name and pin_type default to empty for sources that give only a reference and a pin, such as
// node lists.
void add_connection(NetlistParseResult& r, std::string net, std::string ref, std::string pin,
                    std::string pin_name = {}, std::string pin_type = {}) {
  r.connections.push_back(NetConnection{std::move(net), std::move(ref), std::move(pin),
                                        std::move(pin_name), std::move(pin_type)});
}

}  // namespace

std::string_view to_string(PinTypeEnum t) {
  for (const auto& [v, name] : kPinTypeNames) {
    if (v == t) return name;
  }
  return "";
}

std::optional<PinTypeEnum> pin_type_enum_from_string(std::string_view s) {
  for (const auto& [v, name] : kPinTypeNames) {
    if (name == s) return v;
  }
  return std::nullopt;
}

std::string_view to_string(NetlistFormatEnum f) {
  for (const auto& [v, name] : kFormatNames) {
    if (v == f) return name;
  }
  return "unknown";
}

std::optional<NetlistFormatEnum> netlist_format_from_string(std::string_view s) {
  for (const auto& [v, name] : kFormatNames) {
    if (name == s) return v;
  }
  return std::nullopt;
}

// '.' is searched across the whole item before ':' is tried, so "U1:A.2" splits into "U1:A" and
// "2". An item with neither separator becomes the reference with an empty pin.
std::pair<std::string, std::string> split_node(std::string_view item) {
  item = trim_view(item);
  for (char sep : {'.', ':'}) {
    auto at = item.find(sep);
    if (at != std::string_view::npos) {
      return {trim(item.substr(0, at)), trim(item.substr(at + 1))};
    }
  }
  return {std::string(item), {}};
}

void finish_netlist(NetlistParseResult& result) {
  // Connections usually come net by net: look a name up only when it changes.
  std::vector<NetConnection>* current = nullptr;
  // Points into result.connections, which the loop does not modify, so the pointer stays valid
  // throughout.
  const std::string* current_name = nullptr;
  for (const auto& c : result.connections) {
    if (!current || *current_name != c.net_name) {
      current = &result.nets[c.net_name];
      current_name = &c.net_name;
    }
    // Each connection is copied, so result.connections and result.nets hold separate copies.
    // Connections are appended to any list the net already has.
    current->push_back(c);
  }
  // Counts every key in nets, including KiCad XML nets that were listed but got no usable node.
  result.net_count = result.nets.size();
  result.connection_count = result.connections.size();
}

NetlistParseResult parse_netlist_csv_text(std::string_view text) {
  NetlistParseResult result;
  result.format_detected = std::string(to_string(NetlistFormatEnum::CSV));
  try {
    CsvReader reader(text, detect_delimiter(text));
    std::vector<std::string> header;
    std::vector<std::string> row;
    // The first record is the header. The do-while below handles the first data row before it
    // reads the next one, so that row is not lost.
    bool has_header = reader.next(header);
    if (!has_header || !reader.next(row)) {
      throw NetlistParseError("Netlist CSV must have at least a header row and one data row");
    }
    ColumnMap map = build_column_map(header, netlist_column_aliases());
    if (!map.has("net")) {
      throw NetlistParseError("Required column 'Net' not found. " + available_columns_text(header));
    }
    const std::size_t c_net = column_of(map, "net");
    const std::size_t c_ref = column_of(map, "reference");
    const std::size_t c_pin = column_of(map, "pin");
    const std::size_t c_pin_name = column_of(map, "pin_name");
    const std::size_t c_pin_type = column_of(map, "pin_type");
    const std::size_t c_nodes = column_of(map, "nodes");
    // Per-pin columns take precedence when both layouts are present. If neither layout is present,
    // rows are still read but no connection is added.
    const bool per_pin = map.has("reference") && map.has("pin");
    const bool node_list = !per_pin && map.has("nodes");
    do {
      // Rows whose cells are all blank are skipped without an error. continue in a do-while jumps
      // to the condition, so reader.next still advances.
      if (std::all_of(row.begin(), row.end(),
                      [](const std::string& c) { return trim_view(c).empty(); })) {
        continue;
      }
      // A row that throws is recorded in errors with its record number, and parsing continues with
      // the next row.
      try {
        std::string net = cell_at(row, c_net);
        if (net.empty()) continue;
        if (per_pin) {
          std::string ref = cell_at(row, c_ref);
          std::string pin = cell_at(row, c_pin);
          if (ref.empty() || pin.empty()) continue;
          add_connection(result, std::move(net), std::move(ref), std::move(pin),
                         cell_at(row, c_pin_name), cell_at(row, c_pin_type));
        } else if (node_list) {
          std::string nodes = cell_at(row, c_nodes);
          for (std::string_view item : split_nodes(nodes)) {
            if (item.empty()) continue;
            auto [ref, pin] = split_node(item);
            // An item without a separator has an empty pin and is still added; only an empty
            // reference drops it.
            if (ref.empty()) continue;
            // net is copied rather than moved because every item in the cell shares it.
            add_connection(result, net, std::move(ref), std::move(pin));
          }
        }
      } catch (const std::exception& e) {
        result.errors.push_back("Error parsing row " + std::to_string(reader.record_number()) +
                                ": " + e.what());
      }
    } while (reader.next(row));
  } catch (const NetlistParseError&) {
    throw;
  } catch (const std::exception& e) {
    throw NetlistParseError(std::string("Failed to parse netlist CSV: ") + e.what());
  }
  finish_netlist(result);
  return result;
}

NetlistParseResult parse_netlist_csv(const std::filesystem::path& path) {
  std::string text;
  try {
    text = read_input_text(path);
  } catch (const FileReadError& e) {
    throw NetlistParseError(std::string("Failed to parse netlist CSV: ") + e.what());
  }
  return parse_netlist_csv_text(text);
}

// text is taken by value because load_buffer_inplace parses inside the buffer and pugixml keeps
// pointers into it. Both live until the function returns.
NetlistParseResult parse_netlist_kicad_xml_text(std::string text) {
  NetlistParseResult result;
  result.format_detected = std::string(to_string(NetlistFormatEnum::KICAD_XML));
  pugi::xml_document doc;
  // Without parse_doctype no entity can be declared, so none is expanded.
  auto flags = pugi::parse_default & ~pugi::parse_doctype;
  auto res = doc.load_buffer_inplace(text.data(), text.size(), flags);
  if (!res) {
    throw NetlistParseError(std::string("Failed to parse KiCad XML: ") + res.description() +
                            " at offset " + std::to_string(res.offset));
  }
  try {
    pugi::xml_node root = doc.document_element();
    // The root element's name is not checked; only its direct <nets> child is read.
    pugi::xml_node nets = root.child("nets");
    if (!nets) throw NetlistParseError("No <nets> section found in KiCad netlist XML");
    for (pugi::xml_node net : nets.children("net")) {
      std::string name = net.attribute("name").value();
      if (name.empty()) continue;
      result.nets[name];  // listed even when none of its nodes is usable
      for (pugi::xml_node node : net.children("node")) {
        std::string ref = node.attribute("ref").value();
        std::string pin = node.attribute("pin").value();
        if (ref.empty() || pin.empty()) continue;
        // The pinfunction attribute becomes pin_name and pintype becomes pin_type; either is empty
        // when the attribute is absent.
        add_connection(result, name, std::move(ref), std::move(pin),
                       node.attribute("pinfunction").value(), node.attribute("pintype").value());
      }
    }
  } catch (const NetlistParseError&) {
    throw;
  } catch (const std::exception& e) {
    throw NetlistParseError(std::string("Failed to parse KiCad netlist XML: ") + e.what());
  }
  finish_netlist(result);
  return result;
}

NetlistParseResult parse_netlist_kicad_xml(const std::filesystem::path& path) {
  std::string bytes;
  try {
    // Raw bytes are read up to kMaxInputTextBytes; decoding is left to pugixml.
    bytes = read_file_bytes(path, kMaxInputTextBytes);
  } catch (const FileReadError& e) {
    throw NetlistParseError(std::string("Failed to parse KiCad netlist XML: ") + e.what());
  }
  return parse_netlist_kicad_xml_text(std::move(bytes));
}

NetlistParseResult parse_netlist(const std::filesystem::path& path) {
  std::error_code ec;
  // exists also returns false when the check itself fails (the error goes into ec), so that case
  // is reported as not found too.
  if (!std::filesystem::exists(path, ec)) throw FileNotFoundError(path.string());
  // lower_extension makes ".CSV" select the CSV reader as well.
  if (lower_extension(path) == ".csv") return parse_netlist_csv(path);
  if (auto entry = parser::find_parser_by_content(path, "netlist")) {
    parser::ParseResult r = entry->parse_fn(path);
    // Moved out, not copied: a large netlist is millions of connections.
    if (r.is_usable() && r.netlist()) return std::move(std::get<NetlistParseResult>(r.data));
    // Errors are preferred over warnings for the message. With neither, the text is "not usable".
    const std::vector<std::string>& why = r.errors.empty() ? r.warnings : r.errors;
    throw NetlistParseError(entry->name + ": " + (why.empty() ? "not usable" : join(why, "; ")));
  }
  std::string head;
  {
    std::ifstream in(path, std::ios::binary);
    // Up to 4096 bytes are read so the error can describe the content. If the file cannot be
    // opened, gcount is 0 and head ends up empty.
    head.resize(4096);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  }
  // CSV is named explicitly because it is chosen by extension above, not through the registry
  // list.
  std::string list = "CSV (.csv)";
  for (const auto& e : parser::list_parsers("netlist")) list += ", " + e.name;
  throw NetlistParseError("Unsupported netlist format: looks like " + describe_content(head) +
                          "; supported: " + list);
}

ValidationResult validate_references(const std::vector<std::string>& bom_references,
                                     const NetlistParseResult& netlist) {
  ValidationResult v;
  // Sets remove duplicate references and keep them sorted, so warnings come out in sorted order.
  // Example: BOM {R1,R2} and netlist {R1,U1} make R2 unconnected and U1 missing.
  std::set<std::string> bom(bom_references.begin(), bom_references.end());
  std::set<std::string> net;
  for (const auto& c : netlist.connections) net.insert(c.reference);
  for (const auto& r : bom) {
    if (!net.count(r)) {
      v.unconnected_components.push_back(r);
      v.warnings.push_back("Component " + r + " in BOM but not connected in netlist");
    }
  }
  for (const auto& r : net) {
    if (!bom.count(r)) {
      v.missing_bom_components.push_back(r);
      v.warnings.push_back("Component " + r + " in netlist but not found in BOM");
    }
  }
  std::unordered_set<std::string> seen;
  for (const auto& c : netlist.connections) {
    // Marks are matched as substrings of the upper-cased name, so "sync_clk" becomes "SYNC_CLK",
    // which contains "NC" and counts as floating.
    std::string upper = to_upper_ascii(c.net_name);
    bool floating =
        std::any_of(kFloatingNetMarks.begin(), kFloatingNetMarks.end(),
                    [&](std::string_view m) { return upper.find(m) != std::string::npos; });
    if (!floating) continue;
    std::string pin = c.reference + ":" + c.pin;
    // seen keeps each "ref:pin" once, even when it appears in several matching connections.
    if (seen.insert(pin).second) v.floating_pins.push_back(std::move(pin));
  }
  // Floating pins are reported but do not affect is_valid.
  v.is_valid = v.unconnected_components.empty() && v.missing_bom_components.empty();
  return v;
}

}  // namespace ondrava
