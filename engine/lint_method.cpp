#include "engine/lint_method.h"

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "engine/exceptions.h"
#include "engine/input_files.h"
#include "engine/lint/fmea_excel_reader.h"
#include "engine/lint/kestrel_config.h"
#include "engine/lint/lint_catalog.h"
#include "engine/lint/lint_errors.h"
#include "engine/lint/lint_reporter.h"
#include "engine/lint/lint_runner.h"
#include "engine/lint/scorer.h"
#include "engine/logging.h"
#include "engine/parser/xlsx_reader.h"
#include "engine/paths.h"
#include "engine/user_config.h"

namespace ondrava {
namespace {

using lint::LintIssue;
using lint::LintRun;
using lint::ParseResult;

Logger log() {
  static Logger l = get_logger("engine.lint_method");
  return l;
}

// A real number the way the log and the console show it: "70.5", "100.0".
std::string real_text(double v) {
  std::string s = fmt::format("{}", v);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

Json counts_json(const OrderedMap<std::string, int>& m) {
  Json j = Json::object();
  for (const auto& [k, v] : m) j[k] = v;
  return j;
}

// The language asked for, else the setting `output_language` when it names
// one, else Japanese. An unreadable settings file falls back to Japanese.
lint::LintLanguage lint_language(const std::string& asked) {
  if (!asked.empty()) {
    if (auto l = lint::lint_language_from_code(asked)) return *l;
    throw std::invalid_argument("Parameter 'language' must be \"en\" or \"ja\", got \"" + asked +
                                "\"");
  }
  try {
    const Json settings = user_config::load_config();
    auto it = settings.find("output_language");
    if (it != settings.end() && it->is_string()) {
      if (auto l = lint::lint_language_from_code(it->get_ref<const std::string&>())) return *l;
    }
  } catch (const std::exception& e) {
    log()->debug("Lint language falls back to Japanese: {}", e.what());
  }
  return lint::LintLanguage::JA;
}

std::string not_a_workbook(const std::string& path) {
  return "Not an Excel workbook (.xlsx/.xlsm): " + path;
}

}  // namespace

Json method_lint(const Json& params) {
  const std::shared_ptr<const lint::LintCatalog> catalog = lint::LintCatalog::shared(data_dir());
  return lint_workbook(params, *catalog);
}

Json lint_workbook(const Json& params, const lint::LintCatalog& catalog) {
  const std::string file_path = param_text(params, "file_path", true);
  if (file_path.empty()) {
    throw InputError("file_path is required", "", "Provide a FMEA Excel file path to lint");
  }
  require_input_file(InputFile::Workbook, file_path);
  std::optional<std::string> sheet_name;
  if (auto it = params.find("sheet_name"); it != params.end() && !it->is_null()) {
    sheet_name = param_text(params, "sheet_name");
  }
  bool forward_fill = true;
  if (auto it = params.find("forward_fill"); it != params.end() && !it->is_null()) {
    if (!it->is_boolean()) {
      throw std::invalid_argument(std::string("Parameter 'forward_fill' must be a boolean, got ") +
                                  it->type_name());
    }
    forward_fill = it->get<bool>();
  }
  std::string asked;
  if (auto it = params.find("language"); it != params.end() && !it->is_null()) {
    asked = param_text(params, "language");
  }
  const lint::LintLanguage language = lint_language(asked);
  log()->info("Linting: {} (sheet={}, forward_fill={})", file_path,
              sheet_name ? *sheet_name : "None", forward_fill ? "True" : "False");

  ParseResult parsed;
  try {
    parsed = lint::parse_fmea_excel(catalog, file_path, sheet_name, forward_fill, language);
  } catch (const lint::LintValueError& e) {
    throw InputError(e.what(), "", "Ensure the file is a valid FMEA Excel template");
  } catch (const XlsxError& e) {
    // The same sentence as the command line's; the reader's reason is the detail.
    throw InputError(not_a_workbook(file_path), e.what(),
                     "Give the FMEA workbook saved as .xlsx or .xlsm.");
  }
  LintRun run = lint::run_lint(parsed.rows, lint::lint_context_of(catalog, parsed, language));
  const auto& counts = run.summary.issue_counts_by_severity;
  log()->info("Lint complete: {} rows, score={}, critical={}, warning={}", parsed.rows.size(),
              real_text(run.summary.quality_score), counts.get("critical", 0),
              counts.get("warning", 0));

  Json r;
  r["quality_score"] = run.summary.quality_score;
  Json cats = Json::object();
  for (const auto& [k, v] : run.summary.category_scores) cats[k] = v;
  r["category_scores"] = std::move(cats);
  r["total_rows"] = run.summary.total_rows;
  r["issue_counts"] = counts_json(run.summary.issue_counts_by_severity);
  r["issue_counts_by_rule"] = counts_json(run.summary.issue_counts_by_rule);
  Json issues = Json::array();
  for (const LintIssue& i : run.issues) {
    Json e;
    e["id"] = i.id;
    e["rule_id"] = i.rule_id;
    e["severity"] = std::string(lint::to_string(i.severity));
    e["category"] = std::string(lint::to_string(i.category));
    e["row_index"] = i.row_index;
    e["field_name"] = i.field_name;
    e["message"] = i.message;
    e["evidence"] = i.evidence;
    e["suggestion"] = i.suggestion;
    issues.push_back(std::move(e));
  }
  r["issues"] = std::move(issues);
  r["parse_warnings"] = parsed.warnings;
  r["sheet_name"] = parsed.sheet_name;
  r["header_row"] = parsed.header_row;
  Json mapping = Json::object();
  for (const auto& [k, v] : parsed.column_mapping) mapping[k] = v;
  r["column_mapping"] = std::move(mapping);
  // What the page's lint view shows about the form.
  r["language"] = std::string(lint::code_of(language));
  r["template"] = parsed.template_id;
  r["header_first_row"] = parsed.header_first_row;
  Json headings = Json::object();
  for (const auto& [k, v] : parsed.column_headers) headings[k] = v;
  r["column_headers"] = std::move(headings);
  r["missing_columns"] = parsed.missing_columns;
  r["categories_not_assessed"] = run.summary.categories_not_assessed;
  r["categories_assessed"] =
      static_cast<int>(lint::ALL_CATEGORIES.size() - run.summary.categories_not_assessed.size());
  r["grade"] = std::string(lint::grade_for(catalog, run.summary.quality_score, language));
  // On request, the JSON and Markdown reports the command line writes, as texts.
  if (auto it = params.find("reports"); it != params.end() && it->is_boolean() && it->get<bool>()) {
    const lint::ReportForm form = lint::report_form_of(parsed, language);
    r["json_report"] = lint::generate_json_report(run.issues, run.summary, file_path,
                                                  parsed.sheet_name, std::nullopt, form);
    r["markdown_report"] = lint::generate_markdown_report(
        catalog, run.issues, run.summary, file_path, parsed.sheet_name, std::nullopt, form);
  }
  return r;
}

// ---- the command line --------------------------------------------------------

namespace {

struct LintOptions {
  std::string file;
  std::string sheet;
  bool no_forward_fill = false;
  std::string config;
  std::string json_out;
  std::string md_out;
  double fail_under = 0.0;
  bool has_fail_under = false;
  std::string language;  // "en", "ja" or empty (the setting, else Japanese)
};

// Columns on a terminal: East Asian wide characters take two.
std::size_t display_width(std::string_view s) {
  std::size_t w = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
    w += len >= 3 ? 2 : 1;
    i += len;
  }
  return w;
}

std::string pad(std::string_view s, std::size_t width) {
  std::string out(s);
  std::size_t w = display_width(s);
  do out.push_back(' ');  // at least one space, also after a text wider than its column
  while (++w < width);
  return out;
}

void write_text_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw std::runtime_error("Could not write " + path);
}

int run_lint_command(const LintOptions& o) {
  // Checked here in the command's own language; the linter's texts are
  // Japanese and meant for the findings.
  if (std::string problem = input_file_problem(InputFile::Workbook, o.file); !problem.empty()) {
    write_command_error(std::cerr, "lint", problem);
    return 2;
  }
  try {
    lint::KestrelConfig config =
        lint::load_config(o.config.empty() ? std::nullopt : std::optional<std::string>(o.config));
    const lint::LintLanguage language = lint_language(o.language);
    const std::shared_ptr<const lint::LintCatalog> loaded = lint::LintCatalog::shared(data_dir());
    const lint::LintCatalog& catalog = *loaded;
    const bool forward_fill = config.forward_fill && !o.no_forward_fill;
    ParseResult parsed;
    try {
      parsed = lint::parse_fmea_excel(
          catalog, o.file, o.sheet.empty() ? std::nullopt : std::optional<std::string>(o.sheet),
          forward_fill, language);
    } catch (const lint::LintValueError& e) {
      // The reader's reason is Japanese like every linter text; the line
      // itself says in the command's language what could not be done.
      write_command_error(std::cerr, "lint", "No FMEA worksheet to lint in " + o.file, e.what());
      return 2;
    }
    for (const std::string& w : parsed.warnings) {
      std::cerr << catalog.format(language, "cli.warning", fmt::arg("text", w)) << "\n";
    }
    const auto enabled = config.get_enabled_rules();
    const auto params = config.get_rule_configs();
    LintRun run = lint::run_lint(parsed.rows, lint::lint_context_of(catalog, parsed, language),
                                 enabled, &params, &config.score_weights);
    const lint::LintSummary& s = run.summary;
    const lint::ReportForm form = lint::report_form_of(parsed, language);

    // Everything below speaks the lint language; the field, rule and
    // severity words of the JSON report stay as they are.
    const auto say = [&catalog, language](std::string_view key, const auto&... args) {
      return catalog.format(language, key, args...);
    };
    const auto category_name = [&catalog, language](const std::string& category) {
      return language == lint::LintLanguage::EN ? category
                                                : catalog.text(language, "category." + category);
    };
    std::cout << say("cli.heading", fmt::arg("file", o.file), fmt::arg("sheet", parsed.sheet_name),
                     fmt::arg("row", parsed.header_row), fmt::arg("rows", s.total_rows))
              << "\n";
    std::cout << say("cli.score", fmt::arg("score", fmt::format("{:.1f}", s.quality_score)),
                     fmt::arg("grade", lint::grade_for(catalog, s.quality_score, language)))
              << "\n";
    for (const auto& [category, score] : s.category_scores) {
      std::cout << "  " << pad(category_name(category), 14) << fmt::format("{:>5.1f}", score)
                << "\n";
    }
    for (const std::string& category : s.categories_not_assessed) {
      std::cout << "  " << pad(category_name(category), 14) << say("cli.not_assessed") << "\n";
    }
    int key_columns = 0;
    std::string mapping;
    for (const auto& [name, column] : parsed.column_mapping) {
      key_columns += name == "rpn" ? 0 : 1;
      mapping += (mapping.empty() ? "" : ", ") + name + "=" + std::to_string(column);
    }
    std::cout << say("cli.form", fmt::arg("template", parsed.template_id),
                     fmt::arg("mapped", key_columns), fmt::arg("mapping", mapping))
              << "\n";
    std::cout << say("cli.issues",
                     fmt::arg("critical", s.issue_counts_by_severity.get("critical", 0)),
                     fmt::arg("warning", s.issue_counts_by_severity.get("warning", 0)),
                     fmt::arg("info", s.issue_counts_by_severity.get("info", 0)))
              << "\n";
    if (!run.issues.empty()) {
      std::cout << "\n"
                << pad(say("cli.col.id"), 12) << pad(say("cli.col.rule"), 6)
                << pad(say("cli.col.severity"), 10) << pad(say("cli.col.row"), 7)
                << pad(say("cli.col.field"), 18) << say("cli.col.message") << "\n";
      for (const LintIssue& i : run.issues) {
        std::cout << pad(i.id, 12) << pad(i.rule_id, 6)
                  << pad(say("severity." + std::string(lint::to_string(i.severity))), 10)
                  << pad(i.row_index ? std::to_string(i.row_index) : "-", 7)
                  << pad(catalog.field_name(language, i.field_name), 18) << i.message << "\n";
      }
    }
    if (!o.json_out.empty()) {
      write_text_file(
          o.json_out,
          lint::generate_json_report(run.issues, s, o.file, parsed.sheet_name, std::nullopt, form));
      std::cout << say("cli.json_report", fmt::arg("path", o.json_out)) << "\n";
    }
    if (!o.md_out.empty()) {
      write_text_file(o.md_out,
                      lint::generate_markdown_report(catalog, run.issues, s, o.file,
                                                     parsed.sheet_name, std::nullopt, form));
      std::cout << say("cli.md_report", fmt::arg("path", o.md_out)) << "\n";
    }
    std::cout.flush();
    if (o.has_fail_under && s.quality_score < o.fail_under) {
      std::cerr << say("cli.below", fmt::arg("score", fmt::format("{:.1f}", s.quality_score)),
                       fmt::arg("required", real_text(o.fail_under)))
                << "\n";
      return 1;
    }
    return 0;
  } catch (const XlsxError& e) {
    write_command_error(std::cerr, "lint", not_a_workbook(o.file), e.what());
    return 2;
  } catch (const std::exception& e) {
    write_command_error(std::cerr, "lint", e);
    return 2;
  }
}

}  // namespace

CliCommand lint_cli_command() {
  return {"lint", "Lint an FMEA workbook (xlsx/xlsm): score, grade and issues",
          [](CLI::App& sub) -> std::function<int()> {
            auto o = std::make_shared<LintOptions>();
            sub.add_option("WORKBOOK", o->file,
                           "FMEA workbook to lint (.xlsx/.xlsm, AIAG & VDA style columns in "
                           "English or Japanese)")
                ->required();
            sub.add_option("--sheet", o->sheet, "Sheet to read (default: the active sheet)");
            sub.add_flag("--no-forward-fill", o->no_forward_fill,
                         "Do not fill empty Item/Function cells from the row above");
            sub.add_option("--config", o->config, "Linter configuration (kestrel.yaml)");
            sub.add_option("--json", o->json_out, "Write the JSON report to this file");
            sub.add_option("--md", o->md_out, "Write the Markdown report to this file");
            sub.add_option("--lang", o->language,
                           "Language of findings, grades, reports and error messages: en or ja "
                           "(default: the output_language setting, else ja)")
                ->check(CLI::IsMember({"en", "ja"}));
            CLI::Option* fail_under =
                sub.add_option("--fail-under", o->fail_under,
                               "Exit with status 1 when the quality score is below this")
                    ->check(CLI::Range(0.0, 100.0));
            sub.footer(
                "Output: file, sheet, header row, quality score 0-100 with its grade, the four "
                "category scores, the form found and one line per finding, on standard output "
                "(finding texts in the --lang language).\nExit status: 0 linted, 1 the score is "
                "below --fail-under, 2 the "
                "workbook cannot be linted or the command line cannot be read.");
            return [o, fail_under] {
              o->has_fail_under = fail_under->count() > 0;
              set_command_language(o->language);
              return run_lint_command(*o);
            };
          }};
}

}  // namespace ondrava
