#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "engine/db/failure_mode_db.h"
#include "engine/fmea/knowledge.h"
#include "engine/fmea/stress_calculator.h"
#include "engine/fmea/why_engine.h"
#include "engine/paths.h"
#include "fmea/fmea_test_support.h"
#include "support/knowledge.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;

RatedValues rated_temps(double lo, double hi) {
  RatedValues r;
  r.temp_min_c = lo;
  r.temp_max_c = hi;
  return r;
}

OperatingConditions ambient(std::optional<double> lo, std::optional<double> hi) {
  OperatingConditions o;
  o.ambient_temp_min_c = lo;
  o.ambient_temp_max_c = hi;
  return o;
}

// A file in a fresh per-test folder.
fs::path write_temp(const std::string& name, const std::string& text) {
  const fs::path dir =
      fs::temp_directory_path() / ("ondrava-fmea-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::create_directories(dir);
  std::ofstream(dir / name) << text;
  return dir / name;
}

TEST(StressCalculator, ThermalStressAndVerdicts) {
  const StressCalculator calc;
  struct Case {
    double rated_min, rated_max;
    std::optional<double> amb_min, amb_max;
    double thermal;
    int factor;
    const char* statement;
  };
  const Case cases[] = {
      {-55, 125, -40, 85, 0.0, -1,
       "Component operates well below rated limits (stress ratio 0.0%); excellent design margin"},
      {-40, 105, -40, 125, 20.0 / 29.0, 0,
       "Component operates within acceptable derating (stress ratio 69.0%); good design margin"},
      {-40, 85, -40, 105, 0.8, 1,
       "Component operates near or above rated limits (stress ratio 80.0%); limited design margin"},
      {0, 70, -40, 85, 2.0, 1,
       "Component operates near or above rated limits (stress ratio 200.0%); limited design "
       "margin"},
      // An ambient minimum of exactly 0 counts as absent (-40).
      {-20, 125, 0.0, 85, 20.0 / 29.0, 0,
       "Component operates within acceptable derating (stress ratio 69.0%); good design margin"},
      {-55, 125, std::nullopt, std::nullopt, 0.0, -1,
       "Component operates well below rated limits (stress ratio 0.0%); excellent design margin"},
  };
  for (const Case& c : cases) {
    const StressAnalysisResult r =
        calc.analyze_stress(rated_temps(c.rated_min, c.rated_max), ambient(c.amb_min, c.amb_max));
    EXPECT_NEAR(r.thermal_stress, c.thermal, 1e-12) << c.rated_min << ".." << c.rated_max;
    EXPECT_DOUBLE_EQ(r.overall_stress, r.thermal_stress);
    EXPECT_EQ(r.stress_factor, c.factor);
    EXPECT_EQ(r.why_statement, c.statement);
  }
}

TEST(StressCalculator, VoltagePowerAndBoundaries) {
  const StressCalculator calc;
  RatedValues rated;
  OperatingConditions op;
  rated.voltage_v = 10.0;
  op.applied_voltage_v = 7.5;
  StressAnalysisResult r = calc.analyze_stress(rated, op);
  EXPECT_DOUBLE_EQ(r.voltage_stress, 0.75);
  EXPECT_EQ(r.stress_factor, 0);  // 0.75 is still acceptable
  op.applied_voltage_v = 5.0;
  EXPECT_EQ(calc.analyze_stress(rated, op).stress_factor, 0);  // exactly 0.5
  op.applied_voltage_v = 30.0;
  EXPECT_DOUBLE_EQ(calc.analyze_stress(rated, op).voltage_stress, 2.0);
  rated.voltage_v = 0.0;
  EXPECT_DOUBLE_EQ(calc.analyze_stress(rated, op).voltage_stress, 0.0);

  RatedValues p;
  OperatingConditions q;
  p.power_w = 0.1;
  p.power_mw = 100.0;
  q.applied_power_mw = 90.0;  // a watt rating excludes the milliwatt path
  EXPECT_DOUBLE_EQ(calc.analyze_stress(p, q).power_stress, 0.0);
  p.power_w.reset();
  EXPECT_DOUBLE_EQ(calc.analyze_stress(p, q).power_stress, 0.9);
}

TEST(StressCalculator, DefaultsFileLoading) {
  const fs::path file = write_temp("defaults.json", R"([
    {"component_type": "Part A", "rated_voltage_v": "bad", "rated_voltage_out_v": "3.3",
     "rated_power_mw": 250, "rated_current_ma": 500, "temp_range_min": -40, "temp_range_max": 105},
    {"component_type": "", "rated_voltage_v": 1},
    {"rated_voltage_v": 2},
    {"component_type": "Part B", "rated_voltage_v": null, "rated_voltage_in_v": 40},
    {"component_type": "Part B", "rated_power_w": 0.5}
  ])");
  const StressCalculator calc(file);
  ASSERT_EQ(calc.defaults().size(), 2u);
  const auto a = calc.get_default_rated_values("Part A");
  ASSERT_TRUE(a);
  EXPECT_DOUBLE_EQ(*a->voltage_v, 3.3);
  EXPECT_FALSE(a->power_w);
  EXPECT_DOUBLE_EQ(*a->power_mw, 250.0);
  EXPECT_DOUBLE_EQ(*a->current_a, 0.5);
  EXPECT_DOUBLE_EQ(*a->temp_max_c, 105.0);
  EXPECT_EQ(a->component_type, "Part A");
  // A later object with the same name replaces the earlier one.
  const auto b = calc.get_default_rated_values("Part B");
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->voltage_v);
  EXPECT_DOUBLE_EQ(*b->power_w, 0.5);
  EXPECT_FALSE(calc.get_default_rated_values("part a"));  // exact, case-sensitive

  const StressCalculator object_top(write_temp("object.json", R"({"component_type": "X"})"));
  EXPECT_TRUE(object_top.defaults().empty());
  const StressCalculator broken(write_temp("broken.json", "[{\"component_type\": \"X\""));
  EXPECT_TRUE(broken.defaults().empty());
}

TEST(StressCalculator, ShippedDefaultsCoverTheGeneratorsTypeNames) {
  const StressCalculator& calc = testing::source_knowledge().stress();
  for (const char* type :
       {"LDO Regulator", "DCDC Converter", "Chip Resistor", "Ceramic Capacitor",
        "Electrolytic Capacitor", "Diode", "TVS/ESD Protection", "MOSFET", "Digital IC",
        "Transceiver IC", "Connector", "Crystal Oscillator", "Inductor", "Fuse/PTC"}) {
    const auto r = calc.get_default_rated_values(type);
    ASSERT_TRUE(r) << type;
    EXPECT_TRUE(r->temp_min_c && r->temp_max_c) << type;
  }
  EXPECT_DOUBLE_EQ(*calc.get_default_rated_values("LDO Regulator")->voltage_v, 40.0);
}

TEST(StressCalculator, VoltageFromContext) {
  const StressCalculator calc;
  struct Case {
    const char* text;
    std::optional<double> volts;
  };
  const Case cases[] = {
      {"C1 (100nF) as Decoupling on 3.3V", 3.3}, {"5 volts", 5.0},     {"rail 12v", 12.0},
      {"R1 (10k) as PullUp", std::nullopt},      {"1.V and 2 V", 2.0},
  };
  for (const Case& c : cases) {
    const OperatingConditions op = calc.estimate_operating_conditions_from_context(c.text);
    EXPECT_EQ(op.applied_voltage_v, c.volts) << c.text;
    EXPECT_EQ(op.ambient_temp_min_c, -40.0);
    EXPECT_EQ(op.ambient_temp_max_c, 85.0);
  }
}

TEST(Formatting, DecimalsWholesAndPercents) {
  EXPECT_EQ(format_decimal(85), "85.0");
  EXPECT_EQ(format_decimal(-40.5), "-40.5");
  EXPECT_EQ(format_decimal(3.3), "3.3");
  EXPECT_EQ(format_whole(2.5), "2");
  EXPECT_EQ(format_whole(3.5), "4");
  EXPECT_EQ(format_whole(-55.0), "-55");
  EXPECT_EQ(format_percent(0.0), "0.0%");
  EXPECT_EQ(format_percent(0.8), "80.0%");
}

TEST(WhyEngine, SeveritySentence) {
  const StressCalculator calc;
  const WhyEngine why(calc);
  const RatedValues rated = rated_temps(-55, 125);
  const OperatingConditions op = ambient(-40, 85);
  const StressAnalysisResult zero;
  EXPECT_EQ(
      why.generate_severity_why("Short Circuit",
                                "Output short \u2192 rail collapse \u2192 system shutdown", "C5",
                                ComponentRole::DECOUPLING, "", 8, &rated, &op, &zero),
      "S=8 because loss of short circuit of C5 (Decoupling) results in critical failure of "
      "output short \u2192 rail collapse \u2192 system shutdown, affecting voltage stability; "
      "operating at 85.0°C vs rated 125.0°C (40°C margin)");
  StressAnalysisResult stressed;
  stressed.overall_stress = 0.805;
  stressed.thermal_stress = 0.805;
  EXPECT_EQ(why.generate_severity_why("Open", "Intermittent contact", "J1", ComponentRole::SIGNAL,
                                      "", 6, &rated, &op, &stressed),
            "S=6 because loss of open of J1 (Signal) results in intermittent failure of "
            "intermittent contact, affecting signal processing; operating at 85.0°C vs rated "
            "125.0°C (40°C margin), overall stress ratio 80%");
  // "significant" contains "can": the interface table wins over the role.
  EXPECT_EQ(why.generate_severity_why("Drift", "Significant offset", "R1", ComponentRole::OTHER),
            "S=5 because loss of drift of R1 (Other) results in significant failure of significant "
            "offset, affecting CAN communication");
  EXPECT_EQ(why.generate_severity_why("Drift", "Offset", "R1", ComponentRole::DEBUG, "ADC input"),
            "S=5 because loss of drift of R1 (Debug) results in significant failure of offset, "
            "affecting ADC input");
}

TEST(WhyEngine, OccurrenceSentence) {
  const StressCalculator calc;
  const WhyEngine why(calc);
  EXPECT_EQ(
      why.generate_occurrence_why("Short Circuit", "Ceramic Capacitor", rated_temps(-55, 125),
                                  ambient(-40, 85), nullptr, 4, 4),
      "O=4 because Ceramic Capacitor Short Circuit has base occurrence 4 from DB, with rated "
      "for -55 to 125°C, operating in -40 to 85°C environment, AEC-Q200 typical qualification");
  EXPECT_EQ(why.generate_occurrence_why("Open", "Connector", RatedValues{}, OperatingConditions{}),
            "O=5 because Connector Open has base occurrence 5 from DB, with operates at 0.0% of "
            "rated limits, AEC-Q200 typical qualification");
  RatedValues v;
  v.voltage_v = 50.0;
  v.temp_min_c = -55;
  v.temp_max_c = 125;
  OperatingConditions op = ambient(-40, 105);
  op.applied_voltage_v = 12.5;
  EXPECT_EQ(
      why.generate_occurrence_why("Drift", "Film Capacitor", v, op, nullptr, 3, 3, "AEC-Q200"),
      "O=3 because Film Capacitor Drift has base occurrence 3 from DB, with 25% rated voltage "
      "(12.5V applied, 50.0V rated); rated for -55 to 125°C, operating in -40 to 105°C "
      "environment, AEC-Q200 qualification");
}

TEST(WhyEngine, DetectionSentenceWithoutCoverageFile) {
  const StressCalculator calc;
  const WhyEngine why(calc);
  EXPECT_EQ(
      why.generate_detection_why("Open Circuit", "", "", 5),
      "D=5 because Open Circuit is medium-detectability by functional test (via design margin "
      "test); Open Circuit cannot be reliably detected by standard functional tests; requires "
      "specialized characterization or accelerated life testing");
}

TEST(DetectionCoverage, LookupLevelsAndGaps) {
  const fs::path file = write_temp("coverage.json", R"({
    "Short": {"functional_test": "high", "margin_test": "none", "ripple_test": "none"},
    "Drift": {"functional_test": "none", "margin_test": "none"},
    "Open": {"functional_test": "medium", "halt_hass": "high", "margin_test": "high", "x": "none"},
    "短絡": {"functional_test": "high"}
  })");
  const DetectionCoverageMatrix m(file);
  EXPECT_EQ(m.get_highest_coverage_level("Short"),
            (std::pair<std::string, std::string>{"functional_test", "high"}));
  EXPECT_EQ(
      m.get_detection_gap_explanation("Short Circuit"),
      "Short Circuit is difficult to detect by certain test methods; detection gaps exist for "
      "specific operating conditions or failure modes");
  EXPECT_EQ(m.get_highest_coverage_level("Resistance Drift"),
            (std::pair<std::string, std::string>{"functional_test", "none"}));
  // First of equal ranks stays.
  EXPECT_EQ(m.get_highest_coverage_level("Open Circuit"),
            (std::pair<std::string, std::string>{"halt_hass", "high"}));
  EXPECT_EQ(m.get_detection_gap_explanation("Open Circuit"),
            "Open Circuit can be detected by comprehensive testing but may require multiple test "
            "methods to achieve full coverage");
  EXPECT_EQ(m.get_highest_coverage_level("短絡（ショート）").second, "high");
  // Not covered: the default coverage.
  EXPECT_EQ(m.get_coverage_for_failure_mode("Latch-up").size(), 4u);

  const StressCalculator no_defaults;
  const WhyEngine why(no_defaults, m);
  EXPECT_EQ(why.generate_detection_why("Open Circuit", "prevention", "ICT", 3),
            "D=3 because Open Circuit is high-detectability by accelerated life test (HALT/HASS) "
            "(via ICT); Open Circuit can be detected by comprehensive testing but may require "
            "multiple test methods to achieve full coverage");

  const DetectionCoverageMatrix bad(write_temp("bad.json", R"({"Short": "high"})"));
  EXPECT_TRUE(bad.coverage().empty());
}

TEST(DetectionCoverage, ShippedFileCoversEnglishAndJapaneseModes) {
  const DetectionCoverageMatrix& m = testing::source_knowledge().why().matrix();
  ASSERT_FALSE(m.coverage().empty());
  struct Case {
    const char* mode;
    const char* method;
  };
  const Case cases[] = {
      {"Short Circuit (flex crack)", "functional_test"},
      {"短絡（曲げクラック）", "functional_test"},
      {"ESR Increase", "ripple_test"},
      {"ESR増加", "ripple_test"},
      {"Supply Pin Open", "X-ray inspection"},
      {"電源端子開放", "X-ray inspection"},
      {"Fails to Open (no overcurrent protection)", "fuse clearing test"},
      {"溶断しない（過電流保護不作動）", "fuse clearing test"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m.get_highest_coverage_level(c.mode).first, c.method) << c.mode;
  }
}

// The Detection sentence names the mode's best test level next to the row's D
// rating, which comes from the catalogue: "D=6 because ... is
// high-detectability" reads as a contradiction to whoever signs the row. The
// levels follow the AIAG & VDA detection bands (D 2-4 high, 5-6 moderate,
// 7-8 low). A mode name that the catalogue rates differently for different
// component types cannot agree with all of them and is left out.
TEST(DetectionCoverage, ShippedLevelsAgreeWithTheCatalogueDetectionRatings) {
  const DetectionCoverageMatrix& m = testing::source_knowledge().why().matrix();
  FailureModeDB db = open_catalogue(data_dir());
  std::map<std::string, std::set<std::string>> bands;
  for (const ComponentType& type : db.get_all_component_types()) {
    for (const FailureMode& mode : db.get_failure_modes_by_component_type(type.id)) {
      const int d = mode.base_detection_rating;
      const std::string band = d <= 4 ? "high" : d <= 6 ? "medium" : "low";
      bands[mode.mode].insert(band);
      if (mode.mode_ja && !mode.mode_ja->empty()) bands[*mode.mode_ja].insert(band);
    }
  }
  db.close();
  ASSERT_FALSE(bands.empty());
  for (const auto& [mode, levels] : bands) {
    if (levels.size() != 1) continue;
    EXPECT_EQ(m.get_highest_coverage_level(mode).second, *levels.begin()) << mode;
  }
}

// One data folder, one knowledge: threads asking for it at once get the same
// engines, built once.
TEST(WhyEngine, AFoldersEnginesAreBuiltOnce) {
  const fs::path folder = fs::path(ONDRAVA_SOURCE_DIR) / "data";
  const WhyEngine* engines[6] = {};
  const StressCalculator* calcs[6] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&, i] {
      engines[i] = &Knowledge::shared(folder)->why();
      calcs[i] = &Knowledge::shared(folder)->stress();
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 1; i < 6; ++i) {
    EXPECT_EQ(engines[i], engines[0]);
    EXPECT_EQ(calcs[i], calcs[0]);
  }
  EXPECT_FALSE(engines[0]->matrix().coverage().empty());
  EXPECT_FALSE(calcs[0]->defaults().empty());
}

// A folder without the files gets empty tables, never another folder's.
TEST(WhyEngine, AFolderWithoutTheFilesReadsNoOtherFolder) {
  const fs::path empty = fs::path(::testing::TempDir()) / "no-stress-data";
  fs::create_directories(empty);
  const StressCalculator calc(empty / "component_defaults" / "defaults.json");
  EXPECT_TRUE(calc.defaults().empty());
  const DetectionCoverageMatrix m(empty / "dfmea_controls" / "detection_coverage.json");
  EXPECT_TRUE(m.coverage().empty());
}

}  // namespace
}  // namespace ondrava
