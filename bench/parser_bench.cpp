// BOM and netlist reader throughput on synthetic files of realistic shape.
//
//   parser_bench [--bom-rows N] [--connections N] [--sexpr-connections N] [--repeat R]
//
// Writes a Type B BOM CSV of N rows (default 100,000; quoted descriptions,
// every tenth row a range) and netlists of N connections (default 1,000,000)
// as per-pin CSV, Protel2 and KiCad XML, plus a KiCad S-expression netlist
// (default 250,000 connections: its reader builds a full tree), then times
// read + parse of each file, best and median of R runs (default 3), and
// prints seconds per million lines, on wall time and on this thread's CPU
// time (the figure to trust on a shared machine).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/parser/bom_csv_parser.h"
#include "engine/parser/bom_parser.h"
#include "engine/parser/netlist_parser.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Design {
  // Connection i: net i / 8 (rails every 1000th net get many pins), ref and pin.
  std::size_t connections;
  std::string net(std::size_t i) const {
    std::size_t n = i / 8;
    return n % 1000 == 0 ? "GND" : "NET_" + std::to_string(n);
  }
  std::string ref(std::size_t i) const {
    static const char* prefixes[] = {"R", "C", "U", "L", "D", "Q"};
    return std::string(prefixes[i % 6]) + std::to_string(i / 4);
  }
  std::string pin(std::size_t i) const { return std::to_string(i % 4 + 1); }
};

std::size_t write_bom(const fs::path& p, std::size_t rows) {
  std::ofstream f(p, std::ios::binary);
  f << "Reference,Value,Footprint,MPN,Manufacturer,Description,Qty\n";
  std::size_t ref = 1;
  for (std::size_t i = 0; i < rows; ++i) {
    if (i % 10 == 0) {
      f << "\"C" << ref << "-C" << ref + 3 << "\",100n,C_0402,GRM155R71C104KA88D,Murata,"
        << "\"Capacitor, X7R, 16 V\",4\n";
      ref += 4;
    } else {
      f << "R" << ref << ",10k,R_0603_1608Metric,RC0603FR-0710KL,Yageo,\"Resistor, 1%\",1\n";
      ++ref;
    }
  }
  return rows + 1;
}

std::size_t write_csv_netlist(const fs::path& p, const Design& d) {
  std::ofstream f(p, std::ios::binary);
  f << "Net,Reference,Pin,PinName,PinType\n";
  for (std::size_t i = 0; i < d.connections; ++i) {
    f << d.net(i) << ',' << d.ref(i) << ',' << d.pin(i) << ",,Passive\n";
  }
  return d.connections + 1;
}

// Connections grouped by net, in order of first appearance.
template <typename F>
void by_net(const Design& d, F&& emit_net) {
  std::vector<std::size_t> gnd;
  std::size_t i = 0;
  while (i < d.connections) {
    std::string name = d.net(i);
    std::vector<std::size_t> members;
    std::size_t j = i;
    for (; j < d.connections && d.net(j) == name; ++j) members.push_back(j);
    if (name == "GND") {
      gnd.insert(gnd.end(), members.begin(), members.end());
    } else {
      emit_net(name, members);
    }
    i = j;
  }
  emit_net(std::string("GND"), gnd);
}

std::size_t write_protel(const fs::path& p, const Design& d) {
  std::ofstream f(p, std::ios::binary);
  std::size_t lines = 0;
  for (std::size_t i = 0; i < d.connections; i += 4) {
    f << "[\r\n" << d.ref(i) << "\r\nR_0603\r\n10k\r\n\r\n\r\n\r\n]\r\n";
    lines += 8;
  }
  by_net(d, [&](const std::string& name, const std::vector<std::size_t>& m) {
    f << "(\r\n" << name << "\r\n";
    for (std::size_t k : m) f << d.ref(k) << '-' << d.pin(k) << "\r\n";
    f << ")\r\n";
    lines += m.size() + 3;
  });
  return lines;
}

std::size_t write_xml(const fs::path& p, const Design& d) {
  std::ofstream f(p, std::ios::binary);
  f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<export version=\"E\">\n  <nets>\n";
  std::size_t lines = 4, code = 1;
  by_net(d, [&](const std::string& name, const std::vector<std::size_t>& m) {
    f << "    <net code=\"" << code++ << "\" name=\"" << name << "\" class=\"Default\">\n";
    for (std::size_t k : m) {
      f << "      <node ref=\"" << d.ref(k) << "\" pin=\"" << d.pin(k)
        << "\" pinfunction=\"~\" pintype=\"passive\"/>\n";
    }
    f << "    </net>\n";
    lines += m.size() + 2;
  });
  f << "  </nets>\n</export>\n";
  return lines + 2;
}

std::size_t write_sexpr(const fs::path& p, const Design& d) {
  std::ofstream f(p, std::ios::binary);
  f << "(export\n  (version \"E\")\n  (nets\n";
  std::size_t lines = 3, code = 1;
  by_net(d, [&](const std::string& name, const std::vector<std::size_t>& m) {
    f << "    (net (code \"" << code++ << "\") (name \"" << name << "\") (class \"Default\")\n";
    for (std::size_t k : m) {
      f << "      (node (ref \"" << d.ref(k) << "\") (pin \"" << d.pin(k)
        << "\") (pintype \"passive\"))\n";
    }
    f << "    )\n";
    lines += m.size() + 2;
  });
  f << "  )\n)\n";
  return lines + 2;
}

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void time_it(const char* label, std::size_t lines, int repeat,
             const std::function<std::size_t()>& run) {
  std::vector<double> t, cpu;
  std::size_t items = 0;
  for (int r = 0; r < repeat; ++r) {
    const double c0 = thread_cpu_seconds();
    auto t0 = Clock::now();
    items = run();
    t.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    cpu.push_back(thread_cpu_seconds() - c0);
  }
  std::sort(t.begin(), t.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf(
      "%-28s %9zu lines %9zu items  best %.3f s  median %.3f s  CPU best %.3f s"
      "  = %.3f s wall, %.3f s CPU per million lines\n",
      label, lines, items, t.front(), t[t.size() / 2], cpu.front(), t.front() * 1e6 / lines,
      cpu.front() * 1e6 / lines);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t bom_rows = 100000, connections = 1000000, sexpr_connections = 250000;
  int repeat = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--bom-rows") bom_rows = std::stoul(argv[i + 1]);
    if (a == "--connections") connections = std::stoul(argv[i + 1]);
    if (a == "--sexpr-connections") sexpr_connections = std::stoul(argv[i + 1]);
    if (a == "--repeat") repeat = std::max(1, std::stoi(argv[i + 1]));
  }
  fs::path dir = fs::temp_directory_path() / "ondrava_parser_bench";
  fs::create_directories(dir);
  Design d{connections};
  Design ds{sexpr_connections};

  std::size_t lines = write_bom(dir / "bom.csv", bom_rows);
  time_it("Type B BOM CSV", lines, repeat,
          [&] { return ondrava::parse_bom_csv(dir / "bom.csv").components.size(); });
  time_it("Type A BOM CSV", lines, repeat,
          [&] { return ondrava::bom_parser::parse_bom(dir / "bom.csv").size(); });
  lines = write_csv_netlist(dir / "netlist.csv", d);
  time_it("netlist CSV (per pin)", lines, repeat,
          [&] { return ondrava::parse_netlist(dir / "netlist.csv").connection_count; });
  lines = write_protel(dir / "netlist.NET", d);
  time_it("netlist Protel2", lines, repeat,
          [&] { return ondrava::parse_netlist(dir / "netlist.NET").connection_count; });
  lines = write_xml(dir / "netlist.xml", d);
  time_it("netlist KiCad XML", lines, repeat,
          [&] { return ondrava::parse_netlist(dir / "netlist.xml").connection_count; });
  lines = write_sexpr(dir / "netlist_sexpr.net", ds);
  time_it("netlist KiCad S-expression", lines, repeat,
          [&] { return ondrava::parse_netlist(dir / "netlist_sexpr.net").connection_count; });
  fs::remove_all(dir);
  return 0;
}
