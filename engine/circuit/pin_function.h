// Pin functions: the job of one IC pin in its circuit (supply input, feedback,
// bootstrap, reset, USB D+ …), read from the symbol's pin name and electrical
// type, and for well-known parts from their own pin maps.
//
// The knowledge is data: <data>/circuit/pin_functions.json holds an ordered
// list of entries (data/README.md gives the schema). Each entry names one
// function, the pin-name patterns that mean it, and optionally the electrical
// types, part values and library ids it is limited to. classify() tries the
// entries in file order and the first that matches wins.
//
// Names are compared case-insensitively after the usual decorations are
// taken off: overbars and active-low marks (~{RESET}, ~RESET, /RST, RST#,
// RST*, nRESET, RESET_N, RESET_B), sub- and superscript markup (V_{DD}) and
// surrounding blanks. A combined name (PH0-OSC_IN, PA13/SWDIO,
// PB6 (I2C1_SCL)) is also split into its parts of two or more characters;
// an entry matches when the whole name or any part matches, so the first
// entry in file order that knows any part wins, and port-pin entries stand
// last. A name with a trailing number (FB1, VIN2, GND_3) is tried without
// the number when nothing matches it as written (when two or more
// characters remain).
//
// Pattern syntax (names, parts and library ids alike; case-insensitive, the
// whole text must match): `*` any run of characters, `?` one character,
// `#` one or more digits, `[ABC]` or `[A-F]` one character of a set, any
// other character itself. Patterns are compiled once at load; a malformed
// pattern, an unknown function or electrical type, a missing source or a
// file that is not the documented JSON is a ProcessingError naming the file
// and the entry.
//
// A loaded table is immutable: share it by const& between threads. classify
// never throws and costs a few microseconds; its input length is bounded
// (longer names, parts and ids are compared by their first kMaxPinTextLength
// characters).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/models/circuit.h"

namespace ondrava::circuit {

enum class PinFunction : std::uint8_t {
  Unknown,
  SupplyIn,
  SupplyOut,
  Ground,
  SwitchNode,
  Bootstrap,
  Feedback,
  Enable,
  SoftStart,
  Compensation,
  PowerGood,
  CurrentSenseP,
  CurrentSenseN,
  GateHigh,
  GateLow,
  OverVoltageSense,
  UnderVoltageSense,
  Reference,
  ClockIn,
  ClockOut,
  Reset,
  BootMode,
  UsbDp,
  UsbDm,
  UsbCc,
  Vbus,
  I2cSda,
  I2cScl,
  Spi,
  Uart,
  CanH,
  CanL,
  Debug,
  AnalogIn,
  AnalogOut,
  LedDrive,
  Gpio,
  NoConnect,
};

// Every function, Unknown first, in declaration order.
const std::vector<PinFunction>& all_pin_functions();

// Stable snake_case key ("feedback", "usb_dp", "i2c_sda"); used in the data
// file and wherever a function is stored.
std::string_view to_key(PinFunction f);
// The function of a key; nullopt for anything else (keys are exact, lower case).
std::optional<PinFunction> pin_function_from_key(std::string_view key);

// Longest name, part value or library id compared; longer texts are cut.
inline constexpr std::size_t kMaxPinTextLength = 128;

class PinFunctionTable {
 public:
  // An empty table: classify() gives Unknown for every pin.
  PinFunctionTable();
  ~PinFunctionTable();
  PinFunctionTable(const PinFunctionTable&);
  PinFunctionTable(PinFunctionTable&&) noexcept;
  PinFunctionTable& operator=(const PinFunctionTable&);
  PinFunctionTable& operator=(PinFunctionTable&&) noexcept;

  // Reads <data_dir>/circuit/pin_functions.json.
  static PinFunctionTable load(const std::filesystem::path& data_dir);
  // Reads one pin-function file; `path` names it in errors.
  static PinFunctionTable load_file(const std::filesystem::path& path);
  // Reads a pin-function table from its JSON text; `origin` names it in errors.
  static PinFunctionTable from_json(std::string_view text, const std::string& origin);

  // Function class of one pin from its symbol pin name and electrical type;
  // `part` is the component's value / part number and `lib_id` its library
  // id ("Regulator_Switching:TPS54202"), used by part-specific entries.
  PinFunction classify(std::string_view pin_name, ondrava::PinType type, std::string_view part = {},
                       std::string_view lib_id = {}) const;

  // Number of entries read.
  std::size_t size() const;

  struct Entry;

 private:
  struct NameIndex;

 private:
  std::vector<Entry> entries_;
  // Every entry's name patterns, indexed so that a pin name meets only the
  // patterns that can match it; shared by copies (immutable after load).
  std::shared_ptr<const NameIndex> names_;
};

// The forms of a pin name that are matched, in the order tried: the whole
// name without decorations, then each part of a combined name; upper case.
// Exposed for tests and tools.
std::vector<std::string> pin_name_candidates(std::string_view pin_name);

}  // namespace ondrava::circuit
