// The circuit design model: a KiCad design after reading (SchematicData and
// its parts) and Type A BOM rows (BomEntry); project settings (KicadProject)
// are in kicad_project.h. Plain records: every field has a default, records own their
// lists and maps, maps iterate in first-insertion order. Coordinates are kept
// exactly as written in the file (no unit or axis conversion). Not
// synchronised: share a filled design read-only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/models/sexp_node.h"
#include "engine/ordered_map.h"

namespace ondrava {

struct Point {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const Point&) const = default;
};

enum class PinType {
  INPUT,
  OUTPUT,
  BIDIRECTIONAL,
  TRI_STATE,
  PASSIVE,
  FREE,
  UNSPECIFIED,
  POWER_IN,
  POWER_OUT,
  OPEN_COLLECTOR,
  OPEN_EMITTER,
  NO_CONNECT,
  UNKNOWN,
};

// The KiCad library keyword ("power_in"); UNKNOWN gives "unknown".
std::string_view to_string(PinType t);
// Any keyword not listed gives UNKNOWN.
PinType pin_type_from_string(std::string_view s);

struct Pin {
  std::string number;
  std::string name;
  PinType pin_type = PinType::UNKNOWN;
  Point position;                            // in library-symbol coordinates
  std::optional<std::string> connected_net;  // only for power/label-named nets
  bool operator==(const Pin&) const = default;
};

struct Component {
  std::string reference;
  std::string value;
  std::string lib_id;
  std::string footprint;
  Point position;
  double rotation = 0.0;
  int unit = 1;
  std::vector<Pin> pins;
  OrderedMap<std::string, std::string> properties;
  std::string sheet_path = "/";
  // The symbol's own flags: "do not populate", and left out of the BOM or the board.
  bool dnp = false;
  bool in_bom = true;
  bool on_board = true;
};

// `sheet` numbers the sheet instance a wire, label or power symbol was placed on
// (0 for the root and for hand-built designs): positions only meet on one sheet.
struct Wire {
  Point start;
  Point end;
  int sheet = 0;
  bool operator==(const Wire&) const = default;
};

struct Label {
  std::string name;
  Point position;
  std::string label_type = "local";  // "local", "global" or "hierarchical"
  int sheet = 0;
  bool operator==(const Label&) const = default;
};

struct PowerFlag {
  std::string name;
  Point position;
  int sheet = 0;
  bool operator==(const PowerFlag&) const = default;
};

struct Net {
  std::string name;
  std::vector<std::pair<std::string, std::string>> pins;  // (reference, pin number)
  std::vector<Wire> wire_segments;
};

struct HierarchicalSheet {
  std::string name;
  std::string filename;
  Point position;
  Point size;                                                   // (width, height)
  std::vector<std::pair<std::string, std::string>> sheet_pins;  // (pin name, pin type)
};

struct SchematicData {
  std::string version;
  std::string generator;
  std::vector<Component> components;
  std::vector<Wire> wires;
  std::vector<Label> labels;  // local, then global, then hierarchical
  std::vector<PowerFlag> power_flags;
  std::vector<Net> nets;
  std::vector<HierarchicalSheet> hierarchical_sheets;
  OrderedMap<std::string, SexpTree> lib_symbols;
  // Problems met while reading a whole design (missing sub-sheets, cycles).
  std::vector<std::string> warnings;
};

struct BomEntry {
  std::string reference;
  std::string value;
  std::string footprint;
  std::string part_number;
  std::string manufacturer;
  std::string description;
  int quantity = 1;
  OrderedMap<std::string, std::string> extra_fields;
};

}  // namespace ondrava
