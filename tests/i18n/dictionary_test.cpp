/*
 * Tests Dictionary, the locale helpers and the t, te and format_named helpers against small
 * dictionary files. Each test writes those files into a private temporary folder. make_data_dir
 * writes en.json and, if given, ja.json under <tmp>/ondrava_i18n_tests/<pid>/<name>/i18n, and each
 * Dictionary is built on that folder. The cases cover lookup by dotted path, falling back from
 * Japanese to English for a missing key, and the exact English error messages. They also cover the
 * sorted listing of text leaves, loading once per instance with a retry after a parse error,
 * placeholder filling, and eight threads using a new instance at once.
 */
#include "engine/i18n/dictionary.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <unistd.h>

#include "engine/i18n/locale.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;

// A private data folder with the given dictionary files.
fs::path make_data_dir(const std::string& name, const char* en, const char* ja = nullptr) {
  // Per process: ctest runs the cases of one suite in parallel.
  const fs::path dir =
      fs::temp_directory_path() / "ondrava_i18n_tests" / std::to_string(::getpid()) / name;
  // Clears what an earlier test of the same name in this process left.
  fs::remove_all(dir);
  fs::create_directories(dir / "i18n");
  // A null text writes no file, which MissingFileIsNotAnsweredFromEnglish uses for ja.json.
  if (en != nullptr) std::ofstream(dir / "i18n/en.json") << en;
  if (ja != nullptr) std::ofstream(dir / "i18n/ja.json") << ja;
  return dir;
}

// severity exists in both files and only_en only here. a.c is a number, and "braces" uses the
// doubled-brace escape.
constexpr const char* EN = R"({
  "excel": {"column": {"severity": "S", "only_en": "English only"}},
  "error": {"file_not_found": "File not found: {path}", "braces": "{{literal}} {path}"},
  "a": {"b": "x", "c": 3},
  "d": "y"
})";
// Lacks only_en. Holds templates te cannot fill: a placeholder with no value, positional braces,
// an unclosed brace and an attribute access.
constexpr const char* JA = R"json({
  "excel": {"column": {"severity": "重大度 (S)"}},
  "error": {"file_not_found": "ファイルが見つかりません: {path}",
            "needs_other": "{other} がありません", "positional": "{} と {0}",
            "unbalanced": "閉じていない {path", "attribute": "{path.name}"}
})json";

// An empty base shared by the plain and parameterised suites; each test builds its own Dictionary.
class DictionaryTest : public ::testing::Test {
 protected:
};

TEST(Locale, FromCodeNormalisesAndRejects) {
  // Codes are trimmed and lower-cased before matching. The failure message keeps the code as
  // given, spaces included.
  EXPECT_EQ(locale_from_code(" JA "), Locale::JA);
  EXPECT_EQ(locale_from_code("en"), Locale::EN);
  EXPECT_EQ(to_string(Locale::JA), "ja");
  EXPECT_EQ(get_default_locale(), Locale::EN);
  try {
    locale_from_code(" De ");
    FAIL() << "no error";
  } catch (const UnknownLocaleError& e) {
    EXPECT_STREQ(e.what(), "Unknown locale code:  De ");
  }
}

TEST_F(DictionaryTest, LooksUpAndFallsBackToEnglish) {
  Dictionary d(make_data_dir("fallback", EN, JA));
  EXPECT_EQ(d.translate("excel.column.severity", Locale::JA), "重大度 (S)");
  // The missing Japanese key is answered from English, yet has_key checks one locale only and says
  // false.
  EXPECT_EQ(d.translate("excel.column.only_en", Locale::JA), "English only");
  EXPECT_FALSE(d.has_key("excel.column.only_en", Locale::JA));
  EXPECT_TRUE(d.has_key("excel.column.only_en", Locale::EN));
  EXPECT_TRUE(d.has_key("excel.column.severity", Locale::JA));
}

struct LookupFailure {
  const char* key;
  const char* message;
};

// gtest prints a parameter with this, so failures name the key.
void PrintTo(const LookupFailure& c, std::ostream* os) {
  *os << c.key;
}

class DictionaryFailure : public DictionaryTest,
                          public ::testing::WithParamInterface<LookupFailure> {};

// Fallback does not rescue these: both locales throw MissingKeyError with the same English
// message.
TEST_P(DictionaryFailure, FailsInBothLocalesWithTheEnglishMessage) {
  Dictionary d(make_data_dir("failures", EN, JA));
  for (Locale l : ALL_LOCALES) {
    try {
      d.translate(GetParam().key, l);
      FAIL() << GetParam().key << " resolved";
    } catch (const MissingKeyError& e) {
      EXPECT_STREQ(e.what(), GetParam().message);
    }
    EXPECT_FALSE(d.has_key(GetParam().key, l));
  }
}

// Messages name the JSON type reached (dict, str, int), and a failed traversal names the segment
// it could not enter.
INSTANTIATE_TEST_SUITE_P(
    Cases, DictionaryFailure,
    ::testing::Values(LookupFailure{"excel.column",
                                    "Translation value for 'excel.column' is not a string: dict"},
                      LookupFailure{"excel.column.severity.more",
                                    "Cannot traverse key path at 'more': expected dict, got str"},
                      LookupFailure{"excel.nothing", "Translation key not found: excel.nothing"},
                      LookupFailure{"a.c", "Translation value for 'a.c' is not a string: int"}));

TEST_F(DictionaryTest, ListsStringLeavesSorted) {
  const fs::path dir = make_data_dir("list", R"({"d": "y", "a": {"c": 3, "b": "x"}})");
  // The number leaf a.c is left out, nested keys are dotted, and the result is sorted.
  EXPECT_EQ(Dictionary(dir).list_keys(), (std::vector<std::string>{"a.b", "d"}));
}

// A missing ja.json is an error, not a reason to answer from English.
TEST_F(DictionaryTest, MissingFileIsNotAnsweredFromEnglish) {
  Dictionary d(make_data_dir("no_ja", EN));
  try {
    d.translate("excel.column.severity", Locale::JA);
    FAIL() << "no error";
  } catch (const TranslationFileNotFoundError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Translation file not found: " + (d.data_folder() / "i18n/ja.json").string());
  }
  EXPECT_THROW(d.has_key("x", Locale::JA), TranslationFileNotFoundError);
  // The same instance still answers in English, which needs no Japanese file.
  EXPECT_EQ(d.translate("excel.column.severity"), "S");
}

TEST_F(DictionaryTest, MalformedFileIsReadAgainOnTheNextLookup) {
  const fs::path dir = make_data_dir("malformed", "{\"a\": ");
  Dictionary d(dir);
  // The parse error escapes and nothing is cached, so the next lookup reads the file again.
  EXPECT_THROW(d.translate("a"), nlohmann::json::parse_error);
  std::ofstream(dir / "i18n/en.json") << R"({"a": "fixed"})";
  EXPECT_EQ(d.translate("a"), "fixed");
  // Loaded content is kept: later edits are not seen by this instance.
  std::ofstream(dir / "i18n/en.json") << R"({"a": "edited"})";
  // Once loaded, content stays fixed for this instance.
  EXPECT_EQ(d.translate("a"), "fixed");
}

struct TeCase {
  const char* key;
  NamedValues values;
  const char* expected;
};

void PrintTo(const TeCase& c, std::ostream* os) {
  *os << c.key << " -> " << c.expected;
}

class TeTest : public DictionaryTest, public ::testing::WithParamInterface<TeCase> {};

TEST_P(TeTest, FillsNamedPlaceholders) {
  const Dictionary d(make_data_dir("te", EN, JA));
  EXPECT_EQ(te(d, GetParam().key, Locale::JA, GetParam().values), GetParam().expected);
}

// With no values the template comes back unfilled. A missing value, positional braces or an
// unknown key give the key itself. "{{literal}}" becomes "{literal}", and inserted text is not
// parsed again, so "{x}" stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, TeTest,
    ::testing::Values(TeCase{"error.file_not_found",
                             {{"path", "x"}, {"unused", "u"}},
                             "ファイルが見つかりません: x"},
                      TeCase{"error.file_not_found", {}, "ファイルが見つかりません: {path}"},
                      TeCase{"error.needs_other", {{"path", "x"}}, "error.needs_other"},
                      TeCase{"error.positional", {{"path", "x"}}, "error.positional"},
                      TeCase{"error.nowhere", {{"path", "x"}}, "error.nowhere"},
                      TeCase{"error.braces", {{"path", "{x}"}}, "{literal} {x}"},
                      TeCase{"excel.column.severity", {{"path", "x"}}, "重大度 (S)"}));

TEST_F(DictionaryTest, MalformedTemplatesFailInTe) {
  const Dictionary d(make_data_dir("te_bad", EN, JA));
  // Malformed templates throw instead of falling back to the key.
  EXPECT_THROW(te(d, "error.unbalanced", Locale::JA, {{"path", "x"}}), TranslationFormatError);
  EXPECT_THROW(te(d, "error.attribute", Locale::JA, {{"path", "x"}}), TranslationFormatError);
  EXPECT_THROW(format_named("a } b", {{"a", "1"}}), TranslationFormatError);
}

TEST_F(DictionaryTest, EachFolderHasItsOwnDictionary) {
  const Dictionary one(make_data_dir("one", EN));
  const Dictionary two(make_data_dir("two", R"({"d": "two"})"));
  // Each instance reads its own folder, and the third call shows building `two` left `one`
  // unchanged.
  EXPECT_EQ(t(one, "d"), "y");
  EXPECT_EQ(t(two, "d"), "two");
  EXPECT_EQ(t(one, "d"), "y");
}

TEST_F(DictionaryTest, ConcurrentFirstUseSeesWholeContent) {
  const fs::path dir = make_data_dir("threads", EN, JA);
  // Every round builds a new Dictionary, so the eight threads race on first loading both locales.
  // Odd threads use JA, whose only_en is answered from English.
  for (int round = 0; round < 20; ++round) {
    const Dictionary d(dir);
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&, i] {
        const Locale l = i % 2 ? Locale::JA : Locale::EN;
        if (t(d, "excel.column.only_en", l) == "English only" &&
            te(d, "error.file_not_found", l, {{"path", "p"}}).ends_with("p")) {
          ++good;
        }
      });
    }
    for (auto& th : threads) th.join();
    // All eight threads must see complete content.
    EXPECT_EQ(good.load(), 8);
  }
}

}  // namespace
}  // namespace ondrava
