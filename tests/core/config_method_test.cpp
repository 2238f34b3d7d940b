// The `config` request through the dispatcher.
#include "engine/config_method.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <fstream>
#include <regex>
#include <thread>

#include "core/settings_home.h"
#include "engine/server.h"
#include "engine/user_config.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;
using ondrava::testing::SettingsHome;

// Builds a request with id, method "config" and the given params and hands it to handle_request,
// so every test here goes through the dispatcher rather than calling the config code directly. The
// id defaults to 1; the concurrency test passes each thread's index so that it can match the
// answers.
Json config(const Json& params, const Json& id = 1) {
  Json request;
  request["id"] = id;
  request["method"] = "config";
  request["params"] = params;
  return handle_request(request);
}

// Returns the answer's "result" member. If the answer has none, the current test fails with the
// whole answer dumped, and a null Json comes back so the caller's own checks fail instead of
// throwing.
Json result_of(const Json& params) {
  Json r = config(params);
  EXPECT_TRUE(r.contains("result")) << r.dump();
  return r.value("result", Json());
}

// An empty params object, an explicit "get" and a null action with a blank key all answer the full
// default map. The second check compares dumps, so it also pins the key order.
TEST(ConfigMethod, GetWithoutKeyAnswersTheWholeMapAndGetIsTheDefaultAction) {
  SettingsHome home;
  EXPECT_EQ(result_of(Json::object()), user_config::default_config());
  EXPECT_EQ(result_of({{"action", "get"}}).dump(), user_config::default_config().dump());
  EXPECT_EQ(result_of({{"action", nullptr}, {"key", "  "}}), user_config::default_config());
}

// The key is trimmed before lookup, so " author_name " answers as "author_name". A key missing
// from the file answers its default (max_failure_modes gives 5), and a key with no default answers
// null, not an error.
TEST(ConfigMethod, GetOfOneKey) {
  SettingsHome home;
  home.write(R"({"author_name": "K", "output_language": "ja"})");
  EXPECT_EQ(result_of({{"key", " author_name "}}),
            Json::parse(R"({"key":"author_name","value":"K"})"));
  EXPECT_EQ(result_of({{"key", "max_failure_modes"}})["value"], 5);
  EXPECT_EQ(result_of({{"key", "not_stored"}}),
            Json::parse(R"({"key":"not_stored","value":null})"));
}

// Each value is checked three ways: in the set answer, through a later get, and in the file on
// disk. A value changed either on storing or on reloading therefore fails the test.
TEST(ConfigMethod, SetStoresValuesOfEveryJsonTypeAsGiven) {
  SettingsHome home;
  const char* values[] = {"null",
                          "true",
                          "false",
                          "0",
                          "-7",
                          "1.5",
                          "\"\"",
                          "\"テキスト\"",
                          "[1, {\"a\": null}]",
                          "{\"nested\": {\"x\": []}}"};
  for (const char* text : values) {
    SCOPED_TRACE(text);
    const Json value = Json::parse(text);
    Json r = result_of({{"action", "set"}, {"key", "any"}, {"value", value}});
    EXPECT_EQ(r, Json({{"key", "any"}, {"value", value}}));
    EXPECT_EQ(result_of({{"key", "any"}})["value"], value);
    EXPECT_EQ(Json::parse(home.read())["any"], value);
  }
  // An absent value stores null.
  EXPECT_EQ(result_of({{"action", "set"}, {"key", "k"}})["value"], nullptr);
  EXPECT_TRUE(Json::parse(home.read())["k"].is_null());
}

// Any true-looking value, such as the string "yes", is stored as true. The store also records the
// current version and a timestamp beside it.
TEST(ConfigMethod, SettingTheDisclaimerAcceptsItForThisVersion) {
  SettingsHome home;
  EXPECT_EQ(result_of({{"key", "disclaimer_accepted"}})["value"], false);
  Json r = result_of({{"action", "set"}, {"key", "disclaimer_accepted"}, {"value", "yes"}});
  EXPECT_EQ(r, Json::parse(R"({"key":"disclaimer_accepted","value":true})"));
  EXPECT_EQ(result_of({{"key", "disclaimer_accepted"}})["value"], true);
  Json stored = Json::parse(home.read());
  EXPECT_EQ(stored["disclaimer_accepted"], true);
  EXPECT_EQ(stored["disclaimer_accepted_version"], "0.3.0");
  // The regex only checks the shape: a date, a "T", a time and a literal "+00:00" offset.
  EXPECT_TRUE(std::regex_match(stored["disclaimer_accepted_at"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT[\d:.]+\+00:00)")));

  // An acceptance of an older minor version is asked for again.
  result_of({{"action", "set"}, {"key", "disclaimer_accepted_version"}, {"value", "0.2.9"}});
  EXPECT_EQ(result_of({{"key", "disclaimer_accepted"}})["value"], false);

  // A false value is stored as given, with no acceptance.
  result_of({{"action", "set"}, {"key", "disclaimer_accepted"}, {"value", true}});
  Json off = result_of({{"action", "set"}, {"key", "disclaimer_accepted"}, {"value", 0}});
  EXPECT_EQ(off["value"], 0);
  EXPECT_EQ(result_of({{"key", "disclaimer_accepted"}})["value"], false);
}

// The acceptance set first writes disclaimer_accepted_version. That lets the test show that
// set_many's false leaves the version as it was.
TEST(ConfigMethod, SetManyWritesEveryKeyOnceInRequestOrder) {
  SettingsHome home;
  result_of({{"action", "set"}, {"key", "disclaimer_accepted"}, {"value", true}});
  Json values = Json::parse(
      R"({"organization_name": "", "author_name": "山田", "disclaimer_accepted": false, "z": [1]})");
  Json r = result_of({{"action", "set_many"}, {"values", values}});
  // updated_keys must follow the request's own order, which here is not alphabetical. The check
  // therefore depends on Json keeping insertion order.
  EXPECT_EQ(
      r.dump(),
      R"({"updated_keys":["organization_name","author_name","disclaimer_accepted","z"],"count":4})");
  Json stored = Json::parse(home.read());
  EXPECT_EQ(stored["author_name"], "山田");
  EXPECT_EQ(stored["disclaimer_accepted"], false);
  EXPECT_EQ(stored["disclaimer_accepted_version"], "0.3.0");  // untouched
  EXPECT_EQ(stored["z"], Json::parse("[1]"));
  // A set_many with no values at all answers an empty list and a zero count. A null values member
  // is an error (see the cases below).
  EXPECT_EQ(result_of({{"action", "set_many"}}).dump(), R"({"updated_keys":[],"count":0})");
}

// The config checks answer -32001 with a user_hint. Parameter type errors answer -32000 with no
// hint, so value() falls back to "". Action names are matched exactly: "GET" and "" are unknown,
// while a null or absent action means get.
TEST(ConfigMethod, BadRequestsAreAnsweredWithTheirErrors) {
  struct Case {
    Json params;
    int code;
    std::string message;
    std::string hint;
  };
  const Case cases[] = {
      {{{"action", "set"}, {"key", "  "}, {"value", 1}},
       -32001,
       "key is required for 'set' action",
       "Provide a configuration key"},
      {{{"action", "set"}},
       -32001,
       "key is required for 'set' action",
       "Provide a configuration key"},
      {{{"action", "set_many"}, {"values", Json::parse("[1, 2]")}},
       -32001,
       "values must be a dictionary for 'set_many' action",
       "Provide a dict of {key: value} pairs"},
      {{{"action", "set_many"}, {"values", nullptr}},
       -32001,
       "values must be a dictionary for 'set_many' action",
       "Provide a dict of {key: value} pairs"},
      {{{"action", "set_many"}, {"values", "a=b"}},
       -32001,
       "values must be a dictionary for 'set_many' action",
       "Provide a dict of {key: value} pairs"},
      {{{"action", "frob"}},
       -32001,
       "Unknown config action: frob",
       "Use one of the actions get, set and set_many"},
      {{{"action", ""}},
       -32001,
       "Unknown config action: ",
       "Use one of the actions get, set and set_many"},
      {{{"action", "GET"}},
       -32001,
       "Unknown config action: GET",
       "Use one of the actions get, set and set_many"},
      {{{"action", "set"}, {"key", 7}, {"value", 1}},
       -32000,
       "Parameter 'key' must be a string, got number",
       ""},
      {{{"action", "get"}, {"key", Json::parse("[\"a\"]")}},
       -32000,
       "Parameter 'key' must be a string, got array",
       ""},
      {{{"action", true}}, -32000, "Parameter 'action' must be a string, got boolean", ""},
  };
  SettingsHome home;
  // The snapshot is taken after a plain load, so each failed request is compared with the file as
  // it stands after loading.
  user_config::load_config();
  const std::string before = home.read();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    Json r = config(c.params);
    ASSERT_TRUE(r.contains("error")) << r.dump();
    EXPECT_EQ(r["error"]["code"], c.code);
    EXPECT_EQ(r["error"]["message"], c.message);
    EXPECT_EQ(r["error"].value("user_hint", ""), c.hint);
    // A refused request must leave the settings file byte for byte as it was.
    EXPECT_EQ(home.read(), before);
  }
}

TEST(ConfigMethod, ATenMegabyteValueIsRefusedAndTheFileStaysIntact) {
  SettingsHome home;
  result_of({{"action", "set"}, {"key", "author_name"}, {"value", "K"}});
  const std::string before = home.read();
  // The value is ten million 'x' characters. It is refused both as a single set and inside
  // set_many, and both answer -32001 with the "Settings too large: " prefix.
  const std::string big(10 * 1000 * 1000, 'x');
  for (const Json& params : {Json{{"action", "set"}, {"key", "notes"}, {"value", big}},
                             Json{{"action", "set_many"}, {"values", {{"notes", big}}}}}) {
    Json r = config(params);
    ASSERT_TRUE(r.contains("error"));
    EXPECT_EQ(r["error"]["code"], -32001);
    EXPECT_TRUE(r["error"]["message"].get<std::string>().starts_with("Settings too large: "))
        << r["error"]["message"];
    EXPECT_EQ(home.read(), before);
  }
  // A line of the stdio transport carrying such a value is answered the same way.
  std::string line =
      R"({"id":2,"method":"config","params":{"action":"set","key":"n","value":")" + big + "\"}}";
  Json r = Json::parse(*handle_line(line));
  EXPECT_EQ(r["error"]["code"], -32001);
  EXPECT_EQ(home.read(), before);
}

TEST(ConfigMethod, ASettingsFolderThatCannotBeCreatedIsAnUnexpectedFailure) {
  SettingsHome home;
  // A regular file placed at the settings folder's path makes the folder impossible to create.
  // Get, set and set_many then all fail with -32000 and a message naming the folder.
  std::ofstream(home.dir()) << "not a folder";
  for (const Json& params : {Json::object(), Json{{"action", "set"}, {"key", "a"}, {"value", 1}},
                             Json{{"action", "set_many"}, {"values", {{"a", 1}}}}}) {
    SCOPED_TRACE(params.dump());
    Json r = config(params);
    ASSERT_TRUE(r.contains("error"));
    EXPECT_EQ(r["error"]["code"], -32000);
    EXPECT_TRUE(r["error"]["message"].get<std::string>().starts_with(
        "Cannot create settings folder " + home.dir().string() + ": "))
        << r["error"]["message"];
  }
  // The file that was in the way must be left as it was, neither removed nor overwritten.
  std::ifstream in(home.dir());
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "not a folder");
}

TEST(ConfigMethod, FiftyConcurrentSetRequestsAllLand) {
  SettingsHome home;
  // Each thread sets its own key with its index as both value and request id. No two threads write
  // the same key, so every write must survive.
  constexpr int kThreads = 50;
  std::vector<Json> answers(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &answers] {
      answers[i] =
          config({{"action", "set"}, {"key", "key_" + std::to_string(i)}, {"value", i}}, i);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(answers[i]["id"], i);
    EXPECT_EQ(answers[i]["result"]["value"], i) << answers[i].dump();
  }
  Json stored = Json::parse(home.read());
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(stored["key_" + std::to_string(i)], i) << i;
  // The stored map must hold exactly seven keys besides the fifty set by the threads.
  EXPECT_EQ(stored.size(), 7u + kThreads);
  std::vector<std::string> names;
  // Only config.json and config.lock may remain in the folder, so the concurrent writes leave no
  // temporary files behind.
  for (const auto& e : fs::directory_iterator(home.dir())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"config.json", "config.lock"}));
}

TEST(ConfigMethod, ReadersBesideWritersNeverSeeAPartialFile) {
  SettingsHome home;
  result_of({{"action", "set"}, {"key", "author_name"}, {"value", "K"}});
  std::atomic<bool> stop = false;
  std::atomic<int> wrong = 0;
  // Runs until stop is set and counts every read that fails to parse or has lost author_name.
  std::thread reader([&] {
    while (!stop) {
      // Read the bytes the way another process would: no lock.
      std::string text = home.read();
      // With no callback and exceptions turned off, bad text gives a discarded value instead of
      // throwing.
      Json parsed = Json::parse(text, nullptr, false);
      if (parsed.is_discarded() || parsed.value("author_name", "") != "K") ++wrong;
    }
  });
  for (int i = 0; i < 200; ++i) {
    // The counter value grows by 50 characters each round, from 0 up to 9950. The file size
    // changes on every write, so a torn or truncated write would show up in the reader.
    result_of({{"action", "set"}, {"key", "counter"}, {"value", std::string(i * 50, 'c')}});
  }
  stop = true;
  reader.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace ondrava
