// Identical parts analysed once: the twenty 100 nF decoupling capacitors of
// one IC get one row per failure mode instead of twenty.
//
// Parts are grouped when their rows, as generated, are the same in every cell
// apart from references: their own, and those of the parts they serve or
// impair where those are themselves identical parts (the decoupling capacitors
// of 32 identical sensors, each serving one of them). Besides the rows, the
// members share catalogue type, normalised value ("100n" = "0.1u" = "100nF"),
// package, function kind, variant and served pins, and what they serve. Which
// parts are identical is found by refinement: all parts of one type, value,
// package and function start together, and a class splits until every member's
// rows read the same once each reference is replaced by its part's class.
//
// A group keeps the rows of its first member (natural reference order) with
// every reference cell rewritten: the member's own reference becomes the
// compact list of all members ("C2–C6, C9, C11"), and a victim that differs
// between members becomes the list of those victims, named once. Its
// occurrence is raised by the steps of data/dfmea_grouping/identical_parts.json
// for the number of parts, and the O rationale says how many parts share the
// row; the caller re-rates a row whose O rose (AP and action). Rows keep the
// order of the first-generated member; a part with no group keeps its rows.
//
// Plain functions over values; GroupingKnowledge::shared caches one loaded
// file per data folder behind a mutex and is safe from any thread. Loading
// throws ProcessingError for a file that is missing or malformed; grouping
// itself throws nothing but std::bad_alloc and what the re-rater throws.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/circuit/understanding.h"
#include "engine/fmea/symbol_values.h"
#include "engine/models/dfmea.h"

namespace ondrava {

struct GroupingKnowledge {
  struct Step {
    std::size_t min_parts = 0;
    int raise = 0;
  };
  struct Texts {
    std::string shared;        // {count}, {references}
    std::string raised;        // {raise}
    std::string each_serving;  // {served}
    // Naming the pins of parts that do one job on several pins of one IC.
    std::string pin_separator;  // between all but the last two pins
    std::string pins_either;    // {list} {last}: "SCL or SDA"
    std::string pins_many;      // {count} {list}: "one of 20 pins (A, B, C, …)"
    std::string lines_many;     // {count} {list}: "one of 20 lines (A, B, C, …)"
    std::size_t pins_listed = 4;
    // Structure cells of such parts, named by what they serve instead of a net.
    std::string higher_served;  // {served} {served_value} {pins}
    std::string lower_served;   // {served} {pins}
    std::string lower_rail;     // {rail}
  };
  std::vector<Step> occurrence_steps;  // ascending min_parts
  Texts en;
  Texts ja;

  // How much a row shared by `parts` identical parts raises its occurrence.
  int occurrence_raise(std::size_t parts) const;
  const Texts& texts(std::string_view language) const { return language == "ja" ? ja : en; }

  static GroupingKnowledge load(const std::filesystem::path& file);
  // data_dir/dfmea_grouping/identical_parts.json, loaded once per folder.
  static std::shared_ptr<const GroupingKnowledge> shared(const std::filesystem::path& data_dir);
};

// Parts that do one job for one circuit and differ only in the pin or line
// each one serves (the pull-ups of one I²C bus, the strap pull-downs of one IC,
// an IC's decoupling capacitors on several supply pins of one rail), described
// alike: each member's record names the pins of all ("SCL or SDA"), so that
// their texts say what the part does and for whom rather than which pin it
// happens to sit on. Members share catalogue type, normalised value, package
// and everything else their function records say; a part with no understood
// function, or with no such sibling, keeps its own record.
struct SiblingInput {
  std::string reference;
  std::string value;
  std::string type_name;
  std::string footprint;
  const circuit::FunctionRecord* function = nullptr;  // may be null
  // The record's rail is the line of a pin of the IC it serves (a pull-down's
  // line), not a supply: siblings may differ in it as in their pins.
  bool rail_is_line = false;
  // Its output rail is such a line too (a series resistor between two lines).
  bool output_is_line = false;
};

struct SiblingView {
  // The records rewritten for members of a set whose pins differ, by reference.
  std::unordered_map<std::string, circuit::FunctionRecord> records;
  // By reference: the set each member of a set of two or more belongs to.
  std::unordered_map<std::string, int> set_of;
  // The record a part's texts are filled from.
  const circuit::FunctionRecord* record(const std::string& reference,
                                        const circuit::FunctionRecord* own) const;
};

SiblingView sibling_view(const std::vector<SiblingInput>& parts, const GroupingKnowledge& knowledge,
                         std::string_view language);

// One analysed part and where its rows stand in the generated row list.
struct GroupingPart {
  std::string reference;
  std::string value;
  std::string type_name;
  std::string footprint;
  const circuit::FunctionRecord* function = nullptr;  // may be null
  std::size_t first_row = 0;
  std::size_t row_count = 0;
};

// Called for a group row whose occurrence was raised, with the group's first
// member: set the AP for the new S/O/D and an action where it now calls for one.
using GroupRowRater = std::function<void(DFMEARow&, const GroupingPart&)>;

struct GroupedRows {
  std::vector<DFMEARow> rows;
  std::vector<PartGroup> groups;  // in row order
};

// Where the members of one sibling set disagree in their higher- or
// lower-level cell (each naming the net or the neighbours it sits beside), the
// cell of every member names what they serve instead: "U17 (USB7016) PF20 or
// PF30", "Connected to U17 PF20 or PF30"; the rail, or the parts they act on,
// where they serve no IC's pins. `parts` carry the rewritten records.
void share_structure_texts(std::vector<DFMEARow>& rows, const std::vector<GroupingPart>& parts,
                           const SiblingView& view, const GroupingKnowledge& knowledge,
                           const SymbolValues& symbols, std::string_view language);

GroupedRows group_identical_parts(std::vector<DFMEARow> rows,
                                  const std::vector<GroupingPart>& parts,
                                  const GroupingKnowledge& knowledge, std::string_view language,
                                  const GroupRowRater& rerate);

// A value in one spelling for comparison: "100n", "0.1u", "100nF" and
// "100 nF" give the same text, "4k7" and "4.7k" too; what follows the number
// and its unit ("/50V", " X7R") is kept, lower-cased. A value that does not
// start with a number is only trimmed and lower-cased.
std::string normalised_value(std::string_view value);

// Natural order: letters first, then the number ("C2" before "C10").
bool reference_less(std::string_view a, std::string_view b);

// Sorted, duplicates dropped, runs of three or more consecutive numbers of one
// prefix as a range: "C2–C6, C9, C11".
std::string compact_references(std::vector<std::string> refs);

}  // namespace ondrava
