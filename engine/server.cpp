/*
 * Turns request text into response text. serve reads input one line at a time with a size cap, and
 * handle_line parses each line as JSON. handle_request then checks the id, method and params,
 * finds the handler in method_table and turns every exception into an error response. The handlers
 * for ping, status, shutdown, open_file and parse are defined here, beside the default hooks that
 * spawn the system opener and end the process after a shutdown. Shared state is limited to
 * function-local statics: the logger, the hooks and the method table.
 */
#include "engine/server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "engine/analyze_method.h"
#include "engine/config_method.h"
#include "engine/exception_translation.h"
#include "engine/exceptions.h"
#include "engine/generate_method.h"
#include "engine/json_limits.h"
#include "engine/lint_method.h"
#include "engine/logging.h"
#include "engine/pipeline.h"
#include "engine/run_progress.h"
#include "engine/text.h"
#include "engine/version.h"

extern char** environ;

namespace ondrava {
namespace {

// Taken when this file's statics are initialised, so uptime counts from process start rather than
// from the first status request.
const auto g_process_start = std::chrono::steady_clock::now();

Logger log() {
  static Logger l = get_logger("engine.server");
  return l;
}

// ---- outside-world effects -------------------------------------------------

void default_schedule_exit() {
  // The half-second wait leaves time for the shutdown response to be written; _exit skips
  // destructors and atexit handlers, so both output buffers are flushed by hand first.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::fflush(stdout);
    std::cout.flush();
    _exit(0);
  }).detach();
}

void default_open_with_default_app(const std::string& path) {
  // posix_spawnp looks the program up on PATH, and the path goes in as its own argument, never
  // through a shell.
  const char* program = "xdg-open";
#ifdef __APPLE__
  program = "open";
#endif
  std::vector<char*> argv{const_cast<char*>(program), const_cast<char*>(path.c_str()), nullptr};
  // The child's output must never reach ours: in stdio mode standard output
  // is the response stream.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // All three standard descriptors of the child are opened on /dev/null: input read-only, output
  // and error write-only.
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                     fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    throw std::runtime_error(std::string("Could not start ") + program + ": " + std::strerror(rc));
  }
  // xdg-open hands the file to the application and ends; its status tells
  // whether that worked.
  int status = 0;
  // The wait is retried when a signal interrupts it; any other waitpid error is a failure.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error(std::string(program) + " could not be waited for");
  }
  // A child ended by a signal has no exit code, so the message shows -1 in that case.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(std::string(program) + " could not open " + path + " (exit status " +
                             std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
  }
}

// ---- methods -------------------------------------------------------------

Json method_ping(const Json&) {
  Json r;
  r["status"] = "ok";
  r["version"] = std::string(program_version());
  return r;
}

Json method_shutdown(const Json&) {
  Json r;
  r["status"] = "shutting_down";
  return r;
}

// Resident memory in bytes from /proc/self/statm; 0 when unavailable.
double resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long long size = 0, resident = 0;
  // The second statm field is resident pages: 2560 pages with a 4096-byte page give 10485760
  // bytes.
  if (!(statm >> size >> resident)) return 0.0;
  long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return 0.0;
  return static_cast<double>(resident) * static_cast<double>(page);
}

Json method_status(const Json&) {
  Json r;
  r["status"] = "ok";
  r["version"] = std::string(program_version());
  // When statm cannot be read, memory and uptime are both answered as 0.
  double bytes = resident_bytes();
  if (bytes > 0) {
    // Bytes to MiB, rounded to two decimals: 10485760 bytes gives 10.0 and 1500000 gives 1.43.
    r["memory_mb"] = std::round(bytes / 1048576.0 * 100.0) / 100.0;
    r["uptime_seconds"] =
        static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::steady_clock::now() - g_process_start)
                                   .count());
  } else {
    r["memory_mb"] = 0;
    r["uptime_seconds"] = 0;
  }
  return r;
}

// "scheme:" at the start (RFC 3986: a letter, then letters, digits, "+", "-", ".").
bool has_url_scheme(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

Json method_open_file(const Json& params) {
  std::string path = param_text(params, "path", true);
  if (path.empty()) throw InputError("path is required", "", "Provide a file path to open");
  // Only files and folders: "https://…" or "mailto:" would start other
  // programs, and a name starting with "-" would be read as an option.
  if (has_url_scheme(path)) {
    throw InputError("Not a file path: " + path, "", "Give the path of a file or folder");
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  // Made absolute so the opener always gets a name starting with "/", which it cannot take for an
  // option.
  fs::path absolute = fs::absolute(path, ec);
  if (ec) throw InputError("File not found: " + path, "", "Check the file path");
  absolute = absolute.lexically_normal();
  // The error_code overload does not throw; on failure the status has type none or not_found, and
  // exists treats both as missing.
  const fs::file_status status = fs::status(absolute, ec);
  if (!fs::exists(status)) throw InputError("File not found: " + path, "", "Check the file path");
  if (!fs::is_regular_file(status) && !fs::is_directory(status)) {
    throw InputError("Not a regular file or folder: " + path, "",
                     "Give the path of a file or folder");
  }
  // The hook gets the normalised absolute path, and the same text is returned to the caller.
  service_hooks().open_with_default_app(absolute.string());
  Json r;
  r["status"] = "ok";
  r["path"] = absolute.string();
  return r;
}

Json method_parse(const Json& params) {
  std::string path = param_text(params, "schematic_path", true);
  if (path.empty()) throw InputError("schematic_path is required", "", "Provide a valid path");
  // Failures of parse_schematic propagate to handle_request's catch blocks and are answered there.
  SchematicData data = parse_schematic(path);
  Json r;
  r["components"] = data.components.size();
  r["nets"] = data.nets.size();
  r["labels"] = data.labels.size();
  Json list = Json::array();
  for (const Component& c : data.components) {
    Json item;
    item["reference"] = c.reference;
    item["value"] = c.value;
    item["lib_id"] = c.lib_id;
    list.push_back(std::move(item));
  }
  r["component_list"] = std::move(list);
  if (!data.warnings.empty()) r["warnings"] = data.warnings;
  return r;
}

std::string id_text(const Json& id) {
  // Indent -1 gives a single line, and the replace handler puts U+FFFD in place of invalid UTF-8
  // instead of throwing, so logging or measuring an id cannot fail.
  return id.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The diagnostic trace sent as `detail`.
std::string trace_of(const std::string& method, const std::exception& e) {
  return "in method '" + method + "':\n" + describe_exception(e);
}

Json failure_response(const Json& id, const std::string& method, int code,
                      const std::string& message, const std::string& hint,
                      const std::exception& e) {
  std::string trace = trace_of(method, e);
  // The response carries the same trace as detail that is written to the log.
  log()->error("Request {} failed: {}\n{}", id_text(id), e.what(), trace);
  return error_response(id, message, trace, code, hint);
}

// The typed errors speak the user's interface language; the log keeps English.
Json typed_failure_response(const Json& id, const std::string& method, const OndravaError& e) {
  std::string trace = trace_of(method, e);
  log()->error("Request {} failed: {}\n{}", id_text(id), e.message(), trace);
  // The log above keeps the untranslated text; only the message and hint of the response are
  // translated.
  auto [message, hint] = translate_exception(e.message(), e.user_hint());
  return error_response(id, message, trace, e.code(), hint);
}

}  // namespace

ServiceHooks& service_hooks() {
  // Defaults are installed on first use; tests replace the members through the returned reference.
  static ServiceHooks hooks{default_schedule_exit, default_open_with_default_app};
  return hooks;
}

std::string param_text(const Json& params, const char* name, bool trimmed) {
  auto it = params.find(name);
  // A missing parameter and a null one both give an empty string; a non-string throws
  // invalid_argument, which handle_request's std::exception branch answers.
  if (it == params.end() || it->is_null()) return {};
  if (!it->is_string()) {
    throw std::invalid_argument(std::string("Parameter '") + name + "' must be a string, got " +
                                it->type_name());
  }
  const std::string& s = it->get_ref<const std::string&>();
  return trimmed ? trim(s) : s;
}

const std::vector<MethodEntry>& method_table() {
  // handle_request scans this table in order and takes the first match, so names must stay unique;
  // "export" has no entry and is mapped to "generate" before the scan.
  static const std::vector<MethodEntry> table{
      {"ping", "Check that the service answers", method_ping},
      {"status", "Version, memory and uptime", method_status},
      {"shutdown", "End the service half a second after answering", method_shutdown},
      {"open_file", "Open a file with the system's default application", method_open_file},
      {"parse", "Read a KiCad schematic and count what it holds", method_parse},
      {"analyze", "Estimate the role of every component of a design", method_analyze},
      {"generate", "Generate the DFMEA workbook of a design (alias: export)", method_generate},
      {"generate_check",
       "Whether a generation would overwrite a file, and whether its schematic is a sub-sheet",
       method_generate_check},
      {"generate_progress", "How far the generation with this progress_id got",
       method_generate_progress},
      {"generate_cancel", "Ask the generation with this progress_id to stop",
       method_generate_cancel},
      {"lint", "Lint an existing FMEA workbook: issues and quality scores", method_lint},
      {"config", "Read and write the user settings", method_config},
  };
  return table;
}

Json error_response(const Json& id, const std::string& message, const std::string& detail, int code,
                    const std::string& user_hint) {
  Json err;
  err["code"] = code;
  err["message"] = message;
  if (!detail.empty()) err["detail"] = detail;
  if (!user_hint.empty()) err["user_hint"] = user_hint;
  Json r;
  r["id"] = id;
  r["error"] = std::move(err);
  return r;
}

Json handle_request(const Json& request) {
  Json id = nullptr;
  if (!request.is_object()) {
    return error_response(
        id, "Invalid request: expected a JSON object, got " + std::string(request.type_name()), "",
        error_code::INVALID_REQUEST);
  }
  if (auto it = request.find("id"); it != request.end()) {
    // An id is echoed in the answer and the log: a huge one is not.
    if (id_text(*it).size() > kMaxIdChars) {
      return error_response(
          nullptr,
          "Invalid request: 'id' is longer than " + std::to_string(kMaxIdChars) + " characters", "",
          error_code::INVALID_REQUEST);
    }
    id = *it;
  }

  std::string method;
  // A missing or null method stays empty, which matches no entry, so it is answered as an unknown
  // method.
  if (auto it = request.find("method"); it != request.end() && !it->is_null()) {
    if (!it->is_string()) {
      return error_response(
          id, "Invalid request: 'method' must be a string, got " + std::string(it->type_name()), "",
          error_code::INVALID_REQUEST);
    }
    method = it->get<std::string>();
  }
  Json params = Json::object();
  // Params are taken as sent; a non-object is rejected inside the try below, so it gets the same
  // logging and UNEXPECTED code as a failing method.
  if (auto it = request.find("params"); it != request.end() && !it->is_null()) params = *it;

  log()->debug("Handling request: method={}, id={}", method, id_text(id));

  const MethodEntry* entry = nullptr;
  // Only the lookup uses the alias; the log, the trace and the shutdown check keep the name as
  // sent.
  const std::string_view lookup = method == "export" ? std::string_view("generate") : method;
  for (const MethodEntry& m : method_table()) {
    if (m.name == lookup) {
      entry = &m;
      break;
    }
  }
  if (!entry) {
    std::string message = "Unknown method: " + method;
    log()->warn("{}", message);
    return error_response(id, message, "", error_code::UNKNOWN_METHOD);
  }

  try {
    if (!params.is_object()) {
      throw std::invalid_argument("Invalid params: expected a JSON object, got " +
                                  std::string(params.type_name()));
    }
    Json result = entry->handler(params);
    log()->debug("Request {} completed successfully", id_text(id));
    // The exit is scheduled only after the handler succeeded; the hook's delay is what lets this
    // response still be written.
    if (method == "shutdown") service_hooks().schedule_exit();
    Json r;
    r["id"] = id;
    r["result"] = std::move(result);
    return r;
  } catch (const OndravaError& e) {
    return typed_failure_response(id, method, e);
  } catch (const std::exception& e) {
    // Not one of the engine's errors: an unexpected failure, its text
    // translated where the dictionary knows it.
    auto [message, hint] = translate_exception(e.what(), "");
    return failure_response(id, method, error_code::UNEXPECTED, message, hint, e);
  } catch (...) {
    // A thrown value that is not a std::exception is described by a runtime_error built here, so
    // it follows the same log and response path.
    std::runtime_error unknown("unknown failure");
    return failure_response(id, method, error_code::UNEXPECTED, unknown.what(), "", unknown);
  }
}

std::string json_error_excerpt(const std::string& what) {
  constexpr std::size_t kMaxChars = 200;
  std::string clean = sanitize_utf8(what);
  // Counted in UTF-8 characters, not bytes: a text of 201 characters keeps its first 200, followed
  // by "...".
  if (utf8_char_count(clean) <= kMaxChars) return clean;
  std::size_t i = 0;
  for (std::size_t chars = 0; i < clean.size() && chars < kMaxChars; ++chars) {
    // Each step passes one lead byte and then its continuation bytes (10xxxxxx), so the cut never
    // splits a character.
    ++i;
    while (i < clean.size() && (static_cast<unsigned char>(clean[i]) & 0xC0) == 0x80) ++i;
  }
  return clean.substr(0, i) + "...";
}

std::string dump_line(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> handle_line(std::string_view raw) {
  std::string_view line = trim_view(raw);
  if (line.empty()) return std::nullopt;
  // Nesting is checked on the raw text first, so a line nested too deeply is refused without being
  // parsed.
  if (std::string_view problem = json_depth_problem(line); !problem.empty()) {
    return dump_line(error_response(nullptr, "Invalid JSON: " + std::string(problem)));
  }
  // With exceptions turned off, a malformed line gives a discarded value instead of throwing.
  Json request = Json::parse(line, nullptr, false);
  if (request.is_discarded()) {
    // Parse again with exceptions on, only to get the reader's description.
    std::string what = "syntax error";
    try {
      Json ignored = Json::parse(line);
      (void)ignored;
    } catch (const Json::exception& e) {
      // Not only parse_error: a number too large for a double is out_of_range.
      what = e.what();
    }
    return dump_line(error_response(nullptr, "Invalid JSON: " + json_error_excerpt(what)));
  }
  return dump_line(handle_request(request));
}

namespace {

enum class LineStatus { kOk, kTooLong, kEnd };

// Reads one line without its line break, keeping at most `limit` bytes; the
// rest of a longer line is consumed and dropped.
LineStatus read_line(std::streambuf& sb, std::string& line, std::size_t limit) {
  line.clear();
  bool too_long = false;
  bool any = false;
  for (;;) {
    int c = sb.sbumpc();
    if (c == std::char_traits<char>::eof()) {
      // End is reported only when nothing at all was read, so a last line without a line break is
      // still handled.
      if (!any) return LineStatus::kEnd;
      break;
    }
    any = true;
    if (c == '\n') break;
    // Bytes past the limit are still read and dropped, so the next call starts at the next line.
    if (line.size() < limit) {
      line.push_back(static_cast<char>(c));
    } else {
      too_long = true;
    }
  }
  return too_long ? LineStatus::kTooLong : LineStatus::kOk;
}

}  // namespace

int serve(std::istream& in, std::ostream& out) {
  std::streambuf* sb = in.rdbuf();
  std::string line;
  for (;;) {
    LineStatus st = read_line(*sb, line, kMaxRequestBytes);
    if (st == LineStatus::kEnd) break;
    std::optional<std::string> response;
    if (st == LineStatus::kTooLong) {
      log()->warn("Request line longer than {} bytes dropped", kMaxRequestBytes);
      response = dump_line(error_response(
          nullptr, "Request too large (limit " + std::to_string(kMaxRequestBytes) + " bytes)", "",
          error_code::INVALID_REQUEST));
    } else {
      response = handle_line(line);
      // handle_line gives nullopt only for a line that is empty after trimming.
      if (!response) break;  // an empty line ends the transport
    }
    out << *response << '\n';
    out.flush();
    // A failed write ends the loop; serve returns 0 in every case.
    if (!out) break;  // nobody is reading any more
  }
  return 0;
}

int serve() {
  return serve(std::cin, std::cout);
}

}  // namespace ondrava
