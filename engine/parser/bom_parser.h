// The Type A BOM reader: the bill of materials KiCad exports beside a
// schematic, as CSV (comma only) or as an Excel workbook (its active sheet),
// read into BomEntry records (models/circuit.h) that add part numbers,
// manufacturers and footprints to the schematic's components. Stricter than
// the Type B reader: its own alias table, no reference expansion, no score.
//
// Errors: any fault stops the read. Nothing at the path throws
// FileNotFoundError ("File not found: " + path); everything else throws
// BomParseError (exceptions.h) with the message the user sees. The functions
// live in namespace ondrava::bom_parser because the Type B reader
// (bom_csv_parser.h) owns the name parse_bom_csv in ondrava.
// Pure functions; safe from any thread.
#pragma once

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exceptions.h"
#include "engine/models/circuit.h"
#include "engine/parser/column_aliases.h"

namespace ondrava::bom_parser {

// Field -> accepted header names, in matching order. "comment" is a
// description here, and "part" is not a reference.
extern const std::span<const ColumnAlias> COLUMN_ALIASES;

// By the lower-cased extension: ".csv" -> parse_bom_csv; ".xlsx"/".xls" ->
// parse_bom_xlsx (an old binary .xls then fails to open); anything else ->
// "Unsupported file format: " + extension.
std::vector<BomEntry> parse_bom(const std::filesystem::path& path);
std::vector<BomEntry> parse_bom_csv(const std::filesystem::path& path);
std::vector<BomEntry> parse_bom_csv_text(std::string_view text);
std::vector<BomEntry> parse_bom_xlsx(const std::filesystem::path& path);

}  // namespace ondrava::bom_parser
