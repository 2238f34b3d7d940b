// The linter's Action Priority table (AIAG & VDA FMEA Handbook, 1st edition,
// DFMEA), read from ap_matrix/ap_table.json of the data folder: the one table
// the generator's catalogue and the workbook's AP sheet read too. A lint run
// reads the table of its LintCatalog (lint_catalog.h).
//
// load_ap_table reads one file: a JSON array of objects with `severity`,
// `occurrence`, `detection` (whole numbers 1-10) and `action_priority` ("H",
// "M" or "L"); a later entry for the same ratings replaces an earlier one.
// Nothing at the path -> FileNotFoundError; unreadable, not JSON or an entry
// of another shape -> FileReadError naming the file.
#pragma once

#include <array>
#include <filesystem>
#include <optional>

namespace ondrava::lint {

class APTable {
 public:
  // "H", "M" or "L"; nullopt when the table has no entry (or a rating is
  // outside 1-10).
  std::optional<char> lookup(long long severity, long long occurrence, long long detection) const;
  void set(int severity, int occurrence, int detection, char ap);
  std::size_t size() const { return size_; }

 private:
  std::array<char, 1000> cells_{};  // 0: no entry
  std::size_t size_ = 0;
};

APTable load_ap_table(const std::filesystem::path& path);

}  // namespace ondrava::lint
