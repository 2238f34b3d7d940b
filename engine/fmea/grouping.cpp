/*
 * Merges the DFMEA rows of identical parts into one set of rows that names every member.
 * sibling_view finds parts that agree in type, value, footprint and function record apart from
 * pins and lines, and gives each set a shared record with the differing pins or lines merged into
 * one "either of" text. share_structure_texts uses those sets to give all their rows the same
 * structure cells. group_identical_parts partitions parts by repeated refinement, comparing row
 * texts with references abstracted. It then emits one row set per class of two or more, with
 * merged references and a raised occurrence. GroupingKnowledge holds the texts and occurrence
 * steps and is cached per data folder.
 */
#include "engine/fmea/grouping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/exceptions.h"
#include "engine/fmea/symbol_values.h"
#include "engine/text.h"

namespace ondrava {

namespace {

// Read cap for the grouping file, 1 << 20 bytes, passed to read_utf8_file in load.
constexpr std::size_t kMaxGroupingFileBytes = 1 << 20;

// Every cell of a row but its reference list, in column order. A field added
// to DFMEARow belongs here too, or rows differing in it would be grouped.
template <class Row, class F>
void for_each_text(Row& row, F&& f) {
  // The order must stay fixed: group_identical_parts stores each row's cells in this order and
  // later finds them again as row index times cells_per_row() plus position.
  for (auto* text : {&row.higher_level_element,
                     &row.focus_element,
                     &row.lower_level_element,
                     &row.component_role,
                     &row.function_higher,
                     &row.function_focus,
                     &row.function_lower,
                     &row.failure_effect,
                     &row.failure_effect_local,
                     &row.failure_effect_next_higher,
                     &row.failure_effect_end,
                     &row.failure_mode,
                     &row.failure_cause,
                     &row.prevention_control,
                     &row.detection_control,
                     &row.severity_why,
                     &row.occurrence_why,
                     &row.detection_why,
                     &row.action_priority,
                     &row.recommended_action,
                     &row.responsible_person,
                     &row.target_date,
                     &row.status,
                     &row.action_taken,
                     &row.evidence_source,
                     &row.confidence,
                     &row.safety_relevance,
                     &row.special_characteristics,
                     &row.review_status}) {
    f(*text);
  }
}

// The texts of a row and one cell for its numbers.
std::size_t cells_per_row() {
  // A default row serves only for counting; the template accepts a const row because the lambda
  // takes a const string.
  const DFMEARow row;
  std::size_t n = 0;
  for_each_text(row, [&](const std::string&) { ++n; });
  // The extra cell is the numbers_of text that group_identical_parts appends after each row's
  // texts.
  return n + 1;
}

// Ratings as one text, so rows differing in any rating never match. For example, S 7, O 3, D 5
// with no revised values gives "7/3/5/-/-/-/-".
std::string numbers_of(const DFMEARow& row) {
  auto opt = [](const std::optional<int>& v) { return v ? std::to_string(*v) : std::string("-"); };
  return std::to_string(row.severity) + "/" + std::to_string(row.occurrence) + "/" +
         std::to_string(row.detection) + "/" + opt(row.revised_severity) + "/" +
         opt(row.revised_occurrence) + "/" + opt(row.revised_detection) + "/" +
         (row.revised_ap ? *row.revised_ap : std::string("-"));
}

// ASCII letters, digits and underscore only: any other byte, including each byte of a Japanese
// character, ends a token, so a reference written inside Japanese text is still found.
bool token_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A text cut into literal stretches and references of analysed parts.
struct Piece {
  std::string_view text;
  int part = -1;  // index of the referenced part, or -1 for literal text
};

// The analysed parts by reference. Most words of a row are no reference: the
// bytes references begin with and their longest length turn those away before
// a hash is made.
class PartIndex {
 public:
  // emplace keeps the first part added for a duplicate reference. Keys are views into the caller's
  // strings, which must outlive the index.
  void add(std::string_view reference, int part) {
    by_reference_.emplace(reference, part);
    // An empty reference is stored but leaves the first-byte table and longest length alone.
    if (reference.empty()) return;
    first_[static_cast<unsigned char>(reference.front())] = true;
    longest_ = std::max(longest_, reference.size());
  }
  // The part's index, or -1.
  int find(std::string_view word) const {
    // Cheap rejection. With longest_ 4 (say "R100"), a word such as "capacitor" of 9 bytes is
    // refused before any hash is computed; so is any word whose first byte starts no reference.
    if (!word.empty() &&
        (word.size() > longest_ || !first_[static_cast<unsigned char>(word.front())])) {
      return -1;
    }
    const auto it = by_reference_.find(word);
    return it == by_reference_.end() ? -1 : it->second;
  }

 private:
  std::unordered_map<std::string_view, int> by_reference_;
  std::array<bool, 256> first_{};
  std::size_t longest_ = 0;
};

// Only whole tokens match: "U40" never yields "U4". For example, "Pull-up for U4 pin 3" with U4
// indexed gives "Pull-up for ", "U4" and " pin 3". The pieces are views into `text`, so it must
// not change while they are used.
std::vector<Piece> pieces_of(std::string_view text, const PartIndex& index) {
  std::vector<Piece> out;
  std::size_t literal = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!token_char(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && token_char(text[end])) ++end;
    if (const int part = index.find(text.substr(i, end - i)); part >= 0) {
      // Literal text since the previous reference is flushed before the reference piece.
      if (i > literal) out.push_back({text.substr(literal, i - literal), -1});
      out.push_back({text.substr(i, end - i), part});
      literal = end;
    }
    i = end;
  }
  // Trailing literal text. An empty text gives no pieces at all.
  if (literal < text.size()) out.push_back({text.substr(literal), -1});
  return out;
}

// An empty `from` would never advance, so it is refused.
void replace_all_in(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

std::string fill(std::string text, std::string_view key, std::string_view value) {
  replace_all_in(text, key, value);
  return text;
}

struct Natural {
  std::string letters;
  long long number = -1;
  std::string rest;
};

// Splits a reference for natural ordering: "R12a" gives letters "R", number 12, rest "a"; "C"
// gives number -1; "1DIR" gives empty letters, number 1, rest "DIR".
Natural natural_of(std::string_view ref) {
  Natural n;
  std::size_t i = 0;
  while (i < ref.size() && !(ref[i] >= '0' && ref[i] <= '9')) n.letters.push_back(ref[i++]);
  std::size_t digits = i;
  // At most 15 digits are read, which keeps std::stoll in range; further digits fall into `rest`.
  while (digits < ref.size() && ref[digits] >= '0' && ref[digits] <= '9' && digits - i < 15) {
    ++digits;
  }
  if (digits > i) n.number = std::stoll(std::string(ref.substr(i, digits - i)));
  n.rest = std::string(ref.substr(digits));
  return n;
}

// Everything the function record says about a part, with references replaced
// as in the rows.
template <class Map>
std::string record_signature(const circuit::FunctionRecord* f, const PartIndex& index, Map&& map) {
  // Parts without a record all give "-", so they can still match each other.
  if (!f) return "-";
  // Fields are joined by the unit separator byte so adjacent fields cannot run together into the
  // same text.
  std::string out(circuit::to_key(f->kind));
  out += '\x1f' + f->variant + '\x1f' + f->served_pins + '\x1f';
  for (const std::string* text : {&f->served, &f->block}) {
    for (const Piece& p : pieces_of(*text, index)) {
      // References go through `map`, so in group_identical_parts a text naming the part itself or
      // a part of a shared class reads the same for every member.
      out += p.part < 0 ? std::string(p.text) : map(p.part);
    }
    out += '\x1f';
  }
  // The victims as a set: their order ("most direct first") names no difference
  // the rows do not already show.
  std::vector<std::string> victims;
  // Victims are looked up whole rather than cut into pieces; a victim that is no analysed part
  // stays as written.
  for (const std::string& victim : f->victims) {
    const int part = index.find(victim);
    victims.push_back(part < 0 ? victim : map(part));
  }
  std::sort(victims.begin(), victims.end());
  for (const std::string& victim : victims) out += victim + ",";
  return out;
}

// "VCCA, 1DIR" as its pins.
std::vector<std::string> pins_of(std::string_view pins) {
  // Splits only at ", ", trims spaces and drops blanks: "VCCA, 1DIR" gives {"VCCA", "1DIR"}.
  std::vector<std::string> out;
  while (!pins.empty()) {
    const std::size_t comma = pins.find(", ");
    std::string_view pin = pins.substr(0, comma);
    while (!pin.empty() && pin.front() == ' ') pin.remove_prefix(1);
    while (!pin.empty() && pin.back() == ' ') pin.remove_suffix(1);
    if (!pin.empty()) out.emplace_back(pin);
    if (comma == std::string_view::npos) break;
    pins.remove_prefix(comma + 2);
  }
  return out;
}

// "SCL or SDA"; a long list as "one of 20 pins (A, B, C, …)" (`many`).
std::string either_of(std::vector<std::string> pins, const GroupingKnowledge::Texts& t,
                      const std::string& many) {
  // Natural sort and deduplication first, so the list reads the same for every member order.
  std::sort(pins.begin(), pins.end(),
            [](const std::string& a, const std::string& b) { return reference_less(a, b); });
  pins.erase(std::unique(pins.begin(), pins.end()), pins.end());
  // None gives an empty text, one gives that pin alone.
  if (pins.size() < 2) return pins.empty() ? std::string() : pins.front();
  auto joined = [&](std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += (i ? t.pin_separator : "") + pins[i];
    return out;
  };
  // Up to pins_listed names, all but the last are joined by pin_separator into {list}, with the
  // last in {last}.
  if (pins.size() <= t.pins_listed) {
    return fill(fill(t.pins_either, "{list}", joined(pins.size() - 1)), "{last}", pins.back());
  }
  // A longer list gives the count and only the first pins_listed - 1 names; load keeps pins_listed
  // at 2 or more, so at least one name is listed.
  return fill(fill(many, "{count}", std::to_string(pins.size())), "{list}",
              joined(t.pins_listed - 1));
}

// Everything a record says but its pins, for finding parts that differ in them alone.
std::string record_without_pins(const circuit::FunctionRecord& f, bool rail_is_line,
                                bool output_is_line) {
  // Rails flagged as lines are replaced by one marker, so parts that differ only in which line
  // they sit on share a key. Unlike record_signature, victims keep their order here.
  std::string out(circuit::to_key(f.kind));
  const std::string line = "\x02line";
  for (const std::string* text :
       {&f.variant, &f.served, &f.served_value, rail_is_line ? &line : &f.rail, &f.rail_source,
        output_is_line ? &line : &f.output_rail, &f.block}) {
    out += '\x1f' + *text;
  }
  out += '\x1f';
  // The three flags as fixed letters, so parts that differ in any flag are kept apart.
  out += f.switched ? 's' : '-';
  out += f.driven ? 'd' : '-';
  out += f.redundant ? 'r' : '-';
  for (const auto* list : {&f.victims, &f.rail_loads}) {
    out += '\x1f';
    for (const std::string& ref : *list) out += ref + ',';
  }
  return out;
}

// Removes the bracket pairs left when an empty value fills a template; " ()" is tried before "()"
// so the leading space goes too.
std::string without_empty_brackets(std::string text) {
  for (std::string_view empty :
       {std::string_view(" ()"), std::string_view("（）"), std::string_view("()")}) {
    replace_all_in(text, empty, "");
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

// The merged record when the reference belongs to a set whose pins or lines were merged, otherwise
// the caller's own record, which may be null.
const circuit::FunctionRecord* SiblingView::record(const std::string& reference,
                                                   const circuit::FunctionRecord* own) const {
  auto it = records.find(reference);
  return it == records.end() ? own : &it->second;
}

SiblingView sibling_view(const std::vector<SiblingInput>& parts, const GroupingKnowledge& knowledge,
                         std::string_view language) {
  SiblingView view;
  const GroupingKnowledge::Texts& texts = knowledge.texts(language);
  std::map<std::string, std::vector<std::size_t>> sets;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const circuit::FunctionRecord* f = parts[p].function;
    // Parts without a record, or with an Unknown kind, join no set.
    if (!f || f->kind == circuit::FunctionKind::Unknown) continue;
    // The value is normalised, so "4k7" and "4.7k" fall together. The std::map keeps the set ids
    // in key order, so they do not depend on part order.
    sets[parts[p].type_name + '\x1e' + normalised_value(parts[p].value) + '\x1e' +
         parts[p].footprint + '\x1e' +
         record_without_pins(*f, parts[p].rail_is_line, parts[p].output_is_line)]
        .push_back(p);
  }
  int id = 0;
  for (const auto& [key, members] : sets) {
    if (members.size() < 2) continue;
    std::vector<std::string> pins, lines, outputs;
    bool pins_differ = false, lines_differ = false, outputs_differ = false;
    const circuit::FunctionRecord& first = *parts[members.front()].function;
    for (std::size_t m : members) {
      const circuit::FunctionRecord& f = *parts[m].function;
      // Each flag records whether any member differs from the first; every member's pins and lines
      // are collected either way.
      pins_differ = pins_differ || f.served_pins != first.served_pins;
      lines_differ = lines_differ || f.rail != first.rail;
      for (std::string& pin : pins_of(f.served_pins)) pins.push_back(std::move(pin));
      lines.push_back(f.rail);
      outputs_differ = outputs_differ || f.output_rail != first.output_rail;
      outputs.push_back(f.output_rail);
    }
    // A part between two lines is named by both: a long list of each would
    // no longer say which line runs to which, nor would any list for links,
    // which join two given nets and nothing else ("links A or B to C or D").
    if (outputs_differ &&
        (members.size() > texts.pins_listed || first.kind == circuit::FunctionKind::Link))
      continue;
    // Every kept set gets an id, even when nothing differs; share_structure_texts relies on set_of
    // for all of them.
    for (std::size_t m : members) view.set_of[parts[m].reference] = id;
    ++id;
    // Merged records are written only where something differs, and only the differing fields are
    // replaced. For example, pull-ups on SCL and SDA of one IC get served_pins reading as either
    // of the two.
    if (!pins_differ && !lines_differ && !outputs_differ) continue;
    const std::string merged_pins = either_of(std::move(pins), texts, texts.pins_many);
    const std::string merged_lines = either_of(std::move(lines), texts, texts.lines_many);
    const std::string merged_outputs = either_of(std::move(outputs), texts, texts.lines_many);
    for (std::size_t m : members) {
      circuit::FunctionRecord record = *parts[m].function;
      if (pins_differ) record.served_pins = merged_pins;
      if (lines_differ) record.rail = merged_lines;
      if (outputs_differ) record.output_rail = merged_outputs;
      view.records[parts[m].reference] = std::move(record);
    }
  }
  return view;
}

void share_structure_texts(std::vector<DFMEARow>& rows, const std::vector<GroupingPart>& parts,
                           const SiblingView& view, const GroupingKnowledge& knowledge,
                           const SymbolValues& symbols, std::string_view language) {
  const GroupingKnowledge::Texts& texts = knowledge.texts(language);
  std::map<int, std::vector<std::size_t>> sets;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    auto it = view.set_of.find(parts[p].reference);
    // Only members with rows, a record and a row range inside `rows` take part.
    if (it == view.set_of.end() || parts[p].row_count == 0 || !parts[p].function) continue;
    if (parts[p].first_row + parts[p].row_count > rows.size()) continue;
    sets[it->second].push_back(p);
  }
  for (const auto& [id, members] : sets) {
    if (members.size() < 2) continue;
    // The first member's record builds the texts for the whole set: served part first, else rail,
    // else victims.
    const circuit::FunctionRecord& f = *parts[members.front()].function;
    std::string higher, lower;
    if (!f.served.empty()) {
      // A symbol's library name as the served part's value reads as what the
      // part is in Japanese, or drops out with its bracket.
      const std::string served_value = symbols.in_sentence(f.served_value, language);
      higher = fill(
          fill(fill(texts.higher_served, "{served}", f.served), "{served_value}", served_value),
          "{pins}", f.served_pins);
      // Without a value, the bracket that would have held it is removed as well.
      if (served_value.empty()) {
        higher = fill(fill(higher, "（）", ""), " ()", "");
      }
      lower = fill(fill(texts.lower_served, "{served}", f.served), "{pins}", f.served_pins);
    } else if (!f.rail.empty()) {
      higher = f.rail;
      lower = fill(texts.lower_rail, "{rail}", f.rail);
    } else if (!f.victims.empty()) {
      // A push button on an input of U4: what it acts on is all there is to name.
      higher = circuit::list_references(f.victims);
      lower = fill(fill(texts.lower_served, "{served}", higher), "{pins}", "");
    } else {
      continue;
    }
    higher = without_empty_brackets(std::move(higher));
    lower = without_empty_brackets(std::move(lower));
    // Pointers to members let the same loop handle the higher and the lower structure cell.
    for (auto [cell, text] : {std::pair{&DFMEARow::higher_level_element, &higher},
                              std::pair{&DFMEARow::lower_level_element, &lower}}) {
      const std::string& model = rows[parts[members.front()].first_row].*cell;
      bool differ = false;
      for (std::size_t m : members) {
        const GroupingPart& part = parts[m];
        for (std::size_t r = part.first_row; r < part.first_row + part.row_count; ++r) {
          // Rows that already agree with the first member's first row are left untouched; one
          // difference anywhere overwrites the cell in every row of every member.
          differ = differ || rows[r].*cell != model;
        }
      }
      if (!differ) continue;
      for (std::size_t m : members) {
        const GroupingPart& part = parts[m];
        for (std::size_t r = part.first_row; r < part.first_row + part.row_count; ++r) {
          rows[r].*cell = *text;
        }
      }
    }
  }
}

// The largest raise among the steps whose min_parts is reached, or 0. With steps {3 gives 1, 10
// gives 2}: 2 parts give 0, 5 give 1, 12 give 2.
int GroupingKnowledge::occurrence_raise(std::size_t parts) const {
  int raise = 0;
  for (const Step& step : occurrence_steps) {
    if (parts >= step.min_parts) raise = std::max(raise, step.raise);
  }
  return raise;
}

GroupingKnowledge GroupingKnowledge::load(const std::filesystem::path& file) {
  GroupingKnowledge k;
  try {
    const nlohmann::json doc = nlohmann::json::parse(read_utf8_file(file, kMaxGroupingFileBytes));
    for (const nlohmann::json& step : doc.at("occurrence_steps")) {
      k.occurrence_steps.push_back(
          {step.at("min_parts").get<std::size_t>(), step.at("raise").get<int>()});
    }
    // Sorted by min_parts; occurrence_raise takes the maximum, so this order does not change its
    // result.
    std::sort(k.occurrence_steps.begin(), k.occurrence_steps.end(),
              [](const Step& a, const Step& b) { return a.min_parts < b.min_parts; });
    // Both languages are required; any missing key or wrong type throws a json exception, which
    // becomes a ProcessingError below.
    for (auto [language, texts] : {std::pair{"en", &k.en}, std::pair{"ja", &k.ja}}) {
      const nlohmann::json& t = doc.at("texts").at(language);
      texts->shared = t.at("shared").get<std::string>();
      texts->raised = t.at("raised").get<std::string>();
      texts->each_serving = t.at("each_serving").get<std::string>();
      texts->pin_separator = t.at("pin_separator").get<std::string>();
      texts->pins_either = t.at("pins_either").get<std::string>();
      texts->pins_many = t.at("pins_many").get<std::string>();
      texts->lines_many = t.at("lines_many").get<std::string>();
      // pins_listed is read from the top level, so both languages share it; values below 2 are
      // raised to 2.
      texts->pins_listed = std::max<std::size_t>(2, doc.at("pins_listed").get<std::size_t>());
      texts->higher_served = t.at("higher_served").get<std::string>();
      texts->lower_served = t.at("lower_served").get<std::string>();
      texts->lower_rail = t.at("lower_rail").get<std::string>();
    }
  } catch (const nlohmann::json::exception& e) {
    throw ProcessingError("Malformed identical-parts grouping file: " + file.string(), e.what());
  } catch (const FileReadError& e) {
    throw ProcessingError("Cannot read the identical-parts grouping file: " + file.string(),
                          e.what());
  }
  return k;
}

// One GroupingKnowledge per data folder, keyed by its absolute, lexically normalised path. Entries
// are never dropped.
std::shared_ptr<const GroupingKnowledge> GroupingKnowledge::shared(
    const std::filesystem::path& data_dir) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<const GroupingKnowledge>> cache;
  const std::string key = std::filesystem::absolute(data_dir).lexically_normal().string();
  // Loading happens under the lock, so concurrent first calls for one folder load it once. A
  // failing load throws and caches nothing, so a later call tries again.
  std::lock_guard lock(mutex);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  auto loaded = std::make_shared<const GroupingKnowledge>(
      load(data_dir / "dfmea_grouping" / "identical_parts.json"));
  cache.emplace(key, loaded);
  return loaded;
}

// Makes equal values compare equal: spaces and tabs are removed, and a value not starting with a
// digit (or "." and a digit) is only lowercased.
std::string normalised_value(std::string_view value) {
  std::string v;
  for (char c : value) {
    if (c != ' ' && c != '\t') v.push_back(c);
  }
  std::size_t i = 0;
  auto digit = [&](std::size_t at) { return at < v.size() && v[at] >= '0' && v[at] <= '9'; };
  if (!(digit(0) || (v.size() > 1 && v[0] == '.' && digit(1)))) return to_lower_ascii(v);
  std::string number;
  while (digit(i) || (i < v.size() && v[i] == '.')) number.push_back(v[i++]);
  int exponent = 0;
  bool prefix = false;
  auto take_prefix = [&](std::size_t length, int e) {
    exponent = e;
    prefix = true;
    i += length;
  };
  // One prefix at most. Lowercase "m" is milli and uppercase "M" mega; "meg" in any case is mega.
  if (i < v.size()) {
    const std::string_view rest = std::string_view(v).substr(i);
    if (rest.starts_with("\xC2\xB5") || rest.starts_with("\xCE\xBC")) {
      take_prefix(2, -6);  // micro sign, Greek mu
    } else if (rest.size() >= 3 && to_lower_ascii(rest.substr(0, 3)) == "meg") {
      take_prefix(3, 6);
    } else {
      switch (v[i]) {
        case 'p':
        case 'P':
          take_prefix(1, -12);
          break;
        case 'n':
        case 'N':
          take_prefix(1, -9);
          break;
        case 'u':
        case 'U':
          take_prefix(1, -6);
          break;
        case 'm':
          take_prefix(1, -3);
          break;
        case 'k':
        case 'K':
          take_prefix(1, 3);
          break;
        case 'M':
          take_prefix(1, 6);
          break;
        case 'G':
        case 'g':
          take_prefix(1, 9);
          break;
        case 'R':
        case 'r':
          take_prefix(1, 0);
          break;  // "4R7": R marks the decimal point
        default:
          break;
      }
    }
  }
  // "4k7": the digits after the prefix are the decimals.
  if (prefix && digit(i) && number.find('.') == std::string::npos) {
    number.push_back('.');
    while (digit(i)) number.push_back(v[i++]);
  }
  // At most one unit is stripped from the lowercased rest, the first that matches in list order,
  // so "ohms" is tried before "ohm".
  std::string rest = to_lower_ascii(std::string_view(v).substr(i));
  for (std::string_view unit : {"ohms", "ohm", "\xCE\xA9", "hz", "f", "h", "v", "a", "w"}) {
    if (rest.starts_with(unit)) {
      rest.erase(0, unit.size());
      break;
    }
  }
  double mantissa = 0;
  try {
    mantissa = std::stod(number);
  } catch (const std::exception&) {
    // If the digits and dots cannot be parsed, the lowercased value is used unchanged.
    return to_lower_ascii(v);
  }
  char buf[40];
  // "%.6g" rounds away floating error: "4k7" gives 4.7 times 10^3, printed "4700", the same as
  // "4700" itself. "100nF/50V" gives "1e-07|/50v".
  std::snprintf(buf, sizeof buf, "%.6g", mantissa * std::pow(10.0, exponent));
  return std::string(buf) + (rest.empty() ? "" : "|" + rest);
}

// Natural order: letters, then number, then rest, so "R2" sorts before "R10" and "R" before "R1".
// The final byte comparison breaks remaining ties.
bool reference_less(std::string_view a, std::string_view b) {
  const Natural x = natural_of(a);
  const Natural y = natural_of(b);
  if (x.letters != y.letters) return x.letters < y.letters;
  if (x.number != y.number) return x.number < y.number;
  if (x.rest != y.rest) return x.rest < y.rest;
  return a < b;
}

std::string compact_references(std::vector<std::string> refs) {
  std::sort(refs.begin(), refs.end(),
            [](const std::string& a, const std::string& b) { return reference_less(a, b); });
  refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
  std::string out;
  std::size_t i = 0;
  while (i < refs.size()) {
    const Natural first = natural_of(refs[i]);
    std::size_t j = i;
    // A run only continues through references with the same letters, no suffix, and numbers rising
    // by one.
    if (first.number >= 0 && first.rest.empty()) {
      while (j + 1 < refs.size()) {
        const Natural next = natural_of(refs[j + 1]);
        if (next.letters != first.letters || !next.rest.empty() ||
            next.number != first.number + static_cast<long long>(j + 1 - i)) {
          break;
        }
        ++j;
      }
    }
    if (!out.empty()) out += ", ";
    // Three or more in a run become a range; two stay separate. {"R3", "R1", "R2", "R5", "C1"}
    // gives "C1, R1–R3, R5".
    if (j - i >= 2) {
      out += refs[i] + "\xE2\x80\x93" + refs[j];  // en dash
      i = j + 1;
    } else {
      out += refs[i++];
    }
  }
  return out;
}

GroupedRows group_identical_parts(std::vector<DFMEARow> rows,
                                  const std::vector<GroupingPart>& parts,
                                  const GroupingKnowledge& knowledge, std::string_view language,
                                  const GroupRowRater& rerate) {
  GroupedRows out;
  PartIndex index;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    index.add(parts[p].reference, static_cast<int>(p));
  }

  // Each part's rows as one text per cell, cut at references once.
  struct Cells {
    std::vector<std::string> texts;  // the part's own value in brackets replaced
    std::vector<std::vector<Piece>> pieces;
  };
  std::vector<Cells> cells(parts.size());
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const GroupingPart& part = parts[p];
    // A part whose rows lie outside `rows` keeps empty cells, which gives it a class of its own
    // below.
    if (part.first_row + part.row_count > rows.size()) continue;
    Cells& c = cells[p];
    const std::string own_value = "(" + part.value + ")";
    for (std::size_t r = part.first_row; r < part.first_row + part.row_count; ++r) {
      for_each_text(rows[r], [&](const std::string& text) {
        std::string t = text;
        // The part's own value in brackets becomes a placeholder, so members whose values differ
        // only in spelling still compare equal. It is restored with the first member's value on
        // output.
        if (!part.value.empty()) replace_all_in(t, own_value, "(\x02)");
        c.texts.push_back(std::move(t));
      });
      c.texts.push_back(numbers_of(rows[r]));
    }
    c.pieces.reserve(c.texts.size());
    // Pieces are made only after all of the part's texts are in place, because they view into
    // those strings.
    for (const std::string& t : c.texts) c.pieces.push_back(pieces_of(t, index));
  }

  // Refinement: start from what the parts are, split by what their rows say.
  std::vector<int> cls(parts.size(), 0);
  {
    std::map<std::string, int> ids;
    for (std::size_t p = 0; p < parts.size(); ++p) {
      const GroupingPart& part = parts[p];
      // Starting classes: type, normalised value, footprint and row count. Parts without rows or
      // cells get a key holding their own index, so they are never grouped.
      const std::string key =
          part.type_name + '\x1f' + normalised_value(part.value) + '\x1f' + part.footprint +
          '\x1f' + std::to_string(part.row_count) + '\x1f' +
          (part.row_count == 0 || cells[p].texts.empty() ? "#" + std::to_string(p) : "");
      cls[p] = ids.emplace(key, static_cast<int>(ids.size())).first->second;
    }
    std::size_t count = ids.size();
    // A class of one part stays one: its signature is its class alone. The ids
    // follow the first part of each new class, so the map's order is of no matter.
    std::unordered_map<std::string, int> next_ids;
    std::string sig;
    // Each round splits classes whose members' signatures differ. A signature starts with the
    // current class id, so classes only split, and a round that creates no new class ends the
    // loop. There are at most as many rounds as parts.
    for (;;) {
      std::vector<int> size(count, 0);
      for (int c : cls) ++size[static_cast<std::size_t>(c)];
      next_ids.clear();
      std::vector<int> next(parts.size());
      for (std::size_t p = 0; p < parts.size(); ++p) {
        sig = std::to_string(cls[p]) + '\x1e';
        if (size[static_cast<std::size_t>(cls[p])] == 1) {
          next[p] = next_ids.emplace(sig, static_cast<int>(next_ids.size())).first->second;
          continue;
        }
        // References map to a self marker, to their class tag when that class has more than one
        // member, or to the reference itself. Two pull-ups of U1 and U2 stay together while U1 and
        // U2 share a class, and split in the next round once those two split.
        auto map = [&](int q) {
          if (q == static_cast<int>(p)) return std::string("\x01self");
          const int c = cls[static_cast<std::size_t>(q)];
          return size[static_cast<std::size_t>(c)] > 1 ? "\x01#" + std::to_string(c)
                                                       : std::string(parts[q].reference);
        };
        sig += record_signature(parts[p].function, index, map);
        sig += '\x1e';
        for (const auto& cell : cells[p].pieces) {
          for (const Piece& piece : cell) {
            if (piece.part < 0) {
              sig += piece.text;
            } else {
              sig += map(piece.part);
            }
          }
          sig += '\x1f';
        }
        next[p] = next_ids.emplace(sig, static_cast<int>(next_ids.size())).first->second;
      }
      cls = std::move(next);
      if (next_ids.size() == count) break;
      count = next_ids.size();
    }
  }

  // Members of each class, in natural order; the first one speaks for all.
  std::map<int, std::vector<std::size_t>> members;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    // Only parts that have rows are listed; natural order makes the first reference the one whose
    // rows are copied.
    if (parts[p].row_count > 0 && !cells[p].texts.empty()) members[cls[p]].push_back(p);
  }
  for (auto& [c, list] : members) {
    std::sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) {
      return reference_less(parts[a].reference, parts[b].reference);
    });
  }

  const std::size_t per_row = cells_per_row();
  const GroupingKnowledge::Texts& texts = knowledge.texts(language);
  const std::string sentence_gap = language == "ja" ? "" : " ";
  std::vector<bool> emitted(parts.size(), false);
  // Each row's owning part; rows without an owner pass through unchanged.
  std::vector<int> owner(rows.size(), -1);
  for (std::size_t p = 0; p < parts.size(); ++p) {
    for (std::size_t r = parts[p].first_row;
         r < parts[p].first_row + parts[p].row_count && r < rows.size(); ++r) {
      owner[r] = static_cast<int>(p);
    }
  }

  for (std::size_t r = 0; r < rows.size(); ++r) {
    const int p = owner[r];
    if (p < 0) {
      out.rows.push_back(std::move(rows[r]));
      continue;
    }
    auto found = members.find(cls[static_cast<std::size_t>(p)]);
    // A part left alone in its class keeps its rows, with its own reference added when none is
    // set.
    if (found == members.end() || found->second.size() < 2) {
      if (rows[r].references.empty()) rows[r].references = {parts[p].reference};
      out.rows.push_back(std::move(rows[r]));
      continue;
    }
    const std::vector<std::size_t>& group = found->second;
    // A group's rows are emitted once, at the first row owned by any member; the rows of the other
    // members are dropped.
    if (emitted[group.front()]) continue;  // the group's rows are already out
    emitted[group.front()] = true;

    const GroupingPart& first = parts[group.front()];
    std::vector<std::string> refs;
    for (std::size_t m : group) refs.push_back(parts[m].reference);
    const std::string ref_list = compact_references(refs);

    std::string serving;
    if (first.function) {
      std::vector<std::string> served;
      for (std::size_t m : group) {
        if (parts[m].function && !parts[m].function->served.empty()) {
          served.push_back(parts[m].function->served);
        }
      }
      std::sort(served.begin(), served.end());
      served.erase(std::unique(served.begin(), served.end()), served.end());
      // A "serving" note is added only when the members serve more than one distinct part.
      if (served.size() > 1)
        serving = fill(texts.each_serving, "{served}", compact_references(served));
    }

    const int raise = knowledge.occurrence_raise(group.size());
    std::string shared = fill(texts.shared, "{count}", std::to_string(group.size()));
    shared = fill(shared, "{references}", ref_list);
    if (raise > 0) shared += sentence_gap + fill(texts.raised, "{raise}", std::to_string(raise));

    for (std::size_t k = 0; k < first.row_count; ++k) {
      DFMEARow row = rows[first.first_row + k];
      std::size_t cell = k * per_row;
      // Reference pieces are replaced by the references at the same position in every member: "R1
      // open" and "R2 open" become "R1, R2 open". The index check guards members with fewer
      // pieces.
      for_each_text(row, [&](std::string& text) {
        const std::vector<Piece>& mine = cells[group.front()].pieces[cell];
        std::string rebuilt;
        for (std::size_t i = 0; i < mine.size(); ++i) {
          if (mine[i].part < 0) {
            rebuilt += mine[i].text;
            continue;
          }
          std::vector<std::string> named;
          for (std::size_t m : group) {
            const std::vector<Piece>& theirs = cells[m].pieces[cell];
            if (i < theirs.size()) named.emplace_back(theirs[i].text);
          }
          rebuilt += compact_references(std::move(named));
        }
        text = fill(std::move(rebuilt), "(\x02)", "(" + first.value + ")");
        // The cell index advances past each text; the numbers cell at the end of each row is never
        // visited, and the next row starts at k * per_row.
        ++cell;
      });
      row.focus_element += serving;
      row.references = refs;
      // The raise depends on the group size and is capped at 10.
      row.occurrence = std::min(10, row.occurrence + raise);
      // A space after a Latin text, none after a Japanese full stop.
      const bool after_latin = !row.occurrence_why.empty() &&
                               static_cast<unsigned char>(row.occurrence_why.back()) < 0x80;
      row.occurrence_why += (after_latin ? " " : "") + shared;
      // The caller's rerate runs only when the occurrence actually rose.
      if (raise > 0 && rerate) rerate(row, first);
      out.rows.push_back(std::move(row));
    }
    PartGroup g;
    g.references = refs;
    // Members have rows, so at least one row was emitted; the label is the focus text of the
    // group's last row, including the serving note.
    g.label = out.rows.back().focus_element;
    g.rows = static_cast<int>(first.row_count);
    out.groups.push_back(std::move(g));
  }
  return out;
}

}  // namespace ondrava
