#include "engine/fmea/why_engine.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/graph/graph_text.h"
#include "engine/text.h"

namespace ondrava {

namespace {

constexpr std::size_t kMaxCoverageBytes = std::size_t{16} * 1024 * 1024;

struct LevelRank {
  std::string_view level;
  int rank;
};
constexpr LevelRank LEVEL_RANKS[] = {{"high", 3}, {"medium", 2}, {"low", 1}, {"none", 0}};

int rank_of(std::string_view level) {
  for (const LevelRank& l : LEVEL_RANKS) {
    if (l.level == level) return l.rank;
  }
  return 0;
}

std::string_view level_of(int rank) {
  for (const LevelRank& l : LEVEL_RANKS) {
    if (l.rank == rank) return l.level;
  }
  return "none";
}

struct MethodName {
  std::string_view key;
  std::string_view name;
};
constexpr MethodName METHOD_NAMES[] = {
    {"functional_test", "functional test"},
    {"margin_test", "design margin test"},
    {"ripple_test", "ripple/impedance measurement"},
    {"halt_hass", "accelerated life test (HALT/HASS)"},
};

std::string readable_method(std::string_view key) {
  for (const MethodName& m : METHOD_NAMES) {
    if (m.key == key) return std::string(m.name);
  }
  return std::string(key);
}

const MethodCoverage& default_coverage() {
  static const MethodCoverage coverage = {{"functional_test", "medium"},
                                          {"margin_test", "medium"},
                                          {"ripple_test", "none"},
                                          {"halt_hass", "low"}};
  return coverage;
}

struct RoleFunction {
  ComponentRole role;
  std::string_view function;
};
constexpr RoleFunction ROLE_FUNCTIONS[] = {
    {ComponentRole::POWER, "power distribution"},
    {ComponentRole::SIGNAL, "signal processing"},
    {ComponentRole::PROTECTION, "overvoltage protection"},
    {ComponentRole::DECOUPLING, "voltage stability"},
    {ComponentRole::BYPASS, "noise filtering"},
    {ComponentRole::FILTER, "signal filtering"},
    {ComponentRole::CLOCK, "timing synchronization"},
    {ComponentRole::COMMUNICATION, "external communication"},
    {ComponentRole::INDICATOR, "status indication"},
    {ComponentRole::RESET, "system reset"},
    {ComponentRole::PULL_UP, "signal bias"},
    {ComponentRole::PULL_DOWN, "signal bias"},
    {ComponentRole::OTHER, "circuit operation"},
};

struct EffectFunction {
  std::string_view keyword;
  std::string_view function;
};
constexpr EffectFunction EFFECT_FUNCTIONS[] = {
    {"can", "CAN communication"}, {"uart", "serial communication"}, {"spi", "SPI communication"},
    {"i2c", "I2C communication"}, {"adc", "analog conversion"},     {"dac", "digital conversion"},
    {"pwm", "PWM generation"},    {"oscillat", "oscillation"},      {"clock", "clock generation"},
};

std::string_view role_function(ComponentRole role) {
  for (const RoleFunction& r : ROLE_FUNCTIONS) {
    if (r.role == role) return r.function;
  }
  return "circuit operation";
}

}  // namespace

std::string format_decimal(double value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string out(buf, ec == std::errc() ? end : buf);
  if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
  return out;
}

std::string format_whole(double value) {
  const double r = std::nearbyint(value);
  return fmt::format("{}", static_cast<long long>(r));
}

DetectionCoverageMatrix::DetectionCoverageMatrix(const std::filesystem::path& coverage_path) {
  const std::filesystem::path& path = coverage_path;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  try {
    const auto doc =
        nlohmann::ordered_json::parse(read_utf8_file(path, kMaxCoverageBytes), nullptr, false);
    // Only an object of objects is a coverage table; anything else leaves the
    // defaults in force rather than half a table.
    if (!doc.is_object()) return;
    std::vector<std::pair<std::string, MethodCoverage>> loaded;
    for (const auto& [mode, methods] : doc.items()) {
      if (!methods.is_object()) return;
      MethodCoverage coverage;
      for (const auto& [method, level] : methods.items()) {
        coverage.emplace_back(method, level.is_string() ? level.get<std::string>() : level.dump());
      }
      loaded.emplace_back(mode, std::move(coverage));
    }
    coverage_ = std::move(loaded);
  } catch (const std::exception&) {
    coverage_.clear();
  }
}

const MethodCoverage& DetectionCoverageMatrix::get_coverage_for_failure_mode(
    std::string_view failure_mode) const {
  for (const auto& [mode, coverage] : coverage_) {
    if (mode == failure_mode) return coverage;
  }
  const std::string wanted = graph_text::lower(failure_mode);
  for (const auto& [mode, coverage] : coverage_) {
    if (wanted.find(graph_text::lower(mode)) != std::string::npos) return coverage;
  }
  return default_coverage();
}

std::pair<std::string, std::string> DetectionCoverageMatrix::get_highest_coverage_level(
    std::string_view failure_mode) const {
  std::string best_method = "functional_test";
  int best_rank = 0;
  for (const auto& [method, level] : get_coverage_for_failure_mode(failure_mode)) {
    if (const int r = rank_of(level); r > best_rank) {
      best_rank = r;
      best_method = method;
    }
  }
  return {best_method, std::string(level_of(best_rank))};
}

std::string DetectionCoverageMatrix::get_detection_gap_explanation(
    std::string_view failure_mode) const {
  const MethodCoverage& coverage = get_coverage_for_failure_mode(failure_mode);
  int high = 0;
  int none = 0;
  for (const auto& [method, level] : coverage) {
    high += level == "high";
    none += level == "none";
  }
  const std::string mode(failure_mode);
  if (high == 0) {
    return mode +
           " cannot be reliably detected by standard functional tests; requires specialized "
           "characterization or accelerated life testing";
  }
  if (none >= 2) {
    return mode +
           " is difficult to detect by certain test methods; detection gaps exist for specific "
           "operating conditions or failure modes";
  }
  return mode +
         " can be detected by comprehensive testing but may require multiple test methods to "
         "achieve full coverage";
}

WhyEngine::WhyEngine(const StressCalculator& calculator, DetectionCoverageMatrix matrix)
    : calculator_(calculator), matrix_(std::move(matrix)) {}

std::string WhyEngine::generate_severity_why(
    std::string_view failure_mode, std::string_view failure_effect, std::string_view component_ref,
    ComponentRole role, std::string_view ecu_function, int severity, const RatedValues* rated,
    const OperatingConditions* conditions, const StressAnalysisResult* stress) const {
  const std::string effect = graph_text::lower(failure_effect);
  std::string function(ecu_function);
  if (function.empty()) {
    for (const EffectFunction& e : EFFECT_FUNCTIONS) {
      if (effect.find(e.keyword) != std::string::npos) {
        function = e.function;
        break;
      }
    }
  }
  if (function.empty()) function = role_function(role);

  std::string_view descriptor = "significant";
  if (graph_text::contains(effect, "system") || graph_text::contains(effect, "total")) {
    descriptor = "critical";
  } else if (graph_text::contains(effect, "intermittent")) {
    descriptor = "intermittent";
  }

  std::string context;
  if (rated && conditions) {
    std::vector<std::string> parts;
    if (rated->temp_max_c.value_or(0.0) != 0.0 &&
        conditions->ambient_temp_max_c.value_or(0.0) != 0.0) {
      parts.push_back("operating at " + format_decimal(*conditions->ambient_temp_max_c) +
                      "°C vs rated " + format_decimal(*rated->temp_max_c) + "°C (" +
                      format_whole(*rated->temp_max_c - *conditions->ambient_temp_max_c) +
                      "°C margin)");
    }
    if (stress) {
      if (stress->overall_stress > 0) {
        parts.push_back("overall stress ratio " + format_whole(stress->overall_stress * 100) + "%");
      } else if (stress->thermal_stress > 0) {
        parts.push_back("thermal stress " + format_whole(stress->thermal_stress * 100) + "%");
      }
    }
    for (std::size_t i = 0; i < parts.size(); ++i) context += (i ? ", " : "; ") + parts[i];
  }
  return fmt::format(
      "S={} because loss of {} of {} ({}) results in {} failure of {}, affecting {}{}", severity,
      graph_text::lower(failure_mode), component_ref, to_string(role), descriptor, effect, function,
      context);
}

std::string WhyEngine::generate_occurrence_why(
    std::string_view failure_mode, std::string_view component_type, const RatedValues& rated,
    const OperatingConditions& conditions, const StressAnalysisResult* stress, int base_occurrence,
    int occurrence, std::string_view quality_grade) const {
  StressAnalysisResult computed;
  if (!stress) {
    computed = calculator_.analyze_stress(rated, conditions);
    stress = &computed;
  }
  std::vector<std::string> items;
  if (rated.voltage_v && *rated.voltage_v > 0 && conditions.applied_voltage_v) {
    items.push_back(format_whole(*conditions.applied_voltage_v / *rated.voltage_v * 100) +
                    "% rated voltage (" + format_decimal(*conditions.applied_voltage_v) +
                    "V applied, " + format_decimal(*rated.voltage_v) + "V rated)");
  }
  if (rated.temp_min_c && rated.temp_max_c) {
    // The stress analysis reads an absent ambient limit as the cabin default;
    // the sentence quotes the same figures.
    const double amb_min = conditions.ambient_temp_min_c.value_or(-40.0);
    const double amb_max = conditions.ambient_temp_max_c.value_or(85.0);
    items.push_back("rated for " + format_whole(*rated.temp_min_c) + " to " +
                    format_whole(*rated.temp_max_c) + "°C, operating in " + format_whole(amb_min) +
                    " to " + format_whole(amb_max) + "°C environment");
  }
  std::string derating;
  for (std::size_t i = 0; i < items.size(); ++i) derating += (i ? "; " : "") + items[i];
  if (derating.empty()) {
    derating = "operates at " + format_percent(stress->overall_stress) + " of rated limits";
  }
  if (quality_grade.empty()) {
    return fmt::format("O={} because {} {} has base occurrence {} from DB, with {}", occurrence,
                       component_type, failure_mode, base_occurrence, derating);
  }
  return fmt::format("O={} because {} {} has base occurrence {} from DB, with {}, {} qualification",
                     occurrence, component_type, failure_mode, base_occurrence, derating,
                     quality_grade);
}

std::string WhyEngine::generate_detection_why(std::string_view failure_mode, std::string_view,
                                              std::string_view detection_control,
                                              int detection) const {
  const auto [method, level] = matrix_.get_highest_coverage_level(failure_mode);
  return fmt::format(
      "D={} because {} is {}-detectability by {} (via {}); {}", detection, failure_mode, level,
      readable_method(method),
      detection_control.empty() ? std::string_view("design margin test") : detection_control,
      matrix_.get_detection_gap_explanation(failure_mode));
}

}  // namespace ondrava
