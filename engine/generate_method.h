// The `generate` request (and its alias `export`): run the whole pipeline on
// a design, write the DFMEA workbook and the optional summary report, and
// answer with the figures and the rows for display.
//
// Parameter checks before the run throw InputErrors (answered with -32001);
// the input files are checked first, as the command line checks them
// (require_input_file, input_files.h), so a missing file reads the same.
// A failed run throws the pipeline's error (PipelineResult::error): an
// OndravaError of the failure's kind, so it is answered with that kind's code
// (-32001 input, -32002 processing, -32003 output), the pipeline's message
// (stage prefix included), the failure's hint and its detail.
// Before the run: env_profile must name a profile of the data folder's
// catalogue (the list of known names is in the refusal), max_failure_modes
// must lie in [kMinFailureModes, kMaxFailureModes]; an output naming a
// folder gets the default file name inside it; the workbook must be an .xlsx
// file and the report an .md file; neither may be the same file as the other
// or as an input. Each refusal is an InputError, on every transport alike.
// Output and report paths are made absolute against the working directory,
// links among their folders resolved (an output that is a link is replaced).
// `overwrite` false refuses (OutputError "The workbook already exists: …",
// or "The report already exists: …") when something is at an output path;
// absent or true replaces it. A Type A schematic that is a sub-sheet adds
// `sub_sheet` and a text in `warnings` to the answer, as generate_check.
// Stateless; runs may proceed on several threads.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/pipeline.h"
#include "engine/server.h"

namespace ondrava {

inline constexpr int kMinFailureModes = 1;
inline constexpr int kMaxFailureModes = 100;

// The environmental profile names of the data folder's catalogue, in file
// order; empty when the file cannot be read (the run then reports that).
std::vector<std::string> known_env_profiles();

// `path`, or `default_name` inside it when it names a folder (an existing
// one, or a path ending in "/").
std::string output_file_path(const std::string& path, const std::string& default_name);

// Refuses (InputError) outputs of the wrong kind or naming the same file as
// each other or as one of `inputs` (empty entries ignored); see above.
void check_output_paths(const std::string& workbook, const std::string& report,
                        const std::vector<std::string>& inputs);

// `generate_check`: what a generation with these parameters would meet,
// without running it. Answers `excel_path` and `report_path` (absolute, as
// generate would write them; report "" when none is asked for),
// `excel_exists` and `report_exists`, `suggested_path` (a free workbook name
// beside the asked one, only when one of them exists), `sub_sheet` (null, or
// {root_path} when the Type A schematic is a sub-sheet: parser/kicad_hierarchy.h;
// root_path "" when the root is not known) and `warnings` (texts in the
// interface language). Never reads more than the schematic and the sheets
// beside it; a missing input is no failure here (generate reports it).
Json method_generate_check(const Json& params);

// The method-table handler: run_generate, with its progress kept under
// `progress_id` when the request carries one (engine/run_progress.h).
Json method_generate(const Json& params);

// The same operation with a progress callback (the command line's bar).
// Without `with_rows` the answer leaves `dfmea_rows` and `risk_rows` out: a
// caller that shows only the figures need not hold every row a second time.
Json run_generate(const Json& params, const ProgressCallback& progress, bool with_rows = true);

// The `dfmea_rows` and `risk_rows` display entries of a document's rows.
Json dfmea_rows(const DFMEADocument& document);
Json risk_rows(const DFMEADocument& document);

}  // namespace ondrava
