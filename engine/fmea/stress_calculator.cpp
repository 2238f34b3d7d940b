#include "engine/fmea/stress_calculator.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/text.h"

namespace ondrava {

namespace {

constexpr std::size_t kMaxDefaultsBytes = std::size_t{16} * 1024 * 1024;

// A number, or a text that reads as a decimal number; nullopt otherwise.
std::optional<double> number_of(const nlohmann::json& v) {
  if (v.is_number()) return v.get<double>();
  if (!v.is_string()) return std::nullopt;
  const std::string text = trim(v.get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (*begin == '+') ++begin;
  double out = 0.0;
  const auto [ptr, ec] = std::from_chars(begin, end, out);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return out;
}

// The first key that yields a number.
std::optional<double> first_number(const nlohmann::json& obj,
                                   std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) continue;
    if (std::optional<double> v = number_of(*it)) return v;
  }
  return std::nullopt;
}

// The derating verdict, walked first-match on the overall stress.
struct Verdict {
  double below_or_at;  // overall stress limit for this row
  bool inclusive;
  int stress_factor;
  std::string_view text;
};
constexpr Verdict VERDICTS[] = {
    {0.5, false, -1,
     "Component operates well below rated limits (stress ratio {}); excellent design margin"},
    {0.75, true, 0,
     "Component operates within acceptable derating (stress ratio {}); good design margin"},
    {1e300, true, 1,
     "Component operates near or above rated limits (stress ratio {}); limited design margin"},
};

}  // namespace

std::string format_percent(double ratio) {
  return fmt::format("{:.1f}%", ratio * 100.0);
}

StressCalculator::StressCalculator(const std::filesystem::path& defaults_path) {
  load(defaults_path);
}

void StressCalculator::load(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  try {
    const nlohmann::json doc =
        nlohmann::json::parse(read_utf8_file(path, kMaxDefaultsBytes), nullptr, false);
    if (!doc.is_array()) return;
    for (const nlohmann::json& obj : doc) {
      if (!obj.is_object()) return;  // not an array of objects: keep what was stored
      const auto name_it = obj.find("component_type");
      if (name_it == obj.end() || !name_it->is_string()) continue;
      const std::string& name = name_it->get_ref<const std::string&>();
      if (name.empty()) continue;
      RatedValues r;
      r.voltage_v =
          first_number(obj, {"rated_voltage_v", "rated_voltage_out_v", "rated_voltage_in_v"});
      r.power_w = first_number(obj, {"rated_power_w"});
      if (!r.power_w) {
        if (std::optional<double> mw = first_number(obj, {"rated_power_mw"})) r.power_mw = mw;
      }
      r.current_a = first_number(obj, {"rated_current_a"});
      if (!r.current_a) {
        if (std::optional<double> ma = first_number(obj, {"rated_current_ma"})) {
          r.current_a = *ma / 1000.0;
        }
      }
      r.temp_min_c = first_number(obj, {"temp_range_min"});
      r.temp_max_c = first_number(obj, {"temp_range_max"});
      r.component_type = name;
      defaults_.insert_or_assign(name, std::move(r));
    }
  } catch (const std::exception&) {
    // A broken defaults file only costs the defaults; the entries read so far stay.
  }
}

StressAnalysisResult StressCalculator::analyze_stress(const RatedValues& rated,
                                                      const OperatingConditions& op) const {
  StressAnalysisResult r;
  if (rated.voltage_v && *rated.voltage_v > 0 && op.applied_voltage_v) {
    r.voltage_stress = std::min(*op.applied_voltage_v / *rated.voltage_v, 2.0);
  }
  if (rated.power_w && *rated.power_w > 0) {
    const double applied = op.applied_power_w.value_or(0.0);
    if (applied > 0) r.power_stress = std::min(applied / *rated.power_w, 2.0);
  } else if (rated.power_mw && *rated.power_mw > 0) {
    const double applied = op.applied_power_mw.value_or(0.0);
    if (applied > 0) r.power_stress = std::min(applied / *rated.power_mw, 2.0);
  }
  if (rated.temp_min_c && rated.temp_max_c && *rated.temp_max_c > *rated.temp_min_c) {
    const double range = *rated.temp_max_c - *rated.temp_min_c;
    const double amb_min =
        op.ambient_temp_min_c.value_or(0.0) != 0.0 ? *op.ambient_temp_min_c : -40.0;
    const double amb_max =
        op.ambient_temp_max_c.value_or(0.0) != 0.0 ? *op.ambient_temp_max_c : 85.0;
    const double above = std::max(0.0, amb_max - *rated.temp_max_c);
    const double below = std::max(0.0, *rated.temp_min_c - amb_min);
    const double violation = std::max(above, below);
    if (violation > 0) r.thermal_stress = std::min(violation / (range * 0.2), 2.0);
  }
  r.overall_stress = std::max({r.voltage_stress, r.power_stress, r.thermal_stress});
  for (const Verdict& v : VERDICTS) {
    const bool in =
        v.inclusive ? r.overall_stress <= v.below_or_at : r.overall_stress < v.below_or_at;
    if (!in) continue;
    r.stress_factor = v.stress_factor;
    r.why_statement = fmt::format(fmt::runtime(v.text), format_percent(r.overall_stress));
    break;
  }
  return r;
}

std::optional<RatedValues> StressCalculator::get_default_rated_values(
    std::string_view component_type) const {
  const auto it = defaults_.find(component_type);
  if (it == defaults_.end()) return std::nullopt;
  return it->second;
}

OperatingConditions StressCalculator::estimate_operating_conditions_from_context(
    std::string_view context, double ambient_min, double ambient_max) const {
  OperatingConditions op;
  op.ambient_temp_min_c = ambient_min;
  op.ambient_temp_max_c = ambient_max;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  for (std::size_t start = 0; start < context.size(); ++start) {
    if (!digit(context[start])) continue;
    std::size_t i = start;
    while (i < context.size() && digit(context[i])) ++i;
    std::size_t number_end = i;
    if (i + 1 < context.size() && context[i] == '.' && digit(context[i + 1])) {
      ++i;
      while (i < context.size() && digit(context[i])) ++i;
      number_end = i;
    }
    while (i < context.size() && space(context[i])) ++i;
    if (i < context.size() && (context[i] == 'V' || context[i] == 'v')) {
      double value = 0.0;
      std::from_chars(context.data() + start, context.data() + number_end, value);
      op.applied_voltage_v = value;
      return op;
    }
  }
  return op;
}

}  // namespace ondrava
