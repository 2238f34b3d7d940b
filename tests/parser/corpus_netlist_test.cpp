// The netlist readers over real exports in the shared corpus. Expected
// counts come from an independent reading of each file (Python's XML reader,
// a line-based Protel II reading, and regular expressions over the KiCad
// S-expression text), not from this code. The Protel II files were also
// compared with the gEDA PCB netlists of the same designs: same nets, same
// pins, apart from two diode pins the two gEDA back ends number differently.
// gTAG's port symbols "usb_io-" give "usb_io--1" lines, which split at every
// dash into an empty pin and are dropped: 329 of its 331 node lines. The
// shipped gEDA PCB netlist of gTAG is of an older, smaller revision (48 nets).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "engine/parser/bom_csv_parser.h"
#include "engine/parser/netlist_parser.h"
#include "engine/parser/protel_netlist_parser.h"

namespace fs = std::filesystem;

namespace ondrava {
namespace {

fs::path corpus() {
  const char* dir = std::getenv("ONDRAVA_CORPUS_DIR");
  return dir ? fs::path(dir) : fs::path();
}

#define REQUIRE_CORPUS()                                         \
  if (corpus().empty() || !fs::exists(corpus() / "netlists")) {  \
    GTEST_SKIP() << "corpus not available (ONDRAVA_CORPUS_DIR)"; \
  }

bool has(const NetlistParseResult& r, const NetConnection& c) {
  return std::find(r.connections.begin(), r.connections.end(), c) != r.connections.end();
}

TEST(CorpusNetlist, SupportedFormatsReadRight) {
  REQUIRE_CORPUS();
  const struct {
    const char* file;
    const char* format;
    std::size_t nets;
    std::size_t connections;
    NetConnection first;
  } cases[] = {
      {"netlists/geda-gtag/gTAG.protel2.NET", "protel2", 104, 329, {"+3.3V", "C2", "1", "", ""}},
      {"netlists/geda-lightning-detector/lightning.protel2.NET",
       "protel2",
       13,
       50,
       {"unnamed_net1", "C1", "1", "", ""}},
      {"netlists/inspectron-sao-kicad10/netlist.net",
       "kicad_sexpr",
       66,
       202,
       {"ANT_L", "LED2", "2", "A_2", "passive"}},
      {"kicad/lemon-pepper-stepper/lemon-pepper.xml",
       "kicad_xml",
       88,
       292,
       {"+3V3", "C302", "1", "", "passive"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    NetlistParseResult r = parse_netlist(corpus() / c.file);
    EXPECT_EQ(r.format_detected, c.format);
    EXPECT_EQ(r.net_count, c.nets);
    EXPECT_EQ(r.connection_count, c.connections);
    ASSERT_FALSE(r.connections.empty());
    EXPECT_EQ(r.connections[0], c.first);
    EXPECT_TRUE(r.errors.empty());
  }
}

TEST(CorpusNetlist, Protel2SpotChecks) {
  REQUIRE_CORPUS();
  auto lightning =
      parse_protel_netlist(corpus() / "netlists/geda-lightning-detector/lightning.protel2.NET");
  ASSERT_TRUE(lightning.is_usable());
  EXPECT_EQ(std::get<std::int64_t>(lightning.metadata.at("component_count")), 25);
  // Designators with parentheses keep their nets whole.
  EXPECT_TRUE(has(*lightning.netlist(), {"unnamed_net2", "bat(0v)", "1", "", ""}));
  EXPECT_TRUE(has(*lightning.netlist(), {"unnamed_net11", "lamp(1)", "1", "", ""}));
  EXPECT_TRUE(has(*lightning.netlist(), {"unnamed_net11", "R7", "1", "", ""}));
  auto gtag = parse_protel_netlist(corpus() / "netlists/geda-gtag/gTAG.protel2.NET");
  EXPECT_EQ(std::get<std::int64_t>(gtag.metadata.at("component_count")), 58);
}

// Net name -> its (reference, pin) pairs.
std::map<std::string, std::set<std::pair<std::string, std::string>>> by_net(
    const NetlistParseResult& r) {
  std::map<std::string, std::set<std::pair<std::string, std::string>>> nets;
  for (const auto& c : r.connections) nets[c.net_name].insert({c.reference, c.pin});
  return nets;
}

TEST(CorpusNetlist, OtherToolsFormatsAreRecognisedByContent) {
  REQUIRE_CORPUS();
  // Counts by hand from the files: the multi-wire list's "Q1 5-6-7-8" is
  // four pins; gTAG's gEDA list continues one line with a backslash.
  const struct {
    const char* file;
    const char* format;
    std::size_t nets;
    std::size_t connections;
    NetConnection first;
  } cases[] = {
      {"netlists/altium-or-ing-multiwire/Sheet1.NET",
       "altium_multiwire",
       8,
       42,
       {"+5", "1", "1", "", ""}},
      {"netlists/geda-gtag/gTAG-pcb.net",
       "geda_pcb",
       48,
       192,
       {"unnamed_net55", "R33", "2", "", ""}},
      {"netlists/geda-lightning-detector/lightning.net",
       "geda_pcb",
       13,
       50,
       {"unnamed_net13", "Q4", "1", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    NetlistParseResult r = parse_netlist(corpus() / c.file);
    EXPECT_EQ(r.format_detected, c.format);
    EXPECT_EQ(r.net_count, c.nets);
    EXPECT_EQ(r.connection_count, c.connections);
    ASSERT_FALSE(r.connections.empty());
    EXPECT_EQ(r.connections[0], c.first);
  }
  auto wires = parse_netlist(corpus() / "netlists/altium-or-ing-multiwire/Sheet1.NET");
  auto net3 = by_net(wires)["Net3-1"];
  for (const char* pin : {"5", "6", "7", "8"}) EXPECT_TRUE(net3.count({"Q1", pin})) << pin;
  auto lamp = by_net(parse_netlist(corpus() / "netlists/geda-lightning-detector/lightning.net"));
  EXPECT_TRUE(lamp["unnamed_net11"].count({"lamp(1)", "1"}));
  EXPECT_TRUE(lamp["unnamed_net10"].count({"bat(+3v)", "1"}));
}

TEST(CorpusNetlist, GedaPcbNetlistAgreesWithProtel2OfTheSameDesign) {
  REQUIRE_CORPUS();
  auto geda = by_net(parse_netlist(corpus() / "netlists/geda-lightning-detector/lightning.net"));
  auto protel =
      by_net(parse_netlist(corpus() / "netlists/geda-lightning-detector/lightning.protel2.NET"));
  // The two back ends number the diode's pins the other way round.
  for (auto& [net, pins] : geda) {
    std::set<std::pair<std::string, std::string>> swapped;
    for (const auto& [ref, pin] : pins) {
      swapped.insert({ref, ref == "D1" ? (pin == "1" ? "2" : "1") : pin});
    }
    pins = swapped;
  }
  EXPECT_EQ(geda, protel);
}

TEST(CorpusNetlist, UnsupportedFilesNameWhatTheyLookLike) {
  REQUIRE_CORPUS();
  const struct {
    const char* file;
    const char* looks_like;
  } cases[] = {
      {"netlists/geda-gtag/source-sch/gTAG.sch", "a gEDA/lepton schematic"},
      {"fmea_xlsx/yaanst-cern-cooling/FMEA.xlsx", "a zip archive (an xlsx workbook?)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      parse_netlist(corpus() / c.file);
      FAIL() << "no error";
    } catch (const NetlistParseError& e) {
      EXPECT_TRUE(
          std::string(e.what()).starts_with(std::string("Unsupported netlist format: looks like ") +
                                            c.looks_like + "; supported: CSV (.csv), "))
          << e.what();
    }
  }
}

TEST(CorpusNetlist, CrossCheckWithItsBom) {
  REQUIRE_CORPUS();
  auto bom = parse_bom_csv(corpus() / "bom/inspectron-sao/dc34-sao-revA-BOM-jlcpcb.csv");
  auto net = parse_netlist(corpus() / "netlists/inspectron-sao-kicad10/netlist.net");
  ValidationResult v = validate_bom_netlist(bom.components, net);
  // Every BOM part is on the netlist; the netlist adds parts the assembly
  // BOM leaves out.
  EXPECT_TRUE(v.unconnected_components.empty());
  EXPECT_FALSE(v.missing_bom_components.empty());
  EXPECT_EQ(v.warnings.size(), v.missing_bom_components.size());
}

}  // namespace
}  // namespace ondrava
