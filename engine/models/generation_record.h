// What a generation run keeps in its workbook so that a later run can tell a
// person's edits from generated text and see which parts changed underneath:
// every row exactly as the generator wrote it, and every part's identity.
//
// Plain value records; no validation, no global state.
#pragma once

#include <string>
#include <vector>

#include "engine/models/dfmea.h"

namespace ondrava {

// One part of the design as the generation saw it. `connections` are the
// net names the part touches, sorted and without repeats.
struct PartIdentity {
  std::string reference;
  std::string type;  // catalogue type name
  std::string value;
  std::string footprint;
  std::vector<std::string> connections;

  bool operator==(const PartIdentity&) const = default;
};

struct GenerationRecord {
  std::vector<PartIdentity> parts;
  // The document's rows before any carried-over edit, in sheet order. When
  // nothing was carried over the document's own rows are these rows: then
  // `rows_are_the_document` is set and `generated_rows` stays empty rather
  // than holding a second copy of every row.
  std::vector<DFMEARow> generated_rows;
  bool rows_are_the_document = false;
};

}  // namespace ondrava
