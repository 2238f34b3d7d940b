// A schematic symbol's library name standing as a part's value: Japanese
// sentences name what the part is, or leave the bracket out.
#include "engine/fmea/symbol_values.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/exceptions.h"

namespace ondrava {
namespace {

TEST(SymbolValues, JapaneseSentencesNameThePartEnglishOnesKeepTheSymbol) {
  const SymbolValues table = SymbolValues::load(std::filesystem::path(ONDRAVA_SOURCE_DIR) / "data");
  struct Case {
    const char* value;
    const char* ja;
  };
  const Case cases[] = {
      {"USB_C_Receptacle_USB2.0", "USB Type-Cレセプタクル"},
      {"USB_B_Micro", "USB Micro-Bレセプタクル"},
      {"Conn_Coaxial", "同軸コネクタ"},
      {"Conn_IO", ""},  // "コネクタ（Conn_IO）" reads "コネクタ"
      {"Conn_01x04", ""},
      {"SolderJumper_2_Open", ""},
      {"~", ""},       // KiCad's empty value
      {"10k", "10k"},  // a value is a value
      {"TJA1051TK-3", "TJA1051TK-3"},
      {"conn_io", "conn_io"},  // the library's spelling only
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.in_sentence(c.value, "ja"), c.ja) << c.value;
    EXPECT_EQ(table.in_sentence(c.value, "en"), c.value) << c.value;
  }
}

TEST(SymbolValues, ABrokenTableIsRefused) {
  const char* refused[] = {
      R"({"symbols": [{"prefix": "", "en": "x", "ja": "x"}]})",
      R"({"symbols": [{"prefix": "Conn_", "en": "connector"}]})",
      R"({"symbols": {}})",
      "[",
  };
  for (const char* text : refused) {
    EXPECT_THROW(SymbolValues::parse(text, "test"), ProcessingError) << text;
  }
  EXPECT_TRUE(SymbolValues::load("/nonexistent").entries().empty());
}

}  // namespace
}  // namespace ondrava
