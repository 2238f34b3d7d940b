#include "engine/llm/template_backend.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "engine/text.h"

namespace ondrava {

namespace {

// ---- fixed tables (first match wins where a table is scanned) ----

struct RoleRelevance {
  ComponentRole role;
  std::array<std::string_view, 5> modes;  // most relevant first; "" ends the list
};

constexpr std::array<RoleRelevance, 11> _ROLE_RELEVANCE = {{
    {ComponentRole::POWER,
     {"Short Circuit", "Open Circuit", "Output Voltage Drift", "Thermal Shutdown",
      "Capacitance Loss"}},
    {ComponentRole::SIGNAL,
     {"Open Circuit", "Short Circuit", "Pin Open", "Pin Short", "Solder Joint Failure"}},
    {ComponentRole::PROTECTION,
     {"Short Circuit", "Open Circuit", "Reverse Leakage Increase", "Response Time Degradation"}},
    {ComponentRole::DECOUPLING, {"Short Circuit", "Capacitance Loss", "ESR Increase", "Cracking"}},
    {ComponentRole::FILTER, {"Capacitance Loss", "ESR Increase", "Short Circuit", "Open Circuit"}},
    {ComponentRole::CLOCK, {"Frequency Drift", "Start-up Failure", "Activity Dip"}},
    {ComponentRole::COMMUNICATION,
     {"Contact Resistance Increase", "Pin Damage", "Mating Failure", "Corrosion"}},
    {ComponentRole::INDICATOR, {"Open Circuit", "Short Circuit", "Solder Joint Failure"}},
    {ComponentRole::RESET, {"Open Circuit", "Resistance Drift", "Solder Joint Failure"}},
    {ComponentRole::PULL_UP, {"Open Circuit", "Resistance Drift", "Solder Joint Failure"}},
    {ComponentRole::PULL_DOWN, {"Open Circuit", "Resistance Drift", "Solder Joint Failure"}},
}};

struct KeywordSeverity {
  std::string_view keyword;
  int severity;
};

constexpr std::array<KeywordSeverity, 9> _EFFECT_SEVERITY = {{
    {"system failure", 9},
    {"system shutdown", 9},
    {"power loss", 8},
    {"communication failure", 7},
    {"signal degradation", 6},
    {"performance degradation", 5},
    {"intermittent operation", 6},
    {"reduced reliability", 4},
    {"cosmetic", 2},
}};

struct CategoryKeywords {
  std::array<std::string_view, 5> keywords;  // "" ends the list
  std::string_view category;
};

constexpr std::array<CategoryKeywords, 7> _CATEGORY_KEYWORDS = {{
    {{"ldo", "dcdc", "regulator", "converter"}, "Regulator"},
    {{"tvs", "esd", "fuse", "ptc", "protection"}, "Protection"},
    {{"crystal", "oscillator"}, "Clock"},
    {{"capacitor"}, "Capacitor"},
    {{"resistor", "inductor"}, "Passive"},
    {{"ic", "mcu", "mosfet", "transistor", "diode"}, "Active"},
    {{"connector", "header", "socket"}, "Connector"},
}};

struct Template {
  std::string_view key;
  std::string_view en;
  std::string_view ja;
};

constexpr std::array<Template, 8> _PREVENTION_TEMPLATES = {{
    {"Passive",
     "Worst-case circuit analysis of {component_type} (temperature, tolerance, aging); component "
     "derating analysis per AEC-Q guidelines",
     "{component_type}のワーストケース回路解析（温度、公差、エージング）; "
     "AEC-Qガイドラインに基づくディレーティング解析"},
    {"Active",
     "Worst-case circuit analysis of {component_type} operating conditions; thermal "
     "simulation/FEA; derating analysis per manufacturer curves",
     "{component_type}の動作条件ワーストケース解析; 熱シミュレーション/FEA; "
     "メーカーカーブに基づくディレーティング解析"},
    {"Connector",
     "Connector derating analysis; vibration profile review per ISO 16750; thermal cycling design "
     "validation",
     "コネクタのディレーティング解析; ISO 16750に基づく振動プロファイルレビュー; "
     "温度サイクル設計検証"},
    {"Regulator",
     "Worst-case output voltage analysis over temperature/load range; SPICE simulation of "
     "transient response; load dump analysis per ISO 7637",
     "温度/負荷範囲にわたる出力電圧ワーストケース解析; 過渡応答のSPICEシミュレーション; "
     "ISO 7637に基づくロードダンプ解析"},
    {"Capacitor",
     "DC bias derating analysis per manufacturer curves; worst-case ripple current calculation at "
     "max temperature",
     "メーカーカーブに基づくDCバイアスディレーティング解析; "
     "最高温度でのワーストケースリップル電流計算"},
    {"Protection",
     "ESD/EMC design validation per ISO 10605/ISO 11452; worst-case transient energy analysis",
     "ISO 10605/ISO 11452に基づくESD/EMC設計検証; ワーストケース過渡エネルギー解析"},
    {"Clock",
     "SPICE simulation of oscillator start-up and stability; frequency stability analysis over "
     "temperature range",
     "発振器の起動安定性SPICEシミュレーション; 温度範囲にわたる周波数安定性解析"},
    {"default",
     "Design review and worst-case circuit analysis for {component_type}; component derating "
     "analysis per AEC-Q guidelines",
     "{component_type}の設計レビューおよびワーストケース回路解析; "
     "AEC-Qガイドラインに基づくディレーティング解析"},
}};

// Scanned in this order; "default" is the fallback, never matched.
constexpr std::array<Template, 11> _DETECTION_TEMPLATES = {{
    {"Short Circuit",
     "System-level functional test under max load; design margin test at extreme temperature "
     "(-40/+125C)",
     "最大負荷条件でのシステムレベル機能テスト; 極端温度（-40/+125℃）での設計マージンテスト"},
    {"Open Circuit",
     "System-level functional test of signal path; design margin test at min supply voltage",
     "信号経路のシステムレベル機能テスト; 最低電源電圧での設計マージンテスト"},
    {"Capacitance Loss",
     "Output ripple measurement under max load; design margin test at high temperature with DC "
     "bias derating",
     "最大負荷での出力リップル測定; DCバイアスディレーティング考慮した高温設計マージンテスト"},
    {"ESR Increase", "Output ripple measurement under pulsed load; HALT/HASS accelerated life test",
     "パルス負荷での出力リップル測定; HALT/HASS加速寿命試験"},
    {"Resistance Drift",
     "System-level functional test with parameter monitoring; design margin test over "
     "temperature range",
     "パラメータ監視付きシステムレベル機能テスト; 温度範囲にわたる設計マージンテスト"},
    {"Frequency Drift",
     "Frequency stability measurement over temperature range; signal integrity test (jitter, eye "
     "diagram)",
     "温度範囲にわたる周波数安定性測定; 信号品質テスト（ジッタ、アイダイアグラム）"},
    {"Voltage",
     "Output voltage margin test at -40C/+85C/+125C under min/max load; power-up/down sequence "
     "verification",
     "-40℃/+85℃/+125℃、最小/最大負荷での出力電圧マージンテスト; 電源ON/OFFシーケンス検証"},
    {"Oscillation",
     "Output ripple and stability measurement; Bode plot / loop gain margin analysis",
     "出力リップルおよび安定性測定; ボード線図/ループゲインマージン解析"},
    {"Latch",
     "System-level functional test with ESD/EOS stress per IEC 61000-4-2; power supply transient "
     "test per ISO 7637",
     "IEC 61000-4-2に基づくESD/EOSストレスでのシステムレベル機能テスト; "
     "ISO 7637に基づく電源過渡テスト"},
    {"ESD",
     "ESD qualification test per ISO 10605 / IEC 61000-4-2; design margin test at elevated "
     "stress levels",
     "ISO 10605 / IEC 61000-4-2に基づくESD適格性テスト; 強化ストレスレベルでの設計マージンテスト"},
    {"default", "System-level functional test; design margin test at extreme operating conditions",
     "システムレベル機能テスト; 極端動作条件での設計マージンテスト"},
}};

constexpr std::array<Template, 2> _ACTION_TEMPLATES = {{
    {"H",
     "Perform detailed failure analysis for {failure_mode} of {component_ref}. Consider "
     "alternative {component_type} with higher reliability rating. Add redundancy or protection "
     "circuit if feasible.",
     "{component_ref}の{failure_mode}に対する詳細故障解析を実施。より高信頼性の{component_type}"
     "への代替を検討。可能であれば冗長化または保護回路の追加。"},
    {"M",
     "Review design margins for {component_ref} against {failure_mode}. Verify component "
     "derating and operating conditions.",
     "{component_ref}の{failure_mode}に対する設計マージンをレビュー。"
     "部品ディレーティングおよび動作条件を確認。"},
}};

// ---- helpers ----

// "A occurs in B", compared without regard to ASCII case.
bool occurs_in(std::string_view needle, std::string_view haystack) {
  return to_lower_ascii(haystack).find(to_lower_ascii(needle)) != std::string::npos;
}

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  std::size_t pos = 0;
  while ((pos = text.find(placeholder, pos)) != std::string::npos) {
    text.replace(pos, placeholder.size(), value);
    pos += value.size();
  }
}

int clamp_rating(int value) {
  return std::clamp(value, 1, 10);
}

// Round half to even on the exact binary value, as printf does.
double round_to_3_places(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", value);
  return std::strtod(buf, nullptr);
}

// The first n code points of a UTF-8 text.
std::string first_code_points(std::string_view text, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == n) return std::string(text.substr(0, i));
      ++count;
    }
  }
  return std::string(text);
}

std::string_view component_category(const std::string& component_type) {
  const std::string lower = to_lower_ascii(component_type);
  for (const auto& group : _CATEGORY_KEYWORDS) {
    for (std::string_view keyword : group.keywords) {
      if (!keyword.empty() && lower.find(keyword) != std::string::npos) return group.category;
    }
  }
  return "default";
}

template <std::size_t N>
const Template& template_for(const std::array<Template, N>& table, std::string_view key) {
  for (const auto& t : table) {
    if (t.key == key) return t;
  }
  return table.back();  // "default" closes every table that has one
}

bool is_power_or_protection(ComponentRole role) {
  return role == ComponentRole::POWER || role == ComponentRole::PROTECTION;
}

Confidence confidence_for(ComponentRole role) {
  switch (role) {
    case ComponentRole::POWER:
    case ComponentRole::PROTECTION:
    case ComponentRole::CLOCK:
    case ComponentRole::DECOUPLING:
      return Confidence::HIGH;
    case ComponentRole::SIGNAL:
    case ComponentRole::COMMUNICATION:
    case ComponentRole::INDICATOR:
    case ComponentRole::RESET:
      return Confidence::MEDIUM;
    default:
      return Confidence::LOW;
  }
}

}  // namespace

std::string format_shortest_real(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);  // "-1.25e+00": shortest round-trip digits
  std::string sign;
  if (!sci.empty() && sci[0] == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  const auto e_pos = sci.find('e');
  std::string digits = sci.substr(0, e_pos);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  const int exponent = std::atoi(sci.c_str() + e_pos + 1);
  if (exponent < -4 || exponent >= 16) {
    std::string mantissa = digits.substr(0, 1);
    if (digits.size() > 1) mantissa += "." + digits.substr(1);
    char exp_buf[16];
    std::snprintf(exp_buf, sizeof exp_buf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return sign + mantissa + exp_buf;
  }
  std::string out;
  if (exponent < 0) {
    out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else {
    const auto int_len = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= int_len) {
      out = digits + std::string(int_len - digits.size(), '0') + ".0";
    } else {
      out = digits.substr(0, int_len) + "." + digits.substr(int_len);
    }
  }
  return sign + out;
}

TemplateBackend::TemplateBackend(std::string output_language)
    : output_language_(std::move(output_language)) {}

std::vector<RankedFailureMode> TemplateBackend::rank_failure_modes(
    const std::string& /*component_ref*/, const std::string& /*component_type*/,
    ComponentRole component_role, const std::string& /*circuit_context*/,
    const std::vector<FailureMode>& candidates) const {
  if (candidates.empty()) return {};
  const RoleRelevance* relevance = nullptr;
  for (const auto& r : _ROLE_RELEVANCE) {
    if (r.role == component_role) relevance = &r;
  }

  std::vector<std::pair<double, const FailureMode*>> scored;
  scored.reserve(candidates.size());
  for (const auto& candidate : candidates) {
    double role_score = 0.0;
    if (relevance) {
      for (std::size_t i = 0; i < relevance->modes.size(); ++i) {
        std::string_view name = relevance->modes[i];
        if (name.empty()) break;
        if (occurs_in(name, candidate.mode)) {
          role_score = 1.0 - static_cast<double>(i) * 0.1;
          break;
        }
      }
    }
    const double occurrence_score = candidate.base_occurrence_rating / 10.0;
    scored.emplace_back(role_score * 0.6 + occurrence_score * 0.4, &candidate);
  }
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });

  auto pick = [](const std::optional<std::string>& preferred,
                 const std::optional<std::string>& fallback) {
    if (preferred && !preferred->empty()) return *preferred;
    return fallback.value_or("");
  };
  std::vector<RankedFailureMode> ranked;
  ranked.reserve(scored.size());
  int rank = 0;
  for (const auto& [total, fm] : scored) {
    RankedFailureMode r;
    r.failure_mode_id = fm->id;
    r.mode_type = fm->mode_type;
    r.rank = ++rank;
    r.relevance_score = round_to_3_places(total);
    r.base_occurrence = fm->base_occurrence_rating;
    r.base_detection = fm->base_detection_rating;
    if (is_japanese()) {
      r.mode = (fm->mode_ja && !fm->mode_ja->empty()) ? *fm->mode_ja : fm->mode;
      r.typical_cause = pick(fm->typical_cause_ja, fm->typical_cause);
      r.typical_effect = pick(fm->typical_effect_ja, fm->typical_effect);
    } else {
      r.mode = fm->mode;
      r.typical_cause = fm->typical_cause.value_or("");
      r.typical_effect = fm->typical_effect.value_or("");
    }
    ranked.push_back(std::move(r));
  }
  return ranked;
}

std::string TemplateBackend::generate_description(const std::string& template_text,
                                                  const DescriptionContext& context) const {
  // One left-to-right pass: values are inserted verbatim and never rescanned,
  // and a placeholder whose key is missing stays as written.
  std::string out;
  out.reserve(template_text.size());
  std::size_t i = 0;
  while (i < template_text.size()) {
    const std::size_t open = template_text.find('{', i);
    if (open == std::string::npos) break;
    const std::size_t close = template_text.find('}', open + 1);
    if (close == std::string::npos) break;
    const std::size_t inner_open = template_text.find('{', open + 1);
    if (inner_open != std::string::npos && inner_open < close) {
      out.append(template_text, i, inner_open - i);
      i = inner_open;
      continue;
    }
    out.append(template_text, i, open - i);
    auto it = context.find(template_text.substr(open + 1, close - open - 1));
    if (it != context.end()) {
      out += it->second;
    } else {
      out.append(template_text, open, close - open + 1);
    }
    i = close + 1;
  }
  out.append(template_text, i, std::string::npos);
  return out;
}

SODEstimate TemplateBackend::estimate_sod(
    const std::string& failure_mode, const std::string& failure_effect,
    const std::string& /*failure_cause*/, const std::string& /*component_ref*/,
    ComponentRole component_role, const std::string& /*circuit_context*/, int base_occurrence,
    int base_detection, double occurrence_modifier, bool safety_relevant) const {
  SODEstimate est;

  int severity = 5;
  const std::string effect_lower = to_lower_ascii(failure_effect);
  for (const auto& entry : _EFFECT_SEVERITY) {
    if (effect_lower.find(entry.keyword) != std::string::npos) {
      severity = entry.severity;
      break;
    }
  }
  if (is_power_or_protection(component_role)) severity = std::max(severity, 7);
  if (safety_relevant) severity = std::max(severity, 8);
  est.severity = clamp_rating(severity);

  // nearbyint rounds halves to the even neighbour in the default rounding mode.
  const double raw = base_occurrence * occurrence_modifier;
  const double rounded = std::isfinite(raw) ? std::nearbyint(raw) : (raw > 0 ? 10.0 : 1.0);
  est.occurrence = static_cast<int>(std::clamp(rounded, 1.0, 10.0));
  est.detection = clamp_rating(base_detection);
  est.confidence = confidence_for(component_role);

  const std::string excerpt = first_code_points(failure_effect, 80);
  const std::string role_value(to_string(component_role));
  const std::string modifier = format_shortest_real(occurrence_modifier);
  std::vector<std::string> parts;
  if (is_japanese()) {
    if (safety_relevant) parts.emplace_back("安全関連故障");
    if (is_power_or_protection(component_role)) parts.push_back(role_value + "系部品");
    parts.push_back("影響: " + excerpt);
    est.severity_why = "S=" + std::to_string(est.severity) + ": " + join(parts, "; ");
    est.occurrence_why =
        "基本発生度" + std::to_string(base_occurrence) + "、環境修正係数" + modifier;
    est.detection_why =
        failure_mode + "の基本検出度" + std::to_string(base_detection) + "、標準試験方法に基づく";
  } else {
    if (safety_relevant) parts.emplace_back("Safety-relevant failure");
    if (is_power_or_protection(component_role)) parts.push_back(role_value + " component");
    parts.push_back("effect: " + excerpt);
    est.severity_why = "S=" + std::to_string(est.severity) + " because " + join(parts, "; ");
    est.occurrence_why = "Base occurrence rating " + std::to_string(base_occurrence) +
                         " with environmental modifier " + modifier;
    est.detection_why = "Base detection rating " + std::to_string(base_detection) + " for " +
                        failure_mode + " based on standard test methods";
  }
  return est;
}

std::string TemplateBackend::generate_prevention_control(const std::string& /*failure_mode*/,
                                                         const std::string& /*failure_cause*/,
                                                         const std::string& component_type,
                                                         ComponentRole /*component_role*/) const {
  const Template& t = template_for(_PREVENTION_TEMPLATES, component_category(component_type));
  std::string text(is_japanese() ? t.ja : t.en);
  replace_all(text, "{component_type}", component_type);
  return text;
}

std::string TemplateBackend::generate_detection_control(const std::string& failure_mode,
                                                        const std::string& /*failure_effect*/,
                                                        const std::string& /*component_type*/,
                                                        ComponentRole /*component_role*/) const {
  const std::string mode_lower = to_lower_ascii(failure_mode);
  const Template* chosen = &_DETECTION_TEMPLATES.back();
  for (const auto& t : _DETECTION_TEMPLATES) {
    if (t.key == "default") continue;
    if (mode_lower.find(to_lower_ascii(t.key)) != std::string::npos) {
      chosen = &t;
      break;
    }
  }
  return std::string(is_japanese() ? chosen->ja : chosen->en);
}

std::string TemplateBackend::generate_recommended_action(const std::string& failure_mode,
                                                         const std::string& /*failure_effect*/,
                                                         const std::string& action_priority,
                                                         const std::string& component_ref,
                                                         const std::string& component_type) const {
  for (const auto& t : _ACTION_TEMPLATES) {
    if (t.key != action_priority) continue;
    std::string text(is_japanese() ? t.ja : t.en);
    // Substitute in one pass so a value containing a placeholder is not expanded.
    return generate_description(text, {{"failure_mode", failure_mode},
                                       {"component_ref", component_ref},
                                       {"component_type", component_type}});
  }
  return "";
}

}  // namespace ondrava
