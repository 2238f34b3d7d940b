// Values that are a schematic symbol's library name, not a value: a KiCad
// connector placed from the library keeps "Conn_01x04" or
// "USB_C_Receptacle_USB2.0" in its value field. English rows show the name as
// the schematic does; a Japanese sentence names what the part is instead
// ("USB Type-Cレセプタクル"), or leaves the bracket out when the sentence
// already says it ("コネクタ（Conn_IO）" reads "コネクタ").
//
// The table is data/i18n/symbol_values.json: an ordered list of name prefixes,
// each with its English and Japanese words; an empty word means "say nothing
// more than the sentence does". The first matching prefix wins (prefixes are
// compared case-sensitively, as the library spells them).
//
// Loading throws ProcessingError naming the file (bad JSON, an entry without a
// prefix or without either language). A missing file is an empty table.
// Thread safety: a loaded table is never changed. A run holds the table of
// its own data folder.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ondrava {

class SymbolValues {
 public:
  struct Entry {
    std::string prefix;
    std::string en;
    std::string ja;
  };

  static SymbolValues parse(std::string_view json_text, const std::string& origin);
  static SymbolValues load(const std::filesystem::path& data_folder);

  // The value as a sentence in `language` ("en" or "ja") shows it: for
  // Japanese, a symbol name becomes its Japanese word (possibly empty); any
  // other value, and every English one, is given back unchanged.
  std::string in_sentence(std::string_view value, std::string_view language) const;

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace ondrava
