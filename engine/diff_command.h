// `ondrava diff`: the design changes that matter for the DFMEA between two
// versions of a design (regen/design_diff.h), each version a KiCad schematic
// or a BOM + netlist pair, as a table or as JSON (--json).
//
// Exit status: 0 the difference was written (changes or none), 1 a design
// cannot be read (one line on standard error says why), 2 a command line
// that cannot be read.
#pragma once

#include <string>
#include <vector>

#include "engine/cli.h"
#include "engine/models/generation_record.h"

namespace ondrava {

// The parts of one version of a design: a schematic, or a BOM CSV with its
// netlist, read as a generation reads them (parse_schematic, read_type_b in
// pipeline.h); their errors pass through.
std::vector<PartIdentity> design_parts(const std::string& schematic, const std::string& bom_csv,
                                       const std::string& netlist);

CliCommand diff_cli_command();

}  // namespace ondrava
