// Small hand-made designs for the graph tests: a list of parts, each with the
// nets its pins sit on, turned into SchematicData the way the reader would.
#pragma once

#include <string>
#include <vector>

#include "engine/graph/graph_builder.h"
#include "engine/models/circuit.h"

namespace ondrava::testing {

struct PinOn {
  std::string net;
  std::string name;    // pin name, may be empty
  std::string number;  // defaults to the pin's position, 1-based
};

struct Part {
  std::string ref;
  std::string value;
  std::string lib;
  std::vector<PinOn> pins;
  std::string footprint;
  bool dnp = false;  // marked "do not populate" in the schematic
};

// Nets appear in order of first use; pin numbers default to 1, 2, ...
inline SchematicData schematic_of(const std::vector<Part>& parts) {
  SchematicData s;
  for (const Part& p : parts) {
    Component c{.reference = p.ref, .value = p.value, .lib_id = p.lib, .footprint = p.footprint};
    c.dnp = p.dnp;
    int i = 0;
    for (const PinOn& pin : p.pins) {
      ++i;
      const std::string number = pin.number.empty() ? std::to_string(i) : pin.number;
      c.pins.push_back({.number = number, .name = pin.name});
      Net* net = nullptr;
      for (Net& n : s.nets) {
        if (n.name == pin.net) net = &n;
      }
      if (!net) {
        s.nets.push_back({.name = pin.net});
        net = &s.nets.back();
      }
      net->pins.emplace_back(p.ref, number);
    }
    s.components.push_back(std::move(c));
  }
  return s;
}

inline CircuitGraph graph_of(const std::vector<Part>& parts) {
  return build_circuit_graph(schematic_of(parts));
}

}  // namespace ondrava::testing
