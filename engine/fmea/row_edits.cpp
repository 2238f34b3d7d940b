#include "engine/fmea/row_edits.h"

#include <array>
#include <charconv>
#include <string_view>

#include "engine/db/failure_mode_db.h"
#include "engine/exceptions.h"

namespace ondrava {
namespace {

using Json = nlohmann::json;

constexpr std::array<std::string_view, 3> kRatings = {"severity", "occurrence", "detection"};
constexpr std::array<std::string_view, 5> kTexts = {"recommended_action", "responsible_person",
                                                    "target_date", "status", "review_status"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

std::string where(std::size_t i) {
  return "Row edit " + std::to_string(i);
}

std::size_t row_number(const Json& entry, std::size_t i) {
  auto it = entry.find("row_id");
  if (it == entry.end() || !it->is_string()) {
    throw InputError(where(i) + " has no row_id", "", "Name the row as the result does: \"r3\"");
  }
  const std::string id = it->get<std::string>();
  std::size_t n = 0;
  const char* first = id.data() + 1;
  const char* last = id.data() + id.size();
  const bool ok = id.size() > 1 && (id[0] == 'r' || id[0] == 'd') &&
                  std::from_chars(first, last, n).ptr == last && n > 0;
  if (!ok) {
    throw InputError(where(i) + " names no row: " + id, "",
                     "Name the row as the result does: \"r3\"");
  }
  return n;
}

int rating(const Json& value, std::size_t i) {
  long long n = 0;
  bool ok = false;
  if (value.is_number_integer()) {
    n = value.get<long long>();
    ok = true;
  } else if (value.is_string()) {
    const std::string text = value.get<std::string>();
    ok = !text.empty() && std::from_chars(text.data(), text.data() + text.size(), n).ptr ==
                              text.data() + text.size();
  }
  if (!ok || n < 1 || n > 10) {
    throw InputError(
        where(i) + ": a rating must be a whole number from 1 to 10, got " + value.dump(), "",
        "Rate from 1 to 10");
  }
  return static_cast<int>(n);
}

}  // namespace

std::vector<RowEdit> parse_row_edits(const Json& edits) {
  std::vector<RowEdit> out;
  if (edits.is_null()) return out;
  if (!edits.is_array()) {
    throw InputError(std::string("Parameter 'row_edits' must be an array, got ") +
                     edits.type_name());
  }
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const Json& entry = edits[i];
    if (!entry.is_object()) throw InputError(where(i) + " is not an object");
    RowEdit edit;
    edit.row = row_number(entry, i);
    auto field = entry.find("field");
    edit.field = field != entry.end() && field->is_string() ? field->get<std::string>() : "";
    auto value = entry.find("value");
    const Json none;
    const Json& v = value == entry.end() ? none : *value;
    if (one_of(kRatings, edit.field)) {
      edit.value = rating(v, i);
    } else if (one_of(kTexts, edit.field)) {
      if (!v.is_string()) throw InputError(where(i) + ": " + edit.field + " must be a text");
      edit.value = v.get<std::string>();
    } else {
      throw InputError(where(i) + " names a field that cannot be edited: " + edit.field, "",
                       "Edit severity, occurrence, detection, recommended_action, "
                       "responsible_person, target_date, status or review_status");
    }
    out.push_back(std::move(edit));
  }
  return out;
}

void apply_row_edits(DFMEADocument& document, const std::vector<RowEdit>& edits,
                     FailureModeDB& db) {
  for (const RowEdit& e : edits) {
    if (e.row > document.rows.size()) {
      throw InputError("Row edit names row r" + std::to_string(e.row) + ", but there are " +
                           std::to_string(document.rows.size()) + " rows",
                       "", "Generate again from the same inputs before saving the edits");
    }
  }
  for (const RowEdit& e : edits) {
    DFMEARow& row = document.rows[e.row - 1];
    if (e.field == "severity") row.severity = e.value.get<int>();
    if (e.field == "occurrence") row.occurrence = e.value.get<int>();
    if (e.field == "detection") row.detection = e.value.get<int>();
    if (e.field == "recommended_action") row.recommended_action = e.value.get<std::string>();
    if (e.field == "responsible_person") row.responsible_person = e.value.get<std::string>();
    if (e.field == "target_date") row.target_date = e.value.get<std::string>();
    if (e.field == "status") row.status = e.value.get<std::string>();
    if (e.field == "review_status") row.review_status = e.value.get<std::string>();
    if (one_of(kRatings, e.field)) {
      row.action_priority = db.get_action_priority(row.severity, row.occurrence, row.detection);
    }
  }
  if (edits.empty()) return;
  DFMEAStatistics& s = document.statistics;
  s.ap_high_count = s.ap_medium_count = s.ap_low_count = 0;
  for (const DFMEARow& row : document.rows) {
    int& count = row.action_priority == "H"   ? s.ap_high_count
                 : row.action_priority == "M" ? s.ap_medium_count
                                              : s.ap_low_count;
    ++count;
  }
}

}  // namespace ondrava
