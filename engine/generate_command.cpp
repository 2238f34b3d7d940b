#include "engine/generate_command.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>

#include "engine/exceptions.h"
#include "engine/generate_method.h"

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
  std::string language = "en";
  std::string profile = "Cabin";
  int max_modes = 5;
  std::string company;
  std::string customer;
  std::string product;
  std::string scope;
  std::string assumptions;
  std::string lifecycle_phase = "Design";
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
  p["env_profile"] = o.profile;
  p["max_failure_modes"] = o.max_modes;
  p["output_language"] = o.language;
  p["company_name"] = o.company;
  p["customer_name"] = o.customer;
  p["product_name"] = o.product;
  p["analysis_scope"] = o.scope;
  p["assumptions"] = o.assumptions;
  p["lifecycle_phase"] = o.lifecycle_phase;
  return p;
}

int run_generate_command(const GenerateOptions& o) {
  ProgressPrinter printer(std::cerr, isatty(STDERR_FILENO) == 1);
  try {
    const Json result = run_generate(
        params_of(o), [&printer](const std::string& m, int p) { printer.update(m, p); });
    printer.finish();
    if (o.json) {
      std::cout << result.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    } else {
      write_generate_summary(result, std::cout);
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
  } catch (const OndravaError& e) {
    printer.finish();
    std::cerr << "ondrava generate: " << e.message() << "\n";
    if (!e.user_hint().empty()) std::cerr << e.user_hint() << "\n";
    return 1;
  } catch (const std::exception& e) {
    printer.finish();
    std::cerr << "ondrava generate: " << e.what() << "\n";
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
}

CliCommand generate_cli_command() {
  return {
      "generate", "Generate a DFMEA workbook (and optional summary report) from a design",
      [](CLI::App& sub) -> std::function<int()> {
        auto o = std::make_shared<GenerateOptions>();
        sub.add_option("SCHEMATIC", o->schematic, "Root .kicad_sch file of the design (Type A)");
        sub.add_option("--bom", o->bom, "KiCad BOM (CSV or xlsx) for the schematic");
        sub.add_option("--bom-csv", o->bom_csv, "BOM CSV of any EDA tool (Type B)");
        sub.add_option("--netlist", o->netlist,
                       "Netlist for the BOM CSV: CSV, KiCad .net or Protel2 .NET (Type B)");
        sub.add_option("-o,--output", o->output, "Workbook to write (default: dfmea_output.xlsx)");
        sub.add_option("--report", o->report, "Also write the Markdown summary report here");
        sub.add_option("--lang", o->language, "Language of the generated texts: en or ja")
            ->check(CLI::IsMember({"en", "ja"}));
        sub.add_option("--profile", o->profile, "Environmental profile (default: Cabin)");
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
        sub.add_flag("--json", o->json, "Print the request's result as JSON instead of a summary");
        return [o, &sub]() -> int {
          if (o->schematic.empty() && (o->bom_csv.empty() || o->netlist.empty())) {
            std::cerr << "ondrava generate: give a SCHEMATIC, or --bom-csv and --netlist\n"
                      << sub.help();
            return 2;
          }
          return run_generate_command(*o);
        };
      }};
}

}  // namespace ondrava
