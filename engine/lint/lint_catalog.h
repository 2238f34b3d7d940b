// The linter's knowledge read from the data folder: the header aliases by
// which worksheet columns are recognised (data/lint/header_aliases.json, in
// English, Japanese, German, French, Portuguese and Spanish) and every text
// the linter shows, in English and Japanese (data/lint/messages.json).
//
// Both files are read once per process, on first use, and only read after
// that (a failed load is tried again at the next call). A file that is
// missing, is not JSON, or holds a text in one language only fails the load
// with LintValueError naming the file: a half-translated catalogue never
// reaches a user. Thread-safe.
#pragma once

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lint/lint_models.h"

namespace ondrava::lint {

// "en" / "ja"; nullopt for anything else.
std::optional<LintLanguage> lint_language_from_code(std::string_view code);
std::string_view code_of(LintLanguage language);

// Every column of the alias file in file order: the eleven key columns, then
// the extra ones (rpn).
const std::vector<ColumnAliases>& header_alias_table();

// A heading as the matcher compares it: trimmed, lower case, white space
// collapsed, Latin accents folded ("défaillance" -> "defaillance", "ß" ->
// "ss") and plural marks removed ("Effect(s)" -> "effect").
std::string match_form(std::string_view heading);

// The text `key` in `language`; throws LintValueError for an unknown key.
const std::string& lint_text(LintLanguage language, std::string_view key);

// A column's name for a reader of `language`: the text "field.<name>" of a
// rule's display name ("Failure Cause") or "column.<name>" of a canonical
// column ("failure_cause"); a name the catalogue does not hold as it is.
// Findings keep the display name in their field; only texts use this.
std::string field_name(LintLanguage language, std::string_view name);

// The text with its {name} placeholders filled from fmt::arg(...) values.
template <typename... Args>
std::string lint_format(LintLanguage language, std::string_view key, const Args&... args) {
  return fmt::format(fmt::runtime(lint_text(language, key)), args...);
}

}  // namespace ondrava::lint
