/*
 * Starts and watches the local HTTP service for the desktop launcher, and holds the file-dialog
 * table. run_launcher probes the port and asks any server already there to shut down. It then runs
 * a BackgroundServer on its own thread and polls /health until the answer names the new instance
 * id. The tokened address goes to the window runner or, failing that, to the browser, while an
 * InterruptGuard turns Ctrl+C into a normal return. BackgroundServer's destructor stops and joins
 * the service on every return.
 */
#include "engine/gui_app.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>
#include <thread>

#include "engine/http_server.h"
#include "engine/logging.h"
#include "engine/server.h"
#include "engine/version.h"

namespace ondrava {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Built once on first use as a function-local static, then returned by value to each caller.
Logger log() {
  static Logger l = get_logger("engine.gui_app");
  return l;
}

// One connection attempt to one resolved address, bounded by `timeout`.
bool connects_within(const addrinfo& ai, milliseconds timeout) {
  // The socket is non-blocking so connect cannot wait longer than the poll below. It is
  // close-on-exec so a browser or window process started later does not inherit it.
  int fd = ::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
  if (fd < 0) return false;
  bool ok = false;
  if (::connect(fd, ai.ai_addr, ai.ai_addrlen) == 0) {
    ok = true;
  } else if (errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    // A poll timeout (0) or failure (-1) gives false. A socket also becomes writable when the
    // attempt fails, so SO_ERROR decides: only 0 means the connection was made.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) == 1) {
      int err = 0;
      socklen_t len = sizeof err;
      ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
  }
  ::close(fd);
  return ok;
}

std::unique_ptr<httplib::Client> client_for(const std::string& host, int port,
                                            milliseconds timeout) {
  auto client = std::make_unique<httplib::Client>(host, port);
  client->set_connection_timeout(timeout);
  client->set_read_timeout(timeout);
  client->set_write_timeout(timeout);
  return client;
}

// The HTTP transport on a thread of its own for as long as the launcher runs.
// A bind failure is logged by the transport itself and ends the thread; the
// launcher then notices through its health wait, as it would for any other
// reason the server does not answer.
class BackgroundServer {
 public:
  BackgroundServer(const std::string& host, int port, const std::string& token,
                   const std::string& instance_id, const std::filesystem::path& run_file) {
    HttpServerOptions options;
    options.host = host;
    options.port = port;
    options.token = token;
    options.instance_id = instance_id;
    options.run_file = run_file;
    server_ = std::make_unique<HttpServer>(std::move(options));
    // The thread starts only after server_ exists and done_ already holds false. An exception from
    // bind or serve ends only this thread, not the program.
    thread_ = std::thread([this] {
      try {
        server_->bind();
        server_->serve();
      } catch (const std::exception& e) {
        log()->error("HTTP server stopped: {}", e.what());
      }
      // Set however serve ended, including a failed bind. This is what ends the browser-mode wait
      // in run_launcher.
      done_ = true;
    });
  }
  // stop comes before join because join blocks until serve returns.
  ~BackgroundServer() {
    server_->stop();
    thread_.join();
  }
  BackgroundServer(const BackgroundServer&) = delete;
  BackgroundServer& operator=(const BackgroundServer&) = delete;

  bool done() const { return done_; }

 private:
  std::unique_ptr<HttpServer> server_;
  std::thread thread_;
  std::atomic<bool> done_{false};
};

// Written by the signal handler and read by the waiting loop. volatile std::sig_atomic_t is the
// type a handler may portably set.
volatile std::sig_atomic_t g_interrupted = 0;

void on_interrupt(int) {
  g_interrupted = 1;
}

// Ctrl+C ends the browser-mode wait instead of the process, for the
// duration of one wait; the previous disposition comes back afterwards.
class InterruptGuard {
 public:
  // Clears a flag left by an earlier wait before installing the handler, and keeps the old
  // disposition in previous_ for the destructor. With no flags and an empty mask, the handler only
  // records the signal.
  InterruptGuard() {
    g_interrupted = 0;
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &previous_);
  }
  ~InterruptGuard() { ::sigaction(SIGINT, &previous_, nullptr); }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  bool interrupted() const { return g_interrupted != 0; }

 private:
  struct sigaction previous_ {};
};

void open_in_system_browser(const std::string& url) {
  // `open` on macOS, the desktop's default handler elsewhere: the same
  // program the service starts for `open_file`, with the address as its
  // only argument.
  service_hooks().open_with_default_app(url);
}

// Each operation holds at most four filters. Shorter lists leave empty views that dialog_filters
// drops, and a fifth filter would not fit the fixed array and would not compile.
constexpr std::array<DialogOperation, 6> kDialogOperations{{
    {"browse_schematic",
     DialogKind::open_file,
     "Select KiCad Schematic",
     "",
     {"KiCad Schematic (*.kicad_sch)", "All files (*.*)"}},
    {"browse_bom",
     DialogKind::open_file,
     "Select BOM File",
     "",
     {"BOM Files (*.csv;*.xlsx)", "CSV (*.csv)", "Excel (*.xlsx)", "All files (*.*)"}},
    {"browse_output",
     DialogKind::save_file,
     "Save DFMEA Workbook",
     "dfmea_output.xlsx",
     {"Excel (*.xlsx)", "All files (*.*)"}},
    {"browse_folder", DialogKind::choose_folder, "Select Output Folder", "", {}},
    {"browse_lint_file",
     DialogKind::open_file,
     "Select FMEA Workbook",
     "",
     {"Excel Files (*.xlsx;*.xlsm)", "Excel (*.xlsx)", "Excel Macro (*.xlsm)", "All files (*.*)"}},
    // The netlist readers go by content, not by name: every file stays
    // choosable, the usual exports are offered first.
    {"browse_netlist",
     DialogKind::open_file,
     "Select Netlist File",
     "",
     {"Netlist Files (*.net;*.xml;*.csv;*.edif;*.edn;*.ipc;*.d356;*.sch;*.txt)",
      "All files (*.*)"}},
}};

}  // namespace

bool is_port_in_use(const std::string& host, int port, milliseconds timeout) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  // AI_NUMERICSERV because the port is passed as digits. AF_UNSPEC because a host name may resolve
  // to both IPv6 and IPv4 addresses. A resolution failure counts as not in use.
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, ::freeaddrinfo);
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    // Each address gets its own timeout, so two unreachable addresses with the default 1000 ms
    // take up to about two seconds.
    if (connects_within(*ai, timeout)) return true;
  }
  return false;
}

void kill_stale_server(const std::string& host, int port, const LauncherTiming& timing,
                       const std::filesystem::path& run_file) {
  if (!is_port_in_use(host, port, timing.port_probe_timeout)) return;
  log()->info("Port {} is in use — sending shutdown to stale server...", port);
  {
    // Whatever holds the port may not be ours and may not answer: the
    // outcome of the request does not matter, only whether the port frees.
    // A service of an earlier run left its token in the run file.
    auto client = client_for(host, port, timing.shutdown_request_timeout);
    httplib::Headers headers;
    if (!run_file.empty()) {
      // The token is sent only when the run file names this same port and holds a non-empty token.
      if (auto info = read_run_file(run_file); info && info->port == port && !info->token.empty()) {
        headers.emplace("Authorization", "Bearer " + info->token);
      }
    }
    // The answer is ignored. The client is destroyed at the end of this block, before the port is
    // probed again.
    client->Post("/rpc", headers, R"({"id": 0, "method": "shutdown", "params": {}})",
                 "application/json");
  }
  // With the defaults, 20 checks with 250 ms sleeps between them, and none after the last, give at
  // most 19 × 250 = 4750 ms of sleeping plus the probe times before the warning.
  for (int check = 1; check <= timing.port_checks; ++check) {
    if (!is_port_in_use(host, port, timing.port_probe_timeout)) {
      log()->info("Port {} is now free", port);
      return;
    }
    if (check < timing.port_checks) std::this_thread::sleep_for(timing.port_check_interval);
  }
  log()->warn("Port {} still in use after shutdown attempt", port);
}

bool wait_for_server(const std::string& host, int port, milliseconds timeout,
                     const LauncherTiming& timing, const std::string& instance_id) {
  // A steady clock, so a change of system time neither stretches nor cuts the wait. A probe that
  // starts just before the deadline can still run up to health_probe_timeout past it.
  const Clock::time_point deadline = Clock::now() + timeout;
  auto client = client_for(host, port, timing.health_probe_timeout);
  while (Clock::now() < deadline) {
    if (auto answer = client->Get("/health"); answer && answer->status == 200) {
      // Another program on the port may answer too: only the service this
      // launcher started names its instance.
      std::string instance;
      // A body that is not JSON, or that has no string "instance", leaves instance empty. That
      // passes only when no instance_id was asked for.
      try {
        const Json health = Json::parse(answer->body);
        if (health.is_object() && health.contains("instance") && health["instance"].is_string()) {
          instance = health["instance"].get<std::string>();
        }
      } catch (const std::exception&) {
      }
      if (instance_id.empty() || instance == instance_id) {
        log()->info("Server health check passed");
        return true;
      }
    }
    std::this_thread::sleep_for(timing.health_interval);
  }
  return false;
}

std::string page_address(const std::string& host, int port, const std::string& token) {
  std::string address = "http://" + host + ":" + std::to_string(port) + "/";
  if (!token.empty()) address += "#token=" + token;
  return address;
}

FileFilter parse_file_filter(std::string_view text) {
  FileFilter filter;
  // The last '(' starts the pattern list, and the text must end in ')'. Otherwise the whole text
  // is the description.
  std::size_t open = text.rfind('(');
  if (open == std::string_view::npos || text.empty() || text.back() != ')') {
    filter.description = std::string(text);
    return filter;
  }
  std::string_view head = text.substr(0, open);
  while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
  filter.description = std::string(head);
  // Cuts off the parentheses. For "Excel (*.xlsx)", size is 14 and open is 6, so the length is 14
  // - 6 - 2 = 6, giving "*.xlsx"; after the trailing space is trimmed above, the description is
  // "Excel".
  std::string_view list = text.substr(open + 1, text.size() - open - 2);
  while (!list.empty()) {
    std::size_t semi = list.find(';');
    std::string_view one = list.substr(0, semi);
    while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
    while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
    // Empty pieces, such as those from ";;", are dropped rather than kept as empty patterns.
    if (!one.empty()) filter.patterns.emplace_back(one);
    if (semi == std::string_view::npos) break;
    list.remove_prefix(semi + 1);
  }
  return filter;
}

std::span<const DialogOperation> file_dialog_operations() {
  return kDialogOperations;
}

const DialogOperation* find_dialog_operation(std::string_view name) {
  for (const DialogOperation& op : kDialogOperations) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

std::vector<std::string_view> dialog_filters(const DialogOperation& op) {
  std::vector<std::string_view> out;
  for (std::string_view f : op.filters) {
    if (!f.empty()) out.push_back(f);
  }
  return out;
}

std::optional<std::string> dialog_result(const std::vector<std::string>& chosen) {
  // An empty first path is also read as a cancel.
  if (chosen.empty() || chosen.front().empty()) return std::nullopt;
  return chosen.front();
}

int run_launcher(const LauncherOptions& options) {
  std::ostream& err = options.err ? *options.err : std::cerr;
  // The program's version with the desktop launcher's release stage.
  log()->info("Ondrava v{}-beta starting...", program_version());

  const std::filesystem::path run_file =
      options.run_file.empty() ? default_run_file() : options.run_file;
  // Runs before the new server starts, so that the new server's bind can get the port.
  kill_stale_server(options.host, options.port, options.timing, run_file);

  // The token of the service this launcher starts, and the instance id that
  // tells it apart from anything else answering on the port.
  const std::string token = random_token();
  // A second random token, cut to at most 32 characters, tells this run's server apart in /health
  // answers.
  const std::string instance_id = random_token().substr(0, 32);
  BackgroundServer server(options.host, options.port, token, instance_id, run_file);
  const std::string url = page_address(options.host, options.port, token);
  // The logged address carries no token, so the token does not appear in the log.
  log()->info("Waiting for server on {} ...", page_address(options.host, options.port));
  if (!wait_for_server(options.host, options.port, options.timing.health_timeout, options.timing,
                       instance_id)) {
    log()->error("Server failed to start within timeout");
    err << "ERROR: Ondrava server failed to start.\n"
        << "Please check the logs for details.\n";
    err.flush();
    // Returning destroys server, which stops and joins its thread even though it never answered.
    return 1;
  }
  log()->info("Server is ready — opening app window");

  // A window runner that returns normally ends the launcher with 0. Any exception falls through to
  // browser mode.
  if (options.run_window) {
    try {
      log()->info("Opening the native app window");
      WindowSetup setup;
      setup.url = url;
      options.run_window(setup);
      log()->info("Window closed — shutting down");
      return 0;
    } catch (const WindowUnavailable& e) {
      log()->warn("Native window not available ({}) — opening the browser instead", e.what());
    } catch (const std::exception& e) {
      log()->warn("Native window failed: {} — opening the browser instead", e.what());
    }
  } else {
    log()->warn("Native window not available in this build — opening the browser instead");
  }

  // Installed before the browser opens, so Ctrl+C during the whole browser-mode wait ends it. The
  // old disposition comes back on return.
  InterruptGuard interrupt;
  try {
    if (options.open_browser) {
      options.open_browser(url);
    } else {
      open_in_system_browser(url);
    }
  } catch (const std::exception& e) {
    // The page is still served: the user can open the address by hand.
    log()->warn("Could not open the browser ({}); open the page address yourself", e.what());
    err << "Open the page at: " << url << "\n";
    err.flush();
  }
  // Ends when the server thread finishes or Ctrl+C arrives. An interrupt is noticed within one
  // browser_wait_step, which is 1000 ms by default.
  while (!server.done()) {
    if (interrupt.interrupted()) {
      log()->info("Shutting down...");
      return 0;
    }
    std::this_thread::sleep_for(options.timing.browser_wait_step);
  }
  return 0;
}

int launcher_main(int argc, char** argv, WindowRunner run_window) {
  // Ignoring SIGPIPE makes a write to a connection the peer has closed return an error instead of
  // ending the process.
  signal(SIGPIPE, SIG_IGN);
  CLI::App app{"Ondrava desktop application", "ondrava-desktop"};
  int port = DEFAULT_PORT;
  app.add_option("--port", port, "HTTP port (default: 8765)")->check(CLI::Range(1, 65535));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help or the parse error. --help gives 0, and any other failure, such as
    // a port outside 1..65535, gives 2.
    return app.exit(e) == 0 ? 0 : 2;
  }
  LauncherOptions options;
  options.port = port;
  options.run_window = std::move(run_window);
  return run_launcher(options);
}

}  // namespace ondrava
