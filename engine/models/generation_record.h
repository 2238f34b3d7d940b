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
  // The document's rows before any carried-over edit, in sheet order.
  std::vector<DFMEARow> generated_rows;
};

}  // namespace ondrava
