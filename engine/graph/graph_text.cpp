#include "engine/graph/graph_text.h"

#include "engine/text.h"

namespace ondrava::graph_text {

std::string upper(std::string_view s) {
  return to_upper_ascii(s);
}

std::string lower(std::string_view s) {
  return to_lower_ascii(s);
}

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string reference_prefix(std::string_view reference) {
  std::string out;
  for (unsigned char c : reference) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80) {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

bool contains_word(std::string_view text, std::string_view needle) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (needle.empty()) return true;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + 1)) {
    const std::size_t end = at + needle.size();
    if ((at == 0 || !letter(text[at - 1])) && (end == text.size() || !letter(text[end]))) {
      return true;
    }
  }
  return false;
}

bool contains_any(std::string_view text, std::span<const std::string_view> table) {
  for (std::string_view k : table) {
    if (text.find(k) != std::string_view::npos) return true;
  }
  return false;
}

bool equals_any(std::string_view text, std::span<const std::string_view> table) {
  for (std::string_view k : table) {
    if (text == k) return true;
  }
  return false;
}

}  // namespace ondrava::graph_text
