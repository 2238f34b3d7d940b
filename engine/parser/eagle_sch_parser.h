// The Eagle schematic reader: Eagle 6 to 9 and Fusion Electronics `.sch`
// files (XML, root <eagle>) into the same SchematicData the KiCad reader
// makes, so an Eagle design is a complete design input without a BOM.
//
// What is read, and how it maps:
//  - every <part> whose device has a package is a Component: reference = the
//    part's name; value = the part's value, else the device's full name (the
//    device set's name with "*" replaced by the technology and "?" by the
//    device name, the device name appended when there is no "?"); lib_id =
//    "library:deviceset"; footprint = "library:package"; properties: Reference,
//    Value, Footprint, Library, Deviceset, Device, Package, Technology, then the
//    attributes of the part's technology in the library and the part's own
//    <attribute> elements (MPN, MANUFACTURER, ...), a later one replacing an
//    earlier one of the same name;
//  - pins: every pin of every gate, in gate order, once per pad it is
//    connected to (a connect "pad" list "1 2 3" gives three pins): number =
//    the pad, name = the pin's name without Eagle's "@n" suffix, type from
//    the pin's direction (io when absent);
//  - parts without a package (supply symbols, frames) are not components; a
//    supply symbol's "sup" pin gives a PowerFlag named by that pin;
//  - nets: Eagle's net names are global to the schematic, so every <net> of
//    every sheet with one name is one Net; its pins come from the <pinref>s of
//    its segments (part, gate and pin, resolved to the pads of the device); a
//    "pwr" pin that no pinref names joins the net of its own name, as Eagle
//    connects it; buses and labels only draw nets that already carry names, so
//    labels become Labels ("global" for cross-reference labels) and buses
//    connect nothing by themselves;
//  - the current assembly variant: "populate=no" marks the part dnp, its value
//    and technology replace the part's.
// Positions are Eagle's millimetres as written; `sheet` of wires, labels and
// power flags numbers the sheet from 0; the sheet path of a component is "/"
// on the first sheet and "/sheet<n>/" on the others.
//
// Errors: FileNotFoundError when nothing is at the path; FileReadError for a
// file that cannot be read or is larger than kMaxSchematicFileBytes;
// EagleSchParseError for malformed XML, a root other than <eagle>, an Eagle
// board or library instead of a schematic, more than kMaxEagleTags
// tags, and a design built from Eagle modules (module instances are not
// read, and leaving their parts out would make an incomplete analysis look
// whole). Bytes that are not UTF-8 are read as Latin-1. Everything else is
// lenient: a part whose library, device set or device is missing becomes a
// component without pins, with a warning in SchematicData::warnings; pinrefs
// to unknown parts are warned about and skipped. Pure functions; safe from
// any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "engine/exceptions.h"
#include "engine/models/circuit.h"
#include "engine/parser/registry.h"

namespace ondrava {

class EagleSchParseError : public SchematicParseError {
 public:
  using SchematicParseError::SchematicParseError;
};

inline constexpr std::string_view kEagleSchematicName = "Eagle Schematic";

// Most XML tags ("<") one file may hold, counted before the tree is built; a
// large real schematic with its embedded libraries holds a few hundred
// thousand.
inline constexpr std::size_t kMaxEagleTags = 8'000'000;

SchematicData parse_eagle_sch(const std::filesystem::path& path);
SchematicData parse_eagle_sch_text(std::string_view text);

// True when the text's first element is <eagle> (after the declaration,
// comments and the doctype); head may be the first few kilobytes.
bool is_eagle_xml_text(std::string_view head);
// The same test on the start of a file; false when it cannot be read.
bool is_eagle_xml_file(const std::filesystem::path& path);

// The registry entry that reads an Eagle schematic's nets as a netlist (for
// a BOM + netlist input), chosen by content.
std::vector<parser::ParserEntry> eagle_sch_entries();

}  // namespace ondrava
