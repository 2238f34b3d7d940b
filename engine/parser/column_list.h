// The header names an error message may show when a required column is
// missing.
//
// The message is about the file's first line, which for a file that is not
// a table at all (a settings or key file chosen by mistake) can be a secret.
// So names are listed only when the line was split into at least two columns
// (it was read as a table), at most kMaxListedColumns of them, each cut to
// kMaxListedColumnChars characters. Pure; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ondrava {

inline constexpr std::size_t kMaxListedColumns = 20;
inline constexpr std::size_t kMaxListedColumnChars = 40;

// "Available columns: ['A', 'B', …] (and 3 more)", or a sentence that the
// first line holds no column separator.
std::string available_columns_text(const std::vector<std::string>& header);

}  // namespace ondrava
