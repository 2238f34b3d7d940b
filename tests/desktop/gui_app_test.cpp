// The desktop launcher without a window: its probes, the stale-server
// shutdown, the health wait, the start sequence with a stand-in window and
// the browser fallback, against servers on free loopback ports.
#include "engine/gui_app.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include "http/http_test_support.h"

namespace ondrava {
namespace {

using std::chrono::milliseconds;
using testing::LogCapture;

// Short enough that the failure paths finish quickly, long enough for a
// loaded machine to answer a loopback connection.
LauncherTiming quick_timing() {
  LauncherTiming t;
  t.port_probe_timeout = milliseconds(500);
  t.shutdown_request_timeout = milliseconds(500);
  t.port_checks = 20;
  t.port_check_interval = milliseconds(50);
  t.health_timeout = milliseconds(5000);
  t.health_probe_timeout = milliseconds(1000);
  t.health_interval = milliseconds(50);
  t.browser_wait_step = milliseconds(10);
  return t;
}

// A socket listening on a loopback port that never accepts: it holds the
// port and makes every HTTP request on it time out.
class SilentListener {
 public:
  explicit SilentListener(int port = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd_, 16) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~SilentListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  bool ok() const { return fd_ >= 0; }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

int status_of(int port, const std::string& target) {
  return testing::exchange(port, testing::request("GET", target, port)).status;
}

// A port nobody listens on (free when asked; loopback ports are not handed
// out again at once).
int free_port() {
  SilentListener probe;
  return probe.port();
}

// A real service on a free port whose `shutdown` stops it half a second
// after answering, as the real process ends itself.
class StaleInstance {
 public:
  explicit StaleInstance(std::string token = {}, std::filesystem::path run_file = {}) {
    previous_exit_ = service_hooks().schedule_exit;
    service_hooks().schedule_exit = [this] {
      stopper_ = std::thread([this] {
        std::this_thread::sleep_for(milliseconds(500));
        server_->stop();
      });
    };
    HttpServerOptions options;
    options.port = 0;
    options.load_page = [] { return std::string("<html>stale</html>"); };
    options.token = std::move(token);
    options.run_file = std::move(run_file);
    server_ = std::make_unique<HttpServer>(std::move(options));
    port_ = server_->bind();
    serving_ = std::thread([this] { server_->serve(); });
  }
  ~StaleInstance() {
    server_->stop();
    serving_.join();
    if (stopper_.joinable()) stopper_.join();
    service_hooks().schedule_exit = previous_exit_;
  }
  int port() const { return port_; }

 private:
  std::function<void()> previous_exit_;
  std::unique_ptr<HttpServer> server_;
  int port_ = 0;
  std::thread serving_;
  std::thread stopper_;
};

TEST(FileDialogApi, PublishesEveryOperationWithItsFilters) {
  struct Expected {
    std::string_view name;
    DialogKind kind;
    std::string_view proposed_name;
    std::vector<std::string_view> filters;
  };
  const std::vector<Expected> expected = {
      {"browse_schematic",
       DialogKind::open_file,
       "",
       {"KiCad Schematic (*.kicad_sch)", "All files (*.*)"}},
      {"browse_bom",
       DialogKind::open_file,
       "",
       {"BOM Files (*.csv;*.xlsx)", "CSV (*.csv)", "Excel (*.xlsx)", "All files (*.*)"}},
      {"browse_output",
       DialogKind::save_file,
       "dfmea_output.xlsx",
       {"Excel (*.xlsx)", "All files (*.*)"}},
      {"browse_folder", DialogKind::choose_folder, "", {}},
      {"browse_lint_file",
       DialogKind::open_file,
       "",
       {"Excel Files (*.xlsx;*.xlsm)", "Excel (*.xlsx)", "Excel Macro (*.xlsm)",
        "All files (*.*)"}},
      {"browse_netlist",
       DialogKind::open_file,
       "",
       {"Netlist Files (*.net;*.xml;*.csv;*.edif;*.edn;*.ipc;*.d356;*.sch;*.txt)",
        "All files (*.*)"}},
  };
  auto ops = file_dialog_operations();
  ASSERT_EQ(ops.size(), expected.size());
  for (std::size_t i = 0; i < ops.size(); ++i) {
    SCOPED_TRACE(std::string(expected[i].name));
    EXPECT_EQ(ops[i].name, expected[i].name);
    EXPECT_EQ(ops[i].kind, expected[i].kind);
    EXPECT_EQ(ops[i].proposed_name, expected[i].proposed_name);
    EXPECT_EQ(dialog_filters(ops[i]), expected[i].filters);
    EXPECT_FALSE(ops[i].title.empty());
    EXPECT_EQ(find_dialog_operation(expected[i].name), &ops[i]);
  }
  EXPECT_EQ(find_dialog_operation("browse"), nullptr);
  EXPECT_EQ(find_dialog_operation(""), nullptr);
  EXPECT_EQ(find_dialog_operation("BROWSE_BOM"), nullptr);
}

TEST(FileDialogApi, ReadsFilterTexts) {
  struct Case {
    std::string text;
    std::string description;
    std::vector<std::string> patterns;
  };
  const std::vector<Case> cases = {
      {"KiCad Schematic (*.kicad_sch)", "KiCad Schematic", {"*.kicad_sch"}},
      {"BOM Files (*.csv;*.xlsx)", "BOM Files", {"*.csv", "*.xlsx"}},
      {"Excel Files (*.xlsx; *.xlsm)", "Excel Files", {"*.xlsx", "*.xlsm"}},
      {"All files (*.*)", "All files", {"*.*"}},
      {"Odd (a) name (*.x)", "Odd (a) name", {"*.x"}},
      {"No patterns", "No patterns", {}},
      {"Empty ()", "Empty", {}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FileFilter f = parse_file_filter(c.text);
    EXPECT_EQ(f.description, c.description);
    EXPECT_EQ(f.patterns, c.patterns);
  }
}

TEST(FileDialogApi, AnswersTheFirstChosenPathOrNull) {
  EXPECT_EQ(dialog_result({}), std::nullopt);  // cancelled
  EXPECT_EQ(dialog_result({""}), std::nullopt);
  EXPECT_EQ(dialog_result({"/a/b.kicad_sch"}), "/a/b.kicad_sch");
  EXPECT_EQ(dialog_result({"/a/first.xlsx", "/a/second.xlsx"}), "/a/first.xlsx");
}

TEST(Launcher, PageAddressAndWindowDefaults) {
  EXPECT_EQ(page_address("127.0.0.1", 8765), "http://127.0.0.1:8765/");
  WindowSetup w;
  EXPECT_EQ(w.title, "Ondrava");
  EXPECT_EQ(w.width, 900);
  EXPECT_EQ(w.height, 720);
  EXPECT_EQ(w.min_width, 600);
  EXPECT_EQ(w.min_height, 500);
  LauncherTiming t;
  EXPECT_EQ(t.port_probe_timeout, milliseconds(1000));
  EXPECT_EQ(t.shutdown_request_timeout, milliseconds(3000));
  EXPECT_EQ(t.port_checks, 20);
  EXPECT_EQ(t.port_check_interval, milliseconds(250));
  EXPECT_EQ(t.health_timeout, milliseconds(15000));
  EXPECT_EQ(t.health_probe_timeout, milliseconds(2000));
  EXPECT_EQ(t.health_interval, milliseconds(300));
  EXPECT_STREQ(DEFAULT_HOST, "127.0.0.1");
  EXPECT_EQ(DEFAULT_PORT, 8765);
}

TEST(Launcher, PortProbeSeesOnlyListeningPorts) {
  SilentListener holder;
  ASSERT_TRUE(holder.ok());
  EXPECT_TRUE(is_port_in_use("127.0.0.1", holder.port()));
  EXPECT_FALSE(is_port_in_use("127.0.0.1", free_port()));
  EXPECT_FALSE(is_port_in_use("not a host name", 80, milliseconds(200)));
}

TEST(Launcher, NothingOnThePortSendsNoShutdown) {
  LogCapture logs("engine.gui_app");
  int port = free_port();
  kill_stale_server("127.0.0.1", port, quick_timing());
  EXPECT_TRUE(logs.lines().empty());
}

TEST(Launcher, StaleInstanceIsShutDownAndThePortFreed) {
  StaleInstance stale;
  const int port = stale.port();
  LogCapture logs("engine.gui_app");
  kill_stale_server("127.0.0.1", port, quick_timing());
  EXPECT_EQ(logs.lines(),
            (std::vector<std::string>{
                "Port " + std::to_string(port) + " is in use — sending shutdown to stale server...",
                "Port " + std::to_string(port) + " is now free"}));
  EXPECT_FALSE(is_port_in_use("127.0.0.1", port));
}

TEST(Launcher, AStaleInstanceWithATokenIsShutDownWithTheTokenOfItsRunFile) {
  testing::TempDir dir("stale-token");
  const std::filesystem::path run_file = dir.path() / "http_service.json";
  StaleInstance stale("stale-token-0123", run_file);
  const int port = stale.port();
  ASSERT_EQ(read_run_file(run_file)->token, "stale-token-0123");
  LogCapture logs("engine.gui_app");
  kill_stale_server("127.0.0.1", port, quick_timing(), run_file);
  EXPECT_TRUE(logs.contains("Port " + std::to_string(port) + " is now free"));
  EXPECT_FALSE(is_port_in_use("127.0.0.1", port));
}

TEST(Launcher, HealthOfAnotherInstanceIsNotTrusted) {
  testing::RunningServer server;
  LauncherTiming t = quick_timing();
  t.health_interval = milliseconds(20);
  EXPECT_FALSE(wait_for_server("127.0.0.1", server.port(), milliseconds(300), t, "not-this-one"));
  EXPECT_TRUE(wait_for_server("127.0.0.1", server.port(), milliseconds(5000), t,
                              testing::RunningServer::instance_of(server)));
  EXPECT_EQ(page_address("127.0.0.1", 1, "abc"), "http://127.0.0.1:1/#token=abc");
}

TEST(Launcher, PortHeldByAStrangerIsGivenUpWithAWarning) {
  SilentListener stranger;
  ASSERT_TRUE(stranger.ok());
  LauncherTiming t = quick_timing();
  t.port_checks = 3;
  t.port_check_interval = milliseconds(10);
  LogCapture logs("engine.gui_app");
  kill_stale_server("127.0.0.1", stranger.port(), t);
  const std::string p = std::to_string(stranger.port());
  EXPECT_EQ(logs.lines(), (std::vector<std::string>{
                              "Port " + p + " is in use — sending shutdown to stale server...",
                              "Port " + p + " still in use after shutdown attempt"}));
}

TEST(Launcher, HealthWaitPassesOnlyForAnAnsweringServer) {
  testing::RunningServer server;
  {
    LogCapture logs("engine.gui_app");
    EXPECT_TRUE(wait_for_server("127.0.0.1", server.port(), milliseconds(5000), quick_timing()));
    EXPECT_TRUE(logs.contains("Server health check passed"));
  }
  SilentListener silent;
  LauncherTiming t = quick_timing();
  t.health_probe_timeout = milliseconds(100);
  EXPECT_FALSE(wait_for_server("127.0.0.1", silent.port(), milliseconds(300), t));
  EXPECT_FALSE(wait_for_server("127.0.0.1", free_port(), milliseconds(300), t));
}

TEST(Launcher, ReplacesAStaleInstanceAndShowsItsOwnServerInTheWindow) {
  StaleInstance stale;
  const int port = stale.port();
  LogCapture logs("engine.gui_app");
  std::optional<WindowSetup> shown;
  int health_status = 0;
  std::string page;

  LauncherOptions options;
  options.port = port;
  options.timing = quick_timing();
  options.run_window = [&](const WindowSetup& setup) {
    shown = setup;
    health_status = status_of(port, "/health");
    page = testing::exchange(port, testing::request("GET", "/", port)).body;
  };
  EXPECT_EQ(run_launcher(options), 0);

  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->title, "Ondrava");
  // The page address carries the token of the service this launcher started.
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/#token=";
  EXPECT_EQ(shown->url.rfind(base, 0), 0u) << shown->url;
  EXPECT_EQ(shown->url.size(), base.size() + 64) << shown->url;
  EXPECT_EQ(shown->width, 900);
  EXPECT_EQ(shown->height, 720);
  EXPECT_EQ(shown->min_width, 600);
  EXPECT_EQ(shown->min_height, 500);
  EXPECT_EQ(health_status, 200);
  EXPECT_EQ(page.find("stale"), std::string::npos);  // our own server, not the old one

  const std::string p = std::to_string(port);
  for (const std::string& line :
       {std::string("Ondrava v0.1.0-beta starting..."),
        "Port " + p + " is in use — sending shutdown to stale server...",
        "Port " + p + " is now free", "Waiting for server on http://127.0.0.1:" + p + "/ ...",
        std::string("Server health check passed"),
        std::string("Server is ready — opening app window"),
        std::string("Window closed — shutting down")}) {
    EXPECT_TRUE(logs.contains(line)) << line;
  }
  // Closing the window ended the server too.
  EXPECT_FALSE(is_port_in_use("127.0.0.1", port));
}

TEST(Launcher, ExitsWithStatusOneWhenNoServerAnswers) {
  // Three consecutive ports held by something that never answers: the
  // shutdown request goes unanswered, the launcher's own server cannot bind
  // any of them, and the health wait runs out.
  std::vector<std::unique_ptr<SilentListener>> held;
  for (int attempt = 0; attempt < 50 && held.size() < 3; ++attempt) {
    held.clear();
    held.push_back(std::make_unique<SilentListener>());
    int first = held.front()->port();
    if (first <= 0 || first > 65533) continue;
    for (int k = 1; k < 3; ++k) {
      auto next = std::make_unique<SilentListener>(first + k);
      if (!next->ok()) break;
      held.push_back(std::move(next));
    }
  }
  ASSERT_EQ(held.size(), 3u);

  LauncherOptions options;
  options.port = held.front()->port();
  options.timing = quick_timing();
  options.timing.port_checks = 2;
  options.timing.health_timeout = milliseconds(1500);
  options.timing.health_probe_timeout = milliseconds(200);
  bool window_opened = false;
  options.run_window = [&](const WindowSetup&) { window_opened = true; };
  std::ostringstream err;
  options.err = &err;
  LogCapture logs("engine.gui_app");

  EXPECT_EQ(run_launcher(options), 1);
  EXPECT_FALSE(window_opened);
  EXPECT_EQ(err.str(),
            "ERROR: Ondrava server failed to start.\nPlease check the logs for details.\n");
  EXPECT_TRUE(logs.contains("Server failed to start within timeout"));
}

TEST(Launcher, FallsBackToTheBrowserWithoutANativeWindow) {
  struct Case {
    std::string name;
    WindowRunner runner;
    std::string warning_start;
  };
  const std::vector<Case> cases = {
      {"no window in this build", nullptr,
       "Native window not available in this build — opening the browser instead"},
      {"no display", [](const WindowSetup&) { throw WindowUnavailable("no display for GTK"); },
       "Native window not available (no display for GTK) — opening the browser instead"},
      {"window failed", [](const WindowSetup&) { throw std::runtime_error("web view crashed"); },
       "Native window failed: web view crashed — opening the browser instead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int port = free_port();
    LauncherOptions options;
    options.port = port;
    options.timing = quick_timing();
    options.run_window = c.runner;
    std::vector<std::string> opened;
    int health_status = 0;
    options.open_browser = [&](const std::string& url) {
      opened.push_back(url);
      health_status = status_of(port, "/health");
      std::raise(SIGINT);  // the user's Ctrl+C ends the wait
    };
    LogCapture logs("engine.gui_app");
    EXPECT_EQ(run_launcher(options), 0);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind(page_address("127.0.0.1", port) + "#token=", 0), 0u) << opened[0];
    EXPECT_EQ(health_status, 200);
    EXPECT_TRUE(logs.contains(c.warning_start));
    EXPECT_TRUE(logs.contains("Shutting down..."));
    EXPECT_FALSE(is_port_in_use("127.0.0.1", port));
  }
}

}  // namespace
}  // namespace ondrava
