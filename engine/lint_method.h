// The `lint` request and the `ondrava lint` command: lint an existing FMEA
// workbook with the linter of engine/lint.
//
// method_lint (a method-table handler): params `file_path` (required),
// `sheet_name` (optional; without it the reader finds the form among the
// sheets), `forward_fill` (default true), `language` ("en" or "ja"; without
// it the setting `output_language` when it names one, else Japanese). The
// result adds to the scores and findings what the page shows about the form:
// `template`, `header_first_row`, `column_headers`, `missing_columns`,
// `categories_not_assessed`, `categories_assessed`, `grade`, `language`. A missing path or
// file is an InputError; the reader's content errors (no such sheet, no
// header row, no failure-mode column) become InputErrors with the hint
// "Ensure the file is a valid FMEA Excel template"; anything else (a file
// that is not a workbook, a missing AP table) passes on as it is, for the
// dispatcher to answer as an unexpected failure. Stateless, thread-safe.
#pragma once

#include "engine/cli.h"
#include "engine/lint/lint_catalog.h"
#include "engine/server.h"

namespace ondrava {

Json method_lint(const Json& params);

// method_lint with the linter's catalogue of a given data folder
// (method_lint reads the service's data folder).
Json lint_workbook(const Json& params, const lint::LintCatalog& catalog);

// `ondrava lint FILE [--sheet NAME] [--no-forward-fill] [--config FILE]
// [--json OUT] [--md OUT] [--fail-under SCORE] [--lang en|ja]`. Exit status: 0, 1 when the
// score is below --fail-under, 2 when the workbook cannot be linted.
CliCommand lint_cli_command();

}  // namespace ondrava
