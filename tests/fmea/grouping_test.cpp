// Identical parts analysed once: value spellings, reference lists, and which
// parts share their rows.
#include "engine/fmea/grouping.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/paths.h"

namespace ondrava {
namespace {

// Two spellings, and whether normalised_value must give the same result for both.
struct ValueCase {
  const char* a;
  const char* b;
  bool same;
};

// Only equality of the normalised forms is checked, not the forms themselves, which are printed
// only on failure. The cases cover SI prefixes written in place of the decimal point (4k7, 4R7),
// dropped unit letters, "Meg", and case-insensitive part names. They also require that "1M" and
// "1m", a different rating after '/', and an added tolerance all stay different.
TEST(NormalisedValue, SpellingsOfOneValueMeetAndOthersDoNot) {
  const std::vector<ValueCase> cases = {{"100n", "0.1u", true},
                                        {"100n", "100nF", true},
                                        {"100 nF", "0.1uF", true},
                                        {"100n", "100n", true},
                                        {"4k7", "4.7k", true},
                                        {"4k7", "4700", true},
                                        {"4R7", "4.7", true},
                                        {"1M", "1Meg", true},
                                        {"10u", "10\xC2\xB5", true},
                                        {"100n/50V", "0.1u/50V", true},
                                        {"100n", "10n", false},
                                        {"1M", "1m", false},
                                        {"100n/50V", "100n/16V", false},
                                        {"100n", "100p", false},
                                        {"STM32F103", "stm32f103", true},
                                        {"STM32F103", "STM32F105", false},
                                        {"10k", "10k 1%", false}};
  for (const ValueCase& c : cases) {
    EXPECT_EQ(normalised_value(c.a) == normalised_value(c.b), c.same)
        << c.a << " / " << c.b << ": " << normalised_value(c.a) << " vs " << normalised_value(c.b);
  }
}

// The cases cover several behaviours. Sorting is natural, so R2 comes before R10, and a repeated
// U11 is listed once. Runs of three or more consecutive numbers collapse to first and last joined
// by the escaped range mark, while a pair such as C3, C4 stays listed. Different prefixes never
// join one run, and suffixed references such as U1A are listed singly.
TEST(CompactReferences, SortsNaturallyAndCollapsesRuns) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"C9", "C2", "C3", "C4", "C5", "C6", "C11"},
       "C2\xE2\x80\x93"
       "C6, C9, C11"},
      {{"C3", "C4"}, "C3, C4"},
      {{"R10", "R2", "R1"}, "R1, R2, R10"},
      {{"U10", "U11", "U12", "U11"}, "U10\xE2\x80\x93U12"},
      {{"C1", "R1", "R2", "R3"}, "C1, R1\xE2\x80\x93R3"},
      {{"U1A", "U1B", "U2"}, "U1A, U1B, U2"},
      {{"C7"}, "C7"}};
  for (const auto& [refs, expected] : cases) EXPECT_EQ(compact_references(refs), expected);
}

// Thresholds on the number of grouped parts: from 10 parts occurrence rises by 1, from 100 by 2.
// In the tests below, five parts keep O at 5 and 32 parts raise it to 6.
GroupingKnowledge test_knowledge() {
  GroupingKnowledge k;
  k.occurrence_steps = {{10, 1}, {100, 2}};
  k.en = {"{count} identical parts ({references}) share this row.", "O raised by {raise}.",
          ", each serving one of {served}"};
  k.ja = {"同一部品{count}個（{references}）。", "発生度を{raise}上げた。",
          "（それぞれ{served}のいずれか1つに対応）"};
  return k;
}

// A decoupling capacitor's rows, worded as the generator words them.
std::vector<DFMEARow> cap_rows(const std::string& ref, const std::string& value,
                               const std::string& ic) {
  // Both rows put the capacitor's own reference into the focus and local-effect cells, and row 0
  // names the served IC in its next-higher effect. Grouping has to rewrite these cells. Only row 0
  // carries an occurrence reason, so the test can see where the group sentence is appended.
  std::vector<DFMEARow> rows(2);
  rows[0].focus_element = ref + " (" + value + ")";
  rows[0].failure_mode = "Short Circuit";
  rows[0].failure_effect_local = ref + " shorts +3V3 to ground";
  rows[0].failure_effect_next_higher = "+3V3 collapses: " + ic + " loses supply";
  rows[0].severity = 8;
  rows[0].occurrence = 5;
  rows[0].detection = 6;
  rows[0].action_priority = "M";
  rows[0].occurrence_why = "Flex cracking of MLCCs.";
  rows[1].focus_element = ref + " (" + value + ")";
  rows[1].failure_mode = "Open Circuit";
  rows[1].failure_effect_local = ref + " no longer decouples " + ic + " VDD";
  rows[1].severity = 3;
  rows[1].occurrence = 3;
  rows[1].detection = 6;
  return rows;
}

// Builds the three inputs group_identical_parts takes. The rows are kept in part order, each part
// holds the index of its first row and its row count, and each capacitor points at its own
// function record.
struct Design {
  std::vector<DFMEARow> rows;
  std::vector<GroupingPart> parts;
  std::vector<circuit::FunctionRecord> records;

  // Parts keep pointers into `records`, so the capacity must cover every add() call. Otherwise a
  // reallocation would move the records those pointers refer to. add_ic adds no record.
  explicit Design(std::size_t capacity) { records.reserve(capacity); }
  void add(const std::string& ref, const std::string& value, const std::string& ic,
           const std::string& type = "Ceramic Capacitor") {
    circuit::FunctionRecord& f = records.emplace_back();
    f.reference = ref;
    f.kind = circuit::FunctionKind::Decoupling;
    f.served = ic;
    f.served_pins = "VDD";
    f.victims = {ic};
    std::vector<DFMEARow> mine = cap_rows(ref, value, ic);
    // rows.size() is read before this part's rows are pushed, so it is the index of the part's
    // first row, and mine.size() is its row count.
    parts.push_back({ref, value, type, "C_0402", &f, rows.size(), mine.size()});
    for (DFMEARow& r : mine) {
      r.references = {ref};
      rows.push_back(std::move(r));
    }
  }
  void add_ic(const std::string& ref, const std::string& value) {
    DFMEARow row;
    row.focus_element = ref + " (" + value + ")";
    row.failure_mode = "Pin Open";
    row.failure_effect_local = ref + " pin open";
    row.references = {ref};
    // An IC has no function record, which is why its pointer is null, and it has a single row.
    parts.push_back({ref, value, "Digital IC", "QFN", nullptr, rows.size(), 1});
    rows.push_back(row);
  }
  // The callback marks each row it is given with action priority "H". It can also count those
  // rows, which lets tests see which grouped rows were handed back for re-rating.
  GroupedRows group(int* rerated = nullptr) const {
    return group_identical_parts(rows, parts, test_knowledge(), "en",
                                 [rerated](DFMEARow& row, const GroupingPart&) {
                                   row.action_priority = "H";
                                   if (rerated) ++*rerated;
                                 });
  }
};

// Eleven rows go in: one for U1 and two for each of the five capacitors. Three come out: U1's row,
// then one row per mode for C2–C6. C5's "0.1u" joins through its normalised value, and the label
// shows the first member's spelling.
TEST(GroupIdenticalParts, CapacitorsOfOneIcShareOneRowPerMode) {
  Design d(8);
  d.add_ic("U1", "STM32");
  for (const char* ref : {"C2", "C3", "C4", "C6"}) d.add(ref, "100n", "U1");
  d.add("C5", "0.1u", "U1");  // another spelling of the same value
  const GroupedRows g = d.group();
  ASSERT_EQ(g.rows.size(), 3u);
  EXPECT_EQ(g.rows[0].focus_element, "U1 (STM32)");
  EXPECT_EQ(g.rows[0].references, std::vector<std::string>{"U1"});
  const DFMEARow& shorted = g.rows[1];
  EXPECT_EQ(shorted.focus_element,
            "C2\xE2\x80\x93"
            "C6 (100n)");
  EXPECT_EQ(shorted.references, (std::vector<std::string>{"C2", "C3", "C4", "C5", "C6"}));
  EXPECT_EQ(shorted.failure_effect_local,
            "C2\xE2\x80\x93"
            "C6 shorts +3V3 to ground");
  EXPECT_EQ(shorted.failure_effect_next_higher, "+3V3 collapses: U1 loses supply");
  EXPECT_EQ(shorted.occurrence, 5);  // five parts: below the first step
  EXPECT_EQ(shorted.occurrence_why,
            "Flex cracking of MLCCs. 5 identical parts (C2\xE2\x80\x93"
            "C6) share this row.");
  EXPECT_EQ(g.rows[2].failure_mode, "Open Circuit");
  ASSERT_EQ(g.groups.size(), 1u);
  EXPECT_EQ(g.groups[0].label,
            "C2\xE2\x80\x93"
            "C6 (100n)");
  EXPECT_EQ(g.groups[0].rows, 2);
  EXPECT_EQ(g.groups[0].references.size(), 5u);
}

// Each capacitor differs from C1 in one respect: C2 serves U2, so its effect text differs; C3 has
// another type; C4 has another value. No two parts qualify, so all ten rows pass through
// unchanged.
TEST(GroupIdenticalParts, PartsWhoseEffectsDifferStayApart) {
  Design d(8);
  d.add_ic("U1", "STM32");
  d.add_ic("U2", "nRF52");
  d.add("C1", "100n", "U1");
  d.add("C2", "100n", "U2");  // serves another IC: other effects
  d.add("C3", "100n", "U1", "Electrolytic Capacitor");
  d.add("C4", "10u", "U1");
  const GroupedRows g = d.group();
  EXPECT_EQ(g.rows.size(), d.rows.size());
  EXPECT_TRUE(g.groups.empty());
  for (std::size_t i = 0; i < g.rows.size(); ++i) EXPECT_EQ(g.rows[i].references.size(), 1u);
}

// The 32 ICs group because their rows differ only in references. Their capacitors then group
// because each one's served IC is a member of that IC group, and the IC list appears once in both
// the focus cell and the effect cell.
TEST(GroupIdenticalParts, CapacitorsOfIdenticalIcsNameEachIcOnce) {
  Design d(40);
  for (int i = 10; i < 42; ++i) d.add_ic("U" + std::to_string(i), "LSM6");
  for (int i = 0; i < 32; ++i)
    d.add("C" + std::to_string(21 + i), "100n", "U" + std::to_string(10 + i));
  // 32 parts reach the first step (10), so O rises from 5 to 6. `rerated` must reach 3, one call
  // for each of the three grouped rows: the IC row and the two capacitor rows.
  int rerated = 0;
  const GroupedRows g = d.group(&rerated);
  ASSERT_EQ(g.rows.size(), 3u);
  EXPECT_EQ(g.rows[0].focus_element, "U10\xE2\x80\x93U41 (LSM6)");
  EXPECT_EQ(g.rows[1].focus_element,
            "C21\xE2\x80\x93"
            "C52 (100n), each serving one of U10\xE2\x80\x93U41");
  EXPECT_EQ(g.rows[1].failure_effect_next_higher,
            "+3V3 collapses: U10\xE2\x80\x93U41 loses supply");
  // 32 parts: one step more likely, re-rated by the caller.
  EXPECT_EQ(g.rows[1].occurrence, 6);
  EXPECT_EQ(g.rows[1].action_priority, "H");
  EXPECT_NE(g.rows[1].occurrence_why.find("32 identical parts"), std::string::npos);
  EXPECT_NE(g.rows[1].occurrence_why.find("O raised by 1."), std::string::npos);
  EXPECT_EQ(rerated, 3);
  EXPECT_EQ(g.groups.size(), 2u);
}

// References are found whatever they begin with and however long the longest
// is: the capacitors of two identical ICs named in lower case group, and name both.
TEST(GroupIdenticalParts, LowerCaseAndLongestReferencesAreFoundInTheTexts) {
  // Two members are listed rather than ranged, and lower-case references must still be replaced
  // inside the effect texts.
  Design d(4);
  d.add_ic("ic10", "LSM6");
  d.add_ic("ic11", "LSM6");
  d.add("C1", "100n", "ic10");
  d.add("C2", "100n", "ic11");
  const GroupedRows g = d.group();
  ASSERT_EQ(g.rows.size(), 3u);
  EXPECT_EQ(g.rows[0].focus_element, "ic10, ic11 (LSM6)");
  EXPECT_EQ(g.rows[1].focus_element, "C1, C2 (100n), each serving one of ic10, ic11");
  EXPECT_EQ(g.rows[1].failure_effect_next_higher, "+3V3 collapses: ic10, ic11 loses supply");
}

TEST(GroupIdenticalParts, ARowThatDiffersBeyondItsReferencesKeepsThePartsApart) {
  Design d(4);
  d.add("C1", "100n", "U1");
  d.add("C2", "100n", "U1");
  // With no IC added, rows 0–1 belong to C1 and rows 2–3 to C2. A single differing rating in C2's
  // second row keeps the two parts apart.
  d.rows[3].detection = 7;  // C2's second row rated otherwise
  const GroupedRows g = d.group();
  EXPECT_EQ(g.rows.size(), 4u);
  EXPECT_TRUE(g.groups.empty());
}

// Both parts get the same Japanese occurrence reason on their second row. The grouping runs in
// "ja" with no callback; two parts are below every step, so nothing is re-rated anyway.
TEST(GroupIdenticalParts, JapaneseSentencesFollowALatinTextAfterASpace) {
  Design d(4);
  d.add("C1", "100n", "U1");
  d.add("C2", "100n", "U1");
  d.rows[1].occurrence_why = "\xE7\x99\xBA\xE7\x94\x9F\xE3\x80\x82";  // a Japanese sentence
  d.rows[3].occurrence_why = d.rows[1].occurrence_why;
  const GroupedRows g = group_identical_parts(d.rows, d.parts, test_knowledge(), "ja", {});
  ASSERT_EQ(g.rows.size(), 2u);
  // After a Latin reason, the Japanese group sentence follows a space.
  EXPECT_EQ(g.rows[0].occurrence_why,
            "Flex cracking of MLCCs. \xE5\x90\x8C\xE4\xB8\x80\xE9\x83\xA8\xE5\x93\x81"
            "2\xE5\x80\x8B\xEF\xBC\x88"
            "C1, C2\xEF\xBC\x89\xE3\x80\x82");
  // rfind with a start of 0 checks for a prefix. It requires the Japanese reason to be followed
  // directly, with no space, by the first bytes of the Japanese shared sentence from
  // test_knowledge.
  EXPECT_EQ(g.rows[1].occurrence_why.rfind(d.rows[1].occurrence_why + "\xE5\x90\x8C", 0), 0u);
}

// Parts doing one job on several pins of one IC.
struct Sibling {
  // One part's function as given to sibling_view. `rail_is_line` is passed as the input's flag,
  // and the case with a false flag for R2 keeps it apart from R1.
  const char* reference;
  const char* value;
  circuit::FunctionKind kind;
  const char* served;
  const char* pins;
  const char* rail;
  bool rail_is_line;
};

struct SiblingCase {
  const char* name;
  std::vector<Sibling> parts;
  const char* language;
  std::vector<const char*> pins;   // each part's pins as its texts name them
  std::vector<const char*> rails;  // and its rail
  std::vector<int> sets;           // each part's set, -1 for none; set numbers compared alike
};

// Each case builds records and inputs, asks sibling_view for sets, and checks every part's record
// as view.record returns it. Examples: SDA and SCL pull-ups become "SCL or SDA". C1 "VDD, VDDA"
// and C2 "VDDIO" on +3V3 become "VDD, VDDA or VDDIO", while C3 on +1V2 stays alone. Five lines are
// shortened to three plus a count. Unknown functions never join.
TEST(SiblingView, PartsDoingOneJobOnSeveralPinsOfOneIcNameAllThosePins) {
  using K = circuit::FunctionKind;
  const std::vector<SiblingCase> cases = {
      {"the pull-ups of one I2C bus",
       {{"R1", "4k7", K::PullUp, "U3", "SDA", "+3V3", false},
        {"R2", "4.7k", K::PullUp, "U3", "SCL", "+3V3", false}},
       "en",
       {"SCL or SDA", "SCL or SDA"},
       {"+3V3", "+3V3"},
       {0, 0}},
      {"in Japanese",
       {{"R1", "4k7", K::PullUp, "U3", "SDA", "+3V3", false},
        {"R2", "4k7", K::PullUp, "U3", "SCL", "+3V3", false}},
       "ja",
       {"SCL\xE3\x81\xBE\xE3\x81\x9F\xE3\x81\xAFSDA", "SCL\xE3\x81\xBE\xE3\x81\x9F\xE3\x81\xAFSDA"},
       {"+3V3", "+3V3"},
       {0, 0}},
      {"another value, another IC or another supply stays apart",
       {{"R1", "4k7", K::PullUp, "U3", "SDA", "+3V3", false},
        {"R2", "10k", K::PullUp, "U3", "SCL", "+3V3", false},
        {"R3", "4k7", K::PullUp, "U4", "SCL", "+3V3", false},
        {"R4", "4k7", K::PullUp, "U3", "SCL", "+1V8", false}},
       "en",
       {"SDA", "SCL", "SCL", "SCL"},
       {"+3V3", "+3V3", "+3V3", "+1V8"},
       {-1, -1, -1, -1}},
      {"capacitors of one IC on one rail, several supply pins",
       {{"C1", "100n", K::Decoupling, "U1", "VDD, VDDA", "+3V3", false},
        {"C2", "0.1u", K::Decoupling, "U1", "VDDIO", "+3V3", false},
        {"C3", "100n", K::Decoupling, "U1", "VDD", "+1V2", false}},
       "en",
       {"VDD, VDDA or VDDIO", "VDD, VDDA or VDDIO", "VDD"},
       {"+3V3", "+3V3", "+1V2"},
       {0, 0, -1}},
      {"strap pull-downs on the lines of one IC, a long list",
       {{"R1", "200k", K::PullDown, "U17", "PF1", "Net-1", true},
        {"R2", "200k", K::PullDown, "U17", "PF2", "Net-2", true},
        {"R3", "200k", K::PullDown, "U17", "PF3", "Net-3", true},
        {"R4", "200k", K::PullDown, "U17", "PF4", "Net-4", true},
        {"R5", "200k", K::PullDown, "U17", "PF10", "Net-10", true}},
       "en",
       {"one of 5 pins (PF1, PF2, PF3, \xE2\x80\xA6)",
        "one of 5 pins (PF1, PF2, PF3, \xE2\x80\xA6)",
        "one of 5 pins (PF1, PF2, PF3, \xE2\x80\xA6)",
        "one of 5 pins (PF1, PF2, PF3, \xE2\x80\xA6)",
        "one of 5 pins (PF1, PF2, PF3, \xE2\x80\xA6)"},
       {"one of 5 lines (Net-1, Net-2, Net-3, \xE2\x80\xA6)",
        "one of 5 lines (Net-1, Net-2, Net-3, \xE2\x80\xA6)",
        "one of 5 lines (Net-1, Net-2, Net-3, \xE2\x80\xA6)",
        "one of 5 lines (Net-1, Net-2, Net-3, \xE2\x80\xA6)",
        "one of 5 lines (Net-1, Net-2, Net-3, \xE2\x80\xA6)"},
       {0, 0, 0, 0, 0}},
      {"a line that is not a pin's own stays apart",
       {{"R1", "200k", K::PullDown, "U17", "PF1", "Net-1", true},
        {"R2", "200k", K::PullDown, "U17", "PF2", "Net-2", false}},
       "en",
       {"PF1", "PF2"},
       {"Net-1", "Net-2"},
       {-1, -1}},
      {"parts whose function is unknown stay as they are",
       {{"R1", "1k", K::Unknown, "U1", "A", "Net-1", false},
        {"R2", "1k", K::Unknown, "U1", "B", "Net-1", false}},
       "en",
       {"A", "B"},
       {"Net-1", "Net-1"},
       {-1, -1}},
  };
  // The same loaded knowledge serves every case; only the language changes.
  const auto knowledge = GroupingKnowledge::shared(data_dir());
  for (const SiblingCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<circuit::FunctionRecord> records;
    records.reserve(c.parts.size());
    std::vector<SiblingInput> inputs;
    for (const Sibling& s : c.parts) {
      circuit::FunctionRecord& f = records.emplace_back();
      f.reference = s.reference;
      f.kind = s.kind;
      f.served = s.served;
      f.served_pins = s.pins;
      f.rail = s.rail;
      f.victims = {s.served};
      inputs.push_back({s.reference, s.value, "Chip Resistor", "R_0402", &f, s.rail_is_line});
    }
    const SiblingView view = sibling_view(inputs, *knowledge, c.language);
    std::map<int, int> set_names;
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
      // A part in no set gets back the record passed in. A set member gets a record with the
      // shared texts, and its kind must still match the part's own.
      const circuit::FunctionRecord* f = view.record(c.parts[i].reference, &records[i]);
      EXPECT_EQ(f->served_pins, c.pins[i]) << c.parts[i].reference;
      EXPECT_EQ(f->rail, c.rails[i]) << c.parts[i].reference;
      EXPECT_EQ(f->kind, records[i].kind);
      // Only how parts are split into sets is compared, not how the sets are numbered.
      auto it = view.set_of.find(c.parts[i].reference);
      const int set = it == view.set_of.end() ? -1 : it->second;
      EXPECT_EQ(set < 0, c.sets[i] < 0) << c.parts[i].reference;
      if (set >= 0) {
        // The first part seen with an expected set number fixes which actual set that number
        // means. Each later part with that number must be in the same actual set.
        const int expected = set_names.emplace(c.sets[i], set).first->second;
        EXPECT_EQ(set, expected) << c.parts[i].reference;
      }
    }
  }
}

// Series resistors between two lines: a pair is named by both lists, a
// longer run keeps each part's own lines.
TEST(SiblingView, PartsBetweenTwoLinesShareThemOnlyInSmallSets) {
  const auto knowledge = GroupingKnowledge::shared(data_dir());
  // A pair is merged on both lines and on the pins. Five parts form no set, and view.record hands
  // back each part's own record.
  for (const std::size_t count : {std::size_t{2}, std::size_t{5}}) {
    SCOPED_TRACE(count);
    std::vector<circuit::FunctionRecord> records(count);
    std::vector<SiblingInput> inputs;
    for (std::size_t i = 0; i < count; ++i) {
      circuit::FunctionRecord& f = records[i];
      f.reference = "R" + std::to_string(i + 1);
      f.kind = circuit::FunctionKind::SeriesResistor;
      f.served = "U2";
      f.served_pins = "D" + std::to_string(i);
      f.rail = "USB_" + std::to_string(i);
      f.output_rail = "MCU_" + std::to_string(i);
      f.victims = {"U2"};
      // Each resistor lies between its own USB_ and MCU_ line, and both flags are true.
      inputs.push_back({f.reference, "27", "Chip Resistor", "R_0402", &f, true, true});
    }
    const SiblingView view = sibling_view(inputs, *knowledge, "en");
    const circuit::FunctionRecord* first = view.record("R1", &records[0]);
    if (count == 2) {
      EXPECT_EQ(first->rail, "USB_0 or USB_1");
      EXPECT_EQ(first->output_rail, "MCU_0 or MCU_1");
      EXPECT_EQ(first->served_pins, "D0 or D1");
      EXPECT_EQ(view.set_of.size(), 2u);
    } else {
      EXPECT_EQ(first, &records[0]);
      EXPECT_TRUE(view.set_of.empty());
    }
  }
}

// A 0 Ω link joins two given nets: two links between different pairs are two
// functions, not one link "between A or B and C or D".
TEST(SiblingView, LinksBetweenDifferentLinesKeepTheirOwnTexts) {
  // R104 and R105 are 0 Ω links between two different net pairs. They must form no set in either
  // language.
  const auto knowledge = GroupingKnowledge::shared(data_dir());
  std::vector<circuit::FunctionRecord> records(2);
  const char* from[] = {"/mcu/CANH", "/mcu/DIR"};
  const char* to[] = {"/mcu/CANL", "/mcu/STEP"};
  std::vector<SiblingInput> inputs;
  for (std::size_t i = 0; i < 2; ++i) {
    circuit::FunctionRecord& f = records[i];
    f.reference = "R10" + std::to_string(i + 4);
    f.kind = circuit::FunctionKind::Link;
    f.served = "U301";
    f.rail = from[i];
    f.output_rail = to[i];
    f.victims = {"U301"};
    inputs.push_back({f.reference, "0R", "Chip Resistor", "R_0402", &f, true, true});
  }
  for (const char* language : {"en", "ja"}) {
    const SiblingView view = sibling_view(inputs, *knowledge, language);
    EXPECT_TRUE(view.set_of.empty()) << language;
    EXPECT_EQ(view.record("R104", &records[0]), &records[0]) << language;
    EXPECT_EQ(view.record("R105", &records[1]), &records[1]) << language;
  }
}

// R1 and R2 (4k7) pull up SDA and SCL of U3, while R3 (10k) differs in value and stays alone. Each
// part has two rows.
TEST(SiblingView, StructureCellsNameWhatTheMembersServeWhereTheirNetsDiffer) {
  const auto knowledge = GroupingKnowledge::shared(data_dir());
  std::vector<circuit::FunctionRecord> records(3);
  const char* pins[] = {"SDA", "SCL", "INT"};
  std::vector<SiblingInput> inputs;
  for (std::size_t i = 0; i < 3; ++i) {
    records[i].reference = "R" + std::to_string(i + 1);
    records[i].kind = circuit::FunctionKind::PullUp;
    records[i].served = "U3";
    records[i].served_value = "STM32F103";
    records[i].served_pins = pins[i];
    records[i].rail = "+3V3";
    // Only the third pull-up has another value, which is what keeps it out of the set.
    inputs.push_back({records[i].reference, i < 2 ? "4k7" : "10k", "Chip Resistor", "R_0402",
                      &records[i], false});
  }
  const SiblingView view = sibling_view(inputs, *knowledge, "en");
  std::vector<DFMEARow> rows(6);
  std::vector<GroupingPart> parts;
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t k = 0; k < 2; ++k) {
      DFMEARow& row = rows[i * 2 + k];
      row.higher_level_element = "Signal: " + std::string(pins[i]);
      row.lower_level_element = "Power Rail: +3V3";
    }
    // Each part points at the record view.record gives it, with its first row at index i·2 and two
    // rows. share_structure_texts therefore sees the merged record for R1 and R2.
    parts.push_back({inputs[i].reference, inputs[i].value, inputs[i].type_name, inputs[i].footprint,
                     view.record(inputs[i].reference, &records[i]), i * 2, 2});
  }
  const SymbolValues symbols =
      SymbolValues::load(std::filesystem::path(ONDRAVA_SOURCE_DIR) / "data");
  // Structure cells that differ among siblings are replaced by the served IC, its value and the
  // joined pin list. Cells that are alike are left as they are.
  share_structure_texts(rows, parts, view, *knowledge, symbols, "en");
  for (std::size_t r = 0; r < 4; ++r) {
    EXPECT_EQ(rows[r].higher_level_element, "U3 (STM32F103) SCL or SDA") << r;
    EXPECT_EQ(rows[r].lower_level_element, "Power Rail: +3V3") << r;  // alike: kept
  }
  // The 10k pull-up has no sibling and keeps its own cells.
  EXPECT_EQ(rows[4].higher_level_element, "Signal: INT");
  EXPECT_EQ(rows[5].higher_level_element, "Signal: INT");
}

TEST(GroupingKnowledge, TheDataFileLoadsWithStepsAndBothLanguages) {
  const auto k = GroupingKnowledge::shared(data_dir());
  // The data file's steps: fewer than 10 parts raise nothing, 10 raise by 1, and 150 raise by 2.
  EXPECT_EQ(k->occurrence_raise(1), 0);
  EXPECT_EQ(k->occurrence_raise(9), 0);
  EXPECT_EQ(k->occurrence_raise(10), 1);
  EXPECT_EQ(k->occurrence_raise(150), 2);
  // Each language must carry every placeholder the grouping code fills.
  for (const char* language : {"en", "ja"}) {
    const GroupingKnowledge::Texts& t = k->texts(language);
    EXPECT_NE(t.shared.find("{count}"), std::string::npos) << language;
    EXPECT_NE(t.raised.find("{raise}"), std::string::npos) << language;
    EXPECT_NE(t.each_serving.find("{served}"), std::string::npos) << language;
    for (const std::string* text : {&t.pins_either, &t.pins_many, &t.lines_many}) {
      EXPECT_NE(text->find("{list}"), std::string::npos) << language << ": " << *text;
    }
    EXPECT_NE(t.pins_either.find("{last}"), std::string::npos) << language;
    EXPECT_NE(t.higher_served.find("{served}"), std::string::npos) << language;
    EXPECT_NE(t.lower_served.find("{pins}"), std::string::npos) << language;
    EXPECT_NE(t.lower_rail.find("{rail}"), std::string::npos) << language;
  }
  // The Japanese text must be its own, not a copy of the English.
  EXPECT_NE(k->texts("ja").shared, k->texts("en").shared);
}

}  // namespace
}  // namespace ondrava
