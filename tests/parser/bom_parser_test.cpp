/*
 * Exercises the Type A reader in bom_parser, which returns one BomEntry per data row without
 * expanding references. Instead of collecting errors, it throws BomParseError or
 * FileNotFoundError. The tests cover alias mapping into fixed fields, leftover columns in
 * extra_fields, quantity parsing, dropped rows, error messages, dispatch by file extension and
 * reading a workbook's active sheet.
 */
#include "engine/parser/bom_parser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/exceptions.h"

namespace fs = std::filesystem;

namespace ondrava::bom_parser {
namespace {

// Turns the two expected exception types into text and prefixes the file-not-found case so tests
// can tell them apart; any other exception escapes and fails the test.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const BomParseError& e) {
    return e.what();
  } catch (const FileNotFoundError& e) {
    return std::string("FileNotFound: ") + e.what();
  }
  return "<no error>";
}

fs::path temp_file(const std::string& name, const std::string& content) {
  fs::path dir = fs::temp_directory_path() / "ondrava_bom_parser_test";
  fs::create_directories(dir);
  // Binary mode writes content byte for byte; every file shares one directory, so names must
  // differ across tests.
  std::ofstream(dir / name, std::ios::binary) << content;
  return dir / name;
}

TEST(BomParser, CsvRowWithExtraFields) {
  auto entries = parse_bom_csv_text("Ref,Value,Footprint,Qty,Datasheet\nR1,10k,0603,2,x.pdf\n");
  ASSERT_EQ(entries.size(), 1u);
  const BomEntry& e = entries[0];
  EXPECT_EQ(e.reference, "R1");
  EXPECT_EQ(e.value, "10k");
  EXPECT_EQ(e.footprint, "0603");
  EXPECT_EQ(e.quantity, 2);
  // A header with no alias lands in extra_fields, keyed by its original text.
  EXPECT_EQ(e.extra_fields, (OrderedMap<std::string, std::string>{{"Datasheet", "x.pdf"}}));
}

TEST(BomParser, AliasesDifferFromTypeB) {
  auto entries = parse_bom_csv_text(
      "Designator,Comment,MFR Part,Make,Part,Part\n\"R1, R2\",thick film,RC0603,Yageo,a,b\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].reference, "R1, R2");  // no expansion
  EXPECT_EQ(entries[0].description, "thick film");
  EXPECT_EQ(entries[0].part_number, "RC0603");
  EXPECT_EQ(entries[0].manufacturer, "Yageo");
  // "part" is no reference alias here; the later column of one header wins.
  EXPECT_EQ(entries[0].extra_fields.get("Part"), "b");
}

TEST(BomParser, Quantities) {
  const struct {
    const char* cell;
    int quantity;
  } cases[] = {{"2.7", 2}, {"3", 3},   {"two", 1},  {"", 1},   {"-1.5", -1},
               {"inf", 1}, {"nan", 1}, {"1e12", 1}, {" 4 ", 4}};
  for (const auto& c : cases) {
    // The cell is quoted so its surrounding blanks reach the quantity parser.
    auto e = parse_bom_csv_text(std::string("Ref,Qty\nR1,\"") + c.cell + "\"\n");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].quantity, c.quantity) << c.cell;
  }
}

TEST(BomParser, EmptyReferencesAndBlankRowsAreDropped) {
  // The empty-reference row, the empty line and the blank-only " , " row are all dropped, leaving
  // only R2.
  auto entries = parse_bom_csv_text("Ref,Value\n,1k\n\n , \nR2,2k\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].reference, "R2");
}

TEST(BomParser, Errors) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"Ref;Value\nR1;1k\n",
       "Required column 'Reference' not found. The first line has no column separator (is this a "
       "CSV file?)"},
      {"Ref,Value\n", "BOM CSV must have at least a header row and one data row"},
      {"", "BOM CSV must have at least a header row and one data row"},
      {" Val , Qty\n1k,2\n",
       "Required column 'Reference' not found. Available columns: [' Val ', ' Qty']"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of([&] { parse_bom_csv_text(c.text); }), c.error) << c.text;
  }
}

TEST(BomParser, DispatchByExtension) {
  // Dispatch goes by extension, ignoring case, so ".CSV" is read. ".xls" goes to the workbook
  // reader, which rejects content that is not a zip.
  auto txt = temp_file("bom.txt", "Ref\nR1\n");
  EXPECT_EQ(error_of([&] { parse_bom(txt); }), "Unsupported file format: .txt");
  auto csv = temp_file("BOM.CSV", "Ref\nR1\n");
  EXPECT_EQ(parse_bom(csv).size(), 1u);
  auto xls = temp_file("old.xls", "\xD0\xCF\x11\xE0 not a zip");
  EXPECT_EQ(error_of([&] { parse_bom(xls); }),
            "Failed to open XLSX file: File is not a zip file (Not a zip archive)");
  auto missing = fs::temp_directory_path() / "ondrava_bom_parser_test" / "none.csv";
  EXPECT_EQ(error_of([&] { parse_bom(missing); }),
            "FileNotFound: File not found: " + missing.string());
}

TEST(BomParser, WorkbookActiveSheet) {
  fs::path wb = fs::path(ONDRAVA_SOURCE_DIR) / "tests/fixtures/xlsx/bom.xlsx";
  auto entries = parse_bom(wb);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].reference, "R1");
  // Number cells serve as numbers for quantity and as their text form for value, as "1e-07" below
  // shows.
  EXPECT_EQ(entries[0].quantity, 4);  // the number 4
  EXPECT_EQ(entries[0].part_number, "RC0603FR-0710KL");
  EXPECT_EQ(entries[0].extra_fields.get("Datasheet"), "r.pdf");
  EXPECT_EQ(entries[1].reference, "C1");
  EXPECT_EQ(entries[1].value, "1e-07");  // a number cell's text form
  EXPECT_EQ(entries[1].quantity, 2);
  EXPECT_EQ(entries[2].reference, "U1");
  EXPECT_EQ(entries[2].quantity, 1);
  fs::path basic = fs::path(ONDRAVA_SOURCE_DIR) / "tests/fixtures/xlsx/basic.xlsx";
  // Its active sheet "Data" has no reference column; row 1 spans the 27 used columns.
  std::string expected =
      "Required column 'Reference' not found. Available columns: ['Name', 'Qty', 'Price', "
      "'Flag', 'When', 'Sum'";
  // At most twenty names are listed.
  for (int i = 0; i < 14; ++i) expected += ", ''";
  EXPECT_EQ(error_of([&] { parse_bom_xlsx(basic); }), expected + "] (and 7 more)");
}

}  // namespace
}  // namespace ondrava::bom_parser
