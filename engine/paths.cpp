/*
 * Resolves the service's fixed folders. The home folder comes from HOME, then the password
 * database, then the temp folder. The data folder comes from an environment variable, then two
 * folders beside the executable, then a compile-time default. The settings and log folders sit
 * under home and are made with mode 0700. data_dir and log_dir keep their first result in
 * function-local statics, so later changes to the environment or folders do not affect them.
 */
#include "engine/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#ifndef ONDRAVA_SOURCE_DATA_DIR
#define ONDRAVA_SOURCE_DATA_DIR "data"
#endif

namespace fs = std::filesystem;

namespace ondrava {

fs::path get_home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return fs::path(pw->pw_dir);
  return fs::temp_directory_path();
}

fs::path executable_dir() {
  std::error_code ec;
  // /proc/self/exe exists only on Linux. On any error this returns an empty path, and get_data_dir
  // then skips both executable-relative candidates.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path();
}

fs::path get_data_dir() {
  if (const char* env = std::getenv("ONDRAVA_DATA_DIR"); env && *env) return fs::path(env);
  std::error_code ec;
  const fs::path exe = executable_dir();
  if (!exe.empty()) {
    for (const fs::path& candidate : {exe / ".." / "share" / "ondrava" / "data", exe / "data"}) {
      if (fs::is_directory(candidate, ec)) return fs::weakly_canonical(candidate, ec);
    }
  }
  return fs::path(ONDRAVA_SOURCE_DATA_DIR);
}

bool make_private_dir(const fs::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path() && !fs::exists(dir.parent_path(), ec)) {
    fs::create_directories(dir.parent_path(), ec);
  }
  // The mode is given at creation, so the folder is never open to others,
  // not even for a moment; an existing folder is left as its owner set it.
  if (::mkdir(dir.c_str(), 0700) == 0) return true;
  // A folder that already existed counts as success; a file with that name gives false.
  return errno == EEXIST && fs::is_directory(dir, ec);
}

fs::path get_settings_dir() {
  return get_home_dir() / ".ondrava";
}

fs::path get_log_dir() {
  const fs::path settings = get_settings_dir();
  make_private_dir(settings);
  fs::path dir = settings / "logs";
  make_private_dir(dir);
  return dir;
}

const fs::path& data_dir() {
  static const fs::path dir = get_data_dir();
  return dir;
}

const fs::path& log_dir() {
  static const fs::path dir = get_log_dir();
  return dir;
}

}  // namespace ondrava
