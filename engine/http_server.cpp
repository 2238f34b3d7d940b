#include "engine/http_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <thread>

#include "engine/json_limits.h"
#include "engine/logging.h"
#include "engine/paths.h"
#include "engine/server.h"
#include "engine/text.h"
#include "engine/version.h"
#include "engine/web_ui.h"

#ifndef ONDRAVA_SOURCE_ROOT
#define ONDRAVA_SOURCE_ROOT "."
#endif

namespace fs = std::filesystem;

namespace ondrava {
namespace {

Logger log() {
  static Logger l = get_logger("engine.http_server");
  return l;
}

constexpr std::string_view kJsonType = "application/json; charset=utf-8";
constexpr std::string_view kHtmlType = "text/html; charset=utf-8";
constexpr std::size_t kMaxGuideBytes = std::size_t{16} * 1024 * 1024;
constexpr int kListenBacklog = 1024;  // the kernel caps it at net.core.somaxconn
// How long stopping waits for requests in flight before giving up on them.
constexpr auto kShutdownGrace = std::chrono::seconds(10);

constexpr std::string_view kPagePolicy =
    "default-src 'none'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; font-src 'self'; connect-src 'self'; frame-src 'self'; "
    "base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

constexpr std::string_view kFallbackPage =
    "<html><body><h1>Ondrava</h1><p>Web UI failed to load. Check server logs.</p>"
    "<p>JSON-RPC endpoint is available at <a href='/health'>/health</a></p></body></html>";

// ---- the route table ---------------------------------------------------------

enum class Route {
  kOptions,
  kHealth,
  kGuide,
  kPage,
  kOutput,
  kRpc,
  kUpload,
  kNotFound,
  kNoSuchMethod
};

// Outputs of this run are fetched by an opaque id under this prefix.
constexpr std::string_view kOutputPrefix = "/files/";
// How many outputs stay downloadable; the oldest is forgotten first.
constexpr std::size_t kMaxPublishedOutputs = 512;
// Largest output served (workbooks and reports are far smaller).
constexpr std::size_t kMaxOutputBytes = std::size_t{256} * 1024 * 1024;

struct RouteEntry {
  std::string_view method;  // "*" = any
  std::string_view path;    // "*" = any
  Route route;
};

// First match wins.
constexpr std::array ROUTES{
    RouteEntry{"OPTIONS", "*", Route::kOptions},
    RouteEntry{"GET", "/health", Route::kHealth},
    RouteEntry{"GET", "/docs/input_format_guide_en.html", Route::kGuide},
    RouteEntry{"GET", "/docs/input_format_guide_ja.html", Route::kGuide},
    RouteEntry{"GET", "/docs/input_format_guide.html", Route::kGuide},
    RouteEntry{"GET", "/", Route::kPage},
    RouteEntry{"GET", "/index.html", Route::kPage},
    RouteEntry{"GET", "*", Route::kNotFound},
    RouteEntry{"POST", "/rpc", Route::kRpc},
    RouteEntry{"POST", "/upload", Route::kUpload},
    RouteEntry{"POST", "*", Route::kNotFound},
    RouteEntry{"*", "*", Route::kNoSuchMethod},
};

Route route_for(std::string_view method, std::string_view path) {
  if (method == "GET" && path.starts_with(kOutputPrefix)) return Route::kOutput;
  for (const RouteEntry& e : ROUTES) {
    if ((e.method == "*" || e.method == method) && (e.path == "*" || e.path == path)) {
      return e.route;
    }
  }
  return Route::kNoSuchMethod;
}

// ---- a bounded pool of workers ----------------------------------------------

// Set on the threads that only refuse connections beyond the queue.
thread_local bool t_refusing = false;

// How many refusal threads answer 503 to connections beyond the queue.
constexpr std::size_t kRefusalThreads = 2;

struct PoolCore {
  std::mutex mu;
  std::condition_variable work;
  std::condition_variable refusal_work;
  std::condition_variable idle;
  std::deque<std::function<void()>> queue;
  std::deque<std::function<void()>> refusals;
  std::size_t threads = 0;
  std::size_t waiting = 0;  // workers waiting for a task
  std::size_t refusers = 0;
  std::size_t active = 0;   // tasks queued or running, refusals included
  std::size_t serving = 0;  // connections queued for or held by a worker
  bool stopping = false;
};

// cpp-httplib hands each accepted connection to a task queue. Workers are
// started on demand up to the limit and live until shutdown; a connection
// beyond the queue is answered 503 by a refusal thread instead of waiting.
// Threads are detached and keep the server state and the pool alive, so a
// connection outliving a bounded shutdown never touches freed memory.
class BoundedPool : public httplib::TaskQueue {
 public:
  BoundedPool(std::shared_ptr<void> keep, std::shared_ptr<PoolCore> core, std::size_t workers,
              std::size_t max_queued)
      : keep_(std::move(keep)),
        core_(std::move(core)),
        workers_(std::max<std::size_t>(1, workers)),
        max_queued_(max_queued) {}

  void enqueue(std::function<void()> fn) override {
    std::unique_lock lock(core_->mu);
    ++core_->active;
    // At most `workers` connections served and `max_queued` waiting.
    if (core_->serving < workers_ + max_queued_) {
      ++core_->serving;
      core_->queue.push_back(std::move(fn));
      if (core_->waiting == 0 && core_->threads < workers_ && start(false)) return;
      core_->work.notify_one();
      return;
    }
    log()->warn("{} connections waiting for a worker; answering 503", core_->queue.size());
    core_->refusals.push_back(std::move(fn));
    if (core_->refusers < kRefusalThreads && start(true)) return;
    core_->refusal_work.notify_one();
  }

  void shutdown() override {
    std::unique_lock lock(core_->mu);
    core_->stopping = true;
    core_->work.notify_all();
    core_->refusal_work.notify_all();
    if (!core_->idle.wait_for(lock, kShutdownGrace, [&] { return core_->active == 0; })) {
      log()->warn("{} connection(s) still open at shutdown; leaving them to finish", core_->active);
    }
  }

 private:
  // Called with the lock held. False when no thread could be started (the
  // task then waits for a running one).
  bool start(bool refuser) {
    try {
      std::thread(run, keep_, core_, refuser).detach();
    } catch (const std::system_error& e) {
      log()->warn("Could not start a worker thread ({})", e.what());
      return false;
    }
    ++(refuser ? core_->refusers : core_->threads);
    return true;
  }

  static void run(std::shared_ptr<void> keep, std::shared_ptr<PoolCore> core, bool refuser) {
    (void)keep;
    t_refusing = refuser;
    auto& queue = refuser ? core->refusals : core->queue;
    auto& cv = refuser ? core->refusal_work : core->work;
    std::unique_lock lock(core->mu);
    for (;;) {
      if (!refuser) ++core->waiting;
      cv.wait(lock, [&] { return core->stopping || !queue.empty(); });
      if (!refuser) --core->waiting;
      if (queue.empty()) break;  // stopping, nothing left
      std::function<void()> task = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      task();
      task = nullptr;
      lock.lock();
      if (!refuser) --core->serving;
      if (--core->active == 0) core->idle.notify_all();
    }
    --(refuser ? core->refusers : core->threads);
  }

  std::shared_ptr<void> keep_;
  std::shared_ptr<PoolCore> core_;
  std::size_t workers_;
  std::size_t max_queued_;
};

// Slots for heavy requests: a counting semaphore whose waiters queue up.
class Slots {
 public:
  explicit Slots(std::size_t n) : free_(std::max<std::size_t>(1, n)) {}
  void acquire() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return free_ > 0; });
    --free_;
  }
  void release() {
    {
      std::lock_guard lock(mu_);
      ++free_;
    }
    cv_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::size_t free_;
};

bool is_heavy_method(std::string_view method) {
  return method == "generate" || method == "export" || method == "lint" || method == "analyze";
}

// process_request is protected; the raw-request entry point needs it.
class RawCapableServer : public httplib::Server {
 public:
  using httplib::Server::process_request;
  // The library listens with a backlog of 5: a burst of connections (a page
  // loading, a script at concurrency 64) overflows it and the kernel drops
  // connection attempts that clients only retry seconds later. Calling
  // listen() again on the bound socket widens the queue.
  void widen_backlog(int backlog) {
    socket_t sock = svr_sock_;
    if (sock != INVALID_SOCKET) ::listen(sock, backlog);
  }
  // Closes a bound listening socket that will never serve; the library only
  // closes it from a running loop.
  void release_unused_socket() {
    socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
    if (sock != INVALID_SOCKET) ::close(sock);
  }
};

// A request read from memory, its answer written to memory.
class MemoryStream : public httplib::Stream {
 public:
  explicit MemoryStream(std::string_view in) : in_(in) {}
  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    size_t n = std::min(size, in_.size() - pos_);
    std::memcpy(ptr, in_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    out_.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 40000;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 8765;
  }
  socket_t socket() const override { return INVALID_SOCKET; }
  std::string take() { return std::move(out_); }

 private:
  std::string_view in_;
  size_t pos_ = 0;
  std::string out_;
};

std::string lower(std::string_view s) {
  return to_lower_ascii(s);
}

std::string url_host(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

bool is_wildcard_host(const std::string& host) {
  return host.empty() || host == "0.0.0.0" || host == "::" || host == "[::]";
}

bool on_main_thread() {
  return static_cast<long>(getpid()) == static_cast<long>(syscall(SYS_gettid));
}

// The operating system's reason why (host, port) cannot be bound, found by
// trying the same bind the server made (the library reports only failure).
std::error_code diagnose_bind(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (port < 0 || port > 65535) return std::make_error_code(std::errc::invalid_argument);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
    return std::make_error_code(std::errc::address_not_available);
  }
  std::error_code ec = std::make_error_code(std::errc::address_in_use);
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
    if (fd < 0) {
      ec = std::error_code(errno, std::generic_category());
      continue;
    }
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    int rc = ::bind(fd, ai->ai_addr, ai->ai_addrlen);
    if (rc != 0) ec = std::error_code(errno, std::generic_category());
    ::close(fd);
    if (rc != 0) break;
  }
  freeaddrinfo(found);
  return ec;
}

std::string json_error_description(const std::string& body) {
  try {
    Json ignored = Json::parse(body);
    (void)ignored;
  } catch (const Json::exception& e) {
    return json_error_excerpt(e.what());
  }
  return "syntax error";
}

// Creates `dir` (parents too) as a folder only this user can enter, and
// refuses one that someone else owns or that is a link: the folder sits in
// the shared temporary folder under a well-known name.
void ensure_private_dir(const fs::path& dir) {
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::system_error(errno, std::generic_category(), "Cannot create " + dir.string());
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    throw std::system_error(errno, std::generic_category(), "Cannot inspect " + dir.string());
  }
  if (!S_ISDIR(st.st_mode)) throw std::runtime_error(dir.string() + " is not a folder");
  if (st.st_uid != geteuid()) {
    throw std::runtime_error(dir.string() + " belongs to another user");
  }
  if ((st.st_mode & 077) != 0) {
    throw std::runtime_error(dir.string() + " is open to other users");
  }
}

// Signals end the serving loop through a pipe: the handler may only do
// async-signal-safe work, and the server must be stopped from a thread other
// than the one running its loop.
std::atomic<int> g_signal_pipe_write{-1};

extern "C" void on_stop_signal(int sig) {
  int fd = g_signal_pipe_write.load();
  if (fd >= 0) {
    unsigned char b = static_cast<unsigned char>(sig);
    ssize_t ignored = ::write(fd, &b, 1);
    (void)ignored;
  }
}

class SignalWatcher {
 public:
  explicit SignalWatcher(HttpServer& server) {
    if (::pipe2(fds_, O_CLOEXEC) != 0) {
      log()->warn("Cannot watch for signals: {}", std::strerror(errno));
      return;
    }
    g_signal_pipe_write.store(fds_[1]);
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, &old_term_);
    sigaction(SIGINT, &sa, &old_int_);
    thread_ = std::thread([this, &server] {
      unsigned char sig = 0;
      while (true) {
        // The signal may land on this very thread: its handler then fills
        // the pipe and interrupts this read, which must not end the watch.
        ssize_t n = ::read(fds_[0], &sig, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) return;
        if (sig == 0) return;  // the watcher is being taken down
        if (sig == SIGTERM) {
          log()->info("Received signal {}, shutting down...", static_cast<int>(sig));
        } else {
          log()->info("Shutting down...");
        }
        server.stop();
      }
    });
  }
  ~SignalWatcher() {
    if (!thread_.joinable()) return;
    sigaction(SIGTERM, &old_term_, nullptr);
    sigaction(SIGINT, &old_int_, nullptr);
    g_signal_pipe_write.store(-1);
    unsigned char stop = 0;
    ssize_t ignored = ::write(fds_[1], &stop, 1);
    (void)ignored;
    thread_.join();
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

 private:
  int fds_[2] = {-1, -1};
  struct sigaction old_term_ {};
  struct sigaction old_int_ {};
  std::thread thread_;
};

}  // namespace

// ---- request-reading rules -------------------------------------------------

std::string_view request_path(std::string_view target) {
  target = target.substr(0, target.find('?'));
  return target.substr(0, target.find('#'));
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  value = trim_view(value);
  if (value.empty() || value.size() > 20) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::optional<std::string> upload_file_name(std::string_view client_name) {
  if (client_name.size() > 255 || !is_valid_utf8(client_name)) return std::nullopt;
  for (unsigned char c : client_name) {
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  }
  std::string_view rest = client_name;
  std::string_view last;
  for (;;) {
    std::size_t cut = rest.find_first_of("/\\");
    last = rest.substr(0, cut);
    if (cut == std::string_view::npos) break;
    if (last == "..") return std::nullopt;
    rest.remove_prefix(cut + 1);
  }
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  return std::string(last);
}

std::string upload_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  const std::string_view ext = name.substr(dot + 1);
  if (ext.size() > kMaxUploadExtension) return {};
  for (char c : ext) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return {};
  }
  return "." + std::string(ext);
}

bool is_stored_upload_name(std::string_view name) {
  if (name.size() < kUploadIdChars) return false;
  for (std::size_t i = 0; i < kUploadIdChars; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  const std::string_view rest = name.substr(kUploadIdChars);
  return rest.empty() || upload_extension("x" + std::string(rest)) == rest;
}

std::size_t remove_stale_uploads(const fs::path& dir, fs::file_time_type older_than) {
  std::size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec) || it->is_symlink(entry_ec)) continue;
    if (!is_stored_upload_name(it->path().filename().string())) continue;
    const fs::file_time_type written = it->last_write_time(entry_ec);
    if (entry_ec || written >= older_than) continue;
    if (fs::remove(it->path(), entry_ec)) ++removed;
  }
  return removed;
}

fs::path default_upload_dir() {
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  return tmp / "tremos_fmea_uploads";
}

std::string random_token() {
  unsigned char bytes[32];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "No random source");
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

bool bearer_token_matches(std::string_view authorization, std::string_view token) {
  if (token.empty()) return true;
  authorization = trim_view(authorization);
  constexpr std::string_view kScheme = "bearer ";
  if (authorization.size() < kScheme.size() ||
      lower(authorization.substr(0, kScheme.size())) != kScheme) {
    return false;
  }
  const std::string_view given = trim_view(authorization.substr(kScheme.size()));
  // Every byte is compared whatever the first difference, so the time taken
  // tells nothing about how much of a guess was right.
  unsigned char diff = given.size() == token.size() ? 0 : 1;
  for (std::size_t i = 0; i < token.size(); ++i) {
    const char g = i < given.size() ? given[i] : '\0';
    diff |= static_cast<unsigned char>(g ^ token[i]);
  }
  return diff == 0;
}

fs::path default_run_file() {
  return get_settings_dir() / "http_service.json";
}

void write_run_file(const fs::path& path, const HttpRunInfo& info) {
  if (path.has_parent_path() && !make_private_dir(path.parent_path())) {
    throw std::runtime_error("Cannot create " + path.parent_path().string());
  }
  const std::string text = dump_line(Json{{"port", info.port},
                                          {"token", info.token},
                                          {"instance", info.instance_id},
                                          {"pid", static_cast<long long>(::getpid())}}) +
                           "\n";
  std::string temp = path.string() + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0)
    throw std::runtime_error("Cannot write " + path.string() + ": " + std::strerror(errno));
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    throw std::runtime_error("Cannot write " + path.string() + ": " + why);
  }
}

std::optional<HttpRunInfo> read_run_file(const fs::path& path) {
  try {
    const Json j = Json::parse(read_file_bytes(path, 4096));
    HttpRunInfo info;
    info.port = j.at("port").get<int>();
    info.token = j.at("token").get<std::string>();
    info.instance_id = j.at("instance").get<std::string>();
    return info;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// ---- the server --------------------------------------------------------------

struct HttpServerState {
  HttpServerOptions options;
  RawCapableServer svr;
  std::optional<std::string> page;  // nullopt: serve the fallback page
  std::shared_ptr<PoolCore> pool = std::make_shared<PoolCore>();
  std::unique_ptr<Slots> heavy;

  std::atomic<int> bound_port{0};
  // "host:port" names a request's Host header may carry, lower case; fixed
  // by bind() before serving starts.
  std::set<std::string> allowed_hosts;

  // Files written by generations answered here, by opaque id. The only
  // state handlers share that changes while serving; guarded by outputs_mu.
  mutable std::mutex outputs_mu;
  std::map<std::string, fs::path> outputs;
  std::deque<std::string> output_order;

  std::mutex run_mu;
  bool stop_requested = false;
  bool serving = false;

  explicit HttpServerState(HttpServerOptions o) : options(std::move(o)) {}
  ~HttpServerState() { svr.release_unused_socket(); }

  void set_allowed_hosts(int port) {
    allowed_hosts.clear();
    std::vector<std::string> names{"127.0.0.1", "localhost", "[::1]"};
    // A host the user chose explicitly is reachable under its own name too.
    if (!is_wildcard_host(options.host)) names.push_back(lower(url_host(options.host)));
    for (const std::string& n : names) {
      allowed_hosts.insert(n + ":" + std::to_string(port));
      if (port == 80) allowed_hosts.insert(n);
    }
  }

  // ---- answers ----

  static void add_cors(const httplib::Request& req, httplib::Response& res, bool origin_ok) {
    res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", "Content-Type, Authorization");
    // Only the service's own origin is ever named; a foreign page's
    // preflight finds no permission and its request is never sent.
    std::string origin = req.get_header_value("Origin");
    if (origin_ok && !origin.empty()) {
      res.set_header("Access-Control-Allow-Origin", origin);
      res.set_header("Vary", "Origin");
    }
  }

  void answer_json(const httplib::Request& req, httplib::Response& res, int status,
                   const Json& body) const {
    res.status = status;
    res.set_content(dump_line(body), std::string(kJsonType));
    add_cors(req, res, origin_allowed(req));
  }

  static void answer_empty(httplib::Response& res, int status) {
    res.status = status;
    res.body.clear();
  }

  // ---- checks before any body is read ----

  bool host_allowed(const httplib::Request& req) const {
    std::size_t n = req.get_header_value_count("Host");
    if (n == 0) return true;  // HTTP/1.0 programs; browsers always send Host
    if (n > 1) return false;
    return allowed_hosts.count(lower(trim_view(req.get_header_value("Host")))) > 0;
  }

  bool origin_allowed(const httplib::Request& req) const {
    std::size_t n = req.get_header_value_count("Origin");
    if (n == 0) return true;  // not a browser page: curl, the desktop window
    if (n > 1) return false;
    std::string origin = lower(trim_view(req.get_header_value("Origin")));
    if (!origin.starts_with("http://")) return false;
    return allowed_hosts.count(origin.substr(7)) > 0;
  }

  // The announced body length; nullopt when absent. `bad` is set for a value
  // that is not a whole number or for conflicting values.
  static std::optional<std::uint64_t> content_length(const httplib::Request& req, bool& bad) {
    bad = false;
    std::size_t n = req.get_header_value_count("Content-Length");
    if (n == 0) return std::nullopt;
    std::optional<std::uint64_t> first;
    for (std::size_t i = 0; i < n; ++i) {
      auto v = parse_content_length(req.get_header_value("Content-Length", i));
      if (!v || (first && *first != *v)) {
        bad = true;
        return std::nullopt;
      }
      first = v;
    }
    return first;
  }

  // Decides everything that can be decided from the request line and the
  // headers. Handled: `res` holds the answer and the body is never read.
  // Unhandled: only for /rpc and /upload whose bodies may be read.
  httplib::Server::HandlerResponse pre_route(const httplib::Request& req,
                                             httplib::Response& res) const {
    using HR = httplib::Server::HandlerResponse;
    const std::string_view path = request_path(req.target);
    const Route route = route_for(req.method, path);
    if (req.method == "GET") log()->debug("GET {} (resolved: {})", req.target, path);

    if (!host_allowed(req)) {
      log()->warn("Refused {} {}: Host '{}' is not this service", req.method, req.target,
                  req.get_header_value("Host"));
      res.status = 403;
      res.set_content(dump_line(Json{{"error", "Host not allowed"}}), std::string(kJsonType));
      return HR::Handled;
    }
    if (t_refusing) {
      res.status = 503;
      res.set_header("Retry-After", "5");
      res.set_content(dump_line(Json{{"error", "Server busy: too many connections"}}),
                      std::string(kJsonType));
      return HR::Handled;
    }
    bool bad_length = false;
    const std::optional<std::uint64_t> length = content_length(req, bad_length);
    if (bad_length) {
      res.status = 400;
      res.set_content(dump_line(Json{{"error", "Invalid Content-Length"}}), std::string(kJsonType));
      return HR::Handled;
    }

    switch (route) {
      case Route::kOptions:
        res.status = 200;
        add_cors(req, res, origin_allowed(req));
        return HR::Handled;
      case Route::kHealth:
        answer_json(req, res, 200,
                    Json{{"status", "ok"},
                         {"version", std::string(program_version())},
                         {"instance", options.instance_id}});
        return HR::Handled;
      case Route::kGuide:
        serve_guide(req, res, path);
        return HR::Handled;
      case Route::kPage:
        serve_page(req, res);
        return HR::Handled;
      case Route::kOutput:
        if (!authorized(req)) {
          refuse_unauthorized(req, res, Json{{"error", kUnauthorized}});
          return HR::Handled;
        }
        serve_output(req, res, path.substr(kOutputPrefix.size()));
        return HR::Handled;
      case Route::kNotFound:
        answer_empty(res, 404);
        return HR::Handled;
      case Route::kNoSuchMethod:
        answer_empty(res, 501);
        return HR::Handled;
      case Route::kRpc:
        if (!authorized(req)) {
          refuse_unauthorized(
              req, res, error_response(nullptr, kUnauthorized, "", error_code::INVALID_REQUEST));
          return HR::Handled;
        }
        return pre_route_rpc(req, res, length) ? HR::Handled : HR::Unhandled;
      case Route::kUpload:
        if (!authorized(req)) {
          refuse_unauthorized(req, res, Json{{"error", kUnauthorized}});
          return HR::Handled;
        }
        return pre_route_upload(req, res, length) ? HR::Handled : HR::Unhandled;
    }
    return HR::Handled;
  }

  static constexpr const char* kUnauthorized =
      "Missing or wrong token: send \"Authorization: Bearer <token>\" (the token is in the "
      "page address the service printed)";

  bool authorized(const httplib::Request& req) const {
    if (options.token.empty()) return true;
    if (req.get_header_value_count("Authorization") != 1) return false;
    return bearer_token_matches(req.get_header_value("Authorization"), options.token);
  }

  void refuse_unauthorized(const httplib::Request& req, httplib::Response& res,
                           const Json& body) const {
    log()->warn("Refused {} {}: no valid token", req.method, request_path(req.target));
    answer_json(req, res, 401, body);
    res.set_header("WWW-Authenticate", "Bearer");
  }

  // True when answered.
  bool pre_route_rpc(const httplib::Request& req, httplib::Response& res,
                     std::optional<std::uint64_t> length) const {
    auto refuse = [&](int status, const std::string& message, int code) {
      answer_json(req, res, status, error_response(nullptr, message, "", code));
      return true;
    };
    if (!origin_allowed(req)) {
      log()->warn("Refused /rpc from origin '{}'", req.get_header_value("Origin"));
      return refuse(403, "Origin not allowed: " + req.get_header_value("Origin"),
                    error_code::INVALID_REQUEST);
    }
    if (req.has_header("Transfer-Encoding")) {
      return refuse(411, "Content-Length required", error_code::INVALID_REQUEST);
    }
    if (has_content_coding(req)) {
      return refuse(415, "Compressed request bodies are not accepted", error_code::INVALID_REQUEST);
    }
    const std::uint64_t n = length.value_or(0);
    if (n > kMaxRequestBytes) {
      log()->warn("Request too large: {} bytes", n);
      return refuse(413, "Request body too large (" + std::to_string(n) + " bytes)",
                    error_code::INVALID_REQUEST);
    }
    if (n == 0) return refuse(400, "Empty request body", error_code::INVALID_REQUEST);
    if (req.is_multipart_form_data()) {
      // The library would split such a body into parts; it cannot be JSON.
      return refuse(400, "Invalid JSON: a multipart/form-data body is not a request object",
                    error_code::UNEXPECTED);
    }
    return false;
  }

  bool pre_route_upload(const httplib::Request& req, httplib::Response& res,
                        std::optional<std::uint64_t> length) const {
    auto refuse = [&](int status, const std::string& message) {
      answer_json(req, res, status, Json{{"error", message}});
      return true;
    };
    if (!origin_allowed(req)) {
      log()->warn("Refused /upload from origin '{}'", req.get_header_value("Origin"));
      return refuse(403, "Origin not allowed: " + req.get_header_value("Origin"));
    }
    if (req.get_header_value("Content-Type").find("multipart/form-data") == std::string::npos) {
      return refuse(400, "Expected multipart/form-data");
    }
    if (req.has_header("Transfer-Encoding") || !length) {
      return refuse(411, "Content-Length required");
    }
    if (has_content_coding(req)) return refuse(415, "Compressed request bodies are not accepted");
    if (*length > options.max_upload_bytes) {
      log()->warn("Upload too large: {} bytes", *length);
      return refuse(413, "Upload too large (" + std::to_string(*length) + " bytes, limit " +
                             std::to_string(options.max_upload_bytes) + " bytes)");
    }
    return false;
  }

  // The library inflates gzip and brotli bodies without a bound on the
  // inflated size; only identity bodies are taken.
  static bool has_content_coding(const httplib::Request& req) {
    if (!req.has_header("Content-Encoding")) return false;
    return lower(trim_view(req.get_header_value("Content-Encoding"))) != "identity";
  }

  void serve_page(const httplib::Request& req, httplib::Response& res) const {
    if (!page) {
      res.status = 500;
      res.set_content(std::string(kFallbackPage), std::string(kHtmlType));
      return;
    }
    res.status = 200;
    res.set_content(*page, std::string(kHtmlType));
    add_cors(req, res, origin_allowed(req));
    // The page may be framed by nobody and load nothing from outside.
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Content-Security-Policy", std::string(kPagePolicy));
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
  }

  std::vector<fs::path> guide_dirs() const {
    if (!options.guide_dirs.empty()) return options.guide_dirs;
    return {data_dir() / "docs", fs::path(ONDRAVA_SOURCE_ROOT) / "docs"};
  }

  void serve_guide(const httplib::Request& req, httplib::Response& res,
                   std::string_view path) const {
    const std::string name(path.substr(path.rfind('/') + 1));
    for (const fs::path& dir : guide_dirs()) {
      const fs::path file = dir / name;
      std::error_code ec;
      if (!fs::exists(file, ec)) continue;
      try {
        std::string text = read_utf8_file(file, kMaxGuideBytes);
        res.status = 200;
        res.set_content(std::move(text), std::string(kHtmlType));
        add_cors(req, res, origin_allowed(req));
        return;
      } catch (const std::exception& e) {
        log()->error("Failed to read {}: {}", file.string(), e.what());
      }
    }
    res.status = 404;
    res.set_content("Format guide not found", "text/plain");
  }

  // ---- bodies ----

  void handle_body(const httplib::Request& req, httplib::Response& res,
                   const httplib::ContentReader& reader) {
    switch (route_for(req.method, request_path(req.target))) {
      case Route::kRpc:
        return handle_rpc(req, res, reader);
      case Route::kUpload:
        return handle_upload(req, res, reader);
      default:
        // pre_route answers every other request before its body is read.
        answer_empty(res, 404);
    }
  }

  void handle_rpc(const httplib::Request& req, httplib::Response& res,
                  const httplib::ContentReader& reader) {
    std::string body;
    const bool read_ok = reader([&](const char* data, std::size_t n) {
      if (body.size() + n > kMaxRequestBytes) return false;
      body.append(data, n);
      return true;
    });
    if (!read_ok) {
      // Shorter than announced or broken off: nothing to answer to.
      answer_empty(res, 400);
      return;
    }
    if (std::string_view problem = json_depth_problem(body); !problem.empty()) {
      log()->error("JSON decode error: {}", problem);
      answer_json(req, res, 400, error_response(nullptr, "Invalid JSON: " + std::string(problem)));
      return;
    }
    Json request = Json::parse(body, nullptr, false);
    if (request.is_discarded()) {
      std::string what = json_error_description(body);
      log()->error("JSON decode error: {}", what);
      answer_json(req, res, 400, error_response(nullptr, "Invalid JSON: " + what));
      return;
    }
    std::string method = "?";
    if (request.is_object()) {
      if (auto it = request.find("method"); it != request.end() && it->is_string()) {
        method = it->get<std::string>();
      }
    }
    if (!is_heavy_method(method)) {
      answer_json(req, res, 200, handle_request(request));
      return;
    }
    // A heavy request waits for a slot; the others pass at once.
    heavy->acquire();
    struct Release {
      Slots& slots;
      ~Release() { slots.release(); }
    } release{*heavy};
    Json answer = handle_request(request);
    if (method == "generate" || method == "export") publish_outputs(answer);
    answer_json(req, res, 200, answer);
  }

  // A generation's workbook and report become downloadable under an opaque
  // id: the answer gains excel_url (and report_url), paths of GET /files/.
  void publish_outputs(Json& answer) {
    auto result = answer.find("result");
    if (result == answer.end() || !result->is_object()) return;
    auto publish = [&](const char* path_key, const char* url_key) {
      auto it = result->find(path_key);
      if (it == result->end() || !it->is_string() || it->get<std::string>().empty()) return;
      const std::string id = random_token().substr(0, 32);
      {
        std::lock_guard lock(outputs_mu);
        outputs[id] = fs::path(it->get<std::string>());
        output_order.push_back(id);
        while (output_order.size() > kMaxPublishedOutputs) {
          outputs.erase(output_order.front());
          output_order.pop_front();
        }
      }
      (*result)[url_key] = std::string(kOutputPrefix) + id;
    };
    publish("excel_path", "excel_url");
    publish("report_path", "report_url");
  }

  void serve_output(const httplib::Request& req, httplib::Response& res,
                    std::string_view id) const {
    fs::path file;
    {
      std::lock_guard lock(outputs_mu);
      auto it = outputs.find(std::string(id));
      if (it != outputs.end()) file = it->second;
    }
    if (file.empty()) {
      answer_json(req, res, 404, Json{{"error", "No such output of this service"}});
      return;
    }
    std::string bytes;
    try {
      bytes = read_file_bytes(file, kMaxOutputBytes);
    } catch (const std::exception& e) {
      log()->warn("Cannot serve {}: {}", file.string(), e.what());
      answer_json(req, res, 410, Json{{"error", "The file is no longer there: " + file.string()}});
      return;
    }
    const std::string name = file.filename().string();
    const bool workbook = to_lower_ascii(file.extension().string()) == ".xlsx";
    res.status = 200;
    res.set_content(std::move(bytes),
                    workbook ? "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"
                             : "text/markdown; charset=utf-8");
    res.set_header("Content-Disposition", content_disposition(name));
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-store");
    add_cors(req, res, origin_allowed(req));
  }

  // attachment; an ASCII stand-in name and the UTF-8 name percent-encoded.
  static std::string content_disposition(const std::string& name) {
    std::string ascii;
    std::string encoded;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : name) {
      const bool plain = std::isalnum(c) || c == '.' || c == '-' || c == '_';
      ascii += plain ? static_cast<char>(c) : '_';
      if (plain) {
        encoded += static_cast<char>(c);
      } else {
        encoded += '%';
        encoded += kHex[c >> 4];
        encoded += kHex[c & 15];
      }
    }
    return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
  }

  struct UploadProgress {
    bool saw_file_field = false;
    bool writing = false;
    std::string client_name;
    std::string stored_name;
    fs::path temp_path;
    int fd = -1;
    // A refusal decided inside the reader callbacks.
    int refuse_status = 0;
    std::string refuse_message;
    ~UploadProgress() {
      if (fd >= 0) ::close(fd);
      if (!temp_path.empty()) {
        std::error_code ec;
        fs::remove(temp_path, ec);
      }
    }
  };

  void handle_upload(const httplib::Request& req, httplib::Response& res,
                     const httplib::ContentReader& reader) {
    const fs::path dir = options.upload_dir.empty() ? default_upload_dir() : options.upload_dir;
    UploadProgress up;
    auto fail = [&](int status, const std::string& message) {
      up.refuse_status = status;
      up.refuse_message = message;
      return false;
    };
    static std::atomic<unsigned> counter{0};

    auto on_part = [&](const httplib::MultipartFormData& part) {
      up.writing = false;
      if (part.name != "file" || up.saw_file_field) return true;  // ignored field
      up.saw_file_field = true;
      if (part.filename.empty()) return fail(400, "No file uploaded");
      std::optional<std::string> name = upload_file_name(part.filename);
      if (!name) {
        log()->warn("Upload refused: invalid file name '{}'", sanitize_utf8(part.filename));
        return fail(400, "Invalid file name");
      }
      // The client's name is kept for display only: the file is stored
      // under a name of the service's own, so uploads of the same name never
      // replace each other and nothing of the client's name reaches a path
      // but a checked extension (which the readers go by).
      up.client_name = *name;
      up.stored_name = random_token().substr(0, kUploadIdChars) + upload_extension(*name);
      try {
        ensure_private_dir(dir);
      } catch (const std::exception& e) {
        return fail(500, e.what());
      }
      // Written beside the target and renamed over it at the end, so an
      // existing file (or a planted link) is replaced, never written through.
      up.temp_path = dir / (".upload-" + std::to_string(getpid()) + "-" +
                            std::to_string(counter.fetch_add(1)) + ".part");
      up.fd =
          ::open(up.temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (up.fd < 0) {
        std::string why = std::strerror(errno);
        up.temp_path.clear();
        return fail(500, "Cannot create a file in " + dir.string() + ": " + why);
      }
      up.writing = true;
      return true;
    };
    auto on_data = [&](const char* data, std::size_t n) {
      if (!up.writing) return true;
      while (n > 0) {
        ssize_t w = ::write(up.fd, data, n);
        if (w < 0) {
          if (errno == EINTR) continue;
          return fail(500, std::string("Write failed: ") + std::strerror(errno));
        }
        data += w;
        n -= static_cast<std::size_t>(w);
      }
      return true;
    };

    const bool read_ok = req.is_multipart_form_data() && reader(on_part, on_data);
    auto upload_failed = [&](const std::string& what) {
      log()->error("Upload failed: {}", what);
      answer_json(req, res, 500, Json{{"error", what}});
    };
    if (up.refuse_status == 500) return upload_failed(up.refuse_message);
    if (up.refuse_status != 0) {
      answer_json(req, res, up.refuse_status, Json{{"error", up.refuse_message}});
      return;
    }
    // What the client sent wrong is a client error: a body the form reader
    // cannot split (a file name with a line break ends a header early), or a
    // form without the field.
    if (!read_ok) {
      answer_json(req, res, 400, Json{{"error", "Malformed multipart/form-data body"}});
      return;
    }
    if (!up.saw_file_field) {
      answer_json(req, res, 400, Json{{"error", "No 'file' field in the form"}});
      return;
    }

    const fs::path target = dir / up.stored_name;
    if (::close(std::exchange(up.fd, -1)) != 0) {
      return upload_failed(std::string("Write failed: ") + std::strerror(errno));
    }
    std::error_code ec;
    fs::rename(up.temp_path, target, ec);
    if (ec) return upload_failed("Cannot store " + target.string() + ": " + ec.message());
    up.temp_path.clear();
    log()->info("File uploaded: {} (sent as '{}')", target.string(), up.client_name);
    // Every upload has a name of its own, so the folder is swept instead:
    // what was stored longer ago than kUploadLifetime goes.
    remove_stale_uploads(dir, fs::file_time_type::clock::now() - kUploadLifetime);
    answer_json(req, res, 200, Json{{"path", target.string()}, {"filename", up.client_name}});
  }

  void configure() {
    svr.set_keep_alive_max_count(1);
    svr.set_keep_alive_timeout(kHttpReadTimeoutSeconds);
    svr.set_read_timeout(kHttpReadTimeoutSeconds, 0);
    svr.set_write_timeout(kHttpWriteTimeoutSeconds, 0);
    svr.set_payload_max_length(std::max(kMaxRequestBytes, options.max_upload_bytes));
    // The library's default adds SO_REUSEPORT, which lets a second server
    // share a taken port silently; address reuse alone still allows an
    // immediate restart on a port a previous instance has just left.
    svr.set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      return pre_route(req, res);
    });
    // A client waiting for "100 Continue" gets the refusal instead, before it
    // sends a body that would not be read.
    svr.set_expect_100_continue_handler([this](const httplib::Request& req,
                                               httplib::Response& res) {
      return pre_route(req, res) == httplib::Server::HandlerResponse::Handled ? res.status : 100;
    });
    svr.Post(R"([\s\S]*)",
             [this](const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader& reader) { handle_body(req, res, reader); });
    svr.set_exception_handler([](const httplib::Request& req, httplib::Response& res,
                                 std::exception_ptr ep) {
      std::string what = "unknown failure";
      try {
        if (ep) std::rethrow_exception(ep);
      } catch (const std::exception& e) {
        what = e.what();
      } catch (...) {
      }
      log()->error("{} {} failed: {}", req.method, req.target, what);
      res.status = 500;
      res.set_content(dump_line(Json{{"error", "Internal server error"}}), std::string(kJsonType));
    });
    svr.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      log()->debug("\"{} {} {}\" {}", req.method, req.target, req.version, res.status);
    });
  }
};

HttpServer::HttpServer(HttpServerOptions options)
    : state_(std::make_shared<HttpServerState>(std::move(options))) {
  HttpServerState& s = *state_;
  if (!s.options.load_page) s.options.load_page = load_web_ui_html;
  if (s.options.instance_id.empty()) s.options.instance_id = random_token().substr(0, 32);
  std::size_t slots = s.options.heavy_slots;
  if (slots == 0) slots = std::max(1u, std::thread::hardware_concurrency());
  s.heavy = std::make_unique<Slots>(slots);
  try {
    s.page = s.options.load_page();
    log()->info("Web UI loaded ({} bytes)", s.page->size());
  } catch (const std::exception& e) {
    log()->error("Failed to load Web UI: {}", e.what());
  }
  s.set_allowed_hosts(s.options.port);
  s.configure();
  // Each connection thread holds the state, so the server object outlives
  // connections still draining after a bounded shutdown. The library takes
  // ownership of the returned queue.
  std::weak_ptr<HttpServerState> weak = state_;
  s.svr.new_task_queue = [weak]() -> httplib::TaskQueue* {
    std::shared_ptr<HttpServerState> keep = weak.lock();
    auto core = keep ? keep->pool : std::make_shared<PoolCore>();
    const std::size_t workers = keep ? keep->options.workers : kHttpWorkers;
    const std::size_t queued = keep ? keep->options.max_queued : kHttpMaxQueued;
    return std::make_unique<BoundedPool>(keep, core, workers, queued).release();
  };
}

HttpServer::~HttpServer() {
  stop();
  const HttpServerState& s = *state_;
  if (!s.options.run_file.empty() && s.bound_port != 0) {
    // Only this instance's own record: a later start may have replaced it.
    if (auto info = read_run_file(s.options.run_file);
        info && info->instance_id == s.options.instance_id) {
      std::error_code ec;
      fs::remove(s.options.run_file, ec);
    }
  }
}

const std::string& HttpServer::instance_id() const {
  return state_->options.instance_id;
}

int HttpServer::bind() {
  HttpServerState& s = *state_;
  const std::string& host = s.options.host;
  const int first = s.options.port;
  int bound = -1;
  std::error_code last_error;
  if (first == 0) {
    bound = s.svr.bind_to_any_port(host);
    if (bound < 0) last_error = diagnose_bind(host, 0);
  } else {
    for (int attempt = 0; attempt < kHttpBindAttempts; ++attempt) {
      const int port = first + attempt;
      if (s.svr.bind_to_port(host, port)) {
        bound = port;
        break;
      }
      last_error = diagnose_bind(host, port);
      if (attempt + 1 < kHttpBindAttempts) {
        log()->warn("Port {} in use ({}), trying port {}", port, last_error.message(), port + 1);
      }
    }
  }
  if (bound < 0) {
    const int last = first == 0 ? 0 : first + kHttpBindAttempts - 1;
    log()->error("All ports {}-{} in use, cannot start server", first, last);
    throw std::system_error(last_error, "Cannot bind " + host + " port " + std::to_string(last));
  }
  s.svr.widen_backlog(kListenBacklog);
  s.bound_port = bound;
  s.set_allowed_hosts(bound);
  if (!s.options.run_file.empty()) {
    try {
      write_run_file(s.options.run_file, {bound, s.options.token, s.options.instance_id});
    } catch (const std::exception& e) {
      log()->warn("Cannot write the run file: {}", e.what());
    }
  }
  const std::string base = "http://" + url_host(host) + ":" + std::to_string(bound);
  log()->info("Ondrava Web UI: {}/", base);
  log()->info("HTTP JSON-RPC server listening on {}/rpc", base);
  log()->info("Health check: {}/health", base);
  if (!is_wildcard_host(host) && host != "127.0.0.1" && host != "localhost" && host != "::1") {
    log()->warn("Serving on {}: anyone who can reach it may read and write this user's files",
                host);
  }
  return bound;
}

void HttpServer::serve() {
  HttpServerState& s = *state_;
  {
    std::lock_guard lock(s.run_mu);
    if (s.stop_requested) return;
    s.serving = true;
  }
  s.svr.listen_after_bind();
  std::lock_guard lock(s.run_mu);
  s.serving = false;
}

void HttpServer::stop() {
  HttpServerState& s = *state_;
  {
    std::lock_guard lock(s.run_mu);
    s.stop_requested = true;
    if (!s.serving) {
      // Not serving (yet): a later serve() returns at once, so a bound
      // socket would never be used.
      s.svr.release_unused_socket();
      return;
    }
  }
  // serve() has begun; the library ignores stop() until its loop runs.
  while (!s.svr.is_running()) {
    {
      std::lock_guard lock(s.run_mu);
      if (!s.serving) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  s.svr.stop();
}

int HttpServer::port() const {
  return state_->bound_port;
}

std::string HttpServer::handle_raw_request(std::string_view bytes) {
  MemoryStream stream(bytes);
  bool closed = false;
  state_->svr.process_request(stream, true, closed, [](httplib::Request&) {});
  return stream.take();
}

void serve_http(const std::string& host, int port, bool require_token) {
  std::string token;
  if (require_token) {
    const char* given = std::getenv("ONDRAVA_TOKEN");
    token = given && *given ? std::string(given) : random_token();
  } else {
    log()->warn("Serving without a token: any local program can drive this service");
  }
  HttpServerOptions options;
  options.host = host;
  options.port = port;
  options.run_file = default_run_file();
  options.token = token;
  HttpServer server(std::move(options));
  const int bound = server.bind();
  // The address with the token goes to the person who started the service,
  // never to the log file.
  std::string address = "http://" + url_host(is_wildcard_host(host) ? "127.0.0.1" : host) + ":" +
                        std::to_string(bound) + "/";
  if (!token.empty()) address += "#token=" + token;
  std::cerr << "Open the page at: " << address << std::endl;
  std::optional<SignalWatcher> watcher;
  if (on_main_thread()) watcher.emplace(server);
  server.serve();
}

}  // namespace ondrava
