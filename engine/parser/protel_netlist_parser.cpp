#include "engine/parser/protel_netlist_parser.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/exceptions.h"
#include "engine/parser/input_text.h"
#include "engine/parser/netlist_parser.h"
#include "engine/text.h"

namespace ondrava {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Lines of a block, trimmed, empty ones dropped.
std::vector<std::string_view> block_lines(std::string_view block) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= block.size()) {
    std::size_t end = block.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = block.size();
    std::string_view line = trim_view(block.substr(start, end - start));
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Does position i start a line, blanks aside?
bool at_line_start(std::string_view text, std::size_t i) {
  while (i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t')) --i;
  return i == 0 || text[i - 1] == '\n' || text[i - 1] == '\r';
}

// Does position i end a line, blanks aside?
bool at_line_end(std::string_view text, std::size_t i) {
  ++i;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return i == text.size() || text[i] == '\n' || text[i] == '\r';
}

// Component blocks: "[" ws* ref ws footprint ws value "]". Protel II writes
// keyed blocks ("DESIGNATOR", "C2", "FOOTPRINT", "sm1206", ...); there the
// reference is the line after DESIGNATOR.
std::size_t count_components(std::string_view text) {
  std::unordered_map<std::string, std::pair<std::string, std::string>> components;
  std::size_t pos = 0;
  while ((pos = text.find('[', pos)) != std::string_view::npos) {
    std::size_t close = text.find(']', pos + 1);
    if (close == std::string_view::npos) break;
    std::string_view body = text.substr(pos + 1, close - pos - 1);
    std::size_t i = 0;
    auto token = [&]() {
      std::size_t s = i;
      while (i < body.size() && !is_space(body[i])) ++i;
      return body.substr(s, i - s);
    };
    auto skip_ws = [&]() {
      std::size_t s = i;
      while (i < body.size() && is_space(body[i])) ++i;
      return i > s;
    };
    skip_ws();
    std::string_view ref = token();
    bool ok = !ref.empty() && skip_ws();
    std::string_view footprint = ok ? token() : std::string_view();
    ok = ok && !footprint.empty() && skip_ws();
    if (ok) {
      std::string_view value = trim_view(body.substr(i));
      if (ref == "DESIGNATOR") {
        auto lines = block_lines(body);
        std::string_view fp;
        std::string_view val;
        for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
          if (lines[k] == "FOOTPRINT") fp = lines[k + 1];
          if (lines[k] == "PARTTYPE") val = lines[k + 1];
        }
        ref = footprint;
        footprint = fp;
        value = val;
      }
      components[std::string(ref)] = {std::string(footprint), std::string(value)};
      pos = close + 1;
    } else {
      pos = pos + 1;
    }
  }
  return components.size();
}

}  // namespace

parser::ParseResult parse_protel_netlist_text(std::string_view text) {
  parser::ParseResult out;
  out.format_name = std::string(kProtel2NetlistName);
  NetlistParseResult data;
  data.format_detected = "protel2";
  if (trim_view(text).empty()) {
    data.errors.push_back("Empty netlist content");
    out.quality_score = 0.0;
    out.errors = data.errors;
    out.data = std::move(data);
    return out;
  }
  try {
    std::size_t component_count = count_components(text);
    // Net blocks. A "(" or ")" inside a line belongs to a name such as
    // "lamp(1)-1": a block opens at a "(" that starts a line and closes at
    // the next ")" that starts or ends one.
    std::size_t pos = 0;
    while ((pos = text.find('(', pos)) != std::string_view::npos) {
      if (!at_line_start(text, pos)) {
        ++pos;
        continue;
      }
      std::size_t close = pos + 1;
      while ((close = text.find(')', close)) != std::string_view::npos &&
             !at_line_start(text, close) && !at_line_end(text, close)) {
        ++close;
      }
      if (close == std::string_view::npos) break;
      auto lines = block_lines(text.substr(pos + 1, close - pos - 1));
      pos = close + 1;
      if (lines.empty()) continue;
      std::string net(lines[0]);
      for (std::size_t k = 1; k < lines.size(); ++k) {
        std::string_view line = lines[k];
        std::size_t dash = line.find('-');
        if (dash == std::string_view::npos) continue;
        std::string ref = trim(line.substr(0, dash));
        std::string_view rest = line.substr(dash + 1);
        rest = rest.substr(0, rest.find('-'));
        std::string pin;
        for (std::size_t i = 0; i < rest.size(); ++i) {
          if (rest[i] == '[') {
            std::size_t end = rest.find(']', i);
            if (end != std::string_view::npos) {
              i = end;
              continue;
            }
          }
          pin.push_back(rest[i]);
        }
        // Protel II exports append fields after a blank ("C2-1
        // POLARIZED_CAPACITOR-1 PASSIVE"); the pin ends at the first blank.
        pin = trim(pin);
        pin = pin.substr(0, std::min(pin.size(), pin.find_first_of(" \t")));
        if (ref.empty() || pin.empty()) continue;
        data.connections.push_back(NetConnection{net, std::move(ref), std::move(pin), {}, {}});
      }
    }
    finish_netlist(data);
    if (data.connections.empty()) {
      out.quality_score = 0.0;
      data.warnings.push_back("No connections found");
    }
    out.metadata.insert_or_assign("component_count", static_cast<std::int64_t>(component_count));
    out.metadata.insert_or_assign("net_count", static_cast<std::int64_t>(data.net_count));
    out.metadata.insert_or_assign("connection_count",
                                  static_cast<std::int64_t>(data.connection_count));
  } catch (const std::exception& e) {
    data.errors.push_back(std::string("Failed to parse Protel netlist: ") + e.what());
    out.quality_score = 0.0;
  }
  out.warnings = data.warnings;
  out.errors = data.errors;
  out.data = std::move(data);
  return out;
}

parser::ParseResult parse_protel_netlist(const std::filesystem::path& path) {
  std::string text;
  try {
    text = read_input_text(path);
  } catch (const FileReadError& e) {
    parser::ParseResult out;
    out.format_name = std::string(kProtel2NetlistName);
    out.quality_score = 0.0;
    out.errors.push_back(std::string("Failed to parse Protel netlist: ") + e.what());
    NetlistParseResult data;
    data.format_detected = "protel2";
    data.errors = out.errors;
    out.data = std::move(data);
    return out;
  }
  return parse_protel_netlist_text(text);
}

bool is_protel2(const std::filesystem::path& path) {
  try {
    // The start of the file is enough, decoded as the reader decodes it
    // (a Latin-1 export is still Protel2).
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    const std::string text = decode_text(head);
    std::string_view t = trim_view(text);
    // Protel II writers other than Altium's open with a title line.
    if (t.starts_with("PROTEL NETLIST")) return true;
    return t.starts_with("[");
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace ondrava
