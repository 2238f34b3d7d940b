// The bilingual tables: the loader refuses a table with one language only,
// and the shipped tables cover every value the rows can hold.
#include "engine/i18n/terminology.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>
#include <string>

#include "engine/exceptions.h"
#include "engine/i18n/dictionary.h"
#include "engine/models/dfmea.h"
#include "engine/models/graph.h"
#include "engine/models/llm.h"
#include "engine/text.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;

fs::path source_dir() {
  const char* env = std::getenv("ONDRAVA_SOURCE_DIR");
  return env && *env ? fs::path(env) : fs::path(ONDRAVA_SOURCE_DIR);
}

bool has_japanese(const std::string& text) {
  // Hiragana, katakana and CJK ideographs all sit in E3..E9 lead bytes.
  for (unsigned char c : text) {
    if (c >= 0xE3 && c <= 0xE9) return true;
  }
  return false;
}

TEST(BilingualTable, ReadsNestedEntriesByTheirDottedPath) {
  const BilingualTable table = BilingualTable::parse(
      R"({"about": "x", "values": {"status": {"Open": {"en": "Open", "ja": "未着手"},
          "Not done.": {"en": "Not done.", "ja": "未実施"}}}})",
      "test");
  EXPECT_EQ(table.size(), 2u);
  ASSERT_NE(table.text("values.status.Open", Locale::JA), nullptr);
  EXPECT_EQ(*table.text("values.status.Open", Locale::JA), "未着手");
  EXPECT_EQ(*table.text("values.status.Not done.", Locale::EN), "Not done.");
  EXPECT_EQ(table.find("values.status"), nullptr);
  EXPECT_EQ(table.text("values.status.Closed", Locale::EN), nullptr);
}

struct Refused {
  const char* json;
  const char* says;
};

class BilingualTableRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(BilingualTableRefuses, ATableWithOneLanguageMissing) {
  try {
    BilingualTable::parse(GetParam().json, "table.json");
    FAIL() << "accepted " << GetParam().json;
  } catch (const ProcessingError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("table.json"), std::string::npos) << what;
    EXPECT_NE(what.find(GetParam().says), std::string::npos) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BilingualTableRefuses,
    ::testing::Values(Refused{R"({"g": {"a": {"en": "Open"}}})", "'g.a' has no ja text"},
                      Refused{R"({"g": {"a": {"ja": "開放"}}})", "'g.a' has no en text"},
                      Refused{R"({"g": {"a": {"en": "Open", "ja": ""}}})", "empty ja text"},
                      Refused{R"({"g": {"a": {"en": "Open", "ja": 3}}})", "not a string"},
                      Refused{R"({"g": {"a": {"en": "Open", "ja": "開放", "de": "Offen"}}})",
                              "'de'"},
                      Refused{R"({"g": {"a": "Open"}})", "neither an entry nor a group"},
                      Refused{R"([1, 2])", "not a JSON object"},
                      Refused{R"({"g": )", "not valid JSON"}));

TEST(BilingualTable, AMissingFileIsAProcessingErrorNamingIt) {
  EXPECT_THROW(BilingualTable::load(source_dir() / "data/i18n/no_such_table.json"),
               ProcessingError);
}

TEST(BilingualTable, FillsNamedPlaceholdersOnly) {
  EXPECT_EQ(fill_placeholders("{ic}のデカップリング（接続先：{refs}）",
                              {{"ic", "U1"}, {"refs", "C1, C2"}}),
            "U1のデカップリング（接続先：C1, C2）");
  EXPECT_EQ(fill_placeholders("{a} {b} {a}", {{"a", "{b}"}}), "{b} {b} {b}");
}

// Every shipped table loads, and each Japanese text is written in Japanese
// (a Latin-only one would be an untranslated copy).
TEST(ShippedTables, LoadAndHoldJapaneseInEveryJapaneseText) {
  for (const char* file : {"terminology.json", "row_texts.json"}) {
    SCOPED_TRACE(file);
    const BilingualTable table = BilingualTable::load(source_dir() / "data/i18n" / file);
    EXPECT_GT(table.size(), 10u);
    for (const auto& [key, text] : table.entries()) {
      EXPECT_TRUE(has_japanese(text.ja)) << key << ": " << text.ja;
    }
  }
}

TEST(ShippedTables, TerminologyCoversEveryValueTheRowsCanHold) {
  const Terminology terms = Terminology::load(source_dir() / "data");
  for (ComponentRole role : all_component_roles()) {
    EXPECT_NE(terms.table().find("values.component_role." + std::string(to_string(role))), nullptr)
        << to_string(role);
  }
  for (EvidenceSource source : {EvidenceSource::BOM, EvidenceSource::SCHEMATIC, EvidenceSource::LLM,
                                EvidenceSource::TEMPLATE, EvidenceSource::USER}) {
    EXPECT_NE(terms.table().find("values.evidence_source." + std::string(to_string(source))),
              nullptr);
  }
  for (const char* code : {"H", "M", "L"}) {
    EXPECT_NE(terms.table().find(std::string("values.confidence.") + code), nullptr);
  }
  const DFMEARow defaults;
  EXPECT_EQ(terms.value("status", defaults.status, Locale::JA), "未着手");
  EXPECT_EQ(terms.value("review_status", defaults.review_status, Locale::JA), "未レビュー");
  EXPECT_EQ(terms.value("review_status", "Unreviewed", Locale::EN), "Unreviewed");
  EXPECT_EQ(terms.value("status", "Someone's own word", Locale::JA), "Someone's own word");
  EXPECT_EQ(terms.term("failure_mode", Locale::JA), "故障モード (FM)");
  EXPECT_EQ(terms.term("no_such_term", Locale::JA), "no_such_term");
}

// The workbook's Japanese headings use the terminology's terms.
TEST(ShippedTables, JapaneseHeadingsUseTheTerminology) {
  const Terminology terms = Terminology::load(source_dir() / "data");
  Dictionary dict(source_dir() / "data");
  struct Case {
    const char* term;
    const char* heading_key;
  };
  for (const Case& c :
       {Case{"failure_mode", "excel.column.failure_mode_fm"},
        Case{"failure_cause", "excel.column.failure_cause_fc"},
        Case{"prevention_control", "excel.column.prevention_control"},
        Case{"detection_control", "excel.column.detection_control"},
        Case{"focus_element", "excel.column.focus_element"},
        Case{"higher_level", "excel.column.higher_level_element"},
        Case{"lower_level", "excel.column.lower_level_characteristic"},
        Case{"recommended_action", "excel.column.recommended_action"},
        Case{"severity", "excel.column.severity"}, Case{"occurrence", "excel.column.occurrence"},
        Case{"detection", "excel.column.detection"}, Case{"structure_analysis", "excel.step.step2"},
        Case{"function_analysis", "excel.step.step3"}, Case{"failure_analysis", "excel.step.step4"},
        Case{"risk_analysis", "excel.step.step5"}, Case{"optimization", "excel.step.step6"}}) {
    const std::string heading = dict.translate(c.heading_key, Locale::JA);
    EXPECT_NE(heading.find(terms.term(c.term, Locale::JA)), std::string::npos)
        << c.heading_key << ": " << heading;
  }
}

}  // namespace
}  // namespace ondrava
