/*
 * Checks the JSON and Markdown report writers. sample_run puts two rows through run_lint with the
 * shipped catalogue, and the first tests read the resulting reports for key order, timestamp form,
 * indentation, section layout and the fixed closing lines. Later tests build a LintSummary and one
 * LintIssue by hand to reach the empty-section and dash cases. A second group lints one three-row
 * sheet in each language through findings_in. It checks that each report and its findings use only
 * that language, and that field names come out in the reader's language.
 */
#include "engine/lint/lint_reporter.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

#include "engine/lint/lint_catalog.h"
#include "engine/lint/lint_runner.h"
#include "lint/lint_support.h"

namespace ondrava::lint {
namespace {

using testing::shipped_catalog;

// Both rows rate S, O and D at 10 yet record AP L, so each gets an AP mismatch (two criticals).
// The short effect text gives each row a vague-wording finding, which the Markdown rule table
// counts as R003 twice.
LintRun sample_run() {
  std::vector<FMEARow> rows(2);
  rows[0].row_index = 13;
  rows[0].failure_mode = "出力短絡";
  rows[0].failure_effect = "故障";
  rows[0].failure_cause = "コンデンサの絶縁劣化による短絡";
  rows[0].severity = 10;
  rows[0].occurrence = 10;
  rows[0].detection = 10;
  rows[0].action_priority = "L";
  // Copying row 0 and then changing the index and failure mode gives two rows that share
  // everything but those two fields.
  rows[1] = rows[0];
  rows[1].row_index = 14;
  rows[1].failure_mode = "出力開放";
  return run_lint(rows, LintContext(shipped_catalog()));
}

TEST(LintReporter, JsonShape) {
  LintRun run = sample_run();
  // A fixed time point makes analyzed_at predictable; a whole second is written with no fraction.
  auto when = ReportClock::time_point(std::chrono::seconds(1767225600));  // 2026-01-01
  std::string text = generate_json_report(run.issues, run.summary, "in/FMEA.xlsx", "DFMEA", when);
  // ordered_json keeps the document's own key order, so the key list checks the order the writer
  // used.
  auto doc = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& [k, v] : doc.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "metadata", "summary", "issues"}));
  EXPECT_EQ(doc["version"], "0.2");
  EXPECT_EQ(doc["metadata"]["tool"], "tremos-kestrel");
  EXPECT_EQ(doc["metadata"]["input_file"], "in/FMEA.xlsx");
  EXPECT_EQ(doc["metadata"]["analyzed_at"], "2026-01-01T00:00:00+00:00");
  EXPECT_EQ(doc["metadata"]["template_detected"], "aiag_vda_1st_ed");
  EXPECT_EQ(doc["summary"]["quality_score"], run.summary.quality_score);
  EXPECT_EQ(doc["summary"]["issue_counts"]["critical"], 2);
  ASSERT_EQ(doc["issues"].size(), run.issues.size());
  std::vector<std::string> issue_keys;
  for (const auto& [k, v] : doc["issues"][0].items()) issue_keys.push_back(k);
  EXPECT_EQ(issue_keys, (std::vector<std::string>{"id", "rule_id", "severity", "category",
                                                  "sheet_name", "row_index", "field_name",
                                                  "message", "evidence", "suggestion"}));
  // Two-space indentation, Japanese written as is.
  EXPECT_NE(text.find("\n  \"metadata\": {\n    \"tool\""), std::string::npos);
  EXPECT_NE(text.find("故障"), std::string::npos);
  EXPECT_NE(text.find("\"quality_score\": "), std::string::npos);

  // Adding 1500 microseconds shows that a non-zero fraction is written with six digits.
  auto micro = when + std::chrono::microseconds(1500);
  // An empty issue list with a default summary still gives a full report, and its quality score is
  // written as the decimal 100.0.
  std::string t2 = generate_json_report({}, LintSummary{}, "f", "s", micro);
  EXPECT_NE(t2.find("\"analyzed_at\": \"2026-01-01T00:00:00.001500+00:00\""), std::string::npos);
  EXPECT_NE(t2.find("\"quality_score\": 100.0"), std::string::npos);
}

TEST(LintReporter, MarkdownSections) {
  LintRun run = sample_run();
  std::string md =
      generate_markdown_report(shipped_catalog(), run.issues, run.summary, "FMEA.xlsx", "DFMEA");
  // rfind with a start of 0 can only match at the very beginning, so this checks that the whole
  // header block starts the text.
  EXPECT_EQ(md.rfind("# TREMOS Kestrel — FMEAレビューレポート\n\n- **入力ファイル:** FMEA.xlsx\n"
                     "- **シート:** DFMEA\n- **解析行数:** 2\n- **解析日時:** ",
                     0),
            0u);
  // The Markdown timestamp stops at minutes and is followed by a blank line.
  EXPECT_TRUE(
      std::regex_search(md, std::regex("解析日時:\\*\\* \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}\n\n")));
  EXPECT_NE(md.find("## 品質スコア\n\n### 総合スコア: "), std::string::npos);
  EXPECT_NE(md.find("| カテゴリ | スコア |\n|---------|--------|\n| 網羅性 | "), std::string::npos);
  // Each critical finding gets its own heading with the rule id and message; here the first one is
  // the AP mismatch.
  EXPECT_NE(md.find("## 重大な指摘（優先対応）\n\n### [R006] AP値が不整合です。"),
            std::string::npos);
  EXPECT_NE(
      md.find(
          "- **現在の値:** `記載AP=L, 算出AP=H`\n- **改善提案:** AP値を H に修正してください\n"),
      std::string::npos);
  // Warnings go in a table whose rows start with the issue id.
  EXPECT_NE(md.find("## 警告\n\n| # | ルール | 行 | フィールド | メッセージ |\n"
                    "|---|--------|-----|-----------|-----------|\n| issue-"),
            std::string::npos);
  EXPECT_NE(md.find("## 情報\n\n- **[R008]** 必須フィールド充足率: 100%\n"), std::string::npos);
  // The closing table counts findings per rule, and R003 fires once for each of the two rows.
  EXPECT_NE(md.find("| ルールID | 件数 |\n|---------|------|\n| R003 | 2 |"), std::string::npos);
  const std::string tail =
      "---\n\n*TREMOS Kestrel v0.1.0 で生成*\n"
      "*本レポートは自動生成されたドラフトです。正式レビューの代替にはなりません。*";
  // Guards substr, which throws when its start exceeds the size, against a report shorter than the
  // tail.
  ASSERT_GE(md.size(), tail.size());
  EXPECT_EQ(md.substr(md.size() - tail.size()), tail);
}

// The summary holds one critical finding and nothing else. The warning count still prints as zero,
// but the warning and info sections are left out.
TEST(LintReporter, MarkdownWithoutWarnings) {
  LintSummary s;
  s.issue_counts_by_severity.insert_or_assign("critical", 1);
  s.quality_score = 90.0;
  LintIssue i;
  i.id = "issue-001";
  i.rule_id = "R004";
  i.severity = Severity::CRITICAL;
  i.message = "m";
  std::string md = generate_markdown_report(shipped_catalog(), {i}, s, "f", "s");
  EXPECT_NE(md.find("- **警告:** 0 件"), std::string::npos);
  EXPECT_EQ(md.find("## 警告"), std::string::npos);
  EXPECT_EQ(md.find("## 情報"), std::string::npos);
  EXPECT_NE(md.find("### 総合スコア: 90.0 / 100  (高品質)"), std::string::npos);
  // The summary sets no category scores, so this category is written as 100.0.
  EXPECT_NE(md.find("| 規格準拠性 | 100.0 |"), std::string::npos);  // missing category
  EXPECT_NE(md.find("### [R004] m\n\n\n"), std::string::npos);      // no evidence, no suggestion
}

// The default row_index of 0 marks a whole-sheet finding, so the row column shows a dash.
TEST(LintReporter, WarningRowDashForWholeSheet) {
  LintSummary s;
  s.issue_counts_by_severity.insert_or_assign("warning", 1);
  LintIssue i;
  i.id = "issue-001";
  i.rule_id = "R008";
  i.severity = Severity::WARNING;
  i.field_name = "全必須列";
  i.message = "msg";
  std::string md = generate_markdown_report(shipped_catalog(), {i}, s, "f", "s");
  EXPECT_NE(md.find("| issue-001 | R008 | - | 全必須列 | msg |"), std::string::npos);
}

}  // namespace
}  // namespace ondrava::lint

namespace ondrava::lint {
namespace {

// Kana or kanji anywhere in the text.
bool has_japanese(const std::string& text) {
  // Each step reads two bytes, so the bound i + 1 < size keeps text[i + 1] in range; empty and
  // one-byte strings return false without looping.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (lead == 0xE3 && next >= 0x81 && next <= 0x83) return true;  // kana
    // Only the lead byte is tested here, so any sequence starting in this range counts.
    if (lead >= 0xE4 && lead <= 0xE9) return true;                  // CJK ideographs
  }
  return false;
}

// A sheet that sets off most rules: blanks, a missing column, vague and
// coarse texts, an off-table AP, a severe row with a sure detection, all L.
LintRun findings_in(LintLanguage language) {
  // Three rows numbered 13 to 15 with identical texts. Clearing the last row's cause makes the
  // Japanese run report row 15 as blank.
  std::vector<FMEARow> rows(3);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    FMEARow& r = rows[i];
    r.row_index = static_cast<int>(13 + i);
    r.item = "Board";
    r.function = "Power";
    r.failure_mode = "Short";
    r.failure_effect = "Failure";
    r.failure_cause = "Crack";
    // The people's own words stay as written: Japanese ones in the Japanese run.
    r.detection_control = language == LintLanguage::JA ? "目視" : "Visual check";
    // Severity 10 with detection 1 is the severe row with a sure detection named above.
    r.severity = 10;
    r.occurrence = 2;
    r.detection = 1;
    r.action_priority = "L";
  }
  rows[2].failure_cause.clear();
  LintContext context(shipped_catalog());
  context.language = language;
  // The set leaves out prevention_control, which is the column the report form lists as missing.
  context.columns =
      std::set<std::string>{"item",          "function",          "failure_mode", "failure_effect",
                            "failure_cause", "detection_control", "severity",     "occurrence",
                            "detection",     "action_priority"};
  return run_lint(rows, context);
}

TEST(LintReporter, EachLanguageSpeaksOnlyItsOwn) {
  // English words a Japanese reader should not meet in a Japanese report
  // (column names, rubric words, section headings); references, rule ids,
  // ratings and the tool's name stay.
  const char* english_words[] = {"Detection Control", "Prevention Control",
                                 "Failure Cause",     "Failure Mode",
                                 "Severity",          "Occurrence",
                                 "Quality Score",     "Critical",
                                 "Warning",           "Info",
                                 "Generated by",      "Function"};
  // SCOPED_TRACE tags every failure inside the loop with the language of the run.
  for (LintLanguage language : {LintLanguage::EN, LintLanguage::JA}) {
    SCOPED_TRACE(language == LintLanguage::EN ? "en" : "ja");
    const LintRun run = findings_in(language);
    // Requiring at least four findings makes sure the reports have sections and texts to examine.
    ASSERT_GE(run.issues.size(), 4u);
    ReportForm form;
    form.language = language;
    form.header_row = 1;
    // Listing a missing column makes the report print a column name, which must then appear in the
    // reader's language.
    form.missing_columns = {"prevention_control"};
    const std::string md = generate_markdown_report(shipped_catalog(), run.issues, run.summary,
                                                    "FMEA.xlsx", "DFMEA", std::nullopt, form);
    std::string texts;  // what a reader sees of the findings in the JSON report
    const nlohmann::json report = nlohmann::json::parse(
        generate_json_report(run.issues, run.summary, "FMEA.xlsx", "DFMEA", std::nullopt, form));
    // Only message and suggestion are gathered, since these are the parts of each finding a reader
    // sees as prose.
    for (const auto& issue : report["issues"]) {
      texts += issue["message"].get<std::string>() + "\n" + issue["suggestion"].get<std::string>() +
               "\n";
    }
    if (language == LintLanguage::EN) {
      // For English, a single kana or kanji anywhere fails the run.
      EXPECT_FALSE(has_japanese(md)) << md;
      EXPECT_FALSE(has_japanese(texts)) << texts;
    } else {
      // For Japanese, the check runs the other way: none of the listed English words may appear,
      // and two known Japanese findings must.
      for (const char* word : english_words) {
        EXPECT_EQ(md.find(word), std::string::npos) << word << "\n" << md;
        EXPECT_EQ(texts.find(word), std::string::npos) << word << "\n" << texts;
      }
      EXPECT_NE(md.find("検出管理が抽象的です。「目視」"), std::string::npos) << md;
      EXPECT_NE(md.find("故障原因が空欄です（行 15）"), std::string::npos) << md;
    }
  }
}

// field_name accepts both internal keys and English column titles and returns the name in the
// chosen language; a name it does not know comes back unchanged.
TEST(LintReporter, ColumnNamesInTheReadersLanguage) {
  struct Case {
    const char* name;
    const char* en;
    const char* ja;
  };
  const Case cases[] = {
      {"Detection Control", "Detection Control", "検出管理"},
      {"Failure Cause", "Failure Cause", "故障原因"},
      {"action_priority", "Action Priority", "処置優先度（AP）"},
      {"prevention_control", "Prevention Control", "予防管理"},
      {"S/D", "S/D", "S/D"},  // not a column name: as it is
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shipped_catalog().field_name(LintLanguage::EN, c.name), c.en);
    EXPECT_EQ(shipped_catalog().field_name(LintLanguage::JA, c.name), c.ja);
  }
}

}  // namespace
}  // namespace ondrava::lint
