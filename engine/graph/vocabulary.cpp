/*
 * Reads circuit/parts.json into a GraphVocabulary and answers the two lookups made for each net
 * and each part. load opens and parses the file, then from_json checks and copies the ground lists
 * and regulator words, and read_regulator_kinds and read_catalogue_types fill the Lists member.
 * Every malformed member ends in fail, which throws, so a vocabulary that is returned is complete.
 * Ground names are stored upper-cased and words lower-cased, the forms that is_ground_net and
 * names_regulator compare against.
 */
#include "engine/graph/vocabulary.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/exceptions.h"
#include "engine/text.h"

namespace ondrava {

namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& what) {
  throw ProcessingError("Circuit knowledge error: " + what, file.string(),
                        "Check the data folder's circuit files (data/README.md).");
}

// An optional list: an absent or null member gives an empty vector. A member that is present must
// be an array of non-empty strings, each stored upper-cased for the case-folding comparison in
// is_ground_net.
std::vector<std::string> upper_names(const std::filesystem::path& file, const json& node,
                                     std::string_view where) {
  std::vector<std::string> out;
  if (node.is_null()) return out;
  if (!node.is_array()) fail(file, std::string(where) + " must be a list of texts");
  for (const json& item : node) {
    if (!item.is_string() || item.get<std::string>().empty()) {
      fail(file, std::string(where) + " must be a list of texts");
    }
    out.push_back(to_upper_ascii(item.get<std::string>()));
  }
  return out;
}

// Unlike upper_names, this list is required. A missing, non-array or empty member fails, as does
// any empty or non-string item.
std::vector<std::string> lower_words(const std::filesystem::path& file, const json& node,
                                     std::string_view where) {
  std::vector<std::string> out;
  if (!node.is_array() || node.empty()) fail(file, std::string(where) + " must be a list of texts");
  for (const json& item : node) {
    if (!item.is_string() || item.get<std::string>().empty()) {
      fail(file, std::string(where) + " must be a list of texts");
    }
    out.push_back(to_lower_ascii(item.get<std::string>()));
  }
  return out;
}

// A member that must be a non-empty text.
std::string text_of(const std::filesystem::path& file, const json& node, const char* key,
                    std::string_view where) {
  // A non-object entry reads as a missing member, so a bare string in a list of objects fails with
  // this same message.
  const json value = node.is_object() ? node.value(key, json()) : json();
  if (!value.is_string() || value.get<std::string>().empty()) {
    fail(file, std::string(where) + ": every entry needs a " + key);
  }
  return value.get<std::string>();
}

// Takes the member by value and returns it. The range-for loops that call it bind the returned
// temporary, which lives for the whole loop.
json list_of(const std::filesystem::path& file, json node, std::string_view where) {
  if (!node.is_array() || node.empty()) fail(file, std::string(where) + " must be a list");
  return node;
}

void read_regulator_kinds(GraphVocabulary::Lists& v, const json& parts,
                          const std::filesystem::path& file) {
  const json kinds = parts.value("regulator_kinds", json());
  if (!kinds.is_object()) fail(file, "regulator_kinds must be an object");
  // Candidates are required, but the two pin lists may be left out. Each by_word entry needs a
  // kind and at least one word, and entries keep file order because the first matching kind wins.
  v.regulator_candidates =
      lower_words(file, kinds.value("candidates", json()), "regulator_kinds.candidates");
  for (const json& entry :
       list_of(file, kinds.value("by_word", json()), "regulator_kinds.by_word")) {
    v.regulator_kinds.push_back(
        {text_of(file, entry, "kind", "regulator_kinds.by_word"),
         lower_words(file, entry.value("words", json()), "regulator_kinds.by_word words")});
  }
  v.switcher_pins =
      upper_names(file, kinds.value("switcher_pins", json()), "regulator_kinds.switcher_pins");
  v.charge_pump_pins = upper_names(file, kinds.value("charge_pump_pins", json()),
                                   "regulator_kinds.charge_pump_pins");
  for (const json& entry :
       list_of(file, parts.value("regulator_structure", json()), "regulator_structure")) {
    v.regulator_phrases.push_back(
        {text_of(file, entry, "phrase", "regulator_structure"),
         lower_words(file, entry.value("words", json()), "regulator_structure words")});
  }
}

void read_catalogue_types(GraphVocabulary::Lists& v, const json& parts,
                          const std::filesystem::path& file) {
  const json types = parts.value("catalogue_types", json());
  if (!types.is_object()) fail(file, "catalogue_types must be an object");
  for (const json& entry :
       list_of(file, types.value("by_lib_id", json()), "catalogue_types.by_lib_id")) {
    CatalogueTypeWord w;
    w.word = to_lower_ascii(text_of(file, entry, "word", "catalogue_types.by_lib_id"));
    w.type_name = text_of(file, entry, "type", "catalogue_types.by_lib_id");
    // match defaults to "substring". Any other value, including one that is not a string, equals
    // neither accepted text and fails.
    const json match = entry.value("match", json("substring"));
    if (match != "substring" && match != "word") {
      fail(file, "catalogue_types.by_lib_id: match is \"substring\" or \"word\"");
    }
    w.whole_word = match == "word";
    // When present, not_on_ic must be a JSON boolean: the string "true" fails rather than being
    // read as true.
    const json not_on_ic = entry.value("not_on_ic", json(false));
    if (!not_on_ic.is_boolean())
      fail(file, "catalogue_types.by_lib_id: not_on_ic is true or false");
    w.not_on_ic = not_on_ic.get<bool>();
    v.type_words.push_back(std::move(w));
  }
  for (const json& entry :
       list_of(file, types.value("by_reference", json()), "catalogue_types.by_reference")) {
    v.type_prefixes.push_back({text_of(file, entry, "prefix", "catalogue_types.by_reference"),
                               text_of(file, entry, "type", "catalogue_types.by_reference")});
  }
  v.default_type = text_of(file, types, "default", "catalogue_types");
}

}  // namespace

GraphVocabulary GraphVocabulary::from_json(const json& parts, const std::filesystem::path& file) {
  GraphVocabulary v;
  // Exact ground names are required and must name at least one net, but prefix may be absent.
  // Sections are checked in this order, so the first malformed section is the one reported.
  const json ground = parts.value("ground_nets", json());
  if (!ground.is_object()) fail(file, "ground_nets must hold the lists exact and prefix");
  v.ground_exact_ = upper_names(file, ground.value("exact", json()), "ground_nets.exact");
  v.ground_prefix_ = upper_names(file, ground.value("prefix", json()), "ground_nets.prefix");
  if (v.ground_exact_.empty()) fail(file, "ground_nets.exact names no net");

  const json regulators = parts.value("regulators", json());
  if (!regulators.is_array() || regulators.empty()) {
    fail(file, "regulators must be a list of {word, type}");
  }
  for (const json& entry : regulators) {
    if (!entry.is_object() || !entry.value("word", json()).is_string() ||
        !entry.value("type", json()).is_string()) {
      fail(file, "regulators: every entry needs a word and a type");
    }
    RegulatorWord r{to_lower_ascii(entry["word"].get<std::string>()),
                    entry["type"].get<std::string>()};
    // Emptiness is tested after lower-casing. An empty word would be a substring of every text and
    // would make names_regulator true for any part.
    if (r.word.empty() || r.type_name.empty()) {
      fail(file, "regulators: every entry needs a word and a type");
    }
    v.regulators_.push_back(std::move(r));
  }
  read_regulator_kinds(v.lists_, parts, file);
  read_catalogue_types(v.lists_, parts, file);
  return v;
}

GraphVocabulary GraphVocabulary::load(const std::filesystem::path& data_dir) {
  const auto file = data_dir / "circuit" / "parts.json";
  std::ifstream in(file);
  if (!in) fail(file, "cannot read " + file.filename().string());
  // With exceptions off, bad JSON parses to a discarded value, which becomes the same
  // ProcessingError as any other problem. A top-level array or number fails too.
  const json doc = json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    fail(file, file.filename().string() + " is not a JSON object");
  }
  return from_json(doc, file);
}

bool GraphVocabulary::is_ground_net(std::string_view net_name) const {
  std::string_view name = net_name;
  // Only the text after the last slash counts: "/Power/GND" is tested as "GND". A name that ends
  // in a slash becomes empty and matches nothing, because every stored name is non-empty.
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // Called for every net of every part: compared in place, without a copy.
  const auto same_upper = [](std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      // Only ASCII a-z is folded, and only in the net name, since the stored side is already upper
      // case. So "gnd" matches an exact "GND", and with a prefix "AGND", "agnd_2" is ground.
      if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[i]) return false;
    }
    return true;
  };
  for (const std::string& g : ground_exact_) {
    if (same_upper(name, g)) return true;
  }
  for (const std::string& g : ground_prefix_) {
    if (name.size() >= g.size() && same_upper(name.substr(0, g.size()), g)) return true;
  }
  return false;
}

bool GraphVocabulary::names_regulator(std::string_view lower_text) const {
  for (const RegulatorWord& r : regulators_) {
    // The caller must pass lower-case text. A hit is a plain substring, so the word "ldo" matches
    // "ldo_3v3", and the first hit returns.
    if (lower_text.find(r.word) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace ondrava
