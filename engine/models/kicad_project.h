// KicadProject: the settings of a KiCad project file (.kicad_pro), kept as read.
// A plain record filled by the project reader (engine/parser/kicad_pro_parser.h);
// it owns its texts and JSON values. Not synchronised: share a filled record
// read-only.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "engine/ordered_map.h"

namespace ondrava {

struct KicadProject {
  std::string filename;
  std::vector<std::string> schematic_files;  // without repeats
  OrderedMap<std::string, std::string> text_variables;
  OrderedMap<std::string, nlohmann::ordered_json> net_classes;
  OrderedMap<std::string, nlohmann::ordered_json> raw_data;  // the whole file
};

}  // namespace ondrava
