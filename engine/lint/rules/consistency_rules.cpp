// R005 (severity against detection), R006 (AP against the AIAG & VDA table;
// on a form with an RPN, the RPN against S x O x D and the AP computed for
// information) and R010 (skewed AP distribution).
#include <fmt/format.h>

#include <cmath>
#include <string>

#include "engine/lint/lint_catalog.h"
#include "engine/lint/lint_text.h"
#include "engine/lint/rules/base_rule.h"

namespace ondrava::lint {
namespace {

bool rating_ok(const std::optional<long long>& v) {
  return v && *v >= 1 && *v <= 10;
}

// Rows listed in an evidence text: the first few, then how many more.
std::string row_list(const std::vector<int>& rows) {
  constexpr std::size_t kShown = 20;
  std::string out;
  for (std::size_t k = 0; k < rows.size() && k < kShown; ++k) {
    if (k) out += ", ";
    out += std::to_string(rows[k]);
  }
  if (rows.size() > kShown) out += fmt::format(", … (+{})", rows.size() - kShown);
  return out;
}

}  // namespace

// ---- R005 ------------------------------------------------------------------

R005SDContradiction::R005SDContradiction()
    : BaseRule("R005", "S-D矛盾", ScoreCategory::CONSISTENCY, Severity::WARNING) {}

bool R005SDContradiction::assessable(const LintContext& ctx) const {
  return ctx.rating_usable("severity") && ctx.rating_usable("detection");
}

std::vector<LintIssue> R005SDContradiction::check(const std::vector<FMEARow>& rows,
                                                  const RuleParams*, const LintContext& ctx) const {
  std::vector<LintIssue> out;
  if (!assessable(ctx)) return out;
  for (const FMEARow& row : rows) {
    if (!rating_ok(row.severity) || !rating_ok(row.detection)) continue;
    const long long s = *row.severity;
    const long long d = *row.detection;
    if (s < 9 || d > 2) continue;
    out.push_back(
        row_issue(row, Severity::WARNING, "S/D",
                  ctx.catalog().format(ctx.language, "r005.contradiction", fmt::arg("s", s),
                                       fmt::arg("d", d), fmt::arg("row", row.row_index)),
                  fmt::format("S={}, D={}", s, d), ctx.catalog().text(ctx.language, "r005.fix")));
  }
  return out;
}

// ---- R006 ------------------------------------------------------------------

R006APConsistency::R006APConsistency()
    : BaseRule("R006", "AP整合性", ScoreCategory::CONSISTENCY, Severity::CRITICAL) {}

bool R006APConsistency::assessable(const LintContext& ctx) const {
  return ctx.rating_usable("severity") && ctx.rating_usable("occurrence") &&
         ctx.rating_usable("detection") && (ctx.has("action_priority") || ctx.has("rpn"));
}

std::vector<LintIssue> R006APConsistency::check(const std::vector<FMEARow>& rows, const RuleParams*,
                                                const LintContext& ctx) const {
  const APTable& table = ctx.catalog().ap_table();
  const LintLanguage lang = ctx.language;
  std::vector<LintIssue> out;
  if (!ctx.rating_usable("severity") || !ctx.rating_usable("occurrence") ||
      !ctx.rating_usable("detection")) {
    return out;
  }
  const bool written_ap = ctx.has("action_priority");
  const bool written_rpn = ctx.has("rpn");
  long long computed_rows = 0, h = 0, m = 0, l = 0;
  std::vector<int> high_rows;
  for (const FMEARow& row : rows) {
    if (!rating_ok(row.severity) || !rating_ok(row.occurrence) || !rating_ok(row.detection)) {
      continue;
    }
    const long long s = *row.severity, o = *row.occurrence, d = *row.detection;
    if (written_rpn && row.rpn && *row.rpn != s * o * d) {
      const long long product = s * o * d;
      out.push_back(row_issue(
          row, Severity::CRITICAL, "RPN",
          ctx.catalog().format(lang, "r006.rpn", fmt::arg("rpn", *row.rpn), fmt::arg("s", s),
                               fmt::arg("o", o), fmt::arg("d", d), fmt::arg("product", product),
                               fmt::arg("row", row.row_index)),
          fmt::format("RPN={}, S×O×D={}", *row.rpn, product),
          ctx.catalog().format(lang, "r006.rpn.fix", fmt::arg("product", product))));
    }
    const std::optional<char> expected = table.lookup(s, o, d);
    if (!written_ap) {
      // No AP on the form: what it would be, for information.
      if (!expected) continue;
      ++computed_rows;
      if (*expected == 'H') {
        ++h;
        high_rows.push_back(row.row_index);
      }
      if (*expected == 'M') ++m;
      if (*expected == 'L') ++l;
      continue;
    }
    const std::string ap = unicode_upper(unicode_trim(row.action_priority));
    if (ap.empty()) continue;
    if (!expected) {
      out.push_back(
          row_issue(row, Severity::WARNING, "Action Priority",
                    ctx.catalog().format(lang, "r006.no_entry", fmt::arg("s", s), fmt::arg("o", o),
                                         fmt::arg("d", d), fmt::arg("row", row.row_index)),
                    fmt::format("S={}, O={}, D={}, AP={}", s, o, d, ap),
                    ctx.catalog().text(lang, "r006.no_entry.fix")));
      continue;
    }
    if (ap == std::string(1, *expected)) continue;
    out.push_back(row_issue(
        row, Severity::CRITICAL, "Action Priority",
        ctx.catalog().format(lang, "r006.mismatch", fmt::arg("ap", ap),
                             fmt::arg("expected", *expected), fmt::arg("row", row.row_index),
                             fmt::arg("s", s), fmt::arg("o", o), fmt::arg("d", d)),
        ctx.catalog().format(lang, "r006.mismatch.evidence", fmt::arg("ap", ap),
                             fmt::arg("expected", *expected)),
        ctx.catalog().format(lang, "r006.mismatch.fix", fmt::arg("expected", *expected))));
  }
  if (!written_ap && computed_rows > 0) {
    out.push_back(
        sheet_issue(Severity::INFO, "Action Priority",
                    ctx.catalog().format(lang, "r006.computed", fmt::arg("rows", computed_rows),
                                         fmt::arg("h", h), fmt::arg("m", m), fmt::arg("l", l)),
                    high_rows.empty() ? std::string()
                                      : ctx.catalog().format(lang, "r006.computed.evidence",
                                                             fmt::arg("list", row_list(high_rows))),
                    ctx.catalog().text(lang, "r006.computed.fix")));
  }
  return out;
}

// ---- R010 ------------------------------------------------------------------

R010RiskDistribution::R010RiskDistribution()
    : BaseRule("R010", "リスク偏り", ScoreCategory::CONSISTENCY, Severity::INFO) {}

bool R010RiskDistribution::assessable(const LintContext& ctx) const {
  return ctx.has("action_priority");
}

std::vector<LintIssue> R010RiskDistribution::check(const std::vector<FMEARow>& rows,
                                                   const RuleParams*,
                                                   const LintContext& ctx) const {
  long long h = 0, m = 0, l = 0;
  for (const FMEARow& row : rows) {
    const std::string ap = unicode_upper(unicode_trim(row.action_priority));
    if (ap == "H") ++h;
    if (ap == "M") ++m;
    if (ap == "L") ++l;
  }
  const long long total = h + m + l;
  if (total == 0) return {};
  const LintLanguage lang = ctx.language;
  const std::string evidence = fmt::format("H={}, M={}, L={}", h, m, l);
  if (l == total) {
    return {sheet_issue(Severity::INFO, "AP Distribution",
                        ctx.catalog().format(lang, "r010.all_low", fmt::arg("total", total)),
                        evidence, ctx.catalog().text(lang, "r010.all_low.fix"))};
  }
  const double share = static_cast<double>(h) / static_cast<double>(total);
  if (share > 0.5) {
    // nearbyint sends exact halves to the even neighbour.
    const long long pct = static_cast<long long>(std::nearbyint(share * 100.0));
    return {sheet_issue(Severity::INFO, "AP Distribution",
                        ctx.catalog().format(lang, "r010.high_share", fmt::arg("pct", pct),
                                             fmt::arg("h", h), fmt::arg("total", total)),
                        evidence, ctx.catalog().text(lang, "r010.high_share.fix"))};
  }
  return {};
}

}  // namespace ondrava::lint
