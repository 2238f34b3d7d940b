// Where a KiCad schematic sits in its design's sheet hierarchy: whether a
// chosen .kicad_sch is the root sheet or one of its sub-sheets, and which file
// is the root.
//
// A root sheet carries the design's sheet list (`sheet_instances`); a
// sub-sheet does not. A sheet without that list counts as a sub-sheet when
// another schematic beside it (in its folder or the folder above) names it as
// a sheet file, or when its parts carry instance paths that all start below
// some other sheet (KiCad 7 and later keep those in every sheet). A file
// with neither sign, such as a hand-written single sheet, is not a sub-sheet.
//
// The root is found by climbing the sheets that name the file, preferring one
// with a sheet list; when no sheet names it, the schematic named after the
// folder's project file (<project>.kicad_pro → <project>.kicad_sch). It may
// stay unknown (empty path).
//
// Reading is a single pass over the text without building a tree: memory
// stays bounded by the count of sheet-file names and instance paths kept
// (kMaxSheetFacts each). Files that cannot be read are skipped; nothing
// throws. At most kMaxSiblingSheets files per folder are looked at. Pure
// functions; safe to call from several threads at once.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrava {

inline constexpr std::size_t kMaxSheetFacts = 4096;
inline constexpr std::size_t kMaxSiblingSheets = 256;

// What one sheet's text tells about its place in a hierarchy.
struct SheetFacts {
  bool is_schematic = false;  // the text opens with a kicad_sch list
  std::string uuid;           // the sheet's own uuid (first at the top level)
  bool has_sheet_instances = false;
  // Instance paths of parts and sheets: one that starts at this sheet's own
  // uuid, one that starts at another's.
  bool own_instance = false;
  bool foreign_instance = false;
  // The sheet files its sheets name, in file order (as written: relative to
  // this file's folder).
  std::vector<std::string> sheet_files;
};

SheetFacts scan_sheet_facts(std::string_view text);

struct SubSheetFinding {
  std::filesystem::path root;  // the root sheet; empty when it cannot be told
};

// nullopt when `schematic` is a root sheet (or not a readable KiCad
// schematic); else the finding, naming the root when it can.
std::optional<SubSheetFinding> find_sub_sheet_root(const std::filesystem::path& schematic);

}  // namespace ondrava
