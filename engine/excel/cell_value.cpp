#include "engine/excel/cell_value.h"

#include <array>
#include <utility>

namespace ondrava {

namespace {
constexpr std::array<char, 6> FORMULA_TRIGGERS = {'=', '+', '-', '@', '\t', '\r'};

bool needs_guard(std::string_view text) {
  if (text.empty()) return false;
  for (char c : FORMULA_TRIGGERS) {
    if (text.front() == c) return true;
  }
  return false;
}

}  // namespace

std::string sanitize_cell_value(std::string_view text) {
  if (needs_guard(text)) return "'" + std::string(text);
  return std::string(text);
}

// The text is guarded in place: a value that needs nothing is not copied.
CellValue sanitize_cell_value(CellValue value) {
  if (auto* s = std::get_if<std::string>(&value); s && needs_guard(*s)) s->insert(0, 1, '\'');
  return value;
}

}  // namespace ondrava
