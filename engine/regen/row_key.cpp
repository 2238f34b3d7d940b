#include "engine/regen/row_key.h"

#include <optional>
#include <utility>

#include "engine/text.h"

namespace ondrava::regen {

std::string reference_of_focus(std::string_view focus_element) {
  const std::string_view text = trim_view(focus_element);
  const std::size_t space = text.find_first_of(" \t\r\n");
  return std::string(text.substr(0, space));
}

namespace {

// "C12" -> {"C", 12}; nullopt when the text is not letters followed by digits.
std::optional<std::pair<std::string, long>> split_reference(std::string_view ref) {
  std::size_t digits = ref.size();
  while (digits > 0 && ref[digits - 1] >= '0' && ref[digits - 1] <= '9') --digits;
  if (digits == 0 || digits == ref.size() || ref.size() - digits > 9) return std::nullopt;
  long n = 0;
  for (std::size_t i = digits; i < ref.size(); ++i) n = n * 10 + (ref[i] - '0');
  return std::pair{std::string(ref.substr(0, digits)), n};
}

}  // namespace

std::vector<std::string> references_of_focus(std::string_view focus_element) {
  std::string_view text = trim_view(focus_element);
  for (std::string_view stop :
       {std::string_view(" ("), std::string_view("（"), std::string_view(", each")}) {
    if (const std::size_t at = text.find(stop); at != std::string_view::npos)
      text = text.substr(0, at);
  }
  std::vector<std::string> out;
  constexpr std::string_view kDash = "\u2013";
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = trim_view(text.substr(start, end - start));
    start = end + 1;
    if (item.empty()) continue;
    // "C2–C6": every reference of the range (a bounded one).
    if (const std::size_t dash = item.find(kDash); dash != std::string_view::npos) {
      const auto a = split_reference(trim_view(item.substr(0, dash)));
      const auto b = split_reference(trim_view(item.substr(dash + kDash.size())));
      if (a && b && a->first == b->first && a->second <= b->second &&
          b->second - a->second < 10000) {
        for (long n = a->second; n <= b->second; ++n) out.push_back(a->first + std::to_string(n));
        continue;
      }
    }
    if (item.find(' ') != std::string_view::npos) {
      // Not a reference list after all ("R5 open"): its first word only.
      out.push_back(reference_of_focus(item));
      break;
    }
    out.emplace_back(item);
  }
  return out;
}

std::vector<RowKey> row_keys(const DFMEARow& row) {
  const std::string mode = trim(row.failure_mode);
  if (mode.empty()) return {};
  // A grouped row stands for each of its members.
  const std::vector<std::string> refs =
      row.references.empty() ? references_of_focus(row.focus_element) : row.references;
  std::vector<RowKey> keys;
  for (const std::string& ref : refs) {
    if (!ref.empty()) keys.push_back(RowKey{ref, mode});
  }
  return keys;
}

std::string key_text(const RowKey& key) {
  return key.reference + " / " + key.mode;
}

}  // namespace ondrava::regen
