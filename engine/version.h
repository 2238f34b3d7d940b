// The program's version, as the project declares it once (CMakeLists.txt,
// `project(... VERSION ...)`) and the build hands down. Every place that names
// the program's version (ping, status, /health, the log's start line, the
// desktop launcher) reads it here. The version of the terms of use a user
// accepted is another thing (user_config.h, TERMS_VERSION).
#pragma once

#include <string_view>

namespace ondrava {

// "MAJOR.MINOR.PATCH".
std::string_view program_version();

}  // namespace ondrava
