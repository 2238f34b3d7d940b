#include "engine/generate_method.h"

#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/exceptions.h"
#include "engine/logging.h"
#include "engine/models/graph.h"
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

int whole_number_or(const Json& params, const char* name, int fallback) {
  auto it = params.find(name);
  if (it == params.end() || it->is_null()) return fallback;
  if (!it->is_number_integer()) {
    throw std::invalid_argument(std::string("Parameter '") + name + "' must be an integer, got " +
                                it->type_name());
  }
  const auto v = it->get<long long>();
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    throw std::invalid_argument(std::string("Parameter '") + name + "' is out of range");
  }
  return static_cast<int>(v);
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

// Against the working directory, symbolic links resolved as far as the path exists.
std::string absolute_path(const std::string& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(path, ec);
  if (ec) return path;
  fs::path resolved = fs::weakly_canonical(abs, ec);
  return (ec ? abs : resolved).string();
}

Json result_of(const PipelineResult& run, const std::string& requested_type) {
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
  r["dfmea_rows"] = run.document ? dfmea_rows(*run.document) : Json::array();
  r["risk_rows"] = run.document ? risk_rows(*run.document) : Json::array();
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
    rows.push_back(std::move(r));
  }
  return rows;
}

Json run_generate(const Json& params, const ProgressCallback& progress) {
  std::string input_type = param_text(params, "input_type", true);
  const std::string schematic_path = param_text(params, "schematic_path", true);
  const std::string bom_path = param_text(params, "bom_path", true);
  const std::string bom_csv_path = param_text(params, "bom_csv_path", true);
  const std::string netlist_path = param_text(params, "netlist_path", true);
  const std::string report_path = param_text(params, "report_path", true);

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
    std::error_code ec;
    if (!fs::exists(schematic_path, ec)) {
      throw InputError("Schematic file not found: " + schematic_path, "",
                       "Check the file path and try again");
    }
  } else if (bom_csv_path.empty() || netlist_path.empty()) {
    throw InputError("bom_csv_path and netlist_path are required for Type B", "",
                     "Select BOM CSV and Netlist files");
  }

  PipelineConfig config;
  config.input_type = input_type;
  config.schematic_path = schematic_path;
  config.bom_path = bom_path;
  config.bom_csv_path = bom_csv_path;
  config.netlist_path = netlist_path;
  config.output_path = absolute_path(text_or(params, "output_path", "dfmea_output.xlsx"));
  config.report_path = report_path.empty() ? std::string() : absolute_path(report_path);
  config.env_profile_name = text_or(params, "env_profile", "Cabin");
  config.max_failure_modes = whole_number_or(params, "max_failure_modes", 5);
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
  config.header.company_name = param_text(params, "company_name");
  config.header.customer_name = param_text(params, "customer_name");
  config.header.product_name = param_text(params, "product_name");
  config.header.analysis_scope = param_text(params, "analysis_scope");
  config.header.assumptions = param_text(params, "assumptions");
  config.header.lifecycle_phase = text_or(params, "lifecycle_phase", "Design");
  const ChangeLog change_log = change_log_of(params);

  log()->info("generate: input_type={} output={}", input_type, config.output_path);
  const PipelineResult run = run_pipeline(config, progress, change_log);
  if (!run.success) throw GenerateFailure(run.error, run.error_detail);
  return result_of(run, input_type);
}

Json method_generate(const Json& params) {
  return run_generate(params, {});
}

}  // namespace ondrava
