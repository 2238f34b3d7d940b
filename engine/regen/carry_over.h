// Carrying the people's work of a previous workbook over to a newly generated
// document of the changed design.
//
// Rows are matched by row_keys (row_key.h). For a matched row, every cell a
// person may own (effects, cause, controls, S/O/D, AP, the optimisation
// columns, special characteristic, review status) keeps the person's value
// where the previous workbook's cell differs from the value generated then
// (the generation record); elsewhere the new generated value comes in. The
// AP of a row whose S, O or D a person changed is looked up again from the
// kept ratings unless the person set the AP too. Without a record in the
// previous workbook nothing can be told apart in the generated columns: only
// the columns the generator leaves to people (responsible person to revised
// ratings, review status) are carried, and a note says so.
//
// What changed is stated, never dropped: rows of the previous workbook with
// no match are listed as removed with their review state; rows of parts that
// are new stay "Unreviewed"; rows of a part whose type, value, footprint or
// nets changed, and rows where the generated S, O or D changed underneath a
// person's override, get the review status REREVIEW_STATUS. Each of these is
// a change-log entry (row_id, field, old_value, new_value, timestamp, source,
// reason) in the output language, and the report lists them.
//
// A renumbered part has new keys: its old rows are removed and its new rows
// new. When a removed part has exactly the type, value, footprint and nets of
// a new part, the removal says so, but nothing is carried on that guess.
// A previous row whose failure mode has since been renamed in the catalogue
// is matched under its current name (the process-wide table of
// regen/mode_aliases.h), so its review is carried too.
// Reads the texts of the dictionary it is given and the alias table; otherwise pure.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/models/dfmea.h"
#include "engine/models/generation_record.h"
#include "engine/regen/mode_aliases.h"
#include "engine/regen/previous_workbook.h"

namespace ondrava::regen {

inline constexpr std::string_view REREVIEW_STATUS = "Re-review";

struct RemovedRow {
  std::string reference;
  std::string mode;
  std::string review_status;
  std::string status;
  bool part_removed = false;  // false: the part stays, the mode is no longer generated
};

struct PartChange {
  std::string reference;
  std::string what;  // "type", "value", "footprint" or "nets"
  std::string old_value;
  std::string new_value;
};

struct CarryOverReport {
  bool previous_had_record = false;
  int previous_rows = 0;
  int matched_rows = 0;
  int kept_edits = 0;  // cells
  int new_rows = 0;
  int rereview_rows = 0;
  int flagged_overrides = 0;  // cells
  std::vector<std::string> new_parts;
  std::vector<std::string> removed_parts;
  std::vector<PartChange> changed_parts;
  std::vector<RemovedRow> removed_rows;
  std::vector<nlohmann::ordered_json> change_log;
  std::vector<std::string> notes;

  nlohmann::ordered_json to_json() const;
  // A Markdown section for the summary report ("## ..." and lists), texts in
  // the language `language` ("en" or "ja"); `escape` makes a text safe for
  // Markdown.
  std::string markdown(std::string_view language, const Dictionary& dictionary,
                       const std::function<std::string(std::string_view)>& escape) const;
};

// AP letter for (S, O, D).
using ApLookup = std::function<std::string(int, int, int)>;

// `rows` are the new document's rows as generated, changed in place; `parts`
// the new design's parts. `language` "en" or "ja" for the change-log texts,
// taken from `dictionary`; `renamed` the former mode names (both of the run's
// data folder).
CarryOverReport carry_over(std::vector<DFMEARow>& rows, const std::vector<PartIdentity>& parts,
                           const PreviousWorkbook& previous, const ApLookup& ap_of,
                           const Dictionary& dictionary, const ModeAliases& renamed,
                           std::string_view language = "en");

}  // namespace ondrava::regen
