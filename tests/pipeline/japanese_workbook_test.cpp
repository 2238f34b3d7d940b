// Japanese workbooks of real designs made by other people: every cell of a
// translatable column holds Japanese. Latin script is fine beside it
// (references, values, net names, part numbers, units, standards), and a
// cell with no English word at all ("C1, C2", "H") is not a text to judge.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "engine/excel/dfmea_sheet.h"
#include "engine/parser/xlsx_reader.h"
#include "engine/pipeline.h"
#include "pipeline/pipeline_support.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;

// The row fields whose cells are written in the workbook's language.
constexpr std::array<std::string_view, 22> TRANSLATED_FIELDS = {
    "higher_level_element", "lower_level_element",
    "component_role",       "function_higher",
    "function_focus",       "function_lower",
    "failure_effect_local", "failure_effect_next_higher",
    "failure_effect_end",   "failure_mode",
    "failure_cause",        "status",
    "evidence_source",      "confidence",
    "safety_relevance",     "review_status",
    "prevention_control",   "detection_control",
    "severity_why",         "occurrence_why",
    "detection_why",        "recommended_action"};

// The fields written as sentences, where a schematic's own words do not belong.
constexpr std::array<std::string_view, 11> SENTENCE_FIELDS = {
    "failure_mode",         "function_focus",
    "failure_effect_local", "failure_effect_next_higher",
    "failure_effect_end",   "prevention_control",
    "detection_control",    "severity_why",
    "occurrence_why",       "detection_why",
    "recommended_action"};

bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}
bool is_alnum(char c) {
  return is_lower(c) || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A word of prose: a letter not preceded by a letter or digit, followed by
// at least three lower-case letters ("Open", "circuit"; not "C12", "MLCC",
// "100nF", "RP2040").
bool has_english_word(std::string_view text) {
  for (std::size_t i = 0; i + 3 < text.size(); ++i) {
    if (!is_alnum(text[i]) || (text[i] >= '0' && text[i] <= '9')) continue;
    if (i > 0 && is_alnum(text[i - 1])) continue;
    if (is_lower(text[i + 1]) && is_lower(text[i + 2]) && is_lower(text[i + 3])) return true;
  }
  return false;
}

// Hiragana, katakana and CJK ideographs (U+3040..U+9FFF) start with the
// UTF-8 lead bytes E3..E9.
bool has_japanese(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0xE3 && u <= 0xE9) return true;
  }
  return false;
}

fs::path corpus_dir() {
  const char* dir = std::getenv("ONDRAVA_CORPUS_DIR");
  return dir ? fs::path(dir) : fs::path();
}

TEST(TextChecks, EnglishWordsAndJapaneseAreToldApart) {
  EXPECT_TRUE(has_english_word("Open circuit"));
  EXPECT_TRUE(has_english_word("接続先：J3 (Conn_SWD)"));
  EXPECT_FALSE(has_english_word("C10, C8, U2 (AMS1117-3.3) 100nF MLCC RP2040"));
  EXPECT_TRUE(has_japanese("電源"));
  EXPECT_FALSE(has_japanese("Power"));
}

TEST(JapaneseWorkbook, TwoCorpusDesignsHaveNoTranslatableCellWithoutJapanese) {
  const std::array<const char*, 2> designs = {"kicad/candleLight-v2-kicad9/candleLight.kicad_sch",
                                              "kicad/lemon-pepper-stepper/lemon-pepper.kicad_sch"};
  if (corpus_dir().empty() || !fs::exists(corpus_dir() / designs[0])) {
    GTEST_SKIP() << "no corpus at ONDRAVA_CORPUS_DIR";
  }
  for (const char* design : designs) {
    SCOPED_TRACE(design);
    testing::ScratchDir scratch("japanese");
    PipelineConfig config;
    config.schematic_path = (corpus_dir() / design).string();
    config.output_language = "ja";
    config.header.lifecycle_phase = "Design";  // as every way in sets it by default
    config.output_path = scratch / "dfmea.xlsx";
    const PipelineResult r = run_pipeline(config);
    ASSERT_TRUE(r.success) << r.error_message();
    ASSERT_TRUE(r.document.has_value());

    XlsxWorkbook workbook = XlsxWorkbook::open(r.excel_path);
    const XlsxSheet sheet = workbook.read_sheet(0);
    const auto last_row = static_cast<std::uint32_t>(DATA_START_ROW + r.document->rows.size() - 1);
    ASSERT_GE(sheet.max_row, last_row);
    std::map<std::string_view, int> cells, untranslated;
    for (std::string_view field : TRANSLATED_FIELDS) {
      const int column = column_of_field(field);
      ASSERT_GT(column, 0) << field;
      for (std::uint32_t row = DATA_START_ROW; row <= last_row; ++row) {
        const XlsxCell* cell = sheet.cell(row, static_cast<std::uint32_t>(column));
        if (cell == nullptr || cell->type != XlsxValueType::STRING) continue;
        if (!has_japanese(cell->text) && !has_english_word(cell->text)) continue;
        ++cells[field];
        if (!has_japanese(cell->text)) {
          ++untranslated[field];
          ADD_FAILURE() << field << " row " << row << ": " << cell->text;
        }
      }
    }
    EXPECT_GT(cells["failure_effect_end"], 100) << "too few texts to judge";
    EXPECT_TRUE(untranslated.empty());

    // Sentences name what a part is, not its schematic symbol, and logic
    // levels as L/H level; the header and every sheet name are Japanese
    // (the generation record included).
    for (std::string_view field : SENTENCE_FIELDS) {
      const int column = column_of_field(field);
      for (std::uint32_t row = DATA_START_ROW; row <= last_row; ++row) {
        const XlsxCell* cell = sheet.cell(row, static_cast<std::uint32_t>(column));
        if (cell == nullptr) continue;
        for (std::string_view english : {"Conn_", "USB_C_Receptacle", "Low", "High"}) {
          EXPECT_EQ(cell->text.find(english), std::string::npos)
              << field << " row " << row << ": " << cell->text;
        }
      }
    }
    // Words that are no pin, no term a Japanese engineer uses, or the wrong
    // one for these designs' MHz crystals; no sentence breaks off after 「に」.
    for (std::string_view field : TRANSLATED_FIELDS) {
      const int column = column_of_field(field);
      for (std::uint32_t row = DATA_START_ROW; row <= last_row; ++row) {
        const XlsxCell* cell = sheet.cell(row, static_cast<std::uint32_t>(column));
        if (cell == nullptr) continue;
        for (std::string_view wrong :
             {"Net-", "unconnected-", "EMC放射", "EMCエミッション", "時計精度"}) {
          EXPECT_EQ(cell->text.find(wrong), std::string::npos)
              << field << " row " << row << ": " << cell->text;
        }
        EXPECT_FALSE(cell->text.ends_with("に")) << field << " row " << row << ": " << cell->text;
      }
    }
    // The higher level element and the lower-level characteristics follow
    // what the part is: connector wording only on connectors, no data path on
    // an indicator LED.
    const int focus = column_of_field("focus_element");
    const int role = column_of_field("component_role");
    const int higher = column_of_field("higher_level_element");
    const int lower = column_of_field("function_lower");
    ASSERT_GT(focus, 0);
    for (std::uint32_t row = DATA_START_ROW; row <= last_row; ++row) {
      const auto text = [&](int column) {
        const XlsxCell* cell = sheet.cell(row, static_cast<std::uint32_t>(column));
        return cell ? cell->text : std::string();
      };
      const std::string part = text(focus);
      if (part.starts_with("U") || part.starts_with("R")) {
        EXPECT_EQ(text(lower).find("挿抜"), std::string::npos) << part << ": " << text(lower);
      }
      if (text(role) == "表示") {
        EXPECT_EQ(text(higher).find("データ信号経路"), std::string::npos) << part;
      }
    }
    const XlsxCell* phase = sheet.merged_cell(5, 6);
    ASSERT_NE(phase, nullptr);
    EXPECT_EQ(phase->text, "設計");
    for (const auto& info : workbook.sheets()) EXPECT_TRUE(has_japanese(info.name)) << info.name;
    EXPECT_EQ(workbook.sheets().back().name, "生成記録");
    EXPECT_EQ(workbook.sheets().back().state, "veryHidden");
  }
}

}  // namespace
}  // namespace ondrava
