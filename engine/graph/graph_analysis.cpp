#include "engine/graph/graph_analysis.h"

#include "engine/graph/power_graph.h"
#include "engine/graph/protection_graph.h"
#include "engine/graph/role_estimator.h"
#include "engine/graph/signal_graph.h"

namespace ondrava {

GraphAnalysisResult analyze_circuit(const CircuitGraph& graph, const GraphVocabulary& words) {
  GraphAnalysisResult r;
  r.power_paths = analyze_power_paths(graph, words);
  r.signal_paths = analyze_signal_paths(graph);
  auto [paths, gaps] = analyze_protection_paths(graph);
  r.protection_paths = std::move(paths);
  r.protection_gaps = std::move(gaps);
  r.role_estimations = estimate_roles(graph, words);
  r.power_rails = get_power_rails(graph, words);
  return r;
}

}  // namespace ondrava
