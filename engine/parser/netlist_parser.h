// The netlist readers: CSV in two layouts (one row per pin, or one row per
// net with a node list), the KiCad XML export, and the dispatcher
// parse_netlist: a ".csv" file is read as CSV; any other file goes to the
// registered reader whose content test recognises it (registry.h:
// find_parser_by_content), whatever its extension. A file no test
// recognises fails with "Unsupported netlist format: looks like <what its
// first bytes suggest>; supported: <the readers>"; a recognised file the
// reader finds nothing usable in fails with "<reader name>: <its errors or
// warnings>". Also the BOM/netlist cross-check.
//
// Errors: layout and syntax faults throw NetlistParseError (exceptions.h);
// nothing at the path throws FileNotFoundError ("File not
// found: " + path). Per-row problems of the CSV reader are collected in the
// result's `errors`. Files larger than kMaxInputTextBytes fail with
// NetlistParseError. Pure functions over the read-only registry; safe from
// any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exceptions.h"
#include "engine/models/bom.h"
#include "engine/models/netlist.h"
#include "engine/parser/column_aliases.h"

namespace ondrava {

// Pin types of the standard CSV layout. The readers store the texts as
// written; these name the expected ones.
enum class PinTypeEnum { POWER, INPUT, OUTPUT, BIDIRECTIONAL, PASSIVE, UNKNOWN };
std::string_view to_string(PinTypeEnum t);  // "Power", ..., UNKNOWN ""
std::optional<PinTypeEnum> pin_type_enum_from_string(std::string_view s);

enum class NetlistFormatEnum { CSV, KICAD_XML, KICAD_SEXPR, UNKNOWN };
std::string_view to_string(NetlistFormatEnum f);  // "csv", "kicad_xml", "kicad_sexpr", "unknown"
std::optional<NetlistFormatEnum> netlist_format_from_string(std::string_view s);

// The registry name of the KiCad XML reader.
inline constexpr std::string_view kKiCadXmlNetlistName = "KiCad XML Netlist";

NetlistParseResult parse_netlist(const std::filesystem::path& path);
NetlistParseResult parse_netlist_csv(const std::filesystem::path& path);
NetlistParseResult parse_netlist_csv_text(std::string_view text);
NetlistParseResult parse_netlist_kicad_xml(const std::filesystem::path& path);
NetlistParseResult parse_netlist_kicad_xml_text(std::string text);

// "U1.14" -> (U1, 14); "C1:2" -> (C1, 2); "TP1" -> (TP1, "").
std::pair<std::string, std::string> split_node(std::string_view item);

// Fills `nets` from `connections` (in order) and both counts; nets already
// present (a KiCad net without usable nodes) keep their place.
void finish_netlist(NetlistParseResult& result);

// The cross-check over plain reference lists (see validate_bom_netlist).
ValidationResult validate_references(const std::vector<std::string>& bom_references,
                                     const NetlistParseResult& netlist);

// References of the BOM and of the netlist compared both ways, and pins on
// nets whose names suggest no connection. Any record with a `reference`.
template <typename Entry>
ValidationResult validate_bom_netlist(const std::vector<Entry>& bom,
                                      const NetlistParseResult& netlist) {
  std::vector<std::string> refs;
  refs.reserve(bom.size());
  for (const auto& e : bom) refs.push_back(e.reference);
  return validate_references(refs, netlist);
}

}  // namespace ondrava
