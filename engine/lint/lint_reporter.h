// Reports of a finished lint run: a JSON document (format version "0.2") and a
// Markdown review report, in Japanese unless English is asked for. Neither fails on any list of
// findings or summary; finding texts are inserted as they stand (no Markdown escaping). Pure
// functions apart from reading the clock; thread-safe.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/lint/lint_catalog.h"
#include "engine/lint/lint_models.h"

namespace ondrava::lint {

using ReportClock = std::chrono::system_clock;

// What the reports say about the form that was read, and their language.
struct ReportForm {
  LintLanguage language = LintLanguage::JA;
  std::string template_id = "aiag_vda";
  int header_row = 0;  // 0: the form is not described
  OrderedMap<std::string, int> column_mapping;
  std::vector<std::string> missing_columns;
};

// The form as the reader found it.
ReportForm report_form_of(const ParseResult& parsed, LintLanguage language);

// Two-space indentation, non-ASCII written as is. `analyzed_at` is `now` in
// UTC as ISO 8601 with "+00:00" (microseconds only when not zero).
// `template_detected` is "aiag_vda_1st_ed", "aiag4_rpn" or "loose"; the
// metadata also carry the language and, when the form is described, its
// header row, column mapping and missing columns; the summary the categories
// the score rests on and those not assessed.
std::string generate_json_report(const std::vector<LintIssue>& issues, const LintSummary& summary,
                                 const std::string& input_file, const std::string& sheet_name,
                                 std::optional<ReportClock::time_point> now = std::nullopt,
                                 const ReportForm& form = ReportForm{});

// Lines joined by single line breaks, none after the last; the date is `now`
// in local time; the texts are the catalogue's.
std::string generate_markdown_report(const LintCatalog& catalog,
                                     const std::vector<LintIssue>& issues,
                                     const LintSummary& summary, const std::string& input_file,
                                     const std::string& sheet_name,
                                     std::optional<ReportClock::time_point> now = std::nullopt,
                                     const ReportForm& form = ReportForm{});

}  // namespace ondrava::lint
