// What a row calls a net whose name the schematic tool made up ("Net-31",
// "Net-(R5-Pad1)"): such a name is no pin and no signal a reader can find.
// The net is named by a named pin of an IC on it ("U601 pin VBOOT",
// 「U601のVBOOT端子」), else by the other parts on it ("the node with L501,
// C503"); texts from row_texts.json (structure.net_at_pin, net_with_parts).
//
// Pure: reads its arguments only; throws only std::bad_alloc.
#pragma once

#include <string>
#include <string_view>

#include "engine/graph/circuit_graph.h"
#include "engine/i18n/locale.h"

namespace ondrava {

class Knowledge;
namespace circuit {
struct FunctionRecord;
}

// A name the schematic tool gave a net nobody named ("Net-(R5-Pad1)",
// "unconnected-(U1-PA3)", "N$4"): the prefixes of `generated_nets` in the
// knowledge folder's circuit/parts.json, compared in any case, a hierarchical
// name tested by its last part. The prefixes are read once per folder (a
// missing or unreadable list means none) and kept, under a lock, for the
// process; safe on any number of threads.
bool is_generated_net(const Knowledge& knowledge, std::string_view net);

// `net` unchanged when it is a real name or the graph does not hold it;
// `self` (a reference) is not named as one of the net's parts.
std::string shown_net_name(const CircuitGraph& graph, const Knowledge& knowledge,
                           std::string_view net, std::string_view self, Locale locale);

// The record's rail and output rail as shown_net_name gives them.
void show_generated_nets(circuit::FunctionRecord& record, const CircuitGraph& graph,
                         const Knowledge& knowledge, Locale locale);

}  // namespace ondrava
