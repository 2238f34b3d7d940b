#include "engine/lint/lint_runner.h"

#include <gtest/gtest.h>

#include "engine/lint/scorer.h"
#include "lint/lint_support.h"

namespace ondrava::lint {
namespace {

using testing::shipped_catalog;

LintIssue issue(ScoreCategory c, Severity s) {
  LintIssue i;
  i.category = c;
  i.severity = s;
  return i;
}

TEST(LintScorer, WorkedExample) {
  using C = ScoreCategory;
  using S = Severity;
  std::vector<LintIssue> issues{
      issue(C::COMPLETENESS, S::CRITICAL), issue(C::COMPLETENESS, S::CRITICAL),
      issue(C::COMPLETENESS, S::INFO),     issue(C::CONSISTENCY, S::CRITICAL),
      issue(C::SPECIFICITY, S::WARNING),   issue(C::SPECIFICITY, S::WARNING),
      issue(C::SPECIFICITY, S::WARNING),
  };
  QualityScore q = calculate_quality_score(issues, 20);
  EXPECT_EQ(q.category_scores.get("completeness"), 47.5);
  EXPECT_EQ(q.category_scores.get("consistency"), 75.0);
  EXPECT_EQ(q.category_scores.get("specificity"), 70.0);
  EXPECT_EQ(q.category_scores.get("compliance"), 100.0);
  EXPECT_EQ(q.quality_score, 70.5);
  std::vector<std::string> order;
  for (const auto& [k, v] : q.category_scores) order.push_back(k);
  EXPECT_EQ(order,
            (std::vector<std::string>{"completeness", "consistency", "specificity", "compliance"}));
}

TEST(LintScorer, SmallSheetsUseDivisorTen) {
  QualityScore five =
      calculate_quality_score({issue(ScoreCategory::COMPLETENESS, Severity::INFO)}, 5);
  EXPECT_EQ(five.category_scores.get("completeness"), 95.0);
  EXPECT_EQ(five.quality_score, 98.5);
  std::vector<LintIssue> three(3, issue(ScoreCategory::COMPLIANCE, Severity::CRITICAL));
  QualityScore capped = calculate_quality_score(three, 4);
  EXPECT_EQ(capped.category_scores.get("compliance"), 0.0);
  EXPECT_EQ(capped.quality_score, 80.0);
}

TEST(LintScorer, FormLevelFindingsWeighTheSameOnAnySheet) {
  LintIssue missing_column = issue(ScoreCategory::COMPLETENESS, Severity::WARNING);
  missing_column.form_level = true;
  for (int rows : {3, 10, 100, 5000}) {
    EXPECT_EQ(calculate_quality_score({missing_column}, rows).category_scores.get("completeness"),
              80.0)
        << rows;
  }
  // A row finding is spread over the rows.
  EXPECT_EQ(calculate_quality_score({issue(ScoreCategory::COMPLETENESS, Severity::WARNING)}, 100)
                .category_scores.get("completeness"),
            98.0);
}

TEST(LintScorer, CategoriesNotAssessedAreLeftOut) {
  const std::set<std::string> not_assessed{"consistency", "compliance"};
  QualityScore q = calculate_quality_score({issue(ScoreCategory::COMPLETENESS, Severity::CRITICAL)},
                                           10, nullptr, &not_assessed);
  EXPECT_EQ(q.category_scores.size(), 2u);
  EXPECT_FALSE(q.category_scores.contains("consistency"));
  // (50 x 0.3 + 100 x 0.25) / 0.55
  EXPECT_EQ(q.quality_score, 72.7);
}

TEST(LintScorer, RoundingAndGrades) {
  EXPECT_EQ(round1(0.25), 0.2);  // an exact half goes to the even digit
  EXPECT_EQ(round1(0.35), 0.3);  // 0.35 is stored a little below the half
  EXPECT_EQ(round1(2.675), 2.7);
  EXPECT_EQ(grade_for(shipped_catalog(), 90.0), "高品質");
  EXPECT_EQ(grade_for(shipped_catalog(), 89.9), "概ね良好");
  EXPECT_EQ(grade_for(shipped_catalog(), 70.0), "概ね良好");
  EXPECT_EQ(grade_for(shipped_catalog(), 50.0), "要改善");
  EXPECT_EQ(grade_for(shipped_catalog(), 49.9), "大幅な見直しが必要");
}

TEST(LintRunner, NoRowsScoresFull) {
  LintRun run = run_lint({}, LintContext(shipped_catalog()));
  EXPECT_TRUE(run.issues.empty());
  EXPECT_EQ(run.summary.total_rows, 0);
  EXPECT_EQ(run.summary.quality_score, 100.0);
  for (const auto& [k, v] : run.summary.category_scores) EXPECT_EQ(v, 100.0) << k;
  EXPECT_EQ(run.summary.category_scores.size(), 4u);
}

std::vector<FMEARow> rows_missing_everything(int n) {
  std::vector<FMEARow> rows(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    rows[static_cast<std::size_t>(k)].row_index = 13 + k;
    rows[static_cast<std::size_t>(k)].item = "x";
  }
  return rows;
}

TEST(LintRunner, EnabledRulesAndNumbering) {
  auto rows = rows_missing_everything(2);
  LintRun all = run_lint(rows, LintContext(shipped_catalog()), std::set<std::string>{});
  ASSERT_EQ(all.issues.size(), 15u);  // 7 R001 findings per row, one R008
  EXPECT_EQ(all.issues[0].id, "issue-001");
  EXPECT_EQ(all.issues[14].id, "issue-015");
  EXPECT_EQ(all.issues[14].rule_id, "R008");
  std::vector<std::string> sev_order;
  for (const auto& [k, v] : all.summary.issue_counts_by_severity) sev_order.push_back(k);
  EXPECT_EQ(sev_order, (std::vector<std::string>{"critical", "warning"}));
  EXPECT_EQ(all.summary.issue_counts_by_severity.get("critical"), 9);  // 4 per row + R008
  EXPECT_EQ(all.summary.issue_counts_by_rule.get("R001"), 14);
  EXPECT_EQ(all.summary.issue_counts_by_rule.get("R008"), 1);

  rows[0].severity = 11;
  LintRun only4 = run_lint(rows, LintContext(shipped_catalog()), std::set<std::string>{"R004"});
  ASSERT_EQ(only4.issues.size(), 1u);
  EXPECT_EQ(only4.issues[0].rule_id, "R004");
}

TEST(LintRunner, ThousandthIssueId) {
  LintRun run =
      run_lint(rows_missing_everything(143), LintContext(shipped_catalog()));  // 1001 findings
  ASSERT_GE(run.issues.size(), 1000u);
  EXPECT_EQ(run.issues[999].id, "issue-1000");
}

TEST(LintRunner, RuleParametersReachTheirRule) {
  std::vector<FMEARow> rows(3);
  for (int k = 0; k < 3; ++k) {
    rows[static_cast<std::size_t>(k)].row_index = k + 1;
    rows[static_cast<std::size_t>(k)].failure_mode = "同じ故障モードの記述";
  }
  OrderedMap<std::string, RuleParams> params;
  params.insert_or_assign("R002", RuleParams{{"threshold_fm", 3}});
  LintRun run =
      run_lint(rows, LintContext(shipped_catalog()), std::set<std::string>{"R002"}, &params);
  ASSERT_EQ(run.issues.size(), 1u);
  EXPECT_EQ(run.issues[0].row_index, 1);
}

}  // namespace
}  // namespace ondrava::lint
