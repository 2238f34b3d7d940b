// The linter's knowledge of one data folder: the header aliases by which
// worksheet columns are recognised (lint/header_aliases.json, in English,
// Japanese, German, French, Portuguese and Spanish), every text the linter
// shows, in English and Japanese (lint/messages.json), and the Action
// Priority table (ap_matrix/ap_table.json, ap_table.h).
//
// A lint run takes one LintCatalog and hands it down by const reference (in
// its LintContext to the rules, as an argument to the reader, the scorer and
// the reports); no unit of the linter looks up the data folder on its own, so
// a run pointed at another folder reads that folder only. Tests build one
// from a fixture folder with `load`.
//
// Errors: `load` reads all three files. A header-alias or message file that is
// missing, is not JSON, or holds a text in one language only fails with
// LintValueError naming the file: a half-translated catalogue never reaches a
// user. The AP table fails as load_ap_table does (FileNotFoundError,
// FileReadError).
//
// Thread safety: immutable after loading; share it across threads freely.
// `shared` keeps one loaded catalogue per folder (absolute, normalised path)
// for the life of the process, behind a lock; a failed load is not kept.
#pragma once

#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/lint/ap_table.h"
#include "engine/lint/lint_models.h"

namespace ondrava::lint {

class LintCatalog {
 public:
  static std::shared_ptr<const LintCatalog> load(const std::filesystem::path& data_folder);
  static std::shared_ptr<const LintCatalog> shared(const std::filesystem::path& data_folder);

  LintCatalog(const LintCatalog&) = delete;
  LintCatalog& operator=(const LintCatalog&) = delete;

  const std::filesystem::path& folder() const { return folder_; }

  // Every column of the alias file in file order: the eleven key columns,
  // then the extra ones (rpn).
  const std::vector<ColumnAliases>& columns() const { return columns_; }
  // The eleven key columns in table order.
  const std::vector<ColumnAliases>& key_columns() const { return key_columns_; }

  const APTable& ap_table() const { return ap_table_; }

  // The text `key` in `language`; throws LintValueError for an unknown key.
  const std::string& text(LintLanguage language, std::string_view key) const;

  // A column's name for a reader of `language`: the text "field.<name>" of a
  // rule's display name ("Failure Cause") or "column.<name>" of a canonical
  // column ("failure_cause"); a name the catalogue does not hold as it is.
  // Findings keep the display name in their field; only texts use this.
  std::string field_name(LintLanguage language, std::string_view name) const;

  // The text with its {name} placeholders filled from fmt::arg(...) values.
  template <typename... Args>
  std::string format(LintLanguage language, std::string_view key, const Args&... args) const {
    return fmt::format(fmt::runtime(text(language, key)), args...);
  }

 private:
  explicit LintCatalog(const std::filesystem::path& data_folder);

  std::filesystem::path folder_;
  std::vector<ColumnAliases> columns_;
  std::vector<ColumnAliases> key_columns_;
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> texts_;  // en, ja
  APTable ap_table_;
};

// "en" / "ja"; nullopt for anything else.
std::optional<LintLanguage> lint_language_from_code(std::string_view code);
std::string_view code_of(LintLanguage language);

// A heading as the matcher compares it: trimmed, lower case, white space
// collapsed, Latin accents folded ("défaillance" -> "defaillance", "ß" ->
// "ss") and plural marks removed ("Effect(s)" -> "effect").
std::string match_form(std::string_view heading);

}  // namespace ondrava::lint
