// The Protel2 netlist reader (".NET" as written by Altium Designer and by
// other tools' Protel II exports), wrapped in the registry's unified result.
// Registered with the parser registry as "Protel2 Netlist" for ".net" with
// priority 10; parse_netlist reaches it through the registry.
//
// Component blocks "[ ... ]" are counted; a net block runs from a "(" that
// starts a line to the next ")" that starts or ends one (so "lamp(1)" inside
// a line is a name, not a block): its first line names the net, each further
// line "REF-PIN" is one connection ("[...]" sections removed from the pin,
// which ends at its first blank).
//
// Errors: parse_protel_netlist throws FileNotFoundError when nothing is at the
// path; every other problem is reported in the result (score 0.0 and an error
// or warning). Pure functions; safe from any thread.
#pragma once

#include <filesystem>
#include <string_view>

#include "engine/parser/result.h"

namespace ondrava {

inline constexpr std::string_view kProtel2NetlistName = "Protel2 Netlist";

parser::ParseResult parse_protel_netlist(const std::filesystem::path& path);
parser::ParseResult parse_protel_netlist_text(std::string_view text);

// True when the file's first 4 KiB, decoded as UTF-8 or else Latin-1 and
// trimmed, begin with "[" or with the title line "PROTEL NETLIST"
// (lepton-netlist's protelII output); false on
// any reading failure.
bool is_protel2(const std::filesystem::path& path);

}  // namespace ondrava
