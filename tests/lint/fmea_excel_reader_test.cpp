#include "engine/lint/fmea_excel_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/lint/lint_errors.h"
#include "engine/lint/lint_runner.h"
#include "lint/lint_support.h"

namespace ondrava::lint {
namespace {

using testing::shipped_catalog;

namespace fs = std::filesystem;

fs::path fixture(const std::string& name) {
  return fs::path(ONDRAVA_SOURCE_DIR) / "tests" / "fixtures" / "lint" / name;
}

std::string error_of(const std::string& path, std::optional<std::string> sheet = std::nullopt) {
  try {
    parse_fmea_excel(shipped_catalog(), path, sheet);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// A sheet built in memory: cells given row by row, strings or numbers.
struct SheetBuilder {
  XlsxSheet sheet;
  SheetBuilder& text(std::uint32_t row, std::uint32_t col, std::string s) {
    XlsxCell c;
    c.row = row;
    c.column = col;
    c.type = XlsxValueType::STRING;
    c.text = std::move(s);
    return add(c);
  }
  SheetBuilder& number(std::uint32_t row, std::uint32_t col, double v, std::string literal) {
    XlsxCell c;
    c.row = row;
    c.column = col;
    c.type = XlsxValueType::NUMBER;
    c.number = v;
    c.text = std::move(literal);
    return add(c);
  }
  SheetBuilder& header(std::uint32_t row, const std::vector<std::string>& names) {
    for (std::size_t k = 0; k < names.size(); ++k) {
      if (!names[k].empty()) text(row, static_cast<std::uint32_t>(k + 1), names[k]);
    }
    return *this;
  }
  SheetBuilder& merge(std::uint32_t r1, std::uint32_t c1, std::uint32_t r2, std::uint32_t c2) {
    sheet.merged_ranges.push_back({r1, c1, r2, c2});
    return *this;
  }
  SheetBuilder& add(const XlsxCell& c) {
    sheet.cells.push_back(c);
    std::stable_sort(sheet.cells.begin(), sheet.cells.end(), [](const auto& a, const auto& b) {
      return std::make_pair(a.row, a.column) < std::make_pair(b.row, b.column);
    });
    sheet.max_row = std::max(sheet.max_row, c.row);
    sheet.max_column = std::max(sheet.max_column, c.column);
    return *this;
  }
};

const std::vector<std::string> EN_HEADERS{
    "Item",       "Function",  "Failure Mode", "Failure Effect",     "Failure Cause",    "Severity",
    "Occurrence", "Detection", "AP",           "Prevention Control", "Detection Control"};

TEST(FmeaHeaderScore, ExactPartialAndShortAliases) {
  const auto& t = shipped_catalog().key_columns();
  auto column = [&t](std::string_view name) -> const ColumnAliases& {
    for (const auto& c : t) {
      if (c.canonical == name) return c;
    }
    throw std::logic_error("no column");
  };
  EXPECT_EQ(header_score("failure mode (fm)", column("failure_mode")), 2);
  EXPECT_EQ(header_score("fm", column("failure_mode")), 3);
  EXPECT_EQ(header_score("s", column("severity")), 3);
  EXPECT_EQ(header_score("rpn (s x o x d)", column("severity")),
            0);  // "s" only as the whole header
  EXPECT_EQ(header_score("機能", column("function")), 3);
  EXPECT_EQ(header_score("機能ブロック", column("function")), 0);  // two characters: exact only
  EXPECT_EQ(header_score("", column("item")), 0);
}

TEST(FmeaExcelReader, GeneratorLayoutMapsAllElevenColumns) {
  // The layout of Ondrava's own English DFMEA sheet: title, header block,
  // step bands, then the column headers in row 12.
  const std::vector<std::string> headers{"Higher Level Element",
                                         "Focus Element",
                                         "Lower Level / Characteristic",
                                         "Component Role",
                                         "Function of Higher Level",
                                         "Function of Focus Element",
                                         "Function of Lower Level",
                                         "Local Effect",
                                         "Next Higher Level Effect",
                                         "End Effect",
                                         "Failure Mode (FM)",
                                         "Failure Cause (FC)",
                                         "Prevention Control (PC)",
                                         "Detection Control (DC)",
                                         "S",
                                         "S Rating Why",
                                         "O",
                                         "O Rating Why",
                                         "D",
                                         "D Rating Why",
                                         "AP",
                                         "Recommended Action",
                                         "Responsible Person",
                                         "Target Date",
                                         "Status",
                                         "Action Taken",
                                         "Revised S",
                                         "Revised O",
                                         "Revised D",
                                         "Revised AP",
                                         "Evidence Source",
                                         "Confidence",
                                         "Safety / Regulatory",
                                         "Special Char. (SC/CC)",
                                         "Review Status"};
  SheetBuilder b;
  b.text(1, 1, "Design FMEA").merge(1, 1, 1, 35);
  const char* labels[] = {"Company Name",          "Design Location",      "Customer Name",
                          "Product / Part Name",   "Model Year / Program", "FMEA ID Number",
                          "Design Responsibility", "FMEA Start Date",      "FMEA Revision Date"};
  for (int k = 0; k < 9; ++k) b.text(2 + k, 1, labels[k]);
  b.text(11, 1, "Structure Analysis").merge(11, 1, 11, 4);
  b.text(11, 8, "Failure Analysis").merge(11, 8, 11, 12);
  b.header(12, headers);
  b.text(13, 1, "Board").text(13, 6, "Regulate 3.3 V").text(13, 11, "Open").number(13, 15, 7, "7");
  ParseResult r = parse_fmea_sheet(shipped_catalog(), b.sheet, "DFMEA", true);
  EXPECT_EQ(r.header_row, 12);
  EXPECT_TRUE(r.missing_columns.empty());
  EXPECT_TRUE(r.warnings.empty());
  const std::pair<const char*, int> expected[] = {{"item", 1},
                                                  {"function", 6},
                                                  {"failure_effect", 8},
                                                  {"failure_mode", 11},
                                                  {"failure_cause", 12},
                                                  {"prevention_control", 13},
                                                  {"detection_control", 14},
                                                  {"severity", 15},
                                                  {"occurrence", 17},
                                                  {"detection", 19},
                                                  {"action_priority", 21}};
  for (const auto& [name, col] : expected) EXPECT_EQ(r.column_mapping.get(name), col) << name;
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0].item, "Board");
  EXPECT_EQ(r.rows[0].function, "Regulate 3.3 V");
  EXPECT_EQ(r.rows[0].severity, 7);
}

TEST(FmeaExcelReader, ExactShortHeaderWinsOverPartialMatch) {
  SheetBuilder with_d;
  with_d.header(1, {"Failure Mode", "Detection Control (DC)", "D", "S"});
  ParseResult r = parse_fmea_sheet(shipped_catalog(), with_d.sheet, "s", true);
  EXPECT_EQ(r.column_mapping.get("detection"), 3);
  EXPECT_EQ(r.column_mapping.get("detection_control"), 2);

  // Each heading goes to the column it names most specifically: without a
  // "D" column, "Detection Control (DC)" is still the detection control and
  // the detection rating is missing.
  SheetBuilder without_d;
  without_d.header(1, {"Failure Mode", "Detection Control (DC)", "S"});
  r = parse_fmea_sheet(shipped_catalog(), without_d.sheet, "s", true);
  EXPECT_EQ(r.column_mapping.get("detection_control"), 2);
  EXPECT_FALSE(r.column_mapping.contains("detection"));
  EXPECT_NE(std::find(r.missing_columns.begin(), r.missing_columns.end(), "detection"),
            r.missing_columns.end());
}

TEST(FmeaExcelReader, HeaderRowChoice) {
  SheetBuilder two;
  two.header(2, {"Item", "Function", "Failure Mode", "Severity", "Occurrence"});
  two.header(4, {"Item", "Function", "Failure Mode", "Severity", "Occurrence"});
  EXPECT_EQ(parse_fmea_sheet(shipped_catalog(), two.sheet, "s", true).header_row, 2);

  SheetBuilder row_40;
  row_40.text(39, 1, "x").header(40, EN_HEADERS);
  EXPECT_EQ(parse_fmea_sheet(shipped_catalog(), row_40.sheet, "s", true).header_row, 40);
  SheetBuilder too_low;
  too_low.text(40, 1, "x").header(41, EN_HEADERS);
  try {
    parse_fmea_sheet(shipped_catalog(), too_low.sheet, "s", true);
    FAIL();
  } catch (const LintValueError& e) {
    EXPECT_STREQ(e.what(),
                 "対応テンプレートではありません。必須列が3つ以上一致するヘッダ行が見つかりませんで"
                 "した（行1〜40をスキャン済み）。");
  }
  SheetBuilder only_two;
  only_two.header(1, {"Failure Mode", "Severity"});
  EXPECT_THROW(parse_fmea_sheet(shipped_catalog(), only_two.sheet, "s", true), LintValueError);
  EXPECT_THROW(parse_fmea_sheet(shipped_catalog(), XlsxSheet{}, "s", true), LintValueError);
}

TEST(FmeaExcelReader, MissingColumnsAndWarnings) {
  SheetBuilder b;
  b.header(1, {"Item", "Failure Mode", "Severity"});
  ParseResult r = parse_fmea_sheet(shipped_catalog(), b.sheet, "s", true);
  EXPECT_EQ(r.missing_columns,
            (std::vector<std::string>{"action_priority", "detection", "detection_control",
                                      "failure_cause", "failure_effect", "function", "occurrence",
                                      "prevention_control"}));
  ASSERT_EQ(r.warnings.size(), 8u);
  EXPECT_EQ(r.warnings[0],
            "列「処置優先度（AP）」が見つかりません。関連ルールはスキップされます。");

  SheetBuilder no_fm;
  no_fm.header(1, {"Item", "Function", "Severity", "Occurrence"});
  try {
    parse_fmea_sheet(shipped_catalog(), no_fm.sheet, "s", true);
    FAIL();
  } catch (const LintValueError& e) {
    EXPECT_STREQ(e.what(), "必須列「故障モード」が見つかりません。このファイルはLint対象外です。");
  }
}

TEST(FmeaExcelReader, MergedCellsAndForwardFill) {
  SheetBuilder b;
  b.header(4, EN_HEADERS);
  b.text(5, 1, "Regulator").merge(5, 1, 8, 1);
  b.text(5, 2, "Supply").text(9, 1, "");  // nothing below row 8 in column A
  for (std::uint32_t r = 5; r <= 9; ++r) b.text(r, 3, "mode " + std::to_string(r));
  for (bool fill : {true, false}) {
    ParseResult res = parse_fmea_sheet(shipped_catalog(), b.sheet, "s", fill);
    ASSERT_EQ(res.rows.size(), 5u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(res.rows[static_cast<std::size_t>(k)].item, "Regulator");
    EXPECT_EQ(res.rows[4].item, fill ? "Regulator" : "");
    EXPECT_EQ(res.rows[3].function, fill ? "Supply" : "");
  }
}

TEST(FmeaExcelReader, RatingCells) {
  SheetBuilder b;
  b.header(1, EN_HEADERS);
  struct Case {
    bool numeric;
    double number;
    std::string text;
    std::optional<long long> expected;
  };
  const Case cases[] = {
      {true, 10, "10", 10},
      {false, 0, "10", 10},
      {false, 0, " 9 ", 9},
      {true, 9, "9.0", 9},
      {false, 0, "９", 9},
      {true, 9.5, "9.5", std::nullopt},
      {false, 0, "nine", std::nullopt},
      {false, 0, "7.0", std::nullopt},
      {false, 0, "8 (high)", std::nullopt},
  };
  std::uint32_t row = 2;
  for (const Case& c : cases) {
    b.text(row, 3, "mode");
    if (c.numeric) {
      b.number(row, 6, c.number, c.text);
    } else {
      b.text(row, 6, c.text);
    }
    ++row;
  }
  ParseResult r = parse_fmea_sheet(shipped_catalog(), b.sheet, "s", true);
  ASSERT_EQ(r.rows.size(), std::size(cases));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_EQ(r.rows[k].severity, cases[k].expected) << cases[k].text;
  }
}

TEST(FmeaExcelReader, EnglishWorkbookFile) {
  ParseResult r = parse_fmea_excel(shipped_catalog(), fixture("en_basic.xlsx").string());
  EXPECT_EQ(r.sheet_name, "DFMEA");
  EXPECT_EQ(r.header_row, 3);
  ASSERT_EQ(r.rows.size(), 4u);  // the AP-only row 7 is left out
  EXPECT_EQ(r.rows[0].row_index, 4);
  EXPECT_EQ(r.rows[0].severity, 10);
  EXPECT_EQ(r.rows[0].occurrence, 10);
  EXPECT_EQ(r.rows[0].detection, 9);
  EXPECT_EQ(r.rows[0].action_priority, "H");
  EXPECT_EQ(r.rows[1].item, "Power supply");  // merged A4:A6
  EXPECT_EQ(r.rows[1].severity, 9);
  EXPECT_EQ(r.rows[1].occurrence, 9);
  EXPECT_FALSE(r.rows[1].detection.has_value());
  EXPECT_EQ(r.rows[1].function, "Supply 5 V");  // filled downwards
  EXPECT_FALSE(r.rows[2].severity.has_value());
  EXPECT_FALSE(r.rows[2].occurrence.has_value());
  EXPECT_FALSE(r.rows[2].detection.has_value());
  EXPECT_EQ(r.rows[3].row_index, 8);  // only a detection control: still a row
  EXPECT_EQ(r.rows[3].item, "Power supply");
  EXPECT_EQ(r.rows[3].function, "Filter noise");
  EXPECT_EQ(
      parse_fmea_excel(shipped_catalog(), fixture("en_basic.xlsx").string(), std::nullopt, false)
          .rows[3]
          .item,
      "");
}

TEST(FmeaExcelReader, JapaneseHeadersAndFullWidthValues) {
  ParseResult r = parse_fmea_excel(shipped_catalog(), fixture("ja_headers.xlsx").string());
  EXPECT_EQ(r.header_row, 1);
  EXPECT_TRUE(r.missing_columns.empty());
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0].severity, 10);
  EXPECT_EQ(r.rows[0].action_priority, "Ｈ");
}

TEST(FmeaExcelReader, SheetChoice) {
  ParseResult active = parse_fmea_excel(shipped_catalog(), fixture("two_sheets.xlsx").string());
  EXPECT_EQ(active.sheet_name, "DFMEA");
  EXPECT_EQ(
      parse_fmea_excel(shipped_catalog(), fixture("two_sheets.xlsx").string(), std::string("DFMEA"))
          .rows.size(),
      1u);
  EXPECT_EQ(error_of(fixture("two_sheets.xlsx").string(), "Nope"),
            "シート 'Nope' が見つかりません。利用可能: ['Cover', 'DFMEA', \"it's\"]");
  EXPECT_EQ(error_of(fixture("two_sheets.xlsx").string(), "Cover"),
            "対応テンプレートではありません。必須列が3つ以上一致するヘッダ行が見つかりませんでした"
            "（行1〜40をスキャン済み）。");
  EXPECT_EQ(parse_fmea_excel(shipped_catalog(), fixture("macro.xlsm").string()).rows.size(), 1u);
}

TEST(FmeaExcelReader, FilesThatCannotBeLinted) {
  EXPECT_EQ(error_of("/nowhere/fmea.xlsx"), "ファイルが見つかりません: /nowhere/fmea.xlsx");
  EXPECT_THROW(parse_fmea_excel(shipped_catalog(), "/nowhere/fmea.xlsx"), LintFileNotFoundError);
  EXPECT_EQ(error_of(fixture("no_header.xlsx").string()),
            "対応テンプレートではありません。必須列が3つ以上一致するヘッダ行が見つかりませんでした"
            "（行1〜40をスキャン済み）。");
  EXPECT_EQ(error_of(fixture("no_failure_mode.xlsx").string()),
            "必須列「故障モード」が見つかりません。このファイルはLint対象外です。");
  for (const char* name :
       {"not_a_zip.xlsx", "zip_not_workbook.xlsx", "zip_bomb.xlsx", "encrypted.xlsx"}) {
    EXPECT_THROW(parse_fmea_excel(shipped_catalog(), fixture(name).string()), XlsxError) << name;
  }
}

TEST(FmeaExcelReader, HugeCellIsReadAndLinted) {
  ParseResult r = parse_fmea_excel(shipped_catalog(), fixture("huge_cell.xlsx").string());
  ASSERT_EQ(r.rows.size(), 1u);
  // The workbook layer keeps no more of a cell than Excel itself holds.
  EXPECT_EQ(r.rows[0].failure_mode.size(), 32767u);
  LintRun run = run_lint(r.rows, LintContext(shipped_catalog()));
  EXPECT_GT(run.summary.quality_score, 0.0);
}

TEST(FmeaExcelReader, MillionRowsWithHugeMergesStayBounded) {
  SheetBuilder b;
  b.header(1, EN_HEADERS);
  b.sheet.cells.reserve(1'000'001);
  for (std::uint32_t r = 2; r <= 1'000'001; r += 1000) b.text(r, 3, "mode");
  b.sheet.max_row = 1'000'001;
  // Many overlapping ranges over the whole sheet: each cell is still resolved once.
  for (int k = 0; k < 2000; ++k) b.merge(1, 1, 1'048'576, 16384);
  EXPECT_THROW(parse_fmea_sheet(shipped_catalog(), b.sheet, "s", true),
               LintValueError);  // the header is merged away
  b.sheet.merged_ranges.clear();
  for (int k = 0; k < 2000; ++k) b.merge(2, 1, 1'048'576, 2);
  ParseResult r = parse_fmea_sheet(shipped_catalog(), b.sheet, "s", true);
  EXPECT_EQ(r.rows.size(), 1000u);
}

TEST(FmeaExcelReader, RealCorpusWorkbooksLintOrFailClearly) {
  const char* corpus = std::getenv("ONDRAVA_CORPUS_DIR");
  if (!corpus || !fs::is_directory(fs::path(corpus) / "fmea_xlsx")) GTEST_SKIP() << "no corpus";
  int seen = 0;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(corpus) / "fmea_xlsx")) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".xlsx" && ext != ".xlsm") continue;
    ++seen;
    try {
      ParseResult r = parse_fmea_excel(shipped_catalog(), entry.path().string());
      LintRun run = run_lint(r.rows, LintContext(shipped_catalog()));
      EXPECT_GE(run.summary.quality_score, 0.0);
      EXPECT_LE(run.summary.quality_score, 100.0);
    } catch (const LintValueError& e) {
      const std::string what = e.what();
      EXPECT_TRUE(what.rfind("対応テンプレートではありません。", 0) == 0 ||
                  what.rfind("必須列「故障モード」", 0) == 0)
          << entry.path() << ": " << what;
    }
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace ondrava::lint
