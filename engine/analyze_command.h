// `ondrava analyze`: the `analyze` request from the command line.
//
//   ondrava analyze SCHEMATIC [--bom FILE] [--table]
//   ondrava analyze --bom-csv FILE --netlist FILE [--table]
//
// Prints the request's result as JSON on standard output, or with --table a
// readable table of reference, value, role, confidence and reason. An input
// that is missing, a folder or of the wrong kind, and any failure of the run,
// print one line "ondrava analyze: ..." on standard error and exit with
// status 1; a command line without inputs exits with status 2.
#pragma once

#include <functional>
#include <iosfwd>

#include "engine/server.h"

namespace CLI {
class App;
}

namespace ondrava {

std::function<int()> setup_analyze_command(CLI::App& sub);

// The components of an `analyze` result as an aligned text table.
void write_role_table(const Json& result, std::ostream& out);

}  // namespace ondrava
