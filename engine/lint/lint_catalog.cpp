#include "engine/lint/lint_catalog.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "engine/lint/lint_errors.h"
#include "engine/lint/lint_text.h"
#include "engine/paths.h"
#include "engine/text.h"

namespace ondrava::lint {
namespace {

using Json = nlohmann::json;

std::filesystem::path lint_data_file(const char* name) {
  return data_dir() / "lint" / name;
}

Json read_json(const std::filesystem::path& path) {
  try {
    return Json::parse(read_utf8_file(path));
  } catch (const std::exception& e) {
    throw LintValueError("Cannot read the linter's data file " + path.string() + ": " + e.what());
  }
}

// Lower-case Latin-1 letters (second byte after 0xC3) folded to ASCII.
constexpr const char* LATIN1_FOLD[32] = {
    "a", "a", "a", "a", "a", "a", "ae", "c",     "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  nullptr, "o", "u", "u", "u", "u", "y", "th", "y"};

std::string fold_accents(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == 0xC3 && i + 1 < s.size()) {
      const auto n = static_cast<unsigned char>(s[i + 1]);
      if (n >= 0xA0 && n <= 0xBF && LATIN1_FOLD[n - 0xA0]) {
        out += LATIN1_FOLD[n - 0xA0];
        ++i;
        continue;
      }
      if (n == 0x9F) {  // ß
        out += "ss";
        ++i;
        continue;
      }
    }
    if (b == 0xC5 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x93) {  // œ
      out += "oe";
      ++i;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

bool ascii_lower(char c) {
  return c >= 'a' && c <= 'z';
}

// "effect(s)" -> "effect", "fehlerfolge(n)" -> "fehlerfolge": one or two
// letters in brackets right after a letter.
std::string drop_plural_marks(std::string s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '(' && !out.empty() && ascii_lower(out.back())) {
      std::size_t j = i + 1;
      while (j < s.size() && j < i + 4 && ascii_lower(s[j])) ++j;
      if (j > i + 1 && j <= i + 3 && j < s.size() && s[j] == ')') {
        i = j;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

struct Catalogue {
  std::vector<ColumnAliases> columns;
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> texts;  // key -> en, ja
};

Catalogue load_catalogue() {
  Catalogue c;
  const auto alias_path = lint_data_file("header_aliases.json");
  const Json aliases = read_json(alias_path);
  if (!aliases.contains("columns") || !aliases["columns"].is_array()) {
    throw LintValueError("The linter's data file " + alias_path.string() + " has no column list");
  }
  for (const Json& col : aliases["columns"]) {
    ColumnAliases a;
    a.canonical = col.at("canonical").get<std::string>();
    a.key = col.value("key", true);
    for (const auto& [lang, list] : col.at("aliases").items()) {
      for (const Json& alias : list) {
        std::string m = match_form(alias.get<std::string>());
        if (!m.empty()) a.aliases.push_back(std::move(m));
      }
    }
    c.columns.push_back(std::move(a));
  }
  const auto text_path = lint_data_file("messages.json");
  const Json texts = read_json(text_path);
  if (!texts.contains("texts") || !texts["texts"].is_object()) {
    throw LintValueError("The linter's data file " + text_path.string() + " has no texts");
  }
  for (const auto& [key, value] : texts["texts"].items()) {
    const bool both = value.is_object() && value.contains("en") && value.contains("ja") &&
                      value["en"].is_string() && value["ja"].is_string() &&
                      !value["en"].get_ref<const std::string&>().empty() &&
                      !value["ja"].get_ref<const std::string&>().empty();
    if (!both) {
      throw LintValueError("The linter's text '" + key + "' in " + text_path.string() +
                           " needs both an English and a Japanese version");
    }
    c.texts.emplace(key,
                    std::make_pair(value["en"].get<std::string>(), value["ja"].get<std::string>()));
  }
  return c;
}

// Built once and kept for the life of the process; a failed load leaves
// nothing behind, so the next call tries again.
const Catalogue& catalogue() {
  static std::atomic<const Catalogue*> ready{nullptr};
  static std::mutex mutex;
  if (const Catalogue* c = ready.load(std::memory_order_acquire)) return *c;
  std::lock_guard<std::mutex> lock(mutex);
  if (const Catalogue* c = ready.load(std::memory_order_relaxed)) return *c;
  static std::unique_ptr<const Catalogue> owner;
  owner = std::make_unique<const Catalogue>(load_catalogue());
  ready.store(owner.get(), std::memory_order_release);
  return *owner;
}

}  // namespace

std::optional<LintLanguage> lint_language_from_code(std::string_view code) {
  const std::string c = to_lower_ascii(trim_view(code));
  if (c == "ja") return LintLanguage::JA;
  if (c == "en") return LintLanguage::EN;
  return std::nullopt;
}

std::string_view code_of(LintLanguage language) {
  return language == LintLanguage::EN ? "en" : "ja";
}

const std::vector<ColumnAliases>& header_alias_table() {
  return catalogue().columns;
}

std::string match_form(std::string_view heading) {
  return drop_plural_marks(fold_accents(normalize_header(heading)));
}

const std::string& lint_text(LintLanguage language, std::string_view key) {
  const Catalogue& c = catalogue();
  auto it = c.texts.find(key);
  if (it == c.texts.end()) throw LintValueError("Unknown linter text: " + std::string(key));
  return language == LintLanguage::EN ? it->second.first : it->second.second;
}

std::string field_name(LintLanguage language, std::string_view name) {
  const Catalogue& c = catalogue();
  for (const char* family : {"field.", "column."}) {
    auto it = c.texts.find(std::string(family) + std::string(name));
    if (it != c.texts.end()) {
      return language == LintLanguage::EN ? it->second.first : it->second.second;
    }
  }
  return std::string(name);
}

}  // namespace ondrava::lint
