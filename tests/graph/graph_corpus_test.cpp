// Real designs: the graph must keep every pin on the net the schematic reader
// put it on. The reader's nets match the boards' pad nets, so a pin that moves
// here is a connectivity fault of the graph alone (positions of different
// sheets, or a second supply symbol at a rail's wire end, once renamed a
// design's ground net after a supply rail).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/graph/graph_builder.h"
#include "engine/parser/kicad_sch_parser.h"
#include "support/corpus.h"

namespace fs = std::filesystem;

namespace ondrava {
namespace {

TEST(GraphCorpus, EveryPinStaysOnTheNetTheReaderFound) {
  const std::vector<fs::path> roots = testing::corpus_kicad_roots();
  if (roots.empty()) GTEST_SKIP() << "corpus not available";
  for (const fs::path& sch : roots) {
    SCOPED_TRACE(sch.string());
    const SchematicData data = parse_kicad_design(sch);
    const CircuitGraph g = build_circuit_graph(data);
    std::vector<std::string> moved;
    std::size_t pins = 0;
    for (const Net& net : data.nets) {
      for (const auto& [ref, number] : net.pins) {
        ++pins;
        if (!g.has_edge("comp:" + ref, "net:" + net.name)) {
          moved.push_back(ref + "." + number + " (" + net.name + ")");
        }
      }
    }
    EXPECT_GT(pins, 0u);
    std::string first;
    for (std::size_t i = 0; i < moved.size() && i < 5; ++i) first += " " + moved[i];
    EXPECT_TRUE(moved.empty()) << moved.size() << " of " << pins
                               << " pins left their net, first:" << first;
  }
}

}  // namespace
}  // namespace ondrava
