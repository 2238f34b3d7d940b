// One DFMEA generation end to end, and the smaller reading entries the
// service methods share.
//
// run_pipeline settles the input type, reads the inputs (Type A: KiCad
// schematic with optional BOM; Type B: BOM CSV and netlist), builds and
// analyses the circuit graph, builds a private in-memory catalogue, generates
// the document with the template backend, writes the workbook and, on request,
// the summary report. Every workbook keeps a generation record (the rows as
// generated and each part's identity) so a later run can carry a review
// over; with `previous_path` this run does so. It never throws: every failure, the progress
// callback's included, ends the run with `success` false and `error` holding the typed error
// (exceptions.h): its kind, detail and hint as thrown, its message prefixed with the stage that
// failed: "Schematic parse error: " (schematic readers), "BOM parse error: " (BOM readers),
// "Output error: " (output errors) or "Pipeline error: " (anything else; a failure that was not
// an OndravaError becomes a processing error). Fields of the result are filled as the stages
// complete, so a failed run keeps what it reached; output folders the run created and left empty
// are removed again when it fails (folders that existed before are never touched). Progress steps
// are logged under the logger "ondrava" before the callback is called. A run owns everything it
// builds; runs on different threads share only the engine's process-wide read-only helpers.
//
// parse_schematic reads a KiCad design from its root sheet, sub-sheets
// included (see kicad_sch_parser.h), or an Eagle schematic, told by its
// content (see eagle_sch_parser.h). It throws SchematicParseError only:
// require_input_file's (input_files.h: nothing there, a folder, a file of
// another kind); "Unsupported
// schematic format: looks like <what>; supported: ..." for a ".sch" that is
// not an Eagle XML schematic; and "Failed to parse schematic: <path>" for any
// failure of the reader, with the reader's message as detail and the
// original error nested.
//
// analyze_schematic is parse_schematic, the optional KiCad BOM, the graph and
// its analyses, without progress. The BOM and the Type B inputs are read by
// the same functions a generation uses (read_kicad_bom, read_type_b), so a
// failure answers alike from `analyze` and `generate` (there behind the
// pipeline's stage prefix).
//
// read_kicad_bom: require_input_file (BomParseError "BOM file not found: ...")
// then the reader; any failure of the reader becomes BomParseError "Failed to
// parse BOM file: <path>", the reader's message as detail.
//
// read_type_b: both files checked (require_input_file), then the BOM CSV
// (BomParseError "BOM CSV parse errors: <errors joined by "; ">" or "The BOM
// holds no component: <path>") and the netlist (NetlistParseError "Netlist
// parse errors: ..."), then their cross-check, whose findings are logged.
// All entries are safe to call from several threads at once.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/exceptions.h"
#include "engine/fmea/row_edits.h"
#include "engine/graph/circuit_graph.h"
#include "engine/graph/vocabulary.h"
#include "engine/models/bom.h"
#include "engine/models/circuit.h"
#include "engine/models/dfmea.h"
#include "engine/models/graph.h"
#include "engine/models/netlist.h"

namespace ondrava {

namespace regen {
struct CarryOverReport;
}

struct PipelineConfig {
  // "A" or "B"; anything else (empty included) means: decide from the paths.
  std::string input_type;
  std::string schematic_path;  // .kicad_sch or Eagle .sch (Type A)
  std::string project_path;    // .kicad_pro (Type A); accepted, not used
  std::string bom_path;        // optional BOM, CSV or XLSX (Type A)
  std::string bom_csv_path;    // BOM CSV (Type B)
  std::string netlist_path;    // CSV, KiCad .net XML or Protel2 .NET (Type B)
  std::string output_path = "dfmea_output.xlsx";
  std::string report_path;  // empty: no summary report
  std::string env_profile_name = "Cabin";
  int max_failure_modes = 5;
  std::string output_language = "en";
  std::string product_domain = "general";  // or "automotive"
  // Identical parts share one row per failure mode; false: every part its own.
  bool group_identical_parts = true;
  DFMEAHeader header;  // used unchanged
  // A workbook of an earlier generation (ours, possibly edited): the people's
  // work in it is carried over to the new rows (regen/carry_over.h). Empty:
  // none.
  std::string previous_path;
  // A reviewer's edits of the generated rows (fmea/row_edits.h), applied
  // before the outputs are written.
  std::vector<RowEdit> row_edits;
  // Folder of the catalogue files and the workbook's AP table and rating
  // guidelines; empty means the service's data folder.
  std::filesystem::path data_dir;

  // "A" or "B"; throws InputError when neither can be decided.
  std::string resolve_input_type() const;
};

struct PipelineResult {
  std::optional<DFMEADocument> document;
  std::string excel_path;
  std::string report_path;
  std::optional<SchematicData> schematic;  // Type A only
  std::optional<GraphAnalysisResult> analysis;
  // With a previous workbook: what was carried over, new, changed and removed.
  std::shared_ptr<const regen::CarryOverReport> carry_over;
  bool success = false;
  // Set when the run failed; see above. Every transport answers with it.
  std::optional<OndravaError> error;

  // The error's message, or "" after a successful run.
  const std::string& error_message() const;
};

// (message, percent). An exception thrown here ends the run like any failure.
using ProgressCallback = std::function<void(const std::string& message, int percent)>;

// Change-log records of the user's edits, handed to the workbook's change-log
// sheet unchanged.
using ChangeLog = std::vector<nlohmann::ordered_json>;

PipelineResult run_pipeline(const PipelineConfig& config, const ProgressCallback& progress = {},
                            const ChangeLog& change_log = {});

SchematicData parse_schematic(const std::string& path);

std::vector<BomEntry> read_kicad_bom(const std::string& path);

struct TypeBInput {
  BOMParseResult bom;
  NetlistParseResult netlist;
};
TypeBInput read_type_b(const std::string& bom_csv_path, const std::string& netlist_path,
                       const ProgressCallback& progress = {});

// parse_schematic, the optional BOM (parse_bom), build_circuit_graph, then the
// power, signal and protection path analyses and the role estimator, in that
// order; the power rail list is left empty.
// Ground nets and regulators are those of `words` (the data folder's vocabulary).
std::pair<SchematicData, GraphAnalysisResult> analyze_schematic(const std::string& path,
                                                                const GraphVocabulary& words,
                                                                const std::string& bom_path = {});

// The four analyses of a built graph, without progress.
GraphAnalysisResult analyze_graph(const CircuitGraph& graph, const GraphVocabulary& words);

}  // namespace ondrava
