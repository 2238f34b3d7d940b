// Checks of the shipped dictionaries in data/i18n against each other and
// against the keys the code uses.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "engine/excel/dfmea_sheet.h"
#include "engine/i18n/dictionary.h"
#include "engine/text.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;

// A set, non-empty ONDRAVA_SOURCE_DIR variable wins; otherwise the path compiled in under the same
// name is used.
fs::path source_dir() {
  const char* env = std::getenv("ONDRAVA_SOURCE_DIR");
  return env && *env ? fs::path(env) : fs::path(ONDRAVA_SOURCE_DIR);
}

// "ja" reads data/i18n/ja.json, decoded by read_utf8_file.
nlohmann::json load(const char* code) {
  return nlohmann::json::parse(
      read_utf8_file(source_dir() / "data/i18n" / (std::string(code) + ".json")));
}

// Dotted path -> JSON type name, for every node (objects included).
void shape(const nlohmann::json& node, const std::string& prefix,
           std::map<std::string, std::string>& out) {
  // Objects are recorded too, so a key that is text in one file and an object in the other shows
  // as a type mismatch. {"a":{"b":"x"}} gives "a" → "object" and "a.b" → "string".
  for (const auto& [k, v] : node.items()) {
    const std::string path = prefix.empty() ? k : prefix + "." + k;
    out[path] = v.type_name();
    if (v.is_object()) shape(v, path, out);
  }
}

std::set<std::string> placeholders(const std::string& text) {
  // Only lower-case and underscore names in braces count: "File not found: {path}" yields
  // {"path"}.
  static const std::regex re(R"(\{([a-z_]+)\})");
  std::set<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it) {
    out.insert((*it)[1]);
  }
  return out;
}

class DictionaryFiles : public ::testing::Test {
 protected:
  // A fresh Dictionary over the shipped data folder for each test.
  void SetUp() override { dict_ = std::make_unique<Dictionary>(source_dir() / "data"); }
  std::unique_ptr<Dictionary> dict_;
};

TEST_F(DictionaryFiles, BothLanguagesCarryTheSameKeyTreeAndPlaceholders) {
  std::map<std::string, std::string> en, ja;
  shape(load("en"), "", en);
  shape(load("ja"), "", ja);
  // Equal only if both files have the same dotted paths with the same JSON types.
  EXPECT_EQ(en, ja);
  for (const std::string& key : dict_->list_keys(Locale::EN)) {
    const std::string en_text = dict_->translate(key, Locale::EN);
    ASSERT_TRUE(dict_->has_key(key, Locale::JA)) << key;
    const std::string ja_text = dict_->translate(key, Locale::JA);
    EXPECT_FALSE(en_text.empty()) << key;
    EXPECT_FALSE(ja_text.empty()) << key;
    // A translation may move placeholders around but must use the same set of names.
    EXPECT_EQ(placeholders(en_text), placeholders(ja_text)) << key;
  }
}

TEST_F(DictionaryFiles, SheetNamesAreValidWorksheetNames) {
  for (Locale l : ALL_LOCALES) {
    std::set<std::string> seen;
    for (const std::string& key : dict_->list_keys(l)) {
      if (!key.starts_with("excel.sheet.")) continue;
      const std::string name = dict_->translate(key, l);
      SCOPED_TRACE(key + " = " + name);
      EXPECT_FALSE(name.empty());
      EXPECT_LE(utf8_char_count(name), 31u);
      EXPECT_EQ(name.find_first_of("\\/*?:[]"), std::string::npos);
      EXPECT_NE(name.front(), '\'');
      EXPECT_NE(name.back(), '\'');
      EXPECT_NE(to_lower_ascii(name), "history");
      EXPECT_TRUE(seen.insert(to_lower_ascii(name)).second) << "duplicate sheet name";
    }
    EXPECT_EQ(seen.size(), 8u);  // seven sheets and the generation record
  }
}

TEST_F(DictionaryFiles, EveryKeyTheCodeNamesExistsInEnglish) {
  std::set<std::string> used;
  // Keys written out in the engine's sources.
  static const std::regex literal(
      R"re("((?:excel|confidence|error)\.[a-z0-9_]+(?:\.[a-z0-9_]+)+)")re");
  // The pattern matches quoted literals of at least three dotted segments starting with excel,
  // confidence or error. Keys composed at run time need the table loops below.
  for (const auto& entry : fs::recursive_directory_iterator(source_dir() / "engine")) {
    const auto ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream in(entry.path());
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    for (auto it = std::sregex_iterator(text.begin(), text.end(), literal);
         it != std::sregex_iterator(); ++it) {
      used.insert((*it)[1]);
    }
  }
  // Keys the workbook composes from its tables.
  for (const HeaderFieldSpec& f : HEADER_FIELDS) {
    used.insert("excel.header_field." + std::string(f.field));
  }
  for (const ColumnDef& c : COLUMNS) used.insert(std::string(c.key));
  // Keys of the error translation table of the request service.
  for (const char* key : {"error.schematic_path_required", "error.provide_valid_path",
                          "error.file_not_found",          "error.check_file_path",
                          "error.bom_netlist_required",    "error.select_bom_netlist",
                          "error.cannot_determine_input",  "error.select_input_files",
                          "error.input_type_required",     "error.bom_parse_error",
                          "error.check_bom_format",        "error.bom_parse_failed",
                          "error.check_bom_valid",         "error.netlist_parse_error",
                          "error.check_netlist_format",    "error.schematic_parse_failed",
                          "error.ensure_not_corrupted",    "error.invalid_extension",
                          "error.select_kicad_file",       "error.output_not_writable",
                          "error.check_write_permission"}) {
    used.insert(key);
  }
  // Guards against the scan silently matching nothing, which would make the lookup loop pass
  // vacuously.
  EXPECT_GT(used.size(), 150u);
  for (const std::string& key : used) EXPECT_TRUE(dict_->has_key(key, Locale::EN)) << key;
}

TEST_F(DictionaryFiles, EnglishHeadersAndLabelsAreTheTableTexts) {
  for (const ColumnDef& c : COLUMNS) {
    EXPECT_EQ(dict_->translate(c.key, Locale::EN), c.header);
  }
  for (const HeaderFieldSpec& f : HEADER_FIELDS) {
    EXPECT_EQ(dict_->translate("excel.header_field." + std::string(f.field), Locale::EN), f.label);
  }
}

TEST_F(DictionaryFiles, ErrorTextsFormatWithTheServiceValues) {
  // Values for the placeholder names the service fills in error texts. A text naming anything else
  // leaves format_named without a value.
  const NamedValues values = {
      {"path", "/p"}, {"details", "d"}, {"ext", ".txt"}, {"limit", "10"},
      {"size", "20"}, {"method", "m"},  {"action", "a"}, {"expected", ".kicad_sch"}};
  for (Locale l : ALL_LOCALES) {
    for (const std::string& key : dict_->list_keys(l)) {
      if (!key.starts_with("error.")) continue;
      const auto text = format_named(dict_->translate(key, l), values);
      EXPECT_TRUE(text.has_value()) << key;
    }
  }
}

}  // namespace
}  // namespace ondrava
