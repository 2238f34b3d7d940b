/*
 * Tests the DFMEA generator in its small steps and as a whole. The small steps are component type
 * inference, catalogue lookup of failure-mode candidates with a word-by-word fallback, reordering
 * by circuit context, confidence lowering, function texts and statistics. Most whole-document
 * tests go through run(): it builds a graph from Part lists, analyses it with the source words,
 * then hands graph, analysis, catalogue and backend to generate_dfmea. ScriptedBackend lets a test
 * fix ratings and confidence per reference, reverse the ranking, and record the occurrence
 * modifier each estimate received. Catalogues are either the shipped one from the data directory
 * or a small hand-written SQL one, whose counts and orders are known exactly.
 */
#include "engine/fmea/generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/graph/graph_analysis.h"
#include "engine/graph/graph_text.h"
#include "engine/llm/template_backend.h"
#include "engine/paths.h"
#include "graph/graph_fixture.h"
#include "support/knowledge.h"

namespace ondrava {
namespace {

using testing::graph_of;
using testing::Part;

// The template backend with the ratings, confidence or ranking a test needs.
class ScriptedBackend : public TemplateBackend {
 public:
  using TemplateBackend::TemplateBackend;

  // When set, it replaces the whole template estimate. It receives only the mode and the
  // reference, so tests key their ratings on the reference, for example R1 high and R2 medium.
  // When unset, the base estimate runs.
  std::function<SODEstimate(const std::string& mode, const std::string& ref)> sod;
  // Reverses the base ranking so a test can prove the retained modes follow the backend's order
  // rather than the catalogue's.
  bool reverse_ranking = false;
  // Mutable because estimate_sod is const. One entry is appended per estimate, so its size also
  // counts how many rows were rated in a run.
  mutable std::vector<double> modifiers_seen;

  std::vector<RankedFailureMode> rank_failure_modes(
      const std::string& ref, const std::string& type, ComponentRole role,
      const std::string& context, const std::vector<FailureMode>& candidates) const override {
    // The base ranking is computed first and only reordered afterwards, so the set of modes
    // offered is the same as the template backend's.
    auto ranked = TemplateBackend::rank_failure_modes(ref, type, role, context, candidates);
    if (reverse_ranking) std::reverse(ranked.begin(), ranked.end());
    return ranked;
  }

  SODEstimate estimate_sod(const std::string& mode, const std::string& effect,
                           const std::string& cause, const std::string& ref, ComponentRole role,
                           const std::string& context, int base_o, int base_d, double modifier,
                           bool safety) const override {
    // Recorded before the sod branch, so the modifier is captured whether or not the estimate is
    // overridden.
    modifiers_seen.push_back(modifier);
    if (sod) return sod(mode, ref);
    return TemplateBackend::estimate_sod(mode, effect, cause, ref, role, context, base_o, base_d,
                                         modifier, safety);
  }
};

// Tests built on this catalogue depend on its contents, for example the five modes per part that
// the small design yields.
FailureModeDB full_catalogue() {
  return open_catalogue(data_dir());
}

// An LDO feeding an MCU with a decoupling capacitor and an I2C pull-up.
std::vector<Part> small_design() {
  // Each pin entry is a net name, optionally followed by the pin name. The passive parts list only
  // their two nets.
  return {
      {"U1",
       "AMS1117-3.3",
       "Regulator_Linear:AMS1117-3.3",
       {{"VIN", "VI"}, {"GND", "GND"}, {"+3V3", "VO"}}},
      {"C1", "100nF", "Device:C", {{"+3V3"}, {"GND"}}},
      {"R1", "4k7", "Device:R", {{"+3V3"}, {"I2C_SDA"}}},
      {"U2",
       "STM32F103C8T6",
       "MCU_ST_STM32F1:STM32F103C8Tx",
       {{"+3V3", "VDD"}, {"GND", "VSS"}, {"I2C_SDA", "PB7"}}},
  };
}

// Keeps the graph and analysis next to the document so a test can look at the inputs
// generate_dfmea saw.
struct Generated {
  CircuitGraph graph;
  GraphAnalysisResult analysis;
  DFMEADocument doc;
};

Generated run(const std::vector<Part>& parts, LLMBackend& backend, FailureModeDB& db,
              const std::optional<DFMEAConfig>& config = std::nullopt,
              const std::string& input_type = "A",
              const std::optional<EnvironmentalProfile>& profile = std::nullopt,
              const std::optional<DFMEAHeader>& header = std::nullopt) {
  // The analysis starts empty and is filled from g.graph afterwards, so it is computed from the
  // graph that is stored in the result.
  Generated g{graph_of(parts), {}, {}};
  g.analysis = analyze_circuit(g.graph, testing::source_words());
  // The optional arguments reach generate_dfmea in a different order (profile, config, header,
  // then input type) from run's own parameter list.
  g.doc = generate_dfmea(testing::source_knowledge(), g.graph, g.analysis, db, backend, profile,
                         config, header, input_type);
  return g;
}

// Gives the local date as YYYY-MM-DD, the form expected for the start and revision dates when no
// header is given. localtime_r is the reentrant POSIX variant.
std::string today() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  // Ten characters plus the terminator fit comfortably in 16 bytes.
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
  return buf;
}

// --- type inference ---

TEST(InferComponentType, LibraryKeywordsThenReferencePrefixThenDigitalIc) {
  // An empty override_type means no override, so the library identifier and then the reference
  // prefix decide.
  struct Case {
    const char* ref;
    const char* lib;
    const char* override_type;
    const char* expected;
  };
  // The cases walk the precedence. A library keyword wins first, as in "Device:R" giving a chip
  // resistor. With no library, the prefix decides, so TP1 becomes a test point and FB2 a ferrite
  // bead. An unknown prefix such as X9, or an empty reference, falls back to Digital IC. C11 shows
  // that a non-empty override beats the "Device:C" keyword.
  const Case cases[] = {
      {"R5", "Device:R", "", "Chip Resistor"},
      {"D2", "Device:LED", "", "Diode"},
      {"SW1", "Switch:SW_Push", "", "Switch"},
      {"TP1", "", "", "Test Point"},
      {"X9", "", "", "Digital IC"},
      // "regulator" comes before the part number in the table.
      {"U3", "Regulator_Linear:AMS1117-3.3", "", "LDO Regulator"},
      {"U4", "Regulator_Switching:LM2596S-5", "", "DCDC Converter"},
      {"U5", "Converter_DCDC:TPS62130", "", "DCDC Converter"},
      {"D7", "Power_Protection:USBLC6-2SC6", "", "TVS/ESD Protection"},
      {"D8", "Diode:ESD9B5.0ST5G", "", "TVS/ESD Protection"},
      {"J2", "Connector:USB_C_Receptacle", "", "Connector"},
      {"FB1", "Device:Ferrite", "", "Ferrite Bead"},
      {"FB2", "", "", "Ferrite Bead"},
      {"U1A", "74xx:74HC04", "", "Digital IC"},  // prefix UA, first letter U
      {"X1", "Device:Crystal", "", "Crystal Oscillator"},
      {"X2", "Oscillator:Unknown", "", "Crystal Oscillator"},
      {"C9", "Device:C_Polarized_Electrolytic", "", "Electrolytic Capacitor"},
      {"C10", "Device:C", "", "Ceramic Capacitor"},
      {"C11", "Device:C", "Tantalum Capacitor", "Tantalum Capacitor"},
      {"Q1", "Transistor_FET:AO3400A", "", "MOSFET"},
      {"F1", "Device:Polyfuse", "", "Fuse/PTC"},
      {"", "", "", "Digital IC"},
  };
  // Streaming the reference and library makes a failure name the case, since every case runs under
  // one test.
  for (const Case& c : cases) {
    EXPECT_EQ(infer_component_type(testing::source_words(), c.ref, c.lib, c.override_type),
              c.expected)
        << c.ref << " " << c.lib;
  }
}

// Library identifiers of real designs that a plain keyword scan typed as
// something they are not.
TEST(InferComponentType, RealLibraryIdentifiersGetTheirOwnType) {
  // Each case passes no override, so only the library identifier and the reference shape the
  // result.
  struct Case {
    const char* ref;
    const char* lib;
    const char* expected;
  };
  // The groups show that keyword matching needs more than a substring scan. "usb" inside an ESD
  // array name must not make it a connector, and "led" inside "Filled" must not make a diode.
  // Regulators and transistors named only by part number still get a specific type, and
  // designators like CT101 or RST_SW101 are typed by their library rather than their prefix.
  const Case cases[] = {
      // ESD arrays: not connectors for the "usb" in their names, not ICs.
      {"U1", "Power_Protection:USBLC6-2SC6", "TVS/ESD Protection"},
      {"U201", "Power_Protection:SRV05-4", "TVS/ESD Protection"},
      {"D4", "Power_Protection:SP0502BAHT", "TVS/ESD Protection"},
      {"U41", "kria-k26-devboard:TPD4E05U06QDQARQ1", "TVS/ESD Protection"},
      {"D10", "kria-k26-devboard:SMAJ58A-13-F", "TVS/ESD Protection"},
      // "led" inside "filled" is no LED; LED symbols still are.
      {"D13", "RobotProtos:D_TVS_Filled", "TVS/ESD Protection"},
      {"D15", "RobotProtos:LED_DUAL_red_green", "Diode"},
      {"D12", "kria-k26-devboard:LED_G_0603_LG_L29K-G2J1-24-Z", "Diode"},
      // USB hub and PHY ICs are ICs; a USB receptacle stays a connector.
      {"U17", "kria-k26-devboard:USB7016_KDX", "Digital IC"},
      {"U23", "kria-k26-devboard:USB3310C-CP", "Digital IC"},
      {"J8", "kria-k26-devboard:USB-C_GCT_USB4105-GF-A", "Connector"},
      {"USB1", "Connector:USB_B_Micro", "Connector"},
      {"U24", "kria-k26-devboard:USB-A_Amphenol_GSB3112311HR", "Connector"},
      // A switching regulator is no LDO, whatever the classifier says.
      {"U1", "Regulator_Switching:AP63203WU", "DCDC Converter"},
      {"U3", "Interface_CAN_LIN:TJA1051TK-3", "Transceiver IC"},
      // Regulators named by part number only.
      {"U2", "complex_hierarchy_schlib:7805", "LDO Regulator"},
      {"VR201", "kit-coldfire_schlib:LT1129_QPACK", "LDO Regulator"},
      {"U11", "kria-k26-devboard:AP7340-18FS4-7", "LDO Regulator"},
      {"U38", "kria-k26-devboard:NCP730BMT330_WSON", "LDO Regulator"},
      {"U49", "kria-k26-devboard:AP62301_TSOT", "DCDC Converter"},
      {"U47", "kria-k26-devboard:RT6236AHGQUF", "DCDC Converter"},
      {"U4", "flat_hierarchy_schlib:LT1373", "DCDC Converter"},
      {"U501", "easyeda2kicad:MAX15062CATA+T", "DCDC Converter"},
      {"U1", "complex_hierarchy_schlib:ICL7660", "DCDC Converter"},
      // Kinds with a catalogue type of their own.
      {"D2", "Device:D_Zener", "Zener Diode"},
      {"Q501", "Transistor_BJT:MMBT5551L", "Bipolar Transistor"},
      {"Q1", "video_schlib:NPN", "Bipolar Transistor"},
      {"Q101", "kit-coldfire_schlib:PNP", "Bipolar Transistor"},
      {"Q2", "complex_hierarchy_schlib:MPSA42", "Bipolar Transistor"},
      {"Q1", "Transistor_FET:AO3400A", "MOSFET"},
      {"Q3", "flat_hierarchy_schlib:BC307", "Bipolar Transistor"},
      {"Q7", "kria-k26-devboard:DTC014T_SOT-416", "Bipolar Transistor"},
      {"D26", "kria-k26-devboard:SMF4L15CA", "TVS/ESD Protection"},
      {"FB2", "kria-k26-devboard:FB_120Z_1.3A_Murata-BLM15PD_0402", "Ferrite Bead"},
      {"U9", "kria-k26-devboard:Oscillator_27MHz_JU6", "Crystal Oscillator"},
      {"Y7", "kria-k26-devboard:Resonator_12MHz_ABM8G", "Crystal Oscillator"},
      {"U6", "Amplifier_Operational:LM321", "Op-Amp / Analog IC"},
      {"U3", "Amplifier_Current:INA180A4", "Op-Amp / Analog IC"},
      {"U1", "sallen_key_schlib:Generic_Opamp", "Op-Amp / Analog IC"},
      {"U2", "complex_hierarchy_schlib:LM358N", "Op-Amp / Analog IC"},
      {"U4", "Memory_Flash:W25Q128JVS", "Memory IC"},
      // Connectors and jumpers named by function, not by designator.
      {"P1", "complex_hierarchy_schlib:CONN_2", "Connector"},
      {"CLKOUT101", "kit-coldfire_schlib:CONN_1", "Connector"},
      {"CAN_EN201", "kit-coldfire_schlib:CONN_2X2", "Connector"},
      {"CT101", "kit-coldfire_schlib:JUMPER", "Connector"},
      {"UARTCAN201", "kit-coldfire_schlib:DB9", "Connector"},
      {"P1", "interf_u_schlib:DB25_Female", "Connector"},
      {"H2", "Connector_Generic_MountingPin:Conn_01x04_MountingPin", "Connector"},
      {"SW301", "Switch:SW_Push_45deg", "Switch"},
      {"RST_SW101", "kit-coldfire_schlib:SW_PUSH", "Switch"},
      {"J2", "Connector:Barrel_Jack_Switch", "Connector"},
      {"RV1", "Device:R_Potentiometer", "Potentiometer"},
      {"POT1", "video_schlib:POT", "Potentiometer"},
      {"TP2", "Connector:TestPoint", "Test Point"},
      {"TP57", "kria-k26-devboard:TP_0.75mm_SMD", "Test Point"},
      // No electrical function: no IC, fuse or inductor modes.
      {"H1", "Mechanical:MountingHole_Pad", "Mechanical Part"},
      {"P101", "pic_programmer_schlib:MOUNTING_HOLE", "Mechanical Part"},
      {"FID101", "Mechanical:Fiducial", "Mechanical Part"},
      {"LOGO1", "RobotProtos:Logo", "Mechanical Part"},
      {"N1", "kria-k26-devboard:antmicro_logo", "Mechanical Part"},
      {"SP1", "kria-k26-devboard:Spacer_Drill4.45mm_H5mm_9774050960R", "Mechanical Part"},
      {"U302", "Interface_CAN_LIN:SN65HVD230", "Transceiver IC"},
  };
  // An empty override string is passed here, unlike in the table test above.
  for (const Case& c : cases) {
    EXPECT_EQ(infer_component_type(testing::source_words(), c.ref, c.lib, ""), c.expected)
        << c.ref << " " << c.lib;
  }
}

TEST(ReferencePrefix, KeepsEveryLetterInOrder) {
  // Letters are kept and digits dropped, so "SW3" yields "SW".
  EXPECT_EQ(graph_text::reference_prefix("SW3"), "SW");
  // Letters after a digit are kept too, in order, so "U1A" yields "UA" rather than "U".
  EXPECT_EQ(graph_text::reference_prefix("U1A"), "UA");
  // A reference made only of digits yields an empty prefix.
  EXPECT_EQ(graph_text::reference_prefix("12"), "");
  // The leading '#' and the trailing digits are both dropped.
  EXPECT_EQ(graph_text::reference_prefix("#PWR01"), "PWR");
}

// --- candidates ---

FailureModeDB hand_catalogue() {
  // connect and initialize_schema must run before the script, since the script inserts into tables
  // the schema creates.
  FailureModeDB db;
  db.connect();
  db.initialize_schema();
  // Empty Widget has no modes. Power Module has two, with base occurrences 3 and 6. Sensor Module
  // has one, with base occurrence 4. No AP table is loaded, which a later test relies on for its
  // error.
  db.execute_script(R"sql(
    INSERT INTO component_types (id, name, category) VALUES
      (1, 'Empty Widget', 'x'), (2, 'Power Module', 'y'), (3, 'Sensor Module', 'y');
    INSERT INTO failure_modes (id, component_type_id, mode, mode_type, base_occurrence_rating,
                               base_detection_rating) VALUES
      (10, 2, 'Output loss', 'Loss', 3, 5), (11, 2, 'Drift', 'Degraded', 6, 5),
      (12, 3, 'Stuck', 'Loss', 4, 5);
  )sql",
                    "test");
  return db;
}

TEST(FailureModeCandidates, TypeWithoutModesGivesNoneAndNoFallbackSearch) {
  FailureModeDB db = hand_catalogue();
  // The type exists but has no modes. The result stays empty and no word search is tried, even
  // though "Widget" could be searched.
  EXPECT_TRUE(get_failure_mode_candidates(db, "Empty Widget").empty());
}

TEST(FailureModeCandidates, NamedTypeGivesItsModesInIdOrder) {
  FailureModeDB db = hand_catalogue();
  const auto modes = get_failure_mode_candidates(db, "Power Module");
  // Ids 10 and 11 come back in id order, not ordered by base occurrence (3 then 6).
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[0].id, 10);
  EXPECT_EQ(modes[1].id, 11);
}

TEST(FailureModeCandidates, UnknownTypeFallsBackWordByWord) {
  FailureModeDB db = hand_catalogue();
  // "Smart Sensor" names no type; the word "Smart" finds nothing, "Sensor" finds type 3.
  const auto modes = get_failure_mode_candidates(db, "Smart  Sensor");
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0].mode, "Stuck");
  // "Module" matches two types: highest base Occurrence first.
  const auto both = get_failure_mode_candidates(db, "Gadget Module X");
  ASSERT_EQ(both.size(), 3u);
  EXPECT_EQ(both[0].mode, "Drift");
  // No word of the name matches a type, so the result is empty rather than an error.
  EXPECT_TRUE(get_failure_mode_candidates(db, "Nothing Here").empty());
}

// --- context reordering ---

std::vector<FailureMode> modes_named(std::initializer_list<const char*> names) {
  // Ids are assigned 1, 2, 3 in argument order; every other field keeps its default, since only
  // the names matter to the reordering.
  std::vector<FailureMode> out;
  int id = 1;
  for (const char* n : names) {
    FailureMode m;
    m.id = id++;
    m.mode = n;
    out.push_back(m);
  }
  return out;
}

std::vector<std::string> names_of(const std::vector<FailureMode>& modes) {
  std::vector<std::string> out;
  for (const auto& m : modes) out.push_back(m.mode);
  return out;
}

// The knowledge comes from the shared source fixture, so the preferred modes for each context are
// whatever that fixture defines.
TEST(ContextReordering, PreferredModesMoveForwardTiesKeepOrderNothingRemoved) {
  const circuit::CircuitKnowledge& circuit = testing::source_knowledge().circuit();
  const auto in = modes_named(
      {"Short Circuit", "ESR increase (ageing)", "Open Circuit", "capacitance loss", "Crack"});
  // Under "decoupling", "capacitance loss" moves ahead of "ESR increase (ageing)" even though it
  // came later in the input. The preferred modes therefore take the knowledge's order, while the
  // rest keep their input order behind them and none is dropped.
  EXPECT_EQ(names_of(filter_failure_modes_by_context(in, "decoupling", circuit)),
            (std::vector<std::string>{"capacitance loss", "ESR increase (ageing)", "Short Circuit",
                                      "Open Circuit", "Crack"}));
  // An empty context and a context with no preferences both return the input order unchanged.
  EXPECT_EQ(names_of(filter_failure_modes_by_context(in, "", circuit)), names_of(in));
  EXPECT_EQ(names_of(filter_failure_modes_by_context(in, "can_bus", circuit)), names_of(in));
  // Under "pull_up", only Open Circuit is preferred. It moves to the front while Resistance Drift
  // and Short keep their relative order.
  const auto pull = modes_named({"Resistance Drift", "Short", "Open Circuit"});
  EXPECT_EQ(names_of(filter_failure_modes_by_context(pull, "pull_up", circuit)),
            (std::vector<std::string>{"Open Circuit", "Resistance Drift", "Short"}));
}

// --- small pure steps ---

TEST(LowerConfidence, OneStepDownOtherTextsUnchanged) {
  // Each known level drops one step, and L is the floor.
  EXPECT_EQ(lower_confidence("H"), "M");
  EXPECT_EQ(lower_confidence("M"), "L");
  EXPECT_EQ(lower_confidence("L"), "L");
  // Any text that is not H, M or L is returned as given, including the empty string.
  EXPECT_EQ(lower_confidence("X"), "X");
  EXPECT_EQ(lower_confidence(""), "");
}

TEST(GenerateFunctions, RoleTemplatesInEitherLanguageWithDefaultRow) {
  // The backend is passed in, but the texts checked here come from the row texts of the source
  // knowledge.
  const TemplateBackend backend;
  FunctionTexts en = generate_functions(backend, testing::source_knowledge().row_texts(),
                                        ComponentRole::PULL_UP, "R1", "4k7", "en");
  EXPECT_EQ(en.higher, "Maintain signal integrity");
  // The part's value is substituted into the role template, so "4k7" appears in the focus text.
  EXPECT_EQ(en.focus, "Provide pull-up bias with 4k7");
  EXPECT_EQ(en.lower, "Resistance value, power rating, tolerance");
  FunctionTexts ja = generate_functions(backend, testing::source_knowledge().row_texts(),
                                        ComponentRole::INDICATOR, "D1", "red", "ja");
  EXPECT_EQ(ja.focus, "D1（LED）の点灯で動作状態を表示する");
  // These three roles have no template of their own and share the default row. Its focus text
  // names the reference, J9, rather than the value.
  for (ComponentRole role :
       {ComponentRole::DEBUG, ComponentRole::IO_EXPANSION, ComponentRole::OTHER}) {
    EXPECT_EQ(
        generate_functions(backend, testing::source_knowledge().row_texts(), role, "J9", "x", "en")
            .focus,
        "Provide electrical function via J9");
    EXPECT_EQ(
        generate_functions(backend, testing::source_knowledge().row_texts(), role, "J9", "x", "ja")
            .higher,
        "回路の動作を支える");
    EXPECT_EQ(
        generate_functions(backend, testing::source_knowledge().row_texts(), role, "J9", "x", "ja")
            .focus,
        "回路内でJ9に割り当てられた電気的機能を果たす");
  }
  // Only exactly "ja" selects Japanese.
  EXPECT_EQ(generate_functions(backend, testing::source_knowledge().row_texts(),
                               ComponentRole::POWER, "U1", "3.3V", "JA")
                .focus,
            "Regulate input voltage to 3.3V output");
}

TEST(ComputeStatistics, CountsApConfidenceAndEvidenceInFirstSeenOrder) {
  // Row 0 is high in both columns, row 1 sets only the AP, row 2 uses an unknown "?" in both
  // columns, and row 3 sets only the confidence.
  std::vector<DFMEARow> rows(4);
  rows[0].action_priority = "H";
  rows[0].confidence = "H";
  rows[0].evidence_source = "LLM";
  rows[1].action_priority = "M";
  rows[2].action_priority = "?";
  rows[2].confidence = "?";
  rows[3].confidence = "L";
  // The component count is taken from the argument (7), not derived from the rows.
  const DFMEAStatistics s = compute_statistics(rows, 7);
  EXPECT_EQ(s.total_rows, 4);
  EXPECT_EQ(s.total_failure_modes, 4);
  EXPECT_EQ(s.total_components, 7);
  EXPECT_EQ(s.ap_high_count, 1);
  EXPECT_EQ(s.ap_medium_count, 1);
  // Rows 2 and 3 count as low AP: an unknown "?" and an unset value both fall into the low bucket.
  // Confidence is counted the same way.
  EXPECT_EQ(s.ap_low_count, 2);
  EXPECT_EQ(s.confidence_high_count, 1);
  EXPECT_EQ(s.confidence_medium_count, 1);
  EXPECT_EQ(s.confidence_low_count, 2);
  ASSERT_EQ(s.evidence_sources.size(), 2u);
  // LLM is first because row 0 is the first row seen.
  EXPECT_EQ(s.evidence_sources.begin()->first, "LLM");
  // The three rows that did not set a source are counted under "Template".
  EXPECT_EQ(s.evidence_sources.get("Template"), 3);
}

// --- the whole document ---

TEST(GenerateDfmea, ComponentsWithoutReferencesGiveAnEmptyDocument) {
  FailureModeDB db = full_catalogue();
  TemplateBackend backend;
  CircuitGraph graph;
  // One node has no reference attribute and the other has an empty one. Both are skipped entirely:
  // neither counts as a component nor produces a note.
  graph.add_node("comp:", {{"node_type", "component"}, {"value", "10k"}});
  graph.add_node("comp:x", {{"node_type", "component"}, {"reference", ""}});
  const DFMEADocument doc = generate_dfmea(testing::source_knowledge(), graph, {}, db, backend);
  EXPECT_TRUE(doc.rows.empty());
  EXPECT_TRUE(doc.generation_notes.empty());
  EXPECT_EQ(doc.statistics.total_components, 0);
  EXPECT_EQ(doc.statistics.total_rows, 0);
}

TEST(GenerateDfmea, RowsFollowGraphOrderWithEveryColumnFilled) {
  FailureModeDB db = full_catalogue();
  TemplateBackend backend;
  // No config, profile or header is passed, so the defaults are used: input type A, the Cabin
  // profile, and today's date for both header dates.
  const Generated g = run(small_design(), backend, db);
  const DFMEADocument& doc = g.doc;
  EXPECT_EQ(doc.statistics.total_components, 4);
  EXPECT_EQ(doc.statistics.total_rows, static_cast<int>(doc.rows.size()));
  // Twenty rows assumes the shipped catalogue and the default mode limit keep five modes for each
  // of the four parts.
  EXPECT_EQ(doc.rows.size(), 20u);  // five modes for each of the four parts
  EXPECT_EQ(doc.input_type, "A");
  EXPECT_EQ(doc.environmental_profile, "Cabin");
  EXPECT_EQ(doc.header.start_date, today());
  EXPECT_EQ(doc.header.revision_date, today());

  std::vector<std::string> focus_order;
  for (const DFMEARow& row : doc.rows) {
    // An entry is added only when the focus element changes. If a component's rows were split
    // apart, it would appear twice and the size check of four would fail.
    if (focus_order.empty() || focus_order.back() != row.focus_element) {
      focus_order.push_back(row.focus_element);
    }
    // Every one of these text columns must be filled for every row, whatever the component type.
    for (const std::string* text :
         {&row.higher_level_element, &row.focus_element, &row.lower_level_element,
          &row.component_role, &row.function_higher, &row.function_focus, &row.function_lower,
          &row.failure_effect, &row.failure_effect_local, &row.failure_effect_next_higher,
          &row.failure_effect_end, &row.failure_mode, &row.failure_cause, &row.prevention_control,
          &row.detection_control, &row.severity_why, &row.occurrence_why, &row.detection_why}) {
      EXPECT_FALSE(text->empty()) << row.focus_element << " / " << row.failure_mode;
    }
    // The AP is checked against the catalogue's own lookup for the row's S, O and D, so the
    // expected value stays correct if the AP table changes.
    EXPECT_EQ(row.action_priority,
              db.get_action_priority(row.severity, row.occurrence, row.detection));
    // A recommended action is present exactly when the priority is not L.
    EXPECT_EQ(row.recommended_action.empty(), row.action_priority == "L");
    EXPECT_EQ(row.evidence_source, "Template");
    EXPECT_EQ(row.review_status, "Unreviewed");
    EXPECT_EQ(row.status, "Open");
    EXPECT_FALSE(row.revised_severity.has_value());
  }
  // Each component's rows stand together, components in graph order.
  ASSERT_EQ(focus_order.size(), 4u);
  EXPECT_NE(focus_order[0].find("U1"), std::string::npos);
  EXPECT_NE(focus_order[1].find("C1"), std::string::npos);
  EXPECT_NE(focus_order[2].find("R1"), std::string::npos);
  EXPECT_NE(focus_order[3].find("U2"), std::string::npos);
  // The first focus function combines role, reference, value and nets: it names the input net VIN,
  // the output +3V3, and the load U2 found through the graph.
  EXPECT_EQ(doc.rows.front().function_focus,
            "Regulator U1 (AMS1117-3.3): generates +3V3 from VIN for U2");
  EXPECT_EQ(doc.statistics.evidence_sources.get("Template"), 20);
}

// A part's modes and causes follow what it is: its catalogue type (a cell, a
// display module), its package (no hidden-joint mode on leaded parts) and its
// dielectric (no DC-bias loss or ESR rise on a C0G capacitor). An unfitted part
// has no rows and no other part's effect names it.
TEST(GenerateDfmea, ModesFollowThePartsTypePackageDielectricAndFitting) {
  FailureModeDB db = full_catalogue();
  TemplateBackend backend;
  // The fifth field is the footprint, which gives the package. U2's trailing true marks it as
  // unfitted, which the test then checks yields no rows and no mentions.
  const std::vector<Part> parts = {
      {"U1",
       "STM32F103C8T6",
       "MCU_ST_STM32F1:STM32F103C8Ux",
       {{"+3V3", "VDD"}, {"GND", "VSS"}, {"I2C_SDA", "PB7"}, {"OSC_IN", "PD0-OSC_IN"}},
       "Package_DFN_QFN:QFN-48-1EP_7x7mm_P0.5mm_EP5.6x5.6mm"},
      {"U2",
       "SHT30",
       "Sensor_Humidity:SHT30-DIS",
       {{"+3V3", "VDD"}, {"GND", "VSS"}, {"I2C_SDA", "SDA"}},
       "Package_DFN_QFN:DFN-8-1EP_2.5x2.5mm_P0.5mm_EP1.1x1.7mm",
       true},
      {"R1", "4k7", "Device:R", {{"+3V3"}, {"I2C_SDA"}}, "Resistor_SMD:R_0402_1005Metric"},
      {"C1", "22pF", "Device:C", {{"OSC_IN"}, {"GND"}}, "Capacitor_SMD:C_0402_1005Metric"},
      {"C2", "10uF X5R", "Device:C", {{"+3V3"}, {"GND"}}, "Capacitor_SMD:C_0805_2012Metric"},
      {"U3",
       "74LVC1G14",
       "74xGxx:74LVC1G14",
       {{"+3V3", "VCC"}, {"GND", "GND"}, {"I2C_SDA", "A"}, {"LINE_OUT", "Y"}},
       "Package_TO_SOT_SMD:SOT-23-5"},
      {"BT1", "CR2032", "Device:Battery_Cell", {{"VBAT", "+"}, {"GND", "-"}}},
      {"DS1",
       "TFT 1.54in",
       "Display_Graphic:ST7789_TFT",
       {{"+3V3", "VDD"}, {"GND", "GND"}, {"I2C_SDA", "SDA"}}},
      {"D1", "1N4148W", "Device:D", {{"VBAT"}, {"+3V3"}}, "Diode_SMD:D_SOD-123"},
  };
  // A limit of 100 keeps every candidate, so each presence check sees the full list of modes
  // rather than a ranked cut.
  const auto g = run(parts, backend, db, DFMEAConfig{.max_failure_modes_per_component = 100});
  std::map<std::string, std::vector<const DFMEARow*>> rows_of;
  for (const DFMEARow& row : g.doc.rows) {
    for (const std::string& ref : row.references) rows_of[ref].push_back(&row);
    // U2 shares nets with several parts, so this checks that its name is kept out of their effect
    // and function texts.
    for (const std::string* text : {&row.failure_effect_local, &row.failure_effect_next_higher,
                                    &row.failure_effect_end, &row.function_focus}) {
      EXPECT_EQ(text->find("U2"), std::string::npos)
          << "the unfitted U2 is named by " << row.focus_element << ": " << *text;
    }
  }
  // count avoids inserting an entry. The lambdas below use operator[], which would insert an empty
  // list for a reference with no rows and then return false.
  EXPECT_FALSE(rows_of.count("U2"));
  // Matching is by substring, so a case like "(BGA/QFN)" matches any mode text that contains it.
  const auto has_mode = [&](const std::string& ref, std::string_view mode) {
    return std::any_of(rows_of[ref].begin(), rows_of[ref].end(), [&](const DFMEARow* r) {
      return r->failure_mode.find(mode) != std::string::npos;
    });
  };
  const auto has_cause = [&](const std::string& ref, std::string_view cause) {
    return std::any_of(rows_of[ref].begin(), rows_of[ref].end(), [&](const DFMEARow* r) {
      return r->failure_cause.find(cause) != std::string::npos;
    });
  };
  struct Case {
    const char* ref;
    const char* mode;
    bool present;
  };
  // U1's QFN footprint brings the hidden-joint mode, while the leaded SOT-23 U3 does not. C1 has a
  // 22pF value and no DC-bias or ESR modes, while C2, marked X5R, has the DC-bias loss. The
  // battery cell and the display take modes of their own type instead of generic pin or bond
  // modes.
  for (const Case c : {Case{"U1", "(BGA/QFN)", true},
                       {"U3", "(BGA/QFN)", false},
                       {"U3", "Pin Open", true},
                       {"C1", "Capacitance Loss (DC bias", false},
                       {"C1", "ESR Increase", false},
                       {"C1", "Open Circuit", true},
                       {"C2", "Capacitance Loss (DC bias", true},
                       {"BT1", "Open Circuit (cell or holder contact)", true},
                       {"BT1", "Pin Open", false},
                       {"DS1", "FPC Joint Open or Cracked", true},
                       {"DS1", "Bond", false},
                       {"D1", "Reverse Leakage", true}}) {
    // The retained modes are collected only for the failure message.
    std::string modes;
    for (const DFMEARow* r : rows_of[c.ref]) modes += r->failure_mode + "; ";
    EXPECT_EQ(has_mode(c.ref, c.mode), c.present) << c.ref << " " << c.mode << " in " << modes;
  }
  // The failure causes are also filtered by the part's kind, not only the mode names.
  EXPECT_FALSE(has_cause("D1", "Schottky")) << "a silicon switching diode is no Schottky";
  EXPECT_FALSE(has_cause("U3", "BGA"));
}

TEST(GenerateDfmea, RetainedModesFollowTheBackendRankingAndTheLimit) {
  FailureModeDB db = full_catalogue();
  ScriptedBackend backend;
  // With the ranking reversed, a limited run can only keep the same leading modes as the full run
  // if the limit is applied after the backend ranking.
  backend.reverse_ranking = true;
  const std::vector<Part> one_mcu = {small_design()[3]};
  const auto all = run(one_mcu, backend, db, DFMEAConfig{.max_failure_modes_per_component = 100});
  // At least eight rows are needed so the limits 2 and -1 each cut somewhere inside the list.
  ASSERT_GE(all.doc.rows.size(), 8u);
  struct Case {
    int n;
    std::size_t rows;
  };
  const std::size_t total = all.doc.rows.size();
  // A positive limit keeps that many leading modes. Zero keeps none. A negative limit drops that
  // many from the end, so with ten modes -1 keeps nine, and -100 drops more than exist and keeps
  // none.
  for (const Case c : {Case{2, 2}, Case{0, 0}, Case{-1, total - 1}, Case{-100, 0}}) {
    const auto g = run(one_mcu, backend, db, DFMEAConfig{.max_failure_modes_per_component = c.n});
    ASSERT_EQ(g.doc.rows.size(), c.rows) << c.n;
    for (std::size_t i = 0; i < c.rows; ++i) {
      EXPECT_EQ(g.doc.rows[i].failure_mode, all.doc.rows[i].failure_mode);
    }
    // The component is still counted even when the limit leaves it no rows.
    EXPECT_EQ(g.doc.statistics.total_components, 1);
  }
}

TEST(GenerateDfmea, TypeBLowersEveryConfidenceAndAddsTheNoteLast) {
  FailureModeDB db = full_catalogue();
  ScriptedBackend backend;
  const std::vector<Part> parts = {
      {"R1", "10k", "Device:R", {{"+3V3"}, {"SIG"}}},
      {"R2", "10k", "Device:R", {{"+3V3"}, {"SIG"}}},
      {"R3", "10k", "Device:R", {{"+3V3"}, {"SIG"}}},
      {"Z9", "thing", "Widget:Nothing_Here", {{"SIG"}}},
  };
  // Confidence is fixed by reference: R1 high, R2 medium, and everything else low, including Z9.
  backend.sod = [](const std::string&, const std::string& ref) {
    SODEstimate e;
    e.confidence = ref == "R1"   ? Confidence::HIGH
                   : ref == "R2" ? Confidence::MEDIUM
                                 : Confidence::LOW;
    return e;
  };
  // R2 and R3 end up alike; each keeps its own row here.
  const auto g =
      run(parts, backend, db,
          DFMEAConfig{.max_failure_modes_per_component = 1, .group_identical_parts = false}, "B");
  ASSERT_EQ(g.doc.rows.size(), 4u);  // Z9 falls back to "Digital IC"
  // Type B input lowers every confidence one step. R1 goes from H to M, R2 from M to L, and R3
  // stays at the floor L.
  EXPECT_EQ(g.doc.rows[0].confidence, "M");
  EXPECT_EQ(g.doc.rows[1].confidence, "L");
  EXPECT_EQ(g.doc.rows[2].confidence, "L");
  EXPECT_EQ(g.doc.statistics.confidence_high_count, 0);
  EXPECT_EQ(g.doc.statistics.confidence_medium_count, 1);
  // The three lows are R2, R3 and Z9, so the statistics are counted after the downgrade, not
  // before it.
  EXPECT_EQ(g.doc.statistics.confidence_low_count, 3);
  ASSERT_FALSE(g.doc.generation_notes.empty());
  // The type B note is expected to be the last of the generation notes.
  EXPECT_EQ(g.doc.generation_notes.back(),
            "Type B input (BOM + Netlist): Structure analysis confidence downgraded due to "
            "net-level (vs pin-level) connectivity data.");
  EXPECT_EQ(g.doc.input_type, "B");
  // Type B input is expected to report its analysis precision as Standard.
  EXPECT_EQ(g.doc.analysis_precision(), "Standard");
}

TEST(GenerateDfmea, ComponentWithoutCatalogueModesGivesANoteAndCounts) {
  FailureModeDB db = hand_catalogue();
  // The hand catalogue gets the AP table from the data directory. Its only difference from the
  // full catalogue that matters here is that it has no modes for Digital IC.
  db.load_json_data(data_dir() / "ap_matrix" / "ap_table.json", "ap_matrix");
  TemplateBackend backend;
  CircuitGraph graph;
  graph.add_node("comp:W1", {{"node_type", "component"}, {"reference", "W1"}});
  graph.add_node("comp:P1", {{"node_type", "component"}, {"reference", "P1"}});
  // Without a classifier override the type comes from the prefix; "W" and "P"
  // are unknown, so both fall to "Digital IC", which this catalogue lacks.
  const DFMEADocument doc = generate_dfmea(testing::source_knowledge(), graph, {}, db, backend);
  // The two components produce no rows, but both are counted, and each gets a note in graph order.
  EXPECT_TRUE(doc.rows.empty());
  EXPECT_EQ(doc.statistics.total_components, 2);
  EXPECT_EQ(doc.generation_notes,
            (std::vector<std::string>{"No failure modes found in DB for W1 (type: Digital IC)",
                                      "No failure modes found in DB for P1 (type: Digital IC)"}));
}

TEST(GenerateDfmea, MissingProfileFallsBackToCabinAtMinus40To85) {
  FailureModeDB db = full_catalogue();
  ScriptedBackend backend;
  const std::vector<Part> one = {small_design()[2]};
  const auto g =
      run(one, backend, db,
          DFMEAConfig{.max_failure_modes_per_component = 1, .environmental_profile_name = "Moon"});
  EXPECT_EQ(g.doc.environmental_profile, "Cabin");
  // One part with a limit of one mode makes exactly one estimate, so exactly one modifier is
  // recorded.
  ASSERT_EQ(backend.modifiers_seen.size(), 1u);
  EXPECT_EQ(backend.modifiers_seen[0], 1.0);
  ASSERT_EQ(g.doc.rows.size(), 1u);
  // The fallback range of -40 to 85 °C is expected to appear in the occurrence rationale.
  EXPECT_NE(g.doc.rows[0].occurrence_why.find("in a -40 to 85 °C environment"), std::string::npos)
      << g.doc.rows[0].occurrence_why;

  // A given profile wins; a zero bound reads as absent.
  EnvironmentalProfile hot{
      .name = "Engine Bay", .temp_range_min = 0, .temp_range_max = 125, .occurrence_modifier = 1.5};
  // The backend is reused across runs, so its record is cleared before the second run.
  backend.modifiers_seen.clear();
  // The explicit profile wins over the configured name. Its 1.5 modifier reaches the estimate
  // unchanged.
  const auto h = run(one, backend, db, DFMEAConfig{.max_failure_modes_per_component = 1}, "A", hot);
  EXPECT_EQ(h.doc.environmental_profile, "Engine Bay");
  EXPECT_EQ(backend.modifiers_seen.at(0), 1.5);
  // The zero minimum is treated as absent and replaced by -40, while the given maximum of 125
  // stays, so the rationale reads -40 to 125 °C.
  EXPECT_NE(h.doc.rows.at(0).occurrence_why.find("in a -40 to 125 °C environment"),
            std::string::npos)
      << h.doc.rows[0].occurrence_why;
}

TEST(GenerateDfmea, RecommendedActionsOnlyForHighAndMediumAndOnlyWhenAsked) {
  FailureModeDB db = full_catalogue();
  ScriptedBackend backend;
  backend.sod = [](const std::string&, const std::string& ref) {
    SODEstimate e;
    // R1: S9 O6 D6 is H; R2: S2 O2 D2 is L; R3: S5 O6 D7 is M.
    if (ref == "R1") e = {9, "", 6, "", 6, "", Confidence::MEDIUM};
    if (ref == "R2") e = {2, "", 2, "", 2, "", Confidence::MEDIUM};
    if (ref == "R3") e = {5, "", 6, "", 7, "", Confidence::MEDIUM};
    return e;
  };
  const std::vector<Part> parts = {
      {"R1", "10k", "Device:R", {{"A"}, {"B"}}},
      {"R2", "10k", "Device:R", {{"A"}, {"B"}}},
      {"R3", "10k", "Device:R", {{"A"}, {"B"}}},
  };
  // The AP is looked up from the scripted S, O and D through the catalogue's AP table. That gives
  // H for R1, L for R2 and M for R3, one of each.
  const auto on = run(parts, backend, db, DFMEAConfig{.max_failure_modes_per_component = 1});
  ASSERT_EQ(on.doc.rows.size(), 3u);
  EXPECT_EQ(on.doc.rows[0].action_priority, "H");
  EXPECT_FALSE(on.doc.rows[0].recommended_action.empty());
  EXPECT_EQ(on.doc.rows[1].action_priority, "L");
  EXPECT_EQ(on.doc.rows[1].recommended_action, "");
  EXPECT_EQ(on.doc.rows[2].action_priority, "M");
  EXPECT_FALSE(on.doc.rows[2].recommended_action.empty());
  EXPECT_EQ(on.doc.statistics.ap_high_count, 1);
  EXPECT_EQ(on.doc.statistics.ap_medium_count, 1);
  EXPECT_EQ(on.doc.statistics.ap_low_count, 1);

  const auto off =
      run(parts, backend, db,
          DFMEAConfig{.max_failure_modes_per_component = 1, .generate_recommendations = false});
  for (const DFMEARow& row : off.doc.rows) EXPECT_EQ(row.recommended_action, "");
}

TEST(GenerateDfmea, SeverityAtTheThresholdMarksPotentiallySafetyRelevant) {
  FailureModeDB db = full_catalogue();
  ScriptedBackend backend;
  backend.sod = [](const std::string&, const std::string& ref) {
    SODEstimate e;
    // R1 gets severity 9 and R2 gets 8; every other estimate field keeps its default.
    e.severity = ref == "R1" ? 9 : 8;
    return e;
  };
  // A pull-up on a plain signal: its effects are not marked safety-relevant.
  const std::vector<Part> parts = {
      {"R1", "10k", "Device:R", {{"A"}, {"B"}}},
      {"R2", "10k", "Device:R", {{"A"}, {"B"}}},
  };
  auto g = run(parts, backend, db, DFMEAConfig{.max_failure_modes_per_component = 1});
  ASSERT_EQ(g.doc.rows.size(), 2u);
  // Under the default threshold, severity 9 is marked and 8 is not. Since a pull-up on a plain
  // signal is not marked for its effects, severity alone decides here.
  EXPECT_EQ(g.doc.rows[0].safety_relevance, "Potentially safety-relevant");
  EXPECT_EQ(g.doc.rows[1].safety_relevance, "");
  // Reassigning g reruns the whole generation with the threshold lowered to 8, so R2's severity
  // now reaches it.
  g = run(parts, backend, db,
          DFMEAConfig{.max_failure_modes_per_component = 1, .safety_critical_threshold = 8});
  EXPECT_EQ(g.doc.rows[1].safety_relevance, "Potentially safety-relevant");
}

TEST(GenerateDfmea, AGivenHeaderIsKeptAsItIsEvenWithoutDates) {
  FailureModeDB db = full_catalogue();
  TemplateBackend backend;
  DFMEAHeader header;
  header.product_name = "Board";
  // The header sets only a product name. Its empty dates are not replaced with today, unlike the
  // run with no header at all.
  const auto g = run({small_design()[2]}, backend, db, std::nullopt, "A", std::nullopt, header);
  EXPECT_EQ(g.doc.header.product_name, "Board");
  EXPECT_EQ(g.doc.header.start_date, "");
  EXPECT_EQ(g.doc.header.revision_date, "");
}

TEST(GenerateDfmea, JapaneseOutputGivesJapaneseFunctionsAndCatalogueTexts) {
  FailureModeDB db = full_catalogue();
  // Both the backend and the config are set to Japanese; the template backend supplies the
  // function texts in the language it was constructed with.
  TemplateBackend backend("ja");
  const auto g = run(small_design(), backend, db, DFMEAConfig{.output_language = "ja"});
  ASSERT_FALSE(g.doc.rows.empty());
  EXPECT_EQ(g.doc.rows[0].function_higher, "回路に安定した電源を供給する");
  // The Japanese focus function carries the same parts as the English one: reference, value, input
  // net, output net and load.
  EXPECT_EQ(g.doc.rows[0].function_focus,
            "レギュレータU1（AMS1117-3.3）：VINから+3V3を生成しU2に供給する");
  // Codes stay English whatever the language.
  for (const DFMEARow& row : g.doc.rows) {
    // The AP and evidence codes are compared against English literals even in Japanese output.
    EXPECT_TRUE(row.action_priority == "H" || row.action_priority == "M" ||
                row.action_priority == "L");
    EXPECT_EQ(row.evidence_source, "Template");
    // rfind from position 0 is a starts-with test, so the severity rationale must begin with the
    // letter S.
    EXPECT_EQ(row.severity_why.rfind("S", 0), 0u) << row.severity_why;
  }
}

TEST(GenerateDfmea, OutputLanguageChangesTextsButNeverRatingsOrEffects) {
  FailureModeDB db = full_catalogue();
  TemplateBackend english;
  TemplateBackend japanese("ja");
  std::vector<Part> parts = small_design();
  // A connector is added so that a part outside the small design is compared across languages as
  // well.
  parts.push_back({"J1", "Conn", "Connector_Generic:Conn_01x02", {{"VIN"}, {"GND"}}});
  const auto en = run(parts, english, db);
  const auto ja = run(parts, japanese, db, DFMEAConfig{.output_language = "ja"});
  // The same row count is expected, so rows are compared pairwise by position.
  ASSERT_EQ(en.doc.rows.size(), ja.doc.rows.size());
  for (std::size_t i = 0; i < en.doc.rows.size(); ++i) {
    const DFMEARow& e = en.doc.rows[i];
    const DFMEARow& j = ja.doc.rows[i];
    SCOPED_TRACE(e.focus_element + " / " + e.failure_mode);
    // Every mode name must differ between the languages, which needs a Japanese name in the
    // catalogue for each retained mode.
    EXPECT_NE(e.failure_mode, j.failure_mode);  // the catalogue has Japanese names
    EXPECT_EQ(e.severity, j.severity);
    EXPECT_EQ(e.occurrence, j.occurrence);
    EXPECT_EQ(e.detection, j.detection);
    EXPECT_EQ(e.action_priority, j.action_priority);
    // Effects are written in the output language; what they say, and so every
    // rating, stays the same.
    EXPECT_NE(j.failure_effect_end.find("\xE3"), std::string::npos) << j.failure_effect_end;
    EXPECT_EQ(e.safety_relevance, j.safety_relevance);
    // Whether an action is recommended must match across languages, even though the action text
    // itself may differ.
    EXPECT_EQ(e.recommended_action.empty(), j.recommended_action.empty());
  }
}

TEST(GenerateDfmea, ALaterRoleEstimateOfTheSameReferenceWins) {
  FailureModeDB db = full_catalogue();
  TemplateBackend backend;
  const CircuitGraph graph = graph_of({small_design()[2]});
  GraphAnalysisResult analysis;
  // Two estimates name the same reference R1. The later one, FILTER, decides both the role column
  // and the function template.
  analysis.role_estimations.push_back({"R1", ComponentRole::PULL_DOWN, Confidence::HIGH, "a", ""});
  analysis.role_estimations.push_back({"R1", ComponentRole::FILTER, Confidence::HIGH, "b", ""});
  const DFMEADocument doc =
      generate_dfmea(testing::source_knowledge(), graph, analysis, db, backend);
  ASSERT_FALSE(doc.rows.empty());
  EXPECT_EQ(doc.rows[0].component_role, "Filter");
  EXPECT_EQ(doc.rows[0].function_focus, "Filter signal with 4k7");

  // Without any estimate the component is analysed as Other.
  const DFMEADocument bare = generate_dfmea(testing::source_knowledge(), graph, {}, db, backend);
  ASSERT_FALSE(bare.rows.empty());
  EXPECT_EQ(bare.rows[0].component_role, "Other");
  EXPECT_EQ(bare.rows[0].function_focus, "Provide electrical function via R1");
}

TEST(GenerateDfmea, CatalogueErrorsReachTheCaller) {
  // A catalogue without an AP table cannot rate a row.
  FailureModeDB db = hand_catalogue();
  TemplateBackend backend;
  CircuitGraph graph;
  graph.add_node("comp:P1", {{"node_type", "component"}, {"reference", "P1"}});
  // The prefix P has no type of its own, so P1 becomes "Digital IC". After this rename, the word
  // search for "Digital" finds type 2's modes, and the run gets as far as the AP lookup that
  // fails.
  db.execute_script("UPDATE component_types SET name = 'Digital IC Module' WHERE id = 2;", "test");
  try {
    generate_dfmea(testing::source_knowledge(), graph, {}, db, backend);
    // This line is reached only if generate_dfmea returns normally instead of throwing.
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    // Only the start of the message is checked; the S, O and D values that follow depend on the
    // estimates.
    EXPECT_EQ(std::string(e.what()).rfind("AP entry not found for S=", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace ondrava
