#include "engine/i18n/dictionary.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <system_error>

#include "engine/text.h"

namespace ondrava {

namespace {

// The error texts speak of "dict" and "str" since that is how translators
// editing the files think of JSON objects and strings.
std::string json_type_name(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::object:
      return "dict";
    case nlohmann::json::value_t::array:
      return "list";
    case nlohmann::json::value_t::string:
      return "str";
    case nlohmann::json::value_t::boolean:
      return "bool";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "int";
    case nlohmann::json::value_t::number_float:
      return "float";
    case nlohmann::json::value_t::null:
      return "NoneType";
    default:
      return v.type_name();
  }
}

std::size_t slot(Locale locale) {
  return static_cast<std::size_t>(locale);
}

void collect_keys(const nlohmann::json& node, const std::string& prefix,
                  std::vector<std::string>& out) {
  for (const auto& [name, value] : node.items()) {
    std::string path = prefix.empty() ? name : prefix + "." + name;
    if (value.is_object()) {
      collect_keys(value, path, out);
    } else if (value.is_string()) {
      out.push_back(std::move(path));
    }
  }
}

}  // namespace

Dictionary::Dictionary(std::filesystem::path data_folder) : folder_(std::move(data_folder)) {}

std::shared_ptr<const nlohmann::json> Dictionary::load(Locale locale) const {
  // Held across the read so that a file is read at most once per instance;
  // there are two small files, so the wait is short.
  std::lock_guard lock(mutex_);
  if (cache_[slot(locale)]) return cache_[slot(locale)];
  const std::filesystem::path path = folder_ / "i18n" / (std::string(to_string(locale)) + ".json");
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) throw TranslationFileNotFoundError(path);
  auto content =
      std::make_shared<const nlohmann::json>(nlohmann::json::parse(read_utf8_file(path)));
  cache_[slot(locale)] = content;
  return content;
}

std::string Dictionary::lookup(std::string_view key, Locale locale) const {
  const auto content = load(locale);
  const nlohmann::json* node = content.get();
  std::string_view rest = key;
  while (true) {
    const std::size_t dot = rest.find('.');
    const std::string part(rest.substr(0, dot));
    if (!node->is_object()) {
      throw MissingKeyError("Cannot traverse key path at '" + part + "': expected dict, got " +
                            json_type_name(*node));
    }
    auto it = node->find(part);
    if (it == node->end()) throw MissingKeyError("Translation key not found: " + std::string(key));
    node = &*it;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (!node->is_string()) {
    throw MissingKeyError("Translation value for '" + std::string(key) +
                          "' is not a string: " + json_type_name(*node));
  }
  return node->get<std::string>();
}

std::string Dictionary::translate(std::string_view key, Locale locale) const {
  try {
    return lookup(key, locale);
  } catch (const MissingKeyError&) {
    if (locale == Locale::EN) throw;
  }
  return lookup(key, Locale::EN);
}

bool Dictionary::has_key(std::string_view key, Locale locale) const {
  try {
    lookup(key, locale);
    return true;
  } catch (const MissingKeyError&) {
    return false;
  }
}

std::vector<std::string> Dictionary::list_keys(Locale locale) const {
  std::vector<std::string> keys;
  const auto content = load(locale);
  if (content->is_object()) collect_keys(*content, "", keys);
  std::stable_sort(keys.begin(), keys.end());
  return keys;
}

std::string t(const Dictionary& dictionary, std::string_view key, Locale locale) {
  return dictionary.translate(key, locale);
}

std::optional<std::string> format_named(std::string_view text, const NamedValues& values) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '}') {
      if (i + 1 < text.size() && text[i + 1] == '}') {
        out += '}';
        ++i;
        continue;
      }
      throw TranslationFormatError("Single '}' encountered in format string");
    }
    if (c != '{') {
      out += c;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '{') {
      out += '{';
      ++i;
      continue;
    }
    const std::size_t close = text.find('}', i + 1);
    if (close == std::string_view::npos) {
      throw TranslationFormatError("Single '{' encountered in format string");
    }
    const std::string_view field = text.substr(i + 1, close - i - 1);
    const std::size_t name_end = field.find_first_of(".[!:{");
    const std::string_view name = field.substr(0, name_end);
    if (name_end != std::string_view::npos) {
      throw TranslationFormatError("Unsupported placeholder in format string: {" +
                                   std::string(field) + "}");
    }
    const bool positional = name.empty() || std::all_of(name.begin(), name.end(), [](char ch) {
                              return ch >= '0' && ch <= '9';
                            });
    if (positional) return std::nullopt;
    auto it = std::find_if(values.begin(), values.end(),
                           [&](const auto& kv) { return kv.first == name; });
    if (it == values.end()) return std::nullopt;
    out += it->second;
    i = close;
  }
  return out;
}

std::string te(const Dictionary& dictionary, std::string_view key, Locale locale,
               const NamedValues& values) {
  std::string text;
  try {
    text = dictionary.translate(key, locale);
  } catch (const MissingKeyError&) {
    return std::string(key);
  }
  if (values.empty()) return text;
  auto formatted = format_named(text, values);
  return formatted ? *std::move(formatted) : std::string(key);
}

}  // namespace ondrava
