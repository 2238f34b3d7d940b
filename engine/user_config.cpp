#include "engine/user_config.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "engine/exceptions.h"
#include "engine/json_limits.h"
#include "engine/logging.h"
#include "engine/paths.h"
#include "engine/text.h"

namespace fs = std::filesystem;

namespace ondrava::user_config {
namespace {

Logger log() {
  static Logger l = get_logger("engine.user_config");
  return l;
}

// One lock for every read-modify-write of the file in this process.
std::mutex& store_mutex() {
  static std::mutex m;
  return m;
}

void ensure_config_dir(const fs::path& dir) {
  std::error_code ec;
  if (!make_private_dir(dir)) {
    throw std::runtime_error("Cannot create settings folder " + dir.string() + ": " +
                             (fs::exists(dir, ec) ? "not a directory" : std::strerror(errno)));
  }
}

// Holds an advisory lock on the settings folder's lock file for one
// read-modify-write, so two processes updating different keys at once never
// lose either update. The file's content is never used; it is not the
// settings file itself, which every save replaces by a rename.
class ProcessLock {
 public:
  explicit ProcessLock(const fs::path& dir) {
    fd_ = ::open((dir / "config.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
      log()->warn("Cannot lock the settings: {}", std::strerror(errno));
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        log()->warn("Cannot lock the settings: {}", std::strerror(errno));
        break;
      }
    }
  }
  ~ProcessLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  ProcessLock(const ProcessLock&) = delete;
  ProcessLock& operator=(const ProcessLock&) = delete;

 private:
  int fd_ = -1;
};

std::string utc_now_iso8601() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  const auto micros = duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000;
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string text = buf;
  if (micros != 0) {
    char frac[16];
    std::snprintf(frac, sizeof frac, ".%06lld", static_cast<long long>(micros));
    text += frac;
  }
  return text + "+00:00";
}

std::vector<std::string> split_dots(const std::string& s) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

std::vector<std::string> major_minor(const std::string& version) {
  std::vector<std::string> parts = split_dots(version);
  if (parts.size() > 2) parts.resize(2);
  return parts;
}

// Closes the descriptor and removes the temporary file unless released.
class TempFile {
 public:
  explicit TempFile(const fs::path& dir) : path_((dir / ".config.json.XXXXXX").string()) {
    fd_ = mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0) fail("cannot create a temporary file");
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!released_) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  void write_all(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        fail("write failed");
      }
      data.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void set_mode(mode_t mode) {
    if (::fchmod(fd_, mode) != 0) fail("cannot set permissions");
  }
  void sync_and_close() {
    if (::fsync(fd_) != 0) fail("fsync failed");
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("close failed");
  }
  void rename_to(const fs::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) fail("rename failed");
    released_ = true;
  }

 private:
  [[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
  }
  std::string path_;
  int fd_ = -1;
  bool released_ = false;
};

// The rename is only durable once the folder entry itself is on disk.
void sync_dir(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

void save_locked(const Json& settings) {
  const fs::path dir = get_config_dir();
  const fs::path path = dir / "config.json";
  try {
    if (!settings.is_object()) {
      throw std::invalid_argument(std::string("settings must be a JSON object, got ") +
                                  settings.type_name());
    }
    // Serialise first: a value that cannot be written leaves the file alone.
    const std::string text = settings.dump(2, ' ', false);
    if (text.size() > kMaxSettingsBytes) {
      throw InputError("Settings too large: " + std::to_string(text.size()) + " bytes (limit " +
                           std::to_string(kMaxSettingsBytes) + " bytes)",
                       "", "Store shorter values in the settings");
    }
    ensure_config_dir(dir);
    // The settings may hold secrets (an API key): readable by their owner only.
    const mode_t mode = 0600;
    try {
      TempFile tmp(dir);
      tmp.write_all(text);
      tmp.set_mode(mode);
      tmp.sync_and_close();
      tmp.rename_to(path);
    } catch (const std::runtime_error& e) {
      throw std::runtime_error("Cannot write settings file " + path.string() + ": " + e.what());
    }
    sync_dir(dir);
  } catch (const std::exception& e) {
    log()->error("Failed to save config: {}", e.what());
    throw;
  }
  log()->debug("Saved config to {}", path.string());
}

Json load_locked() {
  const fs::path dir = get_config_dir();
  ensure_config_dir(dir);
  const fs::path path = dir / "config.json";
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) {
    log()->debug("Config file not found, creating with defaults: {}", path.string());
    Json defaults = default_config();
    save_locked(defaults);
    return defaults;
  }
  try {
    Json settings = parse_config_text(read_file_bytes(path, kMaxSettingsReadBytes));
    log()->debug("Loaded config from {}", path.string());
    return settings;
  } catch (const std::exception& e) {
    log()->warn("Failed to load config: {}. Using defaults.", e.what());
    return default_config();
  }
}

}  // namespace

const Json& default_config() {
  static const Json defaults = [] {
    Json d = Json::object();
    d["organization_name"] = "";
    d["author_name"] = "";
    d["default_env_profile"] = "Cabin";
    d["max_failure_modes"] = 5;
    d["disclaimer_accepted"] = false;
    d["disclaimer_accepted_at"] = "";
    d["disclaimer_accepted_version"] = "";
    return d;
  }();
  return defaults;
}

fs::path get_config_dir() {
  return get_settings_dir();
}

fs::path get_config_file_path() {
  return get_config_dir() / "config.json";
}

Json parse_config_text(std::string_view bytes) {
  if (std::size_t bad = find_invalid_utf8(bytes); bad != std::string_view::npos) {
    throw std::runtime_error("not valid UTF-8 at byte " + std::to_string(bad));
  }
  if (std::string_view problem = json_depth_problem(bytes); !problem.empty()) {
    throw std::runtime_error(std::string(problem));
  }
  Json file;
  try {
    file = Json::parse(bytes);
  } catch (const Json::exception& e) {
    throw std::runtime_error(e.what());
  }
  if (!file.is_object()) {
    throw std::runtime_error(std::string("expected a JSON object, got ") + file.type_name());
  }
  Json settings = default_config();
  for (auto& [key, value] : file.items()) settings[key] = std::move(value);
  return settings;
}

bool json_truthy(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return false;
    case Json::value_t::boolean:
      return value.get<bool>();
    case Json::value_t::number_integer:
      return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
      return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
      return value.get<double>() != 0.0;
    case Json::value_t::string:
    case Json::value_t::array:
    case Json::value_t::object:
    case Json::value_t::binary:
      return !value.empty() && !(value.is_string() && value.get_ref<const std::string&>().empty());
  }
  return false;
}

bool disclaimer_accepted_in(const Json& settings) {
  if (!settings.is_object()) return false;
  auto accepted = settings.find("disclaimer_accepted");
  if (accepted == settings.end() || !json_truthy(*accepted)) return false;
  auto version = settings.find("disclaimer_accepted_version");
  // A version of another type is as good as none: the acceptance is asked for again.
  if (version == settings.end() || !version->is_string()) return false;
  const std::string& stored = version->get_ref<const std::string&>();
  if (stored.empty()) return false;
  return major_minor(stored) == major_minor(TERMS_VERSION);
}

Json load_config() {
  std::lock_guard lock(store_mutex());
  ensure_config_dir(get_config_dir());
  ProcessLock file_lock(get_config_dir());
  return load_locked();
}

void save_config(const Json& settings) {
  std::lock_guard lock(store_mutex());
  ensure_config_dir(get_config_dir());
  ProcessLock file_lock(get_config_dir());
  save_locked(settings);
}

std::optional<Json> get_config_value(std::string_view key, std::optional<Json> fallback) {
  Json settings = load_config();
  auto it = settings.find(std::string(key));
  if (it == settings.end()) return fallback;
  return *it;
}

void update_config(const std::function<void(Json& settings)>& change) {
  std::lock_guard lock(store_mutex());
  ensure_config_dir(get_config_dir());
  ProcessLock file_lock(get_config_dir());
  Json settings = load_locked();
  change(settings);
  save_locked(settings);
}

void set_config_value(std::string_view key, const Json& value) {
  update_config([&](Json& settings) { settings[std::string(key)] = value; });
  // Never the value: settings hold secrets such as an API key.
  log()->debug("Set {}", sanitize_utf8(key));
}

void accept_disclaimer(std::string_view author_name) {
  update_config([&](Json& settings) {
    settings["disclaimer_accepted"] = true;
    settings["disclaimer_accepted_at"] = utc_now_iso8601();
    settings["disclaimer_accepted_version"] = TERMS_VERSION;
    if (!author_name.empty()) settings["author_name"] = std::string(author_name);
  });
  log()->debug("Disclaimer accepted for version {}", TERMS_VERSION);
}

bool is_disclaimer_accepted() {
  return disclaimer_accepted_in(load_config());
}

}  // namespace ondrava::user_config
