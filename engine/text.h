// Text and file helpers shared by every reader.
//
// Inside the engine all text is UTF-8. Input CSV and netlist files are decoded
// with decode_text (UTF-8 with the byte-order mark dropped, Latin-1 when the
// bytes are not valid UTF-8); schematic, project, settings and data files must
// be UTF-8 (read_utf8_file). File reads are bounded: a file larger than the
// given limit fails with FileReadError instead of filling memory; a missing
// file fails with FileNotFoundError; anything but a regular file (a FIFO, a
// device, a socket) fails with FileReadError "Not a regular file: <path>"
// without blocking, so an input can never hang a reader. Pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ondrava {

inline constexpr std::size_t kDefaultMaxFileBytes = std::size_t{512} * 1024 * 1024;

// Whole file as bytes. Throws FileNotFoundError when nothing is at the path,
// FileReadError when it cannot be read or is larger than max_bytes.
std::string read_file_bytes(const std::filesystem::path& path,
                            std::size_t max_bytes = kDefaultMaxFileBytes);

// At most the first max_bytes of a regular file (fewer when it is shorter);
// throws as read_file_bytes.
std::string read_file_head(const std::filesystem::path& path, std::size_t max_bytes);

// Whole file as UTF-8 text (a leading byte-order mark dropped). Throws as
// read_file_bytes, and FileReadError when the bytes are not valid UTF-8.
std::string read_utf8_file(const std::filesystem::path& path,
                           std::size_t max_bytes = kDefaultMaxFileBytes);

// UTF-8 with the byte-order mark dropped, else the bytes read as Latin-1.
std::string decode_text(std::string_view bytes);

// Byte offset of the first invalid UTF-8 sequence, or npos when valid.
std::size_t find_invalid_utf8(std::string_view s);
inline bool is_valid_utf8(std::string_view s) {
  return find_invalid_utf8(s) == std::string_view::npos;
}

// Number of code points in the first byte_end bytes of a UTF-8 text.
std::size_t utf8_char_count(std::string_view s, std::size_t byte_end = std::string_view::npos);

// Replaces invalid UTF-8 sequences with U+FFFD.
std::string sanitize_utf8(std::string_view s);

std::string_view trim_view(std::string_view s);
std::string trim(std::string_view s);
std::string to_lower_ascii(std::string_view s);
std::string to_upper_ascii(std::string_view s);

// The items with `separator` between them.
std::string join(const std::vector<std::string>& items, std::string_view separator);

}  // namespace ondrava
