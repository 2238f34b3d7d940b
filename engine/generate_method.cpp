#include "engine/generate_method.h"
#include "engine/fmea/knowledge.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/exception_translation.h"
#include "engine/exceptions.h"
#include "engine/i18n/dictionary.h"
#include "engine/input_files.h"
#include "engine/logging.h"
#include "engine/models/graph.h"
#include "engine/parser/kicad_hierarchy.h"
#include "engine/paths.h"
#include "engine/regen/carry_over.h"
#include "engine/run_progress.h"
#include "engine/text.h"
#include "engine/user_config.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;

Logger log() {
  static Logger l = get_logger("engine.generate_method");
  return l;
}

// A text parameter that keeps its default when absent or null.
std::string text_or(const Json& params, const char* name, const char* fallback) {
  auto it = params.find(name);
  if (it == params.end() || it->is_null()) return fallback;
  return param_text(params, name);
}

// Against the working directory, symbolic links of its folders resolved as
// far as they exist. The last component is kept as given: an output that is
// itself a link is replaced by the new file, never written through.
std::string absolute_path(const std::string& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(path, ec);
  if (ec) return path;
  if (!abs.has_filename()) abs = abs.parent_path();
  fs::path folder = fs::weakly_canonical(abs.parent_path(), ec);
  if (ec) folder = abs.parent_path();
  return (folder / abs.filename()).string();
}

// A whole-number parameter in [lo, hi]; absent or null keeps the default.
int whole_number_in(const Json& params, const char* name, int fallback, int lo, int hi) {
  auto it = params.find(name);
  if (it == params.end() || it->is_null()) return fallback;
  if (!it->is_number_integer()) {
    throw std::invalid_argument(std::string("Parameter '") + name + "' must be an integer, got " +
                                it->type_name());
  }
  const bool in_range =
      it->is_number_unsigned()
          ? it->get<unsigned long long>() >= static_cast<unsigned long long>(lo) &&
                it->get<unsigned long long>() <= static_cast<unsigned long long>(hi)
          : it->get<long long>() >= lo && it->get<long long>() <= hi;
  if (!in_range) {
    throw InputError(std::string("Parameter '") + name + "' must be between " + std::to_string(lo) +
                         " and " + std::to_string(hi) + ", got " + it->dump(),
                     "",
                     "Choose a value between " + std::to_string(lo) + " and " + std::to_string(hi));
  }
  return static_cast<int>(it->get<long long>());
}

// A true/false parameter; absent or null falls back to the setting of the same
// name, then to `fallback`.
bool flag_or_setting(const Json& params, const char* name, bool fallback) {
  auto it = params.find(name);
  if (it != params.end() && !it->is_null()) {
    if (!it->is_boolean()) {
      throw std::invalid_argument(std::string("Parameter '") + name +
                                  "' must be true or false, got " + it->type_name());
    }
    return it->get<bool>();
  }
  const auto setting = user_config::get_config_value(name);
  return setting && setting->is_boolean() ? setting->get<bool>() : fallback;
}

// A true/false parameter; absent or null keeps `fallback`.
bool flag_param(const Json& params, const char* name, bool fallback) {
  auto it = params.find(name);
  if (it == params.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) {
    throw std::invalid_argument(std::string("Parameter '") + name +
                                "' must be true or false, got " + it->type_name());
  }
  return it->get<bool>();
}

// Something is at the path (a dangling link counts: writing would replace it).
bool occupied(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  return !ec && st.type() != fs::file_type::not_found;
}

// "<stem>_2.xlsx", "<stem>_3.xlsx", … : the first name beside `path` that is
// free; "" when the first thousand are taken.
std::string free_name_beside(const std::string& path) {
  const fs::path p(path);
  for (int n = 2; n < 1000; ++n) {
    fs::path candidate = p.parent_path() / (p.stem().string() + "_" + std::to_string(n));
    candidate += p.extension();
    if (!occupied(candidate.string())) return candidate.string();
  }
  return {};
}

// The sub-sheet finding of a Type A input, as the answer's `sub_sheet` and
// one warning in the interface language; nothing for a root sheet.
void add_sub_sheet_warning(Json& answer, const std::string& schematic_path) {
  if (schematic_path.empty()) return;
  std::error_code ec;
  if (!fs::is_regular_file(schematic_path, ec)) return;
  const std::optional<SubSheetFinding> found = find_sub_sheet_root(schematic_path);
  if (!found) return;
  const std::string root = found->root.string();
  const Locale locale = get_ui_locale();
  std::string warning;
  try {
    const Dictionary& texts = Knowledge::shared(data_dir())->dictionary();
    warning = root.empty() ? te(texts, "hierarchy.sub_sheet", locale)
                           : te(texts, "hierarchy.sub_sheet_of", locale, {{"root", root}});
  } catch (const std::exception& e) {
    log()->warn("Sub-sheet warning left in English: {}", e.what());
    warning = root.empty() ? "This schematic is a sub-sheet of a hierarchical design."
                           : "This schematic is a sub-sheet of a hierarchical design; its root "
                             "sheet is " +
                                 root + ".";
  }
  answer["sub_sheet"] = Json{{"root_path", root}};
  if (!answer.contains("warnings")) answer["warnings"] = Json::array();
  answer["warnings"].push_back(warning);
  log()->warn("{} is a sub-sheet; root: {}", schematic_path, root.empty() ? "unknown" : root);
}

std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "\"" : ", \"") + n + "\"";
  return out;
}

bool has_extension(const std::string& path, std::string_view extension) {
  return to_lower_ascii(fs::path(path).extension().string()) == extension;
}

// A path naming a folder: an existing one, or any path ending in a separator.
bool names_folder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && (path.back() == '/' || fs::is_directory(path, ec));
}

// True when the two paths name the same file: the same file on disk when
// both exist (links and hard links included), else the same resolved path.
bool same_file(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) {
    const bool same = fs::equivalent(a, b, ec);
    if (!ec) return same;
  }
  return absolute_path(a) == absolute_path(b);
}

// The request's text, else the user's setting of that name (the profile
// of the settings panel), else empty.
std::string param_or_setting(const Json& params, const char* key, const char* setting) {
  std::string text = param_text(params, key);
  if (!text.empty()) return text;
  const auto stored = user_config::get_config_value(setting);
  return stored && stored->is_string() ? stored->get<std::string>() : std::string();
}

ChangeLog change_log_of(const Json& params) {
  ChangeLog log;
  auto it = params.find("change_log");
  if (it == params.end() || it->is_null()) return log;
  if (!it->is_array()) {
    throw std::invalid_argument(std::string("Parameter 'change_log' must be an array, got ") +
                                it->type_name());
  }
  for (const Json& entry : *it) log.push_back(entry);
  return log;
}

// The AP table as 1000 letters, index (S-1)*100 + (O-1)*10 + (D-1), so a
// client can show the AP of ratings being edited exactly as the workbook will.
// "" when the table cannot be read (the run itself would have failed).
std::string ap_table_text() {
  try {
    const Json table = Json::parse(
        read_utf8_file(data_dir() / "ap_matrix" / "ap_table.json", std::size_t{1} << 20));
    std::string out(1000, 'L');
    for (const Json& e : table) {
      const int s = e.value("severity", 0);
      const int o = e.value("occurrence", 0);
      const int d = e.value("detection", 0);
      const std::string ap = e.value("action_priority", "");
      if (s < 1 || s > 10 || o < 1 || o > 10 || d < 1 || d > 10 || ap.size() != 1) continue;
      out[static_cast<std::size_t>((s - 1) * 100 + (o - 1) * 10 + (d - 1))] = ap[0];
    }
    return out;
  } catch (const std::exception& e) {
    log()->warn("AP table not readable for the result: {}", e.what());
    return {};
  }
}

Json result_of(const PipelineResult& run, const std::string& requested_type, bool with_rows) {
  Json r;
  r["success"] = true;
  r["excel_path"] = run.excel_path;
  r["report_path"] = run.report_path;
  const std::string input_type = run.document ? run.document->input_type : requested_type;
  r["input_type"] = input_type;
  r["analysis_precision"] = input_type == "A" ? "High Precision" : "Standard";
  const DFMEAStatistics none;
  const DFMEAStatistics& s = run.document ? run.document->statistics : none;
  r["total_rows"] = s.total_rows;
  r["ap_high"] = s.ap_high_count;
  r["ap_medium"] = s.ap_medium_count;
  r["ap_low"] = s.ap_low_count;
  if (with_rows) {
    r["dfmea_rows"] = run.document ? dfmea_rows(*run.document) : Json::array();
    r["risk_rows"] = run.document ? risk_rows(*run.document) : Json::array();
  }
  if (run.carry_over) r["regeneration"] = Json::parse(run.carry_over->to_json().dump());
  r["ap_table"] = ap_table_text();
  return r;
}

}  // namespace

Json dfmea_rows(const DFMEADocument& document) {
  Json rows = Json::array();
  std::size_t i = 0;
  for (const DFMEARow& row : document.rows) {
    Json d;
    d["id"] = "d" + std::to_string(++i);
    d["higherLevel"] = row.higher_level_element;
    d["focusElement"] = row.focus_element;
    d["lowerLevel"] = row.lower_level_element;
    d["role"] = row.component_role;
    d["function"] = row.function_focus;
    d["failureMode"] = row.failure_mode;
    d["failureEffect"] = row.failure_effect;
    d["failureCause"] = row.failure_cause;
    d["evidenceSource"] = row.evidence_source;
    d["references"] = row.references;
    rows.push_back(std::move(d));
  }
  return rows;
}

Json risk_rows(const DFMEADocument& document) {
  Json rows = Json::array();
  std::size_t i = 0;
  for (const DFMEARow& row : document.rows) {
    Json r;
    r["id"] = "r" + std::to_string(++i);
    r["focusElement"] = row.focus_element;
    r["failureMode"] = row.failure_mode;
    r["severity"] = row.severity;
    r["severityWhy"] = row.severity_why;
    r["occurrence"] = row.occurrence;
    r["occurrenceWhy"] = row.occurrence_why;
    r["detection"] = row.detection;
    r["detectionWhy"] = row.detection_why;
    r["ap"] = row.action_priority;
    r["confidence"] = std::string(confidence_label(row.confidence));
    r["recommendedAction"] = row.recommended_action;
    r["responsiblePerson"] = row.responsible_person;
    r["targetDate"] = row.target_date;
    r["status"] = row.status;
    r["reviewStatus"] = row.review_status;
    rows.push_back(std::move(r));
  }
  return rows;
}

std::vector<std::string> known_env_profiles() {
  std::vector<std::string> names;
  try {
    const Json profiles = Json::parse(
        read_utf8_file(data_dir() / "environmental_profiles" / "profiles.json", 1 << 20));
    for (const Json& p : profiles) {
      if (p.is_object() && p.contains("name") && p["name"].is_string()) {
        names.push_back(p["name"].get<std::string>());
      }
    }
  } catch (const std::exception&) {
    names.clear();
  }
  return names;
}

std::string output_file_path(const std::string& path, const std::string& default_name) {
  if (!names_folder(path)) return path;
  return (fs::path(path) / default_name).lexically_normal().string();
}

void check_output_paths(const std::string& workbook, const std::string& report,
                        const std::vector<std::string>& inputs) {
  if (!has_extension(workbook, ".xlsx")) {
    throw InputError("The workbook must be written to an .xlsx file or a folder: " + workbook, "",
                     "Give an output path ending in .xlsx, or a folder");
  }
  if (!report.empty() && !has_extension(report, ".md")) {
    throw InputError("The report must be written to an .md file or a folder: " + report, "",
                     "Give a report path ending in .md, or a folder");
  }
  if (same_file(workbook, report)) {
    throw InputError("The workbook and the report would be the same file: " + workbook, "",
                     "Give the report a path of its own");
  }
  for (const std::string& input : inputs) {
    for (const std::string* output : {&workbook, &report}) {
      if (same_file(*output, input)) {
        throw InputError("An output would overwrite an input: " + *output, "",
                         "Write the outputs to other files than the inputs");
      }
    }
  }
}

Json run_generate(const Json& params, const ProgressCallback& progress, bool with_rows) {
  std::string input_type = param_text(params, "input_type", true);
  const std::string schematic_path = param_text(params, "schematic_path", true);
  const std::string bom_path = param_text(params, "bom_path", true);
  const std::string bom_csv_path = param_text(params, "bom_csv_path", true);
  const std::string netlist_path = param_text(params, "netlist_path", true);
  const std::string report_path_param = param_text(params, "report_path", true);
  const std::string previous_path = param_text(params, "previous_path", true);

  if (input_type.empty()) {
    if (!schematic_path.empty()) {
      input_type = "A";
    } else if (!bom_csv_path.empty() && !netlist_path.empty()) {
      input_type = "B";
    } else {
      throw InputError("Provide schematic_path (Type A) or bom_csv_path + netlist_path (Type B)",
                       "", "Select input files");
    }
  }
  if (input_type == "A") {
    if (schematic_path.empty()) {
      throw InputError("schematic_path is required", "", "Provide a valid path");
    }
    require_input_file(InputFile::Schematic, schematic_path);
    if (!bom_path.empty()) require_input_file(InputFile::KicadBom, bom_path);
  } else if (bom_csv_path.empty() || netlist_path.empty()) {
    throw InputError("bom_csv_path and netlist_path are required for Type B", "",
                     "Select BOM CSV and Netlist files");
  } else {
    require_input_file(InputFile::BomCsv, bom_csv_path);
    require_input_file(InputFile::Netlist, netlist_path);
  }

  if (!previous_path.empty()) require_input_file(InputFile::PreviousWorkbook, previous_path);

  const std::string env_profile = text_or(params, "env_profile", "Cabin");
  if (const std::vector<std::string> known = known_env_profiles();
      !known.empty() && std::find(known.begin(), known.end(), env_profile) == known.end()) {
    throw InputError(
        "Unknown environmental profile \"" + env_profile + "\"; known: " + quoted_list(known), "",
        "Choose one of the known environmental profiles");
  }
  const int max_failure_modes =
      whole_number_in(params, "max_failure_modes", 5, kMinFailureModes, kMaxFailureModes);
  const std::string output_path =
      output_file_path(text_or(params, "output_path", "dfmea_output.xlsx"), "dfmea_output.xlsx");
  const std::string report_path = report_path_param.empty()
                                      ? std::string()
                                      : output_file_path(report_path_param, "dfmea_summary.md");
  check_output_paths(output_path, report_path,
                     {schematic_path, bom_path, bom_csv_path, netlist_path});

  PipelineConfig config;
  config.input_type = input_type;
  config.schematic_path = schematic_path;
  config.bom_path = bom_path;
  config.bom_csv_path = bom_csv_path;
  config.netlist_path = netlist_path;
  config.previous_path = previous_path;
  config.output_path = absolute_path(output_path);
  config.report_path = report_path.empty() ? std::string() : absolute_path(report_path);
  config.env_profile_name = env_profile;
  config.max_failure_modes = max_failure_modes;
  config.output_language = text_or(params, "output_language", "en");
  std::string domain = param_text(params, "product_domain");
  if (domain.empty()) {
    const auto setting = user_config::get_config_value("product_domain");
    domain = setting && setting->is_string() ? setting->get<std::string>() : "general";
  }
  if (domain != "general" && domain != "automotive") {
    throw InputError("Unknown product_domain: " + domain, "",
                     "Use \"general\" (any electronic product) or \"automotive\"");
  }
  config.product_domain = domain;
  config.group_identical_parts = flag_or_setting(params, "group_identical_parts", true);
  config.header.company_name = param_or_setting(params, "company_name", "organization_name");
  config.header.design_responsibility =
      param_or_setting(params, "design_responsibility", "author_name");
  config.header.customer_name = param_text(params, "customer_name");
  config.header.product_name = param_text(params, "product_name");
  config.header.analysis_scope = param_text(params, "analysis_scope");
  config.header.assumptions = param_text(params, "assumptions");
  config.header.lifecycle_phase = text_or(params, "lifecycle_phase", "Design");
  const ChangeLog change_log = change_log_of(params);
  if (auto edits = params.find("row_edits"); edits != params.end()) {
    config.row_edits = parse_row_edits(*edits);
  }

  // Without `overwrite` (or with it true) an existing output is replaced, as
  // it always was; a caller that asked the user first sends false and gets a
  // refusal should the file have appeared meanwhile.
  if (!flag_param(params, "overwrite", true)) {
    if (occupied(config.output_path)) {
      throw OutputError("The workbook already exists: " + config.output_path, "",
                        "Confirm that it may be overwritten, or choose another name");
    }
    if (occupied(config.report_path)) {
      throw OutputError("The report already exists: " + config.report_path, "",
                        "Confirm that it may be overwritten, or choose another name");
    }
  }

  log()->info("generate: input_type={} output={}", input_type, config.output_path);
  const PipelineResult run = run_pipeline(config, progress, change_log);
  if (!run.success) throw *run.error;
  Json answer = result_of(run, input_type, with_rows);
  if (input_type == "A") add_sub_sheet_warning(answer, schematic_path);
  return answer;
}

Json method_generate_check(const Json& params) {
  const std::string input_type = param_text(params, "input_type", true);
  const std::string schematic_path = param_text(params, "schematic_path", true);
  const std::string report_param = param_text(params, "report_path", true);
  const std::string workbook = absolute_path(
      output_file_path(text_or(params, "output_path", "dfmea_output.xlsx"), "dfmea_output.xlsx"));
  const std::string report =
      report_param.empty() ? std::string()
                           : absolute_path(output_file_path(report_param, "dfmea_summary.md"));
  Json r;
  r["excel_path"] = workbook;
  r["excel_exists"] = occupied(workbook);
  r["report_path"] = report;
  r["report_exists"] = occupied(report);
  if (r["excel_exists"].get<bool>() || r["report_exists"].get<bool>()) {
    r["suggested_path"] = free_name_beside(workbook);
  }
  r["sub_sheet"] = nullptr;
  r["warnings"] = Json::array();
  if (input_type != "B") add_sub_sheet_warning(r, schematic_path);
  return r;
}

Json method_generate(const Json& params) {
  const std::string progress_id = param_text(params, "progress_id", true);
  if (progress_id.empty()) return run_generate(params, {});
  const TrackedRun run(progress_id);
  return run_generate(params, run.callback());
}

}  // namespace ondrava
