#include "engine/excel/supporting_sheets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/excel/excel_writer.h"
#include "engine/exceptions.h"
#include "excel/sample_document.h"
#include "excel/workbook_fixture.h"

namespace ondrava {
namespace {

using nlohmann::json;
using testing_support::cell_value;
using testing_support::sample_document;
namespace fs = std::filesystem;

class SupportingSheets : public ::testing::Test {
 protected:
  fs::path write(const DFMEADocument& doc, ExcelWriteOptions options) {
    return write_dfmea_excel(doc, dir_ / "book.xlsx", testing_support::source_texts(), options);
  }
  fs::path write(const DFMEADocument& doc) {
    return write(doc, testing_support::fixture_options());
  }
  // Column A of rows first..last ("" for an empty cell).
  static std::vector<std::string> column_a(const json& sheet, int first, int last) {
    std::vector<std::string> out;
    for (int r = first; r <= last; ++r) {
      const json v = cell_value(sheet, "A" + std::to_string(r));
      out.push_back(v.is_null() ? "" : v.get<std::string>());
    }
    return out;
  }
  fs::path dir_ = testing_support::fresh_test_dir();
};

TEST_F(SupportingSheets, AnalysisSummaryOfSchematicInput) {
  ONDRAVA_OPENPYXL_VIEW(view, write(sample_document()));
  const json& s = view["sheets"][1];
  EXPECT_EQ(cell_value(s, "A1"), "Analysis Summary");
  EXPECT_EQ(s["cells"]["A1"]["font"]["size"], 12.0);
  EXPECT_EQ(cell_value(s, "A3"), "Analysis Precision");
  EXPECT_EQ(cell_value(s, "A4"), "Input Type A: High Precision");
  EXPECT_EQ(s["cells"]["A4"]["fill"]["fg"], "C6EFCE");
  EXPECT_TRUE(s["cells"]["A4"]["font"]["bold"]);
  EXPECT_EQ(cell_value(s, "A5"), DFMEADocument{}.analysis_precision_detail());
  EXPECT_EQ(cell_value(s, "B8"), 1);
  EXPECT_EQ(s["cells"]["B8"]["fill"]["fg"], "FF4444");
  EXPECT_EQ(s["cells"]["B9"]["fill"]["fg"], "FFD700");
  EXPECT_EQ(s["cells"]["B10"]["fill"]["fg"], "90EE90");
  EXPECT_EQ(cell_value(s, "A11"), "Total");
  EXPECT_EQ(cell_value(s, "B11"), 3);
  EXPECT_EQ(cell_value(s, "B14"), 3);
  EXPECT_EQ(cell_value(s, "B16"), "Cabin");
  EXPECT_EQ(column_a(s, 18, 21),
            (std::vector<std::string>{"Confidence Distribution", "Confidence = High",
                                      "Confidence = Medium", "Confidence = Low"}));
  EXPECT_EQ(cell_value(s, "B20"), 2);
  EXPECT_EQ(cell_value(s, "A23"), "High-Risk Items (AP = H)");
  std::vector<json> head, row;
  for (const char* c : {"A", "B", "C", "D", "E", "F", "G"}) {
    head.push_back(cell_value(s, std::string(c) + "24"));
    row.push_back(cell_value(s, std::string(c) + "25"));
  }
  EXPECT_EQ(head, (std::vector<json>{"Focus Element", "Failure Mode (FM)", "S", "O", "D", "AP",
                                     "Recommended Action"}));
  EXPECT_EQ(s["cells"]["A24"]["fill"]["fg"], "FF4444");
  EXPECT_EQ(s["cells"]["A24"]["font"]["color"], "FFFFFF");
  EXPECT_EQ(row, (std::vector<json>{"U1 (LM1117)", "Output short", 9, 4, 5, "H",
                                    "Add a thermal derating check"}));
  EXPECT_EQ(s["max_row"], 25);
}

TEST_F(SupportingSheets, NetlistInputAndNoHighRisk) {
  DFMEADocument doc = sample_document();
  doc.input_type = "B";
  doc.rows.erase(doc.rows.begin());
  doc.environmental_profile = "=Engine";
  ONDRAVA_OPENPYXL_VIEW(view, write(doc));
  const json& s = view["sheets"][1];
  EXPECT_EQ(cell_value(s, "A4"), "Input Type B: Standard");
  EXPECT_EQ(s["cells"]["A4"]["fill"]["fg"], "FFEB9C");
  EXPECT_EQ(cell_value(s, "B16"), "'=Engine");
  EXPECT_EQ(cell_value(s, "A23"), nullptr);
  EXPECT_EQ(s["max_row"], 21);
  const json& a = view["sheets"][2];
  EXPECT_EQ(column_a(a, 10, 15),
            (std::vector<std::string>{"Data Sources", "\u2022 Bill of materials (CSV)",
                                      "\u2022 Netlist", "\u2022 Built-in failure-mode catalogue",
                                      "\u2022 AIAG & VDA Action Priority table for DFMEA",
                                      "\u2022 Environmental profile definitions"}));
}

// Groups of identical parts follow the high-risk items, or take their place.
TEST_F(SupportingSheets, AnalysisSummaryListsGroupsOfIdenticalParts) {
  DFMEADocument doc = sample_document();
  doc.part_groups.push_back({{"C2", "C3", "C4", "C9"}, "C2\u2013C4, C9 (100n)", 4});
  doc.part_groups.push_back({{"R1", "R2"}, "=R1, R2 (10k)", 3});
  for (const bool high : {true, false}) {
    if (!high) doc.rows.erase(doc.rows.begin());
    ONDRAVA_OPENPYXL_VIEW(view, write(doc));
    const json& s = view["sheets"][1];
    const int first = high ? 27 : 23;
    const auto at = [&](const char* column, int row) {
      return cell_value(s, column + std::to_string(row));
    };
    EXPECT_EQ(at("A", first), "Identical Parts Analysed Once") << high;
    EXPECT_EQ(at("A", first + 1), "Parts (focus element of the shared rows)");
    EXPECT_EQ(at("B", first + 1), "Number of parts");
    EXPECT_EQ(at("C", first + 1), "Rows shared");
    EXPECT_EQ(at("A", first + 2), "C2\u2013C4, C9 (100n)");
    EXPECT_EQ(at("B", first + 2), 4);
    EXPECT_EQ(at("C", first + 2), 4);
    EXPECT_EQ(at("A", first + 3), "'=R1, R2 (10k)");
    EXPECT_EQ(at("B", first + 3), 2);
    EXPECT_EQ(s["max_row"], first + 3);
  }
}

TEST_F(SupportingSheets, AssumptionsListHeaderAssumptionAndNotes) {
  DFMEADocument doc = sample_document();
  doc.header.assumptions = "12 V battery supply";
  doc.generation_notes = {"First note", "=second"};
  ONDRAVA_OPENPYXL_VIEW(view, write(doc));
  const json& a = view["sheets"][2];
  const std::string b = "\u2022 ";
  EXPECT_EQ(
      column_a(a, 1, 28),
      (std::vector<std::string>{
          "Assumptions & Limitations",
          "",
          "Analysis Assumptions",
          b + "This DFMEA is an automatically generated draft. It is a starting point for a "
              "cross-functional review, not a released analysis.",
          b + "Failure modes are taken from the built-in failure-mode catalogue for each "
              "component type.",
          b + "Component roles are estimated from the circuit topology, reference designators "
              "and part values.",
          b + "Severity, Occurrence and Detection ratings are template estimates based on "
              "component type, circuit role and environment.",
          b + "Environmental profile: Cabin",
          b + "12 V battery supply",
          "",
          "Data Sources",
          b + "KiCad schematic (.kicad_sch)",
          b + "Bill of materials exported from KiCad (when provided)",
          b + "Built-in failure-mode catalogue",
          b + "AIAG & VDA Action Priority table for DFMEA",
          b + "Environmental profile definitions",
          "",
          "Limitations",
          b + "All ratings and actions must be validated by engineers with domain knowledge "
              "before use.",
          b + "S/O/D ratings are approximations from generic rules, not from field data or test "
              "results of this product.",
          b + "The circuit topology is inferred automatically and may misjudge the function of "
              "some components.",
          b + "Protection-gap findings are heuristic; protection may be provided elsewhere in "
              "the system.",
          b + "This document is not ready for audits or customer submission until it has been "
              "reviewed and approved.",
          "",
          "Generation Notes",
          b + "First note",
          b + "=second",
          ""}));
  EXPECT_EQ(a["cells"]["A3"]["font"]["size"], 10.0);
  EXPECT_NEAR(a["widths"]["A"].get<double>(), 80.71, 0.01);
}

TEST_F(SupportingSheets, ReviewChecklistIsOpenForInput) {
  ONDRAVA_OPENPYXL_VIEW(view, write(sample_document()));
  const json& c = view["sheets"][3];
  EXPECT_EQ(cell_value(c, "A3"), "Review Date");
  EXPECT_FALSE(c["cells"]["B3"]["locked"]);
  EXPECT_FALSE(c["cells"]["B4"]["locked"]);
  EXPECT_EQ(cell_value(c, "E6"), "Comments");
  EXPECT_EQ(column_a(c, 7, 21),
            (std::vector<std::string>{"Step 1", "Step 1", "Step 2", "Step 2", "Step 3", "Step 4",
                                      "Step 4", "Step 4", "Step 5", "Step 5", "Step 5", "Step 6",
                                      "Step 6", "Step 7", "Step 7"}));
  EXPECT_EQ(cell_value(c, "B19"), "Responsible persons and target dates assigned");
  EXPECT_EQ(cell_value(c, "B21"), "Low-confidence rows have been reviewed by an expert");
  for (int r = 7; r <= 21; ++r) {
    const std::string n = std::to_string(r);
    EXPECT_EQ(cell_value(c, "C" + n), "Not Done");
    EXPECT_TRUE(c["cells"]["A" + n]["locked"]);
    for (const char* col : {"C", "D", "E"}) EXPECT_FALSE(c["cells"][col + n]["locked"]) << r;
    EXPECT_TRUE(c["cells"]["E" + n]["border"]);
  }
  EXPECT_FALSE(c["protected"]);
}

TEST_F(SupportingSheets, ChangeLogEntriesAreSanitisedAndDefaulted) {
  ExcelWriteOptions o = testing_support::fixture_options();
  o.change_log = {{{"row_id", "R1"}, {"new_value", "=HYPERLINK(\"http://x\")"}},
                  {{"row_id", 2},
                   {"field", "severity"},
                   {"old_value", 5},
                   {"new_value", 7.5},
                   {"timestamp", "2026-02-01 10:00"},
                   {"source", "Alice"},
                   {"reason", "-field data"}}};
  ONDRAVA_OPENPYXL_VIEW(view, write(sample_document(), o));
  const json& l = view["sheets"][4];
  EXPECT_EQ(l["state"], "hidden");
  EXPECT_EQ(cell_value(l, "A4"), "Row ID");
  std::vector<json> first, second;
  for (const char* c : {"A", "B", "C", "D", "E", "F", "G"}) {
    first.push_back(cell_value(l, std::string(c) + "5"));
    second.push_back(cell_value(l, std::string(c) + "6"));
    EXPECT_TRUE(l["cells"][std::string(c) + "5"]["border"]);
  }
  EXPECT_EQ(first, (std::vector<json>{"R1", nullptr, nullptr, "'=HYPERLINK(\"http://x\")", nullptr,
                                      "User", nullptr}));
  EXPECT_EQ(second, (std::vector<json>{2, "severity", 5, 7.5, "2026-02-01 10:00", "Alice",
                                       "'-field data"}));
}

TEST_F(SupportingSheets, CriteriaWithoutGuidelineFileHaveTheirFrameOnly) {
  ExcelWriteOptions o = testing_support::fixture_options();
  o.guidelines_path = dir_ / "missing.json";
  ONDRAVA_OPENPYXL_VIEW(view, write(sample_document(), o));
  const json& g = view["sheets"][5];
  EXPECT_EQ(
      column_a(g, 1, 12),
      (std::vector<std::string>{"S/O/D Rating Criteria", g["cells"]["A2"]["value"], "",
                                "Severity Rating Scale", "Rating", "", "Occurrence Rating Scale",
                                "Rating", "", "Detection Rating Scale", "Rating", ""}));
  EXPECT_EQ(cell_value(g, "C5"), "Description (Japanese)");
  EXPECT_TRUE(g["cells"]["A2"]["font"]["italic"]);
}

TEST_F(SupportingSheets, CriteriaSortByRatingAndKeepFileOrder) {
  ONDRAVA_OPENPYXL_VIEW(view, write(sample_document()));
  const json& g = view["sheets"][5];
  std::vector<std::vector<json>> rows;
  for (int r = 4; r <= 17; ++r) {
    const std::string n = std::to_string(r);
    rows.push_back({cell_value(g, "A" + n), cell_value(g, "B" + n), cell_value(g, "C" + n)});
  }
  const json null;
  EXPECT_EQ(rows, (std::vector<std::vector<json>>{
                      {"Severity Rating Scale", null, null},
                      {"Rating", "Description (English)", "Description (Japanese)"},
                      {10, "Safety without warning", "警告なしに安全に影響する"},
                      {9, "Affects safe operation", "安全な動作に影響する"},
                      {null, null, null},
                      {"Occurrence Rating Scale", null, null},
                      {"Rating", "Description (English)", "Description (Japanese)"},
                      {5, "Moderate (first of two)", "中程度（一つ目）"},
                      {5, "Moderate (second of two)", null},
                      {null, "No rating given", "評価値なし"},
                      {null, null, null},
                      {"Detection Rating Scale", null, null},
                      {"Rating", "Description (English)", "Description (Japanese)"},
                      {1, "Always detected", "常に検出できる"}}));
  EXPECT_EQ(g["cells"]["A6"]["align"]["h"], "center");
  EXPECT_TRUE(g["cells"]["B6"]["align"]["wrap"]);
}

TEST_F(SupportingSheets, ApMatrixBlocksPerDetection) {
  ONDRAVA_OPENPYXL_VIEW(view, write(sample_document()));
  const json& m = view["sheets"][6];
  EXPECT_EQ(cell_value(m, "A4"), "Detection (D) = 1");
  EXPECT_EQ(cell_value(m, "A5"), "S \\ O");
  EXPECT_EQ(cell_value(m, "K5"), 10);
  EXPECT_EQ(m["cells"]["K5"]["fill"]["fg"], "1F4E79");
  EXPECT_EQ(cell_value(m, "A15"), 10);
  EXPECT_EQ(cell_value(m, "B6"), "L");  // the later of two entries for 1/1/1
  EXPECT_EQ(m["cells"]["B6"]["fill"]["fg"], "90EE90");
  EXPECT_EQ(cell_value(m, "B7"), "?");  // "2" and 2.5 match no cell
  EXPECT_EQ(cell_value(m, "A56"), "Detection (D) = 5");
  EXPECT_EQ(cell_value(m, "E66"), "H");  // S 9, O 4, D 5
  EXPECT_EQ(m["cells"]["E66"]["fill"]["fg"], "FF4444");
  EXPECT_EQ(m["cells"]["E66"]["font"]["color"], "FFFFFF");
  EXPECT_EQ(m["cells"]["E66"]["font"]["size"], 8.0);
  EXPECT_EQ(cell_value(m, "E50"), "M");  // S 6, O 4, D 4
  EXPECT_TRUE(m["cells"]["E50"]["font"]["bold"]);
  EXPECT_EQ(cell_value(m, "C21"), "L");  // S 3, O 2, D 2
  EXPECT_EQ(cell_value(m, "K132"), "?");
  EXPECT_EQ(m["max_row"], 132);
}

TEST_F(SupportingSheets, ApMatrixWithoutFileShowsQuestionMarks) {
  ExcelWriteOptions o = testing_support::fixture_options();
  o.ap_table_path = dir_ / "missing.json";
  ONDRAVA_OPENPYXL_VIEW(view, write(sample_document(), o));
  const json& m = view["sheets"][6];
  for (const char* ref : {"B6", "E66", "K132"}) EXPECT_EQ(cell_value(m, ref), "?") << ref;
}

struct BadDataCase {
  const char* file;  // "ap" or "guidelines"
  const char* content;
  const char* message;  // "{path}" stands for the file's path
};

void PrintTo(const BadDataCase& c, std::ostream* os) {
  *os << c.file << ": " << c.message;
}

class BadDataFile : public SupportingSheets, public ::testing::WithParamInterface<BadDataCase> {};

TEST_P(BadDataFile, FailsTheBuildAndSavesNothing) {
  const fs::path bad = dir_ / "bad.json";
  std::ofstream(bad) << GetParam().content;
  ExcelWriteOptions o = testing_support::fixture_options();
  (std::string(GetParam().file) == "ap" ? o.ap_table_path : o.guidelines_path) = bad;
  try {
    write(sample_document(), o);
    FAIL() << "no error";
  } catch (const ProcessingError& e) {
    std::string expected = GetParam().message;
    expected.replace(expected.find("{path}"), 6, bad.string());
    EXPECT_EQ(e.message(), expected);
  }
  EXPECT_EQ(testing_support::folder_listing(dir_), std::vector<std::string>{"bad.json"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadDataFile,
    ::testing::Values(BadDataCase{"ap",
                                  R"([{"severity": 1, "occurrence": 1, "action_priority": "L"}])",
                                  "AP table entry 0 lacks 'detection': {path}"},
                      BadDataCase{"ap", R"({"severity": 1})",
                                  "AP table file is not a JSON array of objects: {path}"},
                      BadDataCase{"guidelines", R"([{"context": "Severity"}, 3])",
                                  "Rating guideline file is not a JSON array of objects: {path}"}));

TEST_F(SupportingSheets, MalformedDataFileFailsWithTheParseError) {
  const fs::path bad = dir_ / "bad.json";
  std::ofstream(bad) << "[{";
  ExcelWriteOptions o = testing_support::fixture_options();
  o.ap_table_path = bad;
  EXPECT_THROW(write(sample_document(), o), nlohmann::json::parse_error);
}

}  // namespace
}  // namespace ondrava
