#include "engine/lint/lint_models.h"

#include <stdexcept>

namespace ondrava::lint {
namespace {

struct SeverityName {
  Severity value;
  std::string_view text;
};
constexpr SeverityName SEVERITY_NAMES[] = {
    {Severity::CRITICAL, "critical"},
    {Severity::WARNING, "warning"},
    {Severity::INFO, "info"},
};

struct CategoryName {
  ScoreCategory value;
  std::string_view text;
};
constexpr CategoryName CATEGORY_NAMES[] = {
    {ScoreCategory::COMPLETENESS, "completeness"},
    {ScoreCategory::CONSISTENCY, "consistency"},
    {ScoreCategory::SPECIFICITY, "specificity"},
    {ScoreCategory::COMPLIANCE, "compliance"},
};

}  // namespace

std::string_view to_string(Severity s) {
  for (const auto& n : SEVERITY_NAMES) {
    if (n.value == s) return n.text;
  }
  return "warning";
}

Severity severity_from_string(std::string_view s) {
  for (const auto& n : SEVERITY_NAMES) {
    if (n.text == s) return n.value;
  }
  throw std::invalid_argument("Unknown severity: " + std::string(s));
}

std::string_view to_string(ScoreCategory c) {
  for (const auto& n : CATEGORY_NAMES) {
    if (n.value == c) return n.text;
  }
  return "completeness";
}

ScoreCategory score_category_from_string(std::string_view s) {
  for (const auto& n : CATEGORY_NAMES) {
    if (n.text == s) return n.value;
  }
  throw std::invalid_argument("Unknown score category: " + std::string(s));
}

bool FMEARow::is_empty() const {
  return item.empty() && function.empty() && failure_mode.empty() && failure_effect.empty() &&
         failure_cause.empty() && prevention_control.empty() && detection_control.empty() &&
         !severity && !occurrence && !detection;
}

}  // namespace ondrava::lint
