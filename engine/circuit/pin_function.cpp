/*
 * Classifies a pin's job from its name, electrical type, part value and library id, using an
 * ordered JSON table of entries with glob patterns. load_file reads the text under a size cap, and
 * from_json validates each entry. It compiles name patterns into one shared NameIndex and keeps
 * part and library-id patterns in each entry's PatternList. classify expands the pin name into
 * candidate forms, marks the entries whose name patterns match, and returns the first marked entry
 * in file order whose type and part filters also accept. Glob rejects most texts with cheap
 * prefix, suffix and length checks before running its full match.
 */
#include "engine/circuit/pin_function.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cctype>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>
#include <utility>

#include "engine/exceptions.h"
#include "engine/text.h"

namespace ondrava::circuit {

namespace {

// Indexed by the numeric value of PinFunction: to_key and pin_function_from_key convert by
// position, so this order must follow the enum's declaration order.
constexpr std::array<std::string_view, 38> kKeys = {
    "unknown",
    "supply_in",
    "supply_out",
    "ground",
    "switch_node",
    "bootstrap",
    "feedback",
    "enable",
    "soft_start",
    "compensation",
    "power_good",
    "current_sense_p",
    "current_sense_n",
    "gate_high",
    "gate_low",
    "over_voltage_sense",
    "under_voltage_sense",
    "reference",
    "clock_in",
    "clock_out",
    "reset",
    "boot_mode",
    "usb_dp",
    "usb_dm",
    "usb_cc",
    "vbus",
    "i2c_sda",
    "i2c_scl",
    "spi",
    "uart",
    "can_h",
    "can_l",
    "debug",
    "analog_in",
    "analog_out",
    "led_drive",
    "gpio",
    "no_connect",
};
// Compilation fails when the key count differs from NoConnect + 1, so a function added after
// NoConnect without a key is caught; two keys swapped in place are not.
static_assert(kKeys.size() == static_cast<std::size_t>(PinFunction::NoConnect) + 1);

// The pin-function file is a few hundred entries; anything far larger is not one.
constexpr std::size_t kMaxTableBytes = std::size_t{4} * 1024 * 1024;
// Glob's constructor rejects longer patterns with std::invalid_argument.
constexpr std::size_t kMaxPatternLength = 64;
constexpr const char* kTableHint =
    "Reinstall the program or restore its data folder; data/README.md describes this file.";

// The cast to unsigned char keeps bytes above 0x7f from reaching std::toupper as negative values,
// which the C library does not allow.
char upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_alnum(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// One compiled glob: `*` any run, `?` one character, `#` one or more digits,
// `[..]` one character of a set, anything else itself (upper case).
class Glob {
 public:
  // Throws std::invalid_argument with the reason on a malformed pattern.
  explicit Glob(std::string_view pattern) {
    if (pattern.empty()) throw std::invalid_argument("empty pattern");
    if (pattern.size() > kMaxPatternLength) {
      throw std::invalid_argument("pattern longer than " + std::to_string(kMaxPatternLength) +
                                  " characters");
    }
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      const char c = pattern[i];
      // Every accepted character is below 128, so each literal and set member fits the 128-bit set
      // and NameIndex's by_first array.
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
        throw std::invalid_argument("pattern holds a character outside printable ASCII");
      }
      Token t;
      if (c == '*') {
        // A run of stars compiles to one Star token, so "A**B" is "A*B"; prepare() counts stars to
        // pick a shape and relies on this.
        if (!tokens_.empty() && tokens_.back().kind == Kind::Star) continue;
        t.kind = Kind::Star;
      } else if (c == '?') {
        t.kind = Kind::One;
      } else if (c == '#') {
        t.kind = Kind::Digits;
      } else if (c == ']') {
        throw std::invalid_argument("']' without '['");
      } else if (c == '[') {
        t.kind = Kind::Set;
        // A set ends at the first ']' after its '['; ']' can never be a set member.
        const std::size_t close = pattern.find(']', i + 1);
        if (close == std::string_view::npos) throw std::invalid_argument("'[' without ']'");
        const std::string_view body = pattern.substr(i + 1, close - i - 1);
        if (body.empty()) throw std::invalid_argument("empty set '[]'");
        for (std::size_t k = 0; k < body.size(); ++k) {
          if (body[k] == '[') throw std::invalid_argument("'[' inside a set");
          // A dash makes a range only with a character on both sides: "[A-C]" sets A, B and C,
          // while "[A-]" holds A and '-'. Bounds are upper-cased first, so "[a-c]" is the same
          // set.
          if (k + 2 < body.size() && body[k + 1] == '-') {
            const char lo = upper(body[k]);
            const char hi = upper(body[k + 2]);
            if (lo > hi) throw std::invalid_argument("reversed range in a set");
            for (int x = lo; x <= hi; ++x) t.set.set(static_cast<std::size_t>(x));
            k += 2;
          } else {
            t.set.set(static_cast<unsigned char>(upper(body[k])));
          }
        }
        // Resumes after the ']'; the loop's ++i then moves to the next character.
        i = close;
      } else {
        t.kind = Kind::Literal;
        t.c = upper(c);
      }
      tokens_.push_back(t);
    }
    prepare();
  }

  bool exact() const { return exact_; }
  // The whole pattern when exact(), else its literal head.
  const std::string& literal() const { return prefix_; }

  // `text` is upper case and at most kMaxPinTextLength characters long.
  bool matches(std::string_view text) const {
    const std::size_t n = text.size();
    // One-character checks first: most texts fail on them.
    if (n < min_length_ || (!prefix_.empty() && text[0] != prefix_[0]) ||
        (!suffix_.empty() && text[n - 1] != suffix_.back())) {
      return false;
    }
    if (exact_) return text == prefix_;
    // With the literal head and tail both present and the length at least min_length_, a one-star
    // pattern has matched. For "A*A", the text "A" passes both affix checks but fails the length
    // check (1 < 2).
    if (n < min_length_ || !text.starts_with(prefix_) || !text.ends_with(suffix_)) return false;
    if (shape_ == Shape::HeadStarTail) return true;
    // A "*X*" pattern has an empty head and tail, so a plain substring search decides it.
    if (shape_ == Shape::StarInnerStar) return text.find(inner_) != std::string_view::npos;
    // General case: cur[i] is true when the tokens so far can consume exactly the first i
    // characters. The arrays assume the text is no longer than kMaxPinTextLength, as upper_bounded
    // ensures.
    std::array<bool, kMaxPinTextLength + 1> cur;
    std::array<bool, kMaxPinTextLength + 1> next;
    std::fill_n(cur.begin(), n + 1, false);
    cur[0] = true;
    for (const Token& t : tokens_) {
      std::fill_n(next.begin(), n + 1, false);
      bool any = false;
      switch (t.kind) {
        // After a star, every position at or beyond a reachable one is reachable.
        case Kind::Star: {
          bool seen = false;
          for (std::size_t i = 0; i <= n; ++i) {
            seen = seen || cur[i];
            next[i] = seen;
          }
          any = seen;
          break;
        }
        // A digit at i-1 extends either a position reachable before this token (the first digit)
        // or one this token already reached (the run). next[0] stays false, so at least one digit
        // is needed: "#" on "12" sets next[1], then next[2].
        case Kind::Digits:
          for (std::size_t i = 1; i <= n; ++i) {
            next[i] = is_digit(text[i - 1]) && (cur[i - 1] || next[i - 1]);
            any = any || next[i];
          }
          break;
        default:
          for (std::size_t i = 0; i < n; ++i) {
            if (cur[i] && accepts(t, text[i])) {
              next[i + 1] = true;
              any = true;
            }
          }
          break;
      }
      // No reachable position means no later token can recover, so matching stops.
      if (!any) return false;
      std::copy_n(next.begin(), n + 1, cur.begin());
    }
    return cur[n];
  }

 private:
  enum class Kind : std::uint8_t { Literal, One, Star, Digits, Set };
  struct Token {
    Kind kind = Kind::Literal;
    char c = 0;
    std::bitset<128> set;
  };
  // Quick checks worked out once: a pattern without wildcards is compared as
  // text; otherwise its literal head and tail and its shortest match length
  // reject most texts before the full match runs.
  void prepare() {
    exact_ = std::all_of(tokens_.begin(), tokens_.end(),
                         [](const Token& t) { return t.kind == Kind::Literal; });
    for (const Token& t : tokens_) {
      if (t.kind != Kind::Literal) break;
      prefix_ += t.c;
    }
    if (exact_) {
      min_length_ = prefix_.size();
      return;
    }
    // The literal tail is collected from the back; exact patterns skip this because prefix_
    // already holds the whole text.
    for (auto it = tokens_.rbegin(); it != tokens_.rend() && it->kind == Kind::Literal; ++it) {
      suffix_.insert(suffix_.begin(), it->c);
    }
    std::size_t stars = 0;
    bool only_literals_and_stars = true;
    for (const Token& t : tokens_) {
      // Each non-star token consumes at least one character (Digits possibly more), so their count
      // is the shortest possible match.
      if (t.kind != Kind::Star) ++min_length_;
      if (t.kind == Kind::Star) ++stars;
      if (t.kind != Kind::Star && t.kind != Kind::Literal) only_literals_and_stars = false;
    }
    // The fast shapes apply only to patterns built of literals and stars; any other token keeps
    // Shape::General.
    if (!only_literals_and_stars) return;
    if (stars == 1) {
      shape_ = Shape::HeadStarTail;  // "VDD*", "*GND", "V*_OUT"
    } else if (stars == 2 && tokens_.front().kind == Kind::Star &&
               tokens_.back().kind == Kind::Star) {
      shape_ = Shape::StarInnerStar;  // "*GND*"
      // Both ends are stars here, so every token in between is a literal.
      for (std::size_t i = 1; i + 1 < tokens_.size(); ++i) inner_ += tokens_[i].c;
    }
  }
  static bool accepts(const Token& t, char c) {
    switch (t.kind) {
      case Kind::Literal:
        return c == t.c;
      case Kind::One:
        return true;
      case Kind::Set:
        // The < 128 test keeps bitset::test in range for text bytes above ASCII, which would
        // otherwise throw std::out_of_range.
        return static_cast<unsigned char>(c) < 128 && t.set.test(static_cast<unsigned char>(c));
      default:
        return false;
    }
  }
  std::vector<Token> tokens_;
  enum class Shape : std::uint8_t { General, HeadStarTail, StarInnerStar };
  bool exact_ = false;
  Shape shape_ = Shape::General;
  std::string inner_;
  std::string prefix_;
  std::string suffix_;
  std::size_t min_length_ = 0;
};

// Patterns of one list: those without wildcards looked up as texts, the
// rest matched one by one.
class PatternList {
 public:
  // Duplicate exact patterns collapse in the set; the Glob constructor's std::invalid_argument
  // passes through to the caller.
  void add(std::string_view pattern) {
    Glob g(pattern);
    if (g.exact()) {
      // Exact texts are stored upper-cased, so matches() finds them only for upper-case input.
      exact_.insert(std::string(g.literal()));
    } else {
      globs_.push_back(std::move(g));
    }
  }
  bool empty() const { return exact_.empty() && globs_.empty(); }
  const std::unordered_set<std::string>& exact() const { return exact_; }
  const std::vector<Glob>& globs() const { return globs_; }
  bool matches(const std::string& text) const {
    return exact_.count(text) > 0 || std::any_of(globs_.begin(), globs_.end(),
                                                 [&](const Glob& g) { return g.matches(text); });
  }

 private:
  std::unordered_set<std::string> exact_;
  std::vector<Glob> globs_;
};

bool any_match(const PatternList& list, const std::string& text) {
  return list.matches(text);
}

// Cuts to kMaxPinTextLength before upper-casing; Glob::matches sizes its arrays on this bound.
std::string upper_bounded(std::string_view s) {
  s = s.substr(0, kMaxPinTextLength);
  std::string out(s);
  for (char& c : out) c = upper(c);
  return out;
}

// Overbar and sub-/superscript markup off: "~{RESET}" -> "RESET", "V_{DD}" -> "VDD".
std::string strip_markup(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // '~', '{' and '}' go everywhere; '_' or '^' goes only directly before '{', so "A_B" keeps its
    // underscore.
    if (c == '~' || c == '{' || c == '}') continue;
    if ((c == '_' || c == '^') && i + 1 < s.size() && s[i + 1] == '{') continue;
    out += c;
  }
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Active-low marks off one token, then upper case: "/RST", "RST#", "nRESET",
// "RESET_N" -> "RST", "RST", "RESET", "RESET".
std::string clean_token(std::string_view t) {
  t = trim(t);
  while (!t.empty() && (t.front() == '/' || t.front() == '!')) t.remove_prefix(1);
  // Trailing '#', '*' and '\'' come off one after another, but at least one character stays, so a
  // lone "#" is kept.
  while (t.size() > 1 && (t.back() == '#' || t.back() == '*' || t.back() == '\'')) {
    t.remove_suffix(1);
  }
  // Only a lower-case 'n' before an upper-case letter is taken off: "nRESET" becomes "RESET",
  // while "NRESET" and two-character names stay.
  if (t.size() > 2 && t[0] == 'n' && std::isupper(static_cast<unsigned char>(t[1]))) {
    t.remove_prefix(1);
  }
  std::string out = upper_bounded(t);
  // "_N" is tested after upper-casing, so "reset_n" is cut as well; three-character names such as
  // "A_N" stay.
  if (out.size() > 3 && out.ends_with("_N")) out.resize(out.size() - 2);
  return out;
}

// "FB1" -> "FB", "GND_3" -> "GND"; empty when there is no trailing number or
// fewer than two characters stay (a ball name such as "E11" is not "E").
std::string without_trailing_number(const std::string& s) {
  // "GND_3": the digit scan stops at the '_' (end 4), which is dropped (end 3), giving "GND".
  // "123" ends at 0 and "E11" at 1, so both give empty.
  std::size_t end = s.size();
  while (end > 0 && is_digit(s[end - 1])) --end;
  if (end == s.size() || end == 0) return {};
  if (s[end - 1] == '_') --end;
  return end < 2 ? std::string() : s.substr(0, end);
}

void add_unique(std::vector<std::string>& v, std::string s) {
  if (std::find(v.begin(), v.end(), s) == v.end()) v.push_back(std::move(s));
}

nlohmann::json::const_iterator member(const nlohmann::json& obj, const char* name) {
  return obj.find(name);
}

}  // namespace

// A glob with a literal head can only match texts that start with that head's first character, so
// the glob sits in that character's bucket. Globs opening with a wildcard or a set are tried for
// every text.
struct PinFunctionTable::NameIndex {
  using Ref = std::pair<std::uint32_t, Glob>;  // entry number, pattern
  std::unordered_map<std::string, std::vector<std::uint32_t>> exact;
  std::array<std::vector<Ref>, 128> by_first;  // patterns opening with this character
  std::vector<Ref> open_first;                 // patterns opening with a wildcard or a set

  // Marks the entries with a name pattern that matches `text`.
  void mark(const std::string& text, std::vector<std::uint8_t>& hit) const {
    // Several entries may list the same exact text, so each text maps to a list of entry numbers.
    if (const auto it = exact.find(text); it != exact.end()) {
      for (std::uint32_t i : it->second) hit[i] = 1;
    }
    const auto test = [&](const std::vector<Ref>& refs) {
      for (const auto& [i, glob] : refs) {
        // Entries already marked skip the glob test.
        if (!hit[i] && glob.matches(text)) hit[i] = 1;
      }
    };
    // Candidates and literal heads are both upper case, so the bucket for text[0] holds every glob
    // that can match; the < 128 test keeps the index inside the array.
    if (!text.empty() && static_cast<unsigned char>(text[0]) < 128) {
      test(by_first[static_cast<unsigned char>(text[0])]);
    }
    test(open_first);
  }
};

struct PinFunctionTable::Entry {
  PinFunction function = PinFunction::Unknown;
  std::vector<PinType> types;  // empty: any
  PatternList parts;
  PatternList lib_ids;
};

const std::vector<PinFunction>& all_pin_functions() {
  static const std::vector<PinFunction> all = [] {
    std::vector<PinFunction> v;
    for (std::size_t i = 0; i < kKeys.size(); ++i) v.push_back(static_cast<PinFunction>(i));
    return v;
  }();
  return all;
}

std::string_view to_key(PinFunction f) {
  const auto i = static_cast<std::size_t>(f);
  // Values outside the key table map to "unknown".
  return i < kKeys.size() ? kKeys[i] : kKeys[0];
}

std::optional<PinFunction> pin_function_from_key(std::string_view key) {
  // Comparison is exact and case-sensitive.
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (kKeys[i] == key) return static_cast<PinFunction>(i);
  }
  return std::nullopt;
}

std::vector<std::string> pin_name_candidates(std::string_view pin_name) {
  std::vector<std::string> out;
  // Cut to twice the bound before markup goes, since stripping shortens the text; clean_token cuts
  // again to the bound.
  const std::string plain = strip_markup(pin_name.substr(0, kMaxPinTextLength * 2));
  const std::string whole = clean_token(plain);
  if (!whole.empty()) out.push_back(whole);
  // Parts of a combined name: split at / ( ) , ; | and blanks, and at a dash
  // between two letters or digits ("PH0-OSC_IN", but not "VREF-" or "IN-").
  std::size_t start = 0;
  // i == plain.size() is the final cut that flushes the last part.
  for (std::size_t i = 0; i <= plain.size(); ++i) {
    bool cut = i == plain.size();
    if (!cut) {
      const char c = plain[i];
      cut = c == '/' || c == '(' || c == ')' || c == ',' || c == ';' || c == '|' || c == ' ' ||
            c == '\t' ||
            (c == '-' && i > 0 && i + 1 < plain.size() && is_alnum(plain[i - 1]) &&
             is_alnum(plain[i + 1]));
    }
    if (!cut) continue;
    // A span covering the whole name is skipped, since `whole` already holds it.
    if (i > start && !(start == 0 && i == plain.size())) {
      // A single letter of a combined name ("CS_A/G", "D/C") says too little.
      std::string part = clean_token(std::string_view(plain).substr(start, i - start));
      // add_unique drops a part equal to the whole name or to an earlier part: "PA13/SWDIO" gives
      // "PA13/SWDIO", "PA13", "SWDIO".
      if (part.size() > 1) add_unique(out, std::move(part));
    }
    start = i + 1;
  }
  return out;
}

// Defined here, where Entry and NameIndex are complete. A copy copies entries_ and shares the
// immutable names_ index.
PinFunctionTable::PinFunctionTable() = default;
PinFunctionTable::~PinFunctionTable() = default;
PinFunctionTable::PinFunctionTable(const PinFunctionTable&) = default;
PinFunctionTable::PinFunctionTable(PinFunctionTable&&) noexcept = default;
PinFunctionTable& PinFunctionTable::operator=(const PinFunctionTable&) = default;
PinFunctionTable& PinFunctionTable::operator=(PinFunctionTable&&) noexcept = default;

std::size_t PinFunctionTable::size() const {
  return entries_.size();
}

PinFunctionTable PinFunctionTable::load(const std::filesystem::path& data_dir) {
  return load_file(data_dir / "circuit" / "pin_functions.json");
}

PinFunctionTable PinFunctionTable::load_file(const std::filesystem::path& path) {
  const std::string file = path.string();
  std::string text;
  try {
    // Any read failure, including a file over kMaxTableBytes, becomes a ProcessingError naming the
    // file.
    text = read_utf8_file(path, kMaxTableBytes);
  } catch (const std::exception& e) {
    throw ProcessingError("Cannot read the pin-function table " + file, e.what(), kTableHint);
  }
  return from_json(text, file);
}

PinFunctionTable PinFunctionTable::from_json(std::string_view text, const std::string& file) {
  const std::string hint = kTableHint;
  // Parsing without exceptions returns a discarded value for invalid JSON.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    throw ProcessingError("The pin-function table " + file + " is not valid JSON", {}, hint);
  }
  // Each use of fail ends the load by throwing, so the checks after a failed one never run.
  const auto fail = [&](const std::string& where, const std::string& why) {
    throw ProcessingError("The pin-function table " + file + " has a bad " + where + ": " + why, {},
                          hint);
  };
  if (!doc.is_object()) fail("document", "not a JSON object");
  const auto entries_it = member(doc, "entries");
  if (entries_it == doc.end() || !entries_it->is_array()) {
    fail("document", "no \"entries\" array");
  }

  PinFunctionTable table;
  auto index = std::make_shared<NameIndex>();
  std::size_t count = 0;
  for (const nlohmann::json& obj : *entries_it) {
    ++count;
    std::string where = "entry " + std::to_string(count);
    if (!obj.is_object()) fail(where, "not a JSON object");
    const auto fn_it = member(obj, "function");
    if (fn_it == obj.end() || !fn_it->is_string()) fail(where, "no \"function\" text");
    const std::string fn_key = fn_it->get<std::string>();
    where += " (" + fn_key + ")";
    const std::optional<PinFunction> fn = pin_function_from_key(fn_key);
    if (!fn) fail(where, "unknown function \"" + fn_key + "\"");
    // Any member outside the listed set rejects the entry, so a misspelled key is reported rather
    // than ignored.
    for (const auto& [key, value] : obj.items()) {
      if (key != "function" && key != "names" && key != "types" && key != "parts" &&
          key != "lib_ids" && key != "source" && key != "note") {
        fail(where, "unknown member \"" + key + "\"");
      }
    }
    if (const auto note_it = member(obj, "note"); note_it != obj.end() && !note_it->is_string()) {
      fail(where, "\"note\" is not a text");
    }
    const auto source_it = member(obj, "source");
    if (source_it == obj.end() || !source_it->is_string() ||
        source_it->get_ref<const std::string&>().empty()) {
      fail(where, "no \"source\" text");
    }
    Entry entry;
    entry.function = *fn;
    // A present list must be a non-empty array of text patterns; an absent one is an error only
    // when `required`.
    const auto read_globs = [&](const char* name, PatternList& into, bool required) {
      const auto it = member(obj, name);
      if (it == obj.end()) {
        if (required) fail(where, std::string("no \"") + name + "\" list");
        return;
      }
      if (!it->is_array() || it->empty()) {
        fail(where, std::string("\"") + name + "\" is not a list of patterns");
      }
      for (const nlohmann::json& p : *it) {
        if (!p.is_string()) fail(where, std::string("\"") + name + "\" holds a non-text item");
        const std::string& pattern = p.get_ref<const std::string&>();
        try {
          into.add(pattern);
        } catch (const std::invalid_argument& e) {
          fail(where, "pattern \"" + pattern + "\" in \"" + name + "\": " + e.what());
        }
      }
    };
    PatternList names;
    read_globs("names", names, true);
    // The number the entry will get once pushed at the end of this iteration, which keeps the
    // index aligned with entries_.
    const auto number = static_cast<std::uint32_t>(table.entries_.size());
    for (const std::string& exact : names.exact()) index->exact[exact].push_back(number);
    for (const Glob& g : names.globs()) {
      // 0 marks a pattern with no literal head, which goes to open_first.
      const unsigned char first =
          static_cast<unsigned char>(g.literal().empty() ? 0 : g.literal()[0]);
      if (first == 0 || first >= 128) {
        index->open_first.emplace_back(number, g);
      } else {
        index->by_first[first].emplace_back(number, g);
      }
    }
    read_globs("parts", entry.parts, false);
    read_globs("lib_ids", entry.lib_ids, false);
    if (const auto types_it = member(obj, "types"); types_it != obj.end()) {
      if (!types_it->is_array() || types_it->empty()) {
        fail(where, "\"types\" is not a list of electrical types");
      }
      for (const nlohmann::json& t : *types_it) {
        if (!t.is_string()) fail(where, "\"types\" holds a non-text item");
        const std::string& keyword = t.get_ref<const std::string&>();
        const PinType type = pin_type_from_string(keyword);
        // A keyword that yields UNKNOWN is accepted only when spelled "unknown"; any other such
        // keyword fails the entry.
        if (type == PinType::UNKNOWN && keyword != "unknown") {
          fail(where, "unknown electrical type \"" + keyword + "\"");
        }
        entry.types.push_back(type);
      }
    }
    table.entries_.push_back(std::move(entry));
  }
  // The index is published only after every entry has loaded, so a failed load leaves no partial
  // table.
  table.names_ = std::move(index);
  return table;
}

PinFunction PinFunctionTable::classify(std::string_view pin_name, PinType type,
                                       std::string_view part, std::string_view lib_id) const {
  // Tier 1 holds the number-stripped forms not already in tier 0 and is searched only if tier 0
  // finds nothing, so an exact "FB1" pattern wins over "FB".
  std::vector<std::string> tiers[2];
  tiers[0] = pin_name_candidates(pin_name);
  // An unnamed pin still meets the entries that go by electrical type alone.
  if (tiers[0].empty()) tiers[0].emplace_back();
  for (const std::string& c : tiers[0]) {
    std::string bare = without_trailing_number(c);
    if (!bare.empty() && std::find(tiers[0].begin(), tiers[0].end(), bare) == tiers[0].end()) {
      add_unique(tiers[1], std::move(bare));
    }
  }
  const std::string part_upper = upper_bounded(trim(part));
  const std::string lib_upper = upper_bounded(trim(lib_id));
  const auto type_fits = [&](const Entry& e) {
    return e.types.empty() || std::find(e.types.begin(), e.types.end(), type) != e.types.end();
  };
  const auto part_fits = [&](const Entry& e) {
    // An entry with no part or library-id lists accepts any part. Otherwise either list matching
    // is enough, and an empty part or id never matches.
    if (e.parts.empty() && e.lib_ids.empty()) return true;
    return (!part_upper.empty() && any_match(e.parts, part_upper)) ||
           (!lib_upper.empty() && any_match(e.lib_ids, lib_upper));
  };
  // A default-constructed table has no index and classifies every pin as Unknown.
  if (!names_) return PinFunction::Unknown;
  std::vector<std::uint8_t> named(entries_.size());
  for (const std::vector<std::string>& candidates : tiers) {
    if (candidates.empty()) continue;
    std::fill(named.begin(), named.end(), 0);
    for (const std::string& c : candidates) names_->mark(c, named);
    // Entries are scanned in index order, which is file order, so the earliest fitting entry wins
    // whichever candidate marked it.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (named[i] && type_fits(entries_[i]) && part_fits(entries_[i])) {
        return entries_[i].function;
      }
    }
  }
  return PinFunction::Unknown;
}

}  // namespace ondrava::circuit
