// R001 (empty fields, and the required columns a sheet lacks) and R008
// (completion rate of the required fields the sheet has).
#include <fmt/format.h>

#include <cstdio>
#include <optional>
#include <string>

#include "engine/lint/lint_catalog.h"
#include "engine/lint/lint_text.h"
#include "engine/lint/rules/base_rule.h"

namespace ondrava::lint {
namespace {

struct TextField {
  std::string FMEARow::*field;
  const char* column;
  const char* display_name;
  Severity severity;
};
struct RatingField {
  std::optional<long long> FMEARow::*field;
  const char* column;
  const char* display_name;
  Severity severity;
};

// The seven required fields, in the order findings are reported per row.
const TextField REQUIRED_TEXT_FIELDS[] = {
    {&FMEARow::failure_mode, "failure_mode", "Failure Mode", Severity::CRITICAL},
    {&FMEARow::failure_effect, "failure_effect", "Failure Effect", Severity::WARNING},
    {&FMEARow::failure_cause, "failure_cause", "Failure Cause", Severity::WARNING},
    {&FMEARow::action_priority, "action_priority", "Action Priority", Severity::WARNING},
};
const RatingField REQUIRED_RATINGS[] = {
    {&FMEARow::severity, "severity", "Severity", Severity::CRITICAL},
    {&FMEARow::occurrence, "occurrence", "Occurrence", Severity::CRITICAL},
    {&FMEARow::detection, "detection", "Detection", Severity::CRITICAL},
};

bool blank(const std::string& s) {
  return unicode_trim(s).empty();
}

// A required column the sheet is expected to have: an AIAG 4th edition form
// has an RPN instead of an AP by design.
bool expected(const LintContext& ctx, std::string_view column) {
  return !(column == "action_priority" && ctx.has("rpn"));
}

// The share as a whole percentage; printf rounds the exact binary value and
// sends exact halves to the even digit (0.755 -> "76%", 0.125 -> "12%").
std::string percent(double rate) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f%%", rate * 100.0);
  return buf;
}

struct CompletionBand {
  double below;  // the band applies to rates under this value
  Severity severity;
  const char* message;     // text key, {rate}
  const char* suggestion;  // text key, or nullptr
};
const CompletionBand COMPLETION_BANDS[] = {
    {0.5, Severity::CRITICAL, "r008.critical", "r008.critical.fix"},
    {0.8, Severity::WARNING, "r008.warning", "r008.warning.fix"},
    {2.0, Severity::INFO, "r008.info", nullptr},
};

}  // namespace

R001EmptyField::R001EmptyField()
    : BaseRule("R001", "空欄検出", ScoreCategory::COMPLETENESS, Severity::WARNING) {}

bool R001EmptyField::assessable(const LintContext&) const {
  return true;
}

std::vector<LintIssue> R001EmptyField::check(const std::vector<FMEARow>& rows, const RuleParams*,
                                             const LintContext& ctx) const {
  const LintLanguage lang = ctx.language;
  std::vector<LintIssue> out;
  // A column the sheet does not have is one finding, as grave as a blank of
  // that field, not a blank in every row.
  auto missing = [&](const char* column, const char* display_name, Severity severity) {
    if (rows.empty() || ctx.has(column) || !expected(ctx, column)) return;
    LintIssue issue = sheet_issue(
        severity, display_name,
        ctx.catalog().format(lang, "r001.no_column",
                             fmt::arg("field", ctx.catalog().field_name(lang, display_name))),
        "",
        ctx.catalog().format(lang, "r001.no_column.fix",
                             fmt::arg("field", ctx.catalog().field_name(lang, display_name))));
    issue.form_level = true;
    out.push_back(std::move(issue));
  };
  for (const TextField& f : REQUIRED_TEXT_FIELDS) missing(f.column, f.display_name, f.severity);
  for (const RatingField& f : REQUIRED_RATINGS) missing(f.column, f.display_name, f.severity);

  for (const FMEARow& row : rows) {
    const auto blank_cell = [&](const auto& f) {
      out.push_back(row_issue(
          row, f.severity, f.display_name,
          ctx.catalog().format(lang, "r001.blank",
                               fmt::arg("field", ctx.catalog().field_name(lang, f.display_name)),
                               fmt::arg("row", row.row_index)),
          "", ctx.catalog().text(lang, std::string("r001.fill.") + f.column)));
    };
    for (const TextField& f : REQUIRED_TEXT_FIELDS) {
      if (ctx.has(f.column) && blank(row.*f.field)) blank_cell(f);
    }
    for (const RatingField& f : REQUIRED_RATINGS) {
      if (ctx.has(f.column) && !(row.*f.field)) blank_cell(f);
    }
  }
  return out;
}

R008FieldCompletionRate::R008FieldCompletionRate()
    : BaseRule("R008", "必須フィールド充足率", ScoreCategory::COMPLETENESS, Severity::INFO) {}

bool R008FieldCompletionRate::assessable(const LintContext&) const {
  return true;
}

std::vector<LintIssue> R008FieldCompletionRate::check(const std::vector<FMEARow>& rows,
                                                      const RuleParams*,
                                                      const LintContext& ctx) const {
  if (rows.empty()) return {};
  // Only the required columns the sheet has count: a missing one is R001's.
  long long columns = 0;
  for (const TextField& f : REQUIRED_TEXT_FIELDS) columns += ctx.has(f.column) ? 1 : 0;
  for (const RatingField& f : REQUIRED_RATINGS) columns += ctx.has(f.column) ? 1 : 0;
  if (columns == 0) return {};
  long long filled = 0;
  const long long total = static_cast<long long>(rows.size()) * columns;
  for (const FMEARow& row : rows) {
    for (const TextField& f : REQUIRED_TEXT_FIELDS) {
      if (ctx.has(f.column)) filled += blank(row.*f.field) ? 0 : 1;
    }
    for (const RatingField& f : REQUIRED_RATINGS) {
      if (ctx.has(f.column)) filled += (row.*f.field) ? 1 : 0;
    }
  }
  const double rate = static_cast<double>(filled) / static_cast<double>(total);
  const LintLanguage lang = ctx.language;
  const std::string evidence = ctx.catalog().format(
      lang, "r008.evidence", fmt::arg("filled", filled), fmt::arg("total", total));
  for (const CompletionBand& band : COMPLETION_BANDS) {
    if (rate < band.below) {
      return {sheet_issue(band.severity, ctx.catalog().text(lang, "field.all_required"),
                          ctx.catalog().format(lang, band.message, fmt::arg("rate", percent(rate))),
                          evidence,
                          band.suggestion ? ctx.catalog().text(lang, band.suggestion) : "")};
    }
  }
  return {};
}

}  // namespace ondrava::lint
