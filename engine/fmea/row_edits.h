// A reviewer's edits of generated rows, applied to a document before it is
// written: ratings, the recommended action and the follow-up fields.
//
// Rows are named as the generate answer names them ("r3" or "d3": the third
// row, counted from 1). Editable fields and their values:
//   severity, occurrence, detection      whole numbers 1..10 (as number or text)
//   recommended_action, responsible_person, target_date, status,
//   review_status                        texts
// A rating change recomputes the row's AP from the catalogue's AP table; the
// document's AP counts follow. Edits apply in order, a later one wins.
//
// Errors: parse_row_edits throws InputError for anything it cannot apply (not
// an array, an unknown row or field, a rating outside 1..10), naming the
// entry. apply_row_edits throws InputError for a row past the document's end,
// before it changes anything.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

#include "engine/models/dfmea.h"

namespace ondrava {

class FailureModeDB;

struct RowEdit {
  std::size_t row = 0;  // 1-based
  std::string field;
  nlohmann::json value;  // an int for ratings, a string otherwise
};

// `edits` null → none.
std::vector<RowEdit> parse_row_edits(const nlohmann::json& edits);

// Throws InputError when an edit names a row past the document's end.
void apply_row_edits(DFMEADocument& document, const std::vector<RowEdit>& edits, FailureModeDB& db);

}  // namespace ondrava
