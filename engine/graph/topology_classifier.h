// The topology classifier: what kind of part a component is (regulator kind,
// capacitor dielectric) and which local circuit it sits in (a context word
// such as "decoupling", "pull_up", "power_input"), as a TopologyContext.
// classify_component is the entry; the other functions are its steps.
//
// Every function accepts a component node identifier the graph lacks: the
// context functions then return empty and the regulator classification skips
// its graph tests. The "nearby component" tests read per-net summaries built
// once per graph (CircuitGraph::derived), so classifying every component of a
// design costs time linear in its size. Thread-safe on a graph nobody writes;
// never throws (except std::bad_alloc).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/graph/circuit_graph.h"
#include "engine/graph/vocabulary.h"
#include "engine/models/graph.h"

namespace ondrava {

TopologyContext classify_component(const CircuitGraph& graph, const GraphVocabulary& words,
                                   std::string_view node, std::string_view reference,
                                   std::string_view value, std::string_view lib_id,
                                   std::string_view footprint = {},
                                   std::string_view bom_manufacturer = {},
                                   std::string_view bom_part_number = {},
                                   std::string_view bom_description = {});

// "Buck", "LDO", "ChargePump" (the vocabulary's kinds) or "Regulator".
std::string classify_regulator(const GraphVocabulary& words, std::string_view lib_id,
                               std::string_view value, const CircuitGraph& graph,
                               std::string_view node);

// "MLCC", "Electrolytic" or "Tantalum".
std::string classify_capacitor(std::string_view value, std::string_view footprint,
                               std::string_view bom_manufacturer = {},
                               std::string_view bom_part_number = {},
                               std::string_view bom_description = {});

// Capacitance in microfarads read from the start of a value ("100nF", "4u7",
// "10µF", bare numbers are picofarads), or nullopt when it starts with no number.
std::optional<double> parse_capacitance_uf(std::string_view value);

// "decoupling", "bulk", "timing", "feedback", "coupling" or empty.
std::string classify_capacitor_context(const CircuitGraph& graph, std::string_view node,
                                       std::string_view reference, std::string_view lib_id);

// "pull_up", "pull_down", "voltage_divider", "current_sense", "termination",
// "current_limit" or empty.
std::string classify_resistor_context(const CircuitGraph& graph, const GraphVocabulary& words,
                                      std::string_view node, std::string_view reference,
                                      std::string_view value, std::string_view lib_id);

// "power_input", "signal_io", "communication_bus" or empty (node not in graph).
std::string classify_connector_context(const CircuitGraph& graph, const GraphVocabulary& words,
                                       std::string_view node, std::string_view reference,
                                       std::string_view lib_id);

// "can_bus", "crystal_oscillator", "esd_protection", "decoupling", "pull_up",
// "pull_down", "power_regulator" or empty. Not called by classify_component.
std::string classify_circuit_pattern(const CircuitGraph& graph, std::string_view node,
                                     std::string_view role_value);

}  // namespace ondrava
