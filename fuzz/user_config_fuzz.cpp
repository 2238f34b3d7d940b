// Any bytes as the settings file: a settings map (then the disclaimer test and
// the serialisation a save would write) or a runtime_error, nothing else.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "engine/user_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    ondrava::Json settings = ondrava::user_config::parse_config_text(bytes);
    (void)ondrava::user_config::disclaimer_accepted_in(settings);
    (void)settings.dump(2);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
