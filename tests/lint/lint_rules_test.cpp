/*
 * Tests each lint rule by calling its check directly through the check helper, with the shipped
 * catalogue and default parameters unless a RuleParams is passed. Most cases start from good_row,
 * which no rule flags, and change one field so that only the finding under test appears. Messages
 * come out in Japanese, while field names are in English. run_lint is used once, to show that a
 * clean sheet gives only the completion info. One test loads a catalogue from a temporary folder
 * to see R006 against a one-entry AP table and to see loading fail without any table.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "engine/lint/lint_errors.h"
#include "engine/lint/lint_runner.h"
#include "engine/lint/lint_text.h"
#include "engine/lint/rules/base_rule.h"
#include "lint/lint_support.h"

namespace ondrava::lint {
namespace {

using testing::shipped_catalog;

// A row that no rule objects to: specific texts, ratings that agree with the
// AP table, a precise detection control.
FMEARow good_row(int index) {
  FMEARow r;
  r.row_index = index;
  r.item = "電源回路";
  r.function = "5V を供給する";
  // The row index is written into the failure mode and cause, so rows built from good_row differ
  // and never form a copy-paste run.
  r.failure_mode = "出力電圧が 5.5V を超える (行 " + std::to_string(index) + ")";
  r.failure_effect = "後段ICの絶対最大定格を超え破損に至る";
  r.failure_cause = "帰還抵抗 R" + std::to_string(index) + " のはんだクラックによる開放";
  r.severity = 7;
  r.occurrence = 3;
  r.detection = 4;
  r.action_priority = "L";
  r.prevention_control = "定格 50% ディレーティング";
  r.detection_control = "出力電圧を DMM で全数測定 (4.9-5.1V)";
  return r;
}

std::vector<LintIssue> check(const BaseRule& rule, const std::vector<FMEARow>& rows,
                             const RuleParams* params = nullptr) {
  // A fresh LintContext per call means each check sees only the catalogue, with the context's
  // default language and columns.
  return rule.check(rows, params, LintContext(shipped_catalog()));
}

TEST(LintRules, GoodRowsGiveOnlyTheCompletionInfo) {
  std::vector<FMEARow> rows{good_row(13), good_row(14)};
  rows[1].action_priority = "M";
  rows[1].occurrence = 5;  // S7 O5 D4 -> M
  LintRun run = run_lint(rows, LintContext(shipped_catalog()));
  // Two good rows still produce one finding, because R008 reports the completion rate even when it
  // is full.
  ASSERT_EQ(run.issues.size(), 1u);
  EXPECT_EQ(run.issues[0].rule_id, "R008");
  EXPECT_EQ(run.issues[0].message, "必須フィールド充足率: 100%");
  EXPECT_EQ(run.issues[0].severity, Severity::INFO);
  EXPECT_EQ(run.issues[0].suggestion, "");
  // A sheet-wide finding leaves sheet_name empty and row_index 0, unlike the per-row findings,
  // which carry DFMEA.
  EXPECT_EQ(run.issues[0].sheet_name, "");
  EXPECT_EQ(run.issues[0].row_index, 0);
}

TEST(LintRules, R001ReportsEachEmptyFieldInOrder) {
  FMEARow r;
  r.row_index = 20;
  // A text of only spaces counts as empty. The failure effect and occurrence are set, so five
  // fields are reported, in the rule's field order and under English field names.
  r.failure_mode = "  ";
  r.failure_effect = "x";
  r.occurrence = 3;
  auto issues = check(R001EmptyField(), {r});
  std::vector<std::string> fields;
  for (const auto& i : issues) fields.push_back(i.field_name);
  EXPECT_EQ(fields, (std::vector<std::string>{"Failure Mode", "Failure Cause", "Action Priority",
                                              "Severity", "Detection"}));
  EXPECT_EQ(issues[0].message, "故障モードが空欄です（行 20）");
  EXPECT_EQ(issues[0].severity, Severity::CRITICAL);
  EXPECT_EQ(issues[0].suggestion, "故障モードを記入してください");
  EXPECT_EQ(issues[0].sheet_name, "DFMEA");
  EXPECT_EQ(issues[0].category, ScoreCategory::COMPLETENESS);
  // Severity depends on the field: the blank cause is a warning, while the blank mode and the
  // blank severity are critical.
  EXPECT_EQ(issues[1].severity, Severity::WARNING);
  EXPECT_EQ(issues[3].severity, Severity::CRITICAL);
  EXPECT_EQ(issues[3].suggestion, "重大度(1-10)を記入してください");
  EXPECT_EQ(issues[4].suggestion, "検出度(1-10)を記入してください");
}

// Builds n good rows sharing one failure mode and one function, which is the shape R002 looks for.
std::vector<FMEARow> copied_rows(int n, const std::string& mode, const std::string& function) {
  std::vector<FMEARow> rows;
  for (int k = 0; k < n; ++k) {
    FMEARow r = good_row(13 + k);
    r.failure_mode = mode;
    r.function = function;
    rows.push_back(r);
  }
  return rows;
}

TEST(LintRules, R002CopyPasteRuns) {
  R002CopyPaste rule;
  // Five equal modes in one function meet the default threshold, and the finding sits at the run's
  // first row, 13.
  auto five = check(rule, copied_rows(5, "ショート", "F1"));
  ASSERT_EQ(five.size(), 1u);
  EXPECT_EQ(five[0].row_index, 13);
  EXPECT_EQ(five[0].field_name, "Failure Mode");
  EXPECT_EQ(five[0].message, "故障モードが同一機能内で 5 行連続で同じ値です（行 13〜）");
  EXPECT_EQ(five[0].evidence, "ショート");
  EXPECT_EQ(five[0].suggestion, "コピペの可能性があります。個別の記述に見直してください");

  // Four rows fall one short of the default threshold.
  EXPECT_TRUE(check(rule, copied_rows(4, "ショート", "F1")).empty());

  auto split_by_function = copied_rows(5, "ショート", "F1");
  // A change of function splits the five rows into runs of three and two, and neither is long
  // enough.
  for (int k = 3; k < 5; ++k) split_by_function[k].function = "F2";
  EXPECT_TRUE(check(rule, split_by_function).empty());

  auto split_by_empty = copied_rows(6, "ショート", "F1");
  // An empty mode breaks the six rows into runs of two and three.
  split_by_empty[2].failure_mode = "";
  EXPECT_TRUE(check(rule, split_by_empty).empty());

  // Empty values never form a run, even under a threshold of 1 the initial
  // (row-less) run is not reported.
  RuleParams p{{"threshold_fm", 1}};
  // With threshold_fm at 1, a single row is already a run. The parameter applies to the failure
  // cause as well, so one row yields two findings.
  auto ones = check(rule, copied_rows(1, "ショート", "F1"), &p);
  ASSERT_EQ(ones.size(), 2u);  // failure mode and failure cause, each a run of one
  EXPECT_EQ(ones[0].row_index, 13);
}

TEST(LintRules, R002TargetsAndThresholds) {
  // Eight rows sharing mode, cause and effect give one run per field, reported in the order mode,
  // cause, effect.
  auto rows = copied_rows(8, "ショート", "F1");
  for (auto& r : rows) {
    r.failure_cause = "同じ原因の記述です。十分に長い";
    r.failure_effect = "同じ影響";
  }
  auto issues = check(R002CopyPaste(), rows);
  ASSERT_EQ(issues.size(), 3u);
  EXPECT_EQ(issues[0].field_name, "Failure Mode");
  EXPECT_EQ(issues[1].field_name, "Failure Cause");
  EXPECT_EQ(issues[2].field_name, "Failure Effect");
  EXPECT_EQ(issues[2].message, "故障影響が同一機能内で 8 行連続で同じ値です（行 13〜）");

  // Raising the two thresholds to 9 clears all three findings, so threshold_fm also governs the
  // cause here.
  RuleParams p{{"threshold_fm", 9}, {"threshold_effect", 9}};
  EXPECT_TRUE(check(R002CopyPaste(), rows, &p).empty());

  // A parameter that is not a number raises LintValueError, naming the rule and the parameter and
  // quoting the value as JSON.
  RuleParams bad{{"threshold_fm", "five"}};
  try {
    check(R002CopyPaste(), rows, &bad);
    FAIL() << "no error";
  } catch (const LintValueError& e) {
    EXPECT_STREQ(e.what(),
                 "ルール R002 のパラメータ 'threshold_fm' は数値である必要があります: \"five\"");
  }
}

TEST(LintRules, R002EvidenceIsCutToFiftyCharacters) {
  std::string long_mode;
  // Sixty copies of a three-byte character are used. The evidence is cut to 50 characters, which
  // is 150 bytes, so the cut counts characters and never splits one.
  for (int k = 0; k < 60; ++k) long_mode += "長";
  auto issues = check(R002CopyPaste(), copied_rows(5, long_mode, "F"));
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].evidence.size(), 50u * 3u);
}

TEST(LintRules, R003VagueWording) {
  struct Case {
    std::string effect;
    std::vector<std::string> messages;
  };
  // A generic term alone, or after a short qualifier, is too vague, while a qualified subject
  // passes. A vague word triggers its own message, and both messages can fire on one text, with
  // the word message first. The lowercase tbd is matched regardless of case and quoted in upper
  // case.
  const Case cases[] = {
      {"故障", {"故障影響が曖昧です。「故障」だけでは具体性が不足しています（行 13）"}},
      {"回路の故障", {"故障影響が曖昧です。「回路の故障」だけでは具体性が不足しています（行 13）"}},
      {"出力電圧の故障", {}},
      {"不良など",
       {"故障影響に曖昧表現「など」が含まれています（行 13）",
        "故障影響が曖昧です。「不良など」だけでは具体性が不足しています（行 13）"}},
      {"動作不良など", {"故障影響に曖昧表現「など」が含まれています（行 13）"}},
      {"value tbd later on the board", {"故障影響に曖昧表現「TBD」が含まれています（行 13）"}},
  };
  for (const Case& c : cases) {
    FMEARow r = good_row(13);
    r.failure_effect = c.effect;
    std::vector<std::string> got;
    for (const auto& i : check(R003VagueExpression(), {r})) got.push_back(i.message);
    EXPECT_EQ(got, c.messages) << c.effect;
  }
  FMEARow r = good_row(13);
  // The failure cause is checked as well, and its finding quotes the text as evidence, with a
  // suggestion that names it.
  r.failure_cause = "故障";
  auto issues = check(R003VagueExpression(), {r});
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].evidence, "故障");
  EXPECT_EQ(issues[0].suggestion,
            "「故障」の具体的な内容を記述してください（例: 何がどのように故障するのか）");
  // The failure mode is checked for generic terms only.
  r = good_row(13);
  r.failure_mode = "故障";
  EXPECT_TRUE(check(R003VagueExpression(), {r}).empty());
  r.failure_mode = "TBD";
  issues = check(R003VagueExpression(), {r});
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].suggestion, "より具体的な記述に変更してください");
}

TEST(LintRules, R004AndR005AndR006OnRatings) {
  FMEARow zero = good_row(13);
  // Severity 0 is out of range: R004 reports it, while R005 and R006 give nothing for this row.
  zero.severity = 0;
  auto r4 = check(R004SODRange(), {zero});
  ASSERT_EQ(r4.size(), 1u);
  EXPECT_EQ(r4[0].message, "重大度が範囲外です: 0（有効範囲: 1-10）（行 13）");
  EXPECT_EQ(r4[0].evidence, "0");
  EXPECT_EQ(r4[0].suggestion, "重大度を1-10の範囲で記入してください");
  EXPECT_EQ(r4[0].category, ScoreCategory::COMPLIANCE);
  EXPECT_TRUE(check(R005SDContradiction(), {zero}).empty());
  EXPECT_TRUE(check(R006APConsistency(), {zero}).empty());

  FMEARow s9d2 = good_row(14);
  s9d2.severity = 9;
  s9d2.detection = 2;
  // S=9 with D=2 is flagged, yet the S=8 with D=1 row below passes.
  auto r5 = check(R005SDContradiction(), {s9d2});
  ASSERT_EQ(r5.size(), 1u);
  EXPECT_EQ(r5[0].message,
            "S=9（致命的）に対してD=2（確実に検出）は矛盾の可能性があります（行 14）");
  EXPECT_EQ(r5[0].evidence, "S=9, D=2");
  EXPECT_EQ(r5[0].field_name, "S/D");
  FMEARow s8d1 = good_row(15);
  s8d1.severity = 8;
  s8d1.detection = 1;
  EXPECT_TRUE(check(R005SDContradiction(), {s8d1}).empty());

  FMEARow worst = good_row(16);
  worst.severity = 10;
  worst.occurrence = 10;
  worst.detection = 10;
  // The recorded AP is compared without regard to case and quoted in upper case.
  worst.action_priority = "l";
  auto r6 = check(R006APConsistency(), {worst});
  ASSERT_EQ(r6.size(), 1u);
  EXPECT_EQ(r6[0].severity, Severity::CRITICAL);
  EXPECT_EQ(
      r6[0].message,
      "AP値が不整合です。記載: L、正しい値（AIAG&VDA Table E.1）: H（行 16、S=10/O=10/D=10）");
  EXPECT_EQ(r6[0].evidence, "記載AP=L, 算出AP=H");
  EXPECT_EQ(r6[0].suggestion, "AP値を H に修正してください");

  // A value that is not a single letter from the table is flagged, while an empty AP gives no R006
  // finding.
  worst.action_priority = "HIGH";
  EXPECT_EQ(check(R006APConsistency(), {worst}).size(), 1u);
  worst.action_priority = "";
  EXPECT_TRUE(check(R006APConsistency(), {worst}).empty());
}

TEST(LintRules, R006MissingTableEntryAndMissingTable) {
  // A data folder whose AP table holds one entry only.
  testing::TempDir folder("sparse-ap");
  std::filesystem::create_directories(folder.path() / "lint");
  std::filesystem::create_directories(folder.path() / "ap_matrix");
  for (const char* name : {"header_aliases.json", "messages.json"}) {
    std::filesystem::copy_file(shipped_catalog().folder() / "lint" / name,
                               folder.path() / "lint" / name);
  }
  folder.write("ap_matrix/ap_table.json",
               R"([{"severity": 1, "occurrence": 1, "detection": 1, "action_priority": "L"}])");
  const auto sparse = LintCatalog::load(folder.path());
  EXPECT_EQ(sparse->ap_table().size(), 1u);
  FMEARow r = good_row(13);
  r.action_priority = "h";
  // Calls check directly so that the context can use the sparse catalogue instead of the shipped
  // one.
  auto issues = R006APConsistency().check({r}, nullptr, LintContext(*sparse));
  ASSERT_EQ(issues.size(), 1u);
  // A rating combination missing from the table is only a warning, and the recorded AP is quoted
  // upper-cased in the evidence.
  EXPECT_EQ(issues[0].severity, Severity::WARNING);
  EXPECT_EQ(issues[0].message, "S=7/O=3/D=4 の組み合わせがAPテーブルに存在しません（行 13）");
  EXPECT_EQ(issues[0].evidence, "S=7, O=3, D=4, AP=H");
  EXPECT_EQ(issues[0].suggestion, "S/O/D値を確認してください");

  // A folder without its AP table gives no catalogue to lint with.
  std::filesystem::remove(folder.path() / "ap_matrix" / "ap_table.json");
  EXPECT_THROW(LintCatalog::load(folder.path()), FileNotFoundError);
}

TEST(LintRules, R007VagueDetectionControl) {
  FMEARow r = good_row(13);
  r.detection_control = "目視確認";
  auto issues = check(R007DetectionSpecificity(), {r});
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].message,
            "検出管理が抽象的です。「目視確認」では具体性が不足しています（行 13）");
  EXPECT_EQ(issues[0].suggestion,
            "具体的な検出方法（装置名、測定条件、判定基準）を記述してください");
  // Each full-width letter counts as one character, which is why char_count, not the byte size, is
  // checked; at 20 characters the control passes.
  r.detection_control = "検査装置ＡＢＣで電圧を測定して判定する系";  // 20 characters
  ASSERT_EQ(char_count(r.detection_control), 20u);
  EXPECT_TRUE(check(R007DetectionSpecificity(), {r}).empty());
}

TEST(LintRules, R008CompletionBands) {
  struct Case {
    int filled_fields;  // of 7, in a single row repeated 10 times
    Severity severity;
    std::string message;
  };
  // Each of the ten rows holds the same fields, so the rate is that count out of seven. 3 gives
  // 43%, a critical below 50%; 5 gives 71%, a warning below 80%; 6 gives 86%, which is info. The
  // evidence counts cells, for example 30/70.
  const Case cases[] = {
      {3, Severity::CRITICAL, "必須フィールド充足率が 43% です（基準: 50%以上）"},
      {5, Severity::WARNING, "必須フィールド充足率が 71% です（基準: 80%以上）"},
      {6, Severity::INFO, "必須フィールド充足率: 86%"},
  };
  for (const Case& c : cases) {
    std::vector<FMEARow> rows;
    for (int k = 0; k < 10; ++k) {
      FMEARow r;
      r.row_index = 13 + k;
      r.failure_mode = "a";
      r.failure_effect = "b";
      r.failure_cause = "c";
      if (c.filled_fields >= 4) r.action_priority = "L";
      if (c.filled_fields >= 5) r.severity = 3;
      if (c.filled_fields >= 6) r.occurrence = 3;
      rows.push_back(r);
    }
    auto issues = check(R008FieldCompletionRate(), rows);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].severity, c.severity);
    EXPECT_EQ(issues[0].message, c.message);
    EXPECT_EQ(issues[0].evidence, std::to_string(c.filled_fields * 10) + "/70 セル");
    EXPECT_EQ(issues[0].field_name, "全必須列");
  }
  // With no rows there is no rate and no finding.
  EXPECT_TRUE(check(R008FieldCompletionRate(), {}).empty());
}

TEST(LintRules, R008RateIsAWholePercentage) {
  // 5285 of 7000 cells is 0.755 -> "76%"; 875 of 7000 is exactly 0.125, a
  // true half, which goes to the even "12%".
  struct Case {
    int rows_with_six;  // the others hold five of the seven fields
    int rows_with_one;  // ... or, when set, only the failure mode
    std::string message;
  };
  const Case cases[] = {
      {285, 0, "必須フィールド充足率が 76% です（基準: 80%以上）"},
      {0, 875, "必須フィールド充足率が 12% です（基準: 50%以上）"},
  };
  for (const Case& c : cases) {
    // In the first case, 285 rows hold six fields and 715 hold five, so 1710 + 3575 = 5285 of 7000
    // cells are filled. In the second case, 875 rows hold only the failure mode.
    std::vector<FMEARow> rows(1000);
    for (std::size_t k = 0; k < rows.size(); ++k) {
      FMEARow& r = rows[k];
      r.row_index = static_cast<int>(k + 1);
      // The item is set on every row but is not one of the seven counted fields, so it never
      // raises the rate.
      r.item = "x";
      if (c.rows_with_one > 0) {
        if (static_cast<int>(k) < c.rows_with_one) r.failure_mode = "a";
        continue;
      }
      r.failure_mode = "a";
      r.failure_effect = "b";
      r.failure_cause = "c";
      r.action_priority = "L";
      r.severity = 1;
      if (static_cast<int>(k) < c.rows_with_six) r.occurrence = 1;
    }
    auto issues = check(R008FieldCompletionRate(), rows);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].message, c.message);
  }
}

TEST(LintRules, R009CauseLength) {
  struct Case {
    std::string cause;
    bool reported;
  };
  // A mostly Japanese cause needs 10 characters and an English one needs 20. Each pair sits one
  // character below the limit and then at it.
  const Case cases[] = {
      {"はんだクラック開放", true},     // 9 characters, mostly Japanese
      {"はんだクラックで開放", false},  // 10
      {"solder crack opens.", true},    // 19
      {"solder crack opens..", false},  // 20
  };
  for (const Case& c : cases) {
    FMEARow r = good_row(13);
    r.failure_cause = c.cause;
    EXPECT_EQ(!check(R009CauseGranularity(), {r}).empty(), c.reported) << c.cause;
  }
  FMEARow r = good_row(13);
  r.failure_cause = "はんだクラック開放";  // 9 characters
  auto issues = check(R009CauseGranularity(), {r});
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].message,
            "故障原因の粒度が不足しています（9文字、推奨: 10文字以上）（行 13）");
  EXPECT_EQ(issues[0].evidence, "はんだクラック開放");
  // A fractional minimum is accepted and printed as given, and 9 characters falls below it.
  RuleParams p{{"min_chars_ja", 12.5}};
  issues = check(R009CauseGranularity(), {r}, &p);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].message,
            "故障原因の粒度が不足しています（9文字、推奨: 12.5文字以上）（行 13）");
}

TEST(LintRules, R010Distribution) {
  auto rows_with = [](int h, int m, int l) {
    std::vector<FMEARow> rows;
    for (int k = 0; k < h + m + l; ++k) {
      FMEARow r = good_row(13 + k);
      // The first h rows get H, the next m get M, and the rest get L.
      r.action_priority = k < h ? "H" : (k < h + m ? "M" : "L");
      rows.push_back(r);
    }
    return rows;
  };
  // Ten rows all at L give one sheet-wide finding, with the count for each level as evidence.
  auto all_l = check(R010RiskDistribution(), rows_with(0, 0, 10));
  ASSERT_EQ(all_l.size(), 1u);
  EXPECT_EQ(all_l[0].message, "全 10 行のAPがLです。リスク評価が楽観的すぎる可能性があります");
  EXPECT_EQ(all_l[0].evidence, "H=0, M=0, L=10");
  EXPECT_EQ(all_l[0].row_index, 0);
  EXPECT_EQ(all_l[0].sheet_name, "");
  // Six H out of ten, 60%, is flagged, while five out of ten is not, so the limit lies above half.
  auto six_h = check(R010RiskDistribution(), rows_with(6, 4, 0));
  ASSERT_EQ(six_h.size(), 1u);
  EXPECT_EQ(
      six_h[0].message,
      "AP=Hが "
      "60%（6/"
      "10行）を占めています。リスク評価が厳しすぎるか、対策の優先順位付けが困難な可能性があります");
  EXPECT_TRUE(check(R010RiskDistribution(), rows_with(5, 5, 0)).empty());
  // Two H out of three rounds to 67% in the message.
  auto two_of_three = check(R010RiskDistribution(), rows_with(2, 1, 0));
  ASSERT_EQ(two_of_three.size(), 1u);
  EXPECT_NE(two_of_three[0].message.find("67%"), std::string::npos);
  // An empty sheet gives no distribution finding.
  EXPECT_TRUE(check(R010RiskDistribution(), {}).empty());
}

}  // namespace
}  // namespace ondrava::lint
