// A server on a free loopback port for the duration of a test, and a raw
// HTTP client that sends exactly the bytes a test gives it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <spdlog/sinks/base_sink.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/http_server.h"
#include "engine/logging.h"
#include "engine/server.h"

namespace ondrava::testing {

// A parsed answer. Header names are lower-cased.
struct HttpAnswer {
  int status = 0;  // 0: the connection closed without an answer
  std::multimap<std::string, std::string> headers;
  std::string body;

  bool has(const std::string& name) const { return headers.count(name) > 0; }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  Json json() const { return Json::parse(body); }
};

// Works only on a whole reply read up to connection close. The head ends at the first blank line,
// and everything after it is kept as the body, with no Content-Length or chunk decoding.
inline HttpAnswer parse_answer(const std::string& raw) {
  HttpAnswer a;
  std::size_t end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.", 0) != 0 || end == std::string::npos) return a;
  // The status is the number after the first space, so "HTTP/1.1 413 Payload Too Large" gives 413.
  // A reply without the "HTTP/1." prefix or without the blank line keeps status 0.
  a.status = std::atoi(raw.c_str() + raw.find(' ') + 1);
  // Header lines start after the status line. Each round takes one line up to its CRLF and stops
  // at the blank line at `end`.
  std::size_t pos = raw.find("\r\n") + 2;
  while (pos < end) {
    std::size_t eol = raw.find("\r\n", pos);
    std::string line = raw.substr(pos, eol - pos);
    std::size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The value is the text after the first colon with leading spaces dropped. Trailing spaces are
    // kept.
    std::size_t v = line.find_first_not_of(' ', colon + 1);
    a.headers.emplace(name, v == std::string::npos ? "" : line.substr(v));
    pos = eol + 2;
  }
  // end + 4 skips the CRLF CRLF that closes the head.
  a.body = raw.substr(end + 4);
  return a;
}

// Connects to 127.0.0.1:port; -1 on failure.
inline int connect_loopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // On refusal the descriptor is closed before returning -1, so callers have nothing to release.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  timeval tv{30, 0};  // a hung server fails the test instead of hanging it
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

inline void send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL stops a peer that already closed from raising SIGPIPE here. A short send
    // resumes from the first unsent byte.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    // On error or a closed peer the rest is dropped quietly. An answer the server sent early, such
    // as 413 before the body, is still read afterwards.
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

inline std::string read_to_end(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // Ends on close (0) or on any error, including the 30-second receive timeout, so a hung server
    // yields whatever arrived before it.
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Sends `bytes` and reads the answer until the server closes.
inline HttpAnswer exchange(int port, const std::string& bytes) {
  int fd = connect_loopback(port);
  // A refused connection gives an HttpAnswer with status 0 and an empty body.
  if (fd < 0) return {};
  send_all(fd, bytes);
  std::string raw = read_to_end(fd);
  ::close(fd);
  return parse_answer(raw);
}

// A well-formed request with Host and, for a body, Content-Length.
inline std::string request(const std::string& method, const std::string& target, int port,
                           const std::string& body = {},
                           const std::vector<std::string>& extra_headers = {}) {
  // Host carries the real test port. Extra headers follow one per line, so they must not end in
  // CRLF themselves.
  std::string r =
      method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  for (const std::string& h : extra_headers) r += h + "\r\n";
  // Content-Length is added only for a non-empty body, so an empty POST sends no such header.
  if (!body.empty()) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  r += "\r\n" + body;
  return r;
}

// Collects the records of one logger while alive.
class LogCapture {
 public:
  // Adds a sink beside the logger's existing ones, so records still reach their usual outputs
  // while being captured.
  explicit LogCapture(const std::string& logger) : logger_(get_logger(logger)) {
    sink_ = std::make_shared<Sink>();
    logger_->sinks().push_back(sink_);
  }
  ~LogCapture() {
    auto& sinks = logger_->sinks();
    // Removes only this capture's sink, so overlapping captures on one logger each keep their own.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(sink_->lines_mu);
    return sink_->lines;
  }
  bool contains(const std::string& text) const {
    // Compares whole message payloads exactly, not substrings. lines() returns a copy taken under
    // the lock, so the loop runs without holding it.
    for (const std::string& l : lines()) {
      if (l == text) return true;
    }
    return false;
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    mutable std::mutex lines_mu;
    std::vector<std::string> lines;
    // Stores only the message text, without level, time or logger name, which is what contains()
    // compares against.
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(lines_mu);
      lines.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}
  };
  Logger logger_;
  std::shared_ptr<Sink> sink_;
};

// An HttpServer bound to a free loopback port and serving on a thread.
class RunningServer {
 public:
  explicit RunningServer(HttpServerOptions options = {}) {
    // Process-wide, so the server writing to a test client that already closed its end does not
    // end the test process.
    signal(SIGPIPE, SIG_IGN);
    options.host = "127.0.0.1";
    // Port 0 lets the system choose a free port, so parallel test processes do not collide. bind()
    // returns the port actually chosen.
    options.port = 0;
    server_ = std::make_unique<HttpServer>(std::move(options));
    // Binding before the thread starts means connections are accepted as soon as the constructor
    // returns, with no wait for serve().
    port_ = server_->bind();
    thread_ = std::thread([this] { server_->serve(); });
  }
  ~RunningServer() {
    // stop() must come before join(), since serve() returns only once stopped.
    server_->stop();
    thread_.join();
  }
  int port() const { return port_; }
  static std::string instance_of(const RunningServer& s) { return s.server_->instance_id(); }
  HttpAnswer send(const std::string& bytes) const { return exchange(port_, bytes); }
  HttpAnswer get(const std::string& target) const { return send(request("GET", target, port_)); }
  HttpAnswer post(const std::string& target, const std::string& body,
                  const std::vector<std::string>& headers = {}) const {
    return send(request("POST", target, port_, body, headers));
  }

 private:
  std::unique_ptr<HttpServer> server_;
  int port_ = 0;
  std::thread thread_;
};

// A fresh folder under the test home, removed afterwards.
class TempDir {
 public:
  explicit TempDir(const std::string& name) {
    // Falls back to /tmp when HOME is unset. The process id in the name keeps concurrent test
    // processes apart.
    const char* home = std::getenv("HOME");
    path_ = std::filesystem::path(home ? home : "/tmp") /
            ("http-test-" + name + "-" + std::to_string(::getpid()));
    // Clears leftovers of an earlier run that had the same process id, so each test starts with an
    // empty folder.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace ondrava::testing
