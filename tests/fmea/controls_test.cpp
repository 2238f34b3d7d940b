// Controls, D, O and the rating rationales from the control knowledge of the
// data folder: technology read from value and footprint, the control chosen by
// family, function and mode, D from the detection method, causes filtered by
// technology, the qualification standard only for automotive products.
#include "engine/fmea/controls.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/exceptions.h"
#include "engine/paths.h"

namespace ondrava {
namespace {

const ControlKnowledge& knowledge() {
  static const std::shared_ptr<const ControlKnowledge> k = ControlKnowledge::shared(data_dir());
  return *k;
}

TEST(PartTechnology, ReadsPackageDielectricAndRatingsFromValueAndFootprint) {
  struct Case {
    const char* type;
    const char* value;
    const char* footprint;
    const char* lib_id;
    const char* package;
    int chip_size;
    const char* dielectric;
    int dielectric_class;
    std::optional<double> rated_v;
  };
  const std::vector<Case> cases = {
      {"Ceramic Capacitor", "100nF", "Capacitor_SMD:C_0402_1005Metric", "Device:C", "0402", 402, "",
       2, std::nullopt},
      {"Ceramic Capacitor", "18pF", "Capacitor_SMD:C_0603_1608Metric", "Device:C", "0603", 603, "",
       1, std::nullopt},
      {"Ceramic Capacitor", "10uF 25V X5R", "Capacitor_SMD:C_0805_2012Metric", "Device:C", "0805",
       805, "X5R", 2, 25.0},
      {"Ceramic Capacitor", "4u7/6.3V", "", "Device:C", "", 0, "", 2, 6.3},
      {"Ceramic Capacitor", "22p NP0", "C_0402", "Device:C", "0402", 402, "NP0", 1, std::nullopt},
      {"Chip Resistor", "10k", "Resistor_SMD:R_0603_1608Metric", "Device:R", "0603", 603, "", 0,
       std::nullopt},
      {"Digital IC", "STM32F072", "Package_QFP:LQFP-48_7x7mm_P0.5mm", "MCU:STM32", "LQFP-48", 0, "",
       0, std::nullopt},
      {"Connector", "USB_C", "Connector_JST:JST_PH_B2B", "Connector:Conn", "", 0, "", 0,
       std::nullopt},
      {"Chip Resistor", "1k", "Resistor_THT:R_Axial_DIN0207_L6.3mm", "Device:R", "", 0, "", 0,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " / " + c.footprint);
    const PartTechnology t = part_technology(c.type, c.value, c.footprint, c.lib_id);
    EXPECT_EQ(t.package, c.package);
    EXPECT_EQ(t.chip_size, c.chip_size);
    EXPECT_EQ(t.dielectric, c.dielectric);
    EXPECT_EQ(t.dielectric_class, c.dielectric_class);
    EXPECT_EQ(t.rated_voltage_v, c.rated_v);
  }
}

TEST(RailVoltage, ReadsTheVoltageARailNameStates) {
  const std::vector<std::pair<const char*, std::optional<double>>> cases = {
      {"+3V3", 3.3}, {"/power/+5V", 5.0}, {"VBUS", 5.0},         {"+1V8", 1.8},
      {"12V", 12.0}, {"+3.3V", 3.3},      {"GND", std::nullopt}, {"VCC", std::nullopt},
  };
  for (const auto& [rail, volts] : cases) {
    SCOPED_TRACE(rail);
    const std::optional<double> v = rail_voltage(rail);
    ASSERT_EQ(v.has_value(), volts.has_value());
    if (v) {
      EXPECT_NEAR(*v, *volts, 1e-9);
    }
  }
}

struct Row {
  PartTechnology tech;
  circuit::FunctionRecord function;
  ControlFacts facts;
};

Row row(std::string_view type, std::string_view value, std::string_view footprint,
        circuit::FunctionKind kind, std::string_view mode, circuit::ModeClass mode_class,
        std::string_view language = "en") {
  Row r;
  r.tech = part_technology(type, value, footprint, "");
  r.function.reference = "X1";
  r.function.kind = kind;
  r.function.served = "U1";
  r.function.served_pins = "VDD";
  r.function.rail = "+3V3";
  r.facts = ControlFacts{"X1", value, type, nullptr, nullptr, mode, mode_class, language};
  return r;
}

// ControlFacts holds pointers into the row, so they are set once the row has its place.
const ControlFacts& facts_of(Row& r) {
  r.facts.technology = &r.tech;
  r.facts.function = r.function.kind == circuit::FunctionKind::Unknown ? nullptr : &r.function;
  return r.facts;
}

TEST(ControlKnowledge, DetectionRatingFollowsTheMethodOnTheDetectionTable) {
  ASSERT_FALSE(knowledge().empty());
  // Proven and early: pass/fail 4, to failure 3; proven and late: degradation 5, pass/fail 7.
  EXPECT_EQ(knowledge().methods().at("wca").rating, 4);
  EXPECT_EQ(knowledge().methods().at("ict").rating, 4);
  EXPECT_EQ(knowledge().methods().at("bend").rating, 3);
  EXPECT_EQ(knowledge().methods().at("tc").rating, 5);
  EXPECT_EQ(knowledge().methods().at("emc").rating, 7);
  for (const auto& [key, method] : knowledge().methods()) {
    SCOPED_TRACE(key);
    EXPECT_GE(method.rating, 2);
    EXPECT_LE(method.rating, 8);
    EXPECT_FALSE(method.name.en.empty());
    EXPECT_FALSE(method.name.ja.empty());
  }
}

TEST(ControlKnowledge, ControlsDifferByFunctionModeAndTechnologyAndNameTheirMethod) {
  using circuit::FunctionKind;
  using circuit::ModeClass;
  struct Case {
    const char* type;
    const char* value;
    FunctionKind kind;
    const char* mode;
    ModeClass mode_class;
    const char* entry;
    const char* prevention_has;
  };
  const std::vector<Case> cases = {
      {"Ceramic Capacitor", "100nF", FunctionKind::Decoupling, "Open Circuit", ModeClass::Open,
       "mlcc-decoupling-open", "within 2 mm of U1 VDD"},
      {"Ceramic Capacitor", "100nF", FunctionKind::Decoupling, "Short Circuit (flex crack)",
       ModeClass::Short, "mlcc-short-flex", "Flex-crack"},
      {"Ceramic Capacitor", "18pF", FunctionKind::CrystalLoad,
       "Capacitance Loss (DC bias / ageing)", ModeClass::Drift, "mlcc-crystal-load-drift",
       "C0G/NP0"},
      {"Ceramic Capacitor", "10uF", FunctionKind::OutputCap, "Cracking (thermal shock)",
       ModeClass::Intermittent, "mlcc-crack", "Reflow-only"},
      {"Chip Resistor", "10k", FunctionKind::FeedbackUpper, "Resistance Drift", ModeClass::Drift,
       "res-feedback-drift", "feedback divider"},
      {"Chip Resistor", "4k7", FunctionKind::PullUp, "Resistance Drift", ModeClass::Drift,
       "res-pullup-drift", "rise time"},
      {"Digital IC", "STM32", FunctionKind::Controller, "Pin Short (solder bridge)",
       ModeClass::Short, "ic-bridge", "Solder-mask dams"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " / " + c.mode);
    Row r = row(c.type, c.value, "C_0402", c.kind, c.mode, c.mode_class);
    const std::optional<RowControls> out = knowledge().controls(facts_of(r));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->entry, c.entry);
    EXPECT_NE(out->prevention.find(c.prevention_has), std::string::npos) << out->prevention;
    const auto& method = knowledge().methods().at(out->method);
    EXPECT_EQ(out->detection_rating, method.rating);
    // The rationale names the method, and the detection column lists it.
    EXPECT_EQ(out->detection_why.rfind("D " + std::to_string(method.rating) + ": ", 0), 0u)
        << out->detection_why;
    const std::string name = method.name.en;
    std::string lower_name = name;
    lower_name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower_name[0])));
    EXPECT_TRUE(out->detection_why.find(name) != std::string::npos ||
                out->detection_why.find(lower_name) != std::string::npos)
        << out->detection_why;
    EXPECT_TRUE(out->detection.find(name) != std::string::npos) << out->detection;
    EXPECT_EQ(out->detection_why.find("detectability"), std::string::npos);
  }
}

// Controls follow what the part really is (a test pad typed as a connector is
// still a pad, a module's joints are under its body) and the line it sits on,
// and every detection method can find the mode it is set against.
TEST(ControlKnowledge, ControlsFollowThePartsRealFamilyLineAndMode) {
  using circuit::FunctionKind;
  using circuit::ModeClass;
  struct Case {
    const char* type;
    const char* value;
    const char* footprint;
    FunctionKind kind;
    const char* variant;
    const char* rail;
    const char* mode;
    ModeClass mode_class;
    const char* entry;
    const char* method;
    const char* absent;  // in neither the prevention nor the detection
  };
  const std::vector<Case> cases = {
      {"Connector", "TestPoint", "TestPoint:TestPoint_Pad_D2.5mm", FunctionKind::PowerConnector, "",
       "BAT_NEG", "Mating Failure (incomplete mating)", ModeClass::Open, "pad-testpoint", "ict",
       "mating"},
      {"Connector", "TestPoint", "TestPoint:TestPoint_Pad_D1.0mm", FunctionKind::SignalConnector,
       "", "SWDIO", "Short Circuit (pin to pin)", ModeClass::Short, "pad-testpoint-short", "ict",
       "mating"},
      {"Connector", "TagConnect", "Connector:Tag-Connect_TC2030-IDC-NL",
       FunctionKind::DebugConnector, "", "SWDIO", "Contact Resistance Increase (intermittent)",
       ModeClass::Intermittent, "pad-pogo", "functional", "gold"},
      {"Connector", "JST PH", "Connector_JST:JST_PH_S2B-PH-SM4-TB_1x02",
       FunctionKind::PowerConnector, "", "VBAT", "Contact Resistance Increase (intermittent)",
       ModeClass::Intermittent, "conn-power-fretting", "mating", "gold for low current"},
      {"Switch", "JS102011SAQN", "JS102011SAQN:JS102011SAQN", FunctionKind::UserSwitch, "enable",
       "VSYS", "Sticking (stays closed)", ModeClass::Short, "switch-power", "functional",
       "debounce"},
      {"Chip Resistor", "10k", "R_0603", FunctionKind::SeriesResistor, "", "AMBIENT_LIGHT",
       "Resistance Drift", ModeClass::Drift, "res-series", "wca", "signal-integrity"},
      {"Chip Resistor", "22R", "R_0402", FunctionKind::SeriesResistor, "", "USB_D+",
       "Resistance Drift", ModeClass::Drift, "res-series-fast", "wca", "divider"},
      {"Digital IC", "SHT30-DIS", "Sensor_Humidity:Sensirion_DFN-8-1EP_2.5x2.5mm_P0.5mm",
       FunctionKind::Sensor, "", "+3V3", "Pin Short (solder bridge)", ModeClass::Short,
       "ic-hidden-short", "xray", "AOI"},
      {"Digital IC", "BT840", "demo:Fanstel-BT840", FunctionKind::Controller, "", "+3V3",
       "Solder Joint Failure (BGA/QFN)", ModeClass::Open, "ic-hidden-open", "xray", "AOI"},
      {"Ceramic Capacitor", "100nF", "Capacitor_SMD:C_0402_1005Metric", FunctionKind::Decoupling,
       "", "+3V3", "Open Circuit", ModeClass::Open, "mlcc-decoupling-open", "aoi", "X-ray"},
      {"Digital IC", "74HC32", "Package_SO:SOIC-14_3.9x8.7mm_P1.27mm", FunctionKind::OtherIc, "",
       "+5V", "Supply Pin Open", ModeClass::Open, "ic-open", "aoi", "X-ray"},
      {"Digital IC", "L6226", "Package_DFN_QFN:VQFN-32", FunctionKind::Driver, "", "VM",
       "Output Stuck Low", ModeClass::Short, "ic-stuck", "functional", "Thermal imaging"},
      {"Diode", "1N4148WS", "D_SOD-323", FunctionKind::SupplyDiode, "", "+3V3",
       "Parameter Drift (Reverse Leakage Increase)", ModeClass::Drift, "diode-leakage", "wca",
       "Thermal imaging"},
      {"MOSFET", "AO4407C", "Package_SO:SOIC-8", FunctionKind::LoadSwitch, "", "VIN",
       "Short Circuit (drain-source)", ModeClass::Short, "fet-switch-on", "functional",
       "Thermal imaging"},
      {"MOSFET", "AO4407C", "Package_SO:SOIC-8", FunctionKind::LoadSwitch, "", "VIN",
       "Parameter Drift (Rds(on) / threshold)", ModeClass::Drift, "fet-switch", "thermal", "AOI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " / " + c.mode);
    Row r = row(c.type, c.value, c.footprint, c.kind, c.mode, c.mode_class);
    r.function.variant = c.variant;
    r.function.rail = c.rail;
    const std::optional<RowControls> out = knowledge().controls(facts_of(r));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->entry, c.entry);
    EXPECT_EQ(out->method, c.method);
    EXPECT_EQ(out->detection_rating, knowledge().methods().at(c.method).rating);
    EXPECT_EQ(out->prevention.find(c.absent), std::string::npos) << out->prevention;
    EXPECT_EQ(out->detection.find(c.absent), std::string::npos) << out->detection;
    EXPECT_EQ(out->detection_why.find(c.absent), std::string::npos) << out->detection_why;
    // The action of the entry is there, in the part's own terms.
    EXPECT_NE(knowledge().action(facts_of(r), out->prevention).find("X1"), std::string::npos);
  }
}

TEST(ControlKnowledge, HiddenJointsAreToldFromPackageFootprintAndModuleMaker) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"Package_BGA:BGA-64_9.0x9.0mm_Layout10x10_P0.8mm", true},
      {"Package_DFN_QFN:QFN-24-1EP_4x4mm_P0.5mm", true},
      {"Package_SON:WSON-8-1EP_2x2mm_P0.5mm", true},
      {"Package_LGA:LGA-14_3x2.5mm_P0.5mm", true},
      {"RF_Module:ESP32-WROOM-32", true},
      {"Package_SO:SOIC-8_3.9x4.9mm_P1.27mm", false},
      {"Package_SO:HTSSOP-20-1EP_4.4x6.5mm_P0.65mm", false},
      {"Package_TO_SOT_SMD:SOT-23-5", false},
  };
  for (const auto& [footprint, hidden] : cases) {
    EXPECT_EQ(knowledge().hidden_joints(part_technology("Digital IC", "X", footprint, "")), hidden)
        << footprint;
  }
}

TEST(ControlKnowledge, JapaneseControlsAndRationalesAreJapanese) {
  Row r = row("Ceramic Capacitor", "100nF", "C_0402", circuit::FunctionKind::Decoupling,
              "Open Circuit", circuit::ModeClass::Open, "ja");
  const std::optional<RowControls> out = knowledge().controls(facts_of(r));
  ASSERT_TRUE(out);
  EXPECT_NE(out->prevention.find("2 mm以内"), std::string::npos) << out->prevention;
  EXPECT_NE(out->detection.find("AOI"), std::string::npos) << out->detection;
  EXPECT_EQ(out->detection_why.rfind("D 4：", 0), 0u) << out->detection_why;
  EXPECT_NE(out->detection_why.find("検出できる"), std::string::npos) << out->detection_why;
  EXPECT_EQ(knowledge().severity_rationale(8, "製品は動作しない。", "ja"),
            "S 8：製品は動作しない。重大度区分は「主要機能の喪失」。");
}

TEST(ControlKnowledge, CausesFollowDielectricAndCaseSize) {
  // A C0G load capacitor has no DC-bias loss; an 0402 resistor is not a large case.
  Row c0g = row("Ceramic Capacitor", "18pF", "C_0402", circuit::FunctionKind::CrystalLoad,
                "Capacitance Loss (DC bias / ageing)", circuit::ModeClass::Drift);
  const std::optional<std::string> cause = knowledge().cause(facts_of(c0g));
  ASSERT_TRUE(cause);
  EXPECT_NE(cause->find("C0G/NP0"), std::string::npos);
  EXPECT_EQ(cause->find("X5R/X7R"), std::string::npos);

  Row x7r = row("Ceramic Capacitor", "10uF", "C_0805", circuit::FunctionKind::OutputCap,
                "Capacitance Loss (DC bias / ageing)", circuit::ModeClass::Drift);
  EXPECT_FALSE(knowledge().cause(facts_of(x7r)));

  Row small = row("Ceramic Capacitor", "1uF", "C_0402", circuit::FunctionKind::Decoupling,
                  "Cracking (thermal shock)", circuit::ModeClass::Intermittent);
  const std::optional<std::string> crack = knowledge().cause(facts_of(small));
  ASSERT_TRUE(crack);
  EXPECT_EQ(crack->find("1210"), std::string::npos);
  Row large = row("Ceramic Capacitor", "10uF", "C_1210", circuit::FunctionKind::Decoupling,
                  "Cracking (thermal shock)", circuit::ModeClass::Intermittent);
  EXPECT_FALSE(knowledge().cause(facts_of(large)));

  Row resistor = row("Chip Resistor", "10k", "R_0402", circuit::FunctionKind::PullUp,
                     "Solder Joint Failure", circuit::ModeClass::Intermittent);
  const std::optional<std::string> joint = knowledge().cause(facts_of(resistor));
  ASSERT_TRUE(joint);
  EXPECT_EQ(joint->find("1206"), std::string::npos);
}

// A diode's leakage cause follows its technology: the Schottky barrier's steep
// leakage rise with temperature, or a silicon PN junction's degradation.
TEST(ControlKnowledge, DiodeLeakageCauseFollowsTheDiodeTechnology) {
  struct Case {
    const char* value;
    const char* footprint;
    bool schottky;
  };
  for (const Case c : {Case{"1N4148W", "Diode_SMD:D_SOD-123", false},
                       {"BAV99", "Package_TO_SOT_SMD:SOT-23", false},
                       {"BAT54C", "Package_TO_SOT_SMD:SOT-23", true},
                       {"SS34", "Diode_SMD:D_SMA", true},
                       {"D_Schottky", "Diode_SMD:D_SOD-323", true}}) {
    for (const char* language : {"en", "ja"}) {
      Row d =
          row("Diode", c.value, c.footprint, circuit::FunctionKind::Unknown,
              "Parameter Drift (Reverse Leakage Increase)", circuit::ModeClass::Drift, language);
      const std::optional<std::string> cause = knowledge().cause(facts_of(d));
      ASSERT_TRUE(cause) << c.value;
      const bool names_schottky =
          cause->find(std::string(language) == "ja" ? "ショットキー" : "Schottky") !=
          std::string::npos;
      EXPECT_EQ(names_schottky, c.schottky) << c.value << " " << language << ": " << *cause;
    }
  }
}

TEST(ControlKnowledge, OccurrenceWeighsVoltageStressTemperatureMarginAndDomain) {
  struct Case {
    const char* type;
    const char* value;
    bool automotive;
    std::optional<double> rated_max;
    int expected;
    std::vector<std::string> has;
    std::vector<std::string> lacks;
  };
  const std::vector<Case> cases = {
      // 3.3 V on a 4 V part is 82.5 % of its rating, above the 60 % limit of an MLCC.
      {"Ceramic Capacitor",
       "10uF 4V",
       false,
       125.0,
       4,
       {"O 4: MLCC 0402, base rate 3", "at 82 % of its 4 V rating on +3V3", "+1: above the 60 %"},
       {"AEC"}},
      {"Ceramic Capacitor",
       "10uF 25V",
       true,
       125.0,
       3,
       {"at 13 % of its 25 V rating", "40 °C margin to its 125 °C rating", "AEC-Q200 qualified"},
       {"+1"}},
      // An IC cites the IC standard, and a part rated for the ambient gains one.
      {"Digital IC",
       "STM32",
       true,
       85.0,
       4,
       {"AEC-Q100 qualified", "+1: small margin"},
       {"AEC-Q200"}},
      {"Connector", "USB_C", true, 105.0, 3, {"USCAR-2"}, {"AEC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.value);
    Row r = row(c.type, c.value, "C_0402", circuit::FunctionKind::Decoupling, "Short Circuit",
                circuit::ModeClass::Short);
    OccurrenceFacts o;
    o.base = 3;
    o.estimate = 3;
    o.profile = "Cabin";
    o.ambient_min_c = -40;
    o.ambient_max_c = 85;
    o.rated_temp_max_c = c.rated_max;
    o.automotive = c.automotive;
    const OccurrenceResult result = knowledge().occurrence(facts_of(r), o);
    EXPECT_EQ(result.rating, c.expected) << result.why;
    for (const std::string& text : c.has) {
      EXPECT_NE(result.why.find(text), std::string::npos) << result.why;
    }
    for (const std::string& text : c.lacks) {
      EXPECT_EQ(result.why.find(text), std::string::npos) << result.why;
    }
  }
}

// Japanese rationales are sentences as a Japanese engineer writes them: the
// base rate of the part, then one short sentence per finding; the D sentence
// names the test in the words of the detection table.
TEST(ControlKnowledge, JapaneseRationalesReadAsSentences) {
  struct Case {
    const char* value;
    bool automotive;
    double rated_max;
    const char* expected;
  };
  const Case cases[] = {
      {"10uF 4V", false, 125.0,
       "O "
       "4：0402の積層セラミックコンデンサの一般的な故障実績から発生度の基準値を3とする。+"
       "3V3では定格4 Vの82 %で使用し、"
       "軽減限度60 %を超えるため+1。周囲温度-40～85 ℃に対し定格125 ℃で、余裕は40 ℃。"},
      {"10uF 25V", true, 90.0,
       "O "
       "4：0402の積層セラミックコンデンサの一般的な故障実績から発生度の基準値を3とする。+"
       "3V3では定格25 Vの13 %で使用する。"
       "周囲温度-40～85 ℃に対し定格90 ℃で、余裕が5 ℃と小さいため+1。AEC-Q200認定品を前提とする。"},
  };
  for (const Case& c : cases) {
    Row r = row("Ceramic Capacitor", c.value, "C_0402", circuit::FunctionKind::Decoupling,
                "Short Circuit", circuit::ModeClass::Short, "ja");
    OccurrenceFacts o;
    o.base = 3;
    o.estimate = 3;
    o.profile = "Cabin";
    o.ambient_min_c = -40;
    o.ambient_max_c = 85;
    o.rated_temp_max_c = c.rated_max;
    o.automotive = c.automotive;
    EXPECT_EQ(knowledge().occurrence(facts_of(r), o).why, c.expected);
  }
  Row open = row("Ceramic Capacitor", "100nF", "C_0402", circuit::FunctionKind::Decoupling,
                 "Open Circuit", circuit::ModeClass::Open, "ja");
  const std::optional<RowControls> out = knowledge().controls(facts_of(open));
  ASSERT_TRUE(out);
  EXPECT_NE(out->detection_why.find("（実績ある試験方法による合否判定試験）。"), std::string::npos)
      << out->detection_why;
  EXPECT_EQ(knowledge().severity_rationale(2, "表示が見にくい。", "ja"),
            "S 2：表示が見にくい。重大度区分は「軽微な不具合または余裕の低下」。");
}

TEST(ControlKnowledge, SeverityRationaleRatesTheEndEffectOnly) {
  EXPECT_EQ(knowledge().severity_rationale(8, "The product stops working.", "en"),
            "S 8: the product stops working (loss of a primary function).");
  EXPECT_EQ(knowledge().severity_rationale(4, "Noise on the readings", "en"),
            "S 4: noise on the readings (annoyance or reduced margin).");
  // The hazard class is named only where the effect names a hazard; damage to
  // loads alone keeps its rating without a class it does not bear out.
  EXPECT_EQ(
      knowledge().severity_rationale(9, "Loads on +3V3 may be damaged; the product fails", "en"),
      "S 9: loads on +3V3 may be damaged; the product fails.");
  EXPECT_EQ(knowledge().severity_rationale(
                9, "Battery swelling, venting or fire risk; the product can be damaged", "en"),
            "S 9: battery swelling, venting or fire risk; the product can be damaged (a safety "
            "or regulatory concern).");
  EXPECT_EQ(knowledge().severity_rationale(9, "+3V3の負荷が損傷するおそれ。製品が故障する", "ja"),
            "S 9：+3V3の負荷が損傷するおそれ。製品が故障する。");
  EXPECT_EQ(
      knowledge().severity_rationale(9, "製品が過熱し、セルの発火・噴出のおそれ", "ja"),
      "S 9：製品が過熱し、セルの発火・噴出のおそれ。重大度区分は「安全性・法規に関わる影響」。");
}

// Japanese script: hiragana, katakana or CJK ideographs (UTF-8 lead byte E3..E9).
bool has_japanese(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0xE3 && b <= 0xE9;
  });
}

TEST(ControlKnowledge, ActionsFitTheModeAndPartInBothLanguages) {
  using circuit::FunctionKind;
  using circuit::ModeClass;
  struct Case {
    const char* type;
    const char* value;
    const char* footprint;
    FunctionKind kind;
    const char* rail;
    const char* mode;
    ModeClass mode_class;
    const char* en_has;
    const char* ja_has;
  };
  const std::vector<Case> cases = {
      // A derating that names the rating the rail needs: 3.3 V at ≤ 60 % asks for 6.3 V, 5 V for 10
      // V.
      {"Ceramic Capacitor", "100nF", "C_0402", FunctionKind::Decoupling, "+3V3",
       "Short Circuit (flex crack)", ModeClass::Short, "at ≥ 6.3 V (≤ 60 % of rating on +3V3)",
       "定格6.3 V以上"},
      {"Ceramic Capacitor", "4.7uF", "C_0603", FunctionKind::Decoupling, "VBUS",
       "Short Circuit (flex crack)", ModeClass::Short, "at ≥ 10 V", "定格10 V以上"},
      // Without a rail voltage the action falls back to the package.
      {"Ceramic Capacitor", "100nF", "C_0402", FunctionKind::Decoupling, "VM",
       "Short Circuit (flex crack)", ModeClass::Short, "Specify X1 (0402) with flexible",
       "X1（0402）をフレキシブル端子品"},
      // One control entry, two modes: an inductor that opens is not a saturation question.
      {"Inductor", "15uH", "L_1210", FunctionKind::ConverterInductor, "+5V", "Open Circuit",
       ModeClass::Open, "welded terminations", "溶接端子"},
      {"Inductor", "15uH", "L_1210", FunctionKind::ConverterInductor, "+5V",
       "Short Circuit (inter-turn)", ModeClass::Short, "saturation current", "飽和電流"},
      {"Connector", "Conn_01x04", "", FunctionKind::SignalConnector, "+3V3", "Open Circuit",
       ModeClass::Open, "continuity of every contact", "全接点の導通"},
      {"Switch", "SW_SPST", "", FunctionKind::UserSwitch, "+3V3", "Sticking (stays closed)",
       ModeClass::Short, "held closed at power-up", "閉じたまま"},
      {"Transceiver IC", "TJA1051", "SOIC-8", FunctionKind::InterfaceIc, "+3V3",
       "Open Circuit (output open)", ModeClass::Open, "maximum cable length", "最大ケーブル長"},
      {"Chip Resistor", "0R", "R_0402", FunctionKind::Link, "+3V3", "Open Circuit", ModeClass::Open,
       "0 Ω rating of its 0402 size", "0 Ω定格電流"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " / " + c.mode);
    for (const char* language : {"en", "ja"}) {
      Row r = row(c.type, c.value, c.footprint, c.kind, c.mode, c.mode_class, language);
      r.function.rail = c.rail;
      const std::optional<RowControls> controls = knowledge().controls(facts_of(r));
      ASSERT_TRUE(controls);
      const std::string action = knowledge().action(facts_of(r), controls->prevention);
      ASSERT_FALSE(action.empty()) << controls->entry;
      EXPECT_EQ(action.find(controls->prevention), std::string::npos);
      EXPECT_EQ(action.find("worst-case circuit analysis"), std::string::npos) << action;
      if (std::string_view(language) == "ja") {
        EXPECT_TRUE(has_japanese(action)) << action;
        EXPECT_NE(action.find(c.ja_has), std::string::npos) << action;
      } else {
        EXPECT_FALSE(has_japanese(action)) << action;
        EXPECT_NE(action.find(c.en_has), std::string::npos) << action;
      }
    }
  }
}

TEST(ControlKnowledge, EveryEntryHasAnActionOtherThanItsPrevention) {
  // Every entry's own texts, filled for a part whose facts are all known.
  for (const ControlKnowledge::Control& entry : knowledge().entries()) {
    SCOPED_TRACE(entry.id);
    for (const char* language : {"en", "ja"}) {
      Row r = row(entry.when.types.empty() ? "Chip Resistor" : entry.when.types.front().c_str(),
                  "10k", "R_0603", circuit::FunctionKind::Unknown,
                  entry.when.mode_contains.empty() ? "Open Circuit"
                                                   : entry.when.mode_contains.front().c_str(),
                  circuit::ModeClass::Open, language);
      const std::optional<RowControls> controls = knowledge().controls(facts_of(r));
      ASSERT_TRUE(controls);
      const std::string action = knowledge().action(facts_of(r), controls->prevention);
      EXPECT_FALSE(action.empty()) << controls->entry;
      EXPECT_NE(action, controls->prevention);
    }
  }
}

TEST(ControlKnowledge, AnActionThatOnlyRepeatsThePreventionIsLeftOut) {
  Row r = row("Chip Resistor", "10k", "R_0603", circuit::FunctionKind::Unknown, "Open Circuit",
              circuit::ModeClass::Open);
  const std::optional<RowControls> controls = knowledge().controls(facts_of(r));
  ASSERT_TRUE(controls);
  const std::string action = knowledge().action(facts_of(r), controls->prevention);
  ASSERT_FALSE(action.empty());
  EXPECT_EQ(knowledge().action(facts_of(r), action), "");
  EXPECT_EQ(knowledge().action(facts_of(r), "Design rule: " + action + "."), "");
}

TEST(ControlKnowledge, OccurrenceNamesTheTechnologyTheFunctionShows) {
  using circuit::FunctionKind;
  const std::vector<std::tuple<FunctionKind, const char*, const char*, const char*>> cases = {
      {FunctionKind::CurrentShunt, "20m", "current-sense shunt resistor", "電流検出用シャント抵抗"},
      {FunctionKind::Link, "0R", "0 Ω link", "0 Ω抵抗"},
      {FunctionKind::PullUp, "10k", "thick-film chip resistor", "厚膜チップ抵抗"},
  };
  for (const auto& [kind, value, en, ja] : cases) {
    for (const char* language : {"en", "ja"}) {
      Row r = row("Chip Resistor", value, "R_2512", kind, "Open Circuit", circuit::ModeClass::Open,
                  language);
      OccurrenceFacts o;
      o.base = 3;
      o.estimate = 3;
      const OccurrenceResult result = knowledge().occurrence(facts_of(r), o);
      const std::string want = std::string_view(language) == "ja" ? ja : en;
      EXPECT_NE(result.why.find(want), std::string::npos) << result.why;
    }
  }
}

TEST(ControlKnowledge, AFolderWithoutTheTableIsEmpty) {
  const ControlKnowledge k = ControlKnowledge::load(std::filesystem::temp_directory_path() /
                                                    "ondrava-no-such-data-folder");
  EXPECT_TRUE(k.empty());
}

TEST(ControlKnowledge, AMalformedTableIsAProcessingError) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ondrava-controls-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "dfmea_controls");
  for (const char* text :
       {"{", R"({"detection_table": {"ratings": [], "tests": {}}, "methods": {}, "families": {},
                 "controls": [{"id": "x", "prevention": {"en": "a", "ja": "b"},
                               "detection": {"method": "none", "en": "c", "ja": "d"}}],
                 "causes": [], "severity_classes": []})",
        // A fillet method handing hidden joints to a method the file lacks.
        R"({"detection_table": {"ratings": [{"maturity": "proven", "d": 4}],
                                "tests": {"pass_fail": {"en": "p", "ja": "p"}}},
            "methods": {"aoi": {"name": {"en": "AOI", "ja": "AOI"}, "maturity": "proven",
                                "timing": "early", "test": "pass_fail",
                                "hidden_joints": {"method": "xray",
                                                  "detection": {"en": "x", "ja": "x"}}}},
            "families": {}, "controls": [], "causes": [], "severity_classes": []})",
        // A condition on joints that are neither hidden nor visible.
        R"({"detection_table": {"ratings": [], "tests": {}}, "methods": {}, "families": {},
            "controls": [], "causes": [{"joints": "under", "cause": {"en": "a", "ja": "b"}}],
            "severity_classes": []})"}) {
    std::ofstream(dir / "dfmea_controls" / "controls.json") << text;
    EXPECT_THROW(ControlKnowledge::load(dir), ProcessingError) << text;
  }
  std::filesystem::remove_all(dir);
}

TEST(ControlKnowledge, ActionsMissingALanguageOrAnEntryAreRefused) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ondrava-actions-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "dfmea_controls");
  std::ofstream(dir / "dfmea_controls" / "controls.json") << R"({
      "detection_table": {"ratings": [{"maturity": "proven", "d": 4}],
                          "tests": {"pass_fail": {"en": "pass/fail", "ja": "合否"}}},
      "methods": {"ict": {"name": {"en": "ICT", "ja": "ICT"}, "maturity": "proven",
                          "timing": "early", "test": "pass_fail", "when": {"en": "w", "ja": "w"},
                          "verb": {"en": "finds", "ja": "検出できる"}}},
      "families": {},
      "controls": [{"id": "a", "prevention": {"en": "p", "ja": "予防"},
                    "detection": {"method": "ict", "en": "d", "ja": "検出"}}],
      "causes": [], "severity_classes": []})";
  const std::vector<std::pair<const char*, bool>> cases = {
      {R"({"actions": {"a": {"en": "Do it", "ja": "実施する"}}})", true},
      {R"({"actions": {"a": {"en": "Do it"}}})", false},
      {R"({"actions": {"a": {"en": "Do it", "ja": ""}}})", false},
      {R"({"actions": {"a": {"ja": "実施する"}}})", false},
      {R"({"actions": {"a": {"en": "Do it", "ja": "実施する",
                             "variants": [{"modes": ["open"], "en": "Other"}]}}})",
       false},
      {R"({"actions": {"a": {"en": "Do it", "ja": "実施する"}, "b": {"en": "x", "ja": "x"}}})",
       false},
      {R"({"actions": {}})", false},
  };
  for (const auto& [text, loads] : cases) {
    SCOPED_TRACE(text);
    std::ofstream(dir / "dfmea_controls" / "actions.json") << text;
    if (loads) {
      EXPECT_FALSE(ControlKnowledge::load(dir).empty());
    } else {
      EXPECT_THROW(ControlKnowledge::load(dir), ProcessingError);
    }
  }
  std::filesystem::remove(dir / "dfmea_controls" / "actions.json");
  EXPECT_THROW(ControlKnowledge::load(dir), ProcessingError);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ondrava
