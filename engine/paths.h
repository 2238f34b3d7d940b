// Fixed locations of the service.
//
// Data folder (read only): the first of
//   1. $ONDRAVA_DATA_DIR, when set and not empty;
//   2. <folder of the executable>/../share/ondrava/data (installed or packaged build);
//   3. <folder of the executable>/data (unpacked bundle);
//   4. the source tree's data/ folder (development build).
// Settings folder: ~/.ondrava. Log folder: ~/.ondrava/logs, created on every
// call. Both hold secrets (an API key in the settings, request texts in the
// logs): they are created with mode 0700.
// get_* compute afresh on each call; data_dir()/log_dir() are computed once,
// safely from any thread, and returned by value.
#pragma once

#include <filesystem>

namespace ondrava {

std::filesystem::path get_home_dir();
std::filesystem::path get_data_dir();
std::filesystem::path get_log_dir();
std::filesystem::path get_settings_dir();

// Creates `dir` (mode 0700; missing parents with the default mode). True
// when it exists as a folder afterwards.
bool make_private_dir(const std::filesystem::path& dir);

// Computed once at first use (the service's DATA_DIR and LOG_DIR).
const std::filesystem::path& data_dir();
const std::filesystem::path& log_dir();

// The folder of the running executable (empty when unknown).
std::filesystem::path executable_dir();

}  // namespace ondrava
