#include "engine/analyze_command.h"

#include <CLI/CLI.hpp>
#include <array>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/analyze_method.h"
#include "engine/cli.h"
#include "engine/exceptions.h"
#include "engine/text.h"

namespace ondrava {
namespace {

struct AnalyzeOptions {
  std::string schematic;
  std::string bom;
  std::string bom_csv;
  std::string netlist;
  bool table = false;
};

constexpr std::array<const char*, 5> TABLE_COLUMNS{"reference", "value", "role", "confidence",
                                                   "reason"};
constexpr std::array<const char*, 5> TABLE_HEADINGS{"Reference", "Value", "Role", "Confidence",
                                                    "Reason"};

std::string cell(const Json& component, const char* key) {
  auto it = component.find(key);
  if (it == component.end() || !it->is_string()) return {};
  // One line per component, whatever a value holds.
  std::string s = it->get<std::string>();
  for (char& c : s) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return s;
}

}  // namespace

void write_role_table(const Json& result, std::ostream& out) {
  std::vector<std::array<std::string, 5>> rows;
  rows.push_back({});
  for (std::size_t i = 0; i < TABLE_HEADINGS.size(); ++i) rows[0][i] = TABLE_HEADINGS[i];
  for (const Json& c : result.value("components", Json::array())) {
    std::array<std::string, 5> row;
    for (std::size_t i = 0; i < TABLE_COLUMNS.size(); ++i) row[i] = cell(c, TABLE_COLUMNS[i]);
    rows.push_back(std::move(row));
  }
  std::array<std::size_t, 5> width{};
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      width[i] = std::max(width[i], utf8_char_count(row[i]));
    }
  }
  auto write_row = [&](const std::array<std::string, 5>& row) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      out << row[i];
      if (i + 1 < row.size()) out << std::string(width[i] - utf8_char_count(row[i]) + 2, ' ');
    }
    out << '\n';
  };
  write_row(rows[0]);
  std::array<std::string, 5> rule;
  for (std::size_t i = 0; i < rule.size(); ++i) rule[i] = std::string(width[i], '-');
  write_row(rule);
  for (std::size_t r = 1; r < rows.size(); ++r) write_row(rows[r]);
  const Json summary = result.value("path_summary", Json::object());
  out << "\n"
      << rows.size() - 1 << " components; " << summary.value("power_paths", 0) << " power paths, "
      << summary.value("signal_paths", 0) << " signal paths, "
      << summary.value("protection_gaps", 0) << " protection gaps\n";
}

std::function<int()> setup_analyze_command(CLI::App& sub) {
  auto o = std::make_shared<AnalyzeOptions>();
  sub.add_option("SCHEMATIC", o->schematic,
                 "Type A: root .kicad_sch file of the design (sub-sheets are read with it), or an "
                 "Eagle .sch");
  sub.add_option("--bom", o->bom, "Type A, optional: the BOM KiCad exported (CSV or xlsx)");
  sub.add_option("--bom-csv", o->bom_csv, kBomCsvHelp);
  sub.add_option("--netlist", o->netlist, kNetlistHelp);
  sub.add_flag("--table", o->table, "Print a table of roles instead of JSON");
  sub.footer(
      "Output: the `analyze` request's result as JSON on standard output (components with role, "
      "confidence and reason; path counts), or a table with --table.\nExit status: 0 done, 1 "
      "the design could not be read (one line on standard error says why), 2 the command line "
      "cannot be read.");
  return [o]() -> int {
    Json params = Json::object();
    std::string problem;
    if (!o->schematic.empty()) {
      problem = input_file_problem(InputFile::Schematic, o->schematic);
      if (problem.empty() && !o->bom.empty())
        problem = input_file_problem(InputFile::KicadBom, o->bom);
      params["schematic_path"] = o->schematic;
      params["bom_path"] = o->bom;
    } else if (o->bom_csv.empty() || o->netlist.empty()) {
      write_command_error(std::cerr, "analyze",
                          "give a SCHEMATIC, or --bom-csv and --netlist (see ondrava analyze "
                          "--help)");
      return 2;
    } else {
      problem = input_file_problem(InputFile::BomCsv, o->bom_csv);
      if (problem.empty()) problem = input_file_problem(InputFile::Netlist, o->netlist);
      params["bom_csv_path"] = o->bom_csv;
      params["netlist_path"] = o->netlist;
    }
    if (!problem.empty()) {
      write_command_error(std::cerr, "analyze", problem);
      return 1;
    }
    try {
      const Json result = method_analyze(params);
      if (o->table) {
        write_role_table(result, std::cout);
      } else {
        std::cout << result.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
      }
      std::cout.flush();
      return std::cout ? 0 : 1;
    } catch (const std::exception& e) {
      write_command_error(std::cerr, "analyze", e);
      return 1;
    }
  };
}

}  // namespace ondrava
