// Netlist readers for the exports of EDA tools other than KiCad, chosen by
// content (is_* on the first kilobytes of the file), never by extension:
//  - Altium multi-wire netlist: "PARTS LIST" (value, footprint, designator),
//    "NET LIST" with "NODENAME <net> $" and designator/pin pairs; a pin
//    "5-6-7-8" names four pins of one node;
//  - gEDA / lepton-eda PCB netlist: one net a line, "<net> REF-PIN REF-PIN",
//    a trailing "\" continuing the line; the pin follows the last "-"
//    ("lamp(1)-1" is pin 1 of lamp(1));
//  - IPC-D-356(A) bare-board test netlist: fixed columns of the 317/327/367
//    test records (net name in columns 4-17, designator 21-26, "-" in 27, pin
//    28-31), long names from "P  NNAMEn" records; vias and "N/C" nets are
//    not connections;
//  - Altium / P-CAD ACCEL_ASCII netlist: "(net "N" (node "R1" "2") ...)",
//    component values from "(compInst "R1" (compValue "10k"))";
//  - EDIF 2 0 0 netlist: in every (contents ...), (net NAME (joined (portRef
//    PIN (instanceRef INST)) ...)); "&1" and (rename ID "shown") names are
//    shown as "1" and "shown"; ports without an instanceRef (the cell's own)
//    are not pins of a part.
// Each text reader returns the netlist wrapped in the registry's result:
// score 1.0, or 0.0 and "No connections found"; never throws for content.
// Results are bounded by the input (every connection comes from its own
// bytes, a multi-pin node from its own pin list). Pure functions; safe from
// any thread.
#pragma once

#include <filesystem>
#include <string_view>

#include <vector>

#include "engine/parser/registry.h"
#include "engine/parser/result.h"

namespace ondrava {

inline constexpr std::string_view kAltiumWireListName = "Altium Multi-Wire Netlist";
inline constexpr std::string_view kGedaPcbNetlistName = "gEDA PCB Netlist";
inline constexpr std::string_view kIpcD356Name = "IPC-D-356 Netlist";
inline constexpr std::string_view kAccelAsciiName = "ACCEL_ASCII Netlist";
inline constexpr std::string_view kEdifName = "EDIF Netlist";

parser::ParseResult parse_altium_wirelist_text(std::string_view text);
parser::ParseResult parse_geda_pcb_netlist_text(std::string_view text);
parser::ParseResult parse_ipc_d356_text(std::string_view text);
parser::ParseResult parse_accel_ascii_text(std::string_view text);
parser::ParseResult parse_edif_text(std::string_view text);

// Content tests over the start of a text (a few kilobytes suffice).
bool is_altium_wirelist_text(std::string_view head);
bool is_geda_pcb_netlist_text(std::string_view head);
bool is_ipc_d356_text(std::string_view head);
bool is_accel_ascii_text(std::string_view head);
bool is_edif_text(std::string_view head);

// The registry entries of these readers (file readers and content tests).
std::vector<parser::ParserEntry> eda_netlist_entries();

}  // namespace ondrava
