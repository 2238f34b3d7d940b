#include "engine/fmea/symbol_values.h"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <stdexcept>

#include "engine/exceptions.h"
#include "engine/paths.h"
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

std::shared_ptr<const SymbolValues> SymbolValues::shared(const std::filesystem::path& data_folder) {
  static std::mutex lock;
  static std::map<std::filesystem::path, std::shared_ptr<const SymbolValues>> loaded;
  const std::filesystem::path folder = data_folder.empty() ? data_dir() : data_folder;
  std::lock_guard guard(lock);
  auto& slot = loaded[folder];
  if (!slot) slot = std::make_shared<const SymbolValues>(load(folder));
  return slot;
}

std::string SymbolValues::in_sentence(std::string_view value, std::string_view language) const {
  if (language != "ja") return std::string(value);
  for (const Entry& e : entries_) {
    if (value.substr(0, e.prefix.size()) == e.prefix) return e.ja;
  }
  return std::string(value);
}

}  // namespace ondrava
