#include "engine/excel/staged_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "engine/exceptions.h"
#include "engine/logging.h"

namespace fs = std::filesystem;

namespace ondrava {
namespace {

constexpr std::string_view kTempMarker = ".tmp-";

Logger log() {
  static Logger l = get_logger("engine.excel.staged_file");
  return l;
}

fs::path folder_of(const fs::path& target) {
  return target.parent_path().empty() ? fs::path(".") : target.parent_path();
}

// The process id of a temporary name ".NAME.tmp-PID-N-R"; 0 for any other name.
long temp_owner_pid(const std::string& name) {
  if (name.size() < 2 || name[0] != '.') return 0;
  const std::size_t mark = name.rfind(kTempMarker);
  if (mark == std::string::npos || mark < 2) return 0;
  std::size_t i = mark + kTempMarker.size();
  int groups = 0;
  long pid = 0;
  while (i <= name.size()) {
    const std::size_t start = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
    if (i == start || i - start > 18) return 0;
    if (groups == 0) pid = std::stol(name.substr(start, i - start));
    ++groups;
    if (i == name.size()) break;
    if (name[i] != '-') return 0;
    ++i;
  }
  return groups == 3 ? pid : 0;
}

bool process_gone(long pid) {
  if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void sync_folder(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

std::size_t remove_stale_temp_files(const fs::path& dir) {
  std::size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    const long pid = temp_owner_pid(name);
    if (pid == 0) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
      continue;
    }
    if (!process_gone(pid)) continue;
    std::error_code rm;
    if (fs::remove(it->path(), rm)) {
      ++removed;
      log()->info("Removed a temporary file left by an ended run: {}", it->path().string());
    }
  }
  return removed;
}

StagedFile::StagedFile(fs::path target) : target_(std::move(target)) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  const fs::path dir = folder_of(target_);
  remove_stale_temp_files(dir);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = dir / ("." + target_.filename().string() + std::string(kTempMarker) +
                                      std::to_string(::getpid()) + "-" + std::to_string(counter++) +
                                      "-" + std::to_string(rd() % 1000000));
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      temp_ = candidate;
      return;
    }
    if (errno != EEXIST) {
      throw OutputError("Cannot write to output folder: " + dir.string() + ": " +
                        std::strerror(errno));
    }
  }
  throw OutputError("Cannot create a temporary file in output folder: " + dir.string());
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), armed_(other.armed_) {
  other.armed_ = false;
}

StagedFile::~StagedFile() {
  if (armed_ && !temp_.empty()) {
    std::error_code ec;
    fs::remove(temp_, ec);
  }
}

void StagedFile::sync() const {
  std::error_code ec;
  if (fs::is_directory(target_, ec)) {
    throw OutputError("Cannot save " + target_.string() + ": it is a folder");
  }
  const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw OutputError("Cannot save " + target_.string() + ": " + std::strerror(errno));
  }
  const int rc = ::fsync(fd);
  const int saved = errno;
  ::close(fd);
  if (rc != 0) throw OutputError("Cannot save " + target_.string() + ": " + std::strerror(saved));
}

void StagedFile::commit() {
  sync();
  std::error_code ec;
  fs::rename(temp_, target_, ec);
  if (ec) throw OutputError("Cannot save " + target_.string() + ": " + ec.message());
  armed_ = false;
  sync_folder(folder_of(target_));
}

}  // namespace ondrava
