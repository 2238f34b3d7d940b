// Any text into every netlist reader: the first byte picks the reader (CSV,
// Protel2, KiCad XML, KiCad S-expression); a result or the readers' own
// NetlistParseError, nothing else. Results are checked for consistency.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/parser/kicad_netlist_parser.h"
#include "engine/parser/netlist_parser.h"
#include "engine/parser/protel_netlist_parser.h"
#include "engine/text.h"

namespace {

void check(const ondrava::NetlistParseResult& r) {
  if (r.connection_count != r.connections.size() || r.net_count != r.nets.size()) {
    __builtin_trap();
  }
  std::size_t in_nets = 0;
  for (const auto& [name, conns] : r.nets) in_nets += conns.size();
  if (in_nets != r.connections.size()) __builtin_trap();
  (void)ondrava::validate_references({"R1", "U1"}, r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t which = data[0] % 4;
  std::string text =
      ondrava::decode_text(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  try {
    switch (which) {
      case 0:
        check(ondrava::parse_netlist_csv_text(text));
        break;
      case 1: {
        auto r = ondrava::parse_protel_netlist_text(text);
        if (const auto* n = r.netlist()) check(*n);
        break;
      }
      case 2:
        check(ondrava::parse_netlist_kicad_xml_text(text));
        break;
      default:
        check(ondrava::parse_netlist_kicad_sexpr_text(text));
        break;
    }
  } catch (const ondrava::NetlistParseError&) {
  }
  return 0;
}
