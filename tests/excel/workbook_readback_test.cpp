// Reads written workbooks back with the engine's own xlsx reader: what the
// linter and the BOM reader will see of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "engine/excel/dfmea_sheet.h"
#include "engine/excel/excel_writer.h"
#include "engine/excel/sheet_writer.h"
#include "engine/i18n/dictionary.h"
#include "engine/i18n/terminology.h"
#include "engine/parser/xlsx_reader.h"
#include "excel/sample_document.h"
#include "excel/workbook_fixture.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;
using testing_support::sample_document;
using testing_support::sample_row;

std::string text_at(const XlsxSheet& s, std::uint32_t row, std::uint32_t col) {
  const XlsxCell* c = s.cell(row, col);
  return c == nullptr ? "" : c->text_form();
}

class WorkbookReadBack : public ::testing::TestWithParam<const char*> {
 protected:
  fs::path dir_ = testing_support::fresh_test_dir();
};

TEST_P(WorkbookReadBack, EveryCellComesBackAsWritten) {
  const Locale locale = locale_from_code(GetParam());
  DFMEADocument doc = sample_document();
  // Texts that need escaping in XML, line breaks, CJK and characters outside
  // the basic plane must survive the round trip unchanged.
  doc.rows[1].failure_cause = "Solder <void> & \"crack\"\nsecond line";
  doc.rows[1].failure_mode = "出力短絡（過電流）";
  doc.rows[2].recommended_action = "Check \xF0\x9F\x94\xA5 hot spot";
  doc.rows[2].revised_detection = 3;
  for (int i = 0; i < 200; ++i) {
    doc.rows.push_back(sample_row("R" + std::to_string(100 + i), "Drift " + std::to_string(i),
                                  1 + i % 10, 1 + (i / 10) % 10, 1 + i % 7, "L"));
  }
  const fs::path path = write_dfmea_excel(doc, dir_ / "book.xlsx", testing_support::source_texts(),
                                          testing_support::fixture_options(GetParam()));

  XlsxWorkbook wb = XlsxWorkbook::open(path);
  std::vector<std::string> expected_names;
  for (const char* key :
       {"excel.sheet.dfmea_worksheet", "excel.sheet.analysis_summary",
        "excel.sheet.assumptions_limitations", "excel.sheet.review_checklist",
        "excel.sheet.change_log", "excel.sheet.sod_rating_criteria", "excel.sheet.ap_matrix"}) {
    expected_names.push_back(t(testing::source_knowledge().dictionary(), key, locale));
  }
  EXPECT_EQ(wb.sheet_names(), expected_names);
  EXPECT_EQ(wb.active_sheet_index(), 0u);
  for (std::size_t i = 0; i < wb.sheets().size(); ++i) {
    EXPECT_EQ(wb.sheets()[i].state, i == 4 ? "hidden" : "visible") << i;
  }

  const XlsxSheet main = wb.read_sheet(0);
  EXPECT_EQ(main.max_row, 12u + doc.rows.size());
  EXPECT_EQ(main.max_column, 35u);
  std::set<std::string> merged;
  for (const XlsxMergedRange& m : main.merged_ranges) {
    EXPECT_EQ(m.first_row, m.last_row);
    merged.insert(column_letter(static_cast<int>(m.first_column)) + std::to_string(m.first_row) +
                  ":" + column_letter(static_cast<int>(m.last_column)));
  }
  EXPECT_EQ(merged.size(), 24u);
  EXPECT_TRUE(merged.count("A1:AI") && merged.count("B10:C") && merged.count("F9:G") &&
              merged.count("V11:AD"));
  EXPECT_FALSE(merged.count("F10:G"));
  EXPECT_EQ(main.merged_cell(1, 20)->text_form(),
            t(testing::source_knowledge().dictionary(), "excel.title.dfmea_main", locale));
  EXPECT_EQ(main.merged_cell(5, 3)->text_form(), "Sensor Board");
  EXPECT_EQ(main.merged_cell(11, 30)->text_form(),
            t(testing::source_knowledge().dictionary(), "excel.step.step6", locale));

  for (int c = 1; c <= 35; ++c) {
    const ColumnDef& col = COLUMNS[c - 1];
    EXPECT_EQ(text_at(main, 12, c), t(testing::source_knowledge().dictionary(), col.key, locale))
        << col.field;
    for (std::size_t k = 0; k < doc.rows.size(); ++k) {
      const auto row = static_cast<std::uint32_t>(13 + k);
      CellValue v = col.value(doc.rows[k]);
      // Enumerated values are written in the workbook's words.
      if (std::find(ENUMERATED_FIELDS.begin(), ENUMERATED_FIELDS.end(), col.field) !=
          ENUMERATED_FIELDS.end()) {
        v = testing::source_knowledge().terminology().value(col.field, std::get<std::string>(v),
                                                            locale);
      }
      v = sanitize_cell_value(std::move(v));
      const XlsxCell* cell = main.cell(row, c);
      if (const auto* n = std::get_if<std::int64_t>(&v)) {
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->type, XlsxValueType::NUMBER);
        EXPECT_EQ(cell->number, static_cast<double>(*n));
      } else {
        EXPECT_EQ(cell == nullptr ? "" : cell->text_form(), std::get<std::string>(v))
            << col.field << " row " << row;
      }
    }
  }

  const XlsxSheet summary = wb.read_sheet(1);
  EXPECT_EQ(text_at(summary, 11, 2), "3");
  EXPECT_EQ(text_at(summary, 25, 1), "U1 (LM1117)");
  const XlsxSheet matrix = wb.read_sheet(6);
  EXPECT_EQ(text_at(matrix, 66, 5), "H");
  EXPECT_EQ(matrix.max_row, 132u);
}

INSTANTIATE_TEST_SUITE_P(Languages, WorkbookReadBack, ::testing::Values("en", "ja"));

}  // namespace
}  // namespace ondrava
