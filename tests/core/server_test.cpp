#include "engine/server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <filesystem>
#include <sstream>

#include "engine/exceptions.h"

namespace ondrava {
namespace {

// Replaces the process-ending and program-starting effects for the test's lifetime.
class FakeHooks {
 public:
  FakeHooks() : saved_(service_hooks()) {
    service_hooks().schedule_exit = [this] { ++exits; };
    service_hooks().open_with_default_app = [this](const std::string& p) { opened.push_back(p); };
  }
  ~FakeHooks() { service_hooks() = saved_; }
  int exits = 0;
  std::vector<std::string> opened;

 private:
  ServiceHooks saved_;
};

Json call(const std::string& line) {
  return Json::parse(*handle_line(line));
}

TEST(Dispatcher, PingEchoesIdAndVersion) {
  Json r = call(R"({"id": 7, "method": "ping"})");
  EXPECT_EQ(r.dump(), R"({"id":7,"result":{"status":"ok","version":"0.1.0"}})");
  EXPECT_TRUE(call(R"({"method": "ping"})")["id"].is_null());
  EXPECT_EQ(call(R"({"id": "a-1", "method": "ping", "params": null})")["id"], "a-1");
}

TEST(Dispatcher, UnknownMethods) {
  struct Case {
    std::string request;
    std::string message;
  };
  const Case cases[] = {
      {R"({"id": 1})", "Unknown method: "},
      {R"({"id": 1, "method": "PING"})", "Unknown method: PING"},
      {R"({"id": 1, "method": "pong"})", "Unknown method: pong"},
  };
  for (const Case& c : cases) {
    Json r = call(c.request);
    EXPECT_EQ(r["error"]["code"], -32601) << c.request;
    EXPECT_EQ(r["error"]["message"], c.message);
    EXPECT_FALSE(r["error"].contains("detail"));
    EXPECT_FALSE(r["error"].contains("user_hint"));
  }
}

TEST(Dispatcher, MalformedRequestsAreAnsweredNotFatal) {
  struct Case {
    std::string line;
    int code;
    std::string message_prefix;
  };
  const Case cases[] = {
      {"not json", -32000, "Invalid JSON: "},
      {R"({"id": 1, "method": "ping")", -32000, "Invalid JSON: "},
      {"\"\xff\xfe\"", -32000, "Invalid JSON: "},
      // Fuzzer finding: an overflowing number made the second parse throw out_of_range.
      {"3E0361.", -32000, "Invalid JSON: "},
      {R"({"id": 1e999, "method": "ping"})", -32000, "Invalid JSON: "},
      {"[1, 2]", -32600, "Invalid request: expected a JSON object"},
      {"42", -32600, "Invalid request: expected a JSON object"},
      {R"({"id": 3, "method": 5})", -32600, "Invalid request: 'method' must be a string"},
      {R"({"id": 3, "method": "ping", "params": [1]})", -32000, "Invalid params"},
      {R"({"id": 3, "method": "open_file", "params": {"path": 12}})", -32000,
       "Parameter 'path' must be a string"},
  };
  for (const Case& c : cases) {
    Json r = call(c.line);
    ASSERT_TRUE(r.contains("error")) << c.line;
    EXPECT_EQ(r["error"]["code"], c.code) << c.line;
    EXPECT_EQ(r["error"]["message"].get<std::string>().rfind(c.message_prefix, 0), 0u)
        << c.line << " -> " << r.dump();
  }
}

TEST(Dispatcher, OpenFileChecksItsPathAndNeverUsesAShell) {
  FakeHooks hooks;
  Json blank = call(R"({"id": 1, "method": "open_file", "params": {"path": "   "}})");
  EXPECT_EQ(blank["error"]["code"], -32001);
  EXPECT_EQ(blank["error"]["message"], "path is required");
  EXPECT_EQ(blank["error"]["user_hint"], "Provide a file path to open");

  Json missing = call(R"({"id": 2, "method": "open_file", "params": {"path": "/no/such/file"}})");
  EXPECT_EQ(missing["error"]["code"], -32001);
  EXPECT_EQ(missing["error"]["message"], "File not found: /no/such/file");
  EXPECT_EQ(missing["error"]["user_hint"], "Check the file path");
  EXPECT_TRUE(missing["error"].contains("detail"));

  const std::string dir = std::filesystem::temp_directory_path().string();
  Json ok = call(R"({"id": 3, "method": "open_file", "params": {"path": " )" + dir + R"( "}})");
  EXPECT_EQ(ok["result"]["status"], "ok");
  EXPECT_EQ(ok["result"]["path"], dir);
  ASSERT_EQ(hooks.opened.size(), 1u);
  EXPECT_EQ(hooks.opened[0], dir);
}

TEST(Dispatcher, OpenFileOpensOnlyExistingFilesAndFoldersByAbsolutePath) {
  FakeHooks hooks;
  const struct {
    const char* path;
    const char* message;
  } refused[] = {
      {"--help", "File not found: --help"},
      {"https://example.com/x.xlsx", "Not a file path: https://example.com/x.xlsx"},
      {"file:///etc/passwd", "Not a file path: file:///etc/passwd"},
      {"mailto:someone@example.com", "Not a file path: mailto:someone@example.com"},
      {"/dev/null", "Not a regular file or folder: /dev/null"},
  };
  for (const auto& c : refused) {
    Json r = call(Json{{"id", 1}, {"method", "open_file"}, {"params", {{"path", c.path}}}}.dump());
    EXPECT_EQ(r["error"]["code"], -32001) << c.path;
    EXPECT_EQ(r["error"]["message"], c.message) << c.path;
  }
  EXPECT_TRUE(hooks.opened.empty());
  // A relative path is handed over absolute: it can never read as an option.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  { std::ofstream("-n.txt") << "x"; }
  Json ok = call(R"({"id": 2, "method": "open_file", "params": {"path": "-n.txt"}})");
  std::filesystem::remove("-n.txt");
  std::filesystem::current_path(cwd);
  ASSERT_EQ(hooks.opened.size(), 1u);
  EXPECT_EQ(hooks.opened[0], (std::filesystem::temp_directory_path() / "-n.txt").string());
  EXPECT_EQ(ok["result"]["path"], hooks.opened[0]);
}

TEST(Dispatcher, TheOpeningProgramsOutputNeverReachesOursAndItsFailureIsReported) {
  // A stand-in for xdg-open that writes to its standard output and fails.
  const auto dir =
      std::filesystem::temp_directory_path() / ("ondrava-open-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream script(dir / "xdg-open");
    script << "#!/bin/sh\necho 'not JSON'\necho 'not JSON either' >&2\nexit 4\n";
  }
  std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.string() + ":" + saved_path).c_str(), 1);
  // Standard output goes to a file for the call; the child must not write there.
  std::fflush(stdout);
  const int saved_out = ::dup(STDOUT_FILENO);
  const auto captured = dir / "stdout";
  const int fd = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(fd, STDOUT_FILENO);
  ::close(fd);
  Json r =
      call(Json{{"id", 1}, {"method", "open_file"}, {"params", {{"path", dir.string()}}}}.dump());
  std::fflush(stdout);
  ::dup2(saved_out, STDOUT_FILENO);
  ::close(saved_out);
  setenv("PATH", saved_path.c_str(), 1);
  EXPECT_EQ(std::filesystem::file_size(captured), 0u);
  EXPECT_EQ(r["error"]["message"], "xdg-open could not open " + dir.string() + " (exit status 4)");
  std::filesystem::remove_all(dir);
}

TEST(Dispatcher, AnIdLongerThan256CharactersIsRefusedNotEchoed) {
  const std::string at_limit(254, 'x');  // 256 characters with its quotes
  EXPECT_EQ(call(Json{{"id", at_limit}, {"method", "ping"}}.dump())["id"], at_limit);
  Json r = call(Json{{"id", at_limit + "x"}, {"method", "ping"}}.dump());
  EXPECT_TRUE(r["id"].is_null());
  EXPECT_EQ(r["error"]["code"], -32600);
  EXPECT_EQ(r["error"]["message"], "Invalid request: 'id' is longer than 256 characters");
  // A number too long for the reader is not echoed in the error either.
  const std::string line = R"({"id": )" + std::string(100000, '9') + R"(, "method": "ping"})";
  const std::string answer = *handle_line(line);
  EXPECT_LT(answer.size(), 400u) << answer.substr(0, 400);
}

TEST(Dispatcher, ShutdownAnswersThenSchedulesTheExit) {
  FakeHooks hooks;
  Json r = call(R"({"id": 9, "method": "shutdown"})");
  EXPECT_EQ(r["result"]["status"], "shutting_down");
  EXPECT_EQ(hooks.exits, 1);
}

TEST(Dispatcher, StatusReportsMemoryAndUptime) {
  Json r = call(R"({"id": 1, "method": "status"})")["result"];
  EXPECT_EQ(r["status"], "ok");
  EXPECT_EQ(r["version"], "0.1.0");
  EXPECT_GT(r["memory_mb"].get<double>(), 0.0);
  EXPECT_GE(r["uptime_seconds"].get<long long>(), 0);
}

TEST(Dispatcher, TypedErrorsMapToTheirCodes) {
  // The error mapping is exercised through a handler that throws each kind.
  struct Case {
    std::function<void()> raise;
    int code;
    bool has_hint;
  };
  const Case cases[] = {
      {[] { throw SchematicParseError("bad sch", "d", "hint"); }, -32001, true},
      {[] { throw DatabaseError("db", "", "h"); }, -32002, true},
      {[] { throw OutputError("out", "", "h"); }, -32003, true},
      // A reader's own kind answers as the input error it is.
      {[] { throw FileNotFoundError("/x"); }, -32001, false},
      // Anything that is not one of the engine's errors is unexpected.
      {[] { throw std::runtime_error("bare"); }, -32000, false},
  };
  auto& table = const_cast<std::vector<MethodEntry>&>(method_table());
  for (const Case& c : cases) {
    table.push_back({"_raise", "", [&c](const Json&) -> Json {
                       c.raise();
                       return {};
                     }});
    Json r = call(R"({"id": 1, "method": "_raise"})");
    table.pop_back();
    EXPECT_EQ(r["error"]["code"], c.code);
    EXPECT_EQ(r["error"].contains("user_hint"), c.has_hint);
    EXPECT_TRUE(r["error"].contains("detail"));
  }
}

TEST(StdioTransport, AnswersInOrderAndStopsAtABlankLine) {
  std::istringstream in(
      "{\"id\":1,\"method\":\"ping\"}\n"
      "garbage\n"
      "[]\n"
      "{\"id\":\"\xe6\x97\xa5\",\"method\":\"ping\"}\r\n"
      "   \n"
      "{\"id\":4,\"method\":\"ping\"}\n");
  std::ostringstream out;
  EXPECT_EQ(serve(in, out), 0);
  std::istringstream lines(out.str());
  std::vector<Json> responses;
  for (std::string l; std::getline(lines, l);) responses.push_back(Json::parse(l));
  ASSERT_EQ(responses.size(), 4u);
  EXPECT_EQ(responses[0]["id"], 1);
  EXPECT_EQ(responses[1]["error"]["code"], -32000);
  EXPECT_EQ(responses[2]["error"]["code"], -32600);
  EXPECT_EQ(responses[3]["id"], "\xe6\x97\xa5");
  // Non-ASCII is written as UTF-8, not escaped.
  EXPECT_NE(out.str().find("\xe6\x97\xa5"), std::string::npos);
}

TEST(StdioTransport, OversizedLineIsDroppedAndTheLoopGoesOn) {
  std::string big(kMaxRequestBytes + 100, 'x');
  std::istringstream in(big + "\n{\"id\":2,\"method\":\"ping\"}\n");
  std::ostringstream out;
  serve(in, out);
  std::istringstream lines(out.str());
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_EQ(Json::parse(first)["error"]["code"], -32600);
  EXPECT_EQ(Json::parse(second)["id"], 2);
}

}  // namespace
}  // namespace ondrava
