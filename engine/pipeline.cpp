/*
 * Runs one DFMEA generation from a schematic (type A) or a BOM CSV plus netlist (type B) to a
 * written workbook and an optional summary report. run_pipeline builds a Run, which resolves the
 * input type, reads any previous workbook, and parses the input into a circuit graph. It then
 * analyses the graph, generates the document from the failure-mode catalogue, carries a previous
 * review over, and stages both outputs, committing them only after both are synced. run_pipeline
 * catches every exception and stores it on the result as a prefixed OndravaError; a failed run
 * removes the output folders it created that are still empty. The single-stage helpers at the end
 * are also public.
 */
#include "engine/pipeline.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/db/failure_mode_db.h"
#include "engine/excel/excel_writer.h"
#include "engine/exceptions.h"
#include "engine/fmea/generator.h"
#include "engine/fmea/knowledge.h"
#include "engine/fmea/risk_analyzer.h"
#include "engine/graph/graph_builder.h"
#include "engine/graph/power_graph.h"
#include "engine/graph/protection_graph.h"
#include "engine/graph/role_estimator.h"
#include "engine/graph/signal_graph.h"
#include "engine/input_files.h"
#include "engine/llm/template_backend.h"
#include "engine/logging.h"
#include "engine/parser/bom_csv_parser.h"
#include "engine/parser/bom_parser.h"
#include "engine/parser/eagle_sch_parser.h"
#include "engine/parser/format_sniff.h"
#include "engine/parser/kicad_sch_parser.h"
#include "engine/parser/netlist_parser.h"
#include "engine/paths.h"
#include "engine/regen/carry_over.h"
#include "engine/regen/part_identity.h"
#include "engine/regen/previous_workbook.h"
#include "engine/report/summary_report.h"
#include "engine/run_progress.h"
#include "engine/text.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;

// The static fetches the logger once; each call returns a copy of it.
Logger log() {
  // Outside the "engine" hierarchy on purpose: the pipeline's own channel.
  static Logger l = get_logger("ondrava");
  return l;
}

// The warnings as a list literal, the way the low-quality message shows them.
std::string list_text(const std::vector<std::string>& items) {
  // For example {"a", "b"} gives "['a', 'b']" and an empty list gives "[]".
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += "'" + items[i] + "'";
  }
  return out + "]";
}

bool is_blank(const std::string& s) {
  // An empty string is also blank, since find_first_not_of on "" returns npos.
  return s.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

// The single analyses in the order every caller runs them; the rail list is
// only filled by analyze_circuit.
template <typename Step>
GraphAnalysisResult analyse(const CircuitGraph& graph, const GraphVocabulary& words, Step&& step) {
  // The percentages 35 to 55 fall between graph building (25) and catalogue loading (60) in Run,
  // so the progress bar only moves forward.
  GraphAnalysisResult r;
  step("Analyzing power paths...", 35);
  r.power_paths = analyze_power_paths(graph, words);
  step("Analyzing signal paths...", 45);
  r.signal_paths = analyze_signal_paths(graph);
  step("Analyzing protection paths...", 50);
  auto [paths, gaps] = analyze_protection_paths(graph);
  r.protection_paths = std::move(paths);
  r.protection_gaps = std::move(gaps);
  step("Estimating component roles...", 55);
  r.role_estimations = estimate_roles(graph, words);
  return r;
}

// The catalogue of a data folder. A folder it cannot be built from (a file
// missing or unreadable) is a processing error, not the user's input; the
// reader's message is kept.
FailureModeDB catalogue_of(const fs::path& data) {
  // A ProcessingError is rethrown unchanged so its type survives. Anything else becomes a
  // DatabaseError naming the folder, with the original exception nested inside it.
  try {
    return open_catalogue(data);
  } catch (const ProcessingError&) {
    throw;
  } catch (const std::exception& e) {
    std::throw_with_nested(DatabaseError(e.what(), data.string()));
  }
}

// One pipeline execution. It holds references to the caller's config, callback, change log and
// result, so it must not outlive them. operator() fills result_ stage by stage and throws on the
// first failure, leaving run_pipeline to record it.
class Run {
 public:
  Run(const PipelineConfig& config, const ProgressCallback& progress, const ChangeLog& change_log,
      PipelineResult& result)
      : config_(config), progress_(progress), change_log_(change_log), result_(result) {}

  void operator()() {
    const std::string input_type = config_.resolve_input_type();
    // Preparing the folder before any parsing makes an unusable destination fail early. The
    // folders it creates are recorded for cleanup.
    if (!config_.output_path.empty()) ensure_output_folder();

    // Everything below reads this one data folder.
    const fs::path data = config_.data_dir.empty() ? data_dir() : config_.data_dir;
    const std::shared_ptr<const Knowledge> knowledge = Knowledge::shared(data);

    // Read first: an unusable previous workbook stops the run before the work.
    std::optional<regen::PreviousWorkbook> previous;
    if (!config_.previous_path.empty()) {
      step("Reading the previous workbook...", 5);
      previous = regen::read_previous_workbook(config_.previous_path, knowledge->dictionary());
    }

    // resolve_input_type returns only "A" or "B", so anything other than "A" means type B.
    const CircuitGraph graph = input_type == "A" ? parse_type_a() : parse_type_b();
    result_.analysis =
        analyse(graph, knowledge->graph_words(), [this](const char* m, int p) { step(m, p); });

    step("Loading failure mode database...", 60);
    FailureModeDB db = catalogue_of(data);

    step("Generating DFMEA...", 70);
    TemplateBackend backend(config_.output_language);
    DFMEAConfig generation;
    generation.max_failure_modes_per_component = config_.max_failure_modes;
    generation.environmental_profile_name = config_.env_profile_name;
    generation.output_language = config_.output_language;
    generation.product_domain = config_.product_domain;
    generation.group_identical_parts = config_.group_identical_parts;
    result_.document = generate_dfmea(*knowledge, graph, *result_.analysis, db, backend,
                                      std::nullopt, generation, config_.header, input_type);
    // Row edits are applied before the record below copies the rows, so generated_rows already
    // include them.
    apply_row_edits(*result_.document, config_.row_edits, db);

    auto record = std::make_shared<GenerationRecord>();
    record->parts = regen::part_identities(graph, knowledge->graph_words());
    // Only a carried-over review changes the document's rows after this point;
    // without one they are the generated rows and are written from there.
    if (previous) {
      // Carry-over will change the rows, so a copy is taken now. Without a previous workbook the
      // record only sets a flag, which avoids the copy.
      record->generated_rows = result_.document->rows;
    } else {
      record->rows_are_the_document = true;
    }
    // A local copy, so carry-over entries are appended without changing the caller's log.
    ChangeLog change_log = change_log_;
    bool changes_to_state = false;
    if (previous) {
      step("Carrying the previous review over...", 80);
      DFMEADocument& doc = *result_.document;
      // The callback passes its three ints, together with the catalogue, to
      // lookup_action_priority.
      const auto ap_of = [&db](int s, int o, int d) { return lookup_action_priority(s, o, d, db); };
      auto carried = std::make_shared<regen::CarryOverReport>(
          regen::carry_over(doc.rows, record->parts, *previous, ap_of, knowledge->dictionary(),
                            regen::ModeAliases::load(data), config_.output_language));
      result_.carry_over = carried;
      // Carried-over rows can differ from the generated ones, so the statistics are recomputed;
      // the component total is kept from generation.
      doc.statistics = compute_statistics(doc.rows, doc.statistics.total_components);
      for (const std::string& note : result_.carry_over->notes)
        doc.generation_notes.push_back(note);
      change_log.insert(change_log.end(), result_.carry_over->change_log.begin(),
                        result_.carry_over->change_log.end());
      // The change-log sheet is shown only when carry-over logged changes; entries passed in by
      // the caller do not show it alone.
      changes_to_state = !result_.carry_over->change_log.empty();
    }

    step("Exporting Excel...", kProgressWriting);
    ExcelWriteOptions options;
    options.record = record;
    options.show_change_log = changes_to_state;
    options.change_log = change_log;
    options.output_language = config_.output_language;
    // Both outputs are complete on disk before either replaces a previous
    // file: a failure in the second leaves the first one's old file too.
    StagedFile workbook =
        stage_dfmea_excel(*result_.document, config_.output_path, knowledge->texts(), options);
    std::optional<StagedFile> report;
    if (!config_.report_path.empty()) {
      step("Generating summary report...", 92);
      report.emplace(
          stage_summary_report(*result_.document, config_.report_path, knowledge->texts(),
                               config_.output_language == "ja" ? Locale::JA : Locale::EN));
      if (result_.carry_over) {
        // The carry-over text is appended to the staged temp file after the summary, before sync,
        // so it ends up in the committed report.
        std::ofstream out(report->temp_path(), std::ios::binary | std::ios::app);
        out << result_.carry_over->markdown(
            config_.output_language, knowledge->dictionary(),
            [](std::string_view text) { return markdown_text(text); });
        // A failed flush aborts the run before any commit, so no target file has been replaced
        // yet.
        if (!out.flush()) throw OutputError("Cannot write report: " + config_.report_path);
      }
    }
    // Both files are synced before either commit. A failure syncing the report therefore leaves
    // the previous workbook in place as well.
    workbook.sync();
    if (report) report->sync();
    workbook.commit();
    result_.excel_path = workbook.target().string();
    if (report) {
      report->commit();
      result_.report_path = report->target().string();
    }

    db.close();
    // success is set last, so any throw above leaves it false and triggers folder cleanup.
    step("Done!", 100);
    result_.success = true;
  }

  // Folders this run made for its output, deepest first; a failed run takes
  // back the ones still empty, so a bad input leaves no trace behind.
  const std::vector<fs::path>& created_folders() const { return created_; }

 private:
  void step(const std::string& message, int percent) {
    log()->info("{}", message);
    if (progress_) progress_(message, percent);
  }

  void ensure_output_folder() {
    fs::path folder = fs::path(config_.output_path).parent_path();
    // A bare file name has an empty parent, which is read as the current folder.
    if (folder.empty()) folder = ".";
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
      // Remember which ancestors are missing before creating them: only those
      // belong to the run.
      for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        created_.push_back(p);
        // A root is its own parent, so the loop would never end without this stop.
        if (p == p.parent_path()) break;
      }
      fs::create_directories(folder, ec);
    }
    // Errors from create_directories are ignored through ec; this check alone decides whether the
    // folder is usable.
    if (!fs::is_directory(folder, ec)) {
      throw OutputError("Output directory is not writable: " + folder.string(), "",
                        "Check write permissions for the output directory");
    }
  }

  CircuitGraph parse_type_a() {
    const std::string& path = config_.schematic_path;
    // A path of only whitespace is refused the same way as an empty one.
    if (is_blank(path)) {
      throw SchematicParseError("Schematic path is required", "",
                                "Please provide a valid path to a .kicad_sch file");
    }
    require_input_file(InputFile::Schematic, path);
    step("Parsing schematic...", 10);
    result_.schematic = parse_schematic(path);
    if (result_.schematic->components.empty()) {
      // An empty workbook would read as a design without risks.
      throw SchematicParseError("The schematic holds no component: " + path, "",
                                "Check that the file is the design's root sheet");
    }

    std::vector<BomEntry> bom;
    if (!config_.bom_path.empty()) {
      step("Parsing BOM...", 15);
      // The BOM is optional for type A; without one the graph is built from the schematic alone.
      bom = read_kicad_bom(config_.bom_path);
    }
    step("Building circuit graph...", 25);
    return build_circuit_graph(*result_.schematic, bom);
  }

  CircuitGraph parse_type_b() {
    const TypeBInput input =
        read_type_b(config_.bom_csv_path, config_.netlist_path,
                    [this](const std::string& message, int percent) { step(message, percent); });
    step("Building circuit graph (Type B)...", 25);
    return build_circuit_graph_type_b(input.bom, input.netlist);
  }

  const PipelineConfig& config_;
  const ProgressCallback& progress_;
  const ChangeLog& change_log_;
  PipelineResult& result_;
  std::vector<fs::path> created_;
};

// What the start of a file looks like, for a refusal; never throws.
std::string describe_file(const std::string& path) {
  try {
    // Only the first 4096 bytes are read.
    return describe_content(read_file_head(path, 4096));
  } catch (const std::exception&) {
    return "a file that cannot be read";
  }
}

// Removes the folders a failed run created, deepest first, as long as they are
// empty: whatever the run or anyone else already put there stays.
void remove_created_folders(const std::vector<fs::path>& folders) {
  for (const fs::path& folder : folders) {
    std::error_code ec;
    // The list is deepest first and each later entry contains the earlier ones. Once one folder
    // stays, none of its ancestors can be empty, so the loop stops there.
    if (!fs::is_directory(folder, ec) || !fs::is_empty(folder, ec) || ec) return;
    if (!fs::remove(folder, ec) || ec) return;
  }
}

// The stage prefix of an error that is neither a schematic's nor a BOM's.
std::string_view prefix_of(const OndravaError& e) {
  // Schematic and BOM errors never reach here; run_pipeline gives them their own prefixes in
  // earlier handlers.
  return e.kind() == ErrorKind::Output ? "Output error: " : "Pipeline error: ";
}

}  // namespace

std::string PipelineConfig::resolve_input_type() const {
  // An explicit "A" or "B" wins. Otherwise a schematic path means type A even when type B files
  // are also given, and type B needs both of its files.
  if (input_type == "A" || input_type == "B") return input_type;
  if (!schematic_path.empty()) return "A";
  if (!bom_csv_path.empty() && !netlist_path.empty()) return "B";
  throw InputError(
      "Cannot determine input type. Provide either schematic_path (Type A) or bom_csv_path + "
      "netlist_path (Type B).",
      "", "Select input files in the file picker.");
}

PipelineResult run_pipeline(const PipelineConfig& config, const ProgressCallback& progress,
                            const ChangeLog& change_log) {
  PipelineResult result;
  Run run(config, progress, change_log, result);
  // Takes the error by value and stores it on the result, logging its message together with the
  // cause's description.
  const auto fail = [&result](OndravaError error, const std::exception& cause) {
    result.success = false;
    result.error.emplace(std::move(error));
    log()->error("Pipeline failed: {}\n{}", result.error->message(), describe_exception(cause));
  };
  try {
    run();
  } catch (const SchematicParseError& e) {
    // These handlers come before the OndravaError one so that schematic and BOM errors keep their
    // own prefixes.
    fail(e.with_prefix("Schematic parse error: "), e);
  } catch (const BomParseError& e) {
    fail(e.with_prefix("BOM parse error: "), e);
  } catch (const OndravaError& e) {
    fail(e.with_prefix(prefix_of(e)), e);
  } catch (const std::exception& e) {
    fail(ProcessingError(std::string("Pipeline error: ") + e.what()), e);
  } catch (...) {
    // A non-standard exception carries no cause, so the new error also stands in as the cause that
    // gets logged.
    const ProcessingError unknown("Pipeline error: unknown failure");
    fail(unknown, unknown);
  }
  // Cleanup runs only on failure, using the folders Run recorded before the throw.
  if (!result.success) remove_created_folders(run.created_folders());
  return result;
}

const std::string& PipelineResult::error_message() const {
  // A static empty string gives a reference that stays valid when there is no error.
  static const std::string none;
  return error ? error->message() : none;
}

SchematicData parse_schematic(const std::string& path) {
  require_input_file(InputFile::Schematic, path);
  // A ".sch" is an Eagle schematic when its content says so; any other kind
  // (gEDA, KiCad 5, Eagle's binary format) is named rather than misread.
  const bool eagle = is_eagle_xml_file(path);
  // The extension is compared in lower case, so ".SCH" is refused like ".sch" unless its content
  // is Eagle XML.
  if (!eagle && to_lower_ascii(std::filesystem::path(path).extension().string()) == ".sch") {
    throw SchematicParseError(
        "Unsupported schematic format: looks like " + describe_file(path) +
            "; supported: KiCad .kicad_sch, Eagle .sch (XML, Eagle 6 and later)",
        "", "Export the design from its tool as a netlist and give it with a BOM (Type B)");
  }
  try {
    if (eagle) return parse_eagle_sch(path);
    return parse_kicad_design(path);
  } catch (const std::exception& e) {
    // Any parser exception is wrapped with the path. The original message becomes the detail, and
    // the original exception stays nested.
    std::throw_with_nested(SchematicParseError("Failed to parse schematic: " + path, e.what(),
                                               "Ensure the KiCad schematic file is not corrupted"));
  }
}

std::pair<SchematicData, GraphAnalysisResult> analyze_schematic(const std::string& path,
                                                                const GraphVocabulary& words,
                                                                const std::string& bom_path) {
  SchematicData schematic = parse_schematic(path);
  std::vector<BomEntry> bom;
  // An empty bom_path means no BOM. This helper reports no progress; the analysis runs through
  // analyze_graph.
  if (!bom_path.empty()) bom = read_kicad_bom(bom_path);
  const CircuitGraph graph = build_circuit_graph(schematic, bom);
  GraphAnalysisResult analysis = analyze_graph(graph, words);
  return {std::move(schematic), std::move(analysis)};
}

std::vector<BomEntry> read_kicad_bom(const std::string& path) {
  require_input_file(InputFile::KicadBom, path);
  try {
    return bom_parser::parse_bom(path);
  } catch (const std::exception& e) {
    std::throw_with_nested(
        BomParseError("Failed to parse BOM file: " + path, e.what(),
                      "Check that the BOM file is in a valid format (CSV or XLSX)"));
  }
}

TypeBInput read_type_b(const std::string& bom_path, const std::string& netlist_path,
                       const ProgressCallback& progress) {
  const auto step = [&progress](const std::string& message, int percent) {
    if (progress) progress(message, percent);
  };
  if (bom_path.empty()) {
    throw BomParseError("BOM CSV path is required for Type B input", "",
                        "Please provide a BOM CSV file");
  }
  if (netlist_path.empty()) {
    throw NetlistParseError("Netlist path is required for Type B input", "",
                            "Please provide a Netlist CSV or XML file");
  }
  require_input_file(InputFile::BomCsv, bom_path);
  require_input_file(InputFile::Netlist, netlist_path);

  TypeBInput input;
  step("Parsing BOM CSV...", 10);
  input.bom = parse_bom_csv(bom_path);
  const BOMParseResult& bom = input.bom;
  // Any BOM error aborts the run, while low parse quality below only logs a warning.
  if (!bom.errors.empty()) {
    throw BomParseError("BOM CSV parse errors: " + join(bom.errors, "; "), "",
                        "Check the BOM CSV format. See documentation for supported formats.");
  }
  if (bom.components.empty()) {
    throw BomParseError("The BOM holds no component: " + bom_path, "",
                        "Check that the file is the design's BOM and has one row per part");
  }
  // For example, a quality of 0.423 logs "42.3%" along with the warnings as a list literal.
  if (bom.parse_quality < 0.5) {
    log()->warn("BOM CSV parse quality is low: {:.1f}%. Warnings: {}", bom.parse_quality * 100.0,
                list_text(bom.warnings));
  }

  step("Parsing Netlist...", 15);
  input.netlist = parse_netlist(netlist_path);
  const NetlistParseResult& netlist = input.netlist;
  // Unlike the BOM, a netlist with no nets is not refused here; only reported errors stop the run.
  if (!netlist.errors.empty()) {
    throw NetlistParseError(
        "Netlist parse errors: " + join(netlist.errors, "; "), "",
        "Check the Netlist file format. Supported: CSV, KiCad .net (S-expression "
        "or XML), Protel2, Altium multi-wire, ACCEL_ASCII, EDIF, IPC-D-356, gEDA PCB, "
        "Eagle .sch.");
  }

  step("Validating BOM \xE2\x86\x94 Netlist consistency...", 20);
  const ValidationResult validation = validate_bom_netlist(bom.components, netlist);
  // Validation warnings are only logged and never stop the run.
  for (const std::string& w : validation.warnings) log()->warn("BOM/Netlist validation: {}", w);
  return input;
}

GraphAnalysisResult analyze_graph(const CircuitGraph& graph, const GraphVocabulary& words) {
  // The step callback does nothing, so analysis run this way neither logs progress nor reports it.
  return analyse(graph, words, [](const char*, int) {});
}

}  // namespace ondrava
