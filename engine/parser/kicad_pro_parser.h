// The KiCad project reader: a .kicad_pro file (JSON) into KicadProject.
//
// parse_kicad_pro throws FileNotFoundError ("File not found: <path>") when
// nothing is at the path, FileReadError for an unreadable or non-UTF-8 file,
// and KicadProParseError for a JSON syntax fault ("JSON parse error: " + the
// JSON reader's description) or a document that is not a JSON object. Members
// of the wrong kind are ignored. Pure functions; safe from any thread.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/exceptions.h"
#include "engine/models/kicad_project.h"

namespace ondrava {

class KicadProParseError : public InputError {
 public:
  using InputError::InputError;
};

KicadProject parse_kicad_pro(const std::filesystem::path& path);
KicadProject parse_kicad_pro_text(std::string_view text, const std::string& filename = "");

}  // namespace ondrava
