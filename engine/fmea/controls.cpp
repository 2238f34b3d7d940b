/*
 * Loads the control knowledge (detection methods and their ratings, part families, controls,
 * causes, severity classes, recommended actions) from JSON and answers for one row of the
 * analysis: which detection and prevention texts, action, cause, occurrence rating and severity
 * wording apply. Matching always walks an ordered list and takes the first entry whose conditions
 * all hold, so the order of entries in the files decides ties. Texts are templates with {key}
 * placeholders and [a|b] alternatives, filled from the row's facts by values_of and fill. shared()
 * caches one loaded instance per data directory behind a mutex; after loading, every query is
 * const.
 */
#include "engine/fmea/controls.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/exceptions.h"
#include "engine/fmea/symbol_values.h"
#include "engine/i18n/terminology.h"
#include "engine/text.h"

namespace ondrava {

namespace {

// Size cap passed to read_utf8_file for both controls.json and actions.json, 8 MiB.
constexpr std::size_t kMaxControlsBytes = std::size_t{8} * 1024 * 1024;

using Json = nlohmann::json;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The first standard chip code ("0402") standing alone in the text: not part
// of a longer number.
std::optional<std::string> chip_code(std::string_view text) {
  // Only a digit run that starts after a non-digit is tried, and the whole run must equal a code,
  // so "R_0603_1608Metric" gives "0603" while "10402" gives nothing; the first matching run in
  // text order wins.
  static constexpr std::string_view CODES[] = {"01005", "0201", "0402", "0603", "0805", "1206",
                                               "1210",  "1812", "2010", "2220", "2512"};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_digit(text[i]) || (i > 0 && is_digit(text[i - 1]))) continue;
    std::size_t end = i;
    while (end < text.size() && is_digit(text[end])) ++end;
    const std::string_view number = text.substr(i, end - i);
    for (std::string_view code : CODES) {
      if (number == code) return std::string(code);
    }
  }
  return std::nullopt;
}

// "LQFP-48" from "Package_QFP:LQFP-48_7x7mm_P0.5mm"; "Axial" from "R_Axial_DIN0207…".
std::string package_name(std::string_view footprint) {
  // Drops the library part before the first colon, then splits on underscores; tokens of one or
  // two characters are skipped, and the first longer token decides: it is returned if it holds a
  // digit ("LQFP-48" from "Package_QFP:LQFP-48_7x7mm_P0.5mm"), otherwise the result is empty.
  if (auto colon = footprint.find(':'); colon != std::string_view::npos) {
    footprint.remove_prefix(colon + 1);
  }
  std::vector<std::string_view> tokens;
  while (!footprint.empty()) {
    const auto cut = footprint.find('_');
    tokens.push_back(footprint.substr(0, cut));
    if (cut == std::string_view::npos) break;
    footprint.remove_prefix(cut + 1);
  }
  // A package name carries its pin count or size ("SOT-23", "QFN-24"); a
  // token without a digit is a family or a maker ("Axial", "JST").
  for (std::string_view token : tokens) {
    if (token.size() > 2 && std::any_of(token.begin(), token.end(), is_digit)) {
      return std::string(token);
    }
    if (token.size() > 2) break;
  }
  return {};
}

// The number and SI multiplier at the start of a value ("4u7", "100nF", "0.1 uF").
std::optional<double> capacitance_of(std::string_view value) {
  // Leading non-digits are skipped, then digits and dots form the mantissa; "100nF" gives 100 ×
  // 1e-9 = 1e-7 F.
  std::size_t i = 0;
  while (i < value.size() && !is_digit(value[i])) ++i;
  if (i == value.size()) return std::nullopt;
  std::string digits;
  while (i < value.size() && (is_digit(value[i]) || value[i] == '.')) digits += value[i++];
  while (i < value.size() && value[i] == ' ') ++i;
  // Zero means no prefix was recognised; a bare "0.1", an upper-case "M" or a unit without a
  // prefix all give nullopt.
  double scale = 0;
  std::size_t prefix_len = 1;
  if (i < value.size()) {
    switch (value[i]) {
      case 'p':
      case 'P':
        scale = 1e-12;
        break;
      case 'n':
      case 'N':
        scale = 1e-9;
        break;
      case 'u':
      case 'U':
        scale = 1e-6;
        break;
      case 'm':
        scale = 1e-3;
        break;
      default:
        // The micro sign is the two UTF-8 bytes of U+00B5, so the cursor later advances by two.
        if (value.substr(i).starts_with("\xC2\xB5")) {  // µ
          scale = 1e-6;
          prefix_len = 2;
        }
    }
  }
  if (scale == 0) return std::nullopt;
  i += prefix_len;
  std::string fraction;  // "4u7"
  while (i < value.size() && is_digit(value[i])) fraction += value[i++];
  // The digits after an infix prefix become the fraction: "4u7" turns "4" into "4.7", i.e. 4.7e-6
  // F; if the mantissa already had a dot the trailing digits are ignored.
  if (!fraction.empty() && digits.find('.') == std::string::npos) digits += "." + fraction;
  try {
    return std::stod(digits) * scale;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// "25V", "6.3 V": a number followed by V and not by another digit ("3V3" is a rail).
std::optional<double> voltage_in(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A number starts only at a digit not preceded by a digit or dot, so the middle of "6.3" is
    // never taken as its own number.
    if (!is_digit(text[i]) || (i > 0 && (is_digit(text[i - 1]) || text[i - 1] == '.'))) continue;
    std::size_t end = i;
    while (end < text.size() && (is_digit(text[end]) || text[end] == '.')) ++end;
    std::size_t v = end;
    // At most one space may sit between the number and V, and the V must end the word: "10u/25V"
    // yields 25, while "3V3" and "5Vdc" yield nothing.
    if (v < text.size() && text[v] == ' ') ++v;
    if (v < text.size() && (text[v] == 'V' || text[v] == 'v') &&
        (v + 1 == text.size() || !std::isalnum(static_cast<unsigned char>(text[v + 1])))) {
      try {
        return std::stod(std::string(text.substr(i, end - i)));
      } catch (const std::exception&) {
        return std::nullopt;
      }
    }
    // Jumps past the run just tried; the loop's increment then also steps over the character after
    // it.
    i = end;
  }
  return std::nullopt;
}

std::string number_text(double v) {
  // Integral values print without a decimal part (25.0 → "25"); others use %g (6.3 → "6.3").
  if (std::fabs(v - std::round(v)) < 1e-9) return fmt::format("{}", static_cast<long long>(v));
  return fmt::format("{:g}", v);
}

// An absent key gives an empty list; a non-string item throws, which load turns into a
// ProcessingError.
std::vector<std::string> strings_of(const Json& j, const char* key) {
  std::vector<std::string> out;
  if (!j.contains(key)) return out;
  for (const auto& item : j.at(key)) out.push_back(item.get<std::string>());
  return out;
}

// An absent key gives an empty Text, but a present one must carry both "en" and "ja" or at()
// throws.
ControlKnowledge::Text text_of(const Json& j, const char* key) {
  ControlKnowledge::Text t;
  if (!j.contains(key)) return t;
  const Json& v = j.at(key);
  t.en = v.at("en").get<std::string>();
  t.ja = v.at("ja").get<std::string>();
  return t;
}

// Reads the chip code as a decimal number, "0402" → 402, "0603" → 603, so sizes compare by their
// code; the input is assumed to be all digits.
int chip_number(std::string_view code) {
  int n = 0;
  for (char c : code) n = n * 10 + (c - '0');
  return n;
}

// Every list is stored as written; the haystacks they are later matched against are lower-cased,
// so only lower-case entries in package_has, part_has, mode_contains and line_has can ever match.
ControlKnowledge::Conditions conditions_of(const Json& j) {
  ControlKnowledge::Conditions c;
  c.types = strings_of(j, "types");
  c.functions = strings_of(j, "functions");
  c.modes = strings_of(j, "modes");
  c.mode_contains = strings_of(j, "mode_contains");
  c.package_has = strings_of(j, "package_has");
  c.part_has = strings_of(j, "part_has");
  c.variants = strings_of(j, "variants");
  c.line_has = strings_of(j, "line_has");
  if (j.contains("dielectric")) c.dielectric = j.at("dielectric").get<std::string>();
  if (j.contains("joints")) {
    c.joints = j.at("joints").get<std::string>();
    if (c.joints != "hidden" && c.joints != "visible") {
      throw std::runtime_error("joints must be hidden or visible, not " + c.joints);
    }
  }
  if (j.contains("package_max"))
    c.package_max = chip_number(j.at("package_max").get<std::string>());
  return c;
}

// Substring test; the caller lowers the haystack, the needles are used as given, and an empty
// needle list gives false.
bool contains_any(std::string_view haystack_lower, const std::vector<std::string>& needles) {
  return std::any_of(needles.begin(), needles.end(), [&](const std::string& n) {
    return haystack_lower.find(n) != std::string_view::npos;
  });
}

// Exact, case-sensitive membership.
bool listed(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Placeholder values of one row; an empty value counts as unknown.
using Values = std::unordered_map<std::string, std::string>;

// The stand-in for an unknown value that is not inside brackets.
std::string_view stand_in(std::string_view key, bool ja) {
  // Generic words put in place of an unknown value outside brackets; any other key leaves nothing
  // behind.
  if (key == "served") return ja ? "IC" : "the IC";
  if (key == "pins") return ja ? "端子" : "pins";
  if (key == "rail") return ja ? "電源" : "the supply";
  if (key == "output_rail") return ja ? "出力" : "the output";
  return {};
}

// Fills {key} placeholders; returns false through `complete` when one is unknown.
std::string fill_plain(std::string_view text, const Values& values, bool ja, bool* complete) {
  // Example: "{ref} on {rail}" with rail unknown gives "C5 on the supply" in English and clears
  // *complete; an empty value counts as unknown, and a '{' without a closing '}' is copied as
  // literal text with the rest.
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto open = text.find('{', i);
    if (open == std::string_view::npos) break;
    const auto close = text.find('}', open);
    if (close == std::string_view::npos) break;
    out.append(text.substr(i, open - i));
    const std::string key(text.substr(open + 1, close - open - 1));
    auto it = values.find(key);
    if (it != values.end() && !it->second.empty()) {
      out += it->second;
    } else {
      if (complete) *complete = false;
      out += stand_in(key, ja);
    }
    i = close + 1;
  }
  out.append(text.substr(i));
  return out;
}

// The search resumes after the inserted text, so a replacement is never rescanned; one pass of "
// " → " " turns three spaces into two.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos)) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
}

// Fills a text: "[a|b]" keeps the first alternative whose placeholders are all
// known, or nothing; what an unknown value leaves behind ("(10k, )") is tidied.
std::string fill(std::string_view text, const Values& values, std::string_view language) {
  // Text outside brackets is always filled; inside a bracket group each '|' alternative is tried
  // left to right and the first whose placeholders are all known is used. If none is complete the
  // group yields nothing, and a '[' without ']' leaves the rest to be filled as plain text.
  const bool ja = language == "ja";
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto open = text.find('[', i);
    if (open == std::string_view::npos) break;
    const auto close = text.find(']', open);
    if (close == std::string_view::npos) break;
    out += fill_plain(text.substr(i, open - i), values, ja, nullptr);
    std::string_view group = text.substr(open + 1, close - open - 1);
    while (true) {
      const auto bar = group.find('|');
      bool complete = true;
      std::string filled = fill_plain(group.substr(0, bar), values, ja, &complete);
      if (complete) {
        out += filled;
        break;
      }
      if (bar == std::string_view::npos) break;
      group.remove_prefix(bar + 1);
    }
    i = close + 1;
  }
  out += fill_plain(text.substr(i), values, ja, nullptr);
  // Order matters: "(, )" first loses its comma through ", )" and the resulting "()" is then
  // removed, so a parenthesis whose values are all unknown disappears.
  for (auto [from, to] : {std::pair<std::string_view, std::string_view>{", )", ")"},
                          {"(, ", "("},
                          {" ()", ""},
                          {"()", ""},
                          {"、）", "）"},
                          {"（、", "（"},
                          {"（）", ""},
                          {"  ", " "}}) {
    replace_all(out, from, to);
  }
  return out;
}

// Lowers only an ASCII capital followed by a lower-case letter, so "Visual" becomes "visual" but
// "AOI" and "X-ray" stay as they are.
std::string lower_first(std::string s) {
  if (s.size() > 1 && std::isupper(static_cast<unsigned char>(s[0])) &&
      std::islower(static_cast<unsigned char>(s[1]))) {
    s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  }
  return s;
}

// Strips trailing dots and spaces, then one ideographic full stop, so texts compare without their
// closing mark and a formatter can add its own.
std::string trim_end_stop(std::string_view s) {
  while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.remove_suffix(1);
  if (s.ends_with("。")) s.remove_suffix(std::string_view("。").size());
  return std::string(s);
}

}  // namespace

// The package comes first from a chip code in the footprint, then from one in the value, else from
// the footprint's package token.
PartTechnology part_technology(std::string_view type_name, std::string_view value,
                               std::string_view footprint, std::string_view lib_id) {
  PartTechnology t;
  if (auto code = chip_code(footprint)) {
    t.package = *code;
  } else if (auto in_value = chip_code(value)) {
    t.package = *in_value;
  } else {
    t.package = package_name(footprint);
  }
  // Only an all-digit chip code gives a chip size; "SOT-23" leaves chip_size at its default.
  if (!t.package.empty() && std::all_of(t.package.begin(), t.package.end(), is_digit)) {
    t.chip_size = chip_number(t.package);
  }
  // Lower-cased value, footprint and library id joined with spaces; part_has conditions and
  // hidden-joint words search this string.
  t.words =
      to_lower_ascii(std::string(value) + " " + std::string(footprint) + " " + std::string(lib_id));
  // Any type name containing "Capacitor" gets capacitance and rated voltage; only the exact
  // "Ceramic Capacitor" is graded by dielectric.
  const bool capacitor = type_name.find("Capacitor") != std::string_view::npos;
  if (!capacitor) return t;
  t.capacitance_f = capacitance_of(value);
  t.rated_voltage_v = voltage_in(value);
  if (type_name != "Ceramic Capacitor") return t;
  const std::string words = to_upper_ascii(std::string(value) + " " + std::string(lib_id));
  // Class 1 names are listed before class 2 and the first found wins; "COG" and "NPO" (letter O)
  // are written back as C0G and NP0.
  static constexpr std::pair<std::string_view, int> DIELECTRICS[] = {
      {"C0G", 1}, {"NP0", 1}, {"COG", 1}, {"NPO", 1}, {"X7R", 2}, {"X5R", 2},
      {"X7S", 2}, {"X6S", 2}, {"X8R", 2}, {"X7T", 2}, {"Y5V", 2}, {"Z5U", 2}};
  for (auto [name, cls] : DIELECTRICS) {
    if (words.find(name) != std::string::npos) {
      t.dielectric = name == "COG" ? "C0G" : name == "NPO" ? "NP0" : std::string(name);
      t.dielectric_class = cls;
      return t;
    }
  }
  // Without a named dielectric, capacitance decides: 22 pF ≤ 1 nF gives class 1, 100 nF gives
  // class 2; with no capacitance the class is left unchanged.
  if (t.capacitance_f) t.dielectric_class = *t.capacitance_f <= 1.0e-9 ? 1 : 2;
  return t;
}

// Upper-cases the net name and keeps only what follows its last '/', so a hierarchical
// "/power/3V3" is read as "3V3".
std::optional<double> rail_voltage(std::string_view rail) {
  std::string name = to_upper_ascii(rail);
  if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  // "3V3", "1V8", "5V0": the V stands for the decimal point.
  for (std::size_t i = 0; i + 2 < name.size(); ++i) {
    // The single digit before V must not follow another digit: "3V3" → 3.3 and "+1V8" → 1.8, while
    // "12V0" matches neither this pattern nor voltage_in and falls through.
    if (is_digit(name[i]) && name[i + 1] == 'V' && is_digit(name[i + 2]) &&
        (i == 0 || !is_digit(name[i - 1]))) {
      std::size_t end = i + 2;
      while (end < name.size() && is_digit(name[end])) ++end;
      // The string built here is always digits, a dot and digits, so stod cannot fail on it.
      return std::stod(name.substr(i, 1) + "." + name.substr(i + 2, end - i - 2));
    }
  }
  // Then plain voltages such as "+12V" or "5V", and finally any name containing VBUS is taken as 5
  // V.
  if (auto v = voltage_in(name)) return v;
  if (name.find("VBUS") != std::string::npos) return 5.0;
  return std::nullopt;
}

ControlKnowledge ControlKnowledge::load(const std::filesystem::path& data_dir) {
  const std::filesystem::path path = data_dir / "dfmea_controls" / "controls.json";
  ControlKnowledge k;
  k.symbol_values_ = SymbolValues::load(data_dir);
  std::error_code ec;
  // Terminology is optional; without it occurrence() prints the profile name untranslated.
  if (std::filesystem::exists(data_dir / "i18n" / "terminology.json", ec)) {
    k.terminology_ = Terminology::load(data_dir);
  }
  // Without controls.json the knowledge keeps empty tables and actions.json is not read, so every
  // query finds no control.
  if (!std::filesystem::exists(path, ec)) return k;
  // Names the section being read, so a parse or lookup failure reports where in the file it
  // happened.
  std::string where = "the file";
  try {
    const Json doc = Json::parse(read_utf8_file(path, kMaxControlsBytes));
    const Json& table = doc.at("detection_table");
    // Tests are read before methods because each method must name a known test.
    for (const auto& [key, t] : table.at("tests").items()) {
      k.tests_[key] = Text{t.at("en").get<std::string>(), t.at("ja").get<std::string>()};
    }
    for (const auto& [key, m] : doc.at("methods").items()) {
      where = "method " + key;
      Method method;
      method.name = text_of(m, "name");
      method.when = text_of(m, "when");
      method.verb = text_of(m, "verb");
      method.maturity = m.at("maturity").get<std::string>();
      method.timing = m.at("timing").get<std::string>();
      method.test = m.at("test").get<std::string>();
      // The first rating row in file order whose maturity matches and whose optional timing and
      // test also match gives the detection rating; with no matching row the rating keeps its
      // default.
      for (const Json& r : table.at("ratings")) {
        if (r.at("maturity") != method.maturity) continue;
        if (r.contains("timing") && r.at("timing") != method.timing) continue;
        if (r.contains("test") && r.at("test") != method.test) continue;
        method.rating = r.at("d").get<int>();
        break;
      }
      // Checked against the declared test before a test_text below replaces the method's test key.
      if (!k.tests_.count(method.test)) throw std::runtime_error("unknown test " + method.test);
      if (m.contains("finds")) {
        method.finds_modes = strings_of(m.at("finds"), "modes");
        method.finds_words = strings_of(m.at("finds"), "mode_contains");
      }
      if (m.contains("hidden_joints")) {
        const Json& h = m.at("hidden_joints");
        method.hidden_method = h.at("method").get<std::string>();
        method.hidden_detection = text_of(h, "detection");
        if (method.hidden_detection.en.empty() || method.hidden_detection.ja.empty()) {
          throw std::runtime_error("hidden_joints needs its detection text in both languages");
        }
      }
      // A method may say in its own words what kind of check it is (an
      // analysis is no test); its rating stays the one of its test's line.
      if (m.contains("test_text")) {
        // The private key "method:<name>" holds the method's own wording; the rating found above
        // from the shared test is kept.
        method.test = "method:" + key;
        k.tests_[method.test] = text_of(m, "test_text");
      }
      k.methods_.emplace(key, std::move(method));
    }
    // Runs after all methods are read because a hidden-joint method may name one declared later in
    // the file.
    for (const auto& [key, method] : k.methods_) {
      where = "method " + key;
      if (!method.hidden_method.empty() && !k.methods_.count(method.hidden_method)) {
        throw std::runtime_error("unknown hidden-joint method " + method.hidden_method);
      }
    }
    where = "hidden_joints";
    if (doc.contains("hidden_joints")) {
      // These words are not lower-cased here, and hidden_joints matches them against lower-cased
      // text, so they must be written in lower case.
      k.hidden_joint_words_ = strings_of(doc.at("hidden_joints"), "words");
    }
    for (const auto& [type, f] : doc.at("families").items()) {
      where = "family " + type;
      Family family;
      family.technology = Text{f.at("en").get<std::string>(), f.at("ja").get<std::string>()};
      family.qualification = f.value("qualification", "");
      // A derating of 0 disables both the minimum-rating value and the +1 voltage-stress step for
      // the family.
      family.voltage_derating = f.value("voltage_derating", 0.0);
      if (f.contains("by_function")) {
        for (const auto& [function, t] : f.at("by_function").items()) {
          family.by_function[function] =
              Text{t.at("en").get<std::string>(), t.at("ja").get<std::string>()};
        }
      }
      k.families_.emplace(type, std::move(family));
    }
    // Controls keep file order; entry_for returns the first that applies, so more specific entries
    // must come before general ones.
    for (const Json& c : doc.at("controls")) {
      Control control;
      control.id = c.at("id").get<std::string>();
      where = "control " + control.id;
      control.when = conditions_of(c);
      control.prevention = text_of(c, "prevention");
      control.detection = text_of(c, "detection");
      control.method = c.at("detection").at("method").get<std::string>();
      control.target = text_of(c, "target");
      if (!k.methods_.count(control.method)) {
        // Each control's method must exist, which the lookups with at() in entry_for and
        // controls() rely on.
        throw std::runtime_error("unknown detection method " + control.method);
      }
      k.controls_.push_back(std::move(control));
    }
    where = "causes";
    for (const Json& c : doc.at("causes")) {
      k.causes_.push_back(Cause{conditions_of(c), text_of(c, "cause")});
    }
    where = "severity_classes";
    // Kept in file order; severity_rationale stops at the first class whose minimum the severity
    // reaches, so classes must be listed from the highest minimum down.
    for (const Json& s : doc.at("severity_classes")) {
      SeverityClass grade;
      grade.min = s.at("min").get<int>();
      grade.text = Text{s.at("en").get<std::string>(), s.at("ja").get<std::string>()};
      if (s.contains("effect_words")) {
        for (const char* language : {"en", "ja"}) {
          for (const std::string& w : strings_of(s.at("effect_words"), language)) {
            // Effect words are ASCII-lowered to match the lowered end effect.
            grade.effect_words.push_back(to_lower_ascii(w));
          }
        }
      }
      k.severity_classes_.push_back(std::move(grade));
    }
    k.temperature_margin_c_ = doc.value("temperature_margin_c", 10.0);
  } catch (const ProcessingError&) {
    throw;
  } catch (const std::exception& e) {
    throw ProcessingError("Malformed control knowledge: " + path.string() + ", " + where, e.what());
  }
  // Must follow the controls, because every action id is checked against them.
  k.load_actions(data_dir / "dfmea_controls" / "actions.json");
  return k;
}

void ControlKnowledge::load_actions(const std::filesystem::path& path) {
  std::string where = "the file";
  try {
    const Json doc = Json::parse(read_utf8_file(path, kMaxControlsBytes));
    // A missing actions.json throws here and is reported as malformed, so once controls.json
    // exists the actions file is required.
    for (const auto& [id, a] : doc.at("actions").items()) {
      where = "action " + id;
      const bool known = std::any_of(controls_.begin(), controls_.end(),
                                     [&](const Control& c) { return c.id == id; });
      if (!known) throw std::runtime_error("no control entry has this id");
      // Both language texts must be non-empty strings, for the main text and for every variant.
      const auto both_languages = [&](const Json& j) {
        for (const char* language : {"en", "ja"}) {
          if (!j.contains(language) || !j.at(language).is_string() ||
              j.at(language).get<std::string>().empty()) {
            throw std::runtime_error(std::string("the ") +
                                     (language[0] == 'e' ? "English" : "Japanese") +
                                     " text is missing");
          }
        }
        return Text{j.at("en").get<std::string>(), j.at("ja").get<std::string>()};
      };
      Action action;
      action.text = both_languages(a);
      if (a.contains("variants")) {
        for (const Json& v : a.at("variants")) {
          // Variants keep file order; action() uses the first whose conditions hold and otherwise
          // the main text.
          action.variants.emplace_back(conditions_of(v), both_languages(v));
        }
      }
      actions_.emplace(id, std::move(action));
    }
    where = "the file";
    // The reverse check: every control must have an action entry.
    for (const Control& c : controls_) {
      if (!actions_.count(c.id)) throw std::runtime_error("control " + c.id + " has no action");
    }
  } catch (const ProcessingError&) {
    throw;
  } catch (const std::exception& e) {
    throw ProcessingError("Malformed recommended actions: " + path.string() + ", " + where,
                          e.what());
  }
}

std::shared_ptr<const ControlKnowledge> ControlKnowledge::shared(
    const std::filesystem::path& data_dir) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<const ControlKnowledge>> cache;
  // The key is absolute and lexically normalised, so "data/./x" and "data/x" share one entry;
  // symbolic links are not resolved.
  const std::string key = std::filesystem::absolute(data_dir).lexically_normal().string();
  // Loading happens under the lock, so concurrent first calls for one directory load it once; a
  // load that throws caches nothing, and entries are never evicted.
  std::lock_guard lock(mutex);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  auto loaded = std::make_shared<const ControlKnowledge>(load(data_dir));
  cache.emplace(key, loaded);
  return loaded;
}

const ControlKnowledge::Family* ControlKnowledge::family(std::string_view type_name) const {
  auto it = families_.find(type_name);
  // Nullptr when the type has no family entry; callers then fall back to the type name and skip
  // derating.
  return it == families_.end() ? nullptr : &it->second;
}

bool ControlKnowledge::hidden_joints(const PartTechnology& technology) const {
  // A part has hidden joints when any configured word occurs in its lower-cased package or in its
  // value, footprint and library words.
  return contains_any(to_lower_ascii(technology.package), hidden_joint_words_) ||
         contains_any(technology.words, hidden_joint_words_);
}

bool ControlKnowledge::finds(const Method& m, const ControlFacts& facts) const {
  // A method without finds lists is taken to find every mode; otherwise the mode class key must be
  // listed or the English mode must contain one of its words.
  if (m.finds_modes.empty() && m.finds_words.empty()) return true;
  return listed(m.finds_modes, circuit::to_key(facts.mode_class)) ||
         contains_any(to_lower_ascii(facts.english_mode), m.finds_words);
}

// Conditions are ANDed and each list is ORed within itself; an empty list places no constraint.
bool ControlKnowledge::holds(const Conditions& c, const ControlFacts& facts) const {
  if (!c.types.empty() && !listed(c.types, facts.type_name)) return false;
  if (!c.functions.empty()) {
    // Function, variant and line conditions fail when the row has no function record.
    if (!facts.function || !listed(c.functions, circuit::to_key(facts.function->kind))) {
      return false;
    }
  }
  if (!c.variants.empty() && (!facts.function || !listed(c.variants, facts.function->variant))) {
    return false;
  }
  if (!c.line_has.empty()) {
    if (!facts.function) return false;
    const std::string line =
        to_lower_ascii(facts.function->rail + " " + facts.function->served_pins);
    if (!contains_any(line, c.line_has)) return false;
  }
  if (!c.modes.empty() && !listed(c.modes, circuit::to_key(facts.mode_class))) return false;
  if (!c.mode_contains.empty() &&
      !contains_any(to_lower_ascii(facts.english_mode), c.mode_contains)) {
    return false;
  }
  // A row without technology facts is judged as a default-built PartTechnology, so its package is
  // empty and any package_has condition fails.
  const PartTechnology none;
  const PartTechnology& tech = facts.technology ? *facts.technology : none;
  if (!c.package_has.empty() && !contains_any(to_lower_ascii(tech.package), c.package_has)) {
    return false;
  }
  if (!c.part_has.empty() && !contains_any(tech.words, c.part_has)) return false;
  if (!c.joints.empty() && hidden_joints(tech) != (c.joints == "hidden")) return false;
  if (!c.dielectric.empty()) {
    // Only "class1" asks for class 1; any other dielectric string asks for class 2.
    const int wanted = c.dielectric == "class1" ? 1 : 2;
    if (tech.dielectric_class != wanted) return false;
  }
  // Example: a limit of "0603" (603) accepts 0402 (402) and rejects 0805 (805) and any part whose
  // chip size is 0.
  if (c.package_max > 0 && (tech.chip_size == 0 || tech.chip_size > c.package_max)) return false;
  return true;
}

namespace {

// The E6-like series of capacitor voltage ratings.
constexpr double kVoltageRatings[] = {4, 6.3, 10, 16, 25, 35, 50, 63, 100, 160, 250, 450, 630};

Values values_of(const ControlFacts& facts, const ControlKnowledge::Family* family,
                 const SymbolValues& symbols) {
  // Keys match the {key} placeholders of the templates; an absent key is unknown to fill.
  Values v;
  v["ref"] = std::string(facts.reference);
  v["value"] = symbols.in_sentence(facts.value, facts.language);
  if (facts.technology) {
    v["package"] = facts.technology->package;
    v["dielectric"] = facts.technology->dielectric;
    if (facts.technology->rated_voltage_v) {
      v["vrating"] = number_text(*facts.technology->rated_voltage_v) + " V";
    }
  }
  if (const circuit::FunctionRecord* f = facts.function) {
    v["rail"] = f->rail;
    v["output_rail"] = f->output_rail;
    v["served"] = f->served;
    v["pins"] = f->served_pins;
    // The lowest standard rating that keeps the rail within the family's derating limit.
    const std::optional<double> applied = f->rail.empty() ? std::nullopt : rail_voltage(f->rail);
    if (applied && family && family->voltage_derating > 0) {
      for (double rating : kVoltageRatings) {
        // Example: rail 3V3 (3.3 V) with derating 0.5: 4 → 2, 6.3 → 3.15, 10 → 5 ≥ 3.3, so
        // min_vrating is "10 V" and derating "50 %"; the epsilon lets an exact fit pass despite
        // float error, and a rail above 630 × derating leaves both keys unset.
        if (*applied <= rating * family->voltage_derating + 1e-9) {
          v["min_vrating"] = number_text(rating) + " V";
          v["derating"] = fmt::format(
              "{} %", static_cast<long long>(std::nearbyint(family->voltage_derating * 100)));
          break;
        }
      }
    }
  }
  return v;
}

}  // namespace

const ControlKnowledge::Control* ControlKnowledge::entry_for(const ControlFacts& facts) const {
  // An entry whose detection method cannot find the row's mode (thermal
  // imaging on a stuck logic output) gives way to the next one that can.
  for (const Control& c : controls_) {
    // Requiring the method to find the mode lets a later, more general entry serve rows that the
    // earlier entry's method would miss.
    if (holds(c.when, facts) && finds(methods_.at(c.method), facts)) return &c;
  }
  return nullptr;
}

std::string ControlKnowledge::action(const ControlFacts& facts, std::string_view prevention) const {
  const Control* c = entry_for(facts);
  if (!c) return {};
  auto it = actions_.find(c->id);
  if (it == actions_.end()) return {};
  const Text* chosen = &it->second.text;
  for (const auto& [when, text] : it->second.variants) {
    if (holds(when, facts)) {
      chosen = &text;
      break;
    }
  }
  // Uses the same values as the control texts, including the family's derating.
  std::string text =
      fill(chosen->in(facts.language), values_of(facts, family(facts.type_name), symbol_values_),
           facts.language);
  const std::string folded = to_lower_ascii(trim_end_stop(text));
  const std::string own = to_lower_ascii(trim_end_stop(prevention));
  // No action when the filled text is empty, equals the row's prevention text, or is contained in
  // it, compared ASCII-case-insensitively without the closing stop; e.g. "Use a 10 V part."
  // against a prevention of "use a 10 V part" gives empty.
  if (folded.empty() || folded == own || (!own.empty() && own.find(folded) != std::string::npos)) {
    return {};
  }
  return text;
}

std::optional<RowControls> ControlKnowledge::controls(const ControlFacts& facts) const {
  if (const Control* found = entry_for(facts)) {
    const Control& c = *found;
    const Values values = values_of(facts, family(facts.type_name), symbol_values_);
    const bool ja = facts.language == "ja";
    RowControls out;
    out.entry = c.id;
    out.method = c.method;
    // Detection text of the control's own method; replaced below when joints are hidden.
    std::string detail = fill(c.detection.in(facts.language), values, facts.language);
    // Optical inspection cannot see joints under the part's body.
    if (const Method& seen = methods_.at(c.method);
        !seen.hidden_method.empty() && facts.technology && hidden_joints(*facts.technology)) {
      // Taken only when the method names a hidden-joint alternative and the part's technology
      // shows hidden joints; the rating and name then come from the alternative method.
      out.method = seen.hidden_method;
      detail = fill(seen.hidden_detection.in(facts.language), values, facts.language);
    }
    const Method& m = methods_.at(out.method);
    out.detection_rating = m.rating;
    out.prevention = fill(c.prevention.in(facts.language), values, facts.language);
    const std::string name = m.name.in(facts.language);
    // When the detail already names the method it is used alone; otherwise it is prefixed as
    // "Name: detail", lowered at its start in English.
    if (to_lower_ascii(detail).find(to_lower_ascii(name)) != std::string::npos) {
      out.detection = std::move(detail);
    } else {
      out.detection = name + (ja ? "：" : ": ") + (ja ? detail : lower_first(detail));
    }
    const std::string target = c.target.in(facts.language);
    const std::string& test = tests_.at(m.test).in(facts.language);
    if (ja) {
      // Japanese reads: rating, timing, method name, target with を, verb, test in full-width
      // brackets.
      out.detection_why =
          fmt::format("D {}：{}{}により{}{}（{}）。", m.rating, m.when.in(facts.language), name,
                      target.empty() ? "" : target + "を", m.verb.ja, test);
    } else {
      // English reads "D <rating>: <method> <verb> <target or it> <when> (<test>)."
      out.detection_why =
          fmt::format("D {}: {} {} {}{} ({}).", m.rating, lower_first(name), m.verb.en,
                      target.empty() ? "it " : target + " ", m.when.en, test);
    }
    return out;
  }
  return std::nullopt;
}

std::optional<std::string> ControlKnowledge::cause(const ControlFacts& facts) const {
  // First cause in file order whose conditions hold; nullopt lets the caller keep its own cause.
  for (const Cause& c : causes_) {
    if (holds(c.when, facts)) return c.text.in(facts.language);
  }
  return std::nullopt;
}

OccurrenceResult ControlKnowledge::occurrence(const ControlFacts& facts,
                                              const OccurrenceFacts& o) const {
  const bool ja = facts.language == "ja";
  OccurrenceResult r;
  const double raw = o.base * o.profile_modifier;
  // Base rate times profile modifier, rounded and clamped to 1..10, with a non-finite product
  // taken as 10; this value only decides whether the estimate gets its own clause, while the
  // rating starts from the clamped estimate.
  const int from_base =
      std::clamp(std::isfinite(raw) ? static_cast<int>(std::nearbyint(raw)) : 10, 1, 10);
  int rating = std::clamp(o.estimate, 1, 10);

  const Family* fam = family(facts.type_name);
  const PartTechnology none;
  const PartTechnology& tech = facts.technology ? *facts.technology : none;
  // The part's technology wording: the family text, replaced by its per-function text if the
  // function kind has one, else the raw type name.
  std::string what = fam ? fam->technology.in(facts.language) : std::string(facts.type_name);
  if (fam && facts.function) {
    auto by = fam->by_function.find(circuit::to_key(facts.function->kind));
    if (by != fam->by_function.end()) what = by->second.in(facts.language);
  }
  // Dielectric goes before and package after in English ("X7R ceramic capacitor 0402"); Japanese
  // puts the package first, joined by の.
  if (!tech.dielectric.empty()) what = tech.dielectric + (ja ? "" : " ") + what;
  if (!tech.package.empty()) what = ja ? tech.package + "の" + what : what + " " + tech.package;

  std::vector<std::string> clauses;
  // English: one sentence of comma-separated clauses; Japanese: a short
  // sentence per finding, each closed with "。", after the base rate.
  if (!ja) clauses.push_back(fmt::format("base rate {}", o.base));
  if (std::fabs(o.profile_modifier - 1.0) > 1e-9) {
    clauses.push_back(ja ? fmt::format("使用環境「{}」の係数×{:g}を掛ける。",
                                       terminology_ ? terminology_->value("environmental_profile",
                                                                          o.profile, Locale::JA)
                                                    : o.profile,
                                       o.profile_modifier)
                         : fmt::format("×{:g} for the {} profile", o.profile_modifier, o.profile));
  }
  if (rating != from_base) {
    clauses.push_back(ja ? fmt::format("使用条件から{}と見積もる。", rating)
                         : fmt::format("estimated {} for this use", rating));
  }
  // Voltage stress: the rail the part sits on against the rating its value states.
  std::string rail = facts.function ? facts.function->rail : std::string();
  const std::optional<double> applied = rail.empty() ? std::nullopt : rail_voltage(rail);
  // Example: 3.3 V on a 6.3 V rating is 0.524 → "52 %"; with a family derating of 0.5 this exceeds
  // the limit and adds 1.
  if (applied && tech.rated_voltage_v && *tech.rated_voltage_v > 0) {
    const double ratio = *applied / *tech.rated_voltage_v;
    const std::string pct = fmt::format("{}", static_cast<long long>(std::nearbyint(ratio * 100)));
    const std::string vr = number_text(*tech.rated_voltage_v) + " V";
    std::string clause = ja ? fmt::format("{}では定格{}の{} %で使用する", rail, vr, pct)
                            : fmt::format("at {} % of its {} rating on {}", pct, vr, rail);
    if (fam && fam->voltage_derating > 0 && ratio > fam->voltage_derating) {
      ++rating;
      const auto limit = static_cast<long long>(std::nearbyint(fam->voltage_derating * 100));
      clause = ja ? fmt::format("{}では定格{}の{} %で使用し、軽減限度{} %を超えるため+1", rail, vr,
                                pct, limit)
                  : clause + fmt::format(" (+1: above the {} % derating limit)", limit);
    }
    if (ja) clause += "。";
    clauses.push_back(std::move(clause));
  }
  // Temperature margin: the family's rated maximum against the profile's ambient.
  if (o.rated_temp_max_c && o.ambient_max_c) {
    // The margin compares rated maximum with the profile's maximum ambient; the minimum only
    // widens the printed range.
    const double margin = *o.rated_temp_max_c - *o.ambient_max_c;
    const std::string ambient =
        o.ambient_min_c
            ? number_text(*o.ambient_min_c) + (ja ? "～" : " to ") + number_text(*o.ambient_max_c)
            : number_text(*o.ambient_max_c);
    // Example: rated 85 °C, ambient maximum 85 °C gives a 0 °C margin, below the default 10 °C
    // threshold, so the rating gains 1.
    const bool small = margin < temperature_margin_c_;
    std::string clause =
        ja ? (small ? fmt::format("周囲温度{} ℃に対し定格{} ℃で、余裕が{} ℃と小さいため+1。",
                                  ambient, number_text(*o.rated_temp_max_c), number_text(margin))
                    : fmt::format("周囲温度{} ℃に対し定格{} ℃で、余裕は{} ℃。", ambient,
                                  number_text(*o.rated_temp_max_c), number_text(margin)))
           : fmt::format("{} °C margin to its {} °C rating in a {} °C environment",
                         number_text(margin), number_text(*o.rated_temp_max_c), ambient);
    if (small) {
      ++rating;
      if (!ja) clause += " (+1: small margin)";
    }
    clauses.push_back(std::move(clause));
  }
  // The two +1 steps can push the estimate past 10, hence the second clamp.
  r.rating = std::clamp(rating, 1, 10);
  std::string body = join(clauses, ja ? "" : ", ");
  // The family's qualification is named only for automotive use and only when the family states
  // one.
  if (o.automotive && fam && !fam->qualification.empty()) {
    body +=
        ja ? fam->qualification + "認定品を前提とする。" : "; " + fam->qualification + " qualified";
  }
  // Japanese states the base rate in its own sentence before the findings; English lists it as the
  // first clause of one sentence.
  r.why = ja ? fmt::format("O {}：{}の一般的な故障実績から発生度の基準値を{}とする。{}", r.rating,
                           what, o.base, body)
             : fmt::format("O {}: {}, {}.", r.rating, what, body);
  return r;
}

std::string ControlKnowledge::severity_rationale(int severity, std::string_view end_effect,
                                                 std::string_view language) const {
  const bool ja = language == "ja";
  std::string grade;
  const std::string effect = trim_end_stop(end_effect);
  for (const SeverityClass& c : severity_classes_) {
    // The first class whose minimum the severity reaches decides alone; a class with effect words
    // that the effect does not contain gives no grade, and lower classes are not tried.
    if (severity < c.min) continue;
    // A class the effect does not bear out (a hazard class on an effect that
    // names only damage) is left unnamed rather than claimed.
    if (c.effect_words.empty() || contains_any(to_lower_ascii(effect), c.effect_words)) {
      grade = c.text.in(language);
    }
    break;
  }
  if (ja) {
    return grade.empty() ? fmt::format("S {}：{}。", severity, effect)
                         : fmt::format("S {}：{}。重大度区分は「{}」。", severity, effect, grade);
  }
  // English lowers the effect's first letter to fit after "S <n>: " and appends the class in
  // parentheses.
  return grade.empty() ? fmt::format("S {}: {}.", severity, lower_first(effect))
                       : fmt::format("S {}: {} ({}).", severity, lower_first(effect), grade);
}

}  // namespace ondrava
