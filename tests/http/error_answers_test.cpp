// One failure, one answer: every kind of failure answers with the same code,
// message and hint over stdio and over HTTP, and the command line prints the
// same message (with its own exit status), in English and in Japanese.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings_home.h"
#include "engine/cli.h"
#include "engine/exception_translation.h"
#include "engine/generate_method.h"
#include "engine/server.h"
#include "http_test_support.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;
using testing::RunningServer;
using testing::TempDir;

// "{tmp}" stands for the scratch folder, "{src}" for the source tree.
struct Failure {
  // A readable label used for SCOPED_TRACE.
  const char* name;
  // The JSON-RPC method name sent over stdio and over HTTP.
  const char* method;
  Json params;
  // The command-line arguments after the program name; the first one is the command word expected
  // in the error line.
  std::vector<std::string> command;
  // The expected process exit status of the command line, which is 2 for an unknown profile and
  // for lint and 1 for every other row.
  int exit_status;
  // The expected JSON-RPC error code, which is -32003 only for the output error and -32001 for
  // every other row.
  int code;
  // The English message with placeholders; the expected text for each locale is derived from it.
  std::string message;
  std::string hint;
};

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the placeholder is
  // not expanded again.
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// Fills in the scratch folder and source tree for the placeholders, for both plain strings and
// request params.
class Places {
 public:
  explicit Places(const fs::path& tmp) : tmp_(tmp.string()) {}
  std::string operator()(const std::string& s) const {
    return replace_all(replace_all(s, "{tmp}", tmp_), "{src}", ONDRAVA_SOURCE_DIR);
  }
  // Only the top-level string values are rewritten, which is enough because every params object in
  // the table is flat.
  Json operator()(Json j) const {
    for (auto& [key, value] : j.items()) {
      if (value.is_string()) value = (*this)(value.get<std::string>());
    }
    return j;
  }

 private:
  std::string tmp_;
};

// Builds the list of known profiles exactly as the unknown-profile message prints it, for example
// two names a and b give "a", "b" with their quotes.
std::string profiles_text() {
  std::string out;
  // An empty output so far means this is the first name, so it gets only an opening quote and no
  // leading comma.
  for (const std::string& n : known_env_profiles()) out += (out.empty() ? "\"" : ", \"") + n + "\"";
  return out;
}

std::vector<Failure> failures() {
  // These paths still hold the {src} placeholder; Places expands them when each row runs.
  const std::string demo = "{src}/examples/sensor-node/sensor-node.kicad_sch";
  const std::string bom = "{src}/examples/sensor-node/sensor-node-bom.csv";
  const std::string duplicate = "{src}/tests/fixtures/graph/typeb_bom_duplicate.csv";
  const std::string netlist = "{src}/tests/fixtures/graph/typeb_netlist.csv";
  const std::string check_path = "Check the file path and try again";
  const std::string bom_format =
      "Check the BOM CSV format. See documentation for supported formats.";
  // Generate prefixes some messages with a stage name ("Schematic parse error: ...", "BOM parse
  // error: ...") while analyze gives the bare message for the same failure, so the two appear as
  // separate rows.
  return {
      {"parse: schematic missing",
       "parse",
       {{"schematic_path", "{tmp}/missing.kicad_sch"}},
       {"netlist", "{tmp}/missing.kicad_sch"},
       1,
       -32001,
       "Schematic file not found: {tmp}/missing.kicad_sch",
       check_path},
      {"analyze: schematic missing",
       "analyze",
       {{"schematic_path", "{tmp}/missing.kicad_sch"}},
       {"analyze", "{tmp}/missing.kicad_sch"},
       1,
       -32001,
       "Schematic file not found: {tmp}/missing.kicad_sch",
       check_path},
      {"generate: schematic missing",
       "generate",
       {{"schematic_path", "{tmp}/missing.kicad_sch"}, {"output_path", "{tmp}/out.xlsx"}},
       {"generate", "{tmp}/missing.kicad_sch", "-o", "{tmp}/out.xlsx"},
       1,
       -32001,
       "Schematic file not found: {tmp}/missing.kicad_sch",
       check_path},
      {"analyze: a folder as schematic",
       "analyze",
       {{"schematic_path", "{tmp}"}},
       {"analyze", "{tmp}"},
       1,
       -32001,
       "Schematic is a folder, not a file: {tmp}",
       check_path},
      {"generate: a CSV as schematic",
       "generate",
       {{"schematic_path", bom}, {"output_path", "{tmp}/out.xlsx"}},
       {"generate", bom, "-o", "{tmp}/out.xlsx"},
       1,
       -32001,
       "Schematic must be a .kicad_sch file: " + bom,
       "Please select a KiCad schematic file (.kicad_sch)"},
      {"generate: unreadable schematic",
       "generate",
       {{"schematic_path", "{tmp}/garbage.kicad_sch"}, {"output_path", "{tmp}/out.xlsx"}},
       {"generate", "{tmp}/garbage.kicad_sch", "-o", "{tmp}/out.xlsx"},
       1,
       -32001,
       "Schematic parse error: Failed to parse schematic: {tmp}/garbage.kicad_sch",
       "Ensure the KiCad schematic file is not corrupted"},
      {"analyze: unreadable schematic",
       "analyze",
       {{"schematic_path", "{tmp}/garbage.kicad_sch"}},
       {"analyze", "{tmp}/garbage.kicad_sch"},
       1,
       -32001,
       "Failed to parse schematic: {tmp}/garbage.kicad_sch",
       "Ensure the KiCad schematic file is not corrupted"},
      {"generate: KiCad BOM missing",
       "generate",
       {{"schematic_path", demo},
        {"bom_path", "{tmp}/missing.csv"},
        {"output_path", "{tmp}/o.xlsx"}},
       {"generate", demo, "--bom", "{tmp}/missing.csv", "-o", "{tmp}/o.xlsx"},
       1,
       -32001,
       "BOM file not found: {tmp}/missing.csv",
       check_path},
      {"analyze: Type B BOM missing",
       "analyze",
       {{"bom_csv_path", "{tmp}/missing.csv"}, {"netlist_path", netlist}},
       {"analyze", "--bom-csv", "{tmp}/missing.csv", "--netlist", netlist},
       1,
       -32001,
       "BOM CSV file not found: {tmp}/missing.csv",
       check_path},
      {"generate: Type B netlist a folder",
       "generate",
       {{"bom_csv_path", bom}, {"netlist_path", "{tmp}"}, {"output_path", "{tmp}/o.xlsx"}},
       {"generate", "--bom-csv", bom, "--netlist", "{tmp}", "-o", "{tmp}/o.xlsx"},
       1,
       -32001,
       "Netlist is a folder, not a file: {tmp}",
       check_path},
      {"generate: BOM CSV with errors",
       "generate",
       {{"bom_csv_path", duplicate}, {"netlist_path", netlist}, {"output_path", "{tmp}/o.xlsx"}},
       {"generate", "--bom-csv", duplicate, "--netlist", netlist, "-o", "{tmp}/o.xlsx"},
       1,
       -32001,
       "BOM parse error: BOM CSV parse errors: Row 3: Duplicate reference 'R1'",
       bom_format},
      {"analyze: BOM CSV with errors",
       "analyze",
       {{"bom_csv_path", duplicate}, {"netlist_path", netlist}},
       {"analyze", "--bom-csv", duplicate, "--netlist", netlist},
       1,
       -32001,
       "BOM CSV parse errors: Row 3: Duplicate reference 'R1'",
       bom_format},
      {"generate: previous workbook missing",
       "generate",
       {{"schematic_path", demo},
        {"previous_path", "{tmp}/old.xlsx"},
        {"output_path", "{tmp}/o.xlsx"}},
       {"generate", demo, "--previous", "{tmp}/old.xlsx", "-o", "{tmp}/o.xlsx"},
       1,
       -32001,
       "Previous workbook not found: {tmp}/old.xlsx",
       check_path},
      {"generate: unknown profile",
       "generate",
       {{"schematic_path", demo}, {"env_profile", "cabin"}, {"output_path", "{tmp}/o.xlsx"}},
       {"generate", demo, "--profile", "cabin", "-o", "{tmp}/o.xlsx"},
       2,
       -32001,
       "Unknown environmental profile \"cabin\"; known: " + profiles_text(),
       "Choose one of the known environmental profiles"},
      {"generate: output under a file",
       "generate",
       {{"schematic_path", demo}, {"output_path", "{tmp}/plain/o.xlsx"}},
       {"generate", demo, "-o", "{tmp}/plain/o.xlsx"},
       1,
       -32003,
       "Output error: Output directory is not writable: {tmp}/plain",
       "Check write permissions for the output directory"},
      {"lint: workbook missing",
       "lint",
       {{"file_path", "{tmp}/missing.xlsx"}},
       {"lint", "{tmp}/missing.xlsx"},
       2,
       -32001,
       "Workbook not found: {tmp}/missing.xlsx",
       check_path},
      {"lint: a folder",
       "lint",
       {{"file_path", "{tmp}"}},
       {"lint", "{tmp}"},
       2,
       -32001,
       "Workbook is a folder, not a file: {tmp}",
       check_path},
      {"lint: not a workbook",
       "lint",
       {{"file_path", demo}},
       {"lint", demo},
       2,
       -32001,
       "Not an Excel workbook (.xlsx/.xlsm): " + demo,
       "Give the FMEA workbook saved as .xlsx or .xlsm."},
  };
}

// Standard error and the exit status of one command line run in this process.
std::pair<int, std::string> run_command(const std::vector<std::string>& args) {
  // The program name is prepended because main_entry reads the arguments after argv[0], as a real
  // main would.
  std::vector<std::string> words{"ondrava"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to strings in words, which lives until main_entry returns.
  for (std::string& w : words) argv.push_back(w.data());
  // main_entry unties the standard streams from C stdio, which replaces
  // their buffers the first time; done here first, the capture below stays.
  std::ios::sync_with_stdio(false);
  std::ostringstream err, out;
  // Both streams are captured so the run prints nothing to the test output, but only standard
  // error is returned.
  std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
  std::streambuf* old_out = std::cout.rdbuf(out.rdbuf());
  const int status = main_entry(static_cast<int>(argv.size()), argv.data());
  // Restoring the buffers before returning lets later test output reach the real streams again.
  std::cerr.rdbuf(old_err);
  std::cout.rdbuf(old_out);
  return {status, err.str()};
}

// The command's error line ("ondrava <command>: ..."), without the line break.
std::string error_line(const std::string& err, const std::string& command) {
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    // Only the line for this command counts, because other lines on standard error may come before
    // it.
    if (line.starts_with("ondrava " + command + ": ")) return line;
  }
  // Returning the whole standard error in text that can never match makes the failed expectation
  // show what was printed.
  return "(no error line in: " + err + ")";
}

void expect_alike_everywhere(Locale locale) {
  // Each locale gets its own scratch folder so that files left by one run cannot affect the other.
  TempDir scratch(locale == Locale::JA ? "answers-ja" : "answers-en");
  const Places place(scratch.path());
  // This provides the content for the unreadable-schematic rows.
  std::ofstream(scratch.path() / "garbage.kicad_sch") << "this is not a schematic\n";
  // A file named plain makes {tmp}/plain/o.xlsx have a file where its folder should be, which
  // triggers the output error row.
  std::ofstream(scratch.path() / "plain") << "a file, not a folder\n";
  RunningServer server;

  for (const Failure& f : failures()) {
    SCOPED_TRACE(f.name);
    // The expected message and hint come from the English table translated into the locale, so the
    // table never holds Japanese text.
    const auto [message, hint] = translate_exception(place(f.message), place(f.hint), locale);
    const Json request{{"id", 1}, {"method", f.method}, {"params", place(f.params)}};

    const std::optional<std::string> line = handle_line(request.dump());
    // A missing answer stops the test, since the next line parses it.
    ASSERT_TRUE(line.has_value());
    const Json stdio = Json::parse(*line);
    ASSERT_TRUE(stdio.contains("error")) << *line;
    EXPECT_EQ(stdio["error"]["code"], f.code);
    EXPECT_EQ(stdio["error"]["message"], message);
    // A missing hint reads as empty, so it matches rows whose hint is empty.
    EXPECT_EQ(stdio["error"].value("user_hint", ""), hint);

    // The same request goes to the running server's /rpc endpoint.
    const testing::HttpAnswer http = server.post("/rpc", request.dump());
    // An error still answers with HTTP status 200 and carries the failure in the JSON-RPC body.
    EXPECT_EQ(http.status, 200);
    const Json over_http = http.json();
    // The HTTP answer is compared with the stdio answer, not with the table, so the two transports
    // must agree with each other exactly.
    EXPECT_EQ(over_http["error"]["code"], stdio["error"]["code"]);
    EXPECT_EQ(over_http["error"]["message"], stdio["error"]["message"]);
    EXPECT_EQ(over_http["error"].value("user_hint", ""), hint);

    std::vector<std::string> args;
    for (const std::string& a : f.command) args.push_back(place(a));
    // The command line runs in this process, with the same substituted paths as the request.
    const auto [status, err] = run_command(args);
    EXPECT_EQ(status, f.exit_status);
    const std::string expected = "ondrava " + f.command[0] + ": " + message;
    const std::string got = error_line(err, f.command[0]);
    // The command line adds the failure's technical detail in parentheses.
    EXPECT_TRUE(got == expected || got.starts_with(expected + " (")) << got;
  }
  // No failing generate may leave a workbook behind in the scratch folder.
  for (const char* left : {"out.xlsx", "o.xlsx"}) {
    EXPECT_FALSE(fs::exists(scratch.path() / left)) << left;
  }
}

TEST(ErrorAnswers, EveryFailureAnswersAlikeOnEveryWayIn) {
  expect_alike_everywhere(Locale::EN);
}

TEST(ErrorAnswers, EveryFailureAnswersAlikeOnEveryWayInInJapanese) {
  // The settings choose Japanese output, which the JA locale passed below must match for the
  // answers to compare equal.
  testing::SettingsHome home;
  home.write(R"({"output_language": "ja"})");
  expect_alike_everywhere(Locale::JA);
}

}  // namespace
}  // namespace ondrava
