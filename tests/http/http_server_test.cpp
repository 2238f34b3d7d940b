#include "engine/http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "http_test_support.h"

namespace ondrava {
namespace {

using testing::HttpAnswer;
using testing::RunningServer;
using testing::TempDir;

constexpr const char* kPage = "<!doctype html><html><body>Ondrava \xe2\x9c\x93</body></html>";
constexpr const char* kFallback =
    "<html><body><h1>Ondrava</h1><p>Web UI failed to load. Check server logs.</p><p>JSON-RPC "
    "endpoint is available at <a href='/health'>/health</a></p></body></html>";

void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

HttpServerOptions page_options(std::vector<std::filesystem::path> guide_dirs = {}) {
  HttpServerOptions o;
  o.load_page = [] { return std::string(kPage); };
  o.guide_dirs = std::move(guide_dirs);
  return o;
}

bool has_cors(const HttpAnswer& a) {
  return a.header("access-control-allow-methods") == "GET, POST, OPTIONS" &&
         a.header("access-control-allow-headers") == "Content-Type, Authorization";
}

// ---- routes -------------------------------------------------------------------

TEST(HttpRoutes, EveryRouteOfTheTable) {
  TempDir guides("routes");
  write_file(guides.path() / "input_format_guide_en.html", "<p>english</p>");
  write_file(guides.path() / "input_format_guide_ja.html", "<p>日本語</p>");
  write_file(guides.path() / "input_format_guide.html", "<p>index</p>");
  HttpServerOptions options = page_options({guides.path()});
  options.instance_id = "instance-1";
  RunningServer server(options);

  struct Case {
    std::string method;
    std::string target;
    int status;
    std::string body;  // "*" = not checked
    std::string content_type;
    bool cors;
  };
  const std::string json = "application/json; charset=utf-8";
  const std::string html = "text/html; charset=utf-8";
  const std::string health = R"({"status":"ok","version":"0.1.0","instance":"instance-1"})";
  const Case cases[] = {
      {"GET", "/health", 200, health, json, true},
      {"GET", "/health?x=1", 200, health, json, true},
      {"GET", "/health#frag?x", 200, health, json, true},
      {"GET", "/", 200, kPage, html, true},
      {"GET", "/index.html", 200, kPage, html, true},
      {"GET", "/index.html#top", 200, kPage, html, true},
      {"GET", "/?lang=ja", 200, kPage, html, true},
      {"GET", "/docs/input_format_guide_en.html", 200, "<p>english</p>", html, true},
      {"GET", "/docs/input_format_guide_ja.html", 200, "<p>日本語</p>", html, true},
      {"GET", "/docs/input_format_guide.html?v=2", 200, "<p>index</p>", html, true},
      {"GET", "/docs/input_format_guide_fr.html", 404, "", "", false},
      {"GET", "/docs/../docs/input_format_guide_en.html", 404, "", "", false},
      {"GET", "/Health", 404, "", "", false},
      {"GET", "/health/", 404, "", "", false},
      {"GET", "/%68ealth", 404, "", "", false},
      {"GET", "/rpc", 404, "", "", false},
      {"POST", "/rpcx", 404, "", "", false},
      {"POST", "/health", 404, "", "", false},
      {"POST", "/", 404, "", "", false},
      {"OPTIONS", "/anything/at/all", 200, "", "", true},
      {"OPTIONS", "*", 200, "", "", true},
      {"PUT", "/rpc", 501, "", "", false},
      {"DELETE", "/health", 501, "", "", false},
      {"PATCH", "/", 501, "", "", false},
      {"HEAD", "/health", 501, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    std::string body = c.method == "POST" ? "{}" : "";
    HttpAnswer a = server.send(testing::request(c.method, c.target, server.port(), body));
    EXPECT_EQ(a.status, c.status);
    if (c.body != "*") {
      EXPECT_EQ(a.body, c.body);
    }
    if (!c.content_type.empty()) {
      EXPECT_EQ(a.header("content-type"), c.content_type);
    }
    EXPECT_EQ(has_cors(a), c.cors);
    // Never a wildcard: any page the user visits could otherwise drive the service.
    EXPECT_FALSE(a.has("access-control-allow-origin"));
  }
}

TEST(HttpRoutes, MissingPageServesTheFallbackAndEverythingElseWorks) {
  HttpServerOptions o;
  o.load_page = []() -> std::string { throw std::runtime_error("no page"); };
  testing::LogCapture logs("engine.http_server");
  RunningServer server(std::move(o));
  EXPECT_TRUE(logs.contains("Failed to load Web UI: no page"));
  for (const char* target : {"/", "/index.html"}) {
    HttpAnswer a = server.get(target);
    EXPECT_EQ(a.status, 500);
    EXPECT_EQ(a.body, kFallback);
    EXPECT_EQ(a.header("content-type"), "text/html; charset=utf-8");
    EXPECT_FALSE(has_cors(a));
  }
  EXPECT_EQ(server.get("/health").status, 200);
  EXPECT_EQ(server.post("/rpc", R"({"method":"ping"})").status, 200);
}

TEST(HttpRoutes, PageLoadIsLoggedWithItsUtf8Size) {
  testing::LogCapture logs("engine.http_server");
  RunningServer server(page_options());
  EXPECT_TRUE(
      logs.contains("Web UI loaded (" + std::to_string(std::string(kPage).size()) + " bytes)"));
}

TEST(HttpGuides, FirstReadablePlaceWinsAndUnreadableFilesAreSkipped) {
  TempDir first("guides-first");
  TempDir second("guides-second");
  write_file(first.path() / "input_format_guide_ja.html", "bad \xff\xfe utf-8");
  write_file(second.path() / "input_format_guide_ja.html", "<p>second</p>");
  write_file(first.path() / "input_format_guide_en.html", "<p>first</p>");
  write_file(second.path() / "input_format_guide_en.html", "<p>second</p>");
  testing::LogCapture logs("engine.http_server");
  RunningServer server(page_options({first.path(), second.path()}));

  EXPECT_EQ(server.get("/docs/input_format_guide_en.html").body, "<p>first</p>");
  HttpAnswer ja = server.get("/docs/input_format_guide_ja.html");
  EXPECT_EQ(ja.status, 200);
  EXPECT_EQ(ja.body, "<p>second</p>");
  bool logged = false;
  for (const std::string& l : logs.lines()) {
    logged |= l.starts_with("Failed to read " +
                            (first.path() / "input_format_guide_ja.html").string() + ": ");
  }
  EXPECT_TRUE(logged);

  HttpAnswer missing = server.get("/docs/input_format_guide.html");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "Format guide not found");
  EXPECT_EQ(missing.header("content-type"), "text/plain");
  EXPECT_FALSE(has_cors(missing));
}

TEST(HttpGuides, TheShippedGuidesAreServedFromTheDataFolder) {
  RunningServer server;  // default places: the data folder, then the checkout
  for (const char* name :
       {"input_format_guide_en.html", "input_format_guide_ja.html", "input_format_guide.html"}) {
    SCOPED_TRACE(name);
    HttpAnswer a = server.get(std::string("/docs/") + name);
    ASSERT_EQ(a.status, 200);
    EXPECT_NE(a.body.find("</html>"), std::string::npos);
  }
}

// ---- /rpc -----------------------------------------------------------------------

TEST(HttpRpc, RequestsReachTheDispatcher) {
  RunningServer server(page_options());
  HttpAnswer ping =
      server.post("/rpc", R"({"id": 7, "method": "ping"})", {"Content-Type: application/json"});
  EXPECT_EQ(ping.status, 200);
  EXPECT_EQ(ping.body, R"({"id":7,"result":{"status":"ok","version":"0.1.0"}})");
  EXPECT_EQ(ping.header("content-type"), "application/json; charset=utf-8");
  EXPECT_TRUE(has_cors(ping));

  // Error responses of the dispatcher are still 200: the outcome is in the JSON.
  HttpAnswer unknown = server.post("/rpc", R"({"id": "x", "method": "nope"})");
  EXPECT_EQ(unknown.status, 200);
  EXPECT_EQ(unknown.json()["error"]["code"], -32601);
  EXPECT_EQ(unknown.json()["error"]["message"], "Unknown method: nope");

  // Not an object: answered, not fatal.
  HttpAnswer list = server.post("/rpc", "[1, 2]");
  EXPECT_EQ(list.status, 200);
  EXPECT_TRUE(list.json()["id"].is_null());
  EXPECT_TRUE(list.json().contains("error"));

  // curl -d sends form encoding; the body is still the request.
  HttpAnswer form = server.post("/rpc", R"({"id":1,"method":"ping"})",
                                {"Content-Type: application/x-www-form-urlencoded"});
  EXPECT_EQ(form.json()["result"]["status"], "ok");

  // Non-ASCII text travels as UTF-8 both ways.
  HttpAnswer utf8 = server.post("/rpc", R"({"id": "設計", "method": "ping"})");
  EXPECT_EQ(utf8.json()["id"], "設計");
  EXPECT_NE(utf8.body.find("設計"), std::string::npos);
}

TEST(HttpRpc, RefusedBodies) {
  RunningServer server(page_options());
  const int port = server.port();
  const std::string head = "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  struct Case {
    std::string name;
    std::string raw;
    int status;
    int code;
    std::string message;  // exact, or prefix when ending in "*"
  };
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const Case cases[] = {
      {"no Content-Length", head + "\r\n", 400, -32600, "Empty request body"},
      {"zero length", head + "Content-Length: 0\r\n\r\n", 400, -32600, "Empty request body"},
      {"too large, body never sent", head + "Content-Length: 10485761\r\n\r\n", 413, -32600,
       "Request body too large (10485761 bytes)"},
      {"not JSON", head + "Content-Length: 8\r\n\r\nnot json", 400, -32000, "Invalid JSON: *"},
      {"invalid UTF-8", head + "Content-Length: 14\r\n\r\n{\"id\": \"\xff\xfe\"}  ", 400, -32000,
       "Invalid JSON: *"},
      {"nested too deep", head + "Content-Length: 200000\r\n\r\n" + deep, 400, -32000,
       "Invalid JSON: nesting deeper than 512 levels"},
      {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 411, -32600,
       "Content-Length required"},
      {"compressed", head + "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd", 415, -32600,
       "Compressed request bodies are not accepted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpAnswer a = server.send(c.raw);
    ASSERT_EQ(a.status, c.status);
    Json r = a.json();
    EXPECT_TRUE(r["id"].is_null());
    EXPECT_EQ(r["error"]["code"], c.code);
    const std::string message = r["error"]["message"];
    if (c.message.ends_with("*")) {
      EXPECT_TRUE(message.starts_with(c.message.substr(0, c.message.size() - 1))) << message;
    } else {
      EXPECT_EQ(message, c.message);
    }
  }
}

TEST(HttpRpc, TheLargestAllowedBodyIsRead) {
  RunningServer server(page_options());
  std::string body = R"({"id":1,"method":"ping"})";
  body.resize(kMaxRequestBytes, ' ');
  HttpAnswer a = server.post("/rpc", body);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.json()["result"]["status"], "ok");
}

TEST(HttpRpc, TooLargeIsRefusedBeforeTheClientSendsTheBody) {
  RunningServer server(page_options());
  // A client that waits for "100 Continue" gets the refusal instead.
  HttpAnswer a =
      server.send("POST /rpc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                  "\r\nExpect: 100-continue\r\nContent-Length: 20000000\r\n\r\n");
  EXPECT_EQ(a.status, 413);
  EXPECT_EQ(a.json()["error"]["message"], "Request body too large (20000000 bytes)");
}

TEST(HttpRpc, ConcurrentRequestsAreAllAnswered) {
  RunningServer server(page_options());
  std::atomic<int> ok{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 16; ++t) {
    clients.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        int id = t * 100 + i;
        HttpAnswer a =
            server.post("/rpc", R"({"id":)" + std::to_string(id) + R"(,"method":"status"})");
        if (a.status == 200 && a.json()["id"] == id) ++ok;
      }
    });
  }
  for (std::thread& c : clients) c.join();
  EXPECT_EQ(ok.load(), 80);
}

// ---- safety: Host, Origin, malformed HTTP -----------------------------------------

TEST(HttpSafety, HostHeaderMustNameThisServiceOnLoopback) {
  RunningServer server(page_options());
  const std::string p = std::to_string(server.port());
  const std::string other = std::to_string(server.port() + 1);
  struct Case {
    std::string host_line;  // empty: no Host header at all
    int status;
  };
  const Case cases[] = {
      {"Host: 127.0.0.1:" + p, 200},
      {"Host: localhost:" + p, 200},
      {"Host: LocalHost:" + p, 200},
      {"Host: [::1]:" + p, 200},
      {"", 200},
      {"Host: evil.example:" + p, 403},
      {"Host: 127.0.0.1.evil.example:" + p, 403},
      {"Host: 127.0.0.1:" + other, 403},
      {"Host: 127.0.0.1", 403},
      {"Host: localhost:" + p + "\r\nHost: evil.example:" + p, 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host_line);
    std::string headers = c.host_line.empty() ? "" : c.host_line + "\r\n";
    for (const std::string& target : {std::string("/health"), std::string("/")}) {
      HttpAnswer a = server.send("GET " + target + " HTTP/1.1\r\n" + headers + "\r\n");
      EXPECT_EQ(a.status, c.status) << target;
    }
    HttpAnswer rpc = server.send("POST /rpc HTTP/1.1\r\n" + headers +
                                 "Content-Length: 17\r\n\r\n{\"method\":\"ping\"}");
    EXPECT_EQ(rpc.status, c.status);
  }
}

TEST(HttpSafety, OnlyTheServicesOwnOriginMayPost) {
  // A refused request must not run: opening a file would start a program.
  ServiceHooks saved = service_hooks();
  std::atomic<int> opened{0};
  service_hooks().open_with_default_app = [&](const std::string&) { ++opened; };
  {
    RunningServer server(page_options());
    const std::string p = std::to_string(server.port());
    const std::string body =
        Json{{"id", 1},
             {"method", "open_file"},
             {"params", {{"path", std::string(ONDRAVA_SOURCE_DIR) + "/CMakeLists.txt"}}}}
            .dump();
    struct Case {
      std::string origin;  // empty: no Origin header
      bool allowed;
    };
    const Case cases[] = {
        {"", true},
        {"http://127.0.0.1:" + p, true},
        {"http://localhost:" + p, true},
        {"http://evil.example", false},
        {"http://evil.example:" + p, false},
        {"http://127.0.0.1:" + std::to_string(server.port() + 1), false},
        {"https://127.0.0.1:" + p, false},
        {"null", false},
    };
    int expected_opens = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.origin);
      std::vector<std::string> headers{"Content-Type: application/json"};
      if (!c.origin.empty()) headers.push_back("Origin: " + c.origin);
      HttpAnswer a = server.post("/rpc", body, headers);
      if (c.allowed) {
        ++expected_opens;
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.json()["result"]["status"], "ok");
        // The own origin is named back; nothing else ever is.
        EXPECT_EQ(a.header("access-control-allow-origin"), c.origin);
      } else {
        EXPECT_EQ(a.status, 403);
        EXPECT_EQ(a.json()["error"]["message"], "Origin not allowed: " + c.origin);
        EXPECT_FALSE(a.has("access-control-allow-origin"));
      }
      EXPECT_EQ(opened.load(), expected_opens);

      // A preflight from a foreign page finds no permission.
      HttpAnswer pre = server.send(
          testing::request("OPTIONS", "/rpc", server.port(), "",
                           c.origin.empty() ? std::vector<std::string>{}
                                            : std::vector<std::string>{"Origin: " + c.origin}));
      EXPECT_EQ(pre.status, 200);
      EXPECT_EQ(pre.header("access-control-allow-origin"), c.allowed ? c.origin : "");
    }
  }
  service_hooks() = saved;
}

TEST(HttpSafety, MalformedRequestsCloseTheirConnectionOnly) {
  RunningServer server(page_options());
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  struct Case {
    std::string name;
    std::string raw;
  };
  const Case cases[] = {
      {"garbage", "HELLO THERE\r\n\r\n"},
      {"unknown method", "BREW /health HTTP/1.1\r\n" + host + "\r\n"},
      {"negative length", "POST /rpc HTTP/1.1\r\n" + host + "Content-Length: -5\r\n\r\n"},
      {"non-numeric length", "POST /rpc HTTP/1.1\r\n" + host + "Content-Length: 12abc\r\n\r\n"},
      {"huge length",
       "POST /rpc HTTP/1.1\r\n" + host + "Content-Length: 99999999999999999999999\r\n\r\n"},
      {"conflicting lengths",
       "POST /rpc HTTP/1.1\r\n" + host + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}"},
      {"bad length on GET", "GET /health HTTP/1.1\r\n" + host + "Content-Length: x\r\n\r\n"},
      {"binary", std::string("\x00\x01\x02\r\n\r\n", 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpAnswer a = server.send(c.raw);
    // Refused (4xx/5xx) or closed without an answer; never a success.
    EXPECT_TRUE(a.status == 0 || a.status >= 400) << a.status;
    EXPECT_EQ(server.get("/health").status, 200);
  }
}

TEST(HttpSafety, ShortBodiesAndSlowClientsDoNotHoldUpOthers) {
  RunningServer server(page_options());
  // Announces 100 bytes, sends 10 and hangs up.
  int short_body = testing::connect_loopback(server.port());
  testing::send_all(short_body,
                    "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                        "\r\nContent-Length: 100\r\n\r\n{\"id\": 1, ");
  ::shutdown(short_body, SHUT_WR);
  HttpAnswer cut = testing::parse_answer(testing::read_to_end(short_body));
  ::close(short_body);
  EXPECT_TRUE(cut.status == 0 || cut.status == 400) << cut.status;

  // Slow clients: half a request line, half the headers, half a body.
  std::vector<int> slow;
  for (const std::string& partial :
       {std::string("GET /hea"),
        "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n",
        "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
            "\r\nContent-Length: 50\r\n\r\n{\"id\""}) {
    int fd = testing::connect_loopback(server.port());
    testing::send_all(fd, partial);
    slow.push_back(fd);
  }
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(server.post("/rpc", R"({"id":1,"method":"ping"})").status, 200);
  }
  for (int fd : slow) ::close(fd);
}

// ---- request-reading rules ----------------------------------------------------------

TEST(HttpRules, RequestPathCutsQueryThenFragment) {
  const std::pair<std::string, std::string> cases[] = {
      {"/health", "/health"},
      {"/health?x=1", "/health"},
      {"/index.html#top", "/index.html"},
      {"/a#b?c", "/a"},
      {"/a?b#c", "/a"},
      {"", ""},
      {"?x", ""},
      {"/docs/x.html?#", "/docs/x.html"},
  };
  for (const auto& [target, path] : cases) EXPECT_EQ(request_path(target), path) << target;
}

TEST(HttpRules, ContentLengthIsAWholeNumberOnly) {
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {"0", 0},
      {"10485760", 10485760},
      {" 42 ", 42},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1e3", std::nullopt},
      {"12abc", std::nullopt},
      {"", std::nullopt},
      {"0x10", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_content_length(text), value) << text;
}

// ---- binding, fallback and stopping ---------------------------------------------------

// A listening socket that holds a port the way another program would,
// including SO_REUSEPORT, which must not let the server share the port.
class PortHolder {
 public:
  explicit PortHolder(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ =
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 4) == 0;
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~PortHolder() { ::close(fd_); }
  bool ok() const { return ok_; }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  bool ok_ = false;
};

// Three consecutive ports, the first held: the caller holds the rest as needed.
int find_port_run(std::unique_ptr<PortHolder>& first) {
  for (int tries = 0; tries < 50; ++tries) {
    first = std::make_unique<PortHolder>(0);
    int p = first->port();
    if (p + 2 > 65535) continue;
    PortHolder a(p + 1), b(p + 2);
    if (a.ok() && b.ok()) return p;
  }
  return 0;
}

TEST(HttpBind, FallsBackToTheNextPortWhenTaken) {
  std::unique_ptr<PortHolder> held;
  int p = find_port_run(held);
  ASSERT_NE(p, 0);
  testing::LogCapture logs("engine.http_server");
  HttpServerOptions o = page_options();
  o.port = p;
  HttpServer server(std::move(o));
  EXPECT_EQ(server.bind(), p + 1);
  EXPECT_EQ(server.port(), p + 1);
  EXPECT_TRUE(logs.contains("Port " + std::to_string(p) + " in use (" +
                            std::generic_category().message(EADDRINUSE) + "), trying port " +
                            std::to_string(p + 1)));
  EXPECT_TRUE(logs.contains("Ondrava Web UI: http://127.0.0.1:" + std::to_string(p + 1) + "/"));
  EXPECT_TRUE(logs.contains(
      "HTTP JSON-RPC server listening on http://127.0.0.1:" + std::to_string(p + 1) + "/rpc"));
  EXPECT_TRUE(logs.contains("Health check: http://127.0.0.1:" + std::to_string(p + 1) + "/health"));

  std::thread serving([&] { server.serve(); });
  // The Host check follows the port actually bound.
  EXPECT_EQ(testing::exchange(p + 1, testing::request("GET", "/health", p + 1)).status, 200);
  EXPECT_EQ(testing::exchange(p + 1, testing::request("GET", "/health", p)).status, 403);
  server.stop();
  serving.join();
}

TEST(HttpBind, AllThreePortsTakenRaisesTheBindError) {
  std::unique_ptr<PortHolder> held;
  int p = find_port_run(held);
  ASSERT_NE(p, 0);
  PortHolder second(p + 1), third(p + 2);
  ASSERT_TRUE(second.ok() && third.ok());
  testing::LogCapture logs("engine.http_server");
  HttpServerOptions o = page_options();
  o.port = p;
  HttpServer server(std::move(o));
  try {
    server.bind();
    FAIL() << "bind succeeded on a taken port";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::address_in_use);
  }
  EXPECT_TRUE(logs.contains("All ports " + std::to_string(p) + "-" + std::to_string(p + 2) +
                            " in use, cannot start server"));
  EXPECT_TRUE(logs.contains("Port " + std::to_string(p + 1) + " in use (" +
                            std::generic_category().message(EADDRINUSE) + "), trying port " +
                            std::to_string(p + 2)));
}

TEST(HttpBind, AnUnresolvableHostIsABindFailureToo) {
  HttpServerOptions o = page_options();
  o.host = "no-such-host.invalid";
  o.port = 1;
  HttpServer server(std::move(o));
  EXPECT_THROW(server.bind(), std::system_error);
}

TEST(HttpBind, APortLeftByAStoppedServerCanBeBoundAtOnce) {
  int port = 0;
  {
    RunningServer first(page_options());
    port = first.port();
    EXPECT_EQ(first.get("/health").status, 200);
  }
  HttpServerOptions o = page_options();
  o.port = port;
  HttpServer again(std::move(o));
  EXPECT_EQ(again.bind(), port);
}

TEST(HttpBind, StopBeforeServeMakesServeReturn) {
  HttpServerOptions o = page_options();
  o.port = 0;
  HttpServer server(std::move(o));
  int port = server.bind();
  server.stop();
  server.serve();  // returns at once
  // The unused listening socket was released.
  EXPECT_EQ(testing::connect_loopback(port), -1);
}

TEST(HttpRaw, OneRequestFromMemory) {
  HttpServer server(page_options());
  testing::HttpAnswer a = testing::parse_answer(
      server.handle_raw_request("GET /health HTTP/1.1\r\nHost: localhost:8765\r\n\r\n"));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.json()["version"], "0.1.0");
}

}  // namespace
}  // namespace ondrava
