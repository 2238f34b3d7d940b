// R004: ratings must lie between 1 and 10. A rating column that does not use
// that scale at all (percentages, 0-100 points) is one finding, not one per
// row, and the rules that need the rating leave it alone.
#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "engine/lint/lint_catalog.h"
#include "engine/lint/rules/base_rule.h"

namespace ondrava::lint {
namespace {

struct RatingField {
  std::optional<long long> FMEARow::*field;
  const char* column;
  const char* display_name;
};
const RatingField RATINGS[] = {
    {&FMEARow::severity, "severity", "Severity"},
    {&FMEARow::occurrence, "occurrence", "Occurrence"},
    {&FMEARow::detection, "detection", "Detection"},
};

bool in_scale(long long v) {
  return v >= 1 && v <= 10;
}

}  // namespace

std::set<std::string> off_scale_ratings(const std::vector<FMEARow>& rows) {
  std::set<std::string> out;
  for (const RatingField& f : RATINGS) {
    long long present = 0, off = 0;
    for (const FMEARow& row : rows) {
      const std::optional<long long>& v = row.*f.field;
      if (!v) continue;
      ++present;
      if (!in_scale(*v)) ++off;
    }
    if (off >= 2 && off * 3 > present) out.insert(f.column);
  }
  return out;
}

R004SODRange::R004SODRange()
    : BaseRule("R004", "S/O/D範囲チェック", ScoreCategory::COMPLIANCE, Severity::CRITICAL) {}

bool R004SODRange::assessable(const LintContext& ctx) const {
  return ctx.has("severity") || ctx.has("occurrence") || ctx.has("detection");
}

std::vector<LintIssue> R004SODRange::check(const std::vector<FMEARow>& rows, const RuleParams*,
                                           const LintContext& ctx) const {
  const LintLanguage lang = ctx.language;
  std::vector<LintIssue> out;
  for (const RatingField& f : RATINGS) {
    if (!ctx.has(f.column) || !ctx.off_scale.count(f.column)) continue;
    long long present = 0, off = 0, highest = 0;
    for (const FMEARow& row : rows) {
      const std::optional<long long>& v = row.*f.field;
      if (!v) continue;
      ++present;
      if (!in_scale(*v)) ++off;
      highest = present == 1 ? *v : std::max(highest, *v);
    }
    LintIssue issue = sheet_issue(
        Severity::WARNING, f.display_name,
        ctx.catalog().format(
            lang, "r004.scale", fmt::arg("field", ctx.catalog().field_name(lang, f.display_name)),
            fmt::arg("off", off), fmt::arg("count", present), fmt::arg("max", highest)),
        "",
        ctx.catalog().format(lang, "r004.scale.fix",
                             fmt::arg("field", ctx.catalog().field_name(lang, f.display_name))));
    issue.form_level = true;
    out.push_back(std::move(issue));
  }
  for (const FMEARow& row : rows) {
    for (const RatingField& f : RATINGS) {
      if (ctx.off_scale.count(f.column)) continue;
      const std::optional<long long>& v = row.*f.field;
      if (!v || in_scale(*v)) continue;
      out.push_back(row_issue(
          row, Severity::CRITICAL, f.display_name,
          ctx.catalog().format(lang, "r004.range",
                               fmt::arg("field", ctx.catalog().field_name(lang, f.display_name)),
                               fmt::arg("value", *v), fmt::arg("row", row.row_index)),
          std::to_string(*v),
          ctx.catalog().format(lang, "r004.range.fix",
                               fmt::arg("field", ctx.catalog().field_name(lang, f.display_name)))));
    }
  }
  return out;
}

}  // namespace ondrava::lint
