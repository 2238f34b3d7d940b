#include "engine/lint/scorer.h"

#include "engine/lint/lint_catalog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ondrava::lint {
namespace {

struct SeverityWeight {
  Severity severity;
  double weight;
};
constexpr SeverityWeight SEVERITY_WEIGHTS[] = {
    {Severity::CRITICAL, 5.0},
    {Severity::WARNING, 2.0},
    {Severity::INFO, 0.5},
};

struct Grade {
  double at_least;
  const char* key;  // text key
};
constexpr Grade GRADES[] = {
    {90.0, "grade.high"},
    {70.0, "grade.good"},
    {50.0, "grade.improve"},
};
constexpr const char* kLowestGrade = "grade.revise";

constexpr int kMinDivisor = 10;

}  // namespace

double severity_weight(Severity s) {
  for (const auto& w : SEVERITY_WEIGHTS) {
    if (w.severity == s) return w.weight;
  }
  return 0.0;
}

const OrderedMap<std::string, double>& CATEGORY_WEIGHTS() {
  static const OrderedMap<std::string, double> weights{
      {"completeness", 0.3}, {"consistency", 0.25}, {"specificity", 0.25}, {"compliance", 0.2}};
  return weights;
}

double round1(double v) {
  // printf rounds the exact binary value correctly, halves to even.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return std::strtod(buf, nullptr);
}

QualityScore calculate_quality_score(const std::vector<LintIssue>& issues, int total_rows,
                                     const OrderedMap<std::string, double>* weights,
                                     const std::set<std::string>* not_assessed) {
  const OrderedMap<std::string, double>& w = weights ? *weights : CATEGORY_WEIGHTS();
  const double divisor = static_cast<double>(std::max(total_rows, kMinDivisor));
  QualityScore result;
  double quality = 0.0;
  double weight_assessed = 0.0, weight_all = 0.0;
  for (ScoreCategory c : ALL_CATEGORIES) {
    const std::string name(to_string(c));
    weight_all += w.get(name, 0.0);
    if (not_assessed && not_assessed->count(name)) continue;
    weight_assessed += w.get(name, 0.0);
    double penalty = 0.0;
    for (const LintIssue& issue : issues) {
      if (issue.category != c) continue;
      // A fault of the form weighs as it would on a sheet of the smallest
      // size, however many rows the sheet has.
      penalty += severity_weight(issue.severity) *
                 (issue.form_level ? divisor / static_cast<double>(kMinDivisor) : 1.0);
    }
    const double rate = std::min(penalty / divisor, 1.0);
    const double score = round1(100.0 * (1.0 - rate));
    const std::string key(to_string(c));
    result.category_scores.insert_or_assign(key, score);
    quality += score * w.get(key, 0.0);
  }
  // The score rests on the categories assessed: their weights are scaled up
  // to the whole.
  if (weight_assessed > 0.0 && weight_assessed != weight_all) {
    quality = quality * weight_all / weight_assessed;
  }
  result.quality_score = round1(quality);
  return result;
}

std::string_view grade_for(const LintCatalog& catalog, double quality_score,
                           LintLanguage language) {
  for (const Grade& g : GRADES) {
    if (quality_score >= g.at_least) return catalog.text(language, g.key);
  }
  return catalog.text(language, kLowestGrade);
}

}  // namespace ondrava::lint
