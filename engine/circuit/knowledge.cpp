/*
 * Loads the circuit knowledge of one data folder from circuit/parts.json and circuit/effects.json
 * into a CircuitKnowledge, checking each entry and throwing ProcessingError on the first problem.
 * load fills every field once; the query methods only read them afterwards. shared caches one
 * loaded object per absolute, lexically normalized folder path under a mutex. Word lists are
 * lower-cased at load, with prefixes and signal suffixes upper-cased, and the queries fold their
 * input the same way before comparing. Effect lookups walk a kind's fallback chain and then
 * substitute related mode classes.
 */
#include "engine/circuit/knowledge.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/circuit/understanding.h"
#include "engine/exceptions.h"
#include "engine/text.h"

namespace ondrava::circuit {

namespace {

using nlohmann::json;

std::string lower(std::string_view s) {
  return to_lower_ascii(s);
}

std::string upper(std::string_view s) {
  return to_upper_ascii(s);
}

// Every load failure ends here: the message gets the "Circuit knowledge error: " prefix and the
// file path travels as the error's second argument. [[noreturn]] lets callers skip a return after
// the call.
[[noreturn]] void fail(const std::filesystem::path& file, const std::string& what) {
  throw ProcessingError("Circuit knowledge error: " + what, file.string(),
                        "Check the data folder's circuit files (data/README.md).");
}

json read_json(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) fail(file, "cannot read " + file.filename().string());
  // Parsing with exceptions off turns bad syntax into a discarded value, so a file that does not
  // parse and a top-level array or scalar both fail with the same message.
  json doc = json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    fail(file, file.filename().string() + " is not a JSON object");
  return doc;
}

// A null node, which is what value() returns for an absent key, gives an empty list. Anything
// other than an array of strings fails, with `where` naming the entry in the message.
std::vector<std::string> strings(const std::filesystem::path& file, const json& node,
                                 std::string_view where, bool lowered) {
  std::vector<std::string> out;
  if (node.is_null()) return out;
  if (!node.is_array()) fail(file, std::string(where) + " must be a list of texts");
  for (const json& item : node) {
    if (!item.is_string()) fail(file, std::string(where) + " must be a list of texts");
    out.push_back(lowered ? lower(item.get<std::string>()) : item.get<std::string>());
  }
  return out;
}

// An absent list gives no rules. Each entry must be an object with a string key. Its lib_id and
// value words are lower-cased and its prefixes upper-cased to match how first_match folds its
// inputs. Without need_reason, both reason fields stay empty.
std::vector<KeywordRule> rules(const std::filesystem::path& file, const json& doc, const char* name,
                               bool need_reason) {
  std::vector<KeywordRule> out;
  if (!doc.contains(name)) return out;
  if (!doc[name].is_array()) fail(file, std::string(name) + " must be a list");
  for (const json& entry : doc[name]) {
    if (!entry.is_object() || !entry.contains("key") || !entry["key"].is_string()) {
      fail(file, std::string(name) + ": every entry needs a key");
    }
    KeywordRule rule;
    rule.key = entry["key"].get<std::string>();
    const std::string where = std::string(name) + " '" + rule.key + "'";
    rule.lib_id = strings(file, entry.value("lib_id", json()), where + " lib_id", true);
    rule.value = strings(file, entry.value("value", json()), where + " value", true);
    rule.prefix = strings(file, entry.value("prefix", json()), where + " prefix", false);
    for (std::string& p : rule.prefix) p = upper(p);
    if (need_reason) {
      const json reason = entry.value("reason", json());
      if (!reason.is_object() || !reason.value("en", json()).is_string() ||
          !reason.value("ja", json()).is_string()) {
        fail(file, where + " needs a reason in English and Japanese");
      }
      rule.reason_en = reason["en"].get<std::string>();
      rule.reason_ja = reason["ja"].get<std::string>();
    }
    out.push_back(std::move(rule));
  }
  return out;
}

// Takes the leading run of ASCII letters and '#' and stops at the first other character, then
// upper-cases it. For example, "mh12" gives "MH", "#PWR01" gives "#PWR" and "3R" gives "".
std::string reference_letters(std::string_view reference) {
  std::string out;
  for (char c : reference) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '#') {
      out.push_back(c);
    } else {
      break;
    }
  }
  return upper(out);
}

// Compares the text with the key of each of the five classes; unknown text gives nullopt, which
// the callers turn into a load failure.
std::optional<ModeClass> mode_class_from_key(std::string_view key) {
  for (ModeClass m : {ModeClass::Open, ModeClass::Short, ModeClass::Drift, ModeClass::Intermittent,
                      ModeClass::ProtectionLost}) {
    if (to_key(m) == key) return m;
  }
  return std::nullopt;
}

EffectText effect_text(const std::filesystem::path& file, const json& node,
                       const std::string& where) {
  // The pair list binds each field name to the member it fills, so one loop demands a non-empty
  // string for local, next and end.
  if (!node.is_object()) fail(file, where + " is missing");
  EffectText t;
  for (auto [field, slot] :
       {std::pair{"local", &t.local}, std::pair{"next", &t.next}, std::pair{"end", &t.end}}) {
    const json v = node.value(field, json());
    if (!v.is_string() || v.get<std::string>().empty())
      fail(file, where + " lacks '" + field + "'");
    *slot = v.get<std::string>();
  }
  return t;
}

// A table of named lists of texts ({"key": ["a", "b"], "source": "…"}), the
// source aside; an absent table is empty.
std::vector<std::pair<std::string, std::vector<std::string>>> text_lists(
    const std::filesystem::path& file, const json& doc, const std::string& name) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  const json table = doc.value(name, json::object());
  // nlohmann's default object keeps keys sorted, so the lists come out in key order. That order
  // decides which entry package_fits and dielectric_fits meet first.
  for (const auto& [key, node] : table.items()) {
    if (key == "source") continue;
    if (!node.is_array()) fail(file, name + ": '" + key + "' must be a list");
    std::vector<std::string> texts;
    for (const json& t : node) {
      if (!t.is_string()) fail(file, name + ": '" + key + "' lists a non-text");
      texts.push_back(t.get<std::string>());
    }
    out.emplace_back(key, std::move(texts));
  }
  return out;
}

}  // namespace

// Pin functions load first, then parts.json, then effects.json. Any throw abandons the partly
// filled object, so a caller never sees half-loaded knowledge.
CircuitKnowledge CircuitKnowledge::load(const std::filesystem::path& data_dir) {
  CircuitKnowledge k;
  k.pins_ = PinFunctionTable::load(data_dir);

  const auto parts_file = data_dir / "circuit" / "parts.json";
  const json parts = read_json(parts_file);
  k.graph_words_ = GraphVocabulary::from_json(parts, parts_file);
  k.signal_suffixes_ =
      strings(parts_file, parts.value("signal_net_suffixes", json()), "signal_net_suffixes", false);
  // Upper-cased here because is_signal_net_name compares against an upper-cased net name.
  for (auto& g : k.signal_suffixes_) g = upper(g);
  k.unfitted_values_ =
      strings(parts_file, parts.value("unfitted_values", json()), "unfitted_values", true);
  k.non_components_ = rules(parts_file, parts, "non_components", true);
  k.hand_fitted_ = rules(parts_file, parts, "hand_fitted", true);
  // pad_footprints is optional. When present, it must carry both an English and a Japanese reason,
  // but only the English one is stored.
  if (parts.contains("pad_footprints")) {
    const json& pads = parts["pad_footprints"];
    if (!pads.is_object()) fail(parts_file, "pad_footprints must be an object");
    k.pad_footprints_ =
        strings(parts_file, pads.value("words", json()), "pad_footprints words", true);
    const json reason = pads.value("reason", json());
    if (!reason.is_object() || !reason.value("en", json()).is_string() ||
        !reason.value("ja", json()).is_string()) {
      fail(parts_file, "pad_footprints needs a reason in English and Japanese");
    }
    k.pad_reason_en_ = reason["en"].get<std::string>();
  }
  k.ic_families_ = rules(parts_file, parts, "ic_families", false);
  k.part_families_ = rules(parts_file, parts, "part_families", false);
  if (parts.contains("busy_rail_parts")) {
    // nlohmann stores a non-negative integer literal as unsigned, so 12 passes while -1 or 8.5
    // fail; an absent key keeps the default of 8.
    if (!parts["busy_rail_parts"].is_number_unsigned())
      fail(parts_file, "busy_rail_parts must be a count");
    k.busy_rail_parts_ = parts["busy_rail_parts"].get<std::size_t>();
  }
  // Missing product texts keep the defaults set in the class.
  const json product = parts.value("product", json::object());
  k.product_en_ = product.value("en", k.product_en_);
  k.product_ja_ = product.value("ja", k.product_ja_);

  const auto effects_file = data_dir / "circuit" / "effects.json";
  const json effects = read_json(effects_file);
  // The order of mode_classes matters: mode_class returns the first entry whose text fits, so a
  // more specific text must come before a general one.
  if (!effects.value("mode_classes", json()).is_array())
    fail(effects_file, "mode_classes must be a list");
  for (const json& entry : effects["mode_classes"]) {
    // The contains text is lower-cased to match mode_class's lower-cased mode. An empty text or an
    // unknown class fails.
    const std::string text = lower(entry.value("contains", ""));
    const auto cls = mode_class_from_key(entry.value("class", ""));
    if (text.empty() || !cls)
      fail(effects_file, "mode_classes: entry '" + text + "' needs contains and a known class");
    std::vector<std::string> kinds;
    // Absent kinds leave the list empty, which lets the entry apply to every function.
    for (const json& kind : entry.value("kinds", json::array())) {
      if (!kind.is_string())
        fail(effects_file, "mode_classes: kinds of '" + text + "' must be names");
      kinds.push_back(kind.get<std::string>());
    }
    k.mode_classes_.push_back({text, *cls, std::move(kinds)});
  }
  const json fallbacks = effects.value("fallbacks", json::object());
  for (const auto& [kind, family] : fallbacks.items()) {
    if (!family.is_string()) fail(effects_file, "fallbacks: '" + kind + "' must name a family");
    k.fallbacks_.emplace(kind, family.get<std::string>());
  }
  // templates is required. A key must be kind/class: the class is taken after the first '/', so
  // "decoupling/short" passes and "a/b/short" fails because "b/short" is no class.
  const json templates = effects.value("templates", json());
  if (!templates.is_object()) fail(effects_file, "templates must be an object");
  for (const auto& [key, node] : templates.items()) {
    const std::string where = "template '" + key + "'";
    const auto slash = key.find('/');
    if (slash == std::string::npos || !mode_class_from_key(key.substr(slash + 1))) {
      fail(effects_file, where + ": the key must be kind/class with a known class");
    }
    EffectTemplate t;
    const json s = node.value("severity", json());
    // Only an integer from 1 to 10 passes. A floating value such as 5.0 fails because it is not
    // stored as an integer.
    if (!s.is_number_integer() || s.get<int>() < 1 || s.get<int>() > 10) {
      fail(effects_file, where + ": severity must be 1..10");
    }
    t.severity = s.get<int>();
    t.effect = node.value("effect", "");
    t.source = node.value("source", "");
    if (t.effect.empty() || t.source.empty())
      fail(effects_file, where + " needs an effect and a source");
    t.en = effect_text(effects_file, node.value("en", json()), where + " English text");
    t.ja = effect_text(effects_file, node.value("ja", json()), where + " Japanese text");
    k.effects_.emplace(key, std::move(t));
  }
  for (const auto& [key, texts] : text_lists(effects_file, effects, "normal_states")) {
    std::vector<ModeClass> classes;
    for (const std::string& text : texts) {
      const auto cls = mode_class_from_key(text);
      if (!cls) fail(effects_file, "normal_states: '" + key + "' names an unknown mode class");
      classes.push_back(*cls);
    }
    k.normal_states_.emplace(key, std::move(classes));
  }
  for (auto& [context, kinds] : text_lists(effects_file, effects, "mode_contexts"))
    k.mode_contexts_.emplace(context, std::move(kinds));
  for (auto& [context, modes] : text_lists(effects_file, effects, "preferred_modes"))
    k.preferred_modes_.emplace(context, std::move(modes));
  // Both the mode text and the footprint words are lower-cased, because package_fits compares
  // lower-cased mode and footprint texts by substring.
  for (auto& [mode, words] : text_lists(effects_file, effects, "mode_packages")) {
    for (std::string& w : words) w = lower(w);
    k.mode_packages_.emplace_back(lower(mode), std::move(words));
  }
  for (auto& [mode, classes] : text_lists(effects_file, effects, "mode_dielectrics")) {
    // Only "class1" and "class2" are accepted, the exact texts dielectric_fits builds from a class
    // number.
    for (const std::string& c : classes) {
      if (c != "class1" && c != "class2")
        fail(effects_file,
             "mode_dielectrics: '" + mode + "' names " + c + ", not class1 or class2");
    }
    k.mode_dielectrics_.emplace_back(lower(mode), std::move(classes));
  }
  const json functions = effects.value("functions", json::object());
  for (const auto& [kind, node] : functions.items()) {
    if (!node.is_object() || !node.value("en", json()).is_string() ||
        !node.value("ja", json()).is_string()) {
      fail(effects_file, "function text '" + kind + "' needs English and Japanese");
    }
    k.functions_.emplace(kind,
                         std::pair{node["en"].get<std::string>(), node["ja"].get<std::string>()});
  }
  return k;
}

// An empty footprint fits. Otherwise the first entry whose text occurs in the lower-cased mode
// decides, and the part fits only if its footprint contains one of that entry's words. For
// example, an entry "bga/qfn" with words bga and qfn passes footprint "QFN-32" but not "SOIC-8". A
// mode matching no entry fits.
bool CircuitKnowledge::package_fits(std::string_view english_mode,
                                    std::string_view footprint) const {
  if (footprint.empty()) return true;
  const std::string mode = lower(english_mode);
  const std::string print = lower(footprint);
  for (const auto& [text, words] : mode_packages_) {
    if (mode.find(text) == std::string::npos) continue;
    return std::any_of(words.begin(), words.end(),
                       [&](const std::string& w) { return print.find(w) != std::string::npos; });
  }
  return true;
}

bool CircuitKnowledge::dielectric_fits(std::string_view english_mode, int dielectric_class) const {
  // Classes other than 1 and 2, such as 0 for unknown, fit. Otherwise the first entry whose text
  // occurs in the mode decides, by listing "class1" or "class2".
  if (dielectric_class != 1 && dielectric_class != 2) return true;
  const std::string mode = lower(english_mode);
  const std::string cls = "class" + std::to_string(dielectric_class);
  for (const auto& [text, classes] : mode_dielectrics_) {
    if (mode.find(text) == std::string::npos) continue;
    return std::find(classes.begin(), classes.end(), cls) != classes.end();
  }
  return true;
}

bool CircuitKnowledge::context_fits(std::string_view mode_context,
                                    std::string_view kind_key) const {
  const auto it = mode_contexts_.find(mode_context);
  if (it == mode_contexts_.end()) return true;
  // A listed context fits only kind keys named exactly, so "decoupling.reference" does not fit a
  // context that lists only "decoupling".
  return std::find(it->second.begin(), it->second.end(), kind_key) != it->second.end();
}

const std::vector<std::string>* CircuitKnowledge::preferred_modes(std::string_view context) const {
  const auto it = preferred_modes_.find(context);
  // The pointer refers into the map and stays valid as long as this object does.
  return it == preferred_modes_.end() ? nullptr : &it->second;
}

bool CircuitKnowledge::is_normal_state(std::string_view kind_key, std::string_view variant,
                                       ModeClass mode) const {
  const auto listed = [&](std::string_view key) {
    const auto it = normal_states_.find(key);
    return it != normal_states_.end() &&
           std::find(it->second.begin(), it->second.end(), mode) != it->second.end();
  };
  // The lookup tries three keys in order: the kind itself, then "kind.variant", then "*.variant".
  // With kind "jumper", variant "open" and mode Open, it tries "jumper", then "jumper.open", then
  // "*.open". An empty variant tries only the kind.
  if (listed(kind_key)) return true;
  if (variant.empty()) return false;
  const std::string suffix = "." + std::string(variant);
  return listed(std::string(kind_key) + suffix) || listed("*" + suffix);
}

std::shared_ptr<const CircuitKnowledge> CircuitKnowledge::shared(
    const std::filesystem::path& data_dir) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<const CircuitKnowledge>> cache;
  // The key is lexical, so "data" and "./data" from one working directory share an entry, while
  // links are not resolved.
  const std::string key = std::filesystem::absolute(data_dir).lexically_normal().string();
  std::lock_guard lock(mutex);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  // load runs under the lock, so concurrent first calls for one folder load it once and the rest
  // wait. A throw leaves the cache unchanged, so the next call tries again.
  auto loaded = std::make_shared<const CircuitKnowledge>(load(data_dir));
  cache.emplace(key, loaded);
  return loaded;
}

bool CircuitKnowledge::is_signal_net_name(std::string_view net_name) const {
  std::string name = upper(net_name);
  // Only the text after the last '/' counts, and then only the part after its last '_', '-' or
  // '.'. For example, "/Power/3V3_EN" tests "EN". A name with no separator, or with one only as
  // its first character like "_EN", is never a signal.
  if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  const std::size_t cut = name.find_last_of("_-.");
  if (cut == std::string::npos || cut == 0) return false;
  const std::string last = name.substr(cut + 1);
  for (const std::string& s : signal_suffixes_) {
    if (last == s) return true;
  }
  return false;
}

bool CircuitKnowledge::is_unfitted_value(std::string_view value) const {
  // Trailing spaces and asterisks and leading spaces are removed before the exact comparison, so "
  // DNP* " compares as "dnp". A leading '*' stays.
  std::string v = lower(value);
  while (!v.empty() && (v.back() == ' ' || v.back() == '*')) v.pop_back();
  while (!v.empty() && v.front() == ' ') v.erase(v.begin());
  for (const std::string& u : unfitted_values_) {
    if (v == u) return true;
  }
  return false;
}

const KeywordRule* CircuitKnowledge::first_match(const std::vector<KeywordRule>& list,
                                                 std::string_view reference,
                                                 std::string_view lib_id, std::string_view value) {
  const std::string lib = lower(lib_id);
  const std::string val = lower(value);
  const std::string letters = reference_letters(reference);
  // Rules are tried in list order. Within a rule, an exact prefix match on the reference letters
  // counts first, then library id substrings (skipped when the id is empty), then value
  // substrings. The first rule with any hit wins, so "MH3" matches a rule with prefix "MH"
  // whatever its library id.
  for (const KeywordRule& rule : list) {
    for (const std::string& p : rule.prefix) {
      if (letters == p) return &rule;
    }
    for (const std::string& w : rule.lib_id) {
      if (lib.empty()) continue;
      // "^motor:" names a library ("Motor:"), not "Driver_Motor:".
      if (w.starts_with('^') ? lib.starts_with(std::string_view(w).substr(1))
                             : lib.find(w) != std::string::npos)
        return &rule;
    }
    for (const std::string& w : rule.value) {
      if (!val.empty() && val.find(w) != std::string::npos) return &rule;
    }
  }
  return nullptr;
}

const KeywordRule* CircuitKnowledge::non_component(std::string_view reference,
                                                   std::string_view lib_id,
                                                   std::string_view value) const {
  return first_match(non_components_, reference, lib_id, value);
}

const KeywordRule* CircuitKnowledge::hand_fitted(std::string_view reference,
                                                 std::string_view lib_id,
                                                 std::string_view value) const {
  return first_match(hand_fitted_, reference, lib_id, value);
}

const std::string* CircuitKnowledge::pad_footprint_reason(std::string_view footprint) const {
  const std::string print = lower(footprint);
  for (const std::string& w : pad_footprints_) {
    // Every listed word leads to the same English reason; an empty word list never gives one.
    if (print.find(w) != std::string::npos) return &pad_reason_en_;
  }
  return nullptr;
}

std::string CircuitKnowledge::ic_family(std::string_view lib_id, std::string_view value) const {
  // An empty reference is passed, so the family rests on the library id and value.
  const KeywordRule* rule = first_match(ic_families_, {}, lib_id, value);
  return rule ? rule->key : std::string();
}

std::string CircuitKnowledge::part_family(std::string_view reference, std::string_view lib_id,
                                          std::string_view value) const {
  const KeywordRule* rule = first_match(part_families_, reference, lib_id, value);
  return rule ? rule->key : std::string();
}

const std::string* CircuitKnowledge::function_text(std::string_view kind_key,
                                                   std::string_view language) const {
  auto it = functions_.find(kind_key);
  if (it == functions_.end()) return nullptr;
  // Any language other than "ja" gets the English text.
  return language == "ja" ? &it->second.second : &it->second.first;
}

ModeClass CircuitKnowledge::mode_class(std::string_view english_mode,
                                       std::string_view kind_key) const {
  const std::string mode = lower(english_mode);
  // The family is the kind key up to its first '.', so "decoupling.reference" gives "decoupling".
  // Rules with a kinds list apply only when it names that family. With no match, the mode counts
  // as Drift.
  const std::string_view family = kind_key.substr(0, kind_key.find('.'));
  for (const ModeClassRule& rule : mode_classes_) {
    if (!rule.kinds.empty() &&
        std::find(rule.kinds.begin(), rule.kinds.end(), family) == rule.kinds.end())
      continue;
    if (mode.find(rule.contains) != std::string::npos) return rule.cls;
  }
  return ModeClass::Drift;
}

const EffectTemplate* CircuitKnowledge::exact_effect(std::string_view kind_key,
                                                     ModeClass mode) const {
  // No fallback and no class substitution: only the key "kind/class" itself, for example
  // "decoupling/short".
  auto it = effects_.find(std::string(kind_key) + "/" + std::string(to_key(mode)));
  return it == effects_.end() ? nullptr : &it->second;
}

const EffectTemplate* CircuitKnowledge::effect(std::string_view kind_key, ModeClass mode) const {
  std::string kind(kind_key);
  // This tries at most four kinds along the fallback chain, for example "x.y/short", then
  // "x/short", then "component/short" when fallbacks map x.y to x and x to component. The depth
  // limit also ends a chain that loops back on itself.
  for (int depth = 0; depth < 4 && !kind.empty(); ++depth) {
    const std::string key = kind + "/" + std::string(to_key(mode));
    if (auto it = effects_.find(key); it != effects_.end()) return &it->second;
    auto next = fallbacks_.find(kind);
    if (next == fallbacks_.end()) break;
    kind = next->second;
  }
  // Intermittent modes read as the open of the same function; a lost
  // protection as a drift when the kind has no template of its own; anything
  // else as the general component's effect.
  if (mode == ModeClass::Intermittent) return effect(kind_key, ModeClass::Open);
  if (mode == ModeClass::ProtectionLost) return effect(kind_key, ModeClass::Drift);
  if (kind_key != "component") return effect("component", mode);
  return nullptr;
}

}  // namespace ondrava::circuit
