// Pin functions: keys, name forms, the shipped table on the usual name
// variants, and the load errors of a broken table.
#include "engine/circuit/pin_function.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/exceptions.h"

namespace ondrava::circuit {
namespace {

// Root of the broken-table fixtures. Each case in the load-error test below names one subfolder
// here, and that subfolder holds its own circuit/pin_functions.json.
const std::string kFixtures = ONDRAVA_SOURCE_DIR "/tests/fixtures/circuit";

// Loads the shipped table from the data directory on the first call and returns that same instance
// to every later caller. Because it is a function-local static, a load error is thrown inside
// whichever test calls it first, not before the tests run.
const PinFunctionTable& shipped() {
  static const PinFunctionTable t = PinFunctionTable::load(ONDRAVA_SOURCE_DIR "/data");
  return t;
}

// Round trip and uniqueness: each function's key must parse back to that function, and no two
// functions may share a key.
TEST(PinFunctionKeys, EveryFunctionHasOneStableKeyThatReadsBack) {
  // Keys seen so far. It is a plain vector searched linearly, which stays small with 38 functions.
  std::vector<std::string> seen;
  for (PinFunction f : all_pin_functions()) {
    const std::string key(to_key(f));
    EXPECT_EQ(pin_function_from_key(key), f) << key;
    // find returning end() means this key was not produced by an earlier function, so a duplicate
    // fails with its key printed.
    EXPECT_EQ(std::find(seen.begin(), seen.end(), key), seen.end()) << "duplicate " << key;
    seen.push_back(key);
  }
  // Pins the number of functions, so adding or removing one shows up here as well as in the key
  // spellings below.
  EXPECT_EQ(all_pin_functions().size(), 38u);
  // Keys are lower snake case; for example, UsbDp becomes "usb_dp" and I2cScl becomes "i2c_scl".
  EXPECT_EQ(to_key(PinFunction::Feedback), "feedback");
  EXPECT_EQ(to_key(PinFunction::UsbDp), "usb_dp");
  EXPECT_EQ(to_key(PinFunction::I2cScl), "i2c_scl");
  EXPECT_EQ(to_key(PinFunction::NoConnect), "no_connect");
  // Lookup is case-sensitive, so "Feedback" with a capital letter gives a result that tests false.
  // The empty string gives no function either.
  EXPECT_FALSE(pin_function_from_key("Feedback"));
  EXPECT_FALSE(pin_function_from_key(""));
}

// pin_name_candidates strips decoration and returns upper-case forms. It removes overbar braces
// and tildes, a leading "/" or "n", a trailing "#" or "_N", subscript braces and outer spaces. A
// combined name comes back whole first, then as each part: "PB6 (I2C1_SCL)" gives itself, "PB6"
// and "I2C1_SCL".
TEST(PinFunctionNames, DecorationsComeOffAndCombinedNamesSplit) {
  struct Case {
    std::string name;
    std::vector<std::string> forms;
  };
  // Edge cases in this table: "VREF-" stays one form because a trailing minus does not split it.
  // "CS_A/G" offers "CS_A" but not the one-letter "G". An empty name, or one that is only "~",
  // gives no forms at all.
  const std::vector<Case> cases = {
      {"~{RESET}", {"RESET"}},
      {"~RESET~", {"RESET"}},
      {"/RST", {"RST"}},
      {"RST#", {"RST"}},
      {"nRESET", {"RESET"}},
      {"nSleep", {"SLEEP"}},
      {"RESET_N", {"RESET"}},
      {"V_{DD}", {"VDD"}},
      {" fb ", {"FB"}},
      {"PH0-OSC_IN", {"PH0-OSC_IN", "PH0", "OSC_IN"}},
      {"PA13/SWDIO", {"PA13/SWDIO", "PA13", "SWDIO"}},
      {"PB6 (I2C1_SCL)", {"PB6 (I2C1_SCL)", "PB6", "I2C1_SCL"}},
      {"VREF-", {"VREF-"}},
      {"CS_A/G", {"CS_A/G", "CS_A"}},
      {"", {}},
      {"~", {}},
  };
  for (const Case& c : cases) {
    // The name is streamed on failure so the failing case can be identified.
    EXPECT_EQ(pin_name_candidates(c.name), c.forms) << c.name;
  }
}

// One classify call: pin name, electrical type and expected function. The part value and library
// id default to empty, and the test passes those empty strings as the part context.
struct Expect {
  const char* name;
  PinType type;
  PinFunction function;
  const char* part = "";
  const char* lib_id = "";
};

// Classifies names against the shipped table. Where the same name appears more than once, the
// cases differ in part or electrical type, and the expected function changes with them.
TEST(PinFunctionTable, ClassifiesTheUsualNameVariants) {
  using enum PinFunction;
  // Short aliases keep each case on one line. The less common types are written out in full.
  const PinType in = PinType::INPUT;
  const PinType pas = PinType::PASSIVE;
  const PinType pwr = PinType::POWER_IN;
  const PinType pout = PinType::POWER_OUT;
  const PinType bid = PinType::BIDIRECTIONAL;
  const PinType oc = PinType::OPEN_COLLECTOR;
  // The context cases trace like this. "RUN" is Enable on an LTC3600 but Reset on an RP2040. "IN+"
  // is CurrentSenseP on an INA180A1 but AnalogIn with no part. "PG1" is Gpio when bidirectional
  // but PowerGood when open-collector. "BOOT0" is BootMode, while "BOOT" on a TPS54202 is
  // Bootstrap. A NO_CONNECT type makes even "VDD" and "" NoConnect, yet "" as power input stays
  // Unknown.
  const std::vector<Expect> cases = {
      // feedback
      {"FB", in, Feedback},
      {"VFB", in, Feedback},
      {"ADJ", in, Feedback},
      {"FB1", in, Feedback},
      {"FB2", pas, Feedback},
      {"VSENSE", in, Feedback},
      // bootstrap (and the MCU boot straps it must not swallow)
      {"BST", pas, Bootstrap},
      {"BOOT", pas, Bootstrap, "TPS54202", "Regulator_Switching:TPS54202"},
      {"CB", in, Bootstrap},
      {"CBOOT", pas, Bootstrap},
      {"BOOT1", pas, Bootstrap, "TPS54202", "Regulator_Switching:TPS54202"},
      {"BOOT0", in, BootMode, "STM32F103C8T6", "MCU_ST_STM32F1:STM32F103C8Tx"},
      {"PB2/BOOT1", bid, BootMode, "STM32F103C8T6", "MCU_ST_STM32F1:STM32F103C8Tx"},
      {"BOOT0", in, BootMode},
      // enable / shutdown / run
      {"EN", in, Enable},
      {"ON", in, Enable},
      {"SHDN#", in, Enable},
      {"~{SHDN}", in, Enable},
      {"RUN", in, Enable, "LTC3600", "Regulator_Switching:LTC3600"},
      {"EN/UVLO", in, Enable},
      // clock (crystal)
      {"XIN", in, ClockIn},
      {"XTAL1", in, ClockIn},
      {"OSC_IN", in, ClockIn},
      {"PH0-OSC_IN", bid, ClockIn},
      {"XOUT", PinType::OUTPUT, ClockOut},
      {"XTAL2", PinType::OUTPUT, ClockOut},
      {"PH1-OSC_OUT", bid, ClockOut},
      // reset
      {"NRST", in, Reset},
      {"RESET", in, Reset},
      {"~{RESET}", in, Reset},
      {"/RST", in, Reset},
      {"nRESET", in, Reset},
      {"RESET_N", in, Reset},
      {"MR#", in, Reset},
      {"RUN", in, Reset, "RP2040", "MCU_RaspberryPi:RP2040"},
      // supplies and ground
      {"VIN", pwr, SupplyIn},
      {"VIN2", pwr, SupplyIn},
      {"VCC", pwr, SupplyIn},
      {"V_{DD}", pwr, SupplyIn},
      {"VDDA", pwr, SupplyIn},
      {"IN", pwr, SupplyIn},
      {"IN", pas, SupplyIn, "AMS1117-3.3", "Regulator_Linear:AMS1117-3.3"},
      {"VOUT", pout, SupplyOut},
      {"OUT", pout, SupplyOut},
      {"OUT", pas, SupplyOut, "AMS1117-3.3", "Regulator_Linear:AMS1117-3.3"},
      {"VCAP_1", pout, SupplyOut},
      {"GND", pwr, Ground},
      {"VSS", pwr, Ground},
      {"AGND", pwr, Ground},
      {"PGND", pas, Ground},
      {"GND/PAD", pas, Ground},
      {"0V", pwr, Ground},
      {"EP", pwr, Unknown},
      // converter pins
      {"SW", pas, SwitchNode},
      {"LX", pout, SwitchNode},
      {"PH", pas, SwitchNode},
      {"SS", pas, SoftStart},
      {"SS/TR", pas, SoftStart},
      {"COMP", pas, Compensation},
      {"PG", oc, PowerGood},
      {"PGOOD", oc, PowerGood},
      {"~{FAULT}", oc, PowerGood},
      {"CS+", in, CurrentSenseP},
      {"SENSE1-", in, CurrentSenseN},
      {"IN+", in, CurrentSenseP, "INA180A1", "Amplifier_Current:INA180A1"},
      {"IN-", in, CurrentSenseN, "INA180A1", "Amplifier_Current:INA180A1"},
      {"IN+", in, AnalogIn},
      {"HO", PinType::OUTPUT, GateHigh},
      {"LO", PinType::OUTPUT, GateLow},
      {"OV", in, OverVoltageSense},
      {"UVLO", in, UnderVoltageSense},
      {"VREF+", pwr, Reference},
      {"BP", pas, Reference},
      // interfaces
      {"D+", bid, UsbDp},
      {"USB_DM", bid, UsbDm},
      {"CC1", bid, UsbCc},
      {"CC2", bid, UsbCc},
      {"VBUS", pwr, Vbus},
      {"SDA", bid, I2cSda},
      {"SCL", in, I2cScl},
      {"PB6 (I2C1_SCL)", bid, I2cScl},
      {"MOSI", in, Spi},
      {"~{CS}", in, Spi},
      {"SS", in, Spi, "BMP280", "Sensor_Pressure:BMP280"},
      {"TXD", PinType::OUTPUT, Uart},
      {"RX", in, Uart},
      {"CANH", bid, CanH},
      {"CANL", bid, CanL},
      {"PA13/SWDIO", bid, Debug},
      {"SWCLK", in, Debug},
      {"TDO", PinType::OUTPUT, Debug},
      {"LED", PinType::OUTPUT, LedDrive},
      {"AIN0", in, AnalogIn},
      // port pins, and the names that must not become one
      {"PA0", bid, Gpio},
      {"GPIO12", bid, Gpio},
      {"P1.3", bid, Gpio},
      {"IO5", bid, Gpio},
      {"RB7", bid, Gpio},
      {"PTA4", bid, Gpio},
      {"D13", bid, Gpio, "Arduino_Nano", "MCU_Module:Arduino_Nano_v3.x"},
      {"D13", bid, Unknown},
      {"PG1", bid, Gpio},
      {"PG1", oc, PowerGood},
      {"INT", PinType::OUTPUT, Unknown},
      {"DQ7", bid, Unknown},
      // no-connect
      {"NC", pas, NoConnect},
      {"n.c.", pas, NoConnect},
      {"DNC", pas, NoConnect},
      {"VDD", PinType::NO_CONNECT, NoConnect},
      {"", PinType::NO_CONNECT, NoConnect},
      {"", pwr, Unknown},
  };
  for (const Expect& c : cases) {
    // Compares keys rather than enum values, so a failure prints readable function names. The
    // message also gives the pin name, type, part and library id.
    EXPECT_EQ(to_key(shipped().classify(c.name, c.type, c.part, c.lib_id)), to_key(c.function))
        << "pin \"" << c.name << "\" (" << to_string(c.type) << ") part \"" << c.part << "\" "
        << c.lib_id;
  }
}

// Neither an empty table nor oversized or all-punctuation input may throw; every such call must
// return Unknown.
TEST(PinFunctionTable, EmptyTableAndOverlongInputsGiveUnknownWithoutFailing) {
  // A default-constructed table has no entries, so even "FB", which the shipped table calls
  // Feedback, classifies as Unknown.
  const PinFunctionTable empty;
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(empty.classify("FB", PinType::INPUT), PinFunction::Unknown);
  // A 100000-character string is used as the name, part and library id at once.
  const std::string huge(100000, 'A');
  EXPECT_EQ(shipped().classify(huge, PinType::INPUT, huge, huge), PinFunction::Unknown);
  // These names are made only of characters that name forms strip or split on: a leading "/" and a
  // trailing "#". Nothing is left to match.
  EXPECT_EQ(shipped().classify(std::string(300, '/'), PinType::INPUT), PinFunction::Unknown);
  EXPECT_EQ(shipped().classify(std::string(300, '#'), PinType::INPUT), PinFunction::Unknown);
}

// More than 50 entries means the loader read past the first few. A copy must keep every entry and
// classify "FB" the same way the original does.
TEST(PinFunctionTable, EveryShippedEntryIsReadAndCopiesClassifyAlike) {
  EXPECT_GT(shipped().size(), 50u);
  const PinFunctionTable copy = shipped();
  EXPECT_EQ(copy.size(), shipped().size());
  EXPECT_EQ(copy.classify("FB", PinType::INPUT), PinFunction::Feedback);
}

// For each broken fixture, load must throw ProcessingError. Its message must contain the full file
// path and the expected text, and it must carry a non-empty user hint.
TEST(PinFunctionTable, BrokenTablesFailToLoadNamingTheFileAndTheEntry) {
  struct Case {
    std::string folder;
    std::string message;
  };
  // Entry numbers count from 1, and the parenthesised word is that entry's function key. The
  // "missing" folder has no table file, so its error comes from reading rather than parsing.
  const std::vector<Case> cases = {
      {"bad_pattern", "has a bad entry 2 (reset): pattern \"RST[\" in \"names\": '[' without ']'"},
      {"unknown_function", "has a bad entry 2 (watchdog): unknown function \"watchdog\""},
      {"unknown_type", "has a bad entry 1 (supply_in): unknown electrical type \"power_input\""},
      {"no_source", "has a bad entry 3 (ground): no \"source\" text"},
      {"unknown_member", "has a bad entry 1 (feedback): unknown member \"name\""},
      {"not_json", "is not valid JSON"},
      {"no_entries", "has a bad document: no \"entries\" array"},
      {"missing", "Cannot read the pin-function table"},
  };
  for (const Case& c : cases) {
    // load takes the folder and reads circuit/pin_functions.json below it, so this is the path the
    // message must name.
    const std::string file = kFixtures + "/" + c.folder + "/circuit/pin_functions.json";
    try {
      (void)PinFunctionTable::load(kFixtures + "/" + c.folder);
      // Reaching this line means the broken table loaded. ADD_FAILURE records that without leaving
      // the loop, so the remaining cases still run.
      ADD_FAILURE() << c.folder << ": loaded";
    } catch (const ProcessingError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(file), std::string::npos) << what;
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
      EXPECT_FALSE(e.user_hint().empty());
    }
  }
}

}  // namespace
}  // namespace ondrava::circuit
