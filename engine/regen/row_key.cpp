#include "engine/regen/row_key.h"

#include "engine/text.h"

namespace ondrava::regen {

std::string reference_of_focus(std::string_view focus_element) {
  const std::string_view text = trim_view(focus_element);
  const std::size_t space = text.find_first_of(" \t\r\n");
  return std::string(text.substr(0, space));
}

std::vector<RowKey> row_keys(const DFMEARow& row) {
  RowKey key{reference_of_focus(row.focus_element), trim(row.failure_mode)};
  if (key.reference.empty() || key.mode.empty()) return {};
  return {std::move(key)};
}

std::string key_text(const RowKey& key) {
  return key.reference + " / " + key.mode;
}

}  // namespace ondrava::regen
