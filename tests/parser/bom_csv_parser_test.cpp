/*
 * Exercises the Type B BOM reader: column mapping through alias tables, delimiter sniffing,
 * reference-prefix categories, reference-range expansion, and the full text and file paths through
 * parse_bom_csv_text and parse_bom_csv. Each call yields a BOMParseResult whose components,
 * errors, warnings, detected columns and parse_quality are checked. Problems in the data come back
 * as errors or warnings inside that result, while a missing file is thrown as FileNotFoundError.
 * Row numbers in messages count the header as row 1.
 */
#include "engine/parser/bom_csv_parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/exceptions.h"
#include "engine/parser/column_aliases.h"

namespace fs = std::filesystem;

namespace ondrava {
namespace {

using Strings = std::vector<std::string>;

// Keeps result order, so tests see both the expansion order and which duplicates were dropped.
Strings refs(const BOMParseResult& r) {
  Strings out;
  for (const auto& c : r.components) out.push_back(c.reference);
  return out;
}

TEST(ColumnAliases, MappingTakesFirstFreeCanonicalInTableOrder) {
  // Headers are trimmed before matching, so " Ref " maps and is reported as "Ref". Once column 0
  // takes "reference", "Designator" finds no free canonical name and lands in unmapped.
  ColumnMap m = build_column_map({" Ref ", "Designator", "Comment", "Type", "Qty", "", "Odd"},
                                 bom_column_aliases());
  EXPECT_EQ(m.indices.get("reference"), 0u);
  EXPECT_EQ(m.detected.get("reference"), "Ref");
  EXPECT_EQ(m.indices.get("value"), 2u);  // "comment" is a value alias for Type B
  EXPECT_EQ(m.indices.get("category"), 3u);
  EXPECT_EQ(m.indices.get("quantity"), 4u);
  // The unmapped list comes out sorted rather than in column order, and it keeps the empty header.
  EXPECT_EQ(m.unmapped, (Strings{"", "Designator", "Odd"}));
  // "type" is a pin-type alias in the netlist table.
  ColumnMap n = build_column_map({"Net", "Type"}, netlist_column_aliases());
  // The same header text maps through whichever table is passed: "Type" is category for a BOM but
  // pin_type for a netlist.
  EXPECT_EQ(n.indices.get("pin_type"), 1u);
  // A repeated header text that was mapped once is not reported as unmapped.
  ColumnMap d = build_column_map({"Ref", "Ref"}, bom_column_aliases());
  EXPECT_TRUE(d.unmapped.empty());
}

TEST(ColumnAliases, DelimiterFromFirstLineOnly) {
  // Only the first line is counted; it has two semicolons and no comma, so ';' wins despite the
  // comma below.
  EXPECT_EQ(detect_delimiter("Part;Comment;Package\nR1,x"), ';');
  // One comma and one tab tie and the tab is expected; the quoted case below likewise expects ';'
  // over ','. Empty text falls back to ','.
  EXPECT_EQ(detect_delimiter("A,B\tC\n"), '\t');
  EXPECT_EQ(detect_delimiter("\"a;b\",c\n"), ';');  // quoting is not considered
  EXPECT_EQ(detect_delimiter("a,b\nc;d\te"), ',');
  EXPECT_EQ(detect_delimiter(""), ',');
}

TEST(ColumnAliases, CategoryFromReferencePrefix) {
  const struct {
    const char* ref;
    const char* category;
  } cases[] = {{"R1", "Resistor"}, {"LED3", "LED"},     {"fb2", "Ferrite Bead"},
               {"TP1", "Unknown"}, {"R1A", "Unknown"},  {"", "Unknown"},
               {"SW10", "Switch"}, {"P2", "Connector"}, {"U", "IC"}};
  // Only leading letters followed by digits count, so "R1A" is Unknown. A bare "U" still gives IC,
  // and case is ignored ("fb2").
  for (const auto& c : cases) EXPECT_EQ(infer_category(c.ref, "10k"), c.category) << c.ref;
}

TEST(BomCsvParser, ReferenceExpansion) {
  const struct {
    const char* cell;
    Strings refs;
  } cases[] = {
      {"R1,R2-R4", {"R1", "R2", "R3", "R4"}},
      {"R3-R1", {}},
      {"R1-C3", {"R1-C3"}},
      {"R01-R03", {"R1", "R2", "R3"}},
      {"R1-3", {"R1", "R2", "R3"}},
      {"-R5", {"-R5"}},
      {"R10, R2", {"R10", "R2"}},
      {"R1 R2", {"R1 R2"}},
      {"C1 - C4", {"C1", "C2", "C3", "C4"}},  // hand-made lists put blanks around the dash
      {"C5 - C6 ", {"C5", "C6"}},
      {"C1 -", {"C1 -"}},
      {"R1-R2x", {"R1", "R2"}},  // the rest after the second number is ignored
      {"R2,R1,R2", {"R1", "R2"}},
      {" , ,", {}},
  };
  // A descending range gives nothing, and a mixed-prefix or malformed one stays literal. Leading
  // zeros drop, "R1-3" borrows the prefix, and blanks are allowed only around the dash. The output
  // is deduplicated and sorted as strings ("R10" before "R2").
  for (const auto& c : cases) EXPECT_EQ(expand_references(c.cell), c.refs) << c.cell;
}

TEST(BomCsvParser, HugeRangesAreNotExpanded) {
  Strings too_large;
  // The optional out-list receives each range left unexpanded. R1-R10000 is exactly 10000
  // references and still expands, so the limit is inclusive.
  EXPECT_EQ(expand_references("R1-R999999999", &too_large), Strings{"R1-R999999999"});
  EXPECT_EQ(too_large, Strings{"R1-R999999999"});
  EXPECT_EQ(expand_references("R1-R10000").size(), 10000u);
  // A number too large for an integer is refused the same way: the cell stays one literal
  // reference and a warning names row 2.
  auto r = parse_bom_csv_text("Ref,Value\nR1-R99999999999999999999999,1k\n");
  EXPECT_EQ(refs(r), Strings{"R1-R99999999999999999999999"});
  EXPECT_EQ(r.warnings[0],
            "Row 2: Range 'R1-R99999999999999999999999' not expanded (more than 10000 "
            "references)");
}

TEST(BomCsvParser, ReadsComponentsWithInferredCategories) {
  auto r = parse_bom_csv_text(
      "Reference,Value,Footprint,MPN,Manufacturer,Description\n"
      "\"R1,R2\",10k,0603,RC0603,Yageo,res\n"
      "U1,LM1117,SOT-223,LM1117IMP,TI,ldo\n");
  EXPECT_TRUE(r.errors.empty());
  EXPECT_TRUE(r.warnings.empty());
  ASSERT_EQ(refs(r), (Strings{"R1", "R2", "U1"}));
  // Field order is reference, value, footprint, manufacturer, mpn, category, description; "IC" is
  // inferred from the U prefix because no category column exists.
  EXPECT_EQ(r.components[2],
            (BOMComponent{"U1", "LM1117", "SOT-223", "TI", "LM1117IMP", "IC", "ldo"}));
  EXPECT_EQ(r.detected_delimiter, ",");
  EXPECT_EQ(r.detected_columns.get("mpn"), "MPN");
  EXPECT_DOUBLE_EQ(r.parse_quality, 1.5);  // three components from two rows
}

TEST(BomCsvParser, CategoryColumnWins) {
  // A non-empty category cell is used as given; the empty cell in row 3 falls back to prefix
  // inference.
  auto r = parse_bom_csv_text("Ref,Value,Type\nR1,1k,Thermistor\nR2,2k,\n");
  EXPECT_EQ(r.components[0].category, "Thermistor");
  EXPECT_EQ(r.components[1].category, "Resistor");
}

TEST(BomCsvParser, SemicolonAndTabFiles) {
  auto r = parse_bom_csv_text("Part;Comment;Package\nR1;10k;0603\n");
  EXPECT_EQ(r.detected_delimiter, ";");
  EXPECT_EQ(r.detected_columns.get("reference"), "Part");
  EXPECT_EQ(r.detected_columns.get("value"), "Comment");
  EXPECT_EQ(r.detected_columns.get("footprint"), "Package");
  // The first line has two tabs and one comma, so tab is chosen and "Note, with comma" stays one
  // column.
  auto t = parse_bom_csv_text("Ref\tValue\tNote, with comma\nR1\t10k\tx\n");
  EXPECT_EQ(t.detected_delimiter, "\t");
  ASSERT_EQ(t.components.size(), 1u);
  EXPECT_EQ(t.components[0].value, "10k");
}

TEST(BomCsvParser, DuplicatesAreErrors) {
  // The first R5 is kept; the second is rejected as an error, not a warning.
  auto r = parse_bom_csv_text("Ref,Value\nR5,1k\nR5,2k\n");
  EXPECT_EQ(r.errors, Strings{"Row 3: Duplicate reference 'R5'"});
  EXPECT_EQ(refs(r), Strings{"R5"});
}

TEST(BomCsvParser, SkippedRowsAndQuality) {
  // Two rows: one valid with an empty value, one without a reference.
  auto r = parse_bom_csv_text(
      "Ref,Value,Footprint,MPN,Manufacturer\n"
      "R1,,0603,X,Y\n"
      ",,0603,X,Y\n"
      ",,,,\n");
  // Only row 3 is warned about; the all-empty row 4 is dropped silently.
  EXPECT_EQ(r.warnings, Strings{"Row 3: Skipped (empty reference and value)"});
  EXPECT_NEAR(r.parse_quality, 0.2, 1e-12);
  auto v = parse_bom_csv_text("Ref,Value\n,10k\n");
  EXPECT_EQ(v.warnings[0], "Row 2: Skipped (empty reference)");
  // The missing-columns warning follows the row warnings and names manufacturer, mpn, footprint in
  // that order.
  EXPECT_EQ(v.warnings[1],
            "Missing columns: manufacturer, mpn, footprint (parser quality may be reduced)");
  EXPECT_EQ(v.parse_quality, 0.0);
}

TEST(BomCsvParser, QualityScores) {
  const struct {
    const char* text;
    double quality;
  } cases[] = {
      // A range row gives four components: not capped at 1.
      {"Ref,Value,Footprint,MPN,Manufacturer\nC1-C4,100n,0402,X,Y\n", 4.0},
      // All key columns missing: 0.15.
      {"Ref,Value\nR1,1k\n", 0.85},
      // One key column missing: 0.05.
      {"Ref,Value,Footprint,MPN\nR1,1k,0603,X\n", 1.0 - 0.05},
      // More unmapped than mapped columns: 0.2 more.
      {"Ref,Value,Footprint,MPN,Manufacturer,a,b,c,d,e,f\nR1,1k,0603,X,Y,,,,,,\n", 0.8},
      // Penalties never push the score below 0.
      {"Ref,a,b,c\nR1,,,\n", 1.0 - 0.15 - 0.3 - 0.2},
      {"Ref,a,b,c\nR1,,,\n,x,,\n", 0.0},
      // Header only: nothing counted, no error.
      {"Ref,Value\n", 0.0},
  };
  // The score is components per data row minus column penalties, clamped at 0. In the second
  // "Ref,a,b,c" case, one component over two rows gives 0.5; less 0.65 of penalties, that is
  // -0.15, which clamps to 0.
  for (const auto& c : cases) {
    auto r = parse_bom_csv_text(c.text);
    EXPECT_NEAR(r.parse_quality, c.quality, 1e-12) << c.text;
    EXPECT_TRUE(r.errors.empty()) << c.text;
  }
}

TEST(BomCsvParser, GivingUp) {
  auto blank = parse_bom_csv_text("  \n\t \n");
  // Whitespace-only text counts as empty, yet the default ',' delimiter is still reported.
  EXPECT_EQ(blank.errors, Strings{"Empty CSV content"});
  EXPECT_EQ(blank.parse_quality, 0.0);
  EXPECT_EQ(blank.detected_delimiter, ",");
  auto noref = parse_bom_csv_text(" Value ,Qty\n10k,1\n");
  EXPECT_EQ(
      noref.errors,
      Strings{"Required column 'Reference' not found. Available columns: [' Value ', 'Qty']"});
  EXPECT_EQ(noref.parse_quality, 0.0);
  EXPECT_TRUE(noref.components.empty());
  // 20000 commas make 20001 fields in record 2, above the 16384-field limit, so the whole parse
  // fails and no components are kept.
  std::string wide = "Ref\nR1" + std::string(20000, ',') + "\n";
  auto w = parse_bom_csv_text(wide);
  EXPECT_EQ(w.errors, Strings{"CSV parsing error: record 2 has more than 16384 fields"});
  EXPECT_TRUE(w.components.empty());
}

TEST(BomCsvParser, FilesDecodeLatin1AndDropTheByteOrderMark) {
  fs::path dir = fs::temp_directory_path() / "ondrava_bom_csv_test";
  fs::create_directories(dir);
  // The value ends in a byte that is not valid UTF-8 on its own. It comes back as a two-byte UTF-8
  // sequence, showing the file was decoded as Latin-1.
  std::ofstream(dir / "latin1.csv", std::ios::binary) << "Ref,Value\nR1,2k\xBD\n";
  auto r = parse_bom_csv(dir / "latin1.csv");
  ASSERT_EQ(r.components.size(), 1u);
  EXPECT_EQ(r.components[0].value, "2k\xC2\xBD");
  // With the byte order mark dropped, the first header reads exactly "Ref" and maps to reference.
  std::ofstream(dir / "bom.csv", std::ios::binary) << "\xEF\xBB\xBFRef,Value\nR1,1k\n";
  EXPECT_EQ(parse_bom_csv(dir / "bom.csv").detected_columns.get("reference"), "Ref");
  try {
    // A missing path throws, whereas a directory path below returns an error in the result.
    parse_bom_csv(dir / "missing.csv");
    FAIL() << "no error";
  } catch (const FileNotFoundError& e) {
    EXPECT_EQ(std::string(e.what()), "File not found: " + (dir / "missing.csv").string());
  }
  auto d = parse_bom_csv(dir);
  EXPECT_EQ(d.errors, Strings{"Is a directory: " + dir.string()});
}

}  // namespace
}  // namespace ondrava
