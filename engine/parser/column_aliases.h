// The recognised column names: the Type B BOM and netlist alias tables and
// the reference-prefix category table, read once from the data folder
// (column_aliases/columns.json, which names the tools each header comes
// from), and the helpers the BOM and netlist readers share (column mapping,
// delimiter detection, category inference).
//
// Tables are ordered constant data; their order decides which canonical
// column a header goes to. The first use reads the file; a missing or
// malformed file throws std::runtime_error naming it (an incomplete
// installation, not bad input). Afterwards pure functions; safe from any
// thread.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ordered_map.h"

namespace ondrava {

struct ColumnAlias {
  std::string_view canonical;
  std::span<const std::string_view> aliases;  // trimmed, lower-case header texts
};

struct PrefixCategory {
  std::string_view prefix;  // upper case
  std::string_view category;
};

std::span<const ColumnAlias> bom_column_aliases();
std::span<const ColumnAlias> netlist_column_aliases();
std::span<const PrefixCategory> reference_prefix_categories();

// A header cell as the tables list it: trimmed, leading '*' marks (required
// fields of assembly-house templates) dropped, blank runs made one blank,
// ASCII lower-cased. "*Mfg  Part #" -> "mfg part #".
std::string normalize_header(std::string_view header);

struct ColumnMap {
  OrderedMap<std::string, std::size_t> indices;   // canonical -> column index (from 0)
  OrderedMap<std::string, std::string> detected;  // canonical -> trimmed header text
  std::vector<std::string> unmapped;              // trimmed header texts, code-point order

  bool has(const std::string& canonical) const { return indices.contains(canonical); }
};

// Each header cell, normalised (normalize_header), goes to the first canonical
// column in table order that lists it and has no column yet. A header text
// equal to that of a mapped column is not reported as unmapped.
ColumnMap build_column_map(const std::vector<std::string>& headers,
                           std::span<const ColumnAlias> table);

inline constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

// The column index of a canonical name, kNoColumn when it has none. Readers
// look the indices up once per file, not per row.
std::size_t column_of(const ColumnMap& map, std::string_view canonical);

// The trimmed cell at a column index; empty for kNoColumn or a shorter row.
std::string cell_at(const std::vector<std::string>& row, std::size_t index);

// From the first line only: a tab -> '\t', else a ';' -> ';', else ','.
char detect_delimiter(std::string_view text);

// The reference without trailing digits, upper-cased, looked up in
// reference_prefix_categories(); "Unknown" when empty or not listed. The value is
// accepted for callers' convenience and not consulted.
std::string infer_category(std::string_view reference, std::string_view value = {});

}  // namespace ondrava
