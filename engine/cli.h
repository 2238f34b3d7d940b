// The service's command line:
//   ondrava [--http] [--port N] [--host H] [--log-level L]      run the service
//   ondrava <command> ...                                       one job, then exit
// Bad values end with a usage message and exit status 2; --help with 0.
// Log records below WARNING are shown for a one-shot command only when
// --log-level asks for them.
#pragma once

#include <functional>
#include <string>
#include <vector>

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

}  // namespace ondrava
