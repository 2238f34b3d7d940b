// The request dispatcher and the standard input/output transport.
//
// handle_request takes one decoded request object {id, method, params} and
// returns the response object {id, result} or {id, error{code, message,
// detail?, user_hint?}}. It never throws for a failure inside a method: an
// OndravaError answers its kind's code (exceptions.h: input -32001,
// processing -32002, output -32003), its message and hint; any other failure
// -> -32000, an unknown method -> -32601. The message and hint are sent in the
// user's interface language (exception_translation.h). Stateless and safe to call from several
// threads at once.
//
// serve runs the stdio transport: one JSON request per line in, one JSON
// response per line out, strictly in order; an empty line or end of input
// ends it. Nothing but responses is written to the output stream.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrava {

using Json = nlohmann::ordered_json;

// Longest request accepted on either transport.
inline constexpr std::size_t kMaxRequestBytes = 10485760;
// Longest request id (as JSON text) answered; a longer one is refused with
// INVALID_REQUEST and a null id instead of being echoed.
inline constexpr std::size_t kMaxIdChars = 256;

namespace error_code {
inline constexpr int UNEXPECTED = -32000;
inline constexpr int INPUT = -32001;
inline constexpr int PROCESSING = -32002;
inline constexpr int OUTPUT = -32003;
inline constexpr int INVALID_REQUEST = -32600;
inline constexpr int UNKNOWN_METHOD = -32601;
}  // namespace error_code

Json handle_request(const Json& request);

// Error response; `detail` and `user_hint` are left out when empty.
Json error_response(const Json& id, const std::string& message, const std::string& detail = {},
                    int code = error_code::UNEXPECTED, const std::string& user_hint = {});

// One request line of the stdio transport -> the response line (without the
// line break), or nullopt when the line ends the transport (empty after trim).
std::optional<std::string> handle_line(std::string_view line);

// A JSON reader's error text fit for an answer and the log: invalid UTF-8
// replaced and cut to 200 characters (the reader quotes what it last read,
// which may be a 5 MB number).
std::string json_error_excerpt(const std::string& what);

// One JSON line, UTF-8 as is (invalid sequences replaced, never thrown).
std::string dump_line(const Json& value);

// The stdio transport. Returns the process exit status (0).
int serve(std::istream& in, std::ostream& out);
int serve();  // standard input and output

struct MethodEntry {
  std::string_view name;
  std::string_view summary;
  std::function<Json(const Json& params)> handler;
};

// The methods the dispatcher knows, in table order.
const std::vector<MethodEntry>& method_table();

// Effects with the outside world, replaceable in tests and fuzzing.
struct ServiceHooks {
  // Called after `shutdown` has produced its response; by default ends the
  // process with status 0 half a second later, from a background thread.
  std::function<void()> schedule_exit;
  // Starts the operating system's default application on a path (no shell).
  std::function<void(const std::string& path)> open_with_default_app;
};
ServiceHooks& service_hooks();

// Text parameter `name` of `params` (default empty); a non-text value is a
// failure answered with -32000.
std::string param_text(const Json& params, const char* name, bool trimmed = false);

}  // namespace ondrava
