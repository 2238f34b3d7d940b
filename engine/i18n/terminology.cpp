#include "engine/i18n/terminology.h"

#include <nlohmann/json.hpp>

#include "engine/exceptions.h"
#include "engine/text.h"

namespace ondrava {

namespace {

using nlohmann::json;

bool is_entry(const json& node) {
  return node.is_object() && (node.contains("en") || node.contains("ja"));
}

void collect(const json& node, const std::string& path, const std::string& origin,
             std::map<std::string, BilingualText, std::less<>>& out) {
  auto refuse = [&](const std::string& why) {
    throw ProcessingError("Bilingual table " + origin + ": entry '" + path + "' " + why);
  };
  if (is_entry(node)) {
    BilingualText text;
    for (const auto& [lang, value] : node.items()) {
      if (lang != "en" && lang != "ja") refuse("has a member '" + lang + "' besides en and ja");
      if (!value.is_string()) refuse("has a " + lang + " text that is not a string");
    }
    for (const char* lang : {"en", "ja"}) {
      auto it = node.find(lang);
      if (it == node.end()) refuse(std::string("has no ") + lang + " text");
      if (it->get_ref<const std::string&>().empty())
        refuse(std::string("has an empty ") + lang + " text");
    }
    text.en = node["en"].get<std::string>();
    text.ja = node["ja"].get<std::string>();
    out.emplace(path, std::move(text));
    return;
  }
  if (!node.is_object()) refuse("is neither an entry nor a group");
  for (const auto& [key, child] : node.items()) {
    collect(child, path.empty() ? key : path + "." + key, origin, out);
  }
}

}  // namespace

BilingualTable BilingualTable::parse(std::string_view json_text, const std::string& origin) {
  json content;
  try {
    content = json::parse(json_text);
  } catch (const json::parse_error& e) {
    throw ProcessingError("Bilingual table " + origin + " is not valid JSON: " + e.what());
  }
  if (!content.is_object()) {
    throw ProcessingError("Bilingual table " + origin + " is not a JSON object");
  }
  BilingualTable table;
  for (const auto& [key, child] : content.items()) {
    if (key == "about" || key == "source") continue;
    collect(child, key, origin, table.entries_);
  }
  return table;
}

BilingualTable BilingualTable::load(const std::filesystem::path& file) {
  std::string text;
  try {
    text = read_utf8_file(file);
  } catch (const std::exception& e) {
    throw ProcessingError("Bilingual table " + file.string() + " cannot be read: " + e.what());
  }
  return parse(text, file.string());
}

std::string fill_placeholders(
    std::string text, std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  for (const auto& [name, value] : values) {
    const std::string mark = "{" + std::string(name) + "}";
    std::size_t pos = 0;
    while ((pos = text.find(mark, pos)) != std::string::npos) {
      text.replace(pos, mark.size(), value);
      pos += value.size();
    }
  }
  return text;
}

const BilingualText* BilingualTable::find(std::string_view key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

const std::string* BilingualTable::text(std::string_view key, Locale locale) const {
  const BilingualText* entry = find(key);
  return entry ? &entry->in(locale) : nullptr;
}

Terminology Terminology::load(const std::filesystem::path& data_folder) {
  return Terminology(BilingualTable::load(data_folder / "i18n" / "terminology.json"));
}

std::string Terminology::term(std::string_view key, Locale locale) const {
  const std::string* text = table_.text("terms." + std::string(key), locale);
  return text ? *text : std::string(key);
}

std::string Terminology::value(std::string_view column, std::string_view value,
                               Locale locale) const {
  const std::string* text =
      table_.text("values." + std::string(column) + "." + std::string(value), locale);
  return text ? *text : std::string(value);
}

}  // namespace ondrava
