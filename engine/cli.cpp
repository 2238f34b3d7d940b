/*
 * Builds the program's command line: main_entry declares the service options, asks each entry of
 * the command table to declare its own options on a sub-app, parses, then runs the chosen one-shot
 * action, the HTTP server or the line-based service, in that order of precedence. Each setup
 * returns a closure, and the sub-app's callback only stores it in a local slot, so no command work
 * starts before parsing has finished. Command errors go through write_command_error, whose
 * language comes from a process-wide optional set by set_command_language, else the UI locale.
 */
#include "engine/cli.h"

#include <signal.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>

#include "engine/analyze_command.h"
#include "engine/diff_command.h"
#include "engine/exception_translation.h"
#include "engine/exceptions.h"
#include "engine/generate_command.h"
#include "engine/http_server.h"
#include "engine/input_files.h"
#include "engine/lint_method.h"
#include "engine/logging.h"
#include "engine/parser/kicad_netlist_csv.h"
#include "engine/pipeline.h"
#include "engine/server.h"
#include "engine/version.h"

namespace ondrava {
namespace {

// Levenshtein distance, for "did you mean" on mistyped subcommands.
std::size_t edit_distance(const std::string& a, const std::string& b) {
  // Two rolling rows of the dynamic-programming table; after each swap `prev` holds row i, so
  // memory is O(|b|). Example: "netlst" against "netlist" ends at 1, one inserted 'i'.
  std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Deletion, insertion, or substitution, where the substitution costs 0 when the characters
      // match.
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1])});
    }
    std::swap(prev, cur);
  }
  // After the last swap the final row sits in `prev`; an empty `a` skips the loop and returns
  // b.size().
  return prev[b.size()];
}

std::string suggestion_for(const std::string& word) {
  std::string best;
  // Only names at distance 1 or 2 are offered; with the strict less-than, a tie keeps the command
  // listed first. "anlyze" gives "analyze" at distance 1, and a word nothing is near gives an
  // empty string, so no hint is printed.
  std::size_t best_d = 3;
  for (const CliCommand& c : cli_commands()) {
    std::size_t d = edit_distance(word, c.name);
    if (d < best_d) {
      best_d = d;
      best = c.name;
    }
  }
  return best;
}

// Only a std::system_error from starting the server becomes exit status 1; other exceptions pass
// to the caller.
int run_http(const std::string& host, int port, bool require_token) {
  try {
    serve_http(host, port, require_token);
  } catch (const std::system_error& e) {
    get_logger("engine.cli")->error("Cannot start the HTTP server: {}", e.what());
    return 1;
  }
  return 0;
}

// `ondrava netlist SCHEMATIC [-o OUT.csv]`: the nets as Ondrava built them.
std::function<int()> setup_netlist(CLI::App& sub) {
  // CLI11 writes parsed values into these strings after this function has returned, so they live
  // in shared_ptrs that the returned closure also holds.
  auto schematic = std::make_shared<std::string>();
  auto output = std::make_shared<std::string>();
  sub.add_option("SCHEMATIC", *schematic,
                 "Root .kicad_sch file of the design (sub-sheets are read with it), or an Eagle "
                 ".sch")
      ->required();
  sub.add_option("-o,--output", *output, "Write the CSV to this file instead of standard output");
  sub.footer(
      "Output: CSV with the header Net,Reference,Pin,PinName,PinType, one row per pin of every "
      "net.\nExit status: 0 written, 1 the schematic could not be read or the CSV not written.");
  return [schematic, output]() -> int {
    // A missing or unsuitable schematic is reported before any parsing, with exit status 1.
    if (std::string problem = input_file_problem(InputFile::Schematic, *schematic);
        !problem.empty()) {
      write_command_error(std::cerr, "netlist", problem);
      return 1;
    }
    try {
      SchematicData data = parse_schematic(*schematic);
      for (const std::string& w : data.warnings) std::cerr << "warning: " << w << "\n";
      if (output->empty()) {
        write_netlist_csv(data, std::cout);
        // Flushing first lets a failed write to standard output show in the stream state checked
        // next.
        std::cout.flush();
        return std::cout ? 0 : 1;
      }
      // Binary mode keeps the line endings exactly as written on every platform; trunc replaces an
      // older file.
      std::ofstream out(*output, std::ios::binary | std::ios::trunc);
      if (out) write_netlist_csv(data, out);
      // Closing before the check makes a failure to flush buffered rows count, as does a file that
      // never opened.
      out.close();
      if (!out) {
        write_command_error(std::cerr, "netlist", "Cannot write " + *output,
                            std::error_code(errno, std::generic_category()).message());
        return 1;
      }
      return 0;
    } catch (const std::exception& e) {
      write_command_error(std::cerr, "netlist", e);
      return 1;
    }
  };
}

}  // namespace

namespace {

std::optional<Locale>& command_language() {
  // Function-local static; empty means no --lang was given, so errors follow the UI locale.
  static std::optional<Locale> language;
  return language;
}

}  // namespace

void set_command_language(std::string_view code) {
  if (code == "ja") {
    command_language() = Locale::JA;
  } else if (code == "en") {
    command_language() = Locale::EN;
  } else {
    // Any other code, the empty one included, goes back to the setting.
    command_language().reset();
  }
}

void write_command_error(std::ostream& err, std::string_view command, std::string_view message,
                         std::string_view detail) {
  const Locale locale = command_language().value_or(get_ui_locale());
  // Known English messages are mapped to the locale's text; unknown ones come back unchanged.
  const std::string shown = translate_exception(std::string(message), "", locale).first;
  err << "ondrava " << command << ": " << shown;
  // The detail is dropped when empty or already part of the message, so a line never reads "x
  // (x)".
  if (!detail.empty() && message.find(detail) == std::string_view::npos) {
    err << " (" << detail << ")";
  }
  err << "\n";
  err.flush();
}

void write_command_error(std::ostream& err, std::string_view command, const std::exception& e) {
  // Only OndravaError carries a detail; any other exception prints its what() alone.
  const auto* typed = dynamic_cast<const OndravaError*>(&e);
  write_command_error(err, command, e.what(), typed ? std::string_view(typed->detail()) : "");
}

const std::vector<CliCommand>& cli_commands() {
  // Built on first call; this order is the order the help lists.
  static const std::vector<CliCommand> commands{
      {"netlist", "Write the nets read from a KiCad schematic as a per-pin CSV", setup_netlist},
      {"analyze", "Estimate every component's role in a design and count its paths",
       setup_analyze_command},
      generate_cli_command(),
      diff_cli_command(),
      lint_cli_command(),
  };
  return commands;
}

int main_entry(int argc, char** argv) {
  // Ignoring SIGPIPE turns a write to a closed pipe (ondrava netlist x | head) into a stream error
  // instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);

  CLI::App app{"Ondrava JSON-RPC Server", "ondrava"};
  bool http = false;
  bool no_token = false;
  int port = 8765;
  std::string host = "127.0.0.1";
  std::string log_level = "INFO";
  app.add_flag("--http", http, "Run in HTTP mode (default for Tauri sidecar)");
  app.add_option("--port", port, "HTTP port (default: 8765)")->check(CLI::Range(0, 65535));
  app.add_flag("--no-token", no_token,
               "HTTP mode without the access token (scripted use on a single-user machine: any "
               "local program can then drive the service)");
  app.add_option("--host", host, "HTTP host (default: 127.0.0.1)");
  CLI::Option* level_option = app.add_option("--log-level", log_level, "Log level (default: INFO)")
                                  ->check(CLI::IsMember({"DEBUG", "INFO", "WARNING", "ERROR"}));

  app.footer(
      "Without a subcommand the service reads one JSON request per line on standard input and "
      "answers each on standard output (an empty line or end of input stops it).\nWith --http "
      "it serves the web page at http://127.0.0.1:8765/ (and POST /rpc) until Ctrl+C; /rpc and "
      "/upload need \"Authorization: Bearer TOKEN\", where TOKEN is $ONDRAVA_TOKEN or a new "
      "random one printed with the page address on standard error.\nRun "
      "'ondrava SUBCOMMAND --help' for a subcommand's inputs, output and exit status.");

  std::function<int()> action;
  for (const CliCommand& c : cli_commands()) {
    CLI::App* sub = app.add_subcommand(c.name, c.summary);
    auto run = c.setup(*sub);
    // `action` is captured by reference; that holds because the app and its parse live in this
    // function. Only the chosen subcommand's callback runs, so `action` is set at most once.
    sub->callback([&action, run] { action = run; });
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or the error and returns 0 for --help; the hint is tried only on a
    // real error whose first argument is not an option.
    int rc = app.exit(e);
    if (rc != 0 && argc > 1 && argv[1][0] != '-') {
      std::string hint = suggestion_for(argv[1]);
      if (!hint.empty()) std::cerr << "Did you mean '" << hint << "'?\n";
    }
    return rc == 0 ? 0 : 2;
  }

  // A one-shot command keeps standard error for its own progress and messages
  // unless log records are asked for.
  if (action && level_option->count() == 0) log_level = "WARNING";
  // The IsMember check limits the level to four names, which parse_log_level is expected to
  // accept.
  init_engine_logging(parse_log_level(log_level));
  set_engine_log_level(*parse_log_level(log_level));
  get_logger("engine.cli")
      ->info("Ondrava Server v{} starting (log_level={})", std::string(program_version()),
             log_level);

  // A subcommand wins over --http; with neither, the JSON-lines service on standard input runs.
  if (action) return action();
  if (http) return run_http(host, port, !no_token);
  return serve();
}

}  // namespace ondrava
