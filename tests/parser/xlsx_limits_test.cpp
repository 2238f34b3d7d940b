// The workbook reader refuses oversized sheets from their raw text, before it
// builds the XML tree that would cost a hundred bytes per element. (How cheap
// the refusal is shows in the xlsx fuzz target under -rss_limit_mb, not here.)
#include <zip.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/parser/xlsx_reader.h"

namespace ondrava {
namespace {

// The parts stored (not compressed) in a zip archive, in memory.
std::string zip_parts(const std::vector<std::pair<std::string, std::string>>& parts) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_source_keep(src);
  zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  for (const auto& [name, data] : parts) {
    zip_source_t* s = zip_source_buffer(za, data.data(), data.size(), 0);
    zip_int64_t idx = zip_file_add(za, name.c_str(), s, ZIP_FL_OVERWRITE);
    zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
  }
  std::string out;
  if (zip_close(za) == 0 && zip_source_open(src) == 0) {
    zip_source_seek(src, 0, SEEK_END);
    out.resize(static_cast<std::size_t>(zip_source_tell(src)));
    zip_source_seek(src, 0, SEEK_SET);
    zip_source_read(src, out.data(), out.size());
    zip_source_close(src);
  }
  zip_source_free(src);
  zip_error_fini(&err);
  return out;
}

std::string workbook_with_sheet(const std::string& sheet_data) {
  return zip_parts({
      {"xl/workbook.xml",
       R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
       R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
       R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
       R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
       R"(relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
      {"xl/worksheets/sheet1.xml",
       R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
       "<sheetData>" +
           sheet_data + "</sheetData></worksheet>"},
  });
}

std::string repeated(const std::string& text, std::size_t n) {
  std::string out;
  out.reserve(text.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += text;
  return out;
}

// The error text of reading the first sheet, or "" when it was read.
std::string read_error(const std::string& sheet_data, const XlsxLimits& limits) {
  try {
    XlsxWorkbook wb = XlsxWorkbook::from_bytes(workbook_with_sheet(sheet_data), limits);
    (void)wb.read_sheet(0);
  } catch (const XlsxError& e) {
    return e.what();
  }
  return "";
}

TEST(XlsxLimits, ElementsAreCountedOnTheRawText) {
  const struct {
    const char* xml;
    const char* name;
    std::size_t count;
  } cases[] = {
      {"<a><b/><c x='1'/></a>", "", 3},
      {"<?xml version='1.0'?><!-- c --><a></a>", "", 1},
      {"<row><c/><c r='A1'><v>1</v></c><x:c/><cc/></row>", "c", 3},
      {"<c\t/><c\n/><c>", "c", 3},
      {"", "", 0},
      {"<", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_xml_elements(c.xml, 100, c.name), c.count) << c.xml;
  }
  // Counting stops once past the limit.
  EXPECT_EQ(count_xml_elements(repeated("<c/>", 1000), 10, "c"), 11u);
}

TEST(XlsxLimits, OversizedSheetsAreRefusedBeforeTheTreeIsBuilt) {
  XlsxLimits limits;
  limits.max_cells = 1000;
  const std::size_t elements = max_xml_elements(limits);
  EXPECT_EQ(elements, 1'004'000u);
  const struct {
    std::string name;
    std::string sheet_data;
    std::string error;
  } cases[] = {
      {"cells at the limit", "<row>" + repeated("<c/>", 1000) + "</row>", ""},
      {"empty cells past the limit", "<row>" + repeated("<c/>", 1001) + "</row>",
       "Sheet 'S' has more than 1000 cells"},
      {"prefixed cells past the limit", "<row>" + repeated("<x:c/>", 1001) + "</row>",
       "Sheet 'S' has more than 1000 cells"},
      {"empty rows past the element limit", repeated("<row/>", elements + 1),
       "Part too large: xl/worksheets/sheet1.xml holds more than 1004000 XML elements"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_error(c.sheet_data, limits), c.error);
  }
}

}  // namespace
}  // namespace ondrava
