// Any text into the netlist readers of other EDA tools: the first byte picks
// the reader (Altium multi-wire, ACCEL_ASCII, IPC-D-356, gEDA PCB, EDIF); every
// content test and the refusal's description run on the same text. A result,
// never an exception; results are checked for consistency.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/parser/eda_netlist_parsers.h"
#include "engine/parser/format_sniff.h"
#include "engine/text.h"

namespace {

void check(const ondrava::parser::ParseResult& r) {
  const ondrava::NetlistParseResult* n = r.netlist();
  if (!n) __builtin_trap();
  if (n->connection_count != n->connections.size() || n->net_count != n->nets.size()) {
    __builtin_trap();
  }
  std::size_t in_nets = 0;
  for (const auto& [name, conns] : n->nets) in_nets += conns.size();
  if (in_nets != n->connections.size()) __builtin_trap();
  for (const auto& c : n->connections) {
    if (c.net_name.empty() || c.reference.empty() || c.pin.empty()) __builtin_trap();
  }
  if (r.is_usable() && n->connections.empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view raw(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string text = ondrava::decode_text(raw);
  (void)ondrava::is_altium_wirelist_text(text);
  (void)ondrava::is_accel_ascii_text(text);
  (void)ondrava::is_ipc_d356_text(text);
  (void)ondrava::is_geda_pcb_netlist_text(text);
  (void)ondrava::is_edif_text(text);
  const std::string described = ondrava::describe_content(raw);
  if (described.size() > 80) __builtin_trap();  // a short phrase, never the file
  switch (data[0] % 5) {
    case 0:
      check(ondrava::parse_altium_wirelist_text(text));
      break;
    case 1:
      check(ondrava::parse_accel_ascii_text(text));
      break;
    case 2:
      check(ondrava::parse_ipc_d356_text(text));
      break;
    case 3:
      check(ondrava::parse_geda_pcb_netlist_text(text));
      break;
    default:
      check(ondrava::parse_edif_text(text));
      break;
  }
  return 0;
}
