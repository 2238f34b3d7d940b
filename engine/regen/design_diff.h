// The design changes that matter for a DFMEA between two versions of a
// design: parts added, removed, or changed in type, value or footprint, and
// parts whose nets changed (nets joined and left). Parts are matched by
// reference, so a renumbered part shows as one removed and one added; such a
// pair with the same type, value, footprint and nets is marked as a likely
// renumbering. Pure functions.
#pragma once

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <vector>

#include "engine/models/generation_record.h"

namespace ondrava::regen {

struct PartDiff {
  enum class Kind { ADDED, REMOVED, CHANGED };
  Kind kind = Kind::CHANGED;
  std::string reference;
  PartIdentity before;                   // empty for ADDED
  PartIdentity after;                    // empty for REMOVED
  std::vector<std::string> changed;      // of "type", "value", "footprint", "nets"
  std::vector<std::string> nets_joined;  // CHANGED: nets only the new version has
  std::vector<std::string> nets_left;    // CHANGED: nets only the old version has
  std::string renumbered;                // ADDED/REMOVED: the look-alike on the other side
};

// In the new design's part order, removed parts after them in the old order.
std::vector<PartDiff> diff_designs(const std::vector<PartIdentity>& before,
                                   const std::vector<PartIdentity>& after);

std::string_view to_string(PartDiff::Kind kind);

nlohmann::ordered_json diff_json(const std::vector<PartDiff>& diff);

// A plain table: change, reference, what, old, new; "No changes" when empty.
void write_diff_table(const std::vector<PartDiff>& diff, std::ostream& out);

}  // namespace ondrava::regen
