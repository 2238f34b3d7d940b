#include "engine/fmea/function_texts.h"

#include <optional>
#include <string_view>

namespace ondrava {

namespace {

// `text` filled from the record, or nullopt when a placeholder has no value.
std::optional<std::string> filled(const std::string& text, const circuit::FunctionRecord& f) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('{', i);
    if (open == std::string::npos) break;
    const std::size_t close = text.find('}', open);
    if (close == std::string::npos) break;
    out.append(text, i, open - i);
    const std::string_view key = std::string_view(text).substr(open + 1, close - open - 1);
    const std::string* value = key == "served"        ? &f.served
                               : key == "output_rail" ? &f.output_rail
                               : key == "rail"        ? &f.rail
                                                      : nullptr;
    if (!value || value->empty()) return std::nullopt;
    out += *value;
    i = close + 1;
  }
  out.append(text, i, std::string::npos);
  return out;
}

std::string level_text(const BilingualTable& table, const std::string& kind,
                       const std::string& variant, std::string_view level,
                       const circuit::FunctionRecord& f, Locale locale) {
  std::string prefixes[2];
  int count = 0;
  if (!variant.empty()) prefixes[count++] = "by_function." + kind + "." + variant + ".";
  prefixes[count++] = "by_function." + kind + ".";
  for (int p = 0; p < count; ++p) {
    for (std::string_view suffix : {std::string_view(), std::string_view("_plain")}) {
      const std::string key = prefixes[p] + std::string(level) + std::string(suffix);
      if (const std::string* text = table.text(key, locale)) {
        if (std::optional<std::string> out = filled(*text, f)) return *out;
      }
    }
  }
  return {};
}

}  // namespace

FunctionLevelTexts function_level_texts(const BilingualTable& row_texts,
                                        const circuit::FunctionRecord& function, Locale locale) {
  const std::string kind(circuit::to_key(function.kind));
  FunctionLevelTexts out;
  out.element = level_text(row_texts, kind, function.variant, "element", function, locale);
  out.higher = level_text(row_texts, kind, function.variant, "higher", function, locale);
  out.lower = level_text(row_texts, kind, function.variant, "lower", function, locale);
  return out;
}

}  // namespace ondrava
