#include "engine/generate_command.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/cli.h"
#include "engine/exceptions.h"
#include "engine/generate_method.h"
#include "engine/paths.h"
#include "engine/text.h"

namespace ondrava {
namespace {

constexpr int kBarWidth = 30;

struct GenerateOptions {
  std::string schematic;
  std::string bom;
  std::string bom_csv;
  std::string netlist;
  std::string output = "dfmea_output.xlsx";
  std::string report;
  std::string previous;
  std::string language = "en";
  std::string profile = "Cabin";
  int max_modes = 5;
  std::string company;
  std::string customer;
  std::string product;
  std::string scope;
  std::string assumptions;
  std::string lifecycle_phase = "Design";
  std::string domain;
  bool no_group = false;
  bool json = false;
};

Json params_of(const GenerateOptions& o) {
  Json p = Json::object();
  if (!o.schematic.empty()) {
    p["schematic_path"] = o.schematic;
    p["bom_path"] = o.bom;
  } else {
    p["bom_csv_path"] = o.bom_csv;
    p["netlist_path"] = o.netlist;
  }
  p["output_path"] = o.output;
  p["report_path"] = o.report;
  if (!o.previous.empty()) p["previous_path"] = o.previous;
  p["env_profile"] = o.profile;
  p["max_failure_modes"] = o.max_modes;
  p["output_language"] = o.language;
  p["company_name"] = o.company;
  p["customer_name"] = o.customer;
  p["product_name"] = o.product;
  p["analysis_scope"] = o.scope;
  p["assumptions"] = o.assumptions;
  p["lifecycle_phase"] = o.lifecycle_phase;
  if (!o.domain.empty()) p["product_domain"] = o.domain;
  if (o.no_group) p["group_identical_parts"] = false;
  return p;
}

std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "\"" : ", \"") + n + "\"";
  return out;
}

// Inputs that cannot be used, found before anything runs: not there, a
// folder, or a file of the wrong kind.
std::string input_problem(const GenerateOptions& o) {
  if (!o.schematic.empty()) {
    std::string problem = input_file_problem(InputFile::Schematic, o.schematic);
    if (problem.empty() && !o.bom.empty()) problem = input_file_problem(InputFile::KicadBom, o.bom);
    return problem;
  }
  std::string problem = input_file_problem(InputFile::BomCsv, o.bom_csv);
  if (problem.empty()) problem = input_file_problem(InputFile::Netlist, o.netlist);
  return problem;
}

std::string previous_problem(const GenerateOptions& o) {
  if (o.previous.empty()) return {};
  return input_file_problem(InputFile::PreviousWorkbook, o.previous);
}

// A profile the catalogue does not know would silently rate with the neutral
// one, so a mistyped name is refused.
std::string profile_problem(const GenerateOptions& o) {
  const std::vector<std::string> profiles = known_env_profiles();
  if (!profiles.empty() &&
      std::find(profiles.begin(), profiles.end(), o.profile) == profiles.end()) {
    return "Unknown environmental profile \"" + o.profile + "\"; known: " + quoted_list(profiles);
  }
  return {};
}

int run_generate_command(GenerateOptions o) {
  if (std::string problem = profile_problem(o); !problem.empty()) {
    write_command_error(std::cerr, "generate", problem);
    return 2;
  }
  if (std::string problem = input_problem(o); problem.empty()) {
    if (std::string p = previous_problem(o); !p.empty()) {
      write_command_error(std::cerr, "generate", p);
      return 1;
    }
  } else {
    write_command_error(std::cerr, "generate", problem);
    return 1;
  }
  o.output = output_file_path(o.output, "dfmea_output.xlsx");
  ProgressPrinter printer(std::cerr, isatty(STDERR_FILENO) == 1);
  try {
    // The summary shows the figures only; the rows are for --json.
    const Json result = run_generate(
        params_of(o), [&printer](const std::string& m, int p) { printer.update(m, p); }, o.json);
    printer.finish();
    if (o.json) {
      std::cout << result.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    } else {
      write_generate_summary(result, std::cout);
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
  } catch (const std::exception& e) {
    printer.finish();
    write_command_error(std::cerr, "generate", e);
    return 1;
  }
}

}  // namespace

void ProgressPrinter::update(const std::string& message, int percent) {
  percent = std::clamp(percent, 0, 100);
  if (!terminal_) {
    out_ << "["
         << std::string(percent < 10    ? 2
                        : percent < 100 ? 1
                                        : 0,
                        ' ')
         << percent << "%] " << message << "\n";
    out_.flush();
    return;
  }
  const int filled = percent * kBarWidth / 100;
  // Carriage return and erase-line redraw the bar in place.
  out_ << "\r[" << std::string(filled, '#') << std::string(kBarWidth - filled, '.') << "] "
       << std::string(percent < 10    ? 2
                      : percent < 100 ? 1
                                      : 0,
                      ' ')
       << percent << "% " << message << "\x1b[K";
  out_.flush();
  drawn_ = true;
}

void ProgressPrinter::finish() {
  if (terminal_ && drawn_) out_ << "\n";
  out_.flush();
  drawn_ = false;
}

void write_generate_summary(const Json& result, std::ostream& out) {
  out << "DFMEA generated: " << result.value("total_rows", 0) << " rows (AP H "
      << result.value("ap_high", 0) << ", M " << result.value("ap_medium", 0) << ", L "
      << result.value("ap_low", 0) << "), input type " << result.value("input_type", "") << " ("
      << result.value("analysis_precision", "") << ")\n";
  out << "Workbook: " << result.value("excel_path", "") << "\n";
  const std::string report = result.value("report_path", "");
  if (!report.empty()) out << "Report:   " << report << "\n";
  if (auto it = result.find("regeneration"); it != result.end() && it->is_object()) {
    write_regeneration_summary(*it, out);
  }
}

void write_regeneration_summary(const Json& r, std::ostream& out) {
  out << "Carried over from the previous workbook: " << r.value("matched_rows", 0) << " of "
      << r.value("previous_rows", 0) << " rows matched, " << r.value("kept_edits", 0)
      << " edited cells kept; " << r.value("new_rows", 0) << " new rows (unreviewed), "
      << r.value("rereview_rows", 0) << " rows to re-review, " << r.value("flagged_overrides", 0)
      << " overrides whose generated rating changed\n";
  const auto list = [&out](const Json& items) {
    std::string text;
    for (const Json& i : items) text += (text.empty() ? "" : ", ") + i.get<std::string>();
    return text;
  };
  if (auto n = r.find("new_parts"); n != r.end() && !n->empty()) {
    out << "New parts: " << list(*n) << "\n";
  }
  if (auto c = r.find("changed_parts"); c != r.end()) {
    for (const Json& p : *c) {
      out << "Changed: " << p.value("reference", "") << " " << p.value("what", "") << " "
          << p.value("old", "") << " -> " << p.value("new", "") << "\n";
    }
  }
  if (auto rm = r.find("removed_rows"); rm != r.end()) {
    for (const Json& row : *rm) {
      out << "Removed: " << row.value("reference", "") << " / " << row.value("failure_mode", "")
          << " (review: " << row.value("review_status", "")
          << ", status: " << row.value("status", "") << ")\n";
    }
  }
  if (auto notes = r.find("notes"); notes != r.end()) {
    for (const Json& n : *notes) out << "Note: " << n.get<std::string>() << "\n";
  }
}

CliCommand generate_cli_command() {
  return {
      "generate", "Generate a DFMEA workbook (and optional summary report) from a design",
      [](CLI::App& sub) -> std::function<int()> {
        auto o = std::make_shared<GenerateOptions>();
        sub.add_option("SCHEMATIC", o->schematic,
                       "Type A: root .kicad_sch file of the design (KiCad 7/8; sub-sheets are "
                       "read with it), or an Eagle .sch (Eagle 6-9, Fusion; no BOM needed)");
        sub.add_option("--bom", o->bom, "Type A, optional: the BOM KiCad exported (CSV or xlsx)");
        sub.add_option("--bom-csv", o->bom_csv, kBomCsvHelp);
        sub.add_option("--netlist", o->netlist, kNetlistHelp);
        sub.add_option("-o,--output", o->output,
                       "Workbook to write; a folder gets dfmea_output.xlsx inside it; missing "
                       "folders are created (default: dfmea_output.xlsx in the current folder)");
        sub.add_option("--report", o->report,
                       "Also write the Markdown summary report to this file");
        sub.add_option("--previous", o->previous,
                       "A reviewed workbook of an earlier generation of this design (ours, "
                       "possibly edited in Excel or LibreOffice): the people's work in it is "
                       "carried over row by row (component reference and failure mode); removed "
                       "rows, new parts and changed parts are listed on the change log");
        CLI::Option* lang =
            sub.add_option("--lang", o->language,
                           "Language of the generated texts and of the error messages: en or ja "
                           "(default: en)")
                ->check(CLI::IsMember({"en", "ja"}));
        sub.add_option("--profile", o->profile,
                       "Environmental profile of the catalogue that scales occurrence "
                       "(default: Cabin; an unknown name is refused with the list of known ones)");
        sub.add_option("--domain", o->domain,
                       "Product domain: general (any electronic product; the default, or the "
                       "product_domain setting) or automotive (vehicle wording and automotive "
                       "qualification standards)")
            ->check(CLI::IsMember({"general", "automotive"}));
        sub.add_option("--max-modes", o->max_modes,
                       "Failure modes per component at most (default: 5)")
            ->check(CLI::Range(1, 100));
        sub.add_option("--company", o->company, "Header: company name");
        sub.add_option("--customer", o->customer, "Header: customer name");
        sub.add_option("--product", o->product, "Header: product name");
        sub.add_option("--scope", o->scope, "Header: analysis scope");
        sub.add_option("--assumptions", o->assumptions, "Header: assumptions");
        sub.add_option("--lifecycle-phase", o->lifecycle_phase,
                       "Header: life-cycle phase (default: Design)");
        sub.add_flag("--no-group", o->no_group,
                     "Give every part its own rows instead of one row set for identical parts "
                     "(default: grouped, or the group_identical_parts setting)");
        sub.add_flag("--json", o->json, "Print the request's result as JSON instead of a summary");
        sub.footer(
            "Progress goes to standard error, the summary (rows, AP counts, files written) to "
            "standard output.\nExit status: 0 written, 1 an input cannot be used or the "
            "generation failed (one line on standard error says why), 2 the command line cannot "
            "be read.\nCheck the result with: ondrava lint WORKBOOK");
        return [o, lang]() -> int {
          set_command_language(lang->count() > 0 ? o->language : "");
          if (o->schematic.empty() && (o->bom_csv.empty() || o->netlist.empty())) {
            write_command_error(std::cerr, "generate",
                                "give a SCHEMATIC, or --bom-csv and --netlist (see ondrava "
                                "generate --help)");
            return 2;
          }
          return run_generate_command(*o);
        };
      }};
}

}  // namespace ondrava
