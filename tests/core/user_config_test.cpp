#include "engine/user_config.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <mutex>
#include <regex>

#include "core/settings_home.h"
#include "engine/exceptions.h"
#include "engine/logging.h"

namespace ondrava::user_config {
namespace {

namespace fs = std::filesystem;
using ondrava::testing::SettingsHome;

constexpr const char* kDefaultsFile = R"({
  "organization_name": "",
  "author_name": "",
  "default_env_profile": "Cabin",
  "max_failure_modes": 5,
  "disclaimer_accepted": false,
  "disclaimer_accepted_at": "",
  "disclaimer_accepted_version": ""
})";

std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(UserConfig, FirstLoadCreatesTheFolderAndFileWithTheSevenDefaultsInOrder) {
  SettingsHome home;
  ASSERT_FALSE(fs::exists(home.dir()));
  Json settings = load_config();
  EXPECT_EQ(settings, Json::parse(kDefaultsFile));
  EXPECT_EQ(settings.dump(2), kDefaultsFile);  // order kept
  EXPECT_EQ(home.read(), kDefaultsFile);
  EXPECT_EQ(get_config_file_path(), home.file());
  EXPECT_EQ(files_in(home.dir()), (std::vector<std::string>{"config.json", "config.lock"}));
}

TEST(UserConfig, FileMembersOverlayTheDefaultsAndTheLoadDoesNotRewriteTheFile) {
  SettingsHome home;
  const std::string text = R"({"author_name": "K", "custom": [1, {"a": null}]})";
  home.write(text);
  Json settings = load_config();
  Json expected = Json::parse(kDefaultsFile);
  expected["author_name"] = "K";
  expected["custom"] = Json::parse(R"([1, {"a": null}])");
  EXPECT_EQ(settings, expected);
  EXPECT_EQ(settings.dump(), expected.dump());  // unknown keys after the defaults
  EXPECT_EQ(home.read(), text);
}

TEST(UserConfig, DamagedFilesGiveTheDefaultsAndStayUntouchedUntilTheNextSave) {
  const std::string damaged[] = {
      "{not json",
      "",
      "null",
      "[1, 2]",
      "\"text\"",
      "42",
      "\xff\xfe{}",
      "{\"author_name\": \"\xc3\x28\"}",  // not UTF-8
      "{\"a\": 1} trailing",
  };
  for (const std::string& bytes : damaged) {
    SCOPED_TRACE(bytes);
    SettingsHome home;
    home.write(bytes);
    EXPECT_EQ(load_config(), Json::parse(kDefaultsFile));
    EXPECT_EQ(home.read(), bytes);
    set_config_value("author_name", "L");
    EXPECT_EQ(load_config()["author_name"], "L");
    EXPECT_EQ(Json::parse(home.read())["default_env_profile"], "Cabin");
  }
}

TEST(UserConfig, SingleValues) {
  SettingsHome home;
  EXPECT_EQ(get_config_value("not_stored"), std::nullopt);
  EXPECT_EQ(get_config_value("not_stored", Json("fallback")), Json("fallback"));
  EXPECT_EQ(get_config_value("max_failure_modes"), Json(5));
  set_config_value("max_failure_modes", 8);
  set_config_value("output_language", "ja");
  EXPECT_EQ(get_config_value("max_failure_modes"), Json(8));
  EXPECT_EQ(get_config_value("output_language"), Json("ja"));
  Json file = Json::parse(home.read());
  EXPECT_EQ(file["max_failure_modes"], 8);
  EXPECT_EQ(file.size(), 8u);
}

TEST(UserConfig, AcceptingTheDisclaimerStoresTimeVersionAndAuthor) {
  SettingsHome home;
  EXPECT_FALSE(is_disclaimer_accepted());
  accept_disclaimer();
  EXPECT_TRUE(is_disclaimer_accepted());
  Json s = load_config();
  EXPECT_EQ(s["disclaimer_accepted"], true);
  EXPECT_EQ(s["disclaimer_accepted_version"], "0.3.0");
  EXPECT_EQ(s["author_name"], "");
  const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?\+00:00)");
  EXPECT_TRUE(std::regex_match(s["disclaimer_accepted_at"].get<std::string>(), iso))
      << s["disclaimer_accepted_at"];
  accept_disclaimer("Kim");
  EXPECT_EQ(load_config()["author_name"], "Kim");
}

TEST(UserConfig, AcceptanceHoldsForTheSameMajorMinorOnly) {
  struct Case {
    const char* stored;  // members laid over the defaults
    bool accepted;
  };
  const Case cases[] = {
      {R"({"disclaimer_accepted": true, "disclaimer_accepted_version": "0.3.0"})", true},
      {R"({"disclaimer_accepted": true, "disclaimer_accepted_version": "0.3.7"})", true},
      {R"({"disclaimer_accepted": true, "disclaimer_accepted_version": "0.3"})", true},
      {R"({"disclaimer_accepted": 1, "disclaimer_accepted_version": "0.3.1"})", true},
      {R"({"disclaimer_accepted": "yes", "disclaimer_accepted_version": "0.3.1"})", true},
      {R"({"disclaimer_accepted": true, "disclaimer_accepted_version": "0.2.9"})", false},
      {R"({"disclaimer_accepted": true, "disclaimer_accepted_version": "1.3.0"})", false},
      {R"({"disclaimer_accepted": true, "disclaimer_accepted_version": "0"})", false},
      {R"({"disclaimer_accepted": true, "disclaimer_accepted_version": ""})", false},
      {R"({"disclaimer_accepted": true, "disclaimer_accepted_version": 0.3})", false},
      {R"({"disclaimer_accepted": true, "disclaimer_accepted_version": null})", false},
      {R"({"disclaimer_accepted": false, "disclaimer_accepted_version": "0.3.0"})", false},
      {R"({"disclaimer_accepted": 0, "disclaimer_accepted_version": "0.3.0"})", false},
      {R"({"disclaimer_accepted": null, "disclaimer_accepted_version": "0.3.0"})", false},
      {R"({"disclaimer_accepted": "", "disclaimer_accepted_version": "0.3.0"})", false},
      {R"({"disclaimer_accepted": [], "disclaimer_accepted_version": "0.3.0"})", false},
      {R"({"disclaimer_accepted_version": "0.3.0"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    SettingsHome home;
    home.write(c.stored);
    EXPECT_EQ(is_disclaimer_accepted(), c.accepted);
    EXPECT_EQ(disclaimer_accepted_in(parse_config_text(c.stored)), c.accepted);
  }
}

TEST(UserConfig, SettingsTooLargeAreRefusedAndTheFileStaysIntact) {
  SettingsHome home;
  set_config_value("author_name", "K");
  const std::string before = home.read();
  Json would_be = load_config();
  would_be["notes"] = std::string(10 * 1024 * 1024, 'x');
  const std::size_t size = would_be.dump(2).size();
  try {
    set_config_value("notes", would_be["notes"]);
    FAIL() << "no error";
  } catch (const InputError& e) {
    EXPECT_EQ(e.message(),
              "Settings too large: " + std::to_string(size) + " bytes (limit 1048576 bytes)");
    EXPECT_EQ(e.user_hint(), "Store shorter values in the settings");
  }
  EXPECT_EQ(home.read(), before);
  EXPECT_EQ(files_in(home.dir()), (std::vector<std::string>{"config.json", "config.lock"}));
}

TEST(UserConfig, AFolderThatCannotBeCreatedIsAnErrorForLoadAndSave) {
  SettingsHome home;
  std::ofstream(home.dir()) << "a file where the folder should be";
  EXPECT_THROW(load_config(), std::runtime_error);
  try {
    save_config(default_config());
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Cannot create settings folder " +
                                                  home.dir().string() + ": "))
        << e.what();
  }
  std::ifstream in(home.dir());
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "a file where the folder should be");
}

TEST(UserConfig, AFileThatCannotBeReplacedIsAnErrorAndNothingIsLeftBehind) {
  SettingsHome home;
  fs::create_directories(home.file() / "inside");
  EXPECT_EQ(load_config(), Json::parse(kDefaultsFile));  // unreadable: defaults
  try {
    set_config_value("author_name", "K");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Cannot write settings file " +
                                                  home.file().string() + ": rename failed: "))
        << e.what();
  }
  EXPECT_TRUE(fs::is_directory(home.file() / "inside"));
  EXPECT_EQ(files_in(home.dir()), (std::vector<std::string>{"config.json", "config.lock"}));
}

TEST(UserConfig, AReadOnlyFolderIsAnErrorAndTheFileStaysIntact) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  SettingsHome home;
  set_config_value("author_name", "K");
  const std::string before = home.read();
  fs::permissions(home.dir(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_THROW(set_config_value("author_name", "L"), std::runtime_error);
  EXPECT_EQ(home.read(), before);
}

TEST(UserConfig, SettingsAreReadableByTheirOwnerOnly) {
  // The settings may hold an API key: the folder is 0700, the file 0600,
  // whatever mode the file had before a save.
  SettingsHome home;
  load_config();
  EXPECT_EQ(fs::status(home.dir()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(home.file()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(home.file(), fs::perms::all);
  set_config_value("api_key", "sk-live-0123456789");
  EXPECT_EQ(fs::status(home.file()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// The messages one logger writes while alive, at every level.
class LogLines {
 public:
  explicit LogLines(const std::string& name) : logger_(get_logger(name)) {
    sink_ = std::make_shared<Sink>();
    logger_->sinks().push_back(sink_);
    set_engine_log_level(spdlog::level::debug);
  }
  ~LogLines() {
    auto& sinks = logger_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  std::vector<std::string> all() const {
    std::lock_guard lock(sink_->mu);
    return sink_->lines;
  }
  bool contains(const std::string& text) const {
    const auto lines = all();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    std::mutex mu;
    std::vector<std::string> lines;
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(mu);
      lines.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}
  };
  Logger logger_;
  std::shared_ptr<Sink> sink_;
};

TEST(UserConfig, ASecretValueIsNeverLogged) {
  SettingsHome home;
  LogLines lines("engine.user_config");
  set_config_value("api_key", "sk-live-0123456789");
  update_config([](Json& s) { s["api_key"] = "sk-live-9876543210"; });
  load_config();
  ASSERT_FALSE(lines.all().empty());
  for (const std::string& line : lines.all()) {
    EXPECT_EQ(line.find("sk-live"), std::string::npos) << line;
  }
  EXPECT_TRUE(lines.contains("Set api_key"));
}

TEST(UserConfig, UpdatesFromSeveralProcessesAtOnceAreAllKept) {
  // Each process sets keys of its own, read-modify-write each time; without
  // a lock between processes, some updates overwrite others.
  SettingsHome home;
  load_config();
  constexpr int kProcesses = 4;
  constexpr int kKeys = 15;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      try {
        for (int k = 0; k < kKeys; ++k) {
          set_config_value("p" + std::to_string(p) + "_k" + std::to_string(k), k);
        }
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const Json settings = load_config();
  for (int p = 0; p < kProcesses; ++p) {
    for (int k = 0; k < kKeys; ++k) {
      const std::string key = "p" + std::to_string(p) + "_k" + std::to_string(k);
      EXPECT_EQ(settings.value(key, -1), k) << key;
    }
  }
}

TEST(UserConfig, Truthiness) {
  for (const char* falsy : {"false", "null", "0", "0.0", "\"\"", "[]", "{}"}) {
    EXPECT_FALSE(json_truthy(Json::parse(falsy))) << falsy;
  }
  for (const char* truthy : {"true", "1", "-1", "0.5", "\" \"", "[0]", "{\"a\": 0}"}) {
    EXPECT_TRUE(json_truthy(Json::parse(truthy))) << truthy;
  }
}

}  // namespace
}  // namespace ondrava::user_config
