#include "engine/lint/ap_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/exceptions.h"
#include "lint/lint_support.h"

namespace ondrava::lint {
namespace {

using testing::TempDir;

TEST(LintApTable, HoldsEveryTripleOfTheHandbookTable) {
  const APTable& t = testing::shipped_catalog().ap_table();
  EXPECT_EQ(t.size(), 1000u);
  struct Case {
    int s, o, d;
    char ap;
  };
  // Corners and band edges of the AIAG & VDA DFMEA table.
  const Case cases[] = {
      {10, 10, 10, 'H'}, {9, 4, 1, 'M'},  {9, 2, 5, 'M'},   {9, 2, 4, 'L'}, {10, 1, 10, 'L'},
      {8, 6, 1, 'M'},    {7, 4, 7, 'H'},  {7, 2, 7, 'M'},   {6, 8, 5, 'H'}, {6, 8, 4, 'M'},
      {4, 6, 2, 'M'},    {4, 6, 1, 'L'},  {5, 4, 7, 'M'},   {5, 4, 6, 'L'}, {3, 8, 5, 'M'},
      {2, 8, 4, 'L'},    {3, 7, 10, 'L'}, {1, 10, 10, 'L'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.lookup(c.s, c.o, c.d), c.ap) << c.s << "/" << c.o << "/" << c.d;
  }
  EXPECT_FALSE(t.lookup(0, 5, 5).has_value());
  EXPECT_FALSE(t.lookup(5, 5, 11).has_value());
}

// The linter reads the AP table of the catalogue's own data folder: the file
// the generator's catalogue and the workbook's AP sheet read too.
TEST(LintApTable, AgreesWithTheCatalogueTable) {
  const char* data = std::getenv("ONDRAVA_DATA_DIR");
  std::filesystem::path catalogue =
      std::filesystem::path(data ? data : "data") / "ap_matrix" / "ap_table.json";
  if (!std::filesystem::exists(catalogue)) GTEST_SKIP() << "no catalogue AP table yet";
  EXPECT_EQ(std::filesystem::weakly_canonical(testing::shipped_catalog().folder()),
            std::filesystem::weakly_canonical(catalogue.parent_path().parent_path()));
  APTable other = load_ap_table(catalogue);
  const APTable& mine = testing::shipped_catalog().ap_table();
  EXPECT_EQ(other.size(), 1000u);
  for (int s = 1; s <= 10; ++s) {
    for (int o = 1; o <= 10; ++o) {
      for (int d = 1; d <= 10; ++d) {
        EXPECT_EQ(mine.lookup(s, o, d), other.lookup(s, o, d)) << s << "/" << o << "/" << d;
      }
    }
  }
}

TEST(LintApTable, LaterEntriesReplaceAndBadFilesFail) {
  TempDir dir("ap");
  auto p = dir.write("t.json",
                     R"([{"severity":1,"occurrence":1,"detection":1,"action_priority":"L"},
                         {"severity":1,"occurrence":1,"detection":1,"action_priority":"H"}])");
  APTable t = load_ap_table(p);
  EXPECT_EQ(t.size(), 1u);
  EXPECT_EQ(t.lookup(1, 1, 1), 'H');
  EXPECT_THROW(load_ap_table(dir.path() / "none.json"), FileNotFoundError);
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"{}", "expected a JSON array"},
      {"[1]", "entry 0 is not an object"},
      {R"([{"severity":11,"occurrence":1,"detection":1,"action_priority":"L"}])",
       "entry 0 needs 'severity' as a whole number 1-10"},
      {R"([{"severity":1,"occurrence":1,"detection":1,"action_priority":"X"}])",
       "entry 0 needs 'action_priority' \"H\", \"M\" or \"L\""},
  };
  for (const Case& c : cases) {
    auto bad = dir.write("bad.json", c.text);
    try {
      load_ap_table(bad);
      ADD_FAILURE() << c.text;
    } catch (const FileReadError& e) {
      EXPECT_EQ(std::string(e.what()), "Invalid AP table " + bad.string() + ": " + c.error);
    }
  }
}

}  // namespace
}  // namespace ondrava::lint
