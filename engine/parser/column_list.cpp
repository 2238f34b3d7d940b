#include "engine/parser/column_list.h"

#include "engine/text.h"

namespace ondrava {
namespace {

// The first `n` characters (code points) of a UTF-8 text, "…" when cut.
std::string cut(const std::string& text, std::size_t n) {
  const std::string clean = sanitize_utf8(text);
  if (utf8_char_count(clean) <= n) return clean;
  std::size_t chars = 0;
  std::size_t i = 0;
  while (i < clean.size()) {
    if ((static_cast<unsigned char>(clean[i]) & 0xC0) != 0x80) {
      if (chars == n) break;
      ++chars;
    }
    ++i;
  }
  return clean.substr(0, i) + "\xE2\x80\xA6";
}

}  // namespace

std::string available_columns_text(const std::vector<std::string>& header) {
  if (header.size() < 2) {
    return "The first line has no column separator (is this a CSV file?)";
  }
  std::string out = "Available columns: [";
  const std::size_t shown = std::min(header.size(), kMaxListedColumns);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i) out += ", ";
    std::string name = cut(header[i], kMaxListedColumnChars);
    for (char& c : name) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    out += "'" + name + "'";
  }
  out += "]";
  if (header.size() > shown) out += " (and " + std::to_string(header.size() - shown) + " more)";
  return out;
}

}  // namespace ondrava
