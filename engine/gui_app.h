// The desktop launcher, apart from its window toolkit.
//
// run_launcher is the program the user starts: it asks a server left over
// from an earlier run on the launcher's port to shut down (with the token
// that run left in the run file), makes a token and an instance id for the
// HTTP transport it starts on a background thread, waits until /health
// answers with that instance id and hands the page address, token in its
// fragment, to a window runner; where no native window can be shown it
// opens the page in the system browser and waits until interrupted. The
// window itself (GTK + WebKitGTK) lives beside the executable and is passed
// in as a WindowRunner, so this unit builds and is tested without a display.
//
// The FileDialogApi table below is what the window publishes to the page:
// five operations, each answering a chosen path or null on cancel.
//
// Errors: the probes never throw (a failure reads as "not in use" / "not
// ready"); run_launcher reports every failure by log and exit status. A
// WindowRunner throws WindowUnavailable when the facility cannot be used at
// all (no display), anything else when it fails; both lead to the browser.
// Thread safety: the probes may run on any thread; run_launcher owns the
// server it starts and stops it (bounded wait) before returning.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exceptions.h"

namespace ondrava {

inline constexpr const char* DEFAULT_HOST = "127.0.0.1";
inline constexpr int DEFAULT_PORT = 8765;

struct LauncherTiming {
  std::chrono::milliseconds port_probe_timeout{1000};
  std::chrono::milliseconds shutdown_request_timeout{3000};
  int port_checks = 20;
  std::chrono::milliseconds port_check_interval{250};
  std::chrono::milliseconds health_timeout{15000};
  std::chrono::milliseconds health_probe_timeout{2000};
  std::chrono::milliseconds health_interval{300};
  // Browser mode: how often the wait for the end of the server looks up.
  std::chrono::milliseconds browser_wait_step{1000};
};

// True when a TCP connection to host:port succeeds within `timeout`.
bool is_port_in_use(const std::string& host, int port,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

// Sends the `shutdown` request to a server found on host:port (with the
// bearer token of `run_file` when it names that port) and waits for the port
// to become free; gives up with a warning and returns either way.
void kill_stale_server(const std::string& host, int port, const LauncherTiming& timing = {},
                       const std::filesystem::path& run_file = {});

// True as soon as GET /health answers 200 (naming `instance_id`, when given),
// false once `timeout` has passed.
bool wait_for_server(const std::string& host, int port,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(15000),
                     const LauncherTiming& timing = {}, const std::string& instance_id = {});

// "http://<host>:<port>/", then "#token=<token>" when a token is given.
std::string page_address(const std::string& host, int port, const std::string& token = {});

// ---- FileDialogApi ------------------------------------------------------

enum class DialogKind { open_file, save_file, choose_folder };

// One entry of a dialog's filter list, written "Description (*.a;*.b)".
struct FileFilter {
  std::string description;
  std::vector<std::string> patterns;
};

// "BOM Files (*.csv;*.xlsx)" -> {"BOM Files", {"*.csv", "*.xlsx"}}. A text
// without a closing "(...)" is a description with no patterns.
FileFilter parse_file_filter(std::string_view text);

struct DialogOperation {
  std::string_view name;
  DialogKind kind = DialogKind::open_file;
  std::string_view title;                        // the dialog's own title
  std::string_view proposed_name;                // save dialogs only
  std::array<std::string_view, 4> filters = {};  // in order; unused entries empty
};

// The five operations in the order the page knows them.
std::span<const DialogOperation> file_dialog_operations();
// nullptr for a name that is not one of them.
const DialogOperation* find_dialog_operation(std::string_view name);
// The filter texts of an operation, in order.
std::vector<std::string_view> dialog_filters(const DialogOperation& op);

// What an operation answers: the first chosen path, or null when nothing was
// chosen (the dialog was cancelled).
std::optional<std::string> dialog_result(const std::vector<std::string>& chosen);

// ---- the window ---------------------------------------------------------

struct WindowSetup {
  std::string title = "Ondrava";
  std::string url;
  int width = 900;
  int height = 720;
  int min_width = 600;
  int min_height = 500;
};

// Thrown by a WindowRunner when no native window can be shown at all.
class WindowUnavailable : public ProcessingError {
 public:
  using ProcessingError::ProcessingError;
};

// Shows the page in a native window and returns when the window is closed.
using WindowRunner = std::function<void(const WindowSetup&)>;

struct LauncherOptions {
  std::string host = DEFAULT_HOST;
  int port = DEFAULT_PORT;
  LauncherTiming timing;
  // Empty: this build has no native window.
  WindowRunner run_window;
  // Opens a URL in the system browser; empty = the system's default browser.
  std::function<void(const std::string& url)> open_browser;
  // Where the "server failed to start" lines go; nullptr = standard error.
  std::ostream* err = nullptr;
  // The service's run file; empty = default_run_file().
  std::filesystem::path run_file;
};

// The launcher. Returns the exit status: 0 after the window closed (or, in
// browser mode, after Ctrl+C or the end of the server), 1 when the server
// did not answer its health check in time.
int run_launcher(const LauncherOptions& options);

// The launcher's command line: `ondrava-desktop [--port N]` (the port is
// there for tests and for running beside another instance).
int launcher_main(int argc, char** argv, WindowRunner run_window);

}  // namespace ondrava
