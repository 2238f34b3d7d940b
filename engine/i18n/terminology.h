// Bilingual text tables: the FMEA terms and the values of the workbook's
// enumerated columns (data/i18n/terminology.json), and any other table whose
// entries hold the same text in English and Japanese side by side.
//
// A table file is a JSON object; members "about" and "source" describe it,
// every other member is a group. Inside a group, an object with a member "en"
// or "ja" is one entry; any other object is a sub-group, its key joining the
// path with ".". Loading refuses (ProcessingError naming the file and the
// entry) a table whose entry lacks either language, holds an empty text in
// one of them, or carries a member that is neither: a table never comes with
// one language only.
//
// Lookups never throw: a key the table does not hold yields nullptr, and
// value() gives back the text it was asked about, so a value the table does
// not know (a user's own status word) is written as it is.
//
// Thread safety: a loaded table is never changed, so any number of threads
// may read it. A run reads the terminology of its data folder (held by its
// Knowledge); there is no process-wide one.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/i18n/locale.h"

namespace ondrava {

struct BilingualText {
  std::string en;
  std::string ja;
  const std::string& in(Locale locale) const { return locale == Locale::JA ? ja : en; }
};

class BilingualTable {
 public:
  BilingualTable() = default;
  // Reads and checks the file; throws ProcessingError (missing file, bad
  // JSON, an entry in one language only) with the file named.
  static BilingualTable load(const std::filesystem::path& file);
  // From JSON text; `origin` names the source in errors.
  static BilingualTable parse(std::string_view json_text, const std::string& origin);

  // The entry at a dotted path ("values.status.Open"), or nullptr.
  const BilingualText* find(std::string_view key) const;
  // The entry's text in the locale, or nullptr.
  const std::string* text(std::string_view key, Locale locale) const;
  std::size_t size() const { return entries_.size(); }
  const std::map<std::string, BilingualText, std::less<>>& entries() const { return entries_; }

 private:
  std::map<std::string, BilingualText, std::less<>> entries_;
};

// `text` with every "{name}" replaced by its value; other braces stay.
std::string fill_placeholders(
    std::string text, std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// The terminology table of a data folder.
class Terminology {
 public:
  explicit Terminology(BilingualTable table) : table_(std::move(table)) {}
  // data/i18n/terminology.json of the folder; throws as BilingualTable::load.
  static Terminology load(const std::filesystem::path& data_folder);

  // The term ("failure_mode") in the locale; the key itself when unknown.
  std::string term(std::string_view key, Locale locale) const;
  // A column's value in the locale: the table's text for values.<column>.<value>,
  // else the value unchanged.
  std::string value(std::string_view column, std::string_view value, Locale locale) const;
  const BilingualTable& table() const { return table_; }

 private:
  BilingualTable table_;
};

}  // namespace ondrava
