// Golden designs: each folder under tests/fixtures/fmea/golden holds a small
// design and the rows expected from it, as readable text. A change that alters
// a row fails with a line diff; ONDRAVA_UPDATE_GOLDEN=1 rewrites the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/fmea/generator.h"
#include "engine/graph/graph_analysis.h"
#include "engine/graph/graph_builder.h"
#include "engine/llm/template_backend.h"
#include "engine/parser/bom_csv_parser.h"
#include "engine/parser/netlist_parser.h"
#include "engine/paths.h"
#include "engine/pipeline.h"
#include "fmea/fmea_test_support.h"
#include "support/knowledge.h"

namespace fs = std::filesystem;

namespace ondrava {
namespace {

fs::path golden_dir() {
  return testing::fmea_fixture("golden");
}

std::vector<std::string> golden_cases() {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(golden_dir())) {
    if (e.is_directory()) out.push_back(e.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string render(const DFMEADocument& doc) {
  std::ostringstream out;
  out << "# reference | failure mode | S/O/D | AP | local | next higher | end\n"
      << "#   then the controls, the S, O and D rationales and the action of the row\n";
  for (const DFMEARow& row : doc.rows) {
    out << row.focus_element.substr(0, row.focus_element.find(" (")) << " | " << row.failure_mode
        << " | " << row.severity << "/" << row.occurrence << "/" << row.detection << " | "
        << row.action_priority << " | " << row.failure_effect_local << " | "
        << row.failure_effect_next_higher << " | " << row.failure_effect_end << "\n";
    out << "  prevention: " << row.prevention_control << "\n"
        << "  detection: " << row.detection_control << "\n"
        << "  " << row.severity_why << "\n"
        << "  " << row.occurrence_why << "\n"
        << "  " << row.detection_why << "\n";
    if (!row.recommended_action.empty()) out << "  action: " << row.recommended_action << "\n";
  }
  for (const std::string& note : doc.generation_notes) out << "note: " << note << "\n";
  const DFMEAStatistics& s = doc.statistics;
  out << "components " << s.total_components << ", rows " << s.total_rows << ", AP H/M/L "
      << s.ap_high_count << "/" << s.ap_medium_count << "/" << s.ap_low_count
      << ", confidence H/M/L " << s.confidence_high_count << "/" << s.confidence_medium_count << "/"
      << s.confidence_low_count << "\n";
  return out.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A plain longest-common-subsequence line diff: the files are a few dozen lines.
std::string line_diff(const std::string& expected, const std::string& actual) {
  const auto a = lines_of(expected);
  const auto b = lines_of(actual);
  std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;) {
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    }
  }
  std::string out;
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i] == b[j]) {
      ++i, ++j;
    } else if (i < a.size() && (j == b.size() || lcs[i + 1][j] >= lcs[i][j + 1])) {
      out += "- " + a[i++] + "\n";
    } else {
      out += "+ " + b[j++] + "\n";
    }
  }
  return out;
}

// A case may ask for another output language in a file named "language".
std::string language_of(const fs::path& dir) {
  std::ifstream in(dir / "language");
  std::string language = "en";
  if (in) in >> language;
  return language;
}

DFMEADocument generate_for(const fs::path& dir) {
  FailureModeDB db = open_catalogue(data_dir());
  const std::string language = language_of(dir);
  TemplateBackend backend(language);
  DFMEAConfig config;
  config.output_language = language;
  // A header of its own keeps today's date out of the expectations.
  const DFMEAHeader header;
  if (fs::exists(dir / "design.kicad_sch")) {
    const SchematicData design = parse_schematic((dir / "design.kicad_sch").string());
    const CircuitGraph graph = build_circuit_graph(design);
    return generate_dfmea(testing::source_knowledge(), graph,
                          analyze_circuit(graph, testing::source_words()), db, backend,
                          std::nullopt, config, header, "A");
  }
  const BOMParseResult bom = parse_bom_csv(dir / "bom.csv");
  const NetlistParseResult netlist = parse_netlist(dir / "netlist.csv");
  EXPECT_TRUE(bom.errors.empty());
  const CircuitGraph graph = build_circuit_graph_type_b(bom, netlist);
  return generate_dfmea(testing::source_knowledge(), graph,
                        analyze_circuit(graph, testing::source_words()), db, backend, std::nullopt,
                        config, header, "B");
}

class GeneratorGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(GeneratorGolden, RowsMatchTheExpectation) {
  const fs::path dir = golden_dir() / GetParam();
  const std::string actual = render(generate_for(dir));
  const fs::path expected_file = dir / "expected.txt";
  const char* update = std::getenv("ONDRAVA_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::ofstream(expected_file, std::ios::binary) << actual;
    GTEST_SKIP() << "rewrote " << expected_file;
  }
  std::ifstream in(expected_file, std::ios::binary);
  ASSERT_TRUE(in) << expected_file << " is missing; run with ONDRAVA_UPDATE_GOLDEN=1";
  const std::string expected((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  EXPECT_TRUE(expected == actual) << GetParam() << " differs (- expected, + actual):\n"
                                  << line_diff(expected, actual);
}

INSTANTIATE_TEST_SUITE_P(Designs, GeneratorGolden, ::testing::ValuesIn(golden_cases()),
                         [](const auto& info) { return info.param; });

// The lower level of a row is what the part is made of, by its family, in the
// row's language; never the nets it is connected to.
TEST(GeneratorGolden, LowerLevelIsWhatThePartIsMadeOf) {
  struct Case {
    const char* design;
    char prefix;       // the letter of the focus element's reference
    const char* made;  // a word of its elements
  };
  const Case cases[] = {
      {"ldo_caps", 'C', "dielectric"},   {"ldo_caps", 'U', "bond wires"},
      {"ldo_caps_ja", 'C', "誘電体"},    {"ldo_caps_ja", 'U', "ボンディングワイヤ"},
      {"shield_links", 'J', "Contacts"}, {"shield_links", 'R', "Resistive element"},
  };
  for (const Case& c : cases) {
    const DFMEADocument doc = generate_for(golden_dir() / c.design);
    int seen = 0;
    for (const DFMEARow& row : doc.rows) {
      EXPECT_EQ(row.lower_level_element.find("Connected"), std::string::npos) << row.focus_element;
      EXPECT_EQ(row.lower_level_element.find("接続"), std::string::npos) << row.focus_element;
      const std::string& focus = row.focus_element;
      if (focus.size() < 2 || focus[0] != c.prefix || focus[1] < '0' || focus[1] > '9') continue;
      ++seen;
      EXPECT_NE(row.lower_level_element.find(c.made), std::string::npos)
          << c.design << " " << row.focus_element << ": " << row.lower_level_element;
    }
    EXPECT_GT(seen, 0) << c.design << " " << c.prefix;
  }
}

TEST(GoldenLineDiff, ShowsRemovedAndAddedLines) {
  EXPECT_EQ(line_diff("a\nb\nc\n", "a\nx\nc\nd\n"), "- b\n+ x\n+ d\n");
  EXPECT_EQ(line_diff("same\n", "same\n"), "");
}

}  // namespace
}  // namespace ondrava
