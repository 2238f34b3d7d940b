// Typed-error texts in the user's interface language.
#include "engine/exception_translation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/settings_home.h"
#include "engine/cli.h"
#include "engine/i18n/dictionary.h"
#include "engine/paths.h"
#include "engine/server.h"
#include "engine/user_config.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;
using ondrava::testing::SettingsHome;

// Sends one request with id 1 through the dispatcher and returns the whole answer.
Json call(const std::string& method, const Json& params) {
  return handle_request(Json{{"id", 1}, {"method", method}, {"params", params}});
}

// Every row of the table, with the Japanese message it gives for a message
// that carries "x.kicad" after the prefix.
TEST(ErrorTranslation, EveryRowGivesItsJapaneseMessageAndHint) {
  struct Case {
    std::string message;
    std::string ja_message;
    std::string ja_hint;
  };
  const std::string provide_path = "KiCad回路図（.kicad_sch）のパスを指定してください。";
  const std::string check_path = "パスが正しいか、ファイルが存在するかを確認してください。";
  const std::string both = "BOM（CSV）とネットリストの両方が必要です。";
  const std::string select_both =
      "BOM（CSV）ファイルとネットリストファイルを両方とも選択してください。";
  const std::string write_permission =
      "出力先フォルダの書き込み権限を確認するか、別のフォルダを選択してください。";
  const std::string bom_format =
      "BOMに、リファレンス記号と部品定数の列を含むヘッダ行があるか確認してください。";
  const std::string other_output = "別の出力ファイルまたはフォルダを選択してください。";
  const std::string data_folder =
      "インストール先のデータフォルダを確認するか、Ondrava を再インストールしてください。";
  const std::string select_inputs =
      "KiCad回路図、またはBOM（CSV）とネットリストの組み合わせを選択してください。";
  // Cases follow the table's order. A row whose Japanese text has no slot drops the rest of the
  // message: "schematic_path is required x.kicad" becomes a fixed sentence. The "Cannot determine
  // input type" row appends the rest straight after its sentence, with no colon.
  const Case cases[] = {
      {"schematic_path is required x.kicad", "回路図ファイルのパスが指定されていません。",
       provide_path},
      {"Schematic path is required x.kicad", "回路図ファイルのパスが指定されていません。",
       provide_path},
      {"Schematic file not found: x.kicad", "ファイルが見つかりません: x.kicad", check_path},
      {"Schematic not found: x.kicad", "ファイルが見つかりません: x.kicad", check_path},
      {"File not found: x.kicad", "ファイルが見つかりません: x.kicad", check_path},
      {"BOM CSV file not found: x.kicad", "ファイルが見つかりません: x.kicad", check_path},
      {"Netlist file not found: x.kicad", "ファイルが見つかりません: x.kicad", check_path},
      {"BOM CSV path is required x.kicad", both, select_both},
      {"Netlist path is required x.kicad", both, select_both},
      {"BOM CSV and Netlist files are required x.kicad", both, select_both},
      {"bom_csv_path and netlist_path are required x.kicad", both, select_both},
      {"Cannot determine input type x.kicad", "入力の種類を判別できません。x.kicad", select_inputs},
      {"Provide schematic_path x.kicad",
       "回路図、またはBOM（CSV）とネットリストを指定してください。", select_inputs},
      {"BOM CSV parse errors: x.kicad", "BOM（CSV）の読み込みでエラーが発生しました: x.kicad",
       "BOMに、リファレンス記号と部品定数の列を含むヘッダ行があるか確認してください。"},
      {"Failed to parse BOM file: x.kicad", "BOMファイルを読み込めませんでした: x.kicad",
       "BOMファイルが正しいCSV形式またはxlsx形式か確認してください。"},
      {"Netlist parse errors: x.kicad", "ネットリストの読み込みでエラーが発生しました: x.kicad",
       "ネットリストが対応形式（CSV、KiCad .net、Protel2、Altium "
       "マルチワイヤ、ACCEL_ASCII、EDIF、IPC-D-356、"
       "gEDA PCB、Eagle .sch）か確認してください。"},
      {"Failed to parse schematic: x.kicad", "回路図を読み込めませんでした: x.kicad",
       "ファイルがKiCad 7/8の回路図であり、破損していないことを確認してください。"},
      {"Invalid file extension: x.kicad",
       "ファイルの拡張子が正しくありません: x.kicad（.kicad_sch を選択してください）",
       "KiCad回路図ファイル（.kicad_sch）を選択してください。"},
      {"Output directory is not writable: x.kicad", "出力先フォルダに書き込めません: x.kicad",
       write_permission},
      {"The schematic holds no component: x.kicad", "回路図に部品が1つもありません: x.kicad",
       "回路図に、リファレンス（R1、C1、U1 "
       "など）の付いたシンボルが配置されているか確認してください。"},
      {"The BOM holds no component: x.kicad", "BOMに部品が1つもありません: x.kicad", bom_format},
      {"Not a file path: x.kicad", "ファイルのパスではありません: x.kicad", check_path},
      {"Not a regular file or folder: x.kicad",
       "通常のファイルまたはフォルダではありません: x.kicad", check_path},
      {"key is required for 'set' action x.kicad", "'set' には設定名（key）が必要です。",
       "変更する設定の名前を指定してください。"},
      {"values must be a dictionary for 'set_many' action x.kicad",
       "'set_many' の values には、設定名と値の組（オブジェクト）を指定してください。",
       "設定は、output_language: ja のような設定名と値の組（オブジェクト）で指定してください。"},
      {"Unknown config action: x.kicad", "設定の操作が不明です: x.kicad",
       "get、set、set_many のいずれかの操作を指定してください。"},
      {"The workbook must be written to an .xlsx file or a folder: x.kicad",
       "ワークブックの出力先は .xlsx ファイルかフォルダを指定してください: x.kicad", other_output},
      {"The report must be written to an .md file or a folder: x.kicad",
       "レポートの出力先は .md ファイルかフォルダを指定してください: x.kicad", other_output},
      {"The workbook and the report would be the same file: x.kicad",
       "ワークブックとレポートの出力先が同じファイルです: x.kicad", other_output},
      {"An output would overwrite an input: x.kicad",
       "出力が入力ファイルを上書きしてしまいます: x.kicad", other_output},
      {"Unknown product_domain: x.kicad", "製品分野が不明です: x.kicad",
       "general または automotive を指定してください。"},
      {"Cannot write summary report: x.kicad", "サマリーレポートを書き込めません: x.kicad",
       write_permission},
      {"Circuit knowledge error: x.kicad", "データフォルダの回路知識を読み込めません: x.kicad",
       data_folder},
      {"Bilingual table x.kicad", "データフォルダのテキスト表を読み込めません: x.kicad",
       data_folder},
      {"Schematic parse error: x.kicad", "回路図を読み込めませんでした: x.kicad",
       "ファイルがKiCad 7/8の回路図であり、破損していないことを確認してください。"},
      {"BOM parse error: x.kicad", "BOMファイルを読み込めませんでした: x.kicad",
       "BOMファイルが正しいCSV形式またはxlsx形式か確認してください。"},
      {"Output error: x.kicad", "出力を書き込めませんでした: x.kicad", write_permission},
      {"Pipeline error: x.kicad", "生成に失敗しました: x.kicad",
       "入力ファイルを確認してもう一度実行してください。詳細はログに記録されています。"},
      {"BOM file not found: x.kicad", "ファイルが見つかりません: x.kicad", check_path},
      {"BOM CSV not found: x.kicad", "ファイルが見つかりません: x.kicad", check_path},
      {"Netlist not found: x.kicad", "ファイルが見つかりません: x.kicad", check_path},
      {"Workbook not found: x.kicad", "ファイルが見つかりません: x.kicad", check_path},
      {"Previous workbook not found: x.kicad", "ファイルが見つかりません: x.kicad", check_path},
      {"Schematic is a folder, not a file: x.kicad", "ファイルではなくフォルダです: x.kicad",
       check_path},
      {"BOM file is a folder, not a file: x.kicad", "ファイルではなくフォルダです: x.kicad",
       check_path},
      {"BOM CSV is a folder, not a file: x.kicad", "ファイルではなくフォルダです: x.kicad",
       check_path},
      {"Netlist is a folder, not a file: x.kicad", "ファイルではなくフォルダです: x.kicad",
       check_path},
      {"Workbook is a folder, not a file: x.kicad", "ファイルではなくフォルダです: x.kicad",
       check_path},
      {"Previous workbook is a folder, not a file: x.kicad",
       "ファイルではなくフォルダです: x.kicad", check_path},
      {"Schematic must be a .kicad_sch file: x.kicad",
       "回路図には .kicad_sch ファイルを指定してください: x.kicad",
       "KiCad回路図ファイル（.kicad_sch）を選択してください。"},
      {"No FMEA worksheet to lint in x.kicad", "Lint できるFMEAワークシートがありません: x.kicad",
       "故障モード・影響・原因・S/O/Dなどの見出し行があるFMEAワークブックを指定してください。"},
      {"Not an Excel workbook (.xlsx/.xlsm): x.kicad",
       "Excelワークブック（.xlsx/.xlsm）ではありません: x.kicad",
       ".xlsx または .xlsm 形式で保存したFMEAワークブックを指定してください。"},
      {"give a SCHEMATIC, or --bom-csv and --netlist x.kicad",
       "回路図、またはBOM（CSV）とネットリストを指定してください。", select_inputs},
      {"Unknown environmental profile x.kicad", "使用環境プロファイルが不明です: x.kicad",
       "メッセージに示した使用環境プロファイルのいずれかを指定してください。"},
      {"The workbook already exists: x.kicad", "ワークブックは既に存在します: x.kicad",
       "上書きしてよいか確認するか、別の名前を指定してください。"},
      {"The report already exists: x.kicad", "レポートは既に存在します: x.kicad",
       "上書きしてよいか確認するか、別の名前を指定してください。"},
  };
  // The case count must equal the table size, so adding a table row without a case here fails.
  // Each message must also start with the prefix at the same index, which pins the table's order.
  ASSERT_EQ(std::size(cases), kErrorTranslationMap.size());
  for (std::size_t i = 0; i < kErrorTranslationMap.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.message);
    EXPECT_TRUE(c.message.starts_with(kErrorTranslationMap[i].prefix));
    // With Japanese, both the message and the hint are replaced, and the "English hint" passed in
    // is ignored.
    auto [message, hint] = translate_exception(c.message, "English hint", Locale::JA);
    EXPECT_EQ(message, c.ja_message);
    EXPECT_EQ(hint, c.ja_hint);
    // With English, the message and the hint come back exactly as given.
    EXPECT_EQ(translate_exception(c.message, "English hint", Locale::EN),
              std::make_pair(c.message, std::string("English hint")));
  }
}

// A generation failure wraps the reader's typed error; both are translated.
TEST(ErrorTranslation, AWrappedFailureIsTranslatedInsideToo) {
  // The dynamic part is translated again on its own. "BOM CSV file not found: /a/b.csv" inside the
  // outer prefix gets its own Japanese text. In the second call the inner text matches no row and
  // stays as written.
  EXPECT_EQ(translate_exception("BOM parse error: BOM CSV file not found: /a/b.csv", "", Locale::JA)
                .first,
            "BOMファイルを読み込めませんでした: ファイルが見つかりません: /a/b.csv");
  EXPECT_EQ(translate_exception("Pipeline error: something odd", "", Locale::JA).first,
            "生成に失敗しました: something odd");
}

TEST(ErrorTranslation, TheDynamicPartLosesSurroundingSpaceThenColons) {
  // Spaces are trimmed first, then colons. "  ::/a b: " becomes "::/a b:" and then "/a b"; the
  // space inside the path is kept.
  EXPECT_EQ(translate_exception("File not found:  ::/a b: ", "", Locale::JA).first,
            "ファイルが見つかりません: /a b");
  // An empty dynamic part still leaves the template's ": " in place.
  EXPECT_EQ(translate_exception("File not found:", "", Locale::JA).first,
            "ファイルが見つかりません: ");
  // Braces in the dynamic part are copied as they are; the inserted text is not filled in again.
  EXPECT_EQ(translate_exception("File not found: {path}", "", Locale::JA).first,
            "ファイルが見つかりません: {path}");
}

TEST(ErrorTranslation, UnmatchedMessagesStayEnglish) {
  // Matching is case-sensitive and anchored at the start. A lowercase "file", a leading space, a
  // text that starts no row and the empty string all come back unchanged along with their hint.
  for (const char* message : {"path is required", "file not found: x", " File not found: x", ""}) {
    EXPECT_EQ(translate_exception(message, "hint", Locale::JA),
              std::make_pair(std::string(message), std::string("hint")));
  }
}

TEST(ErrorTranslation, TheInterfaceLanguageIsJapaneseOnlyForExactlyJa) {
  struct Case {
    const char* stored;
    Locale locale;
  };
  // Only the exact string "ja" chooses Japanese. A ui_language of "ja" or "en" decides over
  // output_language. With "fr", output_language's "ja" still gives Japanese. An empty map or
  // unparseable text gives English.
  const Case cases[] = {
      {R"({"output_language": "ja"})", Locale::JA},
      {R"({"output_language": "en"})", Locale::EN},
      {R"({"output_language": "JA"})", Locale::EN},
      {R"({"output_language": " ja"})", Locale::EN},
      {R"({"output_language": ["ja"]})", Locale::EN},
      {R"({"ui_language": "ja", "output_language": "en"})", Locale::JA},
      {R"({"ui_language": "en", "output_language": "ja"})", Locale::EN},
      {R"({"ui_language": "fr", "output_language": "ja"})", Locale::JA},
      {R"({"ui_language": 1, "output_language": "en"})", Locale::EN},
      {R"({})", Locale::EN},
      {R"({not json)", Locale::EN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // A fresh SettingsHome for each case starts each row from only its own settings text.
    SettingsHome home;
    home.write(c.stored);
    EXPECT_EQ(get_ui_locale(), c.locale);
  }
  SettingsHome home;
  // A settings folder blocked by a file gives English rather than an error.
  std::ofstream(home.dir()) << "settings that cannot be loaded";
  EXPECT_EQ(get_ui_locale(), Locale::EN);
}

TEST(ErrorTranslation, AMissingJapaneseDictionaryLeavesTheEnglishTexts) {
  SettingsHome home;
  const fs::path data = home.dir().parent_path() / "data";
  // The data folder holds en.json but no ja.json, so the dictionary has no Japanese texts to use.
  fs::create_directories(data / "i18n");
  fs::copy_file(get_data_dir() / "i18n" / "en.json", data / "i18n" / "en.json");
  {
    // The braces end the first dictionary before ja.json is written, and let the second one reuse
    // the name.
    const Dictionary dictionary(data);
    EXPECT_EQ(translate_exception("File not found: x", "hint", Locale::JA, dictionary),
              std::make_pair(std::string("File not found: x"), std::string("hint")));
  }
  // A ja.json that does not parse also leaves the English message.
  std::ofstream(data / "i18n" / "ja.json") << "{broken";
  const Dictionary dictionary(data);
  EXPECT_EQ(translate_exception("File not found: x", "hint", Locale::JA, dictionary).first,
            "File not found: x");
}

// A Japanese answer for each row whose message the engine's methods produce.
TEST(ErrorTranslation, TheDispatcherAnswersTypedErrorsInJapanese) {
  SettingsHome home;
  // Japanese is chosen through the stored setting, the same way a user would choose it, before any
  // request is made.
  user_config::set_config_value("output_language", "ja");
  const fs::path broken = home.dir().parent_path() / "broken.kicad_sch";
  // The file exists but holds text that is not a schematic, so parse reaches the schematic reader
  // and fails inside it.
  std::ofstream(broken) << "(not_a_schematic";
  struct Case {
    std::string method;
    Json params;
    std::string message;
    std::string hint;
  };
  const std::string provide_path = "KiCad回路図（.kicad_sch）のパスを指定してください。";
  const std::string check_path = "パスが正しいか、ファイルが存在するかを確認してください。";
  const Case cases[] = {
      {"parse", Json::object(), "回路図ファイルのパスが指定されていません。", provide_path},
      {"analyze",
       {{"input_type", "A"}},
       "回路図ファイルのパスが指定されていません。",
       provide_path},
      {"parse",
       {{"schematic_path", "/nonexistent/a.kicad_sch"}},
       "ファイルが見つかりません: /nonexistent/a.kicad_sch",
       check_path},
      {"analyze",
       {{"input_type", "A"}, {"schematic_path", "/nonexistent/b.kicad_sch"}},
       "ファイルが見つかりません: /nonexistent/b.kicad_sch",
       check_path},
      {"open_file",
       {{"path", "/nonexistent/c.xlsx"}},
       "ファイルが見つかりません: /nonexistent/c.xlsx",
       check_path},
      {"lint",
       {{"file_path", "/nonexistent/d.xlsx"}},
       "ファイルが見つかりません: /nonexistent/d.xlsx",
       check_path},
      {"analyze",
       {{"input_type", "B"}, {"bom_csv_path", "bom.csv"}},
       "BOM（CSV）とネットリストの両方が必要です。",
       "BOM（CSV）ファイルとネットリストファイルを両方とも選択してください。"},
      {"analyze", Json::object(), "回路図、またはBOM（CSV）とネットリストを指定してください。",
       "KiCad回路図、またはBOM（CSV）とネットリストの組み合わせを選択してください。"},
      {"generate", Json::object(), "回路図、またはBOM（CSV）とネットリストを指定してください。",
       "KiCad回路図、またはBOM（CSV）とネットリストの組み合わせを選択してください。"},
      {"generate",
       {{"input_type", "A"}},
       "回路図ファイルのパスが指定されていません。",
       provide_path},
      {"export",
       {{"schematic_path", "/nonexistent/g.kicad_sch"}},
       "ファイルが見つかりません: /nonexistent/g.kicad_sch",
       check_path},
      {"generate",
       {{"input_type", "B"}, {"netlist_path", "n.csv"}},
       "BOM（CSV）とネットリストの両方が必要です。",
       "BOM（CSV）ファイルとネットリストファイルを両方とも選択してください。"},
      {"parse",
       {{"schematic_path", broken.string()}},
       "回路図を読み込めませんでした: " + broken.string(),
       "ファイルがKiCad 7/8の回路図であり、破損していないことを確認してください。"},
  };
  // Every typed error must come back as -32001 with the Japanese message and hint, and with a
  // detail member beside them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.params.dump());
    Json r = call(c.method, c.params);
    ASSERT_TRUE(r.contains("error")) << r.dump();
    EXPECT_EQ(r["error"]["code"], -32001);
    EXPECT_EQ(r["error"]["message"], c.message);
    EXPECT_EQ(r["error"]["user_hint"], c.hint);
    EXPECT_TRUE(r["error"].contains("detail"));
  }

  // No row: English in either language.
  Json r = call("open_file", {{"path", " "}});
  EXPECT_EQ(r["error"]["message"], "path is required");
  EXPECT_EQ(r["error"]["user_hint"], "Provide a file path to open");
  // The input-file checks answer as input errors and speak Japanese too.
  r = call("analyze", {{"input_type", "B"},
                       {"bom_csv_path", "/nonexistent/e.csv"},
                       {"netlist_path", "/nonexistent/f.csv"}});
  EXPECT_EQ(r["error"]["code"], -32001);
  EXPECT_EQ(r["error"]["message"], "ファイルが見つかりません: /nonexistent/e.csv");
  EXPECT_EQ(r["error"]["user_hint"], check_path);
  const fs::path not_a_schematic = home.dir().parent_path() / "design.csv";
  std::ofstream(not_a_schematic) << "Reference,Value\n";
  // A .csv given as the schematic hits the ".kicad_sch" row, and the message carries the full
  // path.
  r = call("generate", {{"schematic_path", not_a_schematic.string()},
                        {"output_path", (home.dir().parent_path() / "out.xlsx").string()}});
  EXPECT_EQ(r["error"]["code"], -32001);
  EXPECT_EQ(r["error"]["message"],
            "回路図には .kicad_sch ファイルを指定してください: " + not_a_schematic.string());
  EXPECT_EQ(r["error"]["user_hint"], "KiCad回路図ファイル（.kicad_sch）を選択してください。");

  // Back to English.
  user_config::set_config_value("output_language", "en");
  r = call("open_file", {{"path", "/nonexistent/c.xlsx"}});
  EXPECT_EQ(r["error"]["message"], "File not found: /nonexistent/c.xlsx");
  EXPECT_EQ(r["error"]["user_hint"], "Check the file path");
}

// The command line's error lines: English unless --lang ja or, without
// --lang, the setting asks for Japanese.
TEST(CommandErrors, SpeakTheCommandsLanguage) {
  SettingsHome home;
  struct Case {
    const char* lang;
    const char* setting;
    const char* line;
  };
  // An empty --lang follows the setting, and an explicit --lang wins over the setting in both
  // directions. Only the message is translated; the detail keeps its parentheses unchanged.
  const Case cases[] = {
      {"", "en", "ondrava generate: Schematic not found: /x.kicad_sch (errno 2)\n"},
      {"ja", "en", "ondrava generate: ファイルが見つかりません: /x.kicad_sch (errno 2)\n"},
      {"", "ja", "ondrava generate: ファイルが見つかりません: /x.kicad_sch (errno 2)\n"},
      {"en", "ja", "ondrava generate: Schematic not found: /x.kicad_sch (errno 2)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + "/" + c.setting);
    // The setting is written before the language is set, so each case reads its own stored value.
    user_config::set_config_value("output_language", c.setting);
    set_command_language(c.lang);
    std::ostringstream err;
    write_command_error(err, "generate", "Schematic not found: /x.kicad_sch", "errno 2");
    EXPECT_EQ(err.str(), c.line);
  }
  // A text the table does not know stays as it is.
  set_command_language("ja");
  std::ostringstream err;
  // With no detail the line ends right after the message, with no parentheses.
  write_command_error(err, "lint", "Cannot write out.md");
  EXPECT_EQ(err.str(), "ondrava lint: Cannot write out.md\n");
  // Resets the command language to empty so that the choice does not carry into later tests in the
  // same process.
  set_command_language("");
}

}  // namespace
}  // namespace ondrava
