// The Type B BOM reader: a bill of materials exported by any EDA tool, as
// CSV, TSV or ';'-separated text, as an xlsx workbook (whatever its file
// name says, ".xls" included), or as a column-aligned text report (OrCAD
// Capture .BOM, Eagle partlist, gEDA bom2 "A1 ---- 1uF"), with whatever column
// names (column_aliases.h) and reference notation ("R1,R2-R4", "C1 - C4") it
// uses. The header row is found by content among the first 30 rows, below
// any title block: the first row naming a reference column and one more
// known column (the very first row needs only the reference column). The
// delimiter of the first line is tried first, then tab, ';' and ','; then
// blank-aligned columns. Multi-reference cells are expanded (a list ending in
// "," goes on in the next row), rows of dashes and rows with quantity 0 (an
// alternate part for the same places) are skipped, categories inferred from
// reference prefixes, and the result is graded with a parse-quality score.
// Row numbers in messages count CSV records, text lines or sheet rows.
//
// Errors: content problems never throw; they are collected in the result's
// `errors` (fatal for callers) and `warnings`. parse_bom_csv throws
// FileNotFoundError when nothing is at the path; a file that cannot be read or
// is larger than kMaxInputTextBytes gives the error text in `errors`; so do
// a workbook that cannot be read and binary content ("Unsupported BOM
// format: looks like ..."), whose bytes are never echoed.
// Pure functions; safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/models/bom.h"

namespace ondrava {

// A range is expanded only up to this many references; a larger one is kept
// as written (one reference) with a warning, so "R1-R999999999" cannot
// exhaust memory.
inline constexpr std::size_t kMaxRangeExpansion = 10000;

BOMParseResult parse_bom_csv(const std::filesystem::path& path);
BOMParseResult parse_bom_csv_text(std::string_view text);
// The file's bytes: a workbook by its zip signature, else text decoded as
// UTF-8 (byte-order mark dropped) or Latin-1.
BOMParseResult parse_bom_bytes(std::string bytes);

// "R1, R3-R5" -> R1, R3, R4, R5: split at commas, ranges expanded, distinct
// references in code-point order. A range over kMaxRangeExpansion is kept as
// written and its text appended to too_large (when given).
std::vector<std::string> expand_references(std::string_view cell,
                                           std::vector<std::string>* too_large = nullptr);

}  // namespace ondrava
