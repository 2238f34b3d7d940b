// What a "required column not found" message may show of a file's first line.
#include "engine/parser/column_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrava {
namespace {

TEST(ColumnList, ShowsAFewShortNamesOfATableOnly) {
  std::vector<std::string> many;
  for (int i = 1; i <= 25; ++i) many.push_back("C" + std::to_string(i));
  std::string twenty;
  for (int i = 1; i <= 20; ++i)
    twenty += std::string(i > 1 ? ", " : "") + "'C" + std::to_string(i) + "'";
  const struct {
    std::string name;
    std::vector<std::string> header;
    std::string text;
  } cases[] = {
      {"two columns", {"Part", "Qty"}, "Available columns: ['Part', 'Qty']"},
      // A settings or key file read as a table has no separator: nothing of it is echoed.
      {"one cell",
       {"API_KEY=sk-live-0123456789"},
       "The first line has no column separator (is this a CSV file?)"},
      {"no line at all", {}, "The first line has no column separator (is this a CSV file?)"},
      {"long names are cut",
       {std::string(50, 'x'), "ä" + std::string(45, 'y')},
       "Available columns: ['" + std::string(40, 'x') + "\xE2\x80\xA6', 'ä" + std::string(39, 'y') +
           "\xE2\x80\xA6']"},
      {"line breaks", {"a\nb", "c"}, "Available columns: ['a b', 'c']"},
      {"at most twenty", many, "Available columns: [" + twenty + "] (and 5 more)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(available_columns_text(c.header), c.text) << c.name;
  }
}

}  // namespace
}  // namespace ondrava
