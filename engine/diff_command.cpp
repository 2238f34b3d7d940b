#include "engine/diff_command.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "engine/exceptions.h"
#include "engine/fmea/knowledge.h"
#include "engine/graph/graph_builder.h"
#include "engine/parser/bom_csv_parser.h"
#include "engine/parser/netlist_parser.h"
#include "engine/paths.h"
#include "engine/pipeline.h"
#include "engine/regen/design_diff.h"
#include "engine/regen/part_identity.h"
#include "engine/text.h"

namespace ondrava {

namespace {

struct DiffOptions {
  std::string old_schematic;
  std::string new_schematic;
  std::string old_bom_csv;
  std::string old_netlist;
  std::string new_bom_csv;
  std::string new_netlist;
  bool json = false;
};

struct Side {
  std::string name;
  std::string schematic;
  std::string bom_csv;
  std::string netlist;
};

std::string side_problem(const Side& s) {
  if (!s.schematic.empty()) return input_file_problem(InputFile::Schematic, s.schematic);
  std::string problem = input_file_problem(InputFile::BomCsv, s.bom_csv);
  if (problem.empty()) problem = input_file_problem(InputFile::Netlist, s.netlist);
  return problem;
}

int run_diff(const DiffOptions& o) {
  const Side sides[2] = {{"old", o.old_schematic, o.old_bom_csv, o.old_netlist},
                         {"new", o.new_schematic, o.new_bom_csv, o.new_netlist}};
  for (const Side& s : sides) {
    if (s.schematic.empty() && (s.bom_csv.empty() || s.netlist.empty())) {
      write_command_error(std::cerr, "diff",
                          "give the " + s.name + " design: a .kicad_sch, or --" + s.name +
                              "-bom-csv and --" + s.name + "-netlist (see ondrava diff --help)");
      return 2;
    }
  }
  for (const Side& s : sides) {
    if (std::string problem = side_problem(s); !problem.empty()) {
      write_command_error(std::cerr, "diff", problem);
      return 1;
    }
  }
  try {
    const auto before = design_parts(sides[0].schematic, sides[0].bom_csv, sides[0].netlist);
    const auto after = design_parts(sides[1].schematic, sides[1].bom_csv, sides[1].netlist);
    const auto diff = regen::diff_designs(before, after);
    if (o.json) {
      std::cout << regen::diff_json(diff).dump(2, ' ', false,
                                               nlohmann::ordered_json::error_handler_t::replace)
                << "\n";
    } else {
      regen::write_diff_table(diff, std::cout);
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
  } catch (const std::exception& e) {
    write_command_error(std::cerr, "diff", e);
    return 1;
  }
}

}  // namespace

std::vector<PartIdentity> design_parts(const std::string& schematic, const std::string& bom_csv,
                                       const std::string& netlist) {
  const GraphVocabulary& words = Knowledge::shared(data_dir())->graph_words();
  if (!schematic.empty()) {
    const SchematicData data = parse_schematic(schematic);
    return regen::part_identities(build_circuit_graph(data, {}), words);
  }
  // Read and checked as a generation reads them, so a failure reads the same.
  const TypeBInput input = read_type_b(bom_csv, netlist);
  return regen::part_identities(build_circuit_graph_type_b(input.bom, input.netlist), words);
}

CliCommand diff_cli_command() {
  return {"diff",
          "List the design changes that matter for the DFMEA between two versions of a design",
          [](CLI::App& sub) -> std::function<int()> {
            auto o = std::make_shared<DiffOptions>();
            sub.add_option("OLD", o->old_schematic, "Old version: root .kicad_sch of the design");
            sub.add_option("NEW", o->new_schematic, "New version: root .kicad_sch of the design");
            sub.add_option("--old-bom-csv", o->old_bom_csv,
                           "Old version as a BOM CSV (with --old-netlist) instead of OLD");
            sub.add_option("--old-netlist", o->old_netlist, "Netlist of the old version's BOM");
            sub.add_option("--new-bom-csv", o->new_bom_csv,
                           "New version as a BOM CSV (with --new-netlist) instead of NEW");
            sub.add_option("--new-netlist", o->new_netlist, "Netlist of the new version's BOM");
            sub.add_flag("--json", o->json, "Print the changes as JSON instead of a table");
            sub.footer(
                "Parts are matched by reference: parts added, removed, changed in type, value or "
                "footprint, and parts whose nets changed. A removed and an added part alike in "
                "everything but the reference are marked as a likely renumbering.\nWith one "
                "schematic and one BOM + netlist pair, give the schematic as OLD (old side) or "
                "NEW after --old-... options.\nExit status: 0 written, 1 a design cannot be read, "
                "2 the command line cannot be read.");
            return [o]() -> int {
              DiffOptions given = *o;
              // With the old side given as options, a single positional is the new one.
              if (!given.old_schematic.empty() && given.new_schematic.empty() &&
                  !given.old_bom_csv.empty()) {
                given.new_schematic = given.old_schematic;
                given.old_schematic.clear();
              }
              return run_diff(given);
            };
          }};
}

}  // namespace ondrava
