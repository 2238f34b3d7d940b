// The KiCad schematic reader: .kicad_sch files (format versions 20210621 to
// KiCad 10) into SchematicData, with nets built from the drawing the way
// KiCad's own connectivity builds them.
//
// parse_kicad_sch reads one sheet; its sub-sheets are listed but not opened.
// parse_kicad_design reads a whole design from its root sheet: every sheet
// instance in turn (a file used by two sheets is read for both), references
// and units from the instance data, nets joined across sheets (power symbols
// and global labels design-wide, local labels per sheet instance,
// hierarchical labels through the parent's sheet pins, buses member by
// member). A missing sub-sheet file or a sheet that includes itself becomes
// a warning in SchematicData::warnings, not a failure.
//
// Errors: FileNotFoundError ("File not found: <path>") when nothing is at the
// path; FileReadError for a file that cannot be read, is larger than
// kMaxSchematicFileBytes or is not UTF-8; KicadSchParseError for syntax
// faults, an over-large tree and a root that is not "kicad_sch". Everything
// else is read leniently (unreadable numbers give 0, incomplete items are
// dropped). Pure functions; safe to call from several threads at once.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/exceptions.h"
#include "engine/models/circuit.h"

namespace ondrava {

class KicadSchParseError : public SchematicParseError {
 public:
  using SchematicParseError::SchematicParseError;
};

// Largest sheet file read. Real sheets stay far below it (the largest known
// ones are a few MB); the cap keeps memory bounded on hostile input.
inline constexpr std::size_t kMaxSchematicFileBytes = std::size_t{64} * 1024 * 1024;
// Most S-expression nodes one sheet may hold (about 1.2 million for a
// 20,000-symbol sheet), checked before the tree is built.
inline constexpr std::size_t kMaxSchematicNodes = 8'000'000;

SchematicData parse_kicad_sch(const std::filesystem::path& path);
SchematicData parse_kicad_sch_text(std::string_view text);

SchematicData parse_kicad_design(const std::filesystem::path& root_path);

}  // namespace ondrava
