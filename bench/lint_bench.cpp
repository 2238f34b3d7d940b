// Times linting FMEA workbooks end to end (open, read, rules, scores).
//   lint_bench FILE.xlsx [REPEATS]     prints the best wall time in seconds
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/lint/fmea_excel_reader.h"
#include "engine/lint/lint_runner.h"
#include "engine/paths.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lint_bench FILE.xlsx [REPEATS]\n");
    return 2;
  }
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
  const auto catalog = ondrava::lint::LintCatalog::load(ondrava::data_dir());
  double best = 1e300;
  std::size_t rows = 0, issues = 0;
  double score = 0;
  for (int k = 0; k < repeats; ++k) {
    auto t0 = std::chrono::steady_clock::now();
    auto parsed = ondrava::lint::parse_fmea_excel(*catalog, argv[1]);
    auto run = ondrava::lint::run_lint(parsed.rows, ondrava::lint::LintContext(*catalog));
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
    rows = parsed.rows.size();
    issues = run.issues.size();
    score = run.summary.quality_score;
  }
  std::printf("%.4f %zu %zu %.1f\n", best, rows, issues, score);
  return 0;
}
