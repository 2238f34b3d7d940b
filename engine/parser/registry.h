// The parser registry: the extension point for further input formats. A
// reader is registered with a category ("bom", "netlist", "schematic"), its
// file extensions, an optional content test and a priority, and returns the
// unified ParseResult of result.h.
//
// One process-wide list of entries in registration order. The built-in
// readers (Protel2, KiCad S-expression and KiCad XML netlists, the other
// tools' netlists of eda_netlist_parsers.h and the nets of an Eagle
// schematic, eagle_sch_parser.h) are registered
// exactly once, on the registry's first use, so a caller never sees it
// half-filled. Afterwards it is read from any number of request threads; all
// operations are thread-safe (readers share a lock, register/clear take it
// exclusively). find_parser and list_parsers return copies, so an entry stays
// valid after clear_registry. Logs under "ondrava.parser.registry".
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/parser/result.h"

namespace ondrava::parser {

struct ParserEntry {
  std::string name;                     // identity in messages: "Protel2 Netlist"
  std::vector<std::string> extensions;  // with the dot; lower-cased by make_parser_entry
  std::string category;                 // "bom", "netlist" or "schematic"
  std::function<ParseResult(const std::filesystem::path&)> parse_fn;
  // Optional content test choosing among readers of one extension; may throw
  // (counted as false).
  std::function<bool(const std::filesystem::path&)> detect_fn;
  int priority = 0;  // higher wins among readers of one extension
};

// An entry with its extensions lower-cased (".NET" and ".net" become one).
ParserEntry make_parser_entry(std::string name, std::vector<std::string> extensions,
                              std::string category,
                              std::function<ParseResult(const std::filesystem::path&)> parse_fn,
                              std::function<bool(const std::filesystem::path&)> detect_fn = {},
                              int priority = 0);

// Appends the entry (extensions lower-cased again, to be safe).
void register_parser(ParserEntry entry);

// The reader for the file's extension (from the last dot of the file name,
// lower-cased) in the category: candidates by priority, highest first,
// registration order among equals; the first whose content test says true,
// else the first candidate. nullopt without candidates.
std::optional<ParserEntry> find_parser(const std::filesystem::path& path,
                                       std::string_view category);

// The reader whose content test says yes for the file, whatever its name:
// the category's entries by priority, highest first, registration order
// among equals. nullopt when no test says yes.
std::optional<ParserEntry> find_parser_by_content(const std::filesystem::path& path,
                                                  std::string_view category);

// The distinct extensions of all entries (or of one category), sorted.
std::vector<std::string> list_supported_extensions(std::optional<std::string_view> category = {});

// The entries (or those of one category) in registration order.
std::vector<ParserEntry> list_parsers(std::optional<std::string_view> category = {});

// Removes every entry, the built-in ones included (tests use it to start
// from an empty registry); register_builtin_parsers puts them back.
void clear_registry();

// Registers the readers this system ships with. Called once on first use of
// the registry; tests call it again after clear_registry.
void register_builtin_parsers();

}  // namespace ondrava::parser
