// The `config` request: read and write the user settings (user_config.h).
//
// params `action` ("get" when absent): "get" with an optional `key`, "set"
// with `key` and `value`, "set_many" with `values` (an object). Missing keys,
// a non-object `values` and unknown actions are InputErrors with the texts
// the dispatcher sends; a settings file that cannot be written fails with the
// store's error (answered with -32000). Safe to call from several threads at
// once: the store serialises its read-modify-writes.
#pragma once

#include "engine/server.h"

namespace ondrava {

Json method_config(const Json& params);

}  // namespace ondrava
