// Translation of typed-error texts for a Japanese user interface.
//
// The dispatcher passes the message and user hint of every InputError,
// ProcessingError and OutputError through translate_exception. When the
// interface language (get_ui_locale below) is Japanese, the first row of
// kErrorTranslationMap whose prefix begins the English message selects the
// dictionary keys of the Japanese message and hint; the rest of the message
// after the prefix fills the placeholders. The texts are those of the service's
// data folder (its Knowledge's dictionary) unless a dictionary is given. In
// every other case (English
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

class Dictionary;

struct ErrorTranslation {
  std::string_view prefix;       // matched case-sensitively at the start of the message
  std::string_view message_key;  // dictionary key of the translated message
  std::string_view hint_key;     // dictionary key of the translated hint
};

// Walked in order; the first matching prefix wins.
inline constexpr std::array<ErrorTranslation, 56> kErrorTranslationMap{{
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
    {"The schematic holds no component:", "error.schematic_no_component",
     "error.check_schematic_content"},
    {"The BOM holds no component:", "error.bom_no_component", "error.check_bom_format"},
    {"Not a file path:", "error.not_a_file_path", "error.check_file_path"},
    {"Not a regular file or folder:", "error.not_a_regular_file", "error.check_file_path"},
    {"key is required for 'set' action", "error.config_key_required", "error.provide_config_key"},
    {"values must be a dictionary for 'set_many' action", "error.config_values_object",
     "error.provide_config_values"},
    {"Unknown config action:", "error.unknown_config_action", "error.use_config_action"},
    {"The workbook must be written to an .xlsx file or a folder:", "error.workbook_extension",
     "error.choose_output_path"},
    {"The report must be written to an .md file or a folder:", "error.report_extension",
     "error.choose_output_path"},
    {"The workbook and the report would be the same file:", "error.same_output_file",
     "error.choose_output_path"},
    {"An output would overwrite an input:", "error.output_overwrites_input",
     "error.choose_output_path"},
    {"Unknown product_domain:", "error.unknown_product_domain", "error.use_product_domain"},
    {"Cannot write summary report:", "error.report_not_writable", "error.check_write_permission"},
    {"Circuit knowledge error:", "error.knowledge_error", "error.check_data_folder"},
    {"Bilingual table", "error.bilingual_table_error", "error.check_data_folder"},
    {"Schematic parse error:", "error.schematic_parse_failed", "error.ensure_not_corrupted"},
    {"BOM parse error:", "error.bom_parse_failed", "error.check_bom_valid"},
    {"Output error:", "error.output_failed", "error.check_write_permission"},
    {"Pipeline error:", "error.generation_failed", "error.check_inputs_and_retry"},
    {"BOM file not found:", "error.file_not_found", "error.check_file_path"},
    {"BOM CSV not found:", "error.file_not_found", "error.check_file_path"},
    {"Netlist not found:", "error.file_not_found", "error.check_file_path"},
    {"Workbook not found:", "error.file_not_found", "error.check_file_path"},
    {"Previous workbook not found:", "error.file_not_found", "error.check_file_path"},
    {"Schematic is a folder, not a file:", "error.path_is_folder", "error.check_file_path"},
    {"BOM file is a folder, not a file:", "error.path_is_folder", "error.check_file_path"},
    {"BOM CSV is a folder, not a file:", "error.path_is_folder", "error.check_file_path"},
    {"Netlist is a folder, not a file:", "error.path_is_folder", "error.check_file_path"},
    {"Workbook is a folder, not a file:", "error.path_is_folder", "error.check_file_path"},
    {"Previous workbook is a folder, not a file:", "error.path_is_folder", "error.check_file_path"},
    {"Schematic must be a .kicad_sch file:", "error.schematic_extension",
     "error.select_kicad_file"},
    {"No FMEA worksheet to lint in", "error.no_fmea_worksheet", "error.check_lint_workbook"},
    {"Not an Excel workbook (.xlsx/.xlsm):", "error.not_an_excel_workbook",
     "error.give_excel_workbook"},
    {"give a SCHEMATIC, or --bom-csv and --netlist", "error.input_type_required",
     "error.select_input_files"},
    {"Unknown environmental profile", "error.unknown_env_profile", "error.use_known_profile"},
    {"The workbook already exists:", "error.output_exists", "error.overwrite_or_rename"},
    {"The report already exists:", "error.report_exists", "error.overwrite_or_rename"},
}};

// The interface language: the stored `ui_language` when it is exactly "ja"
// or "en" (the web page's language switch), else JA when the stored
// `output_language` is exactly "ja"; EN otherwise and whenever the settings
// cannot be loaded.
Locale get_ui_locale();

// (message, hint) in the interface language; see above.
std::pair<std::string, std::string> translate_exception(const std::string& message,
                                                        const std::string& hint);

// The same for a given locale, without reading the settings.
std::pair<std::string, std::string> translate_exception(const std::string& message,
                                                        const std::string& hint, Locale locale);
// The same with the texts of the given dictionary.
std::pair<std::string, std::string> translate_exception(const std::string& message,
                                                        const std::string& hint, Locale locale,
                                                        const Dictionary& dictionary);

}  // namespace ondrava
