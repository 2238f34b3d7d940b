// Test support for whole-pipeline tests: the demo design's files, a private
// scratch folder, and a workbook's stored entries for byte comparisons.
#pragma once

#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace ondrava::testing {

inline std::filesystem::path example_file(const std::string& name) {
  return std::filesystem::path(ONDRAVA_SOURCE_DIR) / "examples" / "sensor-node" / name;
}
inline std::string demo_schematic() {
  return example_file("sensor-node.kicad_sch").string();
}
inline std::string demo_bom() {
  return example_file("sensor-node-bom.csv").string();
}
inline std::string demo_netlist() {
  return example_file("sensor-node-netlist.csv").string();
}
inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(ONDRAVA_SOURCE_DIR) / "tests" / "fixtures" / name;
}

// A fresh folder under the test home, removed afterwards.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name) {
    const char* home = std::getenv("HOME");
    path_ = std::filesystem::path(home ? home : "/tmp") /
            ("pipeline-test-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Every entry of a zip file by name, uncompressed; empty when it cannot be
// opened. The document properties carry the save time and are left out.
inline std::map<std::string, std::string> workbook_entries(const std::filesystem::path& xlsx) {
  std::map<std::string, std::string> out;
  int err = 0;
  zip_t* z = zip_open(xlsx.c_str(), ZIP_RDONLY, &err);
  if (!z) return out;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(z, i, 0, &st) != 0) continue;
    const std::string name = st.name;
    if (name == "docProps/core.xml") continue;
    zip_file_t* f = zip_fopen_index(z, i, 0);
    if (!f) continue;
    std::string data(static_cast<std::size_t>(st.size), '\0');
    const zip_int64_t got = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    data.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    out[name] = std::move(data);
  }
  zip_close(z);
  return out;
}

}  // namespace ondrava::testing
