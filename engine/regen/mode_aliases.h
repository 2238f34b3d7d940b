// Failure-mode names that were renamed in the catalogue, so a review made on
// an older workbook still finds its rows: "開放（オープン）" of an older
// Japanese workbook is the row "開放" today. Without this a renamed mode
// would show as one row removed and one new, and the review of it would not
// be carried.
//
// The table is data/failure_modes/mode_aliases.json: "renamed" maps each
// former name (either language) to the name the catalogue uses now. Loading
// refuses (ProcessingError naming the file) bad JSON, an empty name, or a
// former name that is also a current one (a name cannot mean two modes). A
// missing file is an empty table.
//
// Thread safety: a loaded table is never changed. A run holds the table of
// its own data folder.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace ondrava::regen {

class ModeAliases {
 public:
  static ModeAliases parse(std::string_view json_text, const std::string& origin);
  static ModeAliases load(const std::filesystem::path& data_folder);

  // The name the catalogue uses now for `mode`: its new name when it was
  // renamed, else the mode as given.
  std::string current(std::string_view mode) const;

  std::size_t size() const { return renamed_.size(); }

 private:
  std::map<std::string, std::string, std::less<>> renamed_;
};

}  // namespace ondrava::regen
