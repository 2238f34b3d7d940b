// Checks of the shipped catalogue data (data/failure_modes, ap_matrix,
// environmental_profiles, severity_guidelines) through the real store.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "engine/db/failure_mode_db.h"
#include "engine/exceptions.h"
#include "engine/text.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;

fs::path data_folder() {
  if (const char* env = std::getenv("ONDRAVA_DATA_DIR"); env && *env) return env;
  return fs::path(ONDRAVA_SOURCE_DIR) / "data";
}

bool contains_ci(const std::string& haystack, const std::string& needle) {
  return to_lower_ascii(haystack).find(to_lower_ascii(needle)) != std::string::npos;
}

class CatalogueData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db_ = new FailureModeDB(open_catalogue(data_folder())); }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }
  static FailureModeDB* db_;
};
FailureModeDB* CatalogueData::db_ = nullptr;

// Every name the generator and the topology classifier ask the catalogue for.
constexpr std::array<const char*, 15> kGeneratorTypes = {"LDO Regulator",
                                                         "DCDC Converter",
                                                         "Chip Resistor",
                                                         "Ceramic Capacitor",
                                                         "Electrolytic Capacitor",
                                                         "Tantalum Capacitor",
                                                         "Inductor",
                                                         "Diode",
                                                         "TVS/ESD Protection",
                                                         "MOSFET",
                                                         "Digital IC",
                                                         "Transceiver IC",
                                                         "Connector",
                                                         "Crystal Oscillator",
                                                         "Fuse/PTC"};

TEST_F(CatalogueData, EveryGeneratorTypeResolvesToItselfWithModes) {
  for (const char* name : kGeneratorTypes) {
    auto type = db_->find_component_type_by_name(name);
    ASSERT_TRUE(type) << name;
    EXPECT_EQ(type->name, name);  // the lowest-id substring match is the type itself
    EXPECT_GE(db_->get_failure_modes_by_component_type(type->id).size(), 4u) << name;
  }
  for (const char* other :
       {"LED", "Bipolar Transistor", "Ferrite Bead", "Op-Amp / Analog IC", "NTC Thermistor",
        "Varistor", "Relay", "Optocoupler", "Switch", "Test Point", "Battery", "Display Module"}) {
    auto type = db_->find_component_type_by_name(other);
    ASSERT_TRUE(type) << other;
    EXPECT_EQ(type->name, other);
    EXPECT_GE(db_->get_failure_modes_by_component_type(type->id).size(), 3u) << other;
  }
}

TEST_F(CatalogueData, EveryRecordIsCompleteSourcedAndTranslated) {
  const std::set<std::string> mode_types = {"No function", "Degraded function",
                                            "Intermittent function", "Unintended function"};
  for (const auto& type : db_->get_all_component_types()) {
    SCOPED_TRACE(type.name);
    ASSERT_TRUE(type.name_ja && !type.name_ja->empty());
    EXPECT_FALSE(type.category.empty());
    std::set<std::string> names;
    for (const auto& m : db_->get_failure_modes_by_component_type(type.id)) {
      SCOPED_TRACE(m.mode);
      EXPECT_TRUE(names.insert(m.mode).second);
      EXPECT_TRUE(mode_types.count(m.mode_type));
      EXPECT_GE(m.base_occurrence_rating, 1);
      EXPECT_LE(m.base_occurrence_rating, 10);
      EXPECT_GE(m.base_detection_rating, 1);
      EXPECT_LE(m.base_detection_rating, 10);
      for (const auto* text : {&m.typical_cause, &m.typical_effect, &m.mode_ja, &m.typical_cause_ja,
                               &m.typical_effect_ja, &m.component_role}) {
        ASSERT_TRUE(*text && !(*text)->empty());
      }
      ASSERT_TRUE(m.notes);
      EXPECT_TRUE(contains_ci(*m.notes, "MIL-HDBK-338B") ||
                  contains_ci(*m.notes, "Engineering judgement"))
          << *m.notes;
      // Japanese texts are Japanese, not copies of the English ones.
      EXPECT_NE(*m.typical_cause_ja, *m.typical_cause);
      EXPECT_TRUE(std::any_of(m.mode_ja->begin(), m.mode_ja->end(),
                              [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    }
  }
}

TEST_F(CatalogueData, ContextModesFollowTheGenericModes) {
  // Context modes sit after the generic ones and never above them in Occurrence,
  // so they are only ranked up where the circuit context asks for them.
  for (const auto& type : db_->get_all_component_types()) {
    auto modes = db_->get_failure_modes_by_component_type(type.id);
    int lowest_generic = 10;
    bool context_seen = false;
    for (const auto& m : modes) {
      bool is_context = m.circuit_context && !m.circuit_context->empty();
      if (!is_context) {
        EXPECT_FALSE(context_seen)
            << type.name << ": generic mode after a context mode: " << m.mode;
        lowest_generic = std::min(lowest_generic, m.base_occurrence_rating);
      } else {
        context_seen = true;
        EXPECT_LE(m.base_occurrence_rating, lowest_generic) << type.name << ": " << m.mode;
      }
    }
  }
}

TEST_F(CatalogueData, PreferredModeNamesHaveModesToAct) {
  // Circuit context -> preferred mode names of the generator, and the types that
  // the topology classifier gives that context.
  struct ContextList {
    const char* context;
    std::vector<const char*> names;
    std::vector<const char*> types;
  };
  const std::vector<const char*> caps = {"Ceramic Capacitor", "Electrolytic Capacitor",
                                         "Tantalum Capacitor"};
  const ContextList lists[] = {
      {"decoupling",
       {"High-frequency noise increase", "Impedance rise at target frequency", "Capacitance Loss",
        "ESR Increase"},
       {"Ceramic Capacitor"}},
      {"bulk", {"Voltage ripple increase", "Inrush current failure", "Capacitance Loss"}, caps},
      {"timing",
       {"Time constant drift", "Frequency shift", "Capacitance Loss"},
       {"Ceramic Capacitor"}},
      {"feedback",
       {"Loop instability", "Phase margin degradation", "Capacitance Loss", "ESR Increase"},
       caps},
      {"coupling",
       {"Signal attenuation", "Low-frequency cutoff shift", "Capacitance Loss"},
       {"Ceramic Capacitor"}},
      {"pull_up",
       {"Signal stuck high", "Communication failure", "Open Circuit", "Resistance Drift"},
       {"Chip Resistor"}},
      {"pull_down",
       {"Signal stuck low", "Communication failure", "Open Circuit", "Resistance Drift"},
       {"Chip Resistor"}},
      {"voltage_divider",
       {"Voltage misregulation", "Feedback error", "Resistance Drift", "Open Circuit"},
       {"Chip Resistor"}},
      {"current_sense",
       {"Measurement error", "Overcurrent protection failure", "Open Circuit", "Resistance Drift"},
       {"Chip Resistor"}},
      {"termination",
       {"Signal reflection", "Impedance mismatch", "Open Circuit"},
       {"Chip Resistor"}},
      {"current_limit",
       {"Overcurrent condition", "Thermal runaway", "Open Circuit"},
       {"Chip Resistor"}},
      {"power_input",
       {"Supply interruption", "Voltage drop", "Contact Resistance Increase"},
       {"Connector"}},
      {"signal_io",
       {"Data corruption", "EMI susceptibility", "Contact Resistance Increase", "Pin Damage"},
       {"Connector"}},
      {"communication_bus",
       {"Bus stuck", "Protocol failure", "Contact Resistance Increase"},
       {"Connector"}},
  };
  const auto all_modes = db_->search_failure_modes({});
  auto has = [](const std::vector<FailureMode>& modes, const char* wanted) {
    return std::any_of(modes.begin(), modes.end(),
                       [&](const FailureMode& m) { return contains_ci(m.mode, wanted); });
  };
  for (const auto& list : lists) {
    // The most preferred name is a mode of every type the context applies to ...
    for (const char* type_name : list.types) {
      auto type = db_->find_component_type_by_name(type_name);
      ASSERT_TRUE(type);
      EXPECT_TRUE(has(db_->get_failure_modes_by_component_type(type->id), list.names[0]))
          << list.context << ": " << type_name << " lacks '" << list.names[0] << "'";
    }
    // ... and every other name is a mode somewhere in the catalogue.
    for (const char* wanted : list.names) {
      EXPECT_TRUE(has(all_modes, wanted)) << list.context << ": no mode '" << wanted << "'";
    }
  }
}

TEST_F(CatalogueData, RoleRelevanceNamesExist) {
  // Every mode name of the backend's role relevance table matches some mode.
  for (const char* wanted : {"Short Circuit",
                             "Open Circuit",
                             "Output Voltage Drift",
                             "Thermal Shutdown",
                             "Capacitance Loss",
                             "Pin Open",
                             "Pin Short",
                             "Solder Joint Failure",
                             "Reverse Leakage Increase",
                             "Response Time Degradation",
                             "ESR Increase",
                             "Cracking",
                             "Frequency Drift",
                             "Start-up Failure",
                             "Activity Dip",
                             "Contact Resistance Increase",
                             "Pin Damage",
                             "Mating Failure",
                             "Corrosion",
                             "Resistance Drift"}) {
    FailureModeQuery all;
    auto modes = db_->search_failure_modes(all);
    EXPECT_TRUE(std::any_of(modes.begin(), modes.end(), [&](const FailureMode& m) {
      return contains_ci(m.mode, wanted);
    })) << wanted;
  }
}

TEST_F(CatalogueData, ProfilesAndGuidelines) {
  auto cabin = db_->get_environmental_profile("Cabin");
  ASSERT_TRUE(cabin);
  EXPECT_EQ(cabin->occurrence_modifier, 1.0);
  EXPECT_EQ(cabin->temp_range_min, -40);
  EXPECT_EQ(cabin->temp_range_max, 85);
  auto profiles = db_->get_all_environmental_profiles();
  EXPECT_GE(profiles.size(), 8u);
  for (const auto& p : profiles) {
    SCOPED_TRACE(p.name);
    ASSERT_TRUE(p.temp_range_min && p.temp_range_max);
    EXPECT_LT(*p.temp_range_min, *p.temp_range_max);
    EXPECT_GE(p.occurrence_modifier, 0.5);
    EXPECT_LE(p.occurrence_modifier, 2.0);
    EXPECT_TRUE(p.vibration_level && p.humidity_level);
  }
  auto engine = db_->get_environmental_profile("Engine Compartment");
  ASSERT_TRUE(engine);
  EXPECT_GT(engine->occurrence_modifier, cabin->occurrence_modifier);

  for (const char* context : {"Severity", "Occurrence", "Detection"}) {
    auto steps = db_->get_severity_guidelines(std::string(context));
    ASSERT_EQ(steps.size(), 10u) << context;
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(steps[i].rating, i + 1);
      EXPECT_FALSE(steps[i].description_en.empty());
      EXPECT_FALSE(steps[i].description_ja.empty());
      EXPECT_FALSE(steps[i].is_customized);
    }
  }
  EXPECT_EQ(db_->get_severity_guidelines(std::string("Severity"))[9].description_en.rfind(
                "Very high: affects safe operation", 0),
            0u);
}

// The AIAG & VDA DFMEA Action Priority table (1st edition), as printed: severity
// bands by occurrence bands, columns for detection 7-10, 5-6, 2-4, 1.
char expected_ap(int s, int o, int d) {
  static const std::map<int, std::array<const char*, 5>> rows = {
      {9, {"HHHH", "HHHH", "HHHM", "HMLL", "LLLL"}}, {7, {"HHHH", "HHHM", "HMMM", "MMLL", "LLLL"}},
      {4, {"HHMM", "MMML", "MLLL", "LLLL", "LLLL"}}, {2, {"MMLL", "LLLL", "LLLL", "LLLL", "LLLL"}},
      {1, {"LLLL", "LLLL", "LLLL", "LLLL", "LLLL"}},
  };
  int s_band = s >= 9 ? 9 : s >= 7 ? 7 : s >= 4 ? 4 : s >= 2 ? 2 : 1;
  int o_index = o >= 8 ? 0 : o >= 6 ? 1 : o >= 4 ? 2 : o >= 2 ? 3 : 4;
  int d_index = d >= 7 ? 0 : d >= 5 ? 1 : d >= 2 ? 2 : 3;
  return rows.at(s_band)[o_index][d_index];
}

TEST(ApTableFile, HoldsExactlyTheHandbookTable) {
  const fs::path file = data_folder() / "ap_matrix" / "ap_table.json";
  auto table = nlohmann::json::parse(read_utf8_file(file));
  ASSERT_TRUE(table.is_array());
  ASSERT_EQ(table.size(), 1000u);
  std::map<std::tuple<int, int, int>, char> seen;
  for (const auto& e : table) {
    ASSERT_EQ(e.size(), 4u);
    int s = e.at("severity"), o = e.at("occurrence"), d = e.at("detection");
    std::string ap = e.at("action_priority");
    ASSERT_EQ(ap.size(), 1u);
    ASSERT_TRUE(s >= 1 && s <= 10 && o >= 1 && o <= 10 && d >= 1 && d <= 10);
    EXPECT_TRUE(seen.emplace(std::make_tuple(s, o, d), ap[0]).second) << s << o << d;
    EXPECT_EQ(ap[0], expected_ap(s, o, d)) << "S=" << s << " O=" << o << " D=" << d;
  }
  // Independent of the band encoding: priority never falls when a rating rises.
  auto rank = [](char c) { return c == 'H' ? 2 : c == 'M' ? 1 : 0; };
  for (const auto& [key, ap] : seen) {
    auto [s, o, d] = key;
    if (s < 10) {
      EXPECT_LE(rank(ap), rank(seen.at({s + 1, o, d})));
    }
    if (o < 10) {
      EXPECT_LE(rank(ap), rank(seen.at({s, o + 1, d})));
    }
    if (d < 10) {
      EXPECT_LE(rank(ap), rank(seen.at({s, o, d + 1})));
    }
  }
}

TEST_F(CatalogueData, StoreAnswersEveryTripleLikeTheTable) {
  EXPECT_EQ(db_->get_ap_matrix_count(), 1000);
  for (int s = 1; s <= 10; ++s) {
    for (int o = 1; o <= 10; ++o) {
      for (int d = 1; d <= 10; ++d) {
        ASSERT_EQ(db_->get_action_priority(s, o, d), std::string(1, expected_ap(s, o, d)));
      }
    }
  }
  // Spot checks read off the printed table.
  EXPECT_EQ(db_->get_action_priority(9, 4, 1), "M");
  EXPECT_EQ(db_->get_action_priority(10, 2, 5), "M");
  EXPECT_EQ(db_->get_action_priority(10, 2, 4), "L");
  EXPECT_EQ(db_->get_action_priority(10, 1, 10), "L");
  EXPECT_EQ(db_->get_action_priority(5, 8, 5), "H");
  EXPECT_EQ(db_->get_action_priority(3, 8, 7), "M");
  EXPECT_EQ(db_->get_action_priority(3, 7, 10), "L");
}

// A copy of the data folder with some files removed or replaced.
class DataCopy {
 public:
  DataCopy() {
    path_ = fs::temp_directory_path() /
            ("ondrava-data-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(path_);
    fs::create_directories(path_);
    for (const char* sub :
         {"failure_modes", "ap_matrix", "environmental_profiles", "severity_guidelines"}) {
      fs::copy(data_folder() / sub, path_ / sub, fs::copy_options::recursive);
    }
  }
  ~DataCopy() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(CatalogueBuild, RunsWithoutJapaneseTexts) {
  DataCopy data;
  fs::remove(data.path() / "failure_modes" / "ja_translations.sql");
  FailureModeDB db = open_catalogue(data.path());
  auto type = db.find_component_type_by_name("Ceramic Capacitor");
  ASSERT_TRUE(type);
  EXPECT_FALSE(type->name_ja);
  auto modes = db.get_failure_modes_by_component_type(type->id);
  ASSERT_FALSE(modes.empty());
  EXPECT_FALSE(modes[0].mode_ja);
  EXPECT_TRUE(modes[0].typical_cause);
}

TEST(CatalogueBuild, MissingOrBrokenFilesFailNamingTheFile) {
  {
    DataCopy data;
    const auto ap = data.path() / "ap_matrix" / "ap_table.json";
    fs::remove(ap);
    try {
      open_catalogue(data.path());
      FAIL();
    } catch (const FileNotFoundError& e) {
      EXPECT_EQ(std::string(e.what()), "File not found: " + ap.string());
    }
  }
  {
    DataCopy data;
    const auto profiles = data.path() / "environmental_profiles" / "profiles.json";
    std::ofstream(profiles) << R"([{"name": "Cabin", "occurrence_modifier": 1.0,
                                    "description": "not a column"}])";
    try {
      open_catalogue(data.path());
      FAIL();
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.message(), "Unknown column 'description' of table 'environmental_profiles' in " +
                                 profiles.string());
    }
  }
}

}  // namespace
}  // namespace ondrava
