// Limits on JSON texts that come from outside (request lines, request
// bodies, the settings file).
//
// The JSON library reads any nesting depth without recursion, but copying and
// writing a value recurse once per level, so a few hundred kilobytes of "["
// would overflow the stack long after the text was accepted. Texts are
// therefore measured before they are read. Pure functions; safe from any
// thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace ondrava {

// Deepest nesting accepted; far beyond any request or settings file a person
// or the web page writes.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Deepest nesting of arrays and objects in a JSON text, brackets inside
// strings not counted. Exact for valid JSON; for other text a bound that is
// never lower than what a JSON reader would build before failing.
std::size_t json_nesting_depth(std::string_view text);

// "nesting deeper than 512 levels" when the text exceeds kMaxJsonDepth, else empty.
std::string_view json_depth_problem(std::string_view text);

}  // namespace ondrava
