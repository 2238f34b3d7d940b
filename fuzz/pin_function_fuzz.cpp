// Pin names, part values and library ids come from any schematic, and the
// pin-function table is a data file a user may edit. Input starting with "{"
// is read as a table (a ProcessingError is the only failure allowed) whose
// entries then classify a few fixed names; any other input is lines
// "NAME|TYPE|PART|LIB_ID" classified against the shipped table. Nothing may
// crash, hang or throw anything else.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/circuit/pin_function.h"
#include "engine/exceptions.h"
#include "engine/paths.h"

using namespace ondrava;
using namespace ondrava::circuit;

namespace {

const PinFunctionTable& shipped() {
  static const PinFunctionTable table = PinFunctionTable::load(data_dir());
  return table;
}

std::string_view field(std::string_view& line) {
  const std::size_t bar = line.find('|');
  const std::string_view f = line.substr(0, bar);
  line = bar == std::string_view::npos ? std::string_view() : line.substr(bar + 1);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!input.empty() && input.front() == '{') {
    try {
      const PinFunctionTable table = PinFunctionTable::from_json(input, "fuzz input");
      for (const char* name : {"FB", "~{RESET}", "PA13/SWDIO", "", "VDD"}) {
        (void)table.classify(name, PinType::POWER_IN, "TPS54202", "Regulator_Switching:TPS54202");
      }
    } catch (const ProcessingError&) {
    }
    return 0;
  }
  std::string_view rest = input;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    const std::string_view name = field(line);
    const PinType type = pin_type_from_string(field(line));
    const std::string_view part = field(line);
    const std::string_view lib_id = field(line);
    const PinFunction f = shipped().classify(name, type, part, lib_id);
    if (to_key(f).empty()) __builtin_trap();
    (void)pin_name_candidates(name);
  }
  return 0;
}
