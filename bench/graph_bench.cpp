// Circuit graph build and full analysis on synthetic designs, to show the cost
// grows linearly with the design.
//
//   graph_bench [--repeat R] [SIZE...]     (default sizes 1000 10000 100000)
//
// A design is made of blocks of 20 parts around a microcontroller (decoupling
// capacitors, I2C pull-ups, LED with series resistor, reset network, crystal,
// connector), with a regulator, fuse, TVS and bulk capacitor every tenth
// block, all on shared rails (+3V3, GND, +5V, VIN) whose pin counts grow with
// the design: at 100,000 parts GND carries ~90,000 pins. Times are the best of
// R runs (default 3) for: graph build, analyze_circuit, and classify_component
// over every component (what the DFMEA generator calls per part), measured
// as thread CPU time.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/graph/graph_analysis.h"
#include "engine/graph/graph_builder.h"
#include "engine/graph/topology_classifier.h"
#include "engine/graph/vocabulary.h"
#include "engine/paths.h"
#include "synthetic_design.h"

using namespace ondrava;
using ondrava::bench::make_design;
// CPU time of this thread: the machine is shared, and wall time would
// measure the neighbours' load as much as this code.
struct Clock {
  using time_point = double;
  static double now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
  }
};

namespace {

double seconds_since(Clock::time_point t) {
  return Clock::now() - t;
}

struct Times {
  double build = 1e9, analyze = 1e9, classify = 1e9;
  double total() const { return build + analyze + classify; }
};

}  // namespace

int main(int argc, char** argv) {
  const GraphVocabulary words = GraphVocabulary::load(data_dir());
  int repeat = 3;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::stoi(argv[++i]));
    } else {
      sizes.push_back(std::stoi(a));
    }
  }
  if (sizes.empty()) sizes = {1000, 10000, 100000};

  std::printf("%9s %8s %9s %9s %9s %9s %9s %9s %9s %8s\n", "parts", "nets", "edges", "GND pins",
              "build s", "analyze s", "classify", "total s", "us/part", "ratio");
  double previous_total = 0;
  int previous_size = 0;
  for (int n : sizes) {
    const SchematicData design = make_design(n);
    Times best;
    std::size_t nets = 0, edges = 0, gnd = 0, checksum = 0;
    for (int run = 0; run < repeat; ++run) {
      auto t = Clock::now();
      CircuitGraph g = build_circuit_graph(design);
      const double build = seconds_since(t);
      t = Clock::now();
      GraphAnalysisResult r = analyze_circuit(g, words);
      const double analyze = seconds_since(t);
      t = Clock::now();
      for (const std::string& node : get_component_nodes(g)) {
        const auto idx = *g.find_node(node);
        TopologyContext ctx = classify_component(
            g, words, node, g.node_attr(idx, "reference"), g.node_attr(idx, "value"),
            g.node_attr(idx, "lib_id"), g.node_attr(idx, "footprint"));
        checksum += ctx.context.size();
      }
      const double classify = seconds_since(t);
      best.build = std::min(best.build, build);
      best.analyze = std::min(best.analyze, analyze);
      best.classify = std::min(best.classify, classify);
      nets = get_net_nodes(g).size();
      edges = g.edge_count();
      gnd = g.adjacent(*g.find_node("net:GND")).size();
      checksum += r.role_estimations.size() + r.power_paths.size() + r.signal_paths.size();
    }
    const double per_part = best.total() / n * 1e6;
    char ratio[32] = "";
    if (previous_size) {
      std::snprintf(ratio, sizeof ratio, "%.2f",
                    (best.total() / previous_total) / (double(n) / previous_size));
    }
    std::printf("%9d %8zu %9zu %9zu %9.4f %9.4f %9.4f %9.4f %9.2f %8s\n", n, nets, edges, gnd,
                best.build, best.analyze, best.classify, best.total(), per_part, ratio);
    previous_total = best.total();
    previous_size = n;
    if (checksum == 0) std::printf("(empty result)\n");
  }
  std::printf("ratio = (time growth) / (size growth) against the previous row; 1.00 is linear\n");
  return 0;
}
