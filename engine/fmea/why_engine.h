// The rating rationale (Why) engine: one English sentence per Severity,
// Occurrence and Detection rating, naming concrete facts — the affected
// function, the temperature margin and stress ratio, the catalogue's base
// rating, the most effective test method and the detection gap.
//
// Detection coverage per failure mode comes from
// dfmea_controls/detection_coverage.json of the data folder: an object whose
// members are failure-mode names (English or Japanese), each an object from
// test method key to level ("high", "medium", "low", "none"). A missing or
// malformed file leaves the default coverage in force for every mode.
//
// Nothing here reports an error. Engines and matrices read only what they are
// given (a run's come with its Knowledge, fmea/knowledge.h), are read-only
// after construction and may be shared by threads.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/fmea/stress_calculator.h"
#include "engine/models/graph.h"

namespace ondrava {

// Test method key → level text, in file order.
using MethodCoverage = std::vector<std::pair<std::string, std::string>>;

// Decimal in its shortest form with at least one digit after the point (85.0).
std::string format_decimal(double value);
// Rounded to the nearest whole number, halves to even.
std::string format_whole(double value);

class DetectionCoverageMatrix {
 public:
  DetectionCoverageMatrix() = default;
  // Loads the file; nothing there leaves the default coverage for every mode.
  explicit DetectionCoverageMatrix(const std::filesystem::path& coverage_path);

  // Exact name, else the first member whose lower-cased name occurs in the
  // lower-cased mode, else the default coverage.
  const MethodCoverage& get_coverage_for_failure_mode(std::string_view failure_mode) const;
  // (method key, level text) of the best-ranked method; ("functional_test", "none") when
  // nothing ranks above none.
  std::pair<std::string, std::string> get_highest_coverage_level(
      std::string_view failure_mode) const;
  std::string get_detection_gap_explanation(std::string_view failure_mode) const;

  const std::vector<std::pair<std::string, MethodCoverage>>& coverage() const { return coverage_; }

 private:
  std::vector<std::pair<std::string, MethodCoverage>> coverage_;
};

class WhyEngine {
 public:
  // Borrows the calculator, which must outlive the engine; without a matrix an empty one.
  explicit WhyEngine(const StressCalculator& calculator, DetectionCoverageMatrix matrix = {});

  std::string generate_severity_why(std::string_view failure_mode, std::string_view failure_effect,
                                    std::string_view component_ref, ComponentRole role,
                                    std::string_view ecu_function = {}, int severity = 5,
                                    const RatedValues* rated = nullptr,
                                    const OperatingConditions* conditions = nullptr,
                                    const StressAnalysisResult* stress = nullptr) const;

  std::string generate_occurrence_why(std::string_view failure_mode,
                                      std::string_view component_type, const RatedValues& rated,
                                      const OperatingConditions& conditions,
                                      const StressAnalysisResult* stress = nullptr,
                                      int base_occurrence = 5, int occurrence = 5,
                                      std::string_view quality_grade = "AEC-Q200 typical") const;

  // The prevention control is accepted and not used.
  std::string generate_detection_why(std::string_view failure_mode,
                                     std::string_view prevention_control = {},
                                     std::string_view detection_control = {},
                                     int detection = 5) const;

  const DetectionCoverageMatrix& matrix() const { return matrix_; }

 private:
  const StressCalculator& calculator_;
  DetectionCoverageMatrix matrix_;
};

}  // namespace ondrava
