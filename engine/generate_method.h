// The `generate` request (and its alias `export`): run the whole pipeline on
// a design, write the DFMEA workbook and the optional summary report, and
// answer with the figures and the rows for display.
//
// Parameter checks before the run throw InputErrors (answered with -32001).
// A failed run is thrown as a plain std::runtime_error whose message is the
// pipeline's error text, so the dispatcher answers it with -32000 and no hint.
// Output and report paths are made absolute against the working directory,
// symbolic links resolved. Stateless; runs may proceed on several threads.
#pragma once

#include "engine/pipeline.h"
#include "engine/server.h"

namespace ondrava {

// The method-table handler: run_generate without progress.
Json method_generate(const Json& params);

// The same operation with a progress callback (the command line's bar).
Json run_generate(const Json& params, const ProgressCallback& progress);

// The `dfmea_rows` and `risk_rows` display entries of a document's rows.
Json dfmea_rows(const DFMEADocument& document);
Json risk_rows(const DFMEADocument& document);

}  // namespace ondrava
