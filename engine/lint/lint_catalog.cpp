#include "engine/lint/lint_catalog.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>

#include "engine/folder_cache.h"
#include "engine/lint/lint_errors.h"
#include "engine/lint/lint_text.h"
#include "engine/text.h"

namespace ondrava::lint {
namespace {

using Json = nlohmann::json;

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

std::string match_form(std::string_view heading) {
  return drop_plural_marks(fold_accents(normalize_header(heading)));
}

LintCatalog::LintCatalog(const std::filesystem::path& data_folder) : folder_(data_folder) {
  const auto alias_path = folder_ / "lint" / "header_aliases.json";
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
    if (a.key) key_columns_.push_back(a);
    columns_.push_back(std::move(a));
  }
  const auto text_path = folder_ / "lint" / "messages.json";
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
    texts_.emplace(key,
                   std::make_pair(value["en"].get<std::string>(), value["ja"].get<std::string>()));
  }
  ap_table_ = load_ap_table(folder_ / "ap_matrix" / "ap_table.json");
}

std::shared_ptr<const LintCatalog> LintCatalog::load(const std::filesystem::path& data_folder) {
  return std::shared_ptr<const LintCatalog>(new LintCatalog(data_folder));
}

std::shared_ptr<const LintCatalog> LintCatalog::shared(const std::filesystem::path& data_folder) {
  return FolderCache<LintCatalog>::get(data_folder, &LintCatalog::load);
}

const std::string& LintCatalog::text(LintLanguage language, std::string_view key) const {
  auto it = texts_.find(key);
  if (it == texts_.end()) throw LintValueError("Unknown linter text: " + std::string(key));
  return language == LintLanguage::EN ? it->second.first : it->second.second;
}

std::string LintCatalog::field_name(LintLanguage language, std::string_view name) const {
  for (const char* family : {"field.", "column."}) {
    auto it = texts_.find(std::string(family) + std::string(name));
    if (it != texts_.end()) {
      return language == LintLanguage::EN ? it->second.first : it->second.second;
    }
  }
  return std::string(name);
}

}  // namespace ondrava::lint
