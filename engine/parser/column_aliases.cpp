#include "engine/parser/column_aliases.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "engine/paths.h"
#include "engine/text.h"

namespace ondrava {
namespace {

// The tables as read from the data folder; the views of ColumnAlias point
// into `texts`, which is filled once and never changed afterwards.
struct AliasData {
  std::deque<std::string> texts;
  std::vector<std::vector<std::string_view>> lists;
  std::vector<ColumnAlias> bom;
  std::vector<ColumnAlias> netlist;
  std::vector<PrefixCategory> prefixes;
};

std::string_view keep(AliasData& d, std::string s) {
  d.texts.push_back(std::move(s));
  return d.texts.back();
}

std::vector<ColumnAlias> read_columns(AliasData& d, const nlohmann::json& list) {
  std::vector<ColumnAlias> out;
  for (const auto& entry : list) {
    std::vector<std::string_view> aliases;
    for (const auto& a : entry.at("aliases")) {
      aliases.push_back(keep(d, normalize_header(a.get<std::string>())));
    }
    d.lists.push_back(std::move(aliases));
    out.push_back({keep(d, entry.at("canonical").get<std::string>()), {}});
  }
  return out;
}

// Built on the heap and never moved: the views point into its own storage.
std::unique_ptr<AliasData> load_alias_data() {
  const std::filesystem::path file = data_dir() / "column_aliases" / "columns.json";
  auto owned = std::make_unique<AliasData>();
  AliasData& d = *owned;
  try {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open the file");
    nlohmann::json j = nlohmann::json::parse(in);
    d.bom = read_columns(d, j.at("bom_columns"));
    const std::size_t bom_lists = d.lists.size();
    d.netlist = read_columns(d, j.at("netlist_columns"));
    // The lists are complete now: the spans may point into them.
    for (std::size_t i = 0; i < d.bom.size(); ++i) d.bom[i].aliases = d.lists[i];
    for (std::size_t i = 0; i < d.netlist.size(); ++i) {
      d.netlist[i].aliases = d.lists[bom_lists + i];
    }
    for (const auto& p : j.at("reference_prefixes")) {
      d.prefixes.push_back({keep(d, to_upper_ascii(p.at("prefix").get<std::string>())),
                            keep(d, p.at("category").get<std::string>())});
    }
  } catch (const std::exception& e) {
    throw std::runtime_error("Cannot read the column aliases " + file.string() + ": " + e.what());
  }
  return owned;
}

const AliasData& alias_data() {
  static const std::unique_ptr<AliasData> data = load_alias_data();
  return *data;
}

}  // namespace

std::string normalize_header(std::string_view header) {
  std::string_view t = trim_view(header);
  while (!t.empty() && t.front() == '*') t.remove_prefix(1);
  std::string out;
  out.reserve(t.size());
  bool blank = false;
  for (char c : trim_view(t)) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return to_lower_ascii(out);
}

std::span<const ColumnAlias> bom_column_aliases() {
  return alias_data().bom;
}
std::span<const ColumnAlias> netlist_column_aliases() {
  return alias_data().netlist;
}
std::span<const PrefixCategory> reference_prefix_categories() {
  return alias_data().prefixes;
}

ColumnMap build_column_map(const std::vector<std::string>& headers,
                           std::span<const ColumnAlias> table) {
  ColumnMap map;
  std::set<std::string> unmapped;
  for (const auto& h : headers) unmapped.insert(trim(h));
  for (std::size_t i = 0; i < headers.size(); ++i) {
    std::string trimmed = trim(headers[i]);
    std::string norm = normalize_header(trimmed);
    for (const auto& entry : table) {
      std::string canonical(entry.canonical);
      if (map.indices.contains(canonical)) continue;
      if (std::find(entry.aliases.begin(), entry.aliases.end(), norm) == entry.aliases.end()) {
        continue;
      }
      map.indices.insert(canonical, i);
      map.detected.insert(canonical, trimmed);
      unmapped.erase(trimmed);
      break;
    }
  }
  map.unmapped.assign(unmapped.begin(), unmapped.end());  // std::set orders by bytes = code points
  return map;
}

std::size_t column_of(const ColumnMap& map, std::string_view canonical) {
  const std::size_t* idx = map.indices.find(std::string(canonical));
  return idx ? *idx : kNoColumn;
}

std::string cell_at(const std::vector<std::string>& row, std::size_t index) {
  if (index >= row.size()) return {};
  return trim(row[index]);
}

char detect_delimiter(std::string_view text) {
  std::string_view first = text.substr(0, text.find('\n'));
  if (first.find('\t') != std::string_view::npos) return '\t';
  if (first.find(';') != std::string_view::npos) return ';';
  return ',';
}

std::string infer_category(std::string_view reference, std::string_view /*value*/) {
  if (reference.empty()) return "Unknown";
  while (!reference.empty() && reference.back() >= '0' && reference.back() <= '9') {
    reference.remove_suffix(1);
  }
  std::string prefix = to_upper_ascii(reference);
  for (const auto& [p, category] : reference_prefix_categories()) {
    if (p == prefix) return std::string(category);
  }
  return "Unknown";
}

}  // namespace ondrava
