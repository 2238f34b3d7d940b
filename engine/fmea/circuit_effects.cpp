#include "engine/fmea/circuit_effects.h"

#include <cctype>
#include <utility>
#include <vector>

#include "engine/fmea/symbol_values.h"

namespace ondrava {

namespace {

using circuit::FunctionKind;

// The unit a part's value is given in, by its reference prefix.
std::string_view unit_of_reference(std::string_view reference) {
  std::string prefix;
  for (char c : reference) {
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    prefix.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  if (prefix == "C") return "F";
  if (prefix == "R") return "Ω";
  if (prefix == "L") return "H";
  if (prefix == "Y" || prefix == "X") return "Hz";
  return {};
}

struct Fill {
  std::string_view key;
  std::string value;
  // False for a stand-in ("the supply", "その負荷") or an empty value: the
  // circuit did not say, so a bracketed part that needs it is left out.
  bool known = true;
};

const Fill* find_fill(std::string_view name, const std::vector<Fill>& values) {
  for (const Fill& f : values) {
    if (f.key == name) return &f;
  }
  return nullptr;
}

bool starts_with_at(std::string_view text, std::size_t at, std::string_view what) {
  return text.substr(at, what.size()) == what;
}

// Replaces {name} placeholders; unknown names stay as written. A part in
// [brackets] is kept (without the brackets) only when every placeholder in it
// is known; a placeholder alone in parentheses, "（{loads}）" or "({loads})",
// is left out with them when its value is a stand-in, so no text reads
// "loads (its loads)".
std::string fill(std::string_view text, const std::vector<Fill>& values) {
  std::string out;
  out.reserve(text.size() + 32);
  std::size_t i = 0;
  std::size_t group_start = std::string::npos;  // where the open [ part began in out
  bool group_known = true;
  // Only these bytes can start a bracket or a placeholder ('\xEF' leads "（").
  constexpr std::string_view special = "[]({\xEF";
  while (i < text.size()) {
    if (special.find(text[i]) == std::string_view::npos) {
      const std::size_t end = std::min(text.find_first_of(special, i), text.size());
      out.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    if (text[i] == '[' && group_start == std::string::npos &&
        text.find(']', i) != std::string_view::npos) {
      group_start = out.size();
      group_known = true;
      ++i;
      continue;
    }
    if (text[i] == ']' && group_start != std::string::npos) {
      if (!group_known) out.erase(group_start);
      group_start = std::string::npos;
      ++i;
      continue;
    }
    for (std::string_view open : {std::string_view("（{"), std::string_view("({")}) {
      if (!starts_with_at(text, i, open)) continue;
      const std::size_t close = text.find('}', i);
      if (close == std::string_view::npos) break;
      const std::string_view closing = open.front() == '(' ? ")" : "）";
      if (!starts_with_at(text, close + 1, closing)) break;
      const Fill* f = find_fill(text.substr(i + open.size(), close - i - open.size()), values);
      if (f && !f->known) {
        i = close + 1 + closing.size();
        if (group_start != std::string::npos) group_known = false;
      }
      break;
    }
    if (i < text.size() && text[i] == '{') {
      const std::size_t close = text.find('}', i);
      if (close != std::string_view::npos) {
        if (const Fill* f = find_fill(text.substr(i + 1, close - i - 1), values)) {
          out += f->value;
          if (!f->known) group_known = false;
          i = close + 1;
          continue;
        }
      }
    }
    if (i < text.size()) {
      out.push_back(text[i]);
      ++i;
    }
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

// The value as the sentence shows it: a symbol's library name in Japanese is
// what the part is, or nothing (its bracket then drops out).
Fill value_fill(const FillContext& c) {
  std::string shown = c.symbols.in_sentence(c.value, c.language);
  const bool known = !shown.empty();
  return {"value", std::move(shown), known};
}

std::vector<Fill> values_of(const circuit::FunctionRecord& r, const FillContext& c) {
  const bool ja = c.language == "ja";
  // A value the circuit gave, or a stand-in marked as not known.
  auto either = [](const std::string& v, std::string_view fallback) {
    return v.empty() ? Fill{{}, std::string(fallback), false} : Fill{{}, v, true};
  };
  auto named = [](std::string_view key, Fill f) {
    f.key = key;
    return f;
  };
  const std::string loads = circuit::list_references(r.rail_loads);
  const std::string victims = circuit::list_references(r.victims);
  const Fill served = r.served.empty()
                          ? either(victims, ja ? "接続先の回路" : "the circuit it serves")
                          : Fill{{}, r.served, true};
  std::string product(c.product);
  if (product.empty()) product = ja ? "製品" : "the product";
  return {
      {"ref", std::string(c.reference)},
      value_fill(c),
      {"quantity", quantity_text(c.value, c.reference), !c.value.empty()},
      named("served", served),
      {"served_value", r.served_value, !r.served_value.empty()},
      {"pins", r.served_pins, !r.served_pins.empty()},
      named("rail", either(r.rail, ja ? "電源" : "the supply")),
      named("source", either(r.rail_source, ja ? "供給元" : "its source")),
      named("loads", loads.empty() ? (victims.empty() ? either({}, ja ? "その負荷" : "its loads")
                                                      : either(victims, {}))
                                   : either(loads, {})),
      named("victims", victims.empty() ? served : either(victims, {})),
      named("output_rail", either(r.output_rail, ja ? "出力" : "its output")),
      {"block", r.block, !r.block.empty()},
      {"product", product},
  };
}

// A text must not open with a sign: the workbook writer would guard it against
// formula injection with a visible apostrophe. A rail name such as "+3V3" at the
// start gets the word for a supply before it ("電源+3V3が…", "Rail +3V3 collapses").
std::string unsigned_opening(std::string text, bool ja) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    return (ja ? "電源" : "Rail ") + text;
  }
  return text;
}

std::string capitalised(std::string text) {
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') {
    text.front() = static_cast<char>(text.front() - 'a' + 'A');
  }
  return text;
}

}  // namespace

std::string quantity_text(std::string_view value, std::string_view reference) {
  const std::string_view unit = unit_of_reference(reference);
  std::string_view v = value;
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  if (unit.empty() || v.empty()) return std::string(value);
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  std::string whole, fraction;
  while (i < v.size() && digit(v[i])) whole.push_back(v[i++]);
  if (whole.empty()) return std::string(value);
  bool dot = false;
  if (i < v.size() && (v[i] == '.' || v[i] == ',')) {
    dot = true;
    ++i;
    while (i < v.size() && digit(v[i])) fraction.push_back(v[i++]);
  }
  // The multiplier: an SI prefix, or R/E for a resistor's decimal point ("4R7").
  std::string_view prefix;
  bool multiplier = false;
  const std::string_view rest = v.substr(i);
  static constexpr std::pair<std::string_view, std::string_view> PREFIXES[] = {
      {"p", "p"}, {"n", "n"}, {"u", "µ"}, {"µ", "µ"}, {"μ", "µ"},
      {"m", "m"}, {"k", "k"}, {"K", "k"}, {"M", "M"}, {"G", "G"}};
  for (const auto& [spelling, si] : PREFIXES) {
    if (rest.substr(0, spelling.size()) == spelling) {
      prefix = si;
      multiplier = true;
      i += spelling.size();
      break;
    }
  }
  if (!multiplier && unit == "Ω" && i < v.size() && (v[i] == 'R' || v[i] == 'r' || v[i] == 'E')) {
    multiplier = true;
    ++i;
  }
  // "5k1", "4u7": digits after the multiplier are the decimals.
  if (multiplier && !dot) {
    while (i < v.size() && digit(v[i])) fraction.push_back(v[i++]);
  }
  // What remains may only be the unit itself.
  std::string tail(v.substr(i));
  while (!tail.empty() && tail.front() == ' ') tail.erase(0, 1);
  std::string lower;
  for (char c : tail)
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  const bool unit_ok = tail.empty() || (unit == "F" && lower == "f") ||
                       (unit == "H" && lower == "h") || (unit == "Hz" && lower == "hz") ||
                       (unit == "Ω" && (tail == "Ω" || lower == "ohm" || lower == "ohms"));
  if (!unit_ok) return std::string(value);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string number = whole;
  if (!fraction.empty()) number += "." + fraction;
  return number + " " + std::string(prefix) + std::string(unit);
}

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
  const circuit::ModeClass mode = knowledge.mode_class(english_mode, effect_kind_key(record));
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
  const bool ja = context.language == "ja";
  out.local = unsigned_opening(capitalised(fill(text.local, values)), ja);
  out.next = unsigned_opening(capitalised(fill(text.next, values)), ja);
  out.end = unsigned_opening(capitalised(fill(text.end, values)), ja);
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
  const std::string* text = nullptr;
  if (!record.variant.empty())
    text = knowledge.function_text(key + "." + record.variant, context.language);
  if (!text) text = knowledge.function_text(key, context.language);
  if (!text) return {};
  return unsigned_opening(capitalised(fill(*text, values_of(record, context))),
                          context.language == "ja");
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
    case FunctionKind::OutputConnector:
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
    case FunctionKind::SenseDivider:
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
