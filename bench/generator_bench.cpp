// DFMEA generation alone on synthetic designs (bench/synthetic_design.h): the
// graph, its analysis and the catalogue are prepared before the clock starts,
// so the figures are generate_dfmea's own cost, to show it grows linearly.
//
//   generator_bench [--repeat R] [SIZE...]     (default sizes 1000 10000)
//
// Times are the best of R runs (default 3) as thread CPU time; the first run
// also builds the process-wide helpers (effect rules, Why engine, stress and
// action tables), which later runs reuse.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "engine/fmea/generator.h"
#include "engine/fmea/knowledge.h"
#include "engine/graph/graph_analysis.h"
#include "engine/graph/graph_builder.h"
#include "engine/llm/template_backend.h"
#include "engine/paths.h"
#include "synthetic_design.h"

using namespace ondrava;

namespace {

// CPU time of this thread: the machine is shared.
double now() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::stoi(argv[++i]));
    } else {
      sizes.push_back(std::stoi(a));
    }
  }
  if (sizes.empty()) sizes = {1000, 10000};

  FailureModeDB db = open_catalogue(data_dir());
  const std::shared_ptr<const Knowledge> knowledge = Knowledge::shared(data_dir());
  std::printf("%9s %9s %10s %9s %9s %8s\n", "parts", "rows", "generate s", "us/part", "us/row",
              "ratio");
  double previous = 0;
  int previous_size = 0;
  for (int n : sizes) {
    const CircuitGraph graph = build_circuit_graph(bench::make_design(n));
    const GraphAnalysisResult analysis = analyze_circuit(graph, knowledge->graph_words());
    double best = 1e9;
    std::size_t rows = 0;
    for (int run = 0; run < repeat; ++run) {
      TemplateBackend per_run;
      const double t = now();
      const DFMEADocument doc = generate_dfmea(*knowledge, graph, analysis, db, per_run,
                                               std::nullopt, std::nullopt, DFMEAHeader{}, "A");
      best = std::min(best, now() - t);
      rows = doc.rows.size();
    }
    char ratio[32] = "";
    if (previous_size) {
      std::snprintf(ratio, sizeof ratio, "%.2f", (best / previous) / (double(n) / previous_size));
    }
    std::printf("%9d %9zu %10.4f %9.1f %9.1f %8s\n", n, rows, best, best / n * 1e6,
                rows ? best / rows * 1e6 : 0.0, ratio);
    previous = best;
    previous_size = n;
  }
  std::printf("ratio = (time growth) / (size growth) against the previous row; 1.00 is linear\n");
  return 0;
}
