// The service's command line:
//   ondrava [--http] [--port N] [--host H] [--log-level L]      run the service
//   ondrava <command> ...                                       one job, then exit
// Bad values end with a usage message and exit status 2; --help with 0.
// Log records below WARNING are shown for a one-shot command only when
// --log-level asks for them. A failing subcommand says why in one line on
// standard error, "ondrava <command>: <what went wrong>".
//
// main_entry is meant to run once per process (it sets the log threshold and
// ignores SIGPIPE); the command table is built once and only read afterwards.
#pragma once

#include <exception>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input_files.h"

namespace CLI {
class App;
}

namespace ondrava {

int main_entry(int argc, char** argv);

// A subcommand: `setup` declares its options on the given sub-app and
// returns the action to run once the command line has been read.
struct CliCommand {
  std::string name;
  std::string summary;
  std::function<std::function<int()>(CLI::App& sub)> setup;
};

// The subcommands, in the order the help lists them.
const std::vector<CliCommand>& cli_commands();

// Writes "ondrava <command>: <message>" and, when it adds something, the
// error's technical detail in parentheses, as one line. The message is in
// the command's language: Japanese when the command was given --lang ja or,
// without --lang, when the setting `output_language` is "ja" (texts the
// error table does not know stay English); English otherwise.

void write_command_error(std::ostream& err, std::string_view command, std::string_view message,
                         std::string_view detail = {});
void write_command_error(std::ostream& err, std::string_view command, const std::exception& e);

// The language a command's --lang asked for ("en" or "ja"), for its error
// lines; an empty code goes back to the setting. One command runs per
// process, so this is set once, before the command's work.
void set_command_language(std::string_view code);

// Help texts of the Type B input options, shared by every subcommand that takes them.
inline constexpr const char* kBomCsvHelp =
    "Type B: the BOM of any EDA tool (instead of a SCHEMATIC): CSV, TSV, ;-separated, xlsx (also "
    "named .xls) or a text report (OrCAD .BOM, Eagle partlist); the header row may sit below a "
    "title block";
inline constexpr const char* kNetlistHelp =
    "Type B: netlist for the BOM, recognised by content: CSV, KiCad .net (S-expression or XML), "
    "Protel2, Altium multi-wire .NET, ACCEL_ASCII, EDIF, IPC-D-356, gEDA/lepton PCB netlist, the "
    "nets of an Eagle .sch";

}  // namespace ondrava
