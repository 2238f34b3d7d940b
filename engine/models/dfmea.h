// The DFMEA document model: one generated Design FMEA in the AIAG & VDA form
// (planning header, one row per failure mode of a component, statistics over
// the rows, generation settings).
//
// Plain value records: every field has a default, a document owns its header,
// rows, statistics and notes. Nothing here validates ranges: ratings are meant
// to be 1..10 and AP / confidence one-letter codes, but the generator and the
// readers of the document are the ones that keep to that. The field order of
// DFMEARow is the worksheet's column order, so the workbook writer can walk
// the row top to bottom (failure_effect, the whole chain, has no column).
// No global state; safe to use from any thread as any value type.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/ordered_map.h"

namespace ondrava {

struct DFMEARow {
  // Structure analysis.
  std::string higher_level_element;
  std::string focus_element;
  std::string lower_level_element;
  std::string component_role;
  // Function analysis.
  std::string function_higher;
  std::string function_focus;
  std::string function_lower;
  // Failure analysis.
  std::string failure_effect;  // the whole chain as one text; no column of its own
  std::string failure_effect_local;
  std::string failure_effect_next_higher;
  std::string failure_effect_end;
  std::string failure_mode;
  std::string failure_cause;
  // Risk analysis.
  std::string prevention_control;
  std::string detection_control;
  int severity = 1;
  std::string severity_why;
  int occurrence = 1;
  std::string occurrence_why;
  int detection = 1;
  std::string detection_why;
  std::string action_priority = "L";
  // Optimisation; everything after recommended_action is the user's to fill.
  std::string recommended_action;
  std::string responsible_person;
  std::string target_date;
  std::string status = "Open";
  std::string action_taken;
  std::optional<int> revised_severity;
  std::optional<int> revised_occurrence;
  std::optional<int> revised_detection;
  std::optional<std::string> revised_ap;
  // Meta columns.
  std::string evidence_source = "Template";
  std::string confidence = "M";
  std::string safety_relevance;
  std::string special_characteristics;
  std::string review_status = "Unreviewed";
  // The parts the row stands for, in natural order: one reference for a part
  // analysed on its own, every member for a group of identical parts (whose
  // focus element then names them all: "C2–C6, C9 (100n)").
  std::vector<std::string> references;
};

// Identical parts analysed once: the members share every row.
struct PartGroup {
  std::vector<std::string> references;  // natural order
  std::string label;                    // the rows' focus element, "C2–C6, C9 (100n)"
  int rows = 0;                         // rows the group has (one per failure mode)
};

// Planning information; dates are ISO texts (YYYY-MM-DD) where the system
// fills them.
struct DFMEAHeader {
  std::string company_name;
  std::string design_location;
  std::string customer_name;
  std::string product_name;
  std::string model_year;
  std::string fmea_id;
  std::string design_responsibility;
  std::string start_date;
  std::string revision_date;
  std::string confidentiality;
  std::string analysis_scope;
  std::string assumptions;
  std::string lifecycle_phase;
  std::string team_members;
  std::string revision_history;
  std::string open_issues;
  std::string related_documents;
};

struct DFMEAStatistics {
  int total_rows = 0;
  int total_components = 0;
  int total_failure_modes = 0;
  int ap_high_count = 0;
  int ap_medium_count = 0;
  int ap_low_count = 0;
  int confidence_high_count = 0;
  int confidence_medium_count = 0;
  int confidence_low_count = 0;
  // Evidence-source value -> number of rows, in order of first appearance.
  OrderedMap<std::string, int> evidence_sources;
};

struct DFMEADocument {
  DFMEAHeader header;
  std::vector<DFMEARow> rows;  // generation order
  DFMEAStatistics statistics;
  std::string environmental_profile = "Cabin";
  std::string input_type = "A";  // "A" schematic, "B" BOM + netlist
  std::vector<std::string> generation_notes;
  // Groups of identical parts, in row order; empty when grouping is off.
  std::vector<PartGroup> part_groups;

  // "High Precision" for schematic input ("A"), "Standard" for anything else.
  std::string analysis_precision() const;
  // One explanatory sentence pair matching analysis_precision().
  std::string analysis_precision_detail() const;
};

struct DFMEAConfig {
  int max_failure_modes_per_component = 5;
  // Carried with the settings only: low-confidence rows are never dropped.
  bool include_low_confidence = true;
  std::string environmental_profile_name = "Cabin";
  bool generate_recommendations = true;
  // From this Severity up a row not already safety-relevant is marked
  // "Potentially safety-relevant".
  int safety_critical_threshold = 9;
  std::string output_language = "en";
  // "general" (a general electronic product: end effects on the product and
  // its user) or "automotive" (vehicle wording and automotive qualification).
  std::string product_domain = "general";
  // Parts whose rows would be the same apart from references share one row
  // per failure mode (engine/fmea/grouping.h); false gives every part its own.
  bool group_identical_parts = true;
};

}  // namespace ondrava
