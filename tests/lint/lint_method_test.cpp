/*
 * Drives the lint request handler end to end. call wraps the params in a request with an id and
 * the method name, hands it to handle_request under a fresh private home, and returns the whole
 * response. The tests check four things: the result keys of a workbook in their order, how
 * forward_fill changes the copy-paste count, that the report texts appear only when asked for, and
 * the code, message and hint for each refused input.
 */
#include "engine/lint_method.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "lint/lint_support.h"

namespace ondrava {
namespace {

// Builds the path from the source tree rather than the working directory, so the tests run from
// any build folder.
std::string fixture(const std::string& name) {
  return (std::filesystem::path(ONDRAVA_SOURCE_DIR) / "tests" / "fixtures" / "lint" / name)
      .string();
}

Json call(Json params) {
  // The linter's language follows the setting `output_language`: a private
  // home without one keeps these requests Japanese.
  lint::testing::ScopedHome home("method-home");
  // The home object lives until the return, so handle_request runs inside it and every call starts
  // from the same settings.
  Json req;
  req["id"] = 1;
  req["method"] = "lint";
  req["params"] = std::move(params);
  return handle_request(req);
}

TEST(LintMethod, LintsAWorkbook) {
  // The spaces around the path are part of the check: the request succeeds only if the handler
  // trims them.
  Json r = call({{"file_path", "  " + fixture("en_basic.xlsx") + " "}});
  ASSERT_TRUE(r.contains("result")) << r.dump();
  const Json& res = r["result"];
  std::vector<std::string> keys;
  for (const auto& [k, v] : res.items()) keys.push_back(k);
  // Comparing a vector of keys pins their order as well as their presence, which relies on Json
  // keeping insertion order.
  EXPECT_EQ(keys,
            (std::vector<std::string>{
                "quality_score", "category_scores", "total_rows", "issue_counts",
                "issue_counts_by_rule", "issues", "parse_warnings", "sheet_name", "header_row",
                "column_mapping", "language", "template", "header_first_row", "column_headers",
                "missing_columns", "categories_not_assessed", "categories_assessed", "grade"}));
  EXPECT_EQ(res["total_rows"], 4);
  EXPECT_EQ(res["sheet_name"], "DFMEA");
  EXPECT_EQ(res["header_row"], 3);
  EXPECT_EQ(res["column_mapping"]["failure_mode"], 3);
  ASSERT_FALSE(res["issues"].empty());
  std::vector<std::string> issue_keys;
  for (const auto& [k, v] : res["issues"][0].items()) issue_keys.push_back(k);
  EXPECT_EQ(issue_keys,
            (std::vector<std::string>{"id", "rule_id", "severity", "category", "row_index",
                                      "field_name", "message", "evidence", "suggestion"}));
  // Forward filling is on unless switched off: only then do the five copied
  // failure modes share one function and form a copy-paste run.
  auto r002 = [](const Json& resp) {
    // value with a default of 0 gives zero when no R002 finding was counted, so the switched-off
    // case needs no key.
    return resp["result"]["issue_counts_by_rule"].value("R002", 0);
  };
  EXPECT_EQ(r002(call({{"file_path", fixture("copy_down.xlsx")}})), 1);
  // Passing true gives the same count as leaving the setting out, which shows that forward filling
  // is on by default.
  EXPECT_EQ(r002(call({{"file_path", fixture("copy_down.xlsx")}, {"forward_fill", true}})), 1);
  EXPECT_EQ(r002(call({{"file_path", fixture("copy_down.xlsx")}, {"forward_fill", false}})), 0);
}

TEST(LintMethod, TheReportsComeAsTextsOnlyWhenAsked) {
  const Json plain = call({{"file_path", fixture("en_basic.xlsx")}})["result"];
  EXPECT_FALSE(plain.contains("json_report"));
  EXPECT_FALSE(plain.contains("markdown_report"));
  const Json r = call({{"file_path", fixture("en_basic.xlsx")}, {"reports", true}})["result"];
  // json_report is a string holding a JSON document, so it is parsed again before its contents are
  // searched.
  const Json report = Json::parse(r["json_report"].get<std::string>());
  EXPECT_EQ(report.dump().find(fixture("en_basic.xlsx")) != std::string::npos, true);
  EXPECT_EQ(report.dump().find("DFMEA") != std::string::npos, true);
  const std::string md = r["markdown_report"];
  EXPECT_TRUE(md.starts_with("#")) << md.substr(0, 200);
  EXPECT_NE(md.find("en_basic.xlsx"), std::string::npos);
}

TEST(LintMethod, Errors) {
  struct Case {
    Json params;
    int code;
    std::string message;
    std::string hint;
  };
  // Every case expects the same code. The blank path shows that a path of only spaces counts as
  // absent after trimming, and the sheet case shows the available sheet names listed in quoted
  // form.
  const Case cases[] = {
      {{{"file_path", "  "}},
       -32001,
       "file_path is required",
       "Provide a FMEA Excel file path to lint"},
      {{{"file_path", "/nowhere/x.xlsx"}},
       -32001,
       "Workbook not found: /nowhere/x.xlsx",
       "Check the file path and try again"},
      {{{"file_path", fixture("no_header.xlsx")}},
       -32001,
       "対応テンプレートではありません。必須列が3つ以上一致するヘッダ行が見つかりませんでした（行1"
       "〜40をスキャン済み）。",
       "Ensure the file is a valid FMEA Excel template"},
      {{{"file_path", fixture("two_sheets.xlsx")}, {"sheet_name", "Nope"}},
       -32001,
       "シート 'Nope' が見つかりません。利用可能: ['Cover', 'DFMEA', \"it's\"]",
       "Ensure the file is a valid FMEA Excel template"},
      {{{"file_path", fixture("no_failure_mode.xlsx")}},
       -32001,
       "必須列「故障モード」が見つかりません。このファイルはLint対象外です。",
       "Ensure the file is a valid FMEA Excel template"},
  };
  for (const Case& c : cases) {
    Json r = call(c.params);
    ASSERT_TRUE(r.contains("error")) << r.dump();
    EXPECT_EQ(r["error"]["code"], c.code);
    EXPECT_EQ(r["error"]["message"], c.message);
    // value with an empty default lets a response that lacks user_hint fail the comparison instead
    // of throwing.
    EXPECT_EQ(r["error"].value("user_hint", ""), c.hint);
  }
  // Not a workbook: an input error, in the command line's words.
  const Json not_a_zip = call(Json{{"file_path", fixture("not_a_zip.xlsx")}});
  ASSERT_TRUE(not_a_zip.contains("error")) << not_a_zip.dump();
  EXPECT_EQ(not_a_zip["error"]["code"], -32001);
  EXPECT_EQ(not_a_zip["error"]["message"],
            "Not an Excel workbook (.xlsx/.xlsm): " + fixture("not_a_zip.xlsx"));
  EXPECT_EQ(not_a_zip["error"]["user_hint"], "Give the FMEA workbook saved as .xlsx or .xlsm.");
  // A parameter of the wrong kind: an unexpected failure.
  const Json wrong = call(Json{{"file_path", fixture("en_basic.xlsx")}, {"forward_fill", "yes"}});
  ASSERT_TRUE(wrong.contains("error")) << wrong.dump();
  EXPECT_EQ(wrong["error"]["code"], -32000);
  EXPECT_FALSE(wrong["error"].contains("user_hint"));
}

}  // namespace
}  // namespace ondrava
