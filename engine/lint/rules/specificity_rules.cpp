// R002 (copy-paste runs), R003 (vague wording), R007 (vague detection
// control) and R009 (coarse cause).
#include <fmt/format.h>

#include <string>
#include <string_view>

#include "engine/lint/lint_catalog.h"
#include "engine/lint/lint_text.h"
#include "engine/lint/rules/base_rule.h"

namespace ondrava::lint {
namespace {

struct CopyTarget {
  std::string FMEARow::*field;
  const char* display_name;
  const char* threshold_param;
  double default_threshold;
};
const CopyTarget COPY_TARGETS[] = {
    {&FMEARow::failure_mode, "Failure Mode", "threshold_fm", 5},
    {&FMEARow::failure_cause, "Failure Cause", "threshold_fm", 5},
    {&FMEARow::failure_effect, "Failure Effect", "threshold_effect", 8},
};

constexpr std::string_view GENERIC_TERMS[] = {"等",     "など", "その他", "TBD",     "要検討",
                                              "確認中", "未定", "N/A",    "該当なし"};
constexpr std::string_view CAUSE_EFFECT_TERMS[] = {"故障", "不良",   "異常",     "問題", "エラー",
                                                   "NG",   "不具合", "トラブル", "障害"};

struct VagueField {
  std::string FMEARow::*field;
  const char* display_name;
  bool cause_or_effect;  // also checked against CAUSE_EFFECT_TERMS
};
const VagueField VAGUE_FIELDS[] = {
    {&FMEARow::failure_mode, "Failure Mode", false},
    {&FMEARow::failure_effect, "Failure Effect", true},
    {&FMEARow::failure_cause, "Failure Cause", true},
};

constexpr std::string_view DETECTION_TERMS[] = {"目視",   "確認",     "チェック", "検査",
                                                "テスト", "レビュー", "検証"};
constexpr std::size_t kSpecificDetectionLength = 20;

bool contains(std::string_view hay, std::string_view needle) {
  return hay.find(needle) != std::string_view::npos;
}

}  // namespace

// ---- R002 ------------------------------------------------------------------

R002CopyPaste::R002CopyPaste()
    : BaseRule("R002", "コピペ検出", ScoreCategory::SPECIFICITY, Severity::WARNING) {}

bool R002CopyPaste::assessable(const LintContext&) const {
  return true;
}

std::vector<LintIssue> R002CopyPaste::check(const std::vector<FMEARow>& rows,
                                            const RuleParams* params,
                                            const LintContext& ctx) const {
  std::vector<LintIssue> out;
  for (const CopyTarget& target : COPY_TARGETS) {
    const double threshold = number_param(params, target.threshold_param, target.default_threshold);
    struct Run {
      std::string value;
      std::string function;
      const FMEARow* first = nullptr;
      long long length = 0;
    } run;
    // A run is reported once it is at least the threshold long; the initial
    // empty run (no first row) never is, whatever the threshold.
    auto report = [&] {
      if (run.length == 0 || static_cast<double>(run.length) < threshold) return;
      out.push_back(row_issue(
          *run.first, Severity::WARNING, target.display_name,
          ctx.catalog().format(
              ctx.language, "r002.run",
              fmt::arg("field", ctx.catalog().field_name(ctx.language, target.display_name)),
              fmt::arg("count", run.length), fmt::arg("row", run.first->row_index)),
          first_chars(run.value, 50), ctx.catalog().text(ctx.language, "r002.fix")));
    };
    for (const FMEARow& row : rows) {
      std::string v = unicode_trim(row.*target.field);
      if (!v.empty() && run.length > 0 && v == run.value && row.function == run.function) {
        ++run.length;
        continue;
      }
      report();
      run.value = std::move(v);
      run.function = row.function;
      run.first = &row;
      run.length = 1;
    }
    report();
  }
  return out;
}

// ---- R003 ------------------------------------------------------------------

R003VagueExpression::R003VagueExpression()
    : BaseRule("R003", "曖昧表現検出", ScoreCategory::SPECIFICITY, Severity::WARNING) {}

bool R003VagueExpression::assessable(const LintContext&) const {
  return true;
}

std::vector<LintIssue> R003VagueExpression::check(const std::vector<FMEARow>& rows,
                                                  const RuleParams*, const LintContext& ctx) const {
  const LintLanguage lang = ctx.language;
  static const std::vector<std::string> generic_lower = [] {
    std::vector<std::string> v;
    for (std::string_view t : GENERIC_TERMS) v.push_back(unicode_lower(t));
    return v;
  }();
  std::vector<LintIssue> out;
  for (const FMEARow& row : rows) {
    for (const VagueField& f : VAGUE_FIELDS) {
      const std::string v = unicode_trim(row.*f.field);
      if (v.empty()) continue;
      const std::string v_lower = unicode_lower(v);
      for (std::size_t k = 0; k < generic_lower.size(); ++k) {
        if (!contains(v_lower, generic_lower[k])) continue;
        out.push_back(row_issue(
            row, Severity::WARNING, f.display_name,
            ctx.catalog().format(lang, "r003.generic",
                                 fmt::arg("field", ctx.catalog().field_name(lang, f.display_name)),
                                 fmt::arg("term", GENERIC_TERMS[k]),
                                 fmt::arg("row", row.row_index)),
            first_chars(v, 50), ctx.catalog().text(lang, "r003.generic.fix")));
        break;
      }
      if (!f.cause_or_effect) continue;
      const std::size_t v_len = char_count(v);
      for (std::string_view term : CAUSE_EFFECT_TERMS) {
        const bool bare = v == term || (contains(v, term) && v_len <= char_count(term) + 3);
        if (!bare) continue;
        out.push_back(row_issue(
            row, Severity::WARNING, f.display_name,
            ctx.catalog().format(lang, "r003.bare",
                                 fmt::arg("field", ctx.catalog().field_name(lang, f.display_name)),
                                 fmt::arg("value", v), fmt::arg("row", row.row_index)),
            v, ctx.catalog().format(lang, "r003.bare.fix", fmt::arg("term", term))));
        break;
      }
    }
  }
  return out;
}

// ---- R007 ------------------------------------------------------------------

R007DetectionSpecificity::R007DetectionSpecificity()
    : BaseRule("R007", "Detection具体性不足", ScoreCategory::SPECIFICITY, Severity::WARNING) {}

bool R007DetectionSpecificity::assessable(const LintContext& ctx) const {
  return ctx.has("detection_control");
}

std::vector<LintIssue> R007DetectionSpecificity::check(const std::vector<FMEARow>& rows,
                                                       const RuleParams*,
                                                       const LintContext& ctx) const {
  std::vector<LintIssue> out;
  for (const FMEARow& row : rows) {
    const std::string v = unicode_trim(row.detection_control);
    if (v.empty() || char_count(v) >= kSpecificDetectionLength) continue;
    for (std::string_view term : DETECTION_TERMS) {
      if (!contains(v, term)) continue;
      out.push_back(row_issue(row, Severity::WARNING, "Detection Control",
                              ctx.catalog().format(ctx.language, "r007.vague", fmt::arg("value", v),
                                                   fmt::arg("row", row.row_index)),
                              v, ctx.catalog().text(ctx.language, "r007.fix")));
      break;
    }
  }
  return out;
}

// ---- R009 ------------------------------------------------------------------

R009CauseGranularity::R009CauseGranularity()
    : BaseRule("R009", "Cause粒度不足", ScoreCategory::SPECIFICITY, Severity::WARNING) {}

bool R009CauseGranularity::assessable(const LintContext& ctx) const {
  return ctx.has("failure_cause");
}

std::vector<LintIssue> R009CauseGranularity::check(const std::vector<FMEARow>& rows,
                                                   const RuleParams* params,
                                                   const LintContext& ctx) const {
  const double min_ja = number_param(params, "min_chars_ja", 10);
  const double min_en = number_param(params, "min_chars_en", 20);
  std::vector<LintIssue> out;
  for (const FMEARow& row : rows) {
    const std::string v = unicode_trim(row.failure_cause);
    if (v.empty()) continue;
    const double threshold = is_mostly_japanese(v) ? min_ja : min_en;
    const std::size_t length = char_count(v);
    if (static_cast<double>(length) >= threshold) continue;
    out.push_back(
        row_issue(row, Severity::WARNING, "Failure Cause",
                  ctx.catalog().format(ctx.language, "r009.coarse", fmt::arg("length", length),
                                       fmt::arg("threshold", format_number(threshold)),
                                       fmt::arg("row", row.row_index)),
                  v, ctx.catalog().text(ctx.language, "r009.fix")));
  }
  return out;
}

}  // namespace ondrava::lint
