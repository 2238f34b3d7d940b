#include "engine/regen/row_fields.h"

#include <charconv>
#include <cmath>
#include <variant>

#include "engine/excel/dfmea_sheet.h"
#include "engine/text.h"

namespace ondrava::regen {

namespace {

using Member = std::variant<std::string DFMEARow::*, int DFMEARow::*,
                            std::optional<int> DFMEARow::*, std::optional<std::string> DFMEARow::*>;

struct FieldMember {
  std::string_view field;
  Member member;
};

// clang-format off
const FieldMember MEMBERS[] = {
  {"higher_level_element", &DFMEARow::higher_level_element},
  {"focus_element", &DFMEARow::focus_element},
  {"lower_level_element", &DFMEARow::lower_level_element},
  {"component_role", &DFMEARow::component_role},
  {"function_higher", &DFMEARow::function_higher},
  {"function_focus", &DFMEARow::function_focus},
  {"function_lower", &DFMEARow::function_lower},
  {"failure_effect_local", &DFMEARow::failure_effect_local},
  {"failure_effect_next_higher", &DFMEARow::failure_effect_next_higher},
  {"failure_effect_end", &DFMEARow::failure_effect_end},
  {"failure_mode", &DFMEARow::failure_mode},
  {"failure_cause", &DFMEARow::failure_cause},
  {"prevention_control", &DFMEARow::prevention_control},
  {"detection_control", &DFMEARow::detection_control},
  {"severity", &DFMEARow::severity},
  {"severity_why", &DFMEARow::severity_why},
  {"occurrence", &DFMEARow::occurrence},
  {"occurrence_why", &DFMEARow::occurrence_why},
  {"detection", &DFMEARow::detection},
  {"detection_why", &DFMEARow::detection_why},
  {"action_priority", &DFMEARow::action_priority},
  {"recommended_action", &DFMEARow::recommended_action},
  {"responsible_person", &DFMEARow::responsible_person},
  {"target_date", &DFMEARow::target_date},
  {"status", &DFMEARow::status},
  {"action_taken", &DFMEARow::action_taken},
  {"revised_severity", &DFMEARow::revised_severity},
  {"revised_occurrence", &DFMEARow::revised_occurrence},
  {"revised_detection", &DFMEARow::revised_detection},
  {"revised_ap", &DFMEARow::revised_ap},
  {"evidence_source", &DFMEARow::evidence_source},
  {"confidence", &DFMEARow::confidence},
  {"safety_relevance", &DFMEARow::safety_relevance},
  {"special_characteristics", &DFMEARow::special_characteristics},
  {"review_status", &DFMEARow::review_status},
};
// clang-format on

const FieldMember* find_member(std::string_view field) {
  for (const FieldMember& m : MEMBERS) {
    if (m.field == field) return &m;
  }
  return nullptr;
}

}  // namespace

std::string normalized_cell(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : trim_view(text)) {
    if (c != '\r') out += c;
  }
  // "7.0", "7.00" -> "7"
  const std::size_t dot = out.find('.');
  if (dot != std::string::npos && dot > 0 && out.find_first_not_of("0123456789") == dot &&
      out.find_first_not_of('0', dot + 1) == std::string::npos) {
    out.resize(dot);
  }
  return out;
}

std::optional<int> rating_of(std::string_view text) {
  const std::string n = normalized_cell(text);
  int value = 0;
  const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), value);
  if (ec != std::errc() || end != n.data() + n.size() || value < 1 || value > 10) {
    return std::nullopt;
  }
  return value;
}

std::string cell_text(const DFMEARow& row, std::string_view field) {
  const int column = column_of_field(field);
  if (column == 0) return {};
  const CellValue value = COLUMNS[static_cast<std::size_t>(column - 1)].value(row);
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) return normalized_cell(std::to_string(*d));
  return {};
}

bool set_field_text(DFMEARow& row, std::string_view field, const std::string& text) {
  const FieldMember* m = find_member(field);
  if (m == nullptr) return false;
  return std::visit(
      [&](auto member) -> bool {
        using T = std::remove_reference_t<decltype(row.*member)>;
        if constexpr (std::is_same_v<T, std::string>) {
          row.*member = text;
          return true;
        } else if constexpr (std::is_same_v<T, int>) {
          const auto rating = rating_of(text);
          if (!rating) return false;
          row.*member = *rating;
          return true;
        } else if constexpr (std::is_same_v<T, std::optional<int>>) {
          if (normalized_cell(text).empty()) {
            row.*member = std::nullopt;
            return true;
          }
          const auto rating = rating_of(text);
          if (!rating) return false;
          row.*member = *rating;
          return true;
        } else {
          if (text.empty()) {
            row.*member = std::nullopt;
          } else {
            row.*member = text;
          }
          return true;
        }
      },
      m->member);
}

}  // namespace ondrava::regen
