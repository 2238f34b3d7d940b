#include "engine/regen/mode_aliases.h"

#include <nlohmann/json.hpp>

#include <set>
#include <stdexcept>

#include "engine/exceptions.h"
#include "engine/text.h"

namespace ondrava::regen {

namespace {

constexpr std::size_t kMaxTableBytes = 1 << 20;

}  // namespace

ModeAliases ModeAliases::parse(std::string_view json_text, const std::string& origin) {
  ModeAliases table;
  try {
    const nlohmann::json doc = nlohmann::json::parse(json_text);
    std::set<std::string> current;
    for (const auto& [former, now] : doc.at("renamed").items()) {
      const std::string name = now.get<std::string>();
      if (former.empty() || name.empty()) throw std::runtime_error("an empty mode name");
      table.renamed_.emplace(former, name);
      current.insert(name);
    }
    for (const auto& [former, now] : table.renamed_) {
      if (current.contains(former)) {
        throw std::runtime_error("'" + former + "' is a former and a current name");
      }
    }
  } catch (const std::exception& e) {
    throw ProcessingError("Cannot read the failure-mode alias table " + origin, e.what());
  }
  return table;
}

ModeAliases ModeAliases::load(const std::filesystem::path& data_folder) {
  const std::filesystem::path file = data_folder / "failure_modes" / "mode_aliases.json";
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return {};
  return parse(read_utf8_file(file, kMaxTableBytes), file.string());
}

std::string ModeAliases::current(std::string_view mode) const {
  auto it = renamed_.find(mode);
  return it == renamed_.end() ? std::string(mode) : it->second;
}

}  // namespace ondrava::regen
