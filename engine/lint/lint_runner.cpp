#include "engine/lint/lint_runner.h"

#include <fmt/format.h>

#include "engine/lint/scorer.h"

namespace ondrava::lint {

const std::vector<std::unique_ptr<BaseRule>>& ALL_RULES() {
  static const std::vector<std::unique_ptr<BaseRule>> rules = [] {
    std::vector<std::unique_ptr<BaseRule>> v;
    v.push_back(std::make_unique<R001EmptyField>());
    v.push_back(std::make_unique<R002CopyPaste>());
    v.push_back(std::make_unique<R003VagueExpression>());
    v.push_back(std::make_unique<R004SODRange>());
    v.push_back(std::make_unique<R005SDContradiction>());
    v.push_back(std::make_unique<R006APConsistency>());
    v.push_back(std::make_unique<R007DetectionSpecificity>());
    v.push_back(std::make_unique<R008FieldCompletionRate>());
    v.push_back(std::make_unique<R009CauseGranularity>());
    v.push_back(std::make_unique<R010RiskDistribution>());
    return v;
  }();
  return rules;
}

LintRun run_lint(const std::vector<FMEARow>& rows, const LintContext& sheet_context,
                 const std::optional<std::set<std::string>>& enabled_rules,
                 const OrderedMap<std::string, RuleParams>* rule_params,
                 const OrderedMap<std::string, double>* score_weights) {
  LintRun run;
  LintContext context = sheet_context;
  for (const std::string& r : off_scale_ratings(rows)) {
    if (context.has(r)) context.off_scale.insert(r);
  }
  std::set<std::string> assessed;
  for (const auto& rule : ALL_RULES()) {
    if (enabled_rules && !enabled_rules->empty() && !enabled_rules->count(rule->rule_id())) {
      continue;
    }
    if (rule->assessable(context)) assessed.insert(std::string(to_string(rule->category())));
    const RuleParams* params = rule_params ? rule_params->find(rule->rule_id()) : nullptr;
    std::vector<LintIssue> found = rule->check(rows, params, context);
    run.issues.insert(run.issues.end(), std::make_move_iterator(found.begin()),
                      std::make_move_iterator(found.end()));
  }

  LintSummary& summary = run.summary;
  summary.total_rows = static_cast<int>(rows.size());
  for (std::size_t k = 0; k < run.issues.size(); ++k) {
    LintIssue& issue = run.issues[k];
    issue.id = fmt::format("issue-{:03d}", k + 1);
    ++summary.issue_counts_by_severity[std::string(to_string(issue.severity))];
    ++summary.issue_counts_by_rule[issue.rule_id];
  }
  // A category none of whose rules had anything to judge is not assessed and
  // stays out of the score.
  std::set<std::string> not_assessed;
  for (ScoreCategory c : ALL_CATEGORIES) {
    const std::string name(to_string(c));
    if (!assessed.count(name)) {
      not_assessed.insert(name);
      summary.categories_not_assessed.push_back(name);
    }
  }
  QualityScore score =
      calculate_quality_score(run.issues, summary.total_rows, score_weights, &not_assessed);
  summary.quality_score = score.quality_score;
  summary.category_scores = std::move(score.category_scores);
  return run;
}

LintContext lint_context_of(const LintCatalog& catalog, const ParseResult& parsed,
                            LintLanguage language) {
  LintContext context(catalog);
  context.language = language;
  context.template_id = parsed.template_id;
  context.columns.emplace();
  for (const auto& [name, column] : parsed.column_mapping) context.columns->insert(name);
  return context;
}

}  // namespace ondrava::lint
