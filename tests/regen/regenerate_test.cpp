// Regenerating the demo design after a design change with the previous,
// reviewed workbook: the review edited with our own writer, the design's BOM
// and netlist changed as a designer would (a part removed, one added, a value
// changed, a pull-up rewired).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/excel/excel_writer.h"
#include "engine/excel/record_sheet.h"
#include "engine/exceptions.h"
#include "engine/parser/xlsx_reader.h"
#include "engine/pipeline.h"
#include "engine/regen/carry_over.h"
#include "engine/regen/previous_workbook.h"
#include "engine/regen/row_key.h"
#include "pipeline/pipeline_support.h"
#include "support/knowledge.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Drops the lines starting with `prefix`, or replaces them with `with`.
std::string edit_lines(const std::string& text, const std::string& prefix,
                       const std::string& with = {}) {
  std::istringstream in(text);
  std::string out, line;
  bool found = false;
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) {
      found = true;
      if (!with.empty()) out += with + "\n";
      continue;
    }
    out += line + "\n";
  }
  EXPECT_TRUE(found) << prefix;
  return out;
}

PipelineConfig type_b(const fs::path& dir, const std::string& output) {
  PipelineConfig c;
  c.input_type = "B";
  c.bom_csv_path = (dir / "bom.csv").string();
  c.netlist_path = (dir / "netlist.csv").string();
  c.output_path = output;
  return c;
}

const DFMEARow* find_row(const std::vector<DFMEARow>& rows, const std::string& ref,
                         const std::string& mode) {
  for (const DFMEARow& r : rows) {
    if (regen::reference_of_focus(r.focus_element) == ref && r.failure_mode == mode) return &r;
  }
  return nullptr;
}

std::vector<DFMEARow> sheet_rows(const fs::path& workbook) {
  std::vector<DFMEARow> rows;
  for (const auto& cells :
       regen::read_previous_workbook(workbook, testing::source_knowledge().dictionary()).rows) {
    rows.push_back(regen::row_of_cells(cells));
  }
  return rows;
}

class Regenerate : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(scratch.path() / "v1");
    fs::create_directories(scratch.path() / "v2");
    const std::string bom = read_text(testing::demo_bom());
    const std::string netlist = read_text(testing::demo_netlist());
    write_text(scratch.path() / "v1" / "bom.csv", bom);
    write_text(scratch.path() / "v1" / "netlist.csv", netlist);
    // v2: R9 removed, R10 added (a second BOOT0 pull-down), R2 10k -> 100k,
    // the TEMP_ALERT pull-up R5 rewired to BUCK_EN.
    std::string bom2 = edit_lines(bom, "R9,");
    bom2 = edit_lines(bom2, "R2,", "R2,100k,R_0402_1005Metric,Yageo,RC0402FR-07100KL");
    bom2 += "R10,10k,R_0402_1005Metric,Yageo,RC0402FR-0710KL\n";
    std::string net2 = edit_lines(netlist, "LED_STATUS,R9,");
    net2 = edit_lines(net2, "LED_STATUS_R,R9,");
    net2 = edit_lines(net2, "TEMP_ALERT,R5,2", "BUCK_EN,R5,2,,passive");
    net2 += "BOOT0,R10,1,,passive\nGND,R10,2,,passive\n";
    write_text(scratch.path() / "v2" / "bom.csv", bom2);
    write_text(scratch.path() / "v2" / "netlist.csv", net2);
  }

  ScratchDir scratch{"regen"};
};

TEST_F(Regenerate, EveryEditKeptAndEveryDesignChangeStated) {
  const PipelineResult first = run_pipeline(type_b(scratch.path() / "v1", scratch / "first.xlsx"));
  ASSERT_TRUE(first.success) << first.error_message();

  // The generated workbook: seven sheets as before and the record, very hidden.
  XlsxWorkbook book = XlsxWorkbook::open(first.excel_path);
  ASSERT_EQ(book.sheets().size(), 8u);
  EXPECT_EQ(book.sheets()[7].name, RECORD_SHEET_NAME);
  EXPECT_EQ(book.sheets()[7].state, "veryHidden");
  EXPECT_EQ(book.sheets()[4].state, "hidden");  // the change log, nothing to state yet

  // A person's review, saved with our writer: the visible rows edited, the
  // record as generated.
  regen::PreviousWorkbook reviewed =
      regen::read_previous_workbook(first.excel_path, testing::source_knowledge().dictionary());
  ASSERT_TRUE(reviewed.has_record);
  // Nothing was carried over in the first run: its record holds the
  // document's rows, every one, in order.
  ASSERT_EQ(reviewed.generated_rows.size(), first.document->rows.size());
  for (std::size_t i = 0; i < reviewed.generated_rows.size(); ++i) {
    const DFMEARow kept = regen::row_of_cells(reviewed.generated_rows[i]);
    EXPECT_EQ(kept.focus_element, first.document->rows[i].focus_element) << i;
    EXPECT_EQ(kept.failure_mode, first.document->rows[i].failure_mode) << i;
    EXPECT_EQ(kept.severity_why, first.document->rows[i].severity_why) << i;
  }
  auto record = std::make_shared<GenerationRecord>();
  record->parts = reviewed.parts;
  for (const auto& cells : reviewed.generated_rows) {
    record->generated_rows.push_back(regen::row_of_cells(cells));
  }
  DFMEADocument edited = *first.document;
  edited.rows.clear();
  for (const auto& cells : reviewed.rows) edited.rows.push_back(regen::row_of_cells(cells));
  auto first_of = [&](const std::string& ref) -> DFMEARow& {
    for (DFMEARow& r : edited.rows) {
      if (regen::reference_of_focus(r.focus_element) == ref) return r;
    }
    throw std::runtime_error("no row of " + ref);
  };
  DFMEARow& r2 = first_of("R2");
  const int s_override = r2.severity == 10 ? 9 : 10;
  r2.severity = s_override;
  DFMEARow& u3 = first_of("U3");
  u3.recommended_action = "Confirm the alert threshold on the bench";
  u3.responsible_person = "A. Novak";
  u3.status = "In Progress";
  DFMEARow& c3 = first_of("C3");
  c3.failure_effect_end = "The sensor node resets at random";
  DFMEARow& r9 = first_of("R9");
  r9.review_status = "Reviewed";
  r9.status = "Closed";
  const DFMEARow r2_before = r2, u3_before = u3, c3_before = c3, r9_before = r9;
  ExcelWriteOptions options;
  options.record = record;
  write_dfmea_excel(edited, scratch / "reviewed.xlsx", testing::source_texts(), options);

  PipelineConfig again = type_b(scratch.path() / "v2", scratch / "second.xlsx");
  again.previous_path = scratch / "reviewed.xlsx";
  const PipelineResult second = run_pipeline(again);
  ASSERT_TRUE(second.success) << second.error_message();
  ASSERT_TRUE(second.carry_over);
  const regen::CarryOverReport& report = *second.carry_over;

  const std::vector<DFMEARow> rows = sheet_rows(second.excel_path);
  const DFMEARow* r2_now = find_row(rows, "R2", r2_before.failure_mode);
  ASSERT_NE(r2_now, nullptr);
  EXPECT_EQ(r2_now->severity, s_override);
  EXPECT_EQ(r2_now->review_status, regen::REREVIEW_STATUS);  // its value changed
  const DFMEARow* u3_now = find_row(rows, "U3", u3_before.failure_mode);
  ASSERT_NE(u3_now, nullptr);
  EXPECT_EQ(u3_now->recommended_action, u3_before.recommended_action);
  EXPECT_EQ(u3_now->responsible_person, "A. Novak");
  EXPECT_EQ(u3_now->status, "In Progress");
  const DFMEARow* c3_now = find_row(rows, "C3", c3_before.failure_mode);
  ASSERT_NE(c3_now, nullptr);
  EXPECT_EQ(c3_now->failure_effect_end, "The sensor node resets at random");

  EXPECT_EQ(find_row(rows, "R9", r9_before.failure_mode), nullptr);
  bool r9_listed = false;
  for (const auto& removed : report.removed_rows) {
    if (removed.reference == "R9" && removed.mode == r9_before.failure_mode) {
      r9_listed = removed.review_status == "Reviewed" && removed.status == "Closed";
    }
  }
  EXPECT_TRUE(r9_listed);
  EXPECT_EQ(report.removed_parts, std::vector<std::string>{"R9"});
  EXPECT_EQ(report.new_parts, std::vector<std::string>{"R10"});
  int r10_rows = 0;
  for (const DFMEARow& r : rows) {
    if (regen::reference_of_focus(r.focus_element) != "R10") continue;
    ++r10_rows;
    EXPECT_EQ(r.review_status, "Unreviewed");
  }
  EXPECT_GT(r10_rows, 0);
  bool r2_value = false, r5_nets = false;
  for (const auto& c : report.changed_parts) {
    if (c.reference == "R2" && c.what == "value") r2_value = c.old_value == "10k";
    if (c.reference == "R5" && c.what == "nets") r5_nets = true;
  }
  EXPECT_TRUE(r2_value);
  EXPECT_TRUE(r5_nets);
  for (const DFMEARow& r : rows) {
    if (regen::reference_of_focus(r.focus_element) == "R5" &&
        find_row(edited.rows, "R5", r.failure_mode)) {
      EXPECT_EQ(r.review_status, regen::REREVIEW_STATUS) << r.failure_mode;
    }
  }

  // The change log is shown and lists the removed row.
  XlsxWorkbook out = XlsxWorkbook::open(second.excel_path);
  EXPECT_EQ(out.sheets()[4].state, "visible");
  const XlsxSheet log = out.read_sheet(4);
  bool logged = false;
  for (const XlsxCell& c : log.cells) {
    if (c.text == "R9 / " + r9_before.failure_mode) logged = true;
  }
  EXPECT_TRUE(logged);
}

TEST_F(Regenerate, APreviousWorkbookThatCannotBeReadFailsTheRunBeforeAnythingIsWritten) {
  write_text(scratch.path() / "not-a-workbook.xlsx", "plain text");
  PipelineConfig c = type_b(scratch.path() / "v1", scratch / "out.xlsx");
  c.previous_path = scratch / "not-a-workbook.xlsx";
  const PipelineResult r = run_pipeline(c);
  EXPECT_FALSE(r.success);
  EXPECT_NE(r.error_message().find("previous workbook"), std::string::npos) << r.error_message();
  EXPECT_FALSE(fs::exists(scratch / "out.xlsx"));
}

TEST_F(Regenerate, AJapaneseWorkbookIsReadBackWithItsRecord) {
  // The record sheet carries a Japanese name in a Japanese workbook; it is
  // found by its marker, so the second run tells every row as unchanged.
  PipelineConfig c = type_b(scratch.path() / "v1", scratch / "first-ja.xlsx");
  c.output_language = "ja";
  const PipelineResult first = run_pipeline(c);
  ASSERT_TRUE(first.success) << first.error_message();
  XlsxWorkbook book = XlsxWorkbook::open(first.excel_path);
  ASSERT_EQ(book.sheets().size(), 8u);
  EXPECT_EQ(book.sheets()[7].name, "生成記録");
  EXPECT_EQ(book.sheets()[7].state, "veryHidden");

  c.output_path = scratch / "second-ja.xlsx";
  c.previous_path = first.excel_path;
  const PipelineResult second = run_pipeline(c);
  ASSERT_TRUE(second.success) << second.error_message();
  ASSERT_TRUE(second.carry_over);
  EXPECT_TRUE(second.carry_over->previous_had_record);
  EXPECT_EQ(second.carry_over->matched_rows, static_cast<int>(first.document->rows.size()));
  EXPECT_TRUE(second.carry_over->removed_rows.empty());
}

TEST(PreviousWorkbook, AWorkbookWithoutADfmeaSheetIsRefused) {
  ScratchDir scratch("regen-nosheet");
  DFMEADocument doc;
  write_dfmea_excel(doc, scratch / "empty.xlsx", testing::source_texts());
  // An empty document still has its heading row: it reads with no rows.
  EXPECT_TRUE(regen::read_previous_workbook(scratch / "empty.xlsx",
                                            testing::source_knowledge().dictionary())
                  .rows.empty());
  EXPECT_THROW(regen::read_previous_workbook(testing::fixture("xlsx/basic.xlsx"),
                                             testing::source_knowledge().dictionary()),
               InputError);
}

}  // namespace
}  // namespace ondrava
