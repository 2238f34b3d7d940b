#include "engine/fmea/symbol_values.h"

#include <nlohmann/json.hpp>

#include <map>
#include <stdexcept>

#include "engine/exceptions.h"
#include "engine/text.h"

namespace ondrava {

namespace {

constexpr std::size_t kMaxTableBytes = 1 << 20;

}  // namespace

SymbolValues SymbolValues::parse(std::string_view json_text, const std::string& origin) {
  SymbolValues table;
  try {
    const nlohmann::json doc = nlohmann::json::parse(json_text);
    const nlohmann::json& symbols = doc.at("symbols");
    if (!symbols.is_array()) throw std::runtime_error("'symbols' is not a list");
    for (const nlohmann::json& e : symbols) {
      Entry entry{e.at("prefix").get<std::string>(), e.at("en").get<std::string>(),
                  e.at("ja").get<std::string>()};
      if (entry.prefix.empty()) throw std::runtime_error("an entry with an empty prefix");
      table.entries_.push_back(std::move(entry));
    }
  } catch (const std::exception& e) {
    throw ProcessingError("Cannot read the symbol value table " + origin, e.what());
  }
  return table;
}

SymbolValues SymbolValues::load(const std::filesystem::path& data_folder) {
  const std::filesystem::path file = data_folder / "i18n" / "symbol_values.json";
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return {};
  return parse(read_utf8_file(file, kMaxTableBytes), file.string());
}

std::string SymbolValues::in_sentence(std::string_view value, std::string_view language) const {
  if (language != "ja") return std::string(value);
  for (const Entry& e : entries_) {
    if (value.substr(0, e.prefix.size()) == e.prefix) return e.ja;
  }
  return std::string(value);
}

}  // namespace ondrava
