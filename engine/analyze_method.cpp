/*
 * Answers the analyze request. It reads the parameters and picks the input type. It then runs the
 * pipeline on a schematic (type A) or on a BOM CSV plus netlist (type B). The result has one JSON
 * entry per component with its estimated role, plus the counts of the analysis's power paths,
 * signal paths and protection gaps. Roles are joined to components by reference through a map
 * built from the analysis's role estimations.
 */
#include "engine/analyze_method.h"

#include <filesystem>
#include <unordered_map>

#include "engine/exceptions.h"
#include "engine/fmea/knowledge.h"
#include "engine/graph/graph_builder.h"
#include "engine/logging.h"
#include "engine/parser/bom_csv_parser.h"
#include "engine/parser/netlist_parser.h"
#include "engine/paths.h"
#include "engine/pipeline.h"
#include "engine/text.h"

namespace ondrava {
namespace {

// Created on first use and kept in a function-local static, so every later call returns that same
// logger by value.
Logger log() {
  static Logger l = get_logger("engine.analyze_method");
  return l;
}

// Builds one component object. component_type takes the caller's fourth argument, which is the
// library id for type A and the BOM category for type B. The confidence text passes through
// to_string and then confidence_label.
Json component_entry(const std::string& reference, const std::string& value,
                     const std::string& footprint, const std::string& component_type,
                     const std::unordered_map<std::string, const RoleEstimation*>& roles) {
  Json c;
  c["reference"] = reference;
  c["value"] = value;
  c["footprint"] = footprint;
  c["component_type"] = component_type;
  auto it = roles.find(reference);
  // A reference the analysis gave no estimate is still listed, with role Other, confidence Medium
  // and an empty reason.
  if (it == roles.end()) {
    c["role"] = "Other";
    c["confidence"] = "Medium";
    c["reason"] = "";
  } else {
    c["role"] = std::string(to_string(it->second->role));
    c["confidence"] = std::string(confidence_label(to_string(it->second->confidence)));
    c["reason"] = it->second->reason;
  }
  return c;
}

// Reference -> estimate; a later estimate for the same reference wins.
std::unordered_map<std::string, const RoleEstimation*> roles_by_reference(
    const GraphAnalysisResult& analysis) {
  // The pointers point into analysis.role_estimations, so the map is valid only while that result
  // lives unchanged; method_analyze builds it after assigning analysis and uses it at once.
  std::unordered_map<std::string, const RoleEstimation*> roles;
  for (const RoleEstimation& e : analysis.role_estimations) roles[e.reference] = &e;
  return roles;
}

Json path_summary(const GraphAnalysisResult& analysis) {
  Json s;
  s["power_paths"] = analysis.power_paths.size();
  s["signal_paths"] = analysis.signal_paths.size();
  s["protection_gaps"] = analysis.protection_gaps.size();
  return s;
}

}  // namespace

Json method_analyze(const Json& params) {
  std::string input_type = param_text(params, "input_type", true);
  const std::string schematic_path = param_text(params, "schematic_path", true);
  const std::string bom_path = param_text(params, "bom_path", true);
  const std::string bom_csv_path = param_text(params, "bom_csv_path", true);
  const std::string netlist_path = param_text(params, "netlist_path", true);
  log()->info("analyze: schematic_path='{}' bom_path='{}' bom_csv_path='{}' netlist_path='{}'",
              schematic_path, bom_path, bom_csv_path, netlist_path);

  // An explicit input_type is kept as given. Otherwise a schematic path wins: schematic_path
  // together with bom_csv_path and netlist_path still yields "A", and only the full BOM CSV plus
  // netlist pair yields "B".
  if (input_type.empty()) {
    if (!schematic_path.empty()) {
      input_type = "A";
    } else if (!bom_csv_path.empty() && !netlist_path.empty()) {
      input_type = "B";
    } else {
      throw InputError("Provide schematic_path (Type A) or bom_csv_path + netlist_path (Type B)",
                       "", "Select input files in the file picker");
    }
  }

  Json components = Json::array();
  GraphAnalysisResult analysis;
  const std::shared_ptr<const Knowledge> knowledge = Knowledge::shared(data_dir());
  const GraphVocabulary& words = knowledge->graph_words();
  // Any input_type other than "A", not only "B", takes the type B branch below.
  if (input_type == "A") {
    if (schematic_path.empty()) {
      throw InputError("schematic_path is required (input_type='A')", "", "Provide a valid path");
    }
    auto [schematic, result] = analyze_schematic(schematic_path, words, bom_path);
    analysis = std::move(result);
    const auto roles = roles_by_reference(analysis);
    // Entries come from the parsed design, not from the estimates, so each component of the design
    // is listed and an estimate whose reference names no listed component is dropped.
    for (const Component& c : schematic.components) {
      components.push_back(component_entry(c.reference, c.value, c.footprint, c.lib_id, roles));
    }
  } else {
    if (bom_csv_path.empty() || netlist_path.empty()) {
      throw InputError("bom_csv_path and netlist_path are required for Type B", "",
                       "Select BOM CSV and Netlist files");
    }
    const TypeBInput input = read_type_b(bom_csv_path, netlist_path);
    const CircuitGraph graph = build_circuit_graph_type_b(input.bom, input.netlist);
    analysis = analyze_graph(graph, words);
    const auto roles = roles_by_reference(analysis);
    for (const BOMComponent& c : input.bom.components) {
      components.push_back(component_entry(c.reference, c.value, c.footprint, c.category, roles));
    }
  }

  Json r;
  r["input_type"] = input_type;
  r["components"] = std::move(components);
  r["path_summary"] = path_summary(analysis);
  return r;
}

}  // namespace ondrava
