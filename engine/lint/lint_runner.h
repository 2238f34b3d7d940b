// The lint runner: runs the rules R001-R010 in order over the rows read from
// one sheet, numbers the findings ("issue-001", ...) and builds the summary
// with the scores.
//
// A failing rule (a parameter that is not a number) ends run_lint with that
// error; there is no partial result. The rule instances are created once and
// shared; run_lint keeps no state and may run on several threads at once.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/lint/kestrel_config.h"
#include "engine/lint/lint_models.h"
#include "engine/lint/rules/base_rule.h"

namespace ondrava::lint {

// One instance of each rule, R001 first: the order of the findings.
const std::vector<std::unique_ptr<BaseRule>>& ALL_RULES();

struct LintRun {
  std::vector<LintIssue> issues;
  LintSummary summary;
};

// `context`: the run's catalogue, the sheet's columns, form and the
// findings' language (lint_context_of builds it from the reader's result);
// ratings that mostly lie outside 1-10 are added to its off-scale set here.
// `enabled_rules`: nullopt or an empty set runs every rule. `rule_params`:
// rule id -> parameters. `score_weights`: replaces the fixed category weights
// when given. A category whose enabled rules all lack what they judge is
// listed in `categories_not_assessed` and left out of the score.
LintRun run_lint(const std::vector<FMEARow>& rows, const LintContext& context,
                 const std::optional<std::set<std::string>>& enabled_rules = std::nullopt,
                 const OrderedMap<std::string, RuleParams>* rule_params = nullptr,
                 const OrderedMap<std::string, double>* score_weights = nullptr);

// The context of a sheet as the reader found it: its mapped columns and form.
LintContext lint_context_of(const LintCatalog& catalog, const ParseResult& parsed,
                            LintLanguage language);

}  // namespace ondrava::lint
