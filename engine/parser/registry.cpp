#include "engine/parser/registry.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "engine/logging.h"
#include "engine/parser/eagle_sch_parser.h"
#include "engine/parser/eda_netlist_parsers.h"
#include "engine/parser/input_text.h"
#include "engine/parser/kicad_netlist_parser.h"
#include "engine/parser/netlist_parser.h"
#include "engine/parser/protel_netlist_parser.h"
#include "engine/text.h"

namespace ondrava::parser {
namespace {

Logger& registry_logger() {
  static Logger logger = get_logger("ondrava.parser.registry");
  return logger;
}

void lower_extensions(ParserEntry& e) {
  std::vector<std::string> unique;
  for (const auto& ext : e.extensions) {
    std::string lower = to_lower_ascii(ext);
    if (std::find(unique.begin(), unique.end(), lower) == unique.end()) unique.push_back(lower);
  }
  e.extensions = std::move(unique);
}

void log_registration(const ParserEntry& e) {
  std::string exts = "[";
  for (std::size_t i = 0; i < e.extensions.size(); ++i) {
    exts += (i ? ", '" : "'") + e.extensions[i] + "'";
  }
  registry_logger()->debug("Registering parser: {} ({}])", e.name, exts);
}

// The readers this system ships with. Protel2 keeps the highest priority so
// that every ".net" file without a positive content test still goes to it
// first, as parse_netlist expects; the S-expression reader is taken only when
// its content test recognises the file.
std::vector<ParserEntry> builtin_entries() {
  std::vector<ParserEntry> entries;
  entries.push_back(make_parser_entry(std::string(kProtel2NetlistName), {".net", ".NET"}, "netlist",
                                      parse_protel_netlist, is_protel2, 10));
  entries.push_back(make_parser_entry(std::string(kKiCadSexprNetlistName), {".net"}, "netlist",
                                      parse_kicad_sexpr_netlist, is_kicad_sexpr_netlist, 5));
  entries.push_back(make_parser_entry(std::string(kKiCadXmlNetlistName), {".xml"}, "netlist",
                                      parse_kicad_xml_netlist, is_kicad_xml_netlist, 0));
  for (auto& e : eda_netlist_entries()) entries.push_back(std::move(e));
  for (auto& e : eagle_sch_entries()) entries.push_back(std::move(e));
  return entries;
}

struct Registry {
  std::shared_mutex mu;
  std::vector<ParserEntry> entries;
  Registry() {
    entries = builtin_entries();
    for (const auto& e : entries) log_registration(e);
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

bool in_category(const ParserEntry& e, std::optional<std::string_view> category) {
  return !category || e.category == *category;
}

}  // namespace

ParserEntry make_parser_entry(std::string name, std::vector<std::string> extensions,
                              std::string category,
                              std::function<ParseResult(const std::filesystem::path&)> parse_fn,
                              std::function<bool(const std::filesystem::path&)> detect_fn,
                              int priority) {
  ParserEntry e{std::move(name),     std::move(extensions), std::move(category),
                std::move(parse_fn), std::move(detect_fn),  priority};
  lower_extensions(e);
  return e;
}

void register_parser(ParserEntry entry) {
  lower_extensions(entry);
  log_registration(entry);
  Registry& r = registry();
  std::unique_lock lock(r.mu);
  r.entries.push_back(std::move(entry));
}

std::optional<ParserEntry> find_parser(const std::filesystem::path& path,
                                       std::string_view category) {
  const std::string ext = lower_extension(path);
  std::vector<ParserEntry> candidates;
  {
    Registry& r = registry();
    std::shared_lock lock(r.mu);
    for (const auto& e : r.entries) {
      if (e.category == category &&
          std::find(e.extensions.begin(), e.extensions.end(), ext) != e.extensions.end()) {
        candidates.push_back(e);
      }
    }
  }
  if (candidates.empty()) return std::nullopt;
  std::stable_sort(
      candidates.begin(), candidates.end(),
      [](const ParserEntry& a, const ParserEntry& b) { return a.priority > b.priority; });
  // Content tests run outside the lock: they read files.
  for (const auto& c : candidates) {
    if (!c.detect_fn) continue;
    try {
      if (c.detect_fn(path)) return c;
    } catch (const std::exception& e) {
      registry_logger()->warn("detect_fn failed for {}: {}", c.name, e.what());
    }
  }
  return candidates.front();
}

std::optional<ParserEntry> find_parser_by_content(const std::filesystem::path& path,
                                                  std::string_view category) {
  std::vector<ParserEntry> candidates = list_parsers(category);
  std::stable_sort(
      candidates.begin(), candidates.end(),
      [](const ParserEntry& a, const ParserEntry& b) { return a.priority > b.priority; });
  for (const auto& c : candidates) {
    if (!c.detect_fn) continue;
    try {
      if (c.detect_fn(path)) return c;
    } catch (const std::exception& e) {
      registry_logger()->warn("detect_fn failed for {}: {}", c.name, e.what());
    }
  }
  return std::nullopt;
}

std::vector<std::string> list_supported_extensions(std::optional<std::string_view> category) {
  std::set<std::string> exts;
  Registry& r = registry();
  std::shared_lock lock(r.mu);
  for (const auto& e : r.entries) {
    if (in_category(e, category)) exts.insert(e.extensions.begin(), e.extensions.end());
  }
  return {exts.begin(), exts.end()};
}

std::vector<ParserEntry> list_parsers(std::optional<std::string_view> category) {
  std::vector<ParserEntry> out;
  Registry& r = registry();
  std::shared_lock lock(r.mu);
  for (const auto& e : r.entries) {
    if (in_category(e, category)) out.push_back(e);
  }
  return out;
}

void clear_registry() {
  Registry& r = registry();
  std::unique_lock lock(r.mu);
  r.entries.clear();
}

void register_builtin_parsers() {
  for (auto& e : builtin_entries()) register_parser(std::move(e));
}

}  // namespace ondrava::parser
