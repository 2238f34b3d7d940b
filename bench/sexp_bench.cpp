// S-expression reader throughput next to a plain read of the same file.
//
//   sexp_bench [--mb N] [--repeat R] SCHEMATIC...
//
// Builds one large file of at least N MB (default 40) by repeating the given
// schematics inside one list, then times, over R runs (default 5, best and
// median), a plain read of the file and read + parse, on wall time and on
// this thread's CPU time (the figure to trust on a shared machine).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/parser/sexp_parser.h"
#include "engine/text.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

static double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

int main(int argc, char** argv) {
  double target_mb = 40;
  int repeat = 5;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--mb" && i + 1 < argc) {
      target_mb = std::stod(argv[++i]);
    } else if (a == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::stoi(argv[++i]));
    } else {
      inputs.push_back(a);
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "usage: sexp_bench [--mb N] [--repeat R] SCHEMATIC...\n");
    return 2;
  }
  std::string body;
  for (const auto& in : inputs) body += ondrava::read_utf8_file(in) + "\n";
  std::string big = "(bench\n";
  const auto target = static_cast<std::size_t>(target_mb * 1024 * 1024);
  while (big.size() < target) big += body;
  big += ")\n";
  fs::path file = fs::temp_directory_path() / "ondrava_sexp_bench.kicad_sch";
  std::ofstream(file, std::ios::binary) << big;
  const double mb = static_cast<double>(big.size()) / (1024.0 * 1024.0);
  big.clear();
  big.shrink_to_fit();

  std::vector<double> read_t, parse_t, read_cpu, parse_cpu;
  std::size_t nodes = 0;
  for (int r = 0; r < repeat; ++r) {
    double c0 = thread_cpu_seconds();
    auto t0 = Clock::now();
    std::string text = ondrava::read_file_bytes(file);
    read_t.push_back(seconds_since(t0));
    read_cpu.push_back(thread_cpu_seconds() - c0);
    c0 = thread_cpu_seconds();
    auto t1 = Clock::now();
    ondrava::SexpTree tree = ondrava::parse_sexp_file(file);
    parse_t.push_back(seconds_since(t1));
    parse_cpu.push_back(thread_cpu_seconds() - c0);
    nodes = tree.root().size();
  }
  for (auto* v : {&read_t, &parse_t, &read_cpu, &parse_cpu}) std::sort(v->begin(), v->end());
  const double read_med = read_t[read_t.size() / 2], parse_med = parse_t[parse_t.size() / 2];
  std::printf("file:            %.1f MB (%zu top-level items)\n", mb, nodes);
  std::printf("plain read:      %8.1f MB/s  (best %.3f s, median %.3f s)\n", mb / read_med,
              read_t.front(), read_med);
  std::printf("read + parse:    %8.1f MB/s  (best %.3f s, median %.3f s)\n", mb / parse_med,
              parse_t.front(), parse_med);
  std::printf("parse/read time: %.2fx\n", parse_med / read_med);
  std::printf("CPU best:        read %.3f s, read + parse %.3f s = %.2fx\n", read_cpu.front(),
              parse_cpu.front(), parse_cpu.front() / read_cpu.front());
  fs::remove(file);
  return 0;
}
