// Load client for the HTTP transport: holds `concurrency` connections busy
// with one request each, back to back, for a number of seconds (or sends a
// fixed number of requests), and prints requests per second and latency
// percentiles. Every answer must carry the expected status and, for /rpc, a
// response without an `error` member; anything else counts as a failure.
//
//   http_load_bench --port P --path /health --concurrency 64 --seconds 30
//   http_load_bench --port P --rpc '{"id":1,"method":"ping"}' --concurrency 64 --seconds 30
//   http_load_bench --port P --rpc-file generate.json --concurrency 8 --requests 8
//
// Exit status 1 when any request failed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int port = 8765;
  std::string path = "/health";
  std::string body;   // non-empty: POST /rpc with this body
  std::string token;  // sent as "Authorization: Bearer <token>" when not empty
  int concurrency = 64;
  double seconds = 30;
  long requests = 0;  // > 0: this many requests in total instead of a duration
};

struct Outcome {
  bool ok = false;
  std::string why;
};

Outcome one_request(const Options& o, const std::string& wire) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return {false, "socket"};
  timeval tv{600, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(o.port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return {false, "connect"};
  }
  std::size_t sent = 0;
  while (sent < wire.size()) {
    ssize_t n = ::send(fd, wire.data() + sent, wire.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      ::close(fd);
      return {false, "send"};
    }
    sent += static_cast<std::size_t>(n);
  }
  std::string answer;
  char buf[65536];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (answer.rfind("HTTP/1.1 200 ", 0) != 0) return {false, answer.substr(0, 40)};
  if (!o.body.empty()) {
    std::size_t start = answer.find("\r\n\r\n");
    if (start == std::string::npos || answer.find("\"error\":", start) != std::string::npos) {
      return {false, answer.substr(start == std::string::npos ? 0 : start + 4, 300)};
    }
  }
  return {true, {}};
}

double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  std::size_t i =
      static_cast<std::size_t>(p / 100.0 * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(i, sorted.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i], v = argv[i + 1];
    if (a == "--port")
      o.port = std::atoi(v.c_str());
    else if (a == "--path")
      o.path = v;
    else if (a == "--rpc")
      o.body = v;
    else if (a == "--rpc-file") {
      std::ifstream in(v, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      o.body = ss.str();
    } else if (a == "--concurrency")
      o.concurrency = std::atoi(v.c_str());
    else if (a == "--seconds")
      o.seconds = std::atof(v.c_str());
    else if (a == "--requests")
      o.requests = std::atol(v.c_str());
    else if (a == "--token")
      o.token = v;
    else {
      std::cerr << "unknown option " << a << "\n";
      return 2;
    }
  }
  const std::string host = "Host: 127.0.0.1:" + std::to_string(o.port) + "\r\n";
  const std::string auth =
      o.token.empty() ? std::string() : "Authorization: Bearer " + o.token + "\r\n";
  const std::string wire = o.body.empty()
                               ? "GET " + o.path + " HTTP/1.1\r\n" + host + "\r\n"
                               : "POST /rpc HTTP/1.1\r\n" + host + auth +
                                     "Content-Type: application/json\r\nContent-Length: " +
                                     std::to_string(o.body.size()) + "\r\n\r\n" + o.body;

  std::mutex mu;
  std::vector<double> latencies_ms;
  std::vector<std::string> failures;
  std::atomic<long> issued{0};
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::duration<double>(o.seconds);
  std::vector<std::thread> workers;
  for (int w = 0; w < o.concurrency; ++w) {
    workers.emplace_back([&] {
      std::vector<double> mine;
      std::vector<std::string> bad;
      for (;;) {
        if (o.requests > 0) {
          if (issued.fetch_add(1) >= o.requests) break;
        } else if (Clock::now() >= deadline) {
          break;
        }
        auto t0 = Clock::now();
        Outcome r = one_request(o, wire);
        mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (!r.ok) bad.push_back(r.why);
      }
      std::lock_guard lock(mu);
      latencies_ms.insert(latencies_ms.end(), mine.begin(), mine.end());
      failures.insert(failures.end(), bad.begin(), bad.end());
    });
  }
  for (std::thread& t : workers) t.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::sort(latencies_ms.begin(), latencies_ms.end());

  const std::string what = o.body.empty() ? "GET " + o.path : "POST /rpc " + o.body.substr(0, 40);
  std::printf("%s  concurrency %d\n", what.c_str(), o.concurrency);
  std::printf("  requests %zu in %.1f s = %.0f req/s, failed %zu\n", latencies_ms.size(), elapsed,
              static_cast<double>(latencies_ms.size()) / elapsed, failures.size());
  std::printf("  latency ms: p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n",
              percentile(latencies_ms, 50), percentile(latencies_ms, 90),
              percentile(latencies_ms, 99), latencies_ms.empty() ? 0.0 : latencies_ms.back());
  for (std::size_t i = 0; i < std::min<std::size_t>(failures.size(), 5); ++i) {
    std::printf("  failure: %s\n", failures[i].c_str());
  }
  return failures.empty() ? 0 : 1;
}
