#include "engine/excel/excel_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/exceptions.h"
#include "engine/i18n/locale.h"
#include "engine/text.h"
#include "excel/sample_document.h"
#include "excel/workbook_fixture.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;
using testing_support::folder_listing;
using testing_support::sample_document;

class ExcelWriter : public ::testing::Test {
 protected:
  fs::path dir_ = testing_support::fresh_test_dir();
};

TEST_F(ExcelWriter, UnknownLanguageFailsBeforeAnythingIsWritten) {
  try {
    write_dfmea_excel(sample_document(), dir_ / "x.xlsx", testing_support::source_texts(),
                      testing_support::fixture_options("de"));
    FAIL() << "no error";
  } catch (const UnknownLocaleError& e) {
    EXPECT_STREQ(e.what(), "Unknown locale code: de");
  }
  EXPECT_TRUE(folder_listing(dir_).empty());
}

TEST_F(ExcelWriter, LanguageCodeIsNormalised) {
  const auto path =
      write_dfmea_excel(sample_document(), dir_ / "x.xlsx", testing_support::source_texts(),
                        testing_support::fixture_options(" JA"));
  ONDRAVA_OPENPYXL_VIEW(view, path);
  EXPECT_EQ(view["active"], "DFMEAワークシート");
}

TEST_F(ExcelWriter, FailedBuildKeepsThePreviousWorkbook) {
  const fs::path out = dir_ / "dfmea.xlsx";
  write_dfmea_excel(sample_document(), out, testing_support::source_texts(),
                    testing_support::fixture_options());
  const std::string before = read_file_bytes(out);

  ExcelWriteOptions o = testing_support::fixture_options();
  o.change_log = {{{"row_id", "R1"}}, 42};
  try {
    write_dfmea_excel(DFMEADocument{}, out, testing_support::source_texts(), o);
    FAIL() << "no error";
  } catch (const InputError& e) {
    EXPECT_EQ(e.message(), "Change log entry 1 is not an object");
  }
  EXPECT_EQ(read_file_bytes(out), before);
  EXPECT_EQ(folder_listing(dir_), std::vector<std::string>{"dfmea.xlsx"});
}

TEST_F(ExcelWriter, TextBeyondTheCellLimitFailsInsteadOfVanishing) {
  DFMEADocument doc = sample_document();
  doc.rows[1].failure_mode = std::string(40000, 'x');
  try {
    write_dfmea_excel(doc, dir_ / "x.xlsx", testing_support::source_texts(),
                      testing_support::fixture_options());
    FAIL() << "no error";
  } catch (const OutputError& e) {
    EXPECT_TRUE(e.message().starts_with("Cannot write cell K14: ")) << e.message();
  }
  EXPECT_TRUE(folder_listing(dir_).empty());
}

TEST_F(ExcelWriter, ReplacesAnExistingFile) {
  const fs::path out = dir_ / "dfmea.xlsx";
  std::ofstream(out) << "old";
  write_dfmea_excel(sample_document(), out, testing_support::source_texts(),
                    testing_support::fixture_options());
  EXPECT_GT(fs::file_size(out), 1000u);
  EXPECT_EQ(folder_listing(dir_), std::vector<std::string>{"dfmea.xlsx"});
}

TEST_F(ExcelWriter, MissingOutputFolderIsAnOutputError) {
  EXPECT_THROW(
      write_dfmea_excel(sample_document(), dir_ / "no/such/dir/x.xlsx",
                        testing_support::source_texts(), testing_support::fixture_options()),
      OutputError);
}

TEST_F(ExcelWriter, DefaultDataFilesComeFromTheDataFolder) {
  // Without explicit paths the writer reads ap_matrix/ap_table.json and
  // severity_guidelines/guidelines.json of the data folder, if present.
  const auto path =
      write_dfmea_excel(sample_document(), dir_ / "x.xlsx", testing_support::source_texts());
  EXPECT_TRUE(fs::exists(path));
}

}  // namespace
}  // namespace ondrava
