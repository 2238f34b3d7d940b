// Small helpers shared by the linter tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "engine/lint/lint_catalog.h"
#include "engine/paths.h"

namespace ondrava::lint::testing {

// The linter's catalogue of the data folder the tests run with.
inline const LintCatalog& shipped_catalog() {
  static const std::shared_ptr<const LintCatalog> catalog = LintCatalog::shared(data_dir());
  return *catalog;
}

// A fresh folder under the test home, removed with its contents on exit.
class TempDir {
 public:
  explicit TempDir(const std::string& name) {
    const char* home = std::getenv("HOME");
    path_ = std::filesystem::path(home ? home : "/tmp") / ("lint-" + name);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, const std::string& content) const {
    std::filesystem::path p = path_ / name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

 private:
  std::filesystem::path path_;
};

// HOME pointed at a fresh folder of its own for as long as it lives: the
// settings file other tests leave in the shared test home (an
// `output_language`, say) cannot reach a lint request made meanwhile.
class ScopedHome {
 public:
  explicit ScopedHome(const std::string& name) : dir_(name) {
    if (const char* home = std::getenv("HOME")) old_ = home;
    setenv("HOME", dir_.path().c_str(), 1);
  }
  ~ScopedHome() {
    if (old_) {
      setenv("HOME", old_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  TempDir dir_;
  std::optional<std::string> old_;
};

}  // namespace ondrava::lint::testing
