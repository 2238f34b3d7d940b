// The higher level element, the higher-level function and the lower-level
// characteristics follow the function the circuit gives a part, in both
// languages; and a net the schematic tool named is shown by a pin or a part.
#include <gtest/gtest.h>

#include <string>

#include "engine/circuit/understanding.h"
#include "engine/fmea/function_texts.h"
#include "engine/fmea/knowledge.h"
#include "engine/fmea/net_names.h"
#include "graph/graph_fixture.h"
#include "support/knowledge.h"

namespace ondrava {
namespace {

using circuit::FunctionKind;

struct LevelCase {
  FunctionKind kind;
  std::string variant;
  std::string served;
  Locale locale;
  std::string element;  // empty: the table gives none, the caller keeps its own
  std::string higher;
  std::string lower;
};

TEST(FunctionLevelTexts, FollowTheFunctionAndFamilyInBothLanguages) {
  const BilingualTable& table = testing::source_knowledge().row_texts();
  const LevelCase cases[] = {
      // An interface IC is no connector: no mating durability.
      {FunctionKind::InterfaceIc, "", "", Locale::JA, "通信インターフェース部",
       "外部機器とデータをやり取りする", "バスの信号レベル、タイミング、同相電圧範囲、ESD耐性"},
      {FunctionKind::InterfaceIc, "", "", Locale::EN, "Communication interface",
       "Exchange data with external equipment",
       "Bus signal levels, timing, common-mode range, ESD robustness"},
      // A resistor on the CC pins of a USB-C port is a resistor.
      {FunctionKind::CcResistor, "", "J201", Locale::JA, "USB Type-Cポート（J201）",
       "USB Type-Cの電源側から給電を受けられるようにする", "抵抗値と許容差（USB Type-CのRd）"},
      // An LED shows a status; it is no data path.
      {FunctionKind::Indicator, "", "", Locale::JA, "状態表示", "動作状態を使用者に表示する",
       "順方向電圧、光度、寿命"},
      {FunctionKind::Indicator, "", "", Locale::EN, "Status indication",
       "Show the product's status to the user", "Forward voltage, luminous intensity, lifetime"},
      // The served IC is named where known, the plain twin where not.
      {FunctionKind::PullUp, "", "U3", Locale::JA, "U3の入力レベル設定",
       "U3の入力を確定した論理レベルに保つ", "抵抗値、許容差、定格電力"},
      {FunctionKind::PullUp, "reset", "", Locale::EN, "Input bias",
       "Hold the line at a defined level", "Resistance value, tolerance, power rating"},
      // A MHz crystal is the system clock; a 32 kHz one keeps time.
      {FunctionKind::Crystal, "", "U1", Locale::JA, "U1のクロック",
       "U1にシステム・通信用のクロックを与える", "周波数精度、負荷容量、励振レベル、発振起動性"},
      {FunctionKind::Crystal, "rtc", "U1", Locale::JA, "U1のクロック", "U1の時刻を刻む",
       "周波数精度（ppm）、温度特性、励振レベル"},
      {FunctionKind::SignalConnector, "", "", Locale::JA, "外部インターフェース",
       "外部機器と接続する", "接触信頼性、信号品質、挿抜耐久性"},
      // A function the table does not describe keeps the caller's texts.
      {FunctionKind::Unknown, "", "", Locale::JA, "", "", ""},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(std::string(circuit::to_key(c.kind)) + "." + c.variant);
    circuit::FunctionRecord f;
    f.reference = "X1";
    f.kind = c.kind;
    f.variant = c.variant;
    f.served = c.served;
    const FunctionLevelTexts texts = function_level_texts(table, f, c.locale);
    EXPECT_EQ(texts.element, c.element);
    EXPECT_EQ(texts.higher, c.higher);
    EXPECT_EQ(texts.lower, c.lower);
  }
}

TEST(FunctionLevelTexts, EveryTextNamingAPlaceholderHasAPlainTwin) {
  const BilingualTable& table = testing::source_knowledge().row_texts();
  for (const auto& [key, text] : table.entries()) {
    if (!key.starts_with("by_function.") || key.ends_with("_plain")) continue;
    if (text.en.find('{') == std::string::npos && text.ja.find('{') == std::string::npos) continue;
    EXPECT_NE(table.find(key + "_plain"), nullptr) << key;
  }
}

struct NetCase {
  std::string net;
  std::string self;
  Locale locale;
  std::string shown;
};

TEST(ShownNetName, AMadeUpNetIsNamedByAnIcPinOrTheOtherPartsOnIt) {
  const CircuitGraph g = testing::graph_of({
      {.ref = "U601", .value = "L6226", .pins = {{"Net-101", "VBOOT"}, {"Net-7", "3"}}},
      {.ref = "D603", .value = "1N4148", .pins = {{"Net-100", "A"}, {"Net-101", "K"}}},
      {.ref = "D602", .value = "1N4148", .pins = {{"Vmot", "A"}, {"Net-100", "K"}}},
      {.ref = "C602", .value = "220n", .pins = {{"Net-100"}, {"Net-7"}}},
      {.ref = "R5", .value = "10k", .pins = {{"BO0"}, {"Net-7"}}},
  });
  const Knowledge& knowledge = testing::source_knowledge();
  const NetCase cases[] = {
      {"Net-101", "D603", Locale::JA, "U601のVBOOT端子"},
      {"Net-101", "D603", Locale::EN, "U601 pin VBOOT"},
      // A numbered pin names nothing: the parts on the net, not the asking part.
      {"Net-7", "R5", Locale::JA, "C602, U601との接続点"},
      {"Net-100", "D602", Locale::EN, "the node with C602, D603"},
      // Names a person gave stay, and so does a net the graph does not hold.
      {"Vmot", "D602", Locale::JA, "Vmot"},
      {"Net-999", "R5", Locale::JA, "Net-999"},
  };
  for (const NetCase& c : cases) {
    SCOPED_TRACE(c.net);
    EXPECT_EQ(shown_net_name(g, knowledge, c.net, c.self, c.locale), c.shown);
  }
}

TEST(ShownNetName, GeneratedNamesOfEveryToolAreKnown) {
  const Knowledge& knowledge = testing::source_knowledge();
  for (const char* name : {"Net-31", "Net-(R5-Pad1)", "/psu/Net-(C1-Pad2)", "unconnected-(U1-PA3)",
                           "N$4", "unnamed_net12", "net-4"}) {
    EXPECT_TRUE(is_generated_net(knowledge, name)) << name;
  }
  for (const char* name : {"+3V3", "NET_A", "/mcu/CANH", "Network", "VBUS"}) {
    EXPECT_FALSE(is_generated_net(knowledge, name)) << name;
  }
}

}  // namespace
}  // namespace ondrava
