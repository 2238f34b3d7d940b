// Carrying a review over: what a person changed is kept, what they left as
// generated follows the generator, and removed, new and changed parts are
// stated.
#include "engine/regen/carry_over.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/excel/dfmea_sheet.h"
#include "engine/exceptions.h"
#include "engine/regen/mode_aliases.h"
#include "engine/regen/row_fields.h"
#include "support/knowledge.h"

namespace ondrava::regen {
namespace {

// The former mode names of the shipped data folder.
const ModeAliases& shipped_aliases() {
  // The table is loaded on first use and shared by every test that follows.
  static const ModeAliases aliases =
      ModeAliases::load(std::filesystem::path(ONDRAVA_SOURCE_DIR) / "data");
  return aliases;
}

// Each row uses fixed generated texts and ratings (O 3, D 4, AP "L"), with severity set by the
// caller. The change log names such a row as "R1 / Open".
DFMEARow row(const std::string& ref, const std::string& mode, int s = 5) {
  DFMEARow r;
  r.focus_element = ref + " (10k)";
  r.failure_mode = mode;
  r.failure_effect_end = "Generated end effect";
  r.detection_control = "Generated detection";
  r.severity = s;
  r.occurrence = 3;
  r.detection = 4;
  r.action_priority = "L";
  return r;
}

// One text cell per COLUMNS entry, in column order, matching the shape of a previous workbook's
// rows. That is why index column_of_field - 1 addresses a field.
RowCells cells_of(const DFMEARow& r) {
  RowCells cells;
  for (const ColumnDef& c : COLUMNS) cells.emplace_back(cell_text(r, c.field));
  return cells;
}

// Type, footprint and nets are fixed, so a reference or a value is the only difference a test can
// introduce.
PartIdentity part(const std::string& ref, const std::string& value = "10k") {
  return {ref, "Resistor", value, "R_0402", {"GND", "VCC"}};
}

// A previous workbook with its record: `generated` as written, `seen` as the
// person left it.
PreviousWorkbook previous(const std::vector<DFMEARow>& generated, const std::vector<DFMEARow>& seen,
                          std::vector<PartIdentity> parts) {
  // With a record, comparing what was written (generated_rows) with what the person left (rows)
  // tells which cells were edited.
  PreviousWorkbook p;
  p.has_record = true;
  for (const DFMEARow& r : generated) p.generated_rows.push_back(cells_of(r));
  for (const DFMEARow& r : seen) p.rows.push_back(cells_of(r));
  p.parts = std::move(parts);
  return p;
}

// The AP here depends only on S: 8 or more gives "H", anything lower gives "L". This lets a test
// see AP recomputed from a carried S.
std::string ap_stub(int s, int, int) {
  return s >= 8 ? "H" : "L";
}

// True if any change-log entry names both this row and this field; a missing key reads as "".
bool logged(const CarryOverReport& report, const std::string& row_id, const std::string& field) {
  for (const auto& e : report.change_log) {
    if (e.value("row_id", "") == row_id && e.value("field", "") == field) return true;
  }
  return false;
}

TEST(CarryOver, EditsKeptAndUntouchedCellsFollowTheGenerator) {
  const DFMEARow generated = row("R1", "Open");
  DFMEARow seen = generated;
  // Six cells differ from the generated row: severity, recommended action, responsible person,
  // status, end effect and target date. That gives kept_edits 6.
  seen.severity = 8;
  seen.recommended_action = "Add a second pull-up";
  seen.responsible_person = "Ann";
  seen.status = "In Progress";
  seen.failure_effect_end = "Reworded by the reviewer";
  seen.target_date = "2027-03-01";
  DFMEARow fresh = row("R1", "Open");
  // The person left detection_control untouched, so the new generator text replaces it.
  fresh.detection_control = "Better generated detection";
  std::vector<DFMEARow> rows = {fresh};

  const CarryOverReport report =
      carry_over(rows, {part("R1")}, previous({generated}, {seen}, {part("R1")}), ap_stub,
                 testing::source_knowledge().dictionary(), shipped_aliases());
  const DFMEARow& r = rows[0];
  EXPECT_EQ(r.severity, 8);
  EXPECT_EQ(r.action_priority, "H");  // looked up again from the kept S
  EXPECT_EQ(r.recommended_action, "Add a second pull-up");
  EXPECT_EQ(r.responsible_person, "Ann");
  EXPECT_EQ(r.status, "In Progress");
  EXPECT_EQ(r.target_date, "2027-03-01");
  EXPECT_EQ(r.failure_effect_end, "Reworded by the reviewer");
  EXPECT_EQ(r.detection_control, "Better generated detection");
  // seen never set a review status, so the row keeps the generated default.
  EXPECT_EQ(r.review_status, "Unreviewed");
  EXPECT_EQ(report.matched_rows, 1);
  EXPECT_EQ(report.kept_edits, 6);
  EXPECT_EQ(report.flagged_overrides, 0);
  EXPECT_TRUE(report.removed_rows.empty());
  EXPECT_TRUE(logged(report, "R1 / Open", "severity"));
  EXPECT_TRUE(report.notes.empty());
}

TEST(CarryOver, GeneratedRatingChangedUnderAnOverrideIsFlagged) {
  // The generator wrote 5, the person changed it to 8, and the generator now gives 6. The person's
  // 8 stays, but the moved rating under the override is flagged for re-review.
  const DFMEARow generated = row("R1", "Open", 5);
  DFMEARow seen = generated;
  seen.severity = 8;
  seen.review_status = "Reviewed";
  std::vector<DFMEARow> rows = {row("R1", "Open", 6)};
  const CarryOverReport report =
      carry_over(rows, {part("R1")}, previous({generated}, {seen}, {part("R1")}), ap_stub,
                 testing::source_knowledge().dictionary(), shipped_aliases());
  EXPECT_EQ(rows[0].severity, 8);
  EXPECT_EQ(rows[0].review_status, REREVIEW_STATUS);
  EXPECT_EQ(report.flagged_overrides, 1);
  EXPECT_EQ(report.rereview_rows, 1);
  EXPECT_TRUE(logged(report, "R1 / Open", "review_status"));
}

TEST(CarryOver, ChangedPartKeepsItsReviewButIsMarkedForReReview) {
  const DFMEARow generated = row("R1", "Open");
  DFMEARow seen = generated;
  seen.review_status = "Reviewed";
  seen.action_taken = "Checked on the bench";
  std::vector<DFMEARow> rows = {row("R1", "Open")};
  // Only the part's value changes, from 10k to 22k. The row keeps the action taken, but its review
  // status moves to re-review and the change is listed.
  const CarryOverReport report =
      carry_over(rows, {part("R1", "22k")}, previous({generated}, {seen}, {part("R1")}), ap_stub,
                 testing::source_knowledge().dictionary(), shipped_aliases());
  EXPECT_EQ(rows[0].action_taken, "Checked on the bench");
  EXPECT_EQ(rows[0].review_status, REREVIEW_STATUS);
  ASSERT_EQ(report.changed_parts.size(), 1u);
  EXPECT_EQ(report.changed_parts[0].what, "value");
  EXPECT_EQ(report.changed_parts[0].old_value, "10k");
  EXPECT_EQ(report.changed_parts[0].new_value, "22k");
  // The review status it had is on the change log.
  bool history = false;
  for (const auto& e : report.change_log) {
    if (e.value("field", "") == "review_status" && e.value("old_value", "") == "Reviewed") {
      history = true;
    }
  }
  EXPECT_TRUE(history);
}

TEST(CarryOver, RemovedRowsListedWithTheirReviewStateAndNewPartsNew) {
  const DFMEARow r1 = row("R1", "Open");
  DFMEARow r2 = row("R2", "Short");
  DFMEARow r2_seen = r2;
  r2_seen.review_status = "Reviewed";
  r2_seen.status = "Closed";
  const DFMEARow r1_drift = row("R1", "Drift");
  // R2 renumbered to R9 (same everything), R3 new, R1's "Drift" no longer generated.
  PartIdentity r9 = part("R2");
  r9.reference = "R9";
  std::vector<DFMEARow> rows = {row("R1", "Open"), row("R9", "Short"), row("R3", "Open")};
  // Only R1's "Open" row is matched. R9's "Short" and R3's "Open" rows are new (2). R2 disappears
  // as a part, and R1's "Drift" row disappears while R1 stays, so part_removed tells the two
  // apart. R9 matches R2 in everything but its reference, so the removal reason names R9.
  // new_parts follows the order of the current parts.
  const CarryOverReport report =
      carry_over(rows, {part("R1"), r9, part("R3", "1M")},
                 previous({r1, r2, r1_drift}, {r1, r2_seen, r1_drift}, {part("R1"), part("R2")}),
                 ap_stub, testing::source_knowledge().dictionary(), shipped_aliases());
  EXPECT_EQ(report.matched_rows, 1);
  EXPECT_EQ(report.new_rows, 2);
  EXPECT_EQ(report.new_parts, (std::vector<std::string>{"R9", "R3"}));
  EXPECT_EQ(report.removed_parts, std::vector<std::string>{"R2"});
  ASSERT_EQ(report.removed_rows.size(), 2u);
  EXPECT_EQ(report.removed_rows[0].reference, "R2");
  EXPECT_EQ(report.removed_rows[0].review_status, "Reviewed");
  EXPECT_EQ(report.removed_rows[0].status, "Closed");
  EXPECT_TRUE(report.removed_rows[0].part_removed);
  EXPECT_EQ(report.removed_rows[1].mode, "Drift");
  EXPECT_FALSE(report.removed_rows[1].part_removed);
  for (const DFMEARow& r : rows) EXPECT_EQ(r.review_status, "Unreviewed");
  bool renumber_hint = false;
  for (const auto& e : report.change_log) {
    if (e.value("row_id", "") == "R2 / Short") {
      renumber_hint = e.value("reason", "").find("R9") != std::string::npos;
      EXPECT_NE(e.value("old_value", "").find("Reviewed"), std::string::npos);
    }
  }
  EXPECT_TRUE(renumber_hint);
}

TEST(CarryOver, WithoutARecordOnlyThePeoplesColumnsAreCarried) {
  const DFMEARow generated = row("R1", "Open");
  DFMEARow seen = generated;
  seen.severity = 9;  // cannot be told from a generated 9
  seen.responsible_person = "Ann";
  seen.review_status = "Reviewed";
  // has_record stays false and generated_rows stays empty, so a person's S of 9 cannot be told
  // apart from a generated one. The generated 5 wins, while the people's columns are still carried
  // over, and one note records the missing record.
  PreviousWorkbook p;
  p.rows.push_back(cells_of(seen));
  std::vector<DFMEARow> rows = {row("R1", "Open")};
  const CarryOverReport report = carry_over(
      rows, {part("R1")}, p, ap_stub, testing::source_knowledge().dictionary(), shipped_aliases());
  EXPECT_EQ(rows[0].severity, 5);
  EXPECT_EQ(rows[0].responsible_person, "Ann");
  EXPECT_EQ(rows[0].review_status, "Reviewed");
  EXPECT_FALSE(report.previous_had_record);
  ASSERT_EQ(report.notes.size(), 1u);
  EXPECT_TRUE(report.new_parts.empty());
}

TEST(CarryOver, ARatingThatIsNotOneIsLoggedNotCarried) {
  const DFMEARow generated = row("R1", "Open");
  PreviousWorkbook p = previous({generated}, {generated}, {part("R1")});
  // "very high" is not a rating, so the generated 5 stays and the refusal is logged without
  // counting as a kept edit.
  p.rows[0][static_cast<std::size_t>(column_of_field("severity") - 1)] = "very high";
  std::vector<DFMEARow> rows = {row("R1", "Open")};
  const CarryOverReport report =
      carry_over(rows, {part("R1")}, p, ap_stub, testing::source_knowledge().dictionary(),
                 shipped_aliases(), "ja");
  EXPECT_EQ(rows[0].severity, 5);
  EXPECT_EQ(report.kept_edits, 0);
  EXPECT_TRUE(logged(report, "R1 / Open", "severity"));
}

}  // namespace
}  // namespace ondrava::regen

namespace ondrava::regen {
namespace {

// A fixture folder with its own alias table, separate from the shipped data.
const std::filesystem::path kRenamedModes =
    std::filesystem::path(ONDRAVA_SOURCE_DIR) / "tests" / "fixtures" / "regen" / "renamed_modes";

TEST(CarryOver, ARenamedModeKeepsItsReviewThroughTheAliasTable) {
  // An older Japanese workbook names its modes with glosses; the catalogue
  // names them without today (data/failure_modes/mode_aliases.json).
  const DFMEARow open_old = row("R1", "開放（オープン）");
  const DFMEARow short_old = row("R1", "短絡（ショート）");
  const DFMEARow drift_old = row("R1", "抵抗値ずれ（ドリフト）");  // in no table
  DFMEARow open_seen = open_old;
  open_seen.review_status = "Reviewed";
  open_seen.action_taken = "ベンチで確認済み";
  DFMEARow short_seen = short_old;
  short_seen.severity = 8;
  DFMEARow drift_seen = drift_old;
  drift_seen.review_status = "Reviewed";
  const PreviousWorkbook before =
      previous({open_old, short_old, drift_old}, {open_seen, short_seen, drift_seen}, {part("R1")});

  std::vector<DFMEARow> rows = {row("R1", "開放"), row("R1", "短絡"), row("R1", "抵抗値ずれ")};
  const CarryOverReport report =
      carry_over(rows, {part("R1")}, before, ap_stub, testing::source_knowledge().dictionary(),
                 shipped_aliases(), "ja");
  EXPECT_EQ(report.matched_rows, 2);
  EXPECT_EQ(rows[0].failure_mode, "開放");  // the new name shows
  EXPECT_EQ(rows[0].review_status, "Reviewed");
  EXPECT_EQ(rows[0].action_taken, "ベンチで確認済み");
  EXPECT_EQ(rows[1].severity, 8);
  EXPECT_TRUE(logged(report, "R1 / 短絡", "severity"));
  // A renaming the table does not know is stated as removed and new.
  EXPECT_EQ(report.new_rows, 1);
  ASSERT_EQ(report.removed_rows.size(), 1u);
  EXPECT_EQ(report.removed_rows[0].mode, "抵抗値ずれ（ドリフト）");
  EXPECT_EQ(rows[2].review_status, "Unreviewed");
}

TEST(ModeAliases, FormerNamesMapToCurrentOnesAndTheTableIsChecked) {
  // current returns the name unchanged when it is already current or unknown, and loading from a
  // folder without a table gives an empty table instead of throwing.
  const ModeAliases fixture = ModeAliases::load(kRenamedModes);
  EXPECT_EQ(fixture.current("開放（オープン）"), "開放");
  EXPECT_EQ(fixture.current("Open circuit"), "Open");
  EXPECT_EQ(fixture.current("開放"), "開放");  // a current name as it is
  EXPECT_EQ(fixture.current("断線"), "断線");  // unknown: as it is
  EXPECT_EQ(ModeAliases::load(kRenamedModes / "missing").size(), 0u);

  // The shipped table loads and names the modes renamed in the catalogue.
  const ModeAliases shipped = ModeAliases::load(std::filesystem::path(ONDRAVA_SOURCE_DIR) / "data");
  EXPECT_EQ(shipped.current("開放（オープン）"), "開放");
  EXPECT_EQ(shipped.current("出力Low固着"), "出力Lレベル固着");

  // parse refuses a chain where a former name is also a current one, an empty target, a table
  // under the wrong key, and malformed JSON, each with ProcessingError.
  const char* refused[] = {
      R"({"renamed": {"A": "B", "B": "C"}})",  // a former name that is also current
      R"({"renamed": {"A": ""}})",
      R"({"aliases": {}})",
      "{",
  };
  for (const char* text : refused) {
    EXPECT_THROW(ModeAliases::parse(text, "test"), ProcessingError) << text;
  }
}

}  // namespace
}  // namespace ondrava::regen
