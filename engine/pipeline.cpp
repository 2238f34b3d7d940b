#include "engine/pipeline.h"

#include <exception>
#include <filesystem>

#include "engine/exceptions.h"
#include "engine/graph/graph_builder.h"
#include "engine/graph/power_graph.h"
#include "engine/graph/protection_graph.h"
#include "engine/graph/role_estimator.h"
#include "engine/graph/signal_graph.h"
#include "engine/parser/bom_parser.h"
#include "engine/parser/kicad_sch_parser.h"

namespace ondrava {
namespace {

// The single analyses in the order every caller runs them; the rail list is
// only filled by analyze_circuit.
template <typename Step>
GraphAnalysisResult analyse(const CircuitGraph& graph, Step&& step) {
  GraphAnalysisResult r;
  step("Analyzing power paths...", 35);
  r.power_paths = analyze_power_paths(graph);
  step("Analyzing signal paths...", 45);
  r.signal_paths = analyze_signal_paths(graph);
  step("Analyzing protection paths...", 50);
  auto [paths, gaps] = analyze_protection_paths(graph);
  r.protection_paths = std::move(paths);
  r.protection_gaps = std::move(gaps);
  step("Estimating component roles...", 55);
  r.role_estimations = estimate_roles(graph);
  return r;
}

}  // namespace

std::string PipelineConfig::resolve_input_type() const {
  if (input_type == "A" || input_type == "B") return input_type;
  if (!schematic_path.empty()) return "A";
  if (!bom_csv_path.empty() && !netlist_path.empty()) return "B";
  throw InputError(
      "Cannot determine input type. Provide either schematic_path (Type A) or bom_csv_path + "
      "netlist_path (Type B).",
      "", "Select input files in the file picker.");
}

SchematicData parse_schematic(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    throw SchematicParseError("Schematic not found: " + path, "",
                              "Check the file path and try again");
  }
  try {
    return parse_kicad_design(path);
  } catch (const std::exception& e) {
    std::throw_with_nested(SchematicParseError("Failed to parse schematic: " + path, e.what(),
                                               "Ensure the KiCad schematic file is not corrupted"));
  }
}

std::pair<SchematicData, GraphAnalysisResult> analyze_schematic(const std::string& path,
                                                                const std::string& bom_path) {
  SchematicData schematic = parse_schematic(path);
  std::vector<BomEntry> bom;
  if (!bom_path.empty()) bom = bom_parser::parse_bom(bom_path);
  const CircuitGraph graph = build_circuit_graph(schematic, bom);
  GraphAnalysisResult analysis = analyze_graph(graph);
  return {std::move(schematic), std::move(analysis)};
}

GraphAnalysisResult analyze_graph(const CircuitGraph& graph) {
  return analyse(graph, [](const char*, int) {});
}

}  // namespace ondrava
