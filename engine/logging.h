// The engine's logging set-up.
//
// Records read "2026-01-31 12:00:00 [INFO] engine.server: message". Loggers
// named "engine" or "engine.<unit path>" write to the rotating file
// ~/.ondrava/logs/engine.log (10485760 bytes, five backups, DEBUG) and to
// standard error (INFO); the threshold of the whole "engine" hierarchy is set
// with set_engine_log_level. Loggers outside that hierarchy ("ondrava",
// "ondrava.parser.registry", "ondrava.llm.retry") have no outputs.
// Standard output never receives log records. Each record is one line: the
// message's control characters and backslashes are escaped (escape_log_text). Thread-safe; the
// set-up runs exactly once, on first use.
#pragma once

#include <spdlog/logger.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ondrava {

using Logger = std::shared_ptr<spdlog::logger>;

// The logger of the given name, created on first use.
Logger get_logger(const std::string& name);

// Runs the engine logging set-up if it has not run yet. `threshold`, when
// given, is the engine hierarchy's level from the first record on (the set-up's
// own "initialized" record included); otherwise DEBUG. Ignored once set up.
void init_engine_logging(std::optional<spdlog::level::level_enum> threshold = std::nullopt);

// Threshold of the "engine" hierarchy.
void set_engine_log_level(spdlog::level::level_enum level);

// "DEBUG", "INFO", "WARNING", "ERROR" (exact, upper case) -> level.
std::optional<spdlog::level::level_enum> parse_log_level(std::string_view name);

// "\n", "\r", "\t", "\\" and "\xHH" for the other control characters
// (NUL and DEL included); everything else as is.
std::string escape_log_text(std::string_view text);

// Path of the engine log file (empty if the file output could not be opened).
std::string engine_log_file();

}  // namespace ondrava
