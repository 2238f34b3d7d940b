// The pin-function table against real symbols: every IC pin of the corpus
// designs and every named pin of KiCad's own symbol libraries for power,
// interface, sensor and microcontroller parts. Each test prints the share
// classified per library group and the commonest names left unclassified
// (ONDRAVA_PIN_REPORT=all also lists what each function collected).
//
// The library-wide test reads about 80,000 pins; it runs in the normal build
// only, not again under the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/circuit/pin_function.h"
#include "engine/parser/kicad_sch_parser.h"
#include "engine/parser/sexp_parser.h"
#include "support/corpus.h"

namespace fs = std::filesystem;

namespace ondrava::circuit {
namespace {

const PinFunctionTable& table() {
  static const PinFunctionTable t = PinFunctionTable::load(ONDRAVA_SOURCE_DIR "/data");
  return t;
}

// Named pins as the tests count them: not empty and not KiCad's "~" (unnamed).
bool is_named(const std::string& name) {
  return !name.empty() && name != "~";
}

// Tally of one group of symbols.
struct Tally {
  std::size_t pins = 0;
  std::size_t classified = 0;
  std::map<std::string, std::size_t> unclassified;
  std::map<PinFunction, std::map<std::string, std::size_t>> by_function;

  void add(const std::string& name, PinFunction f) {
    ++pins;
    if (f == PinFunction::Unknown) {
      ++unclassified[name];
    } else {
      ++classified;
      ++by_function[f][name];
    }
  }
  void merge(const Tally& o) {
    pins += o.pins;
    classified += o.classified;
    for (const auto& [n, c] : o.unclassified) unclassified[n] += c;
    for (const auto& [f, names] : o.by_function) {
      for (const auto& [n, c] : names) by_function[f][n] += c;
    }
  }
  double share() const { return pins == 0 ? 1.0 : static_cast<double>(classified) / pins; }
};

std::string commonest(const std::map<std::string, std::size_t>& counts, std::size_t n) {
  std::vector<std::pair<std::string, std::size_t>> v(counts.begin(), counts.end());
  std::stable_sort(v.begin(), v.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string out;
  for (std::size_t i = 0; i < v.size() && i < n; ++i) {
    out += fmt::format("{}{} ({})", i == 0 ? "" : ", ", v[i].first, v[i].second);
  }
  return out;
}

void report(const std::string& title, const std::vector<std::pair<std::string, Tally>>& groups) {
  Tally all;
  std::cout << title << "\n";
  for (const auto& [name, t] : groups) {
    std::cout << fmt::format("  {:<22} {:>6} pins  {:>6.1f} % classified\n", name, t.pins,
                             t.share() * 100.0);
    all.merge(t);
  }
  std::cout << fmt::format("  {:<22} {:>6} pins  {:>6.1f} % classified\n", "all", all.pins,
                           all.share() * 100.0);
  std::cout << "  commonest unclassified: " << commonest(all.unclassified, 30) << "\n";
  const char* detail = std::getenv("ONDRAVA_PIN_REPORT");
  if (detail && std::string(detail) == "all") {
    for (const auto& [name, t] : groups) {
      std::cout << "  " << name << " unclassified: " << commonest(t.unclassified, 25) << "\n";
    }
    for (const auto& [f, names] : all.by_function) {
      std::cout << "  " << to_key(f) << ": " << commonest(names, 40) << "\n";
    }
  }
}

// ---------------------------------------------------------------------------
// KiCad symbol libraries

struct LibraryPin {
  std::string number;
  std::string name;
  PinType type = PinType::UNKNOWN;
};

// Every symbol of one .kicad_sym file with its pins, derived symbols
// (extends) with the pins of their parent.
std::map<std::string, std::vector<LibraryPin>> read_symbol_library(const fs::path& file) {
  const SexpTree tree = parse_sexp_file(file);
  std::map<std::string, std::vector<LibraryPin>> own;
  std::map<std::string, std::string> parent;
  for (const SexpNode& sym : tree.root().items()) {
    if (!sym.has_tag("symbol") || sym.size() < 2) continue;
    const std::string name(sym[1].text());
    const std::string base = get_node_value(sym, "extends");
    if (!base.empty()) parent[name] = base;
    std::set<std::pair<std::string, std::string>> seen;  // De Morgan bodies repeat pins
    std::vector<LibraryPin>& pins = own[name];
    for (const SexpNode* pin : find_nodes(sym, "pin")) {
      if (pin->size() < 2 || !(*pin)[1].is_text()) continue;
      LibraryPin p;
      p.type = pin_type_from_string((*pin)[1].text());
      p.name = get_node_value(*pin, "name");
      p.number = get_node_value(*pin, "number");
      if (seen.emplace(p.number, p.name).second) pins.push_back(std::move(p));
    }
  }
  std::map<std::string, std::vector<LibraryPin>> out;
  for (const auto& [name, pins] : own) {
    std::string source = name;
    for (int depth = 0; depth < 8 && parent.count(source) && own[source].empty(); ++depth) {
      source = parent[source];
    }
    out[name] = own.count(source) ? own[source] : pins;
  }
  return out;
}

fs::path kicad_symbol_dir() {
  if (const char* env = std::getenv("ONDRAVA_KICAD_SYMBOL_DIR"); env && *env) return env;
  for (const char* dir : {"/usr/share/kicad/symbols", "/usr/local/share/kicad/symbols"}) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return dir;
  }
  return {};
}

// The library groups of the goal, each a list of file-name prefixes.
const std::vector<std::pair<std::string, std::vector<std::string>>>& library_groups() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> g = {
      {"Regulator_Linear", {"Regulator_Linear."}},
      {"Regulator_Switching", {"Regulator_Switching."}},
      {"Power_Management", {"Power_Management."}},
      {"Power_Protection", {"Power_Protection."}},
      {"Interface_USB", {"Interface_USB."}},
      {"Interface_CAN_LIN", {"Interface_CAN_LIN."}},
      {"Interface_UART", {"Interface_UART."}},
      {"Amplifier_Current", {"Amplifier_Current."}},
      {"Sensor_*", {"Sensor_"}},
      {"MCU_ST_STM32*", {"MCU_ST_STM32"}},
      {"MCU_RaspberryPi", {"MCU_RaspberryPi."}},
  };
  return g;
}

TEST(PinFunctionLibrary, ClassifiesNearlyEveryNamedPinOfKicadPowerInterfaceSensorAndMcuSymbols) {
#ifdef ONDRAVA_SANITIZER_BUILD
  GTEST_SKIP() << "library-wide check runs in the normal build only";
#endif
  const fs::path dir = kicad_symbol_dir();
  if (dir.empty()) {
    GTEST_SKIP() << "KiCad symbol library not installed (Debian package kicad-symbols; "
                    "or set ONDRAVA_KICAD_SYMBOL_DIR)";
  }
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".kicad_sym") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());

  std::vector<std::pair<std::string, Tally>> groups;
  for (const auto& [group, prefixes] : library_groups()) {
    Tally t;
    for (const fs::path& file : files) {
      const std::string fname = file.filename().string();
      const bool in_group = std::any_of(prefixes.begin(), prefixes.end(),
                                        [&](const auto& p) { return fname.rfind(p, 0) == 0; });
      if (!in_group) continue;
      const std::string lib = file.stem().string();
      for (const auto& [symbol, pins] : read_symbol_library(file)) {
        const std::string lib_id = lib + ":" + symbol;
        for (const LibraryPin& p : pins) {
          if (!is_named(p.name)) continue;
          t.add(p.name, table().classify(p.name, p.type, symbol, lib_id));
        }
      }
    }
    groups.emplace_back(group, std::move(t));
  }
  report("KiCad symbol library " + dir.string() + ":", groups);

  Tally all;
  for (const auto& [name, t] : groups) {
    EXPECT_GT(t.pins, 0u) << name << ": no symbol file found";
    all.merge(t);
  }
  EXPECT_GE(all.share(), 0.95) << "share of named pins classified over all groups";
  // What stays unclassified in a group is mostly pins no class stands for
  // (parallel buses, ULPI, interrupt requests, exposed pads); the floor per
  // group catches a table change that loses a whole family.
  for (const auto& [name, t] : groups) {
    EXPECT_GE(t.share(), 0.80) << name << ": commonest unclassified "
                               << commonest(t.unclassified, 10);
  }
}

// ---------------------------------------------------------------------------
// Corpus designs

bool is_ic_reference(const std::string& ref) {
  std::string prefix;
  for (char c : ref) {
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    prefix += c;
  }
  return prefix == "U" || prefix == "IC";
}

TEST(PinFunctionLibrary, ClassifiesNearlyEveryIcPinOfTheCorpusDesigns) {
  const std::vector<fs::path> roots = testing::corpus_kicad_roots();
  if (roots.empty()) GTEST_SKIP() << "corpus not available";
  std::vector<std::pair<std::string, Tally>> designs;
  for (const fs::path& sch : roots) {
    SCOPED_TRACE(sch.string());
    const SchematicData data = parse_kicad_design(sch);
    Tally t;
    std::set<std::pair<std::string, std::string>> seen;  // one count per (reference, pin)
    const char* detail = std::getenv("ONDRAVA_PIN_REPORT");
    const bool list_pins = detail && std::string(detail) == "pins";
    for (const Component& c : data.components) {
      if (!is_ic_reference(c.reference)) continue;
      std::string line;
      for (const Pin& p : c.pins) {
        if (!is_named(p.name) || !seen.emplace(c.reference, p.number).second) continue;
        const PinFunction f = table().classify(p.name, p.pin_type, c.value, c.lib_id);
        t.add(p.name, f);
        line += fmt::format(" {}={}", p.name, to_key(f));
      }
      if (list_pins) std::cout << "  " << c.reference << " " << c.value << ":" << line << "\n";
    }
    designs.emplace_back(sch.parent_path().filename().string(), std::move(t));
  }
  report("Corpus IC pins:", designs);
  Tally all;
  for (const auto& [name, t] : designs) all.merge(t);
  EXPECT_GT(all.pins, 0u);
  // Memories, logic, FPGAs and display drivers of the older demo designs
  // (address and data buses, segment and grid lines) have no class.
  EXPECT_GE(all.share(), 0.55) << "commonest unclassified " << commonest(all.unclassified, 10);
}

// Parts of the corpus whose pin jobs are known from their datasheets.
TEST(PinFunctionLibrary, CorpusPartsGetTheirDatasheetPinFunctions) {
  const std::vector<fs::path> roots = testing::corpus_kicad_roots();
  if (roots.empty()) GTEST_SKIP() << "corpus not available";
  struct Case {
    std::string design;  // folder of the project
    std::string reference;
    std::string pin_name;
    PinFunction function;
  };
  using enum PinFunction;
  const std::vector<Case> cases = {
      // the 3.3 V buck of the breadboard supply (TPS54202)
      {"breadboard-supply", "U6", "FB", Feedback},
      {"breadboard-supply", "U6", "BOOT", Bootstrap},
      {"breadboard-supply", "U6", "SW", SwitchNode},
      {"breadboard-supply", "U6", "VIN", SupplyIn},
      {"breadboard-supply", "U6", "EN", Enable},
      {"breadboard-supply", "U6", "GND", Ground},
      {"breadboard-supply", "U2", "CC1", UsbCc},
      {"breadboard-supply", "U2", "VBUS_IN", Vbus},
      {"breadboard-supply", "U16", "+", CurrentSenseP},
      {"breadboard-supply", "U16", "-", CurrentSenseN},
      // the phase current-sense amplifiers of the stepper driver (MAX49925)
      {"lemon-pepper-stepper", "U701", "RS+", CurrentSenseP},
      {"lemon-pepper-stepper", "U701", "RS-", CurrentSenseN},
      {"lemon-pepper-stepper", "U701", "OUT", AnalogOut},
      {"lemon-pepper-stepper", "U601", "SENSEA", CurrentSenseP},
      {"lemon-pepper-stepper", "U302", "CANH", CanH},
      {"lemon-pepper-stepper", "U302", "D", Uart},
      // the CAN adapter: STM32F072 and its transceiver
      {"candleLight-v2-kicad9", "U1", "BOOT0", BootMode},
      {"candleLight-v2-kicad9", "U1", "NRST", Reset},
      {"candleLight-v2-kicad9", "U1", "PA11", Gpio},
      {"candleLight-v2-kicad9", "U3", "CANL", CanL},
      {"candleLight-v2-kicad9", "U3", "S", BootMode},
  };
  std::map<std::string, SchematicData> designs;
  for (const fs::path& sch : roots)
    designs[sch.parent_path().filename().string()] = parse_kicad_design(sch);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.design + " " + c.reference + "." + c.pin_name);
    const auto d = designs.find(c.design);
    if (d == designs.end()) {
      ADD_FAILURE() << "design not in the corpus";
      continue;
    }
    bool found = false;
    for (const Component& comp : d->second.components) {
      if (comp.reference != c.reference) continue;
      for (const Pin& p : comp.pins) {
        if (p.name != c.pin_name) continue;
        found = true;
        EXPECT_EQ(to_key(table().classify(p.name, p.pin_type, comp.value, comp.lib_id)),
                  to_key(c.function))
            << comp.value << " " << comp.lib_id;
      }
    }
    EXPECT_TRUE(found) << "pin not found";
  }
}

}  // namespace
}  // namespace ondrava::circuit
