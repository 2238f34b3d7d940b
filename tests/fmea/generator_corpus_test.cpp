// Every corpus KiCad project, whole hierarchy: generation never fails, every
// component is accounted for by a row or a note, no required text is empty
// and every AP is the table's answer for its S/O/D.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "engine/fmea/fmea.h"
#include "engine/graph/graph_analysis.h"
#include "engine/graph/graph_builder.h"
#include "engine/llm/template_backend.h"
#include "engine/paths.h"
#include "engine/pipeline.h"
#include "support/corpus.h"
#include "support/knowledge.h"

namespace fs = std::filesystem;

namespace ondrava {
namespace {

TEST(GeneratorCorpus, EveryDesignIsCompleteAndConsistent) {
  const std::vector<fs::path> roots = testing::corpus_kicad_roots();
  if (roots.empty()) GTEST_SKIP() << "corpus not available";
  for (const fs::path& root : roots) {
    SCOPED_TRACE(root.string());
    const SchematicData design = parse_schematic(root.string());
    const CircuitGraph graph = build_circuit_graph(design);
    const GraphAnalysisResult analysis = analyze_circuit(graph, testing::source_words());
    FailureModeDB db = open_catalogue(data_dir());
    TemplateBackend backend;
    DFMEADocument doc;
    ASSERT_NO_THROW(doc =
                        generate_dfmea(testing::source_knowledge(), graph, analysis, db, backend));

    std::set<std::string> with_rows;
    for (const DFMEARow& row : doc.rows) {
      // A row stands for one part, or for every member of a group of identical parts.
      EXPECT_FALSE(row.references.empty()) << row.focus_element;
      with_rows.insert(row.references.begin(), row.references.end());
      for (const std::string* text :
           {&row.failure_mode, &row.failure_effect, &row.failure_effect_local,
            &row.failure_effect_next_higher, &row.failure_effect_end, &row.prevention_control,
            &row.detection_control, &row.severity_why, &row.occurrence_why, &row.detection_why}) {
        EXPECT_FALSE(text->empty()) << row.focus_element << " / " << row.failure_mode;
      }
      for (int rating : {row.severity, row.occurrence, row.detection}) {
        EXPECT_TRUE(rating >= 1 && rating <= 10) << row.focus_element;
      }
      EXPECT_EQ(row.action_priority,
                db.get_action_priority(row.severity, row.occurrence, row.detection))
          << row.focus_element << " / " << row.failure_mode;
      EXPECT_EQ(row.recommended_action.empty(), row.action_priority == "L") << row.focus_element;
    }
    std::size_t components = 0;
    for (const std::string& node : get_component_nodes(graph)) {
      const std::string ref(graph.node_attr(node, "reference"));
      // Parts that are not components or not fitted are listed, not analysed.
      const std::string excluded = "Not analysed: " + ref + " ";
      const std::string excluded_bare = "Not analysed: " + ref + ":";
      const bool listed = std::any_of(
          doc.generation_notes.begin(), doc.generation_notes.end(), [&](const std::string& n) {
            return n.rfind(excluded, 0) == 0 || n.rfind(excluded_bare, 0) == 0;
          });
      EXPECT_FALSE(listed && with_rows.count(ref))
          << ref << " is listed as not analysed but has rows";
      if (listed) continue;
      ++components;
      if (with_rows.count(ref)) continue;
      const std::string note = "No failure modes found in DB for " + ref + " (type: ";
      EXPECT_TRUE(std::any_of(doc.generation_notes.begin(), doc.generation_notes.end(),
                              [&](const std::string& n) { return n.rfind(note, 0) == 0; }))
          << ref << " has neither a row nor a note";
    }
    EXPECT_EQ(doc.statistics.total_components, static_cast<int>(components));
    std::cout << "[corpus dfmea] " << root.parent_path().filename().string() << "/"
              << root.filename().string() << ": " << doc.statistics.total_components
              << " components, " << doc.statistics.total_rows << " rows, AP H/M/L "
              << doc.statistics.ap_high_count << "/" << doc.statistics.ap_medium_count << "/"
              << doc.statistics.ap_low_count << ", " << doc.generation_notes.size() << " notes\n";
  }
}

// Letters of a reference: the family a part belongs to ("C", "R", "U").
std::string family_of(const DFMEARow& row) {
  const std::string ref = row.references.empty()
                              ? row.focus_element.substr(0, row.focus_element.find(" ("))
                              : row.references.front();
  std::string letters;
  for (char c : ref) {
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    letters += c;
  }
  return letters;
}

// Controls are chosen per part, function and mode: a design has at least one
// distinct prevention text for every four distinct (family, role, mode)
// triples, no prevention text is shared by parts of different families, and
// each rationale carries its row's own rating and never a factor of another.
TEST(GeneratorCorpus, ControlsAndRationalesFitTheirRows) {
  std::vector<fs::path> chosen;
  for (const fs::path& root : testing::corpus_kicad_roots()) {
    const std::string design = root.parent_path().filename().string();
    if (design == "candleLight-v2-kicad9" || design == "lemon-pepper-stepper") {
      chosen.push_back(root);
    }
  }
  if (chosen.size() < 2) GTEST_SKIP() << "corpus not available";
  for (const fs::path& root : chosen) {
    SCOPED_TRACE(root.string());
    const SchematicData design = parse_schematic(root.string());
    const CircuitGraph graph = build_circuit_graph(design);
    const GraphAnalysisResult analysis = analyze_circuit(graph, testing::source_words());
    FailureModeDB db = open_catalogue(data_dir());
    TemplateBackend backend;
    const DFMEADocument doc =
        generate_dfmea(testing::source_knowledge(), graph, analysis, db, backend);
    ASSERT_FALSE(doc.rows.empty());

    std::set<std::tuple<std::string, std::string, std::string>> triples;
    std::map<std::string, std::set<std::string>> families_of_prevention;
    std::set<std::string> detections;
    for (const DFMEARow& row : doc.rows) {
      triples.emplace(family_of(row), row.component_role, row.failure_mode);
      families_of_prevention[row.prevention_control].insert(family_of(row));
      detections.insert(row.detection_control);
      EXPECT_EQ(row.severity_why.rfind("S " + std::to_string(row.severity) + ": ", 0), 0u)
          << row.severity_why;
      EXPECT_EQ(row.occurrence_why.rfind("O " + std::to_string(row.occurrence) + ": ", 0), 0u)
          << row.occurrence_why;
      EXPECT_EQ(row.detection_why.rfind("D " + std::to_string(row.detection) + ": ", 0), 0u)
          << row.detection_why;
      // A temperature margin bears on occurrence; the general domain cites no
      // automotive qualification.
      EXPECT_EQ(row.severity_why.find("°C"), std::string::npos) << row.severity_why;
      EXPECT_EQ(row.occurrence_why.find("AEC-Q"), std::string::npos) << row.occurrence_why;
      EXPECT_EQ(row.detection_why.find("detectability"), std::string::npos);
      if (!row.recommended_action.empty()) {
        EXPECT_EQ(row.recommended_action.find(row.prevention_control), std::string::npos);
        // An action names what to do about this part, not an analysis that fits any row.
        EXPECT_EQ(row.recommended_action.find("worst-case circuit analysis"), std::string::npos)
            << row.focus_element << ": " << row.recommended_action;
        EXPECT_EQ(row.recommended_action.find(" circuit"), std::string::npos)
            << row.focus_element << ": " << row.recommended_action;
      }
      // A 0 Ω link has no value to drift.
      if (row.focus_element.find("(0R)") != std::string::npos) {
        EXPECT_EQ(row.failure_mode.find("Drift"), std::string::npos) << row.focus_element;
      }
    }
    const double share =
        static_cast<double>(families_of_prevention.size()) / static_cast<double>(triples.size());
    EXPECT_GE(share, 0.25) << families_of_prevention.size() << " prevention texts for "
                           << triples.size() << " triples";
    for (const auto& [text, families] : families_of_prevention) {
      EXPECT_EQ(families.size(), 1u) << text;
    }
    std::cout << "[corpus controls] " << root.parent_path().filename().string() << ": "
              << doc.rows.size() << " rows, " << triples.size() << " triples, "
              << families_of_prevention.size() << " prevention and " << detections.size()
              << " detection texts\n";
  }
}

// Controls follow what a part really is and what its detection method can
// see: a test pad typed as a connector gets pad controls, a module or a DFN
// part no optical inspection of joints it hides, a stuck or shorted part no
// thermal picture, a power switch no firmware debounce; and the severity
// rationale names the hazard class only for an effect that names a hazard.
TEST(GeneratorCorpus, ControlsFollowWhatThePartIsAndWhatItsMethodSees) {
  std::vector<fs::path> chosen;
  for (const fs::path& root : testing::corpus_kicad_roots()) {
    const std::string design = root.parent_path().filename().string();
    if (design == "aws-iot-demo-badge" || design == "dcc-ex-motorshield8874") {
      chosen.push_back(root);
    }
  }
  if (chosen.size() < 2) GTEST_SKIP() << "corpus not available";
  const auto has = [](const std::string& text, std::string_view word) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(word) != std::string::npos;
  };
  for (const fs::path& root : chosen) {
    SCOPED_TRACE(root.string());
    const SchematicData design = parse_schematic(root.string());
    const CircuitGraph graph = build_circuit_graph(design);
    const GraphAnalysisResult analysis = analyze_circuit(graph, testing::source_words());
    FailureModeDB db = open_catalogue(data_dir());
    TemplateBackend backend;
    const DFMEADocument doc =
        generate_dfmea(testing::source_knowledge(), graph, analysis, db, backend);
    ASSERT_FALSE(doc.rows.empty());
    int hidden_joint_rows = 0;
    for (const DFMEARow& row : doc.rows) {
      SCOPED_TRACE(row.focus_element + " / " + row.failure_mode);
      const std::string controls = row.prevention_control + " | " + row.detection_control;
      const std::string ref = family_of(row);
      if (ref == "TP") {
        EXPECT_FALSE(has(controls, "mating") || has(controls, "latch") || has(controls, "plating"))
            << controls;
      }
      // The BT840 module and the SHT30 in its DFN package.
      if (row.focus_element.starts_with("U4 (BT840)") ||
          row.focus_element.starts_with("U1 (SHT30")) {
        ++hidden_joint_rows;
        EXPECT_EQ(row.detection_control.find("AOI"), std::string::npos) << controls;
      }
      if (has(row.detection_control, "thermal imaging")) {
        EXPECT_FALSE(has(row.failure_mode, "stuck") || has(row.failure_mode, "open") ||
                     has(row.failure_mode, "short"))
            << controls;
      }
      if (ref == "SW" && has(row.failure_effect_end, "switched on")) {
        EXPECT_FALSE(has(controls, "debounce")) << controls;
      }
      EXPECT_FALSE(has(controls, "gold for low current")) << controls;
      if (has(row.severity_why, "safety or regulatory")) {
        EXPECT_TRUE(has(row.failure_effect_end, "fire") || has(row.failure_effect_end, "venting") ||
                    has(row.failure_effect_end, "smoke"))
            << row.severity_why;
      }
    }
    if (root.parent_path().filename() == "aws-iot-demo-badge") {
      EXPECT_GT(hidden_joint_rows, 0);
    }
  }
}

}  // namespace
}  // namespace ondrava
