// FMEA workbooks in the shapes people make: the form is found among the
// sheets, the columns people write are mapped, the rules judge only what the
// sheet has, and the texts come in English or Japanese.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "engine/lint/fmea_excel_reader.h"
#include "engine/lint/lint_catalog.h"
#include "engine/lint/lint_errors.h"
#include "engine/lint/lint_reporter.h"
#include "engine/lint/lint_runner.h"
#include "engine/lint/scorer.h"
#include "engine/lint_method.h"
#include "engine/user_config.h"
#include "lint/lint_support.h"

namespace ondrava::lint {
namespace {

using testing::shipped_catalog;

namespace fs = std::filesystem;

fs::path fixture(const std::string& name) {
  return fs::path(ONDRAVA_SOURCE_DIR) / "tests" / "fixtures" / "lint" / name;
}

// Kana or CJK ideographs (UTF-8 lead bytes of U+3000-U+9FFF).
bool has_japanese(const std::string& s) {
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0xE3 && b <= 0xE9) return true;
  }
  return false;
}

LintRun lint_of(const ParseResult& r, LintLanguage language = LintLanguage::JA) {
  return run_lint(r.rows, lint_context_of(shipped_catalog(), r, language));
}

// The display names row findings carry, and the column each needs.
const std::pair<const char*, const char*> FIELD_COLUMNS[] = {
    {"Failure Mode", "failure_mode"},
    {"Failure Effect", "failure_effect"},
    {"Failure Cause", "failure_cause"},
    {"Action Priority", "action_priority"},
    {"Severity", "severity"},
    {"Occurrence", "occurrence"},
    {"Detection", "detection"},
    {"Detection Control", "detection_control"},
    {"RPN", "rpn"},
};

// No row finding may be about a column the sheet does not have.
void expect_no_row_finding_on_missing_columns(const ParseResult& r, const LintRun& run,
                                              const std::string& name) {
  for (const LintIssue& i : run.issues) {
    if (i.row_index == 0) continue;
    for (const auto& [field, column] : FIELD_COLUMNS) {
      if (i.field_name == field) {
        EXPECT_TRUE(r.column_mapping.contains(column)) << name << ": " << i.message;
      }
    }
  }
}

TEST(RealForms, TheFormIsFoundAndItsColumnsMapped) {
  struct Case {
    const char* file;
    const char* sheet;
    int header_row;
    const char* template_id;
    std::size_t key_columns;
    std::vector<std::pair<const char*, int>> columns;  // a few that must map so
  };
  const Case cases[] = {
      {"real_aiag4_rpn.xlsx",
       "DFMEA",
       6,
       "aiag4_rpn",
       10,
       {{"item", 1},
        {"failure_mode", 3},
        {"severity", 5},
        {"failure_cause", 7},
        {"prevention_control", 8},
        {"occurrence", 9},
        {"detection_control", 10},
        {"detection", 11},
        {"rpn", 12}}},
      {"real_pfmea.xlsx",
       "PFMEA",
       3,
       "aiag4_rpn",
       10,
       {{"item", 1}, {"function", 2}, {"detection_control", 9}, {"detection", 10}}},
      {"real_portuguese.xlsx",
       "FMEA",
       2,
       "aiag4_rpn",
       10,
       {{"function", 2},
        {"failure_mode", 3},
        {"failure_effect", 4},
        {"failure_cause", 6},
        {"detection_control", 9},
        {"detection", 10},
        {"rpn", 11}}},
      {"real_german.xlsx",
       "FMEA",
       1,
       "aiag_vda",
       11,
       {{"failure_effect", 3},
        {"severity", 4},
        {"failure_mode", 5},
        {"occurrence", 8},
        {"detection", 10},
        {"action_priority", 11}}},
      {"real_spanish.xlsx",
       "AMEF",
       1,
       "aiag4_rpn",
       10,
       {{"item", 1}, {"failure_effect", 4}, {"prevention_control", 7}, {"detection", 10}}},
      {"real_two_row_header.xlsx",
       "DFMEA",
       2,
       "aiag_vda",
       11,
       {{"severity", 6},
        {"prevention_control", 7},
        {"detection_control", 8},
        {"occurrence", 9},
        {"detection", 10},
        {"action_priority", 11}}},
      {"real_fourth_sheet.xlsm", "DFMEA", 1, "aiag_vda", 11, {{"failure_mode", 3}}},
      {"real_header_row13.xlsx", "FMEA", 13, "aiag_vda", 11, {{"severity", 5}, {"detection", 10}}},
      {"real_misspelt.xlsx",
       "FMEA",
       1,
       "aiag4_rpn",
       10,
       {{"function", 2},
        {"failure_mode", 3},
        {"failure_effect", 4},
        {"severity", 5},
        {"occurrence", 7},
        {"prevention_control", 8},
        {"detection_control", 9},
        {"detection", 10}}},
      {"real_loose.xlsx",
       "Risks",
       3,
       "loose",
       5,
       {{"failure_mode", 1}, {"failure_effect", 2}, {"occurrence", 4}, {"detection", 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ParseResult r = parse_fmea_excel(shipped_catalog(), fixture(c.file).string());
    EXPECT_EQ(r.sheet_name, c.sheet);
    EXPECT_EQ(r.header_row, c.header_row);
    EXPECT_EQ(r.template_id, c.template_id);
    EXPECT_EQ(11 - r.missing_columns.size(), c.key_columns);
    for (const auto& [name, col] : c.columns) EXPECT_EQ(r.column_mapping.get(name, 0), col) << name;
    EXPECT_FALSE(r.rows.empty());
    LintRun run = lint_of(r);
    expect_no_row_finding_on_missing_columns(r, run, c.file);
  }
}

TEST(RealForms, TwoRowHeaderDataStartsBelowBothRows) {
  ParseResult r = parse_fmea_excel(shipped_catalog(), fixture("real_two_row_header.xlsx").string());
  EXPECT_EQ(r.header_first_row, 1);
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0].row_index, 3);
  EXPECT_EQ(r.rows[0].prevention_control, "Snubber sized per app note");
  EXPECT_EQ(r.rows[0].detection_control, "Over-voltage test in EOL");
  EXPECT_EQ(r.rows[0].occurrence, 3);
}

TEST(RealForms, HiddenSheetsOnlyWithoutAVisibleForm) {
  // The PFMEA workbook keeps an old revision on a hidden sheet: the visible
  // form is read.
  EXPECT_EQ(parse_fmea_excel(shipped_catalog(), fixture("real_pfmea.xlsx").string()).sheet_name,
            "PFMEA");
  // A named sheet is read as named, whatever the search would choose.
  EXPECT_EQ(parse_fmea_excel(shipped_catalog(), fixture("real_pfmea.xlsx").string(),
                             std::string("Old revision"))
                .sheet_name,
            "Old revision");
}

TEST(RealForms, AWorkbookWithoutAFailureModeTableIsRefusedWithWhatWasFound) {
  for (LintLanguage lang : {LintLanguage::JA, LintLanguage::EN}) {
    try {
      parse_fmea_excel(shipped_catalog(), fixture("real_not_fmea.xlsx").string(), std::nullopt,
                       true, lang);
      FAIL() << "refused expected";
    } catch (const LintValueError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("function 'Function'"), std::string::npos) << what;
      EXPECT_NE(what.find("'BOM'"), std::string::npos) << what;
      EXPECT_NE(what.find(lang == LintLanguage::EN ? "Not a supported FMEA form"
                                                   : "対応テンプレートではありません"),
                std::string::npos)
          << what;
    }
  }
}

TEST(RealForms, HeaderScoresOfMisspeltAndForeignHeadings) {
  const auto& table = shipped_catalog().columns();
  auto column = [&table](std::string_view name) -> const ColumnAliases& {
    for (const auto& c : table) {
      if (c.canonical == name) return c;
    }
    throw std::logic_error("no column");
  };
  struct Case {
    const char* heading;
    const char* canonical;
    int score;
  };
  const Case cases[] = {
      {"Occurance", "occurrence", 2},  // "occur" inside it
      {"Ocurrence", "occurrence", 1},
      {"Potential Failiure Mode", "failure_mode", 1},
      {"Modo de Falha Potencial", "failure_mode", 3},
      {"Fehlerart", "failure_mode", 3},
      {"Mode de défaillance", "failure_mode", 3},
      {"MODE DE DEFAILLANCE", "failure_mode", 3},
      {"Modo de falla", "failure_mode", 3},
      {"Potential Effect(s) of Failure", "failure_effect", 3},
      {"Risk Priority Number", "rpn", 3},
      {"Detecton", "detection", 1},
      {"Detecton", "detection_control", 0},  // "det" only as a word of its own
      {"Likeliness", "occurrence", 3},
      {"Consequence", "failure_effect", 3},
      {"Security", "severity", 0},  // two letters away from an eight-letter alias
  };
  for (const Case& c : cases) {
    EXPECT_EQ(header_score(c.heading, column(c.canonical)), c.score) << c.heading;
  }
}

TEST(RealForms, MissingColumnsAreOneFindingAndCategoriesWithoutChecksAreNotScored) {
  // A qualitative FMEA: item, function, mode, effect, no cause, no ratings.
  XlsxSheet sheet;
  auto text = [&sheet](std::uint32_t row, std::uint32_t col, std::string s) {
    XlsxCell c;
    c.row = row;
    c.column = col;
    c.type = XlsxValueType::STRING;
    c.text = std::move(s);
    sheet.cells.push_back(c);
    sheet.max_row = std::max(sheet.max_row, row);
    sheet.max_column = std::max(sheet.max_column, col);
  };
  const char* headers[] = {"Component", "Function", "Failure mode", "Local effect"};
  for (std::uint32_t k = 0; k < 4; ++k) text(1, k + 1, headers[k]);
  for (std::uint32_t row = 2; row <= 13; ++row) {
    text(row, 1, "Fan " + std::to_string(row));
    text(row, 3, "Fails to start at power-on " + std::to_string(row));
    text(row, 4, "Servers are not cooled " + std::to_string(row));
  }
  ParseResult r = parse_fmea_sheet(shipped_catalog(), sheet, "Feuil1", true);
  EXPECT_EQ(r.template_id, "loose");
  LintRun run = lint_of(r, LintLanguage::EN);
  EXPECT_EQ(run.summary.categories_not_assessed,
            (std::vector<std::string>{"consistency", "compliance"}));
  EXPECT_FALSE(run.summary.category_scores.contains("consistency"));
  EXPECT_FALSE(run.summary.category_scores.contains("compliance"));
  std::vector<std::string> whole_sheet;
  for (const LintIssue& i : run.issues) {
    if (i.rule_id == "R001") {
      EXPECT_EQ(i.row_index, 0) << i.message;  // never a blank per row for a missing column
      whole_sheet.push_back(i.field_name);
    }
  }
  EXPECT_EQ(whole_sheet, (std::vector<std::string>{"Failure Cause", "Action Priority", "Severity",
                                                   "Occurrence", "Detection"}));
  bool said = false;
  for (const LintIssue& i : run.issues) {
    said = said || i.message == "No Detection column: the rules that need it are not assessed";
  }
  EXPECT_TRUE(said);
  // The score is the weighted mean of the two categories assessed.
  const double completeness = run.summary.category_scores.get("completeness");
  const double specificity = run.summary.category_scores.get("specificity");
  const double expected = (completeness * 0.3 + specificity * 0.25) / 0.55;
  EXPECT_NEAR(run.summary.quality_score, expected, 0.051);
  EXPECT_LT(run.summary.quality_score, 70.0);
}

TEST(RealForms, RpnFormChecksTheProductAndComputesTheAp) {
  ParseResult r = parse_fmea_excel(shipped_catalog(), fixture("real_aiag4_rpn.xlsx").string());
  LintRun run = lint_of(r, LintLanguage::EN);
  std::vector<const LintIssue*> r006;
  for (const LintIssue& i : run.issues) {
    EXPECT_NE(i.field_name == "Action Priority" && i.rule_id == "R001", true) << i.message;
    EXPECT_NE(i.rule_id, "R010");
    if (i.rule_id == "R006") r006.push_back(&i);
  }
  ASSERT_EQ(r006.size(), 2u);
  EXPECT_EQ(r006[0]->severity, Severity::CRITICAL);
  EXPECT_EQ(r006[0]->row_index, 8);
  EXPECT_EQ(r006[0]->message, "RPN is inconsistent: written 99, but S×O×D = 8×2×3 = 48 (row 8)");
  EXPECT_EQ(r006[1]->severity, Severity::INFO);
  EXPECT_EQ(r006[1]->row_index, 0);
  EXPECT_NE(r006[1]->message.find("No AP column: AP computed from S/O/D"), std::string::npos);
  EXPECT_TRUE(run.summary.categories_not_assessed.empty());
}

TEST(RealForms, RatingsOffTheOneToTenScaleAreOneFinding) {
  std::vector<FMEARow> rows;
  for (int k = 0; k < 6; ++k) {
    FMEARow row;
    row.row_index = 6 + k;
    row.failure_mode = "Blocked airway in the inspiration hose " + std::to_string(k);
    row.severity = k % 2 ? 100 : 50;
    row.occurrence = 5;
    row.detection = 80;
    rows.push_back(row);
  }
  LintContext ctx(shipped_catalog());
  ctx.columns = std::set<std::string>{"failure_mode", "severity", "occurrence", "detection"};
  LintRun run = run_lint(rows, ctx);
  int r004 = 0;
  for (const LintIssue& i : run.issues) {
    if (i.rule_id != "R004") continue;
    ++r004;
    EXPECT_EQ(i.row_index, 0);
    EXPECT_EQ(i.severity, Severity::WARNING);
  }
  EXPECT_EQ(r004, 2);  // severity and detection; occurrence is on the scale
  EXPECT_EQ(run.summary.categories_not_assessed, (std::vector<std::string>{"consistency"}));
}

TEST(RealForms, FindingsGradesAndReportsInBothLanguages) {
  ParseResult r = parse_fmea_excel(shipped_catalog(), fixture("real_loose.xlsx").string());
  for (LintLanguage lang : {LintLanguage::JA, LintLanguage::EN}) {
    SCOPED_TRACE(std::string(code_of(lang)));
    const bool en = lang == LintLanguage::EN;
    LintRun run = lint_of(r, lang);
    ASSERT_FALSE(run.issues.empty());
    for (const LintIssue& i : run.issues) {
      EXPECT_EQ(has_japanese(i.message + i.suggestion + i.evidence), !en) << i.message;
    }
    const ReportForm form = report_form_of(r, lang);
    const std::string md =
        generate_markdown_report(shipped_catalog(), run.issues, run.summary, "real_loose.xlsx",
                                 r.sheet_name, std::nullopt, form);
    EXPECT_EQ(md.rfind(en ? "# TREMOS Kestrel — FMEA review report\n\n- **Input file:** "
                          : "# TREMOS Kestrel — FMEAレビューレポート\n\n- **入力ファイル:** ",
                       0),
              0u);
    EXPECT_NE(md.find(en ? "- **Form:** free-form table, header row 3, 5 of 11 key columns"
                         : "- **様式:** 独自形式の表、ヘッダ行 3、主要列 11 列中 5 列"),
              std::string::npos);
    EXPECT_NE(md.find(en ? "| Completeness | " : "| 網羅性 | "), std::string::npos);
    EXPECT_NE(md.find(std::string(grade_for(shipped_catalog(), run.summary.quality_score, lang))),
              std::string::npos);
    EXPECT_EQ(has_japanese(md), !en);
    const std::string json = generate_json_report(run.issues, run.summary, "real_loose.xlsx",
                                                  r.sheet_name, std::nullopt, form);
    auto doc = nlohmann::json::parse(json);
    EXPECT_EQ(doc["metadata"]["template_detected"], "loose");
    EXPECT_EQ(doc["metadata"]["language"], code_of(lang));
    EXPECT_EQ(doc["metadata"]["header_row"], 3);
    EXPECT_EQ(doc["metadata"]["column_mapping"]["failure_mode"], 1);
    EXPECT_EQ(doc["summary"]["categories_assessed"], 4);
  }
  EXPECT_EQ(grade_for(shipped_catalog(), 95.0, LintLanguage::EN), "High quality");
  EXPECT_EQ(grade_for(shipped_catalog(), 49.9, LintLanguage::EN), "Needs a thorough revision");
}

TEST(RealForms, EveryTextHasBothLanguagesWithTheSamePlaceholders) {
  std::ifstream in(fs::path(ONDRAVA_SOURCE_DIR) / "data" / "lint" / "messages.json");
  const auto doc = nlohmann::json::parse(in);
  const std::regex placeholder("\\{([a-z_]+)\\}");
  auto names = [&placeholder](const std::string& s) {
    std::set<std::string> out;
    for (auto it = std::sregex_iterator(s.begin(), s.end(), placeholder);
         it != std::sregex_iterator(); ++it) {
      out.insert((*it)[1]);
    }
    return out;
  };
  ASSERT_GT(doc["texts"].size(), 50u);
  for (const auto& [key, v] : doc["texts"].items()) {
    const std::string en = v.at("en"), ja = v.at("ja");
    EXPECT_FALSE(en.empty()) << key;
    EXPECT_FALSE(ja.empty()) << key;
    EXPECT_EQ(names(en), names(ja)) << key;
    EXPECT_EQ(shipped_catalog().text(LintLanguage::EN, key), en);
    EXPECT_EQ(shipped_catalog().text(LintLanguage::JA, key), ja);
  }
}

TEST(RealForms, RealCorpusWorkbooksAreFoundAndMapped) {
  const char* corpus = std::getenv("ONDRAVA_CORPUS_DIR");
  if (!corpus || !fs::is_directory(fs::path(corpus) / "fmea_xlsx")) GTEST_SKIP() << "no corpus";
  int seen = 0;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(corpus) / "fmea_xlsx")) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".xlsx" && ext != ".xlsm") continue;
    ++seen;
    SCOPED_TRACE(entry.path().string());
    ParseResult r = parse_fmea_excel(shipped_catalog(), entry.path().string());
    EXPECT_GE(11 - r.missing_columns.size(), 5u);
    EXPECT_FALSE(r.rows.empty());
    LintRun run = lint_of(r);
    expect_no_row_finding_on_missing_columns(r, run, entry.path().string());
    // Nothing to check is not counted as perfect.
    EXPECT_FALSE(run.summary.categories_not_assessed.empty());
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace ondrava::lint

namespace ondrava {
namespace {

Json lint_call(Json params) {
  Json req;
  req["id"] = 1;
  req["method"] = "lint";
  req["params"] = std::move(params);
  return handle_request(req);
}

TEST(LintMethodLanguage, ParameterThenSettingThenJapanese) {
  lint::testing::ScopedHome home("language-home");  // a settings file of this test's own
  const std::string file = lint::fixture("real_aiag4_rpn.xlsx").string();
  // The RPN finding of the second data row.
  auto message_of = [](const Json& r) {
    for (const Json& i : r["result"]["issues"]) {
      if (i["rule_id"] == "R006" && i["row_index"] == 8) return i["message"].get<std::string>();
    }
    return std::string();
  };
  Json ja = lint_call({{"file_path", file}});
  ASSERT_TRUE(ja.contains("result")) << ja.dump();
  EXPECT_EQ(ja["result"]["language"], "ja");
  EXPECT_EQ(ja["result"]["template"], "aiag4_rpn");
  EXPECT_EQ(ja["result"]["missing_columns"], Json::array({"action_priority"}));
  EXPECT_EQ(ja["result"]["column_mapping"]["rpn"], 12);
  EXPECT_EQ(ja["result"]["column_headers"]["failure_mode"], "Potential Failure Mode");
  EXPECT_NE(message_of(ja).find("RPNが不整合です"), std::string::npos) << ja.dump();

  Json en = lint_call({{"file_path", file}, {"language", "en"}});
  EXPECT_EQ(en["result"]["language"], "en");
  EXPECT_NE(message_of(en).find("RPN is inconsistent"), std::string::npos);
  EXPECT_EQ(en["result"]["grade"],
            std::string(lint::grade_for(lint::testing::shipped_catalog(),
                                        en["result"]["quality_score"].get<double>(),
                                        lint::LintLanguage::EN)));

  user_config::set_config_value("output_language", "en");
  Json by_setting = lint_call({{"file_path", file}});
  Json asked_ja = lint_call({{"file_path", file}, {"language", "ja"}});
  EXPECT_EQ(by_setting["result"]["language"], "en");
  EXPECT_EQ(asked_ja["result"]["language"], "ja");

  Json bad = lint_call({{"file_path", file}, {"language", "de"}});
  ASSERT_TRUE(bad.contains("error")) << bad.dump();
}

}  // namespace
}  // namespace ondrava
