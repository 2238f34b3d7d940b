// Any bytes into the Eagle schematic reader, its content test and its
// netlist view. A design or an EagleSchParseError, nothing else; every net
// pin names a component of the design.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/parser/eagle_sch_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)ondrava::is_eagle_xml_text(text);
  try {
    const ondrava::SchematicData s = ondrava::parse_eagle_sch_text(text);
    std::unordered_set<std::string> refs;
    for (const auto& c : s.components) {
      if (c.reference.empty()) __builtin_trap();
      refs.insert(c.reference);
    }
    for (const auto& net : s.nets) {
      if (net.name.empty()) __builtin_trap();
      for (const auto& [ref, pin] : net.pins) {
        if (!refs.count(ref) || pin.empty()) __builtin_trap();
      }
    }
  } catch (const ondrava::EagleSchParseError&) {
  }
  return 0;
}
