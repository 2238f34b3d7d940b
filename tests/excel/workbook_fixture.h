// Shared helpers of the workbook tests: a private folder per test and the
// openpyxl view of a written workbook.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

namespace ondrava::testing_support {

inline std::filesystem::path source_dir() {
  const char* env = std::getenv("ONDRAVA_SOURCE_DIR");
  return env && *env ? std::filesystem::path(env) : std::filesystem::path(ONDRAVA_SOURCE_DIR);
}

// A fresh empty folder named after the running test.
inline std::filesystem::path fresh_test_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const auto dir = std::filesystem::temp_directory_path() / "ondrava_output_tests" /
                   std::to_string(::getpid()) / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// What openpyxl reads from the workbook (tests/excel/dump_workbook.py);
// nullopt when openpyxl is not installed.
inline std::optional<nlohmann::json> openpyxl_view(const std::filesystem::path& workbook) {
  const std::string cmd = "/usr/bin/python3 '" +
                          (source_dir() / "tests/excel/dump_workbook.py").string() + "' '" +
                          workbook.string() + "'";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buf[65536];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = pclose(pipe);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return std::nullopt;
  EXPECT_EQ(status, 0) << "dump_workbook.py failed on " << workbook;
  return nlohmann::json::parse(out);
}

inline const nlohmann::json& sheet_named(const nlohmann::json& view, const std::string& title) {
  for (const auto& s : view["sheets"]) {
    if (s["title"] == title) return s;
  }
  static const nlohmann::json none = nlohmann::json::object();
  ADD_FAILURE() << "no sheet " << title;
  return none;
}

// The cell's value, or null when the cell is absent.
inline nlohmann::json cell_value(const nlohmann::json& sheet, const std::string& ref) {
  if (!sheet.contains("cells") || !sheet["cells"].contains(ref)) return nullptr;
  return sheet["cells"][ref]["value"];
}

}  // namespace ondrava::testing_support

#define ONDRAVA_OPENPYXL_VIEW(var, path)                               \
  auto var##_opt = ::ondrava::testing_support::openpyxl_view(path);    \
  if (!var##_opt) GTEST_SKIP() << "python3-openpyxl is not installed"; \
  const nlohmann::json& var = *var##_opt

#include "engine/excel/excel_writer.h"
#include "support/knowledge.h"

namespace ondrava::testing_support {

// The texts of the source tree's data folder.
inline RunTexts source_texts() {
  return ondrava::testing::source_texts();
}

// Options with the small AP table and guideline fixtures.
inline ExcelWriteOptions fixture_options(const std::string& language = "en") {
  ExcelWriteOptions o;
  o.ap_table_path = source_dir() / "tests/fixtures/excel/ap_table_small.json";
  o.guidelines_path = source_dir() / "tests/fixtures/excel/guidelines.json";
  o.output_language = language;
  return o;
}

// Files in a folder, names only, sorted.
inline std::vector<std::string> folder_listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace ondrava::testing_support
