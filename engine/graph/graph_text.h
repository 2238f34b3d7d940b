// Text tests shared by the graph analysis units: case folding, reference
// prefixes and keyword tables. Keyword tests are substring tests on
// lower-cased library identifiers and values and whole-name or substring tests
// on upper-cased net and pin names. Pure functions, thread-safe.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace ondrava::graph_text {

// ASCII case folding; other bytes (UTF-8 sequences) pass unchanged.
std::string upper(std::string_view s);
std::string lower(std::string_view s);

// Number of characters (UTF-8 code points).
std::size_t char_count(std::string_view s);

// All letters of a reference designator, in order (U1A gives UA). Bytes of
// non-ASCII characters count as letters.
std::string reference_prefix(std::string_view reference);

inline bool contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

// The needle occurs in text with no ASCII letter right before or after it, so
// a short keyword such as "led" finds LED_0603 and Device:LED but not the
// letters inside "filled" or "oled".
bool contains_word(std::string_view text, std::string_view needle);

// Some entry of the table is a substring of text.
bool contains_any(std::string_view text, std::span<const std::string_view> table);
// Some entry of the table equals text.
bool equals_any(std::string_view text, std::span<const std::string_view> table);

}  // namespace ondrava::graph_text
