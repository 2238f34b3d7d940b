// The user settings store: ~/.ondrava/config.json.
//
// The file holds one JSON object. Every read starts from the defaults
// (default_config(), in their fixed order) and lays the file's members over
// them; nothing is cached, every call reads the file afresh. A missing file
// is created with the defaults on the first load. A file that cannot be read,
// is not UTF-8, is not JSON or is not a JSON object counts as damaged: the
// load answers the defaults, logs a warning and leaves the file alone until
// the next save replaces it.
//
// Errors: a settings folder that cannot be created, a file that cannot be
// written and settings larger than kMaxSettingsBytes throw; the file on disk
// is then unchanged. Saves write a temporary file in the same folder, flush
// it to disk and rename it over the old one, so a reader sees either the old
// or the new settings, never a part of them.
//
// Thread and process safety: every operation holds one process-wide lock
// and an advisory lock (flock) on ~/.ondrava/config.lock for its whole
// read-modify-write, so concurrent callers in this process or in others never
// lose an update. The folder is created with mode 0700 and the file written
// with mode 0600 (it may hold an API key); values are never logged, at any
// level.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/server.h"

namespace ondrava::user_config {

// The version of the terms of use (the disclaimer) an acceptance is tied to
// (major.minor). Not the program's version (version.h): stored acceptances
// stay valid across program releases until the terms change.
inline constexpr const char* TERMS_VERSION = "0.3.0";

// Largest settings file written. Well above any profile a person types, and
// far below what would make every request's settings read slow.
inline constexpr std::size_t kMaxSettingsBytes = 1048576;
// Largest settings file read; a bigger file is treated as damaged.
inline constexpr std::size_t kMaxSettingsReadBytes = 16 * kMaxSettingsBytes;

// The seven defaults, in their fixed order.
const Json& default_config();

// ~/.ondrava, and the settings file inside it (computed afresh on each call).
std::filesystem::path get_config_dir();
std::filesystem::path get_config_file_path();

// The defaults overlaid with the file's members (see above).
Json load_config();

// Writes the whole map (a JSON object) over the file.
void save_config(const Json& settings);

// The loaded value of the key, or the fallback (absent by default).
std::optional<Json> get_config_value(std::string_view key,
                                     std::optional<Json> fallback = std::nullopt);

// Load, set one key, save.
void set_config_value(std::string_view key, const Json& value);

// Load, let `change` edit the map, save once, all under the store's lock.
void update_config(const std::function<void(Json& settings)>& change);

// Marks the disclaimer accepted now for TERMS_VERSION; a non-empty author name
// is stored as `author_name` as well.
void accept_disclaimer(std::string_view author_name = {});

// True when the stored acceptance is for TERMS_VERSION's major.minor.
bool is_disclaimer_accepted();

// ---- pure parts, shared with the fuzz target --------------------------------

// Settings file bytes -> defaults overlaid with its members. Throws
// std::runtime_error describing why the bytes are not a settings object.
Json parse_config_text(std::string_view bytes);

// The version-aware acceptance test on a loaded map.
bool disclaimer_accepted_in(const Json& settings);

// Python-style truth of a JSON value: false, null, 0, "" , [] and {} are false.
bool json_truthy(const Json& value);

}  // namespace ondrava::user_config
