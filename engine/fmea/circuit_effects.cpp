#include "engine/fmea/circuit_effects.h"

#include <utility>
#include <vector>

namespace ondrava {

namespace {

using circuit::FunctionKind;

struct Fill {
  std::string_view key;
  std::string value;
};

// Replaces {name} placeholders; unknown names stay as written.
std::string fill(std::string_view text, const std::vector<Fill>& values) {
  std::string out;
  out.reserve(text.size() + 32);
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '{') {
      const std::size_t close = text.find('}', i);
      if (close != std::string_view::npos) {
        const std::string_view name = text.substr(i + 1, close - i - 1);
        bool done = false;
        for (const Fill& f : values) {
          if (f.key == name) {
            out += f.value;
            done = true;
            break;
          }
        }
        if (done) {
          i = close + 1;
          continue;
        }
      }
    }
    out.push_back(text[i]);
    ++i;
  }
  // Tidy what empty values leave: doubled blanks, a blank before punctuation, "()".
  std::string tidy;
  tidy.reserve(out.size());
  for (std::size_t k = 0; k < out.size(); ++k) {
    const char c = out[k];
    if (c == ' ' && (tidy.empty() || tidy.back() == ' ' || tidy.back() == '(')) continue;
    if ((c == ',' || c == ')' || c == ':' || c == ';') && !tidy.empty() && tidy.back() == ' ') {
      tidy.pop_back();
    }
    tidy.push_back(c);
  }
  for (std::string_view empty :
       {std::string_view(" ()"), std::string_view("（）"), std::string_view("()")}) {
    for (std::size_t pos = tidy.find(empty); pos != std::string::npos; pos = tidy.find(empty)) {
      tidy.erase(pos, empty.size());
    }
  }
  while (!tidy.empty() && tidy.back() == ' ') tidy.pop_back();
  return tidy;
}

std::vector<Fill> values_of(const circuit::FunctionRecord& r, const FillContext& c) {
  const bool ja = c.language == "ja";
  auto either = [](const std::string& v, std::string_view fallback) {
    return v.empty() ? std::string(fallback) : v;
  };
  const std::string loads = circuit::list_references(r.rail_loads);
  const std::string victims = circuit::list_references(r.victims);
  const std::string served =
      either(r.served, either(victims, ja ? "接続先の回路" : "the circuit it serves"));
  std::string product(c.product);
  if (product.empty()) product = ja ? "製品" : "the product";
  return {
      {"ref", std::string(c.reference)},
      {"value", std::string(c.value)},
      {"served", served},
      {"served_value", r.served_value},
      {"pins", r.served_pins},
      {"rail", either(r.rail, ja ? "電源" : "the supply")},
      {"source", either(r.rail_source, ja ? "供給元" : "its source")},
      {"loads", either(loads, either(victims, ja ? "その負荷" : "its loads"))},
      {"victims", either(victims, served)},
      {"output_rail", either(r.output_rail, ja ? "出力" : "its output")},
      {"block", r.block},
      {"product", product},
  };
}

std::string capitalised(std::string text) {
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') {
    text.front() = static_cast<char>(text.front() - 'a' + 'A');
  }
  return text;
}

}  // namespace

std::string effect_kind_key(const circuit::FunctionRecord& record) {
  std::string key(circuit::to_key(record.kind));
  if (!record.variant.empty()) key += "." + record.variant;
  if (record.kind == FunctionKind::Sensor && record.block == "position feedback") {
    key = "position_sensor";
  }
  return key;
}

std::optional<CircuitEffect> circuit_effect(const circuit::CircuitKnowledge& knowledge,
                                            const circuit::FunctionRecord& record,
                                            std::string_view english_mode,
                                            const FillContext& context) {
  const circuit::ModeClass mode = knowledge.mode_class(english_mode);
  const circuit::EffectTemplate* t = nullptr;
  // A switch or a driver on a pull resistor's line changes what its failure does.
  const std::string kind(circuit::to_key(record.kind));
  auto exact = [&](const std::string& key) {
    const circuit::EffectTemplate* found = knowledge.exact_effect(key, mode);
    if (!found && mode == circuit::ModeClass::Intermittent)
      found = knowledge.exact_effect(key, circuit::ModeClass::Open);
    return found;
  };
  if (record.switched) t = exact(kind + ".switched");
  if (!t && record.driven) t = exact(kind + ".driven");
  if (!t && record.redundant) t = exact(kind + ".redundant");
  if (!t) t = knowledge.effect(effect_kind_key(record), mode);
  if (!t) return std::nullopt;
  const circuit::EffectText& text = context.language == "ja" ? t->ja : t->en;
  const std::vector<Fill> values = values_of(record, context);
  CircuitEffect out;
  out.local = capitalised(fill(text.local, values));
  out.next = capitalised(fill(text.next, values));
  out.end = capitalised(fill(text.end, values));
  out.severity = t->severity;
  out.effect_key = t->effect;
  out.mode_class = mode;
  return out;
}

std::string circuit_function_text(const circuit::CircuitKnowledge& knowledge,
                                  const circuit::FunctionRecord& record,
                                  const FillContext& context) {
  std::string key(circuit::to_key(record.kind));
  if (record.kind == FunctionKind::Sensor && record.block == "position feedback") {
    key = "position_sensor";
  }
  const std::string* text = knowledge.function_text(key, context.language);
  if (!text) return {};
  return capitalised(fill(*text, values_of(record, context)));
}

std::optional<ComponentRole> role_for(const circuit::FunctionRecord& record) {
  switch (record.kind) {
    case FunctionKind::Unknown:
      return std::nullopt;
    case FunctionKind::Regulator:
    case FunctionKind::Driver:
    case FunctionKind::Bootstrap:
    case FunctionKind::SoftStartCap:
    case FunctionKind::CompensationCap:
    case FunctionKind::EnableDelayCap:
    case FunctionKind::FeedbackUpper:
    case FunctionKind::FeedbackLower:
    case FunctionKind::ConverterInductor:
    case FunctionKind::SupplyDiode:
    case FunctionKind::LoadSwitch:
    case FunctionKind::PowerPathController:
    case FunctionKind::PowerConnector:
    case FunctionKind::Relay:
    case FunctionKind::Battery:
    case FunctionKind::Motor:
    case FunctionKind::BatteryCharger:
      return ComponentRole::POWER;
    case FunctionKind::InterfaceIc:
    case FunctionKind::Termination:
    case FunctionKind::CcResistor:
    case FunctionKind::SignalConnector:
      return ComponentRole::COMMUNICATION;
    case FunctionKind::EsdArray:
    case FunctionKind::LineProtection:
    case FunctionKind::RailProtection:
    case FunctionKind::ClampDiode:
    case FunctionKind::Flyback:
    case FunctionKind::Fuse:
    case FunctionKind::BatteryProtection:
      return ComponentRole::PROTECTION;
    case FunctionKind::Decoupling:
      return ComponentRole::DECOUPLING;
    case FunctionKind::InputCap:
    case FunctionKind::OutputCap:
    case FunctionKind::BulkCap:
      return ComponentRole::BYPASS;
    case FunctionKind::Bleeder:
      return ComponentRole::PULL_DOWN;
    case FunctionKind::CrystalLoad:
    case FunctionKind::Crystal:
      return ComponentRole::CLOCK;
    case FunctionKind::ResetCap:
      return ComponentRole::RESET;
    case FunctionKind::FilterCap:
    case FunctionKind::CouplingCap:
    case FunctionKind::SupplyFilter:
    case FunctionKind::SignalFilter:
      return ComponentRole::FILTER;
    case FunctionKind::PullUp:
      return record.variant == "reset" ? ComponentRole::RESET : ComponentRole::PULL_UP;
    case FunctionKind::PullDown:
      return ComponentRole::PULL_DOWN;
    case FunctionKind::Indicator:
    case FunctionKind::SmartLed:
    case FunctionKind::LedResistor:
      return ComponentRole::INDICATOR;
    case FunctionKind::DebugConnector:
    case FunctionKind::TestPoint:
      return ComponentRole::DEBUG;
    case FunctionKind::Controller:
    case FunctionKind::Sensor:
    case FunctionKind::Memory:
    case FunctionKind::CurrentSenseAmp:
    case FunctionKind::OtherIc:
    case FunctionKind::CurrentShunt:
    case FunctionKind::SettingResistor:
    case FunctionKind::SeriesResistor:
    case FunctionKind::GateResistor:
    case FunctionKind::Link:
    case FunctionKind::UserSwitch:
    case FunctionKind::ConfigJumper:
      return ComponentRole::SIGNAL;
  }
  return std::nullopt;
}

std::string severity_sentence(const CircuitEffect& effect, std::string_view language) {
  const int s = effect.severity;
  if (language == "ja") {
    const char* grade = s >= 9   ? "他部品の損傷・安全に関わる影響"
                        : s >= 7 ? "主機能の喪失"
                        : s >= 5 ? "副次機能の喪失・低下"
                        : s >= 2 ? "軽微な不具合・余裕の低下"
                                 : "影響なし";
    return "S " + std::to_string(s) + "（" + grade + "）：" + effect.next + "。" + effect.end +
           "。";
  }
  const char* grade = s >= 9   ? "damage to other parts or a safety concern"
                      : s >= 7 ? "loss of a primary function"
                      : s >= 5 ? "loss or degradation of a secondary function"
                      : s >= 2 ? "annoyance or reduced margin"
                               : "no discernible effect";
  return "S " + std::to_string(s) + " (" + grade + "): " + effect.next + "; " + effect.end + ".";
}

}  // namespace ondrava
