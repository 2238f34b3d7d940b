// The linter's own errors. Their messages are shown to the user as they stand
// (Japanese texts). Both are input errors (exceptions.h).
#pragma once

#include <stdexcept>
#include <string>

#include "engine/exceptions.h"

namespace ondrava::lint {

// A workbook or configuration file that is not there.
class LintFileNotFoundError : public InputError {
 public:
  using InputError::InputError;
};

// Content the linter cannot work with: no such sheet, no header row, no
// failure-mode column, a malformed configuration.
class LintValueError : public InputError {
 public:
  using InputError::InputError;
};

}  // namespace ondrava::lint
