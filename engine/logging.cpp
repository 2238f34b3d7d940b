#include "engine/logging.h"

#include <spdlog/details/file_helper.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "engine/paths.h"

namespace ondrava {
namespace {

constexpr std::size_t kLogFileBytes = 10485760;
constexpr std::size_t kLogBackups = 5;

// spdlog's own level names are lower case; the records use the upper-case names.
class LevelNameFlag : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    std::string_view name;
    switch (msg.level) {
      case spdlog::level::trace:
      case spdlog::level::debug:
        name = "DEBUG";
        break;
      case spdlog::level::info:
        name = "INFO";
        break;
      case spdlog::level::warn:
        name = "WARNING";
        break;
      case spdlog::level::err:
        name = "ERROR";
        break;
      case spdlog::level::critical:
        name = "CRITICAL";
        break;
      default:
        name = "NOTSET";
        break;
    }
    dest.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<LevelNameFlag>();
  }
};

// The message with its control characters escaped: texts taken from a
// request (a method name, an id, a path) can neither forge a record of their
// own with a line break nor put NUL or terminal escapes into the log.
class EscapedMessageFlag : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    const std::string escaped =
        escape_log_text(std::string_view(msg.payload.data(), msg.payload.size()));
    dest.append(escaped.data(), escaped.data() + escaped.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<EscapedMessageFlag>();
  }
};

std::unique_ptr<spdlog::formatter> make_formatter() {
  auto f = std::make_unique<spdlog::pattern_formatter>();
  f->add_flag<LevelNameFlag>('*');
  f->add_flag<EscapedMessageFlag>('V');
  f->set_pattern("%Y-%m-%d %H:%M:%S [%*] %n: %V");
  return f;
}

// Size-rotated file whose backups are named <file>.1 ... <file>.N (spdlog's own
// rotating sink names them <stem>.1.log). Rotation happens before a record
// that would take the file past max_bytes; the oldest backup is dropped.
class RotatingFileSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  RotatingFileSink(std::string path, std::size_t max_bytes, std::size_t backups)
      : path_(std::move(path)), max_bytes_(max_bytes), backups_(backups) {
    create_private(path_);
    file_.open(path_, false);
    size_ = file_.size();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    if (size_ > 0 && size_ + formatted.size() > max_bytes_) rotate();
    file_.write(formatted);
    size_ += formatted.size();
  }
  void flush_() override { file_.flush(); }

 private:
  // The log holds request texts: a new file is made readable by its owner
  // only before the library opens it (which would follow the umask).
  static void create_private(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }

  void rotate() {
    namespace fs = std::filesystem;
    file_.close();
    std::error_code ec;
    for (std::size_t i = backups_; i > 0; --i) {
      const fs::path src = i == 1 ? fs::path(path_) : fs::path(path_ + "." + std::to_string(i - 1));
      const fs::path dst = path_ + "." + std::to_string(i);
      if (!fs::exists(src, ec)) continue;
      fs::remove(dst, ec);
      fs::rename(src, dst, ec);
    }
    create_private(path_);
    file_.open(path_, true);  // truncate
    size_ = 0;
  }

  std::string path_;
  std::size_t max_bytes_;
  std::size_t backups_;
  spdlog::details::file_helper file_;
  std::size_t size_ = 0;
};

struct Registry {
  std::mutex mu;
  std::vector<spdlog::sink_ptr> engine_sinks;
  spdlog::level::level_enum engine_level = spdlog::level::debug;
  std::map<std::string, Logger, std::less<>> loggers;
  std::string log_file;
};

Registry& registry() {
  static Registry r;
  return r;
}

bool in_engine_hierarchy(std::string_view name) {
  return name == "engine" || name.starts_with("engine.");
}

std::once_flag g_init_once;

void do_init(spdlog::level::level_enum threshold) {
  Registry& r = registry();
  Logger root;
  {
    std::lock_guard lock(r.mu);
    const auto dir = get_log_dir();
    try {
      auto file = std::make_shared<RotatingFileSink>((dir / "engine.log").string(), kLogFileBytes,
                                                     kLogBackups);
      file->set_level(spdlog::level::debug);
      file->set_formatter(make_formatter());
      r.engine_sinks.push_back(file);
      r.log_file = (dir / "engine.log").string();
    } catch (const std::exception&) {
      // No writable log folder: keep logging to standard error only.
    }
    auto err = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    err->set_level(spdlog::level::info);
    err->set_formatter(make_formatter());
    r.engine_sinks.push_back(err);
    r.engine_level = threshold;
    for (auto& [name, logger] : r.loggers) {
      if (!in_engine_hierarchy(name)) continue;
      logger->sinks() = r.engine_sinks;
      logger->set_level(r.engine_level);
    }
    auto it = r.loggers.find("engine");
    if (it == r.loggers.end()) {
      root =
          std::make_shared<spdlog::logger>("engine", r.engine_sinks.begin(), r.engine_sinks.end());
      root->set_level(r.engine_level);
      root->flush_on(spdlog::level::debug);
      r.loggers.emplace("engine", root);
    } else {
      root = it->second;
    }
  }
  root->info("Ondrava Engine initialized. Logs: {}",
             r.log_file.empty() ? std::string("(no log file)") : r.log_file);
}

}  // namespace

std::string escape_log_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7f && c != '\\') {
      out += c;
      continue;
    }
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\x";
        out += kHex[u >> 4];
        out += kHex[u & 0xF];
      }
    }
  }
  return out;
}

void init_engine_logging(std::optional<spdlog::level::level_enum> threshold) {
  std::call_once(g_init_once, do_init, threshold.value_or(spdlog::level::debug));
}

Logger get_logger(const std::string& name) {
  if (in_engine_hierarchy(name)) init_engine_logging();
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  if (auto it = r.loggers.find(name); it != r.loggers.end()) return it->second;
  Logger logger;
  if (in_engine_hierarchy(name)) {
    logger = std::make_shared<spdlog::logger>(name, r.engine_sinks.begin(), r.engine_sinks.end());
    logger->set_level(r.engine_level);
  } else {
    logger = std::make_shared<spdlog::logger>(name);  // no outputs
    logger->set_level(spdlog::level::off);
  }
  logger->flush_on(spdlog::level::debug);
  r.loggers.emplace(name, logger);
  return logger;
}

void set_engine_log_level(spdlog::level::level_enum level) {
  init_engine_logging();
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  r.engine_level = level;
  for (auto& [name, logger] : r.loggers) {
    if (in_engine_hierarchy(name)) logger->set_level(level);
  }
}

std::optional<spdlog::level::level_enum> parse_log_level(std::string_view name) {
  if (name == "DEBUG") return spdlog::level::debug;
  if (name == "INFO") return spdlog::level::info;
  if (name == "WARNING") return spdlog::level::warn;
  if (name == "ERROR") return spdlog::level::err;
  return std::nullopt;
}

std::string engine_log_file() {
  init_engine_logging();
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  return r.log_file;
}

}  // namespace ondrava
