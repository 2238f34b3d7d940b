#include "engine/version.h"

#ifndef ONDRAVA_VERSION
#error "ONDRAVA_VERSION is set by the build (engine/CMakeLists.txt)"
#endif

namespace ondrava {

std::string_view program_version() {
  return ONDRAVA_VERSION;
}

}  // namespace ondrava
