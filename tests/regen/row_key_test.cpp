// Row keys: the component reference taken from the focus element, with the
// failure mode; the cell texts of a row and writing them back.
#include "engine/regen/row_key.h"

#include <gtest/gtest.h>

#include "engine/regen/row_fields.h"

namespace ondrava::regen {
namespace {

TEST(RowKeys, ReferenceFromTheFocusElement) {
  const struct {
    const char* focus;
    const char* reference;
  } cases[] = {
      {"R5 (10k)", "R5"}, {"R5", "R5"}, {"  U1A (LM358) ", "U1A"},   {"C3 (100nF 50V)", "C3"},
      {"", ""},           {"   ", ""},  {"J1 (USB (Type-C))", "J1"}, {"R12\n(4k7)", "R12"},
  };
  for (const auto& c : cases) EXPECT_EQ(reference_of_focus(c.focus), c.reference) << c.focus;
}

TEST(RowKeys, OneKeyPerRowAndNoneWithoutReferenceOrMode) {
  DFMEARow row;
  row.focus_element = "R5 (10k)";
  row.failure_mode = " Open circuit ";
  ASSERT_EQ(row_keys(row).size(), 1u);
  EXPECT_EQ(row_keys(row)[0], (RowKey{"R5", "Open circuit"}));
  EXPECT_EQ(key_text(row_keys(row)[0]), "R5 / Open circuit");
  row.failure_mode = "";
  EXPECT_TRUE(row_keys(row).empty());
  row.failure_mode = "Open circuit";
  row.focus_element = " ";
  EXPECT_TRUE(row_keys(row).empty());
}

TEST(RowKeys, AGroupedRowHasAKeyPerMember) {
  const struct {
    const char* focus;
    std::vector<std::string> refs;
  } cases[] = {
      {"C2\u2013C5, C9, C11 (100n)", {"C2", "C3", "C4", "C5", "C9", "C11"}},
      {"C21\u2013C23 (100n), each serving one of U10\u2013U12", {"C21", "C22", "C23"}},
      {"R7, R8", {"R7", "R8"}},
      {"R5 (10k)", {"R5"}},
      {"U1A (LM358)", {"U1A"}},
  };
  for (const auto& c : cases) EXPECT_EQ(references_of_focus(c.focus), c.refs) << c.focus;

  DFMEARow row;
  row.focus_element = "C2\u2013C3 (100n)";
  row.failure_mode = "Short circuit";
  EXPECT_EQ(row_keys(row).size(), 2u);
  row.references = {"C7", "C8", "C9"};  // the generated row's list wins over its text
  ASSERT_EQ(row_keys(row).size(), 3u);
  EXPECT_EQ(row_keys(row)[2], (RowKey{"C9", "Short circuit"}));
}

TEST(RowFields, CellTextsWriteBack) {
  const struct {
    const char* field;
    const char* text;
    bool accepted;
    const char* read_back;
  } cases[] = {
      {"severity", "9", true, "9"},
      {"severity", "7.0", true, "7"},
      {"severity", " 8 ", true, "8"},
      {"severity", "11", false, "1"},
      {"severity", "high", false, "1"},
      {"revised_severity", "", true, ""},
      {"revised_severity", "4", true, "4"},
      {"revised_ap", "L", true, "L"},
      {"failure_effect_end", "The user sees no light", true, "The user sees no light"},
      {"review_status", "Reviewed", true, "Reviewed"},
      {"no_such_field", "x", false, ""},
  };
  for (const auto& c : cases) {
    DFMEARow row;
    EXPECT_EQ(set_field_text(row, c.field, c.text), c.accepted) << c.field << " " << c.text;
    EXPECT_EQ(cell_text(row, c.field), c.read_back) << c.field << " " << c.text;
  }
}

TEST(RowFields, SameValueWrittenTwoWaysComparesEqual) {
  EXPECT_EQ(normalized_cell("7.0"), normalized_cell("7"));
  EXPECT_EQ(normalized_cell(" a\r\nb "), "a\nb");
  EXPECT_NE(normalized_cell("7.5"), normalized_cell("7"));
  EXPECT_EQ(normalized_cell("1.0.0"), "1.0.0");
}

}  // namespace
}  // namespace ondrava::regen
