// The `analyze` request: read a design of either input type, build and
// analyse its circuit graph, and answer with every component's estimated role
// and the number of power paths, signal paths and protection gaps.
//
// The Type A work is the pipeline's analyze_schematic (pipeline.h). Errors: missing parameters and
// files are InputErrors with the texts the dispatcher sends; reader failures pass through unchanged
// (a Type B "File not found: ..." or a BOM reader's own error is answered with -32000). Stateless;
// safe to call from several threads at once.
#pragma once

#include "engine/server.h"

namespace ondrava {

// The method: params input_type, schematic_path, bom_path, bom_csv_path,
// netlist_path; result input_type, components, path_summary.
Json method_analyze(const Json& params);

}  // namespace ondrava
