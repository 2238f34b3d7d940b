// A private home folder for one test, so settings written by the test never
// meet those of another test or of a test binary running beside it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/logging.h"

namespace ondrava::testing {

class SettingsHome {
 public:
  SettingsHome() {
    // The log folder belongs to the shared test home, not to this one.
    init_engine_logging();
    if (const char* old = std::getenv("HOME")) saved_ = old;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ondrava-settings-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    home_ = pattern;
    setenv("HOME", home_.c_str(), 1);
  }
  ~SettingsHome() {
    setenv("HOME", saved_.c_str(), 1);
    std::error_code ec;
    std::filesystem::permissions(dir(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(home_, ec);
  }
  SettingsHome(const SettingsHome&) = delete;
  SettingsHome& operator=(const SettingsHome&) = delete;

  std::filesystem::path dir() const { return home_ / ".ondrava"; }
  std::filesystem::path file() const { return dir() / "config.json"; }

  void write(const std::string& bytes) const {
    std::filesystem::create_directories(dir());
    std::ofstream(file(), std::ios::binary) << bytes;
  }
  std::string read() const {
    std::ifstream in(file(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::string saved_;
  std::filesystem::path home_;
};

}  // namespace ondrava::testing
