// Any bytes as one stdio request line: always an answer (or the end of the
// transport for a blank line), never a crash. Effects on the outside world
// (ending the process, starting programs) are switched off; settings and logs
// go to a private home folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/logging.h"
#include "engine/server.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // `config` requests write user settings: keep them (and the logs) in a private folder.
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("ondrava-request-fuzz-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  ondrava::service_hooks().schedule_exit = [] {};
  ondrava::service_hooks().open_with_default_app = [](const std::string&) {};
  ondrava::set_engine_log_level(spdlog::level::off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  (void)ondrava::handle_line(line);
  return 0;
}
