// The Type B BOM reader over the shapes other EDA tools write: one small
// board (an LDO, two capacitors, a LED, a resistor, a connector) exported as
// each tool lays its BOM out, title blocks and all. Fixtures in
// tests/fixtures/bom/ (the workbooks by make_workbooks.py there).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/parser/bom_csv_parser.h"
#include "engine/text.h"

namespace fs = std::filesystem;

namespace ondrava {
namespace {

using Strings = std::vector<std::string>;

fs::path fixture(const std::string& name) {
  return fs::path(ONDRAVA_SOURCE_DIR) / "tests/fixtures/bom" / name;
}

Strings refs(const BOMParseResult& r) {
  Strings out;
  for (const auto& c : r.components) out.push_back(c.reference);
  return out;
}

const BOMComponent* find(const BOMParseResult& r, const std::string& ref) {
  for (const auto& c : r.components) {
    if (c.reference == ref) return &c;
  }
  return nullptr;
}

TEST(BomFormats, EachToolsLayoutIsRead) {
  const struct {
    const char* file;
    const char* delimiter;
    Strings refs;
    const char* reference_header;
    const char* u1_value;
    const char* u1_footprint;
  } cases[] = {
      // Report Manager workbook: title block above the header on row 5.
      {"altium_bom.xlsx",
       "",
       {"C1", "C2", "D1", "J1", "R1", "U1"},
       "Designator",
       "LM1117-3.3",
       "SOT223"},
      // The same workbook saved under an .xls name: read by content.
      {"altium_bom_xlsx_named.xls",
       "",
       {"C1", "C2", "D1", "J1", "R1", "U1"},
       "Designator",
       "LM1117-3.3",
       "SOT223"},
      // OrCAD Capture's report: tab-separated below a title block, a row of
      // underscores, "Part" beside "Reference" is the value, and the
      // reference list of row 4 goes on in the next line.
      {"orcad_capture.BOM",
       "\t",
       {"C1", "C2", "D1", "J1", "R1", "R2", "R3", "R4", "R5", "R6", "U1"},
       "Reference",
       "LM1117-3.3",
       ""},
      // Eagle's partlist: columns aligned by blanks, empty values in D1 and J1.
      {"eagle_partlist.txt", " ", {"C1", "C2", "D1", "J1", "R1", "U1"}, "Part", "LM1117", "SOT223"},
      // Eagle / Fusion bom.ulp: ';'-separated, grouped "Parts".
      {"fusion_bom.csv", ";", {"C1", "C2", "D1", "R1", "U1"}, "Parts", "LM1117", "SOT223"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    BOMParseResult r = parse_bom_csv(fixture(c.file));
    EXPECT_TRUE(r.errors.empty()) << join(r.errors, "; ");
    EXPECT_EQ(r.detected_delimiter, c.delimiter);
    Strings got = refs(r);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.refs);
    EXPECT_EQ(r.detected_columns.get("reference"), c.reference_header);
    const BOMComponent* u1 = find(r, "U1");
    ASSERT_NE(u1, nullptr);
    EXPECT_EQ(u1->value, c.u1_value);
    EXPECT_EQ(u1->footprint, c.u1_footprint);
    EXPECT_GT(r.parse_quality, 0.5);
  }
}

TEST(BomFormats, FieldsFollowTheirColumns) {
  auto orcad = parse_bom_csv(fixture("orcad_capture.BOM"));
  ASSERT_NE(find(orcad, "R6"), nullptr);
  EXPECT_EQ(find(orcad, "R6")->value, "1k");  // from the row the list started in
  EXPECT_EQ(find(orcad, "R6")->category, "Resistor");
  auto eagle = parse_bom_csv(fixture("eagle_partlist.txt"));
  ASSERT_NE(find(eagle, "D1"), nullptr);
  EXPECT_EQ(find(eagle, "D1")->value, "");
  EXPECT_EQ(find(eagle, "D1")->footprint, "LED3MM");
  auto fusion = parse_bom_csv(fixture("fusion_bom.csv"));
  ASSERT_NE(find(fusion, "R1"), nullptr);
  EXPECT_EQ(find(fusion, "R1")->mpn, "RC0603FR-071KL");
  EXPECT_EQ(find(fusion, "R1")->manufacturer, "Yageo");
  auto altium = parse_bom_csv(fixture("altium_bom.xlsx"));
  ASSERT_NE(find(altium, "C2"), nullptr);
  EXPECT_EQ(find(altium, "C2")->value, "10u");
  EXPECT_EQ(find(altium, "C2")->description, "Capacitor");
}

TEST(BomFormats, HeaderSearch) {
  const struct {
    const char* text;
    Strings refs;
  } cases[] = {
      // Below the first line, a line that says "Part" alone is not a header.
      {"Board X\nPart\nRef,Value\nR1,1k\n", {"R1"}},
      // The first line is the header when it names a reference column.
      {"Designator\nR1\n", {"R1"}},
      // Required-field stars and doubled blanks in headers.
      {"*Designator,*Mfg  Part #\nR1,RC0603\n", {"R1"}},
      // Rows of dashes under the header are not parts.
      {"Ref;Value\n----;-----\nC1;1u\n", {"C1"}},
      // Header found after the 30 first rows is not looked for.
      {"x\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx\n"
       "Ref,Value\nR1,1k\n",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(refs(parse_bom_csv_text(c.text)), c.refs);
  }
  auto none = parse_bom_csv_text("Bill of Materials\nItem Count\n1 2\n");
  ASSERT_EQ(none.errors.size(), 1u);
  EXPECT_EQ(none.errors[0],
            "Required column 'Reference' not found. The first line has no column separator (is "
            "this a CSV file?)");
}

TEST(BomFormats, BinaryFilesAreRefusedByWhatTheyAre) {
  auto legacy = parse_bom_csv(fixture("legacy_binary.xls"));
  ASSERT_EQ(legacy.errors.size(), 1u);
  EXPECT_EQ(legacy.errors[0],
            "Unsupported BOM format: looks like a binary Office document (Excel 97-2003 .xls?); "
            "supported: CSV, TSV, semicolon-separated text, xlsx workbooks and column-aligned "
            "text reports");
  auto broken = parse_bom_bytes(std::string("PK\x03\x04not a zip", 14));
  ASSERT_EQ(broken.errors.size(), 1u);
  EXPECT_TRUE(broken.errors[0].starts_with("Cannot read the BOM workbook: ")) << broken.errors[0];
  EXPECT_EQ(broken.parse_quality, 0.0);
}

}  // namespace
}  // namespace ondrava
