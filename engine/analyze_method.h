// The `analyze` request: read a design of either input type, build and
// analyse its circuit graph, and answer with every component's estimated role
// and the number of power paths, signal paths and protection gaps.
//
// The work is the pipeline's analyze_schematic and read_type_b (pipeline.h), so a
// design fails here with the error a generation gives (without the generation's
// stage prefix). Errors: missing parameters are InputErrors; files and readers
// fail with their own input errors (require_input_file, input_files.h). Stateless;
// safe to call from several threads at once.
#pragma once

#include "engine/server.h"

namespace ondrava {

// The method: params input_type, schematic_path, bom_path, bom_csv_path,
// netlist_path; result input_type, components, path_summary.
Json method_analyze(const Json& params);

}  // namespace ondrava
