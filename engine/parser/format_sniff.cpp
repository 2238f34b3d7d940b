#include "engine/parser/format_sniff.h"

#include <algorithm>
#include <cctype>

#include "engine/text.h"

namespace ondrava {
namespace {

bool starts_with(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

std::string_view drop_bom_and_blanks(std::string_view s) {
  if (starts_with(s, "\xEF\xBB\xBF")) s.remove_prefix(3);
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) {
    s.remove_prefix(1);
  }
  return s;
}

// The name of the first element of an XML text, skipping the declaration,
// comments and processing instructions.
std::string xml_root(std::string_view s) {
  for (std::size_t pos = s.find('<'); pos != std::string_view::npos; pos = s.find('<', pos + 1)) {
    if (pos + 1 >= s.size()) break;
    char c = s[pos + 1];
    if (c == '?' || c == '!') continue;
    std::size_t end = pos + 1;
    while (end < s.size() && end - pos < 40 &&
           (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '_' || s[end] == ':' ||
            s[end] == '-' || s[end] == '.')) {
      ++end;
    }
    return std::string(s.substr(pos + 1, end - pos - 1));
  }
  return {};
}

}  // namespace

bool looks_binary(std::string_view head) {
  std::size_t controls = 0;
  for (unsigned char c : head.substr(0, 4096)) {
    if (c == 0) return true;
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') ++controls;
  }
  return controls * 20 > std::min<std::size_t>(head.size(), 4096);
}

std::string describe_content(std::string_view head) {
  if (starts_with(head, "PK\x03\x04")) return "a zip archive (an xlsx workbook?)";
  if (starts_with(head, "\xD0\xCF\x11\xE0"))
    return "a binary Office document (Excel 97-2003 .xls?)";
  if (starts_with(head, "%PDF")) return "a PDF document";
  if (looks_binary(head)) return "binary data";
  std::string_view text = drop_bom_and_blanks(head);
  if (text.empty()) return "an empty file";
  if (starts_with(text, "(kicad_sch")) return "a KiCad schematic";
  if (starts_with(text, "(kicad_pcb")) return "a KiCad board";
  if (starts_with(text, "EESchema Schematic")) return "a KiCad 5 schematic";
  if (starts_with(text, "v 20") && text.find("\nC ") != std::string_view::npos) {
    return "a gEDA/lepton schematic";
  }
  if (text.front() == '<') {
    std::string root = xml_root(text);
    if (!root.empty()) return "an XML document with root <" + root + ">";
    return "an XML document";
  }
  std::string_view line = text.substr(0, text.find_first_of("\r\n"));
  std::string shown;
  for (char c : line) {
    if (shown.size() >= 40) {
      shown += "...";
      break;
    }
    shown += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return "text beginning \"" + trim(shown) + "\"";
}

}  // namespace ondrava
