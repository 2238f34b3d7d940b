// The stress and derating calculator: a component's rated values (voltage,
// power, temperature range) against its operating conditions, as stress
// ratios and a derating verdict (Occurrence modifier −1, 0 or +1 and one
// sentence). Default ratings per catalogue component type come from
// component_defaults/defaults.json of the data folder.
//
// Nothing here reports an error: a missing or malformed defaults file leaves
// the table empty or partly filled, a type without an entry yields nullopt.
// A calculator reads only the file it is given (a run's comes with its
// Knowledge, fmea/knowledge.h) and is read-only after construction, so
// threads may share one.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ondrava {

struct RatedValues {
  std::optional<double> voltage_v;
  std::optional<double> power_w;
  std::optional<double> power_mw;  // used only when no watt rating is present
  std::optional<double> current_a;
  std::optional<double> temp_min_c;
  std::optional<double> temp_max_c;
  std::string component_type;
};

struct OperatingConditions {
  std::optional<double> applied_voltage_v;
  std::optional<double> applied_power_w;
  std::optional<double> applied_power_mw;
  std::optional<double> applied_current_a;
  std::optional<double> ambient_temp_min_c;
  std::optional<double> ambient_temp_max_c;
  std::string location = "Cabin";
};

struct StressAnalysisResult {
  double voltage_stress = 0.0;
  double power_stress = 0.0;
  double thermal_stress = 0.0;
  double overall_stress = 0.0;
  int stress_factor = 0;
  std::string why_statement;
};

// A ratio as a percentage with one decimal: 0.8 gives "80.0%".
std::string format_percent(double ratio);

class StressCalculator {
 public:
  StressCalculator() = default;
  // Loads the file; nothing there leaves the table empty.
  explicit StressCalculator(const std::filesystem::path& defaults_path);

  StressAnalysisResult analyze_stress(const RatedValues& rated,
                                      const OperatingConditions& conditions) const;

  // Exact, case-sensitive type name.
  std::optional<RatedValues> get_default_rated_values(std::string_view component_type) const;

  // Ambient range, and the first voltage the text names ("3.3V", "5 volts").
  OperatingConditions estimate_operating_conditions_from_context(std::string_view context,
                                                                 double ambient_min = -40.0,
                                                                 double ambient_max = 85.0) const;

  const std::map<std::string, RatedValues, std::less<>>& defaults() const { return defaults_; }

 private:
  void load(const std::filesystem::path& path);

  std::map<std::string, RatedValues, std::less<>> defaults_;
};

}  // namespace ondrava
