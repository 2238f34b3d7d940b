// The lint rules R001-R010 over worksheet rows.
//
// Each rule judges the rows read from one sheet, in the context of the sheet
// (its columns, its form, the language of the findings), and returns its
// findings in the order it finds them, ids left empty (the runner numbers
// them). A rule that needs a column the sheet lacks reports nothing about it
// row by row: R001 reports the missing column once, and `assessable` tells
// the scorer the rule had nothing to judge. Rules
// never fail on row content; they fail only for a parameter that is not a
// number (LintValueError). R006 reads the AP table of the context's
// catalogue. Rule objects hold no state and may be shared between threads.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lint/kestrel_config.h"
#include "engine/lint/lint_catalog.h"
#include "engine/lint/lint_models.h"

namespace ondrava::lint {

class BaseRule {
 public:
  BaseRule(std::string_view rule_id, std::string_view name, ScoreCategory category,
           Severity default_severity)
      : rule_id_(rule_id), name_(name), category_(category), default_severity_(default_severity) {}
  virtual ~BaseRule() = default;

  const std::string& rule_id() const { return rule_id_; }
  const std::string& name() const { return name_; }
  ScoreCategory category() const { return category_; }
  Severity default_severity() const { return default_severity_; }

  // `params` may be null (no parameters configured).
  virtual std::vector<LintIssue> check(const std::vector<FMEARow>& rows, const RuleParams* params,
                                       const LintContext& context) const = 0;
  // Whether the sheet has what the rule judges (its columns, usable ratings).
  virtual bool assessable(const LintContext&) const { return true; }

 protected:
  // A finding about one row: sheet "DFMEA", the rule's id and category.
  LintIssue row_issue(const FMEARow& row, Severity severity, std::string field_name,
                      std::string message, std::string evidence, std::string suggestion) const;
  // A finding about the whole sheet: row 0, no sheet name.
  LintIssue sheet_issue(Severity severity, std::string field_name, std::string message,
                        std::string evidence, std::string suggestion) const;
  // A numeric parameter, or the default when absent.
  double number_param(const RuleParams* params, const char* name, double fallback) const;

 private:
  std::string rule_id_;
  std::string name_;
  ScoreCategory category_;
  Severity default_severity_;
};

// The ratings (canonical names) whose values mostly lie outside 1-10: at
// least two such values and more than a third of those written.
std::set<std::string> off_scale_ratings(const std::vector<FMEARow>& rows);

// Whole numbers without a decimal point, others in their shortest form.
std::string format_number(double v);

class R001EmptyField : public BaseRule {
 public:
  R001EmptyField();
  std::vector<LintIssue> check(const std::vector<FMEARow>& rows, const RuleParams* params,
                               const LintContext& context) const override;
  bool assessable(const LintContext& context) const override;
};

class R002CopyPaste : public BaseRule {
 public:
  R002CopyPaste();
  std::vector<LintIssue> check(const std::vector<FMEARow>& rows, const RuleParams* params,
                               const LintContext& context) const override;
  bool assessable(const LintContext& context) const override;
};

class R003VagueExpression : public BaseRule {
 public:
  R003VagueExpression();
  std::vector<LintIssue> check(const std::vector<FMEARow>& rows, const RuleParams* params,
                               const LintContext& context) const override;
  bool assessable(const LintContext& context) const override;
};

class R004SODRange : public BaseRule {
 public:
  R004SODRange();
  std::vector<LintIssue> check(const std::vector<FMEARow>& rows, const RuleParams* params,
                               const LintContext& context) const override;
  bool assessable(const LintContext& context) const override;
};

class R005SDContradiction : public BaseRule {
 public:
  R005SDContradiction();
  std::vector<LintIssue> check(const std::vector<FMEARow>& rows, const RuleParams* params,
                               const LintContext& context) const override;
  bool assessable(const LintContext& context) const override;
};

class R006APConsistency : public BaseRule {
 public:
  R006APConsistency();
  std::vector<LintIssue> check(const std::vector<FMEARow>& rows, const RuleParams* params,
                               const LintContext& context) const override;
  bool assessable(const LintContext& context) const override;
};

class R007DetectionSpecificity : public BaseRule {
 public:
  R007DetectionSpecificity();
  std::vector<LintIssue> check(const std::vector<FMEARow>& rows, const RuleParams* params,
                               const LintContext& context) const override;
  bool assessable(const LintContext& context) const override;
};

class R008FieldCompletionRate : public BaseRule {
 public:
  R008FieldCompletionRate();
  std::vector<LintIssue> check(const std::vector<FMEARow>& rows, const RuleParams* params,
                               const LintContext& context) const override;
  bool assessable(const LintContext& context) const override;
};

class R009CauseGranularity : public BaseRule {
 public:
  R009CauseGranularity();
  std::vector<LintIssue> check(const std::vector<FMEARow>& rows, const RuleParams* params,
                               const LintContext& context) const override;
  bool assessable(const LintContext& context) const override;
};

class R010RiskDistribution : public BaseRule {
 public:
  R010RiskDistribution();
  std::vector<LintIssue> check(const std::vector<FMEARow>& rows, const RuleParams* params,
                               const LintContext& context) const override;
  bool assessable(const LintContext& context) const override;
};

}  // namespace ondrava::lint
