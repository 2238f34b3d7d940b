// Records that pass between the linter's stages: the worksheet row as read,
// the finding, the summary and the workbook reader's result, the enumerations
// of finding severity, score category and report language, the context the
// rules judge a sheet in, and the header alias table by which the reader
// recognises columns (read from data/lint/, see lint_catalog.h).
//
// Plain values with defaults; the tables are constants, safe to read from any
// thread. The field names are the names the `lint` request answers with.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ordered_map.h"

namespace ondrava::lint {

inline constexpr const char* LINTER_VERSION = "0.1.0";

enum class Severity { CRITICAL, WARNING, INFO };
// The language of findings, grades and reports; Japanese unless asked.
enum class LintLanguage { JA, EN };
enum class ScoreCategory { COMPLETENESS, CONSISTENCY, SPECIFICITY, COMPLIANCE };

// "critical", "warning", "info"; from_string throws std::invalid_argument.
std::string_view to_string(Severity s);
Severity severity_from_string(std::string_view s);
// "completeness", "consistency", "specificity", "compliance".
std::string_view to_string(ScoreCategory c);
ScoreCategory score_category_from_string(std::string_view s);

inline constexpr std::array<ScoreCategory, 4> ALL_CATEGORIES{
    ScoreCategory::COMPLETENESS, ScoreCategory::CONSISTENCY, ScoreCategory::SPECIFICITY,
    ScoreCategory::COMPLIANCE};

// One worksheet row as read, merged cells resolved.
struct FMEARow {
  int row_index = 0;  // sheet row, from 1
  std::string item;
  std::string function;
  std::string failure_mode;
  std::string failure_effect;
  std::string failure_cause;
  std::optional<long long> severity;
  std::optional<long long> occurrence;
  std::optional<long long> detection;
  std::string action_priority;  // as written, upper-cased
  std::string prevention_control;
  std::string detection_control;
  std::optional<long long> rpn;  // risk priority number as written (AIAG 4th edition forms)
  OrderedMap<std::string, std::string> extra;

  // No text (the AP aside) and no rating: such a row is not read.
  bool is_empty() const;
};

struct LintIssue {
  std::string id;       // "issue-001", given by the runner
  std::string rule_id;  // "R001" .. "R010"
  Severity severity = Severity::WARNING;
  ScoreCategory category = ScoreCategory::COMPLETENESS;
  std::string sheet_name;  // "DFMEA" for row findings, "" for whole-sheet ones
  int row_index = 0;       // 0 for whole-sheet findings
  std::string field_name;
  std::string message;
  std::string evidence;
  std::string suggestion;
  // A fault of the form itself (a required column it lacks, a rating on its
  // own scale): scored as a fixed share of its category whatever the number
  // of rows, where a row finding is spread over the rows.
  bool form_level = false;
};

struct LintSummary {
  int total_rows = 0;
  OrderedMap<std::string, int> issue_counts_by_severity;  // order of first finding
  OrderedMap<std::string, int> issue_counts_by_rule;      // order of first finding
  double quality_score = 100.0;
  // Category order; a category with nothing assessable is left out.
  OrderedMap<std::string, double> category_scores;
  std::vector<std::string> categories_not_assessed;  // category order
};

// The workbook reader's result.
struct ParseResult {
  std::vector<FMEARow> rows;
  std::string sheet_name;
  int header_row = 0;                           // from 1
  OrderedMap<std::string, int> column_mapping;  // canonical name -> column, from 1
  std::vector<std::string> warnings;
  std::vector<std::string> missing_columns;  // sorted; key columns only
  // Which form the header is: "aiag_vda" (an AP column), "aiag4_rpn" (an RPN
  // column, no AP) or "loose" (neither).
  std::string template_id = "aiag_vda";
  int header_first_row = 0;  // the row of group titles above a two-row header, else header_row
  OrderedMap<std::string, std::string> column_headers;  // canonical name -> heading as written
};

// One canonical column with its aliases in match form (lint_catalog.h).
struct ColumnAliases {
  std::string canonical;
  bool key = true;  // one of the eleven key columns (false: rpn)
  std::vector<std::string> aliases;
};

class LintCatalog;

// What the rules know about the sheet besides its rows, and the catalogue of
// the run's data folder (texts, AP table) they read. The default is a full
// AIAG & VDA sheet judged in Japanese.
struct LintContext {
  explicit LintContext(const LintCatalog& catalog) : catalog_(&catalog) {}
  const LintCatalog& catalog() const { return *catalog_; }

  LintLanguage language = LintLanguage::JA;
  std::string template_id = "aiag_vda";
  // The canonical columns the sheet has; nullopt: all of them.
  std::optional<std::set<std::string>> columns;
  // Ratings whose column does not use the 1-10 scale.
  std::set<std::string> off_scale;

  bool has(std::string_view column) const {
    return !columns || columns->count(std::string(column)) > 0;
  }
  bool rating_usable(std::string_view column) const {
    return has(column) && off_scale.count(std::string(column)) == 0;
  }

 private:
  const LintCatalog* catalog_;  // never null
};

inline constexpr std::array<std::string_view, 2> FORWARD_FILL_COLUMNS{"item", "function"};
inline constexpr std::array<std::string_view, 1> REQUIRED_COLUMNS{"failure_mode"};
inline constexpr std::array<std::string_view, 1> CRITICAL_COLUMNS{"failure_mode"};
inline constexpr int MIN_HEADER_MATCHES = 3;

}  // namespace ondrava::lint
