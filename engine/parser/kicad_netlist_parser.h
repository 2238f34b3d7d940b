// KiCad netlists as KiCad writes them today, for the parser registry: the
// S-expression ".net" export of KiCad 6 and later ("(export (version "E")
// ...)", also KiCad 5's unquoted form) and the XML file of the BOM export
// (".xml"). Both give the same NetlistParseResult as the KiCad XML reader of
// netlist_parser.h: nets with an empty name are skipped, nodes need a ref and
// a pin, a net without usable nodes is still listed.
//
// Errors: nothing at the path throws FileNotFoundError; a file that is not a
// well-formed netlist of its kind throws NetlistParseError,
// because the registry chose the reader by content and a fall-back would
// only hide the real fault. Pure functions; safe from any thread.
#pragma once

#include <filesystem>
#include <string_view>

#include "engine/models/netlist.h"
#include "engine/parser/result.h"

namespace ondrava {

inline constexpr std::string_view kKiCadSexprNetlistName = "KiCad S-expression Netlist";

NetlistParseResult parse_netlist_kicad_sexpr_text(std::string_view text);

// Registry readers: the netlist wrapped with score 1.0, or 0.0 and the
// warning "No connections found" when the file names no connection.
parser::ParseResult parse_kicad_sexpr_netlist(const std::filesystem::path& path);
parser::ParseResult parse_kicad_xml_netlist(const std::filesystem::path& path);

// Content tests: the text (byte-order mark and leading blanks aside) opens
// with "(export" / with "<" (an XML document) and names the root "<export"
// within its first 512 bytes. False on any reading failure.
bool is_kicad_sexpr_netlist(const std::filesystem::path& path);
bool is_kicad_xml_netlist(const std::filesystem::path& path);

}  // namespace ondrava
