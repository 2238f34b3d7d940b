// The HTTP transport: the request service, the web page and the format
// guides over loopback HTTP.
//
// Routes (the path is the raw request target cut at "?" then at "#"; exact
// match): OPTIONS any path; GET /health, /, /index.html and the three
// /docs/input_format_guide*.html files; GET /files/<id> (an output of this
// run, below); POST /rpc (one request object for handle_request) and POST
// /upload (multipart form with a "file" field); anything else is 404, other
// methods 501.
//
// Downloads: the answer to a successful generate (or export) over /rpc gains
// `excel_url` (and `report_url` when a report was written), "/files/<id>"
// with a random id. GET of that path, with the token like /rpc, sends the
// file as an attachment. Only files this service instance wrote are served,
// the latest 512 of them; an unknown id is 404, a file gone
// since is 410.
//
// The service can read and write any file of the user and start programs, so
// it only answers what a page of its own origin or a local program may ask:
// a Host header must name the loopback address or localhost with the bound
// port (DNS rebinding), POST requests carrying an Origin header must come
// from the service's own origin (no wildcard CORS), request bodies must be
// framed by a valid Content-Length (no chunked or compressed bodies), /rpc
// bodies are at most kMaxRequestBytes and uploads at most max_upload_bytes,
// and an uploaded file is stored under a random name of the service's own
// (only its extension is taken from the client's name).
//
// Access: when a token is set, /rpc, /upload and /files/ answer 401 unless the
// request carries "Authorization: Bearer <token>"; the page, /health and the
// format guides stay open (the page takes the token from its address's
// fragment "#token=…", which a browser never sends to a server). /health
// names the service's instance id. The page is sent with X-Frame-Options DENY
// and a Content-Security-Policy that allows nothing from outside.
//
// Serving model: a bounded pool of `workers` threads serves one request per
// connection; up to `max_queued` accepted connections wait for a worker, and
// past that a connection is answered 503 by a small refusal service. Reads
// time out after kHttpReadTimeoutSeconds without progress (a half-sent
// request holds a worker no longer), writes after kHttpWriteTimeoutSeconds.
// Heavy requests (generate and its alias export, lint, analyze) wait for one
// of `heavy_slots` slots (default: one per processor core), so many at once
// cannot take the machine's memory. Everything the server shares between
// handlers is fixed before serving starts, except the table of published
// outputs, which a mutex guards and which holds at most a fixed number.
//
// Errors: bind() throws std::system_error when all three ports fail. The
// server never throws from a request; failures become HTTP answers.
// HttpServer may be stopped from any thread; its destructor stops it and
// waits (bounded) for requests in flight.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrava {

// Largest upload body (the whole multipart form) accepted by POST /upload.
inline constexpr std::size_t kMaxUploadBytes = std::size_t{256} * 1024 * 1024;
// Seconds a request may be read without progress before it is dropped.
inline constexpr int kHttpReadTimeoutSeconds = 10;
// Seconds an answer may be written without progress.
inline constexpr int kHttpWriteTimeoutSeconds = 60;
// Worker threads, and connections that may wait for one.
inline constexpr std::size_t kHttpWorkers = 64;
inline constexpr std::size_t kHttpMaxQueued = 1024;
// The requested port and the next two.
inline constexpr int kHttpBindAttempts = 3;

struct HttpServerOptions {
  std::string host = "127.0.0.1";
  int port = 8765;  // 0 picks a free port (no fallback then)
  // Produces the web page; a failure (any exception) makes "/" answer the
  // fallback page. Defaults to the page embedded in the program.
  std::function<std::string()> load_page;
  // Folders searched in order for the format guides; empty = the data
  // folder's docs, then the source checkout's docs.
  std::vector<std::filesystem::path> guide_dirs;
  // Where uploads are stored; empty = default_upload_dir().
  std::filesystem::path upload_dir;
  std::size_t max_upload_bytes = kMaxUploadBytes;
  // The secret /rpc and /upload require as a bearer token; empty = none.
  std::string token;
  // Names this start of the service on /health and in the run file; empty =
  // a random one.
  std::string instance_id;
  // Where bind() records port, token and instance id (mode 0600, replaced
  // whole); empty = nowhere. Removed again when the server is destroyed, if
  // it still names this instance.
  std::filesystem::path run_file;
  std::size_t workers = kHttpWorkers;
  std::size_t max_queued = kHttpMaxQueued;
  std::size_t heavy_slots = 0;  // 0 = one per processor core
};

// What a running service records about itself for the desktop launcher.
struct HttpRunInfo {
  int port = 0;
  std::string token;
  std::string instance_id;
};

class HttpServer {
 public:
  explicit HttpServer(HttpServerOptions options = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the requested port, or one of the next two, and logs the
  // service's addresses. Returns the bound port.
  int bind();
  // Serves until stop(). Requires a successful bind().
  void serve();
  // Ends serve(); callable from any thread (also before serve() starts).
  void stop();
  // The bound port (0 before bind()).
  int port() const;
  // This start's instance id (see HttpServerOptions).
  const std::string& instance_id() const;

  // Answers one raw HTTP request taken from `bytes` without a socket, as the
  // connection handler would, and returns the raw answer. For fuzzing and
  // tests; the Host check uses the bound port, or the requested one.
  std::string handle_raw_request(std::string_view bytes);

 private:
  std::shared_ptr<struct HttpServerState> state_;
};

// Binds (three attempts) and serves until the process is asked to stop:
// on the main thread SIGTERM and Ctrl+C end the serving loop; elsewhere it
// serves until the process ends. The token is $ONDRAVA_TOKEN when set and
// not empty, else a new random one; with `require_token` false there is none.
// The page's address (with "#token=…") is printed on standard error, never
// logged; the run file is default_run_file(). Throws std::system_error when
// binding fails.
void serve_http(const std::string& host = "127.0.0.1", int port = 8765, bool require_token = true);

// 32 random bytes as 64 hexadecimal digits (the kernel's random source).
std::string random_token();

// ~/.ondrava/http_service.json.
std::filesystem::path default_run_file();
// Writes the run file as JSON, mode 0600, replacing it whole. Throws
// std::runtime_error when it cannot.
void write_run_file(const std::filesystem::path& path, const HttpRunInfo& info);
// The run file's content; nullopt when it is missing or unreadable.
std::optional<HttpRunInfo> read_run_file(const std::filesystem::path& path);

// True when the Authorization header value is "Bearer <token>" (compared in
// constant time); an empty token accepts anything.
bool bearer_token_matches(std::string_view authorization, std::string_view token);

// "tremos_fmea_uploads" in the system's temporary folder.
std::filesystem::path default_upload_dir();

// Stored uploads: <kUploadIdChars random hexadecimal digits><extension>,
// the extension being the client's (see upload_extension); the client's name
// is answered as `filename`, for display. Files of that pattern older than
// kUploadLifetime are removed from the folder whenever an upload is stored.
inline constexpr std::size_t kUploadIdChars = 32;
inline constexpr std::size_t kMaxUploadExtension = 16;
inline constexpr std::chrono::hours kUploadLifetime{24 * 7};

// ".ext" of a file name when the extension is 1 to kMaxUploadExtension
// letters, digits or "_" (".kicad_sch", ".csv"); "" otherwise (no dot, a
// leading dot only, anything else in it).
std::string upload_extension(std::string_view name);

// True for a name upload storage gives (the pattern above).
bool is_stored_upload_name(std::string_view name);

// Removes the stored uploads (by name pattern; regular files only, never a
// link) in `dir` last written before `older_than`; returns how many.
std::size_t remove_stale_uploads(const std::filesystem::path& dir,
                                 std::filesystem::file_time_type older_than);

// ---- request-reading rules, exposed for tests and fuzzing ------------------

// The request target cut at the first "?", then at the first "#".
std::string_view request_path(std::string_view target);

// A Content-Length value: decimal digits only (surrounding blanks allowed),
// no sign, fits 64 bits; nullopt otherwise.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// The client's name of an upload as answered for display: the last
// component of the client's file name (both "/" and "\" separate folders). nullopt when that is
// empty,
// "." or "..", when any folder part is "..", or when the client's name holds
// control characters, is not UTF-8 or is longer than 255 bytes.
std::optional<std::string> upload_file_name(std::string_view client_name);

}  // namespace ondrava
