// The one check that an input file can be read, for every way in: the
// requests (parse, analyze, generate, lint), the pipeline and the command
// line all call it, so a mistyped path reads the same on stdio, over HTTP and
// in a terminal, and is named as such instead of surfacing as a reader's
// failure halfway through a run.
//
// require_input_file throws, in this order (the names per input in the table
// of input_files.cpp: "Schematic", "BOM file", "BOM CSV", "Netlist",
// "Previous workbook", "Workbook"):
//   "<name> file not found: <path>"            nothing there, or an empty path
//                                              ("Previous workbook not found",
//                                              "Workbook not found": no "file")
//   "<name> is a folder, not a file: <path>"
//   "<name> is not a regular file: <path>"     a device, a socket, ...
//   "<name> must be a <ext> file: <path>"      a file of another kind, by its
//                                              extension: the schematic
//                                              .kicad_sch or an Eagle .sch, the
//                                              previous workbook .xlsx; " (did
//                                              you mean <path>.kicad_sch?)"
//                                              added when that file exists
// as the input's own error kind: SchematicParseError, BomParseError,
// NetlistParseError, else InputError; every one answered -32001. The content
// is left to the readers. Stateless; safe from any thread.
#pragma once

#include <string>

namespace ondrava {

enum class InputFile { Schematic, KicadBom, BomCsv, Netlist, PreviousWorkbook, Workbook };

void require_input_file(InputFile which, const std::string& path);

// require_input_file's message, or "" when the file can be read.
std::string input_file_problem(InputFile which, const std::string& path);

}  // namespace ondrava
