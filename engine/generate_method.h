// The `generate` request (and its alias `export`): run the whole pipeline on
// a design, write the DFMEA workbook and the optional summary report, and
// answer with the figures and the rows for display.
//
// Parameter checks before the run throw InputErrors (answered with -32001).
// A failed run is thrown as a GenerateFailure, a plain std::runtime_error to
// the dispatcher, whose message is the pipeline's error text, so it is
// answered with -32000 and no hint.
// Output and report paths are made absolute against the working directory,
// symbolic links resolved. Stateless; runs may proceed on several threads.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "engine/pipeline.h"
#include "engine/server.h"

namespace ondrava {

// A failed pipeline run. what() is the pipeline's error text; detail() the
// failure's technical detail when it had one (a reader's own message), which
// the command line shows and the request answer leaves out.
class GenerateFailure : public std::runtime_error {
 public:
  GenerateFailure(const std::string& error, std::string detail)
      : std::runtime_error(error), detail_(std::move(detail)) {}
  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

// The method-table handler: run_generate without progress.
Json method_generate(const Json& params);

// The same operation with a progress callback (the command line's bar).
Json run_generate(const Json& params, const ProgressCallback& progress);

// The `dfmea_rows` and `risk_rows` display entries of a document's rows.
Json dfmea_rows(const DFMEADocument& document);
Json risk_rows(const DFMEADocument& document);

}  // namespace ondrava
