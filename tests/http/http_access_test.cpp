// Who may drive the service (the token), what the page may be embedded in,
// the run file the desktop launcher reads, and the bounded worker pool.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "engine/http_server.h"
#include "http_test_support.h"

namespace ondrava {
namespace {

using testing::HttpAnswer;
using testing::RunningServer;
using testing::TempDir;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

HttpServerOptions token_options(const std::filesystem::path& guides = {}) {
  HttpServerOptions o;
  o.load_page = [] { return std::string("<html><body>page</body></html>"); };
  o.token = kToken;
  if (!guides.empty()) o.guide_dirs = {guides};
  return o;
}

TEST(HttpToken, RequestsThatActNeedTheTokenTheRestStayOpen) {
  TempDir dir("token");
  { std::ofstream(dir.path() / "input_format_guide_en.html") << "<html>guide</html>"; }
  RunningServer server(token_options(dir.path()));
  const std::string ping = R"({"id":1,"method":"ping"})";
  const std::string bearer = std::string("Authorization: Bearer ") + kToken;
  struct Case {
    std::string name;
    std::string method;
    std::string target;
    std::vector<std::string> headers;
    int status;
  };
  const Case cases[] = {
      {"rpc without a token", "POST", "/rpc", {}, 401},
      {"rpc with a wrong token", "POST", "/rpc", {"Authorization: Bearer nope"}, 401},
      {"rpc with a longer token", "POST", "/rpc", {bearer + "0"}, 401},
      {"rpc with the token as Basic",
       "POST",
       "/rpc",
       {std::string("Authorization: Basic ") + kToken},
       401},
      {"rpc with two Authorization headers", "POST", "/rpc", {bearer, bearer}, 401},
      {"rpc with the token", "POST", "/rpc", {bearer}, 200},
      {"rpc with the scheme in lower case",
       "POST",
       "/rpc",
       {std::string("Authorization: bearer ") + kToken},
       200},
      {"upload without a token",
       "POST",
       "/upload",
       {"Content-Type: multipart/form-data; boundary=x"},
       401},
      {"page", "GET", "/", {}, 200},
      {"page by name", "GET", "/index.html", {}, 200},
      {"health", "GET", "/health", {}, 200},
      {"format guide", "GET", "/docs/input_format_guide_en.html", {}, 200},
      {"preflight", "OPTIONS", "/rpc", {}, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = c.method == "POST" ? ping : std::string();
    HttpAnswer a =
        server.send(testing::request(c.method, c.target, server.port(), body, c.headers));
    EXPECT_EQ(a.status, c.status);
    if (c.status == 401) {
      EXPECT_EQ(a.header("www-authenticate"), "Bearer");
      EXPECT_NE(a.body.find("Missing or wrong token"), std::string::npos) << a.body;
      EXPECT_EQ(a.body.find(kToken), std::string::npos);
    }
  }
}

TEST(HttpToken, WithoutATokenEveryLocalRequestIsServed) {
  HttpServerOptions o = token_options();
  o.token.clear();
  RunningServer server(o);
  EXPECT_EQ(server.post("/rpc", R"({"id":1,"method":"ping"})").status, 200);
}

TEST(HttpToken, BearerComparison) {
  const struct {
    const char* header;
    const char* token;
    bool match;
  } cases[] = {
      {"Bearer abc", "abc", true},  {"bearer abc", "abc", true}, {"BEARER  abc ", "abc", true},
      {"Bearer abd", "abc", false}, {"Bearer ab", "abc", false}, {"Bearer abcd", "abc", false},
      {"Bearer", "abc", false},     {"", "abc", false},          {"abc", "abc", false},
      {"Basic abc", "abc", false},  {"anything", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bearer_token_matches(c.header, c.token), c.match) << c.header << " / " << c.token;
  }
  const std::string t = random_token();
  EXPECT_EQ(t.size(), 64u);
  EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(random_token(), t);
}

TEST(HttpPage, MayNotBeFramedNorLoadAnythingFromOutside) {
  RunningServer server(token_options());
  HttpAnswer a = server.get("/");
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.header("x-frame-options"), "DENY");
  const std::string policy = a.header("content-security-policy");
  EXPECT_EQ(policy.rfind("default-src 'none'; ", 0), 0u) << policy;
  EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
  EXPECT_NE(policy.find("connect-src 'self'"), std::string::npos) << policy;
  EXPECT_EQ(policy.find("http"), std::string::npos) << policy;
  EXPECT_EQ(policy.find('*'), std::string::npos) << policy;
  // A preflight may name the header that carries the token.
  HttpAnswer pre = server.send(testing::request("OPTIONS", "/rpc", server.port()));
  EXPECT_EQ(pre.header("access-control-allow-headers"), "Content-Type, Authorization");
}

TEST(HttpRunFile, RecordsPortTokenAndInstancePrivatelyAndGoesWithTheServer) {
  TempDir dir("runfile");
  const std::filesystem::path settings = dir.path() / "settings";
  const std::filesystem::path file = settings / "http_service.json";
  HttpServerOptions o = token_options();
  o.run_file = file;
  int port = 0;
  std::string instance;
  {
    RunningServer server(o);
    port = server.port();
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(settings.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::optional<HttpRunInfo> info = read_run_file(file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->port, port);
    EXPECT_EQ(info->token, kToken);
    EXPECT_EQ(info->instance_id.size(), 32u);
    instance = info->instance_id;
    // /health names the same instance, so a launcher can tell it from a stranger.
    EXPECT_EQ(server.get("/health").json()["instance"], instance);
  }
  EXPECT_FALSE(std::filesystem::exists(file));

  // A run file that names another instance is not this server's to remove.
  {
    RunningServer server(o);
    write_run_file(file, {1, "other", "someone-else"});
  }
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(read_run_file(file)->instance_id, "someone-else");
}

TEST(HttpPool, ConnectionsBeyondWorkersAndQueueAreAnswered503) {
  HttpServerOptions o = token_options();
  o.token.clear();
  o.workers = 2;
  o.max_queued = 1;
  RunningServer server(o);
  const std::string partial =
      "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  // Two connections hold both workers and a third waits in the queue, each
  // with half-sent headers.
  std::vector<int> held;
  for (int i = 0; i < 3; ++i) {
    int fd = testing::connect_loopback(server.port());
    ASSERT_GE(fd, 0);
    testing::send_all(fd, partial);
    held.push_back(fd);
  }
  HttpAnswer busy = server.get("/health");
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(busy.header("retry-after"), "5");
  EXPECT_EQ(busy.json()["error"], "Server busy: too many connections");
  // Finishing the waiting requests frees the pool for everyone.
  for (int fd : held) {
    testing::send_all(fd, "\r\n");
    EXPECT_EQ(testing::parse_answer(testing::read_to_end(fd)).status, 200);
    ::close(fd);
  }
  EXPECT_EQ(server.get("/health").status, 200);
}

}  // namespace
}  // namespace ondrava
