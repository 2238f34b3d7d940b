// Scores of a lint run: four category scores and one quality score, 0-100,
// normalised by the number of rows so that a long sheet is not punished for
// its length. Pure functions, thread-safe.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/lint/lint_catalog.h"
#include "engine/lint/lint_models.h"
#include "engine/ordered_map.h"

namespace ondrava::lint {

// Penalty points per finding.
double severity_weight(Severity s);

// Category value -> share of the quality score (they add up to 1).
const OrderedMap<std::string, double>& CATEGORY_WEIGHTS();

// Rounded to one decimal as the exact binary value lies; exact halves go to
// the even digit.
double round1(double v);

struct QualityScore {
  double quality_score = 100.0;
  OrderedMap<std::string, double> category_scores;  // category order
};

// `weights` replaces CATEGORY_WEIGHTS when given (a configured caller's own).
// A form-level finding costs its weight / 10 of its category whatever the
// number of rows. Categories in `not_assessed` get no score and the quality score is the
// weighted mean of the others.
QualityScore calculate_quality_score(const std::vector<LintIssue>& issues, int total_rows,
                                     const OrderedMap<std::string, double>* weights = nullptr,
                                     const std::set<std::string>* not_assessed = nullptr);

// "高品質" (90 or more), "概ね良好" (70), "要改善" (50), else "大幅な見直しが必要";
// in English "High quality", "Generally good", "Needs improvement", "Needs a
// thorough revision" (the catalogue's texts).
std::string_view grade_for(const LintCatalog& catalog, double quality_score,
                           LintLanguage language = LintLanguage::JA);

}  // namespace ondrava::lint
