#include "engine/lint/ap_table.h"

#include <nlohmann/json.hpp>

#include <string>

#include "engine/exceptions.h"
#include "engine/text.h"

namespace ondrava::lint {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxTableBytes = std::size_t{16} * 1024 * 1024;

int index_of(long long s, long long o, long long d) {
  return static_cast<int>((s - 1) * 100 + (o - 1) * 10 + (d - 1));
}

bool in_range(long long v) {
  return v >= 1 && v <= 10;
}

int rating(const nlohmann::json& entry, const char* key, const fs::path& path, std::size_t k) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_number_integer() || !in_range(it->get<long long>())) {
    throw FileReadError("Invalid AP table " + path.string() + ": entry " + std::to_string(k) +
                        " needs '" + key + "' as a whole number 1-10");
  }
  return it->get<int>();
}

}  // namespace

std::optional<char> APTable::lookup(long long s, long long o, long long d) const {
  if (!in_range(s) || !in_range(o) || !in_range(d)) return std::nullopt;
  char c = cells_[static_cast<std::size_t>(index_of(s, o, d))];
  if (c == 0) return std::nullopt;
  return c;
}

void APTable::set(int s, int o, int d, char ap) {
  char& cell = cells_[static_cast<std::size_t>(index_of(s, o, d))];
  if (cell == 0) ++size_;
  cell = ap;
}

APTable load_ap_table(const fs::path& path) {
  std::string text = read_utf8_file(path, kMaxTableBytes);
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) {
    throw FileReadError("Invalid AP table " + path.string() + ": expected a JSON array");
  }
  APTable table;
  for (std::size_t k = 0; k < doc.size(); ++k) {
    const nlohmann::json& entry = doc[k];
    if (!entry.is_object()) {
      throw FileReadError("Invalid AP table " + path.string() + ": entry " + std::to_string(k) +
                          " is not an object");
    }
    int s = rating(entry, "severity", path, k);
    int o = rating(entry, "occurrence", path, k);
    int d = rating(entry, "detection", path, k);
    auto ap = entry.find("action_priority");
    if (ap == entry.end() || !ap->is_string() || (*ap != "H" && *ap != "M" && *ap != "L")) {
      throw FileReadError("Invalid AP table " + path.string() + ": entry " + std::to_string(k) +
                          " needs 'action_priority' \"H\", \"M\" or \"L\"");
    }
    table.set(s, o, d, ap->get<std::string>()[0]);
  }
  return table;
}

}  // namespace ondrava::lint
