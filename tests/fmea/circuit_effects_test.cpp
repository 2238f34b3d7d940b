// Filling the circuit knowledge's function and effect texts: values with
// their units, parts left out where the circuit did not say, and Japanese
// texts that never open with a sign.
#include "engine/fmea/circuit_effects.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ondrava {
namespace {

using circuit::CircuitKnowledge;
using circuit::FunctionKind;
using circuit::FunctionRecord;

const CircuitKnowledge& knowledge() {
  static const CircuitKnowledge k = CircuitKnowledge::load(ONDRAVA_SOURCE_DIR "/data");
  return k;
}

const SymbolValues& symbols() {
  static const SymbolValues table = SymbolValues::load(ONDRAVA_SOURCE_DIR "/data");
  return table;
}

TEST(QuantityText, ValuesWithTheirUnits) {
  struct Case {
    const char* value;
    const char* reference;
    const char* expected;
  };
  const Case cases[] = {
      {"1u", "C5", "1 µF"},
      {"100n", "C1", "100 nF"},
      {"0.1uF", "C2", "0.1 µF"},
      {"47p", "C9", "47 pF"},
      {"4u7", "C4", "4.7 µF"},
      {"5k1", "R3", "5.1 kΩ"},
      {"10k", "R1", "10 kΩ"},
      {"0R", "R7", "0 Ω"},
      {"4R7", "R2", "4.7 Ω"},
      {"100", "R8", "100 Ω"},
      {"2.2kOhm", "R9", "2.2 kΩ"},
      {"10uH", "L1", "10 µH"},
      {"12MHz", "Y1", "12 MHz"},
      {"32.768kHz", "X1", "32.768 kHz"},
      {"10u/25V", "C3", "10u/25V"},
      {"600R@100MHz", "FB1", "600R@100MHz"},
      {"STM32G431", "U1", "STM32G431"},
      {"DNP", "R4", "DNP"},
      {"1u", "U3", "1u"},
      {"", "C1", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quantity_text(c.value, c.reference), c.expected) << c.value << " " << c.reference;
  }
}

FunctionRecord record(FunctionKind kind) {
  FunctionRecord r;
  r.kind = kind;
  return r;
}

TEST(CircuitFunctionText, JapaneseNamesTheValueWithItsUnitAndLeavesOutWhatIsUnknown) {
  FunctionRecord decoupling = record(FunctionKind::Decoupling);
  decoupling.served = "U5";
  decoupling.served_value = "STM32G431";
  decoupling.served_pins = "VDD";
  decoupling.rail = "+3V3";
  const FillContext ja{"C7", "100n", "ja", "", symbols()};
  EXPECT_EQ(circuit_function_text(knowledge(), decoupling, ja),
            "U5（STM32G431）のVDD端子（+3V3）の電源ノイズを100 nFのコンデンサで吸収する");
  // English keeps the value as the schematic writes it.
  EXPECT_EQ(circuit_function_text(knowledge(), decoupling, {"C7", "100n", "en", "", symbols()}),
            "Decoupling capacitor 100n of U5 (STM32G431) VDD on +3V3");

  FunctionRecord bare = decoupling;
  bare.served_pins.clear();
  bare.rail.clear();
  EXPECT_EQ(circuit_function_text(knowledge(), bare, ja),
            "U5（STM32G431）の電源ノイズを100 nFのコンデンサで吸収する");

  // An LED whose driver is unknown: no dangling particles, the label in brackets.
  EXPECT_EQ(circuit_function_text(knowledge(), record(FunctionKind::Indicator),
                                  {"D302", "FAULT", "ja", "", symbols()}),
            "表示LED（FAULT）：接続先の回路の信号で点灯し、状態を表示する");

  // A rail name at the start gets the word for a supply before its sign.
  FunctionRecord link = record(FunctionKind::Link);
  link.rail = "+3V3";
  link.output_rail = "Net-28";
  const std::string text =
      circuit_function_text(knowledge(), link, {"R9", "0R", "ja", "", symbols()});
  EXPECT_EQ(text, "0 Ω抵抗で+3V3とNet-28をつなぐ");
}

TEST(CircuitEffectText, NoStandInInBracketsAndNoSignAtTheStart) {
  FunctionRecord regulator = record(FunctionKind::Regulator);
  regulator.rail = "Vmot";
  regulator.output_rail = "+3V3";
  for (const char* mode : {"Open Circuit", "Short Circuit", "Output Voltage Drift"}) {
    const auto fx =
        circuit_effect(knowledge(), regulator, mode, {"U501", "MAX15062", "ja", "", symbols()});
    ASSERT_TRUE(fx) << mode;
    for (const std::string* text : {&fx->local, &fx->next, &fx->end}) {
      EXPECT_EQ(text->find("その負荷"), std::string::npos) << *text;
      ASSERT_FALSE(text->empty());
      EXPECT_NE(text->front(), '+') << *text;
      EXPECT_NE(text->front(), '-') << *text;
    }
  }
  const auto open = circuit_effect(knowledge(), regulator, "Open Circuit",
                                   {"U501", "MAX15062", "ja", "", symbols()});
  ASSERT_TRUE(open);
  EXPECT_EQ(open->next, "電源+3V3が生成されず、負荷に電源が供給されない");

  regulator.rail_loads = {"U301", "U401"};
  const auto named = circuit_effect(knowledge(), regulator, "Open Circuit",
                                    {"U501", "MAX15062", "ja", "", symbols()});
  ASSERT_TRUE(named);
  EXPECT_EQ(named->next, "電源+3V3が生成されず、負荷（U301, U401）に電源が供給されない");
}

}  // namespace
}  // namespace ondrava
