// `ondrava generate`: one DFMEA generation from the command line, for an
// engineer at a terminal or a CI job.
//
//   ondrava generate SCHEMATIC.kicad_sch [--bom FILE] [options]
//   ondrava generate --bom-csv FILE --netlist FILE [options]
//   options: -o OUT.xlsx, --report OUT.md, --lang en|ja, --profile NAME,
//            --max-modes N, header fields (--company, --customer, --product,
//            --scope, --assumptions, --lifecycle-phase), --json
//
// It runs the same operation as the `generate` request, so the same inputs
// give the same workbook. Progress goes to standard error: a bar redrawn in
// place when standard error is a terminal, one plain line per step
// otherwise. Standard output gets a closing summary (rows, AP counts,
// written files) or, with --json, the request's result. An -o naming a folder
// writes dfmea_output.xlsx inside it. Inputs are checked before the run (not
// there, a folder, a schematic that is not .kicad_sch), and so is the
// profile name. Exit status 0 on success, 1 when an input cannot be used or
// the generation fails (one line "ondrava generate: ..." on standard error),
// 2 for a command line that cannot be read (an unknown profile included).
#pragma once

#include <iosfwd>
#include <string>

#include "engine/cli.h"
#include "engine/server.h"

namespace ondrava {

CliCommand generate_cli_command();

// Progress display: a bar redrawn in place on a terminal, or plain lines.
class ProgressPrinter {
 public:
  ProgressPrinter(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
  void update(const std::string& message, int percent);
  // Ends a bar's line; nothing for plain lines.
  void finish();

 private:
  std::ostream& out_;
  bool terminal_;
  bool drawn_ = false;
};

// The closing summary of a `generate` result.
void write_generate_summary(const Json& result, std::ostream& out);
// The regeneration part of a result: what was carried over, new, changed and
// removed, one line each.
void write_regeneration_summary(const Json& regeneration, std::ostream& out);

}  // namespace ondrava
