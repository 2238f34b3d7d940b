// Translation of typed-error texts for a Japanese user interface.
//
// The dispatcher passes the message and user hint of every InputError,
// ProcessingError and OutputError through translate_exception. When the
// stored setting `output_language` is exactly "ja", the first row of
// kErrorTranslationMap whose prefix begins the English message selects the
// dictionary keys of the Japanese message and hint; the rest of the message
// after the prefix fills the placeholders. In every other case (English
// interface, no matching prefix, unreadable settings, missing or broken
// dictionary) the English texts come back unchanged: translation never makes
// a request fail. Never throws; safe from several threads at once.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "engine/i18n/locale.h"

namespace ondrava {

struct ErrorTranslation {
  std::string_view prefix;       // matched case-sensitively at the start of the message
  std::string_view message_key;  // dictionary key of the translated message
  std::string_view hint_key;     // dictionary key of the translated hint
};

// Walked in order; the first matching prefix wins.
inline constexpr std::array<ErrorTranslation, 19> kErrorTranslationMap{{
    {"schematic_path is required", "error.schematic_path_required", "error.provide_valid_path"},
    {"Schematic path is required", "error.schematic_path_required", "error.provide_valid_path"},
    {"Schematic file not found:", "error.file_not_found", "error.check_file_path"},
    {"Schematic not found:", "error.file_not_found", "error.check_file_path"},
    {"File not found:", "error.file_not_found", "error.check_file_path"},
    {"BOM CSV file not found:", "error.file_not_found", "error.check_file_path"},
    {"Netlist file not found:", "error.file_not_found", "error.check_file_path"},
    {"BOM CSV path is required", "error.bom_netlist_required", "error.select_bom_netlist"},
    {"Netlist path is required", "error.bom_netlist_required", "error.select_bom_netlist"},
    {"BOM CSV and Netlist files are required", "error.bom_netlist_required",
     "error.select_bom_netlist"},
    {"bom_csv_path and netlist_path are required", "error.bom_netlist_required",
     "error.select_bom_netlist"},
    {"Cannot determine input type", "error.cannot_determine_input", "error.select_input_files"},
    {"Provide schematic_path", "error.input_type_required", "error.select_input_files"},
    {"BOM CSV parse errors:", "error.bom_parse_error", "error.check_bom_format"},
    {"Failed to parse BOM file:", "error.bom_parse_failed", "error.check_bom_valid"},
    {"Netlist parse errors:", "error.netlist_parse_error", "error.check_netlist_format"},
    {"Failed to parse schematic:", "error.schematic_parse_failed", "error.ensure_not_corrupted"},
    {"Invalid file extension:", "error.invalid_extension", "error.select_kicad_file"},
    {"Output directory is not writable:", "error.output_not_writable",
     "error.check_write_permission"},
}};

// The interface language: JA when the stored `output_language` is exactly
// "ja", EN otherwise and whenever the settings cannot be loaded.
Locale get_ui_locale();

// (message, hint) in the interface language; see above.
std::pair<std::string, std::string> translate_exception(const std::string& message,
                                                        const std::string& hint);

// The same for a given locale, without reading the settings.
std::pair<std::string, std::string> translate_exception(const std::string& message,
                                                        const std::string& hint, Locale locale);

}  // namespace ondrava
