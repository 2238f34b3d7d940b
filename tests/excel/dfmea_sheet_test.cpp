#include "engine/excel/dfmea_sheet.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "engine/excel/excel_writer.h"
#include "engine/excel/sheet_writer.h"
#include "engine/i18n/dictionary.h"
#include "excel/sample_document.h"
#include "excel/workbook_fixture.h"

namespace ondrava {
namespace {

using nlohmann::json;
using testing_support::cell_value;
using testing_support::sample_document;

// The cell value a column should carry for a document row, as openpyxl
// reports it.
json expected_cell(const ColumnDef& col, const DFMEARow& row) {
  const CellValue v = sanitize_cell_value(col.value(row));
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (const auto* s = std::get_if<std::string>(&v)) return s->empty() ? json() : json(*s);
  return nullptr;
}

std::string ref(int col, int row) {
  return column_letter(col) + std::to_string(row);
}

TEST(DFMEASheet, TablesMatchTheWorksheetLayout) {
  EXPECT_EQ(COLUMNS.front().field, "higher_level_element");
  EXPECT_EQ(COLUMNS.back().field, "review_status");
  EXPECT_EQ(column_of_field("action_priority"), 21);  // U
  EXPECT_EQ(column_of_field("confidence"), 32);       // AF
  EXPECT_EQ(column_of_field("failure_effect"), 0);    // the whole chain has no column
  EXPECT_EQ(column_letter(35), "AI");
  EXPECT_EQ(written_width(COLUMNS[14]), 8);   // S: 4 raised to 8
  EXPECT_EQ(written_width(COLUMNS[21]), 28);  // Recommended Action
  std::string editable;
  for (int c = 1; c <= 35; ++c) {
    if (COLUMNS[c - 1].editable) editable += column_letter(c) + " ";
  }
  EXPECT_EQ(editable, "W X Y Z AA AB AC AD AI ");
}

class MainSheet : public ::testing::Test {
 protected:
  std::filesystem::path dir_ = testing_support::fresh_test_dir();
};

TEST_F(MainSheet, EnglishWorkbookAsOtherToolsSeeIt) {
  const DFMEADocument doc = sample_document();
  const auto path = write_dfmea_excel(doc, dir_ / "dfmea.xlsx", testing_support::source_texts(),
                                      testing_support::fixture_options());
  EXPECT_EQ(path, dir_ / "dfmea.xlsx");
  ONDRAVA_OPENPYXL_VIEW(view, path);

  EXPECT_EQ(view["active"], "DFMEA Worksheet");
  std::vector<std::pair<std::string, std::string>> sheets;
  for (const auto& s : view["sheets"]) sheets.emplace_back(s["title"], s["state"]);
  EXPECT_EQ(sheets, (std::vector<std::pair<std::string, std::string>>{
                        {"DFMEA Worksheet", "visible"},
                        {"Analysis Summary", "visible"},
                        {"Assumptions & Limitations", "visible"},
                        {"Review Checklist", "visible"},
                        {"Change Log", "hidden"},
                        {"SOD Rating Criteria", "visible"},
                        {"AP Matrix", "visible"}}));

  const json& ws = view["sheets"][0];
  EXPECT_EQ(cell_value(ws, "A1"),
            "Design FMEA (DFMEA) \u2014 AIAG & VDA FMEA Handbook, 1st Edition");
  EXPECT_EQ(ws["cells"]["A1"]["font"]["size"], 14.0);
  EXPECT_EQ(ws["cells"]["A1"]["font"]["color"], "1F4E79");

  // Header block: labels in A and E, values merged to the right.
  std::set<std::string> merged(ws["merged"].begin(), ws["merged"].end());
  for (std::size_t i = 0; i < HEADER_FIELDS.size(); ++i) {
    const int row = 2 + static_cast<int>(i % 9);
    const int label_col = i < 9 ? 1 : 5;
    EXPECT_EQ(cell_value(ws, ref(label_col, row)), HEADER_FIELDS[i].label);
    const std::string& value = doc.header.*HEADER_FIELDS[i].member;
    EXPECT_EQ(cell_value(ws, ref(label_col + 1, row)), value.empty() ? json() : json(value));
    EXPECT_TRUE(merged.erase(ref(label_col + 1, row) + ":" + ref(label_col + 2, row)))
        << HEADER_FIELDS[i].field;
  }
  EXPECT_EQ(ws["cells"]["A2"]["fill"]["fg"], "D6E4F0");
  EXPECT_TRUE(ws["cells"]["A2"]["border"]);
  EXPECT_EQ(cell_value(ws, "E10"), nullptr);
  // Title and the six step bands are all that remain.
  EXPECT_EQ(merged, (std::set<std::string>{"A1:AI1", "A11:D11", "E11:G11", "H11:L11", "M11:U11",
                                           "V11:AD11", "AE11:AI11"}));
  EXPECT_EQ(cell_value(ws, "M11"), "Step 5: Risk Analysis");
  EXPECT_EQ(cell_value(ws, "AE11"), "Meta Information");
  EXPECT_EQ(ws["cells"]["A11"]["fill"]["fg"], "1F4E79");
  EXPECT_EQ(ws["cells"]["A11"]["font"]["color"], "FFFFFF");

  // Column headers and data rows, column by column.
  for (int c = 1; c <= 35; ++c) {
    const ColumnDef& col = COLUMNS[c - 1];
    SCOPED_TRACE(col.field);
    const json& head = ws["cells"][ref(c, 12)];
    EXPECT_EQ(head["value"], col.header);
    EXPECT_TRUE(head["font"]["bold"]);
    EXPECT_TRUE(head["align"]["wrap"]);
    for (const StepGroupSpec& g : STEP_GROUPS) {
      if (g.name == col.group) {
        EXPECT_EQ(head["fill"]["fg"], fmt::format("{:06X}", g.header_fill));
      }
    }
    for (std::size_t k = 0; k < doc.rows.size(); ++k) {
      const json& cell = ws["cells"][ref(c, 13 + static_cast<int>(k))];
      EXPECT_EQ(cell["value"], expected_cell(col, doc.rows[k]));
      EXPECT_EQ(cell["locked"], !col.editable);
      EXPECT_TRUE(cell["border"]);
      EXPECT_EQ(cell["font"]["size"], 9.0);
    }
    EXPECT_NEAR(ws["widths"][column_letter(c)].get<double>() - 0.7109375, written_width(col), 1e-6);
  }
  EXPECT_EQ(ws["cells"]["O13"]["type"], "n");
  EXPECT_EQ(ws["max_row"], 15);

  EXPECT_EQ(ws["freeze_panes"], "A13");
  EXPECT_EQ(ws["print_title_rows"], "$11:$12");
  EXPECT_EQ(ws["auto_filter"], "A12:AI15");
  EXPECT_TRUE(ws["protected"]);
  EXPECT_EQ(ws["protection_password"], nullptr);
  EXPECT_EQ(ws["paper_size"], 8);
  EXPECT_EQ(ws["orientation"], "landscape");
  EXPECT_TRUE(ws["fit_to_page"]);
  EXPECT_EQ(ws["fit_height"], 0);
  EXPECT_EQ(ws["header"]["left"], "FMEA ID: DFMEA-001  |  Sensor Board");
  EXPECT_EQ(ws["header"]["center"], "Acme Electronics");
  EXPECT_EQ(ws["header"]["right"], "2026-01-31");
  EXPECT_EQ(ws["footer"]["left"], "Internal");
  EXPECT_EQ(ws["footer"]["center"], nullptr);
  EXPECT_EQ(ws["footer"]["right"], "Page &P of &N");

  std::set<std::string> rules;
  for (const auto& r : ws["conditional"]) {
    rules.insert(fmt::format("{} {} {} fill={} bold={} font={}", r["range"].get<std::string>(),
                             r["operator"].get<std::string>(), r["formula"][0].get<std::string>(),
                             r["fill"].dump(), r["bold"].dump(), r["font_color"].dump()));
  }
  EXPECT_EQ(rules, (std::set<std::string>{
                       R"(U13:U15 equal "H" fill="FF4444" bold=true font="FFFFFF")",
                       R"(U13:U15 equal "M" fill="FFD700" bold=true font="000000")",
                       R"(U13:U15 equal "L" fill="90EE90" bold=false font="000000")",
                       R"(AF13:AF15 equal "L" fill="FFA500" bold=false font=null)",
                       R"(AI13:AI15 equal "Unreviewed" fill="D3D3D3" bold=false font=null)",
                       R"(O13:O15 greaterThanOrEqual 9 fill=null bold=true font=null)"}));
}

TEST_F(MainSheet, EmptyDocumentKeepsTheFrameWithoutFormatsOrFilter) {
  const auto path =
      write_dfmea_excel(DFMEADocument{}, dir_ / "empty.xlsx", testing_support::source_texts(),
                        testing_support::fixture_options());
  ONDRAVA_OPENPYXL_VIEW(view, path);
  EXPECT_EQ(view["sheets"].size(), 7u);
  const json& ws = view["sheets"][0];
  EXPECT_EQ(ws["max_row"], 12);
  EXPECT_EQ(cell_value(ws, "AI12"), "Review Status");
  EXPECT_EQ(cell_value(ws, "B2"), nullptr);
  EXPECT_TRUE(ws["conditional"].empty());
  EXPECT_EQ(ws["auto_filter"], nullptr);
  EXPECT_EQ(ws["freeze_panes"], "A13");
  EXPECT_EQ(ws["print_title_rows"], "$11:$12");
  EXPECT_TRUE(ws["protected"]);
  EXPECT_EQ(ws["header"]["left"], "FMEA ID:   |  DFMEA");
}

TEST_F(MainSheet, FormulaLikeTextsStayText) {
  DFMEADocument doc = sample_document();
  doc.rows[0].failure_mode = "=1+1";
  doc.rows[1].failure_mode = "-5 V";
  doc.rows[2].failure_mode = " =kept";
  doc.rows[2].failure_cause = "@cause";
  doc.rows[0].revised_severity = 5;
  doc.rows[0].revised_ap = "=L";
  doc.header.product_name = "+x";
  doc.header.company_name = "R&D Labs";
  const auto path = write_dfmea_excel(doc, dir_ / "f.xlsx", testing_support::source_texts(),
                                      testing_support::fixture_options());
  ONDRAVA_OPENPYXL_VIEW(view, path);
  const json& ws = view["sheets"][0];
  EXPECT_EQ(cell_value(ws, "K13"), "'=1+1");
  EXPECT_EQ(ws["cells"]["K13"]["type"], "s");
  EXPECT_EQ(cell_value(ws, "K14"), "'-5 V");
  EXPECT_EQ(cell_value(ws, "K15"), " =kept");
  EXPECT_EQ(cell_value(ws, "L15"), "'@cause");
  EXPECT_EQ(cell_value(ws, "AA13"), 5);
  EXPECT_EQ(cell_value(ws, "AD13"), "'=L");
  EXPECT_EQ(cell_value(ws, "AA14"), nullptr);
  EXPECT_FALSE(ws["cells"]["AA14"]["locked"]);
  EXPECT_EQ(cell_value(ws, "B5"), "'+x");
  // The page header is not a cell: no apostrophe, but "&" doubled so that
  // it is not read as a control code.
  EXPECT_EQ(ws["header_raw"], "&LFMEA ID: DFMEA-001  |  +x&CR&&D Labs&R2026-01-31");
}

TEST_F(MainSheet, JapaneseWorkbookTakesEveryFixedTextFromTheDictionary) {
  const auto path =
      write_dfmea_excel(sample_document(), dir_ / "ja.xlsx", testing_support::source_texts(),
                        testing_support::fixture_options("ja"));
  ONDRAVA_OPENPYXL_VIEW(view, path);
  std::vector<std::string> titles;
  for (const auto& s : view["sheets"]) titles.push_back(s["title"]);
  EXPECT_EQ(titles, (std::vector<std::string>{"DFMEAワークシート", "分析サマリー",
                                              "前提条件と制約事項", "レビューチェックリスト",
                                              "変更履歴", "SOD評価基準", "APマトリクス"}));
  const json& ws = view["sheets"][0];
  EXPECT_EQ(cell_value(ws, "A2"), "会社名");
  EXPECT_EQ(cell_value(ws, "A11"), "ステップ2：構造分析");
  EXPECT_EQ(cell_value(ws, "K12"), "故障モード (FM)");
  EXPECT_EQ(cell_value(ws, "U12"), "AP");
  // Document texts are written as generated.
  EXPECT_EQ(cell_value(ws, "K13"), "Output short");
  const json& checklist = view["sheets"][3];
  EXPECT_EQ(cell_value(checklist, "A7"), "ステップ1");
  EXPECT_EQ(cell_value(checklist, "B7"), "分析の範囲・境界とチーム構成が定義されている");
  EXPECT_EQ(cell_value(checklist, "B17"), "予防管理・検出管理が妥当である");
  EXPECT_EQ(cell_value(checklist, "B19"), "責任者と完了予定日が割り当てられている");
  EXPECT_EQ(cell_value(checklist, "C7"), "未実施");
  const json& criteria = view["sheets"][5];
  EXPECT_EQ(cell_value(criteria, "A4"), "評価基準：重大度");
  const json& summary = view["sheets"][1];
  EXPECT_EQ(cell_value(summary, "A4"), "入力タイプ A：高精度");
  // The environmental profile by its Japanese name, here and among the assumptions.
  EXPECT_EQ(cell_value(summary, "B16"), "車室内");
  bool named = false;
  for (const auto& [coordinate, cell] : view["sheets"][2]["cells"].items()) {
    const json& v = cell["value"];
    if (v.is_string() && v.get<std::string>().find("車室内") != std::string::npos) named = true;
  }
  EXPECT_TRUE(named);
}

// Rows keep the program's own values; a Japanese workbook shows them in the
// terminology table's words, and the formats that test them follow.
TEST_F(MainSheet, JapaneseWorkbookWritesEnumeratedValuesInJapanese) {
  DFMEADocument doc = sample_document();
  doc.rows[0].safety_relevance = "Potentially safety-relevant";
  doc.rows[1].status = "Completed";
  doc.rows[1].review_status = "Approved";
  doc.rows[2].status = "Waiting for the supplier";  // a user's own word stays
  const auto path = write_dfmea_excel(doc, dir_ / "ja.xlsx", testing_support::source_texts(),
                                      testing_support::fixture_options("ja"));
  ONDRAVA_OPENPYXL_VIEW(view, path);
  const json& ws = view["sheets"][0];
  struct Case {
    const char* cell;
    const char* text;
  };
  for (const Case& c :
       {Case{"D13", "電源"}, Case{"D15", "プルアップ"}, Case{"Y13", "未着手"}, Case{"Y14", "完了"},
        Case{"Y15", "Waiting for the supplier"}, Case{"AE13", "テンプレート"}, Case{"AF13", "低"},
        Case{"AF14", "中"}, Case{"AG13", "安全関連の可能性あり"}, Case{"AI13", "未レビュー"},
        Case{"AI14", "承認済"}, Case{"U13", "H"}}) {
    EXPECT_EQ(cell_value(ws, c.cell), c.text) << c.cell;
  }
  std::set<std::string> rules;
  for (const auto& r : ws["conditional"]) {
    rules.insert(r["range"].get<std::string>() + " " + r["formula"][0].get<std::string>());
  }
  EXPECT_TRUE(rules.count(R"(AF13:AF15 "低")")) << view.dump();
  EXPECT_TRUE(rules.count(R"(AI13:AI15 "未レビュー")"));
  EXPECT_TRUE(rules.count(R"(U13:U15 "H")"));
  // The document itself is unchanged: callers and the page get the values.
  EXPECT_EQ(doc.rows[0].review_status, "Unreviewed");
}

TEST_F(MainSheet, MissingJapaneseTextFallsBackToEnglish) {
  namespace fs = std::filesystem;
  const fs::path data = dir_ / "data";
  fs::create_directories(data / "i18n");
  fs::copy_file(testing_support::source_dir() / "data/i18n/en.json", data / "i18n/en.json");
  auto ja = nlohmann::ordered_json::parse(
      std::ifstream(testing_support::source_dir() / "data/i18n/ja.json"));
  ja["excel"]["column"].erase("focus_element");
  std::ofstream(data / "i18n/ja.json") << ja.dump();
  const Dictionary dictionary(data);
  const RunTexts texts{dictionary, testing::source_knowledge().terminology(),
                       testing_support::source_dir() / "data"};
  const auto path = write_dfmea_excel(sample_document(), dir_ / "ja.xlsx", texts,
                                      testing_support::fixture_options("ja"));
  ONDRAVA_OPENPYXL_VIEW(view, path);
  EXPECT_EQ(cell_value(view["sheets"][0], "A12"), "上位レベル要素");
  EXPECT_EQ(cell_value(view["sheets"][0], "B12"), "Focus Element");
}

}  // namespace
}  // namespace ondrava
