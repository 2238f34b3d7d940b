// Reader output the graph stage must survive: any bytes become a small design
// (lines "REF|VALUE|LIB|NET:PIN,NET:PIN..." plus "!label NAME X Y" and
// "!power NAME X Y" lines, wires between consecutive points of a net), which is
// built into a graph, analysed, and every component classified. Values reach
// the capacitance parser as written. Nothing may crash or throw.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/graph/graph_analysis.h"
#include "engine/graph/graph_builder.h"
#include "engine/graph/topology_classifier.h"
#include "engine/graph/vocabulary.h"
#include "engine/paths.h"

using namespace ondrava;

namespace {

std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      out.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

double number(const std::string& s) {
  double d = 0;
  std::istringstream in(s);
  in >> d;
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const GraphVocabulary words = GraphVocabulary::load(data_dir());
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  SchematicData s;
  for (const std::string& line : split(text, '\n')) {
    auto f = split(line, ' ');
    if (f.size() == 4 && (f[0] == "!label" || f[0] == "!power")) {
      const Point at{number(f[2]), number(f[3])};
      if (f[0] == "!label") {
        s.labels.push_back({.name = f[1], .position = at});
      } else {
        s.power_flags.push_back({.name = f[1], .position = at});
      }
      continue;
    }
    auto parts = split(line, '|');
    if (parts.size() < 3) continue;
    Component c{.reference = parts[0], .value = parts[1], .lib_id = parts[2]};
    if (parts.size() > 3) {
      for (const std::string& conn : split(parts[3], ',')) {
        auto np = split(conn, ':');
        const std::string net = np[0];
        const std::string pin = np.size() > 1 ? np[1] : "";
        c.pins.push_back({.number = pin, .name = np.size() > 2 ? np[2] : ""});
        Net* target = nullptr;
        for (Net& n : s.nets) {
          if (n.name == net) target = &n;
        }
        if (!target) {
          s.nets.push_back({.name = net});
          target = &s.nets.back();
        }
        target->pins.emplace_back(c.reference, pin);
        const double k = static_cast<double>(target->pins.size());
        target->wire_segments.push_back({{k, 0}, {k, 1}});
      }
    }
    s.components.push_back(std::move(c));
  }

  for (const CircuitGraph& g :
       {build_circuit_graph(s), build_circuit_graph(s, {{.reference = "C1"}})}) {
    GraphAnalysisResult r = analyze_circuit(g, words);
    (void)r;
    for (const std::string& node : get_component_nodes(g)) {
      const auto n = *g.find_node(node);
      classify_component(g, words, node, g.node_attr(n, "reference"), g.node_attr(n, "value"),
                         g.node_attr(n, "lib_id"), g.node_attr(n, "footprint"));
      classify_circuit_pattern(g, node, "Decoupling");
      (void)get_connected_components(g, node);
    }
  }
  (void)parse_capacitance_uf(text);
  return 0;
}
