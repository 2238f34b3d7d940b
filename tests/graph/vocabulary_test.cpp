// The graph vocabulary: the ground names and regulator words of a data folder,
// the one list every graph unit and the generator ask.
#include "engine/graph/vocabulary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/db/failure_mode_db.h"
#include "engine/exceptions.h"
#include "engine/graph/power_graph.h"
#include "graph/graph_fixture.h"
#include "support/knowledge.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;

fs::path fixture(const std::string& name) {
  return fs::path(ONDRAVA_SOURCE_DIR) / "tests" / "fixtures" / "graph" / "vocabulary" / name;
}

TEST(GraphVocabulary, NamesGroundNets) {
  const GraphVocabulary& words = testing::source_words();
  struct Case {
    const char* net;
    bool ground;
  };
  const Case cases[] = {
      {"GND", true},
      {"gnd", true},
      {"/Power/GND", true},
      {"AGND", true},
      {"PGND", true},
      {"GNDA", true},
      {"GND_3", true},
      {"VSS", true},
      {"0V", true},
      {"VCC", false},
      {"+3V3", false},
      {"GNDX", false},
      {"SIGNAL_GND_SENSE", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(words.is_ground_net(c.net), c.ground) << c.net;
}

TEST(GraphVocabulary, NamesRegulatorsOnePerFamily) {
  const GraphVocabulary& words = testing::source_words();
  struct Case {
    const char* lower_text;
    bool regulator;
  };
  // The families that the copies of this list used to disagree on.
  const Case cases[] = {
      {"regulator_linear:lt1129-3.3", true},
      {"lt1373", true},
      {"icl7660", true},
      {"lm317", true},
      {"tps63001", true},
      {"device:r", false},
      {"mcu_st_stm32f0:stm32f072", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(words.names_regulator(c.lower_text), c.regulator) << c.lower_text;
}

// Every regulator word names a type the catalogue has, so a regulator never
// falls back to the generic IC modes.
TEST(GraphVocabulary, EveryRegulatorTypeIsInTheCatalogue) {
  FailureModeDB db = open_catalogue(fs::path(ONDRAVA_SOURCE_DIR) / "data");
  ASSERT_FALSE(testing::source_words().regulators().empty());
  for (const RegulatorWord& r : testing::source_words().regulators()) {
    EXPECT_FALSE(r.word.empty());
    EXPECT_TRUE(db.find_component_type_by_name(r.type_name).has_value()) << r.word;
  }
}

// The catalogue types the generator gives by library word, by reference
// prefix and by default all exist, and the regulator kinds are the three the
// generator maps to a catalogue type.
TEST(GraphVocabulary, CatalogueTypesAndRegulatorKindsAreKnown) {
  FailureModeDB db = open_catalogue(fs::path(ONDRAVA_SOURCE_DIR) / "data");
  const GraphVocabulary& words = testing::source_words();
  ASSERT_FALSE(words.type_words().empty());
  for (const CatalogueTypeWord& w : words.type_words()) {
    EXPECT_TRUE(db.find_component_type_by_name(w.type_name).has_value() ||
                w.type_name == "Mechanical Part")
        << w.word;
  }
  for (const CatalogueTypePrefix& p : words.type_prefixes()) {
    EXPECT_TRUE(db.find_component_type_by_name(p.type_name).has_value()) << p.prefix;
  }
  EXPECT_TRUE(db.find_component_type_by_name(words.default_type()).has_value());
  for (const RegulatorKind& k : words.regulator_kinds()) {
    EXPECT_TRUE(k.kind == "Buck" || k.kind == "LDO" || k.kind == "ChargePump") << k.kind;
    EXPECT_FALSE(k.words.empty()) << k.kind;
  }
  EXPECT_FALSE(words.regulator_candidates().empty());
  EXPECT_FALSE(words.switcher_pins().empty());
  EXPECT_FALSE(words.charge_pump_pins().empty());
  EXPECT_EQ(words.regulator_phrases().size(), 3u);
}

TEST(GraphVocabulary, LoadsAMinimalFolder) {
  const GraphVocabulary words = GraphVocabulary::load(fixture("minimal"));
  EXPECT_TRUE(words.is_ground_net("gnd"));
  ASSERT_EQ(words.type_words().size(), 1u);
  EXPECT_EQ(words.type_words()[0].type_name, "TVS/ESD Protection");
  EXPECT_FALSE(words.type_words()[0].whole_word);
  ASSERT_EQ(words.regulator_kinds().size(), 1u);
  EXPECT_EQ(words.regulator_kinds()[0].words, std::vector<std::string>{"ldo"});
  EXPECT_EQ(words.switcher_pins(), std::vector<std::string>{"SW"});
  EXPECT_EQ(words.default_type(), "Digital IC");
}

TEST(GraphVocabulary, RefusesAFolderWithAListMissingOrMalformed) {
  for (const char* name : {"no_regulators", "bad_regulator", "no_ground", "absent",
                           "bad_catalogue_type", "no_regulator_kinds"}) {
    EXPECT_THROW(GraphVocabulary::load(fixture(name)), ProcessingError) << name;
  }
}

// Regulators the power graph used to miss (it kept a shorter copy of the
// list) start a power path, and a ground named PGND is no rail.
TEST(GraphVocabulary, PowerPathStartsAtEveryListedRegulator) {
  for (const char* value : {"LT1129-3.3", "LT1373", "MAX1506"}) {
    const std::vector<testing::Part> parts{
        {"U1", value, "Custom:Part", {{"VIN", "VIN"}, {"PGND", "GND"}, {"+3V3", "VOUT"}}},
        {"R1", "10k", "Device:R", {{"+3V3"}, {"PGND"}}}};
    const auto paths = analyze_power_paths(testing::graph_of(parts), testing::source_words());
    ASSERT_EQ(paths.size(), 1u) << value;
    EXPECT_EQ(paths[0].start_node, "VIN") << value;
    EXPECT_EQ(paths[0].end_node, "+3V3") << value;
  }
}

}  // namespace
}  // namespace ondrava
