// Deciding the input type of a pipeline run from its configuration.
#include <gtest/gtest.h>

#include <string>

#include "engine/exceptions.h"
#include "engine/pipeline.h"

namespace ondrava {
namespace {

// One configuration and the type resolve_input_type must return for it, or nullptr when it must
// throw InputError.
struct InputTypeCase {
  const char* input_type;
  const char* schematic_path;
  const char* bom_csv_path;
  const char* netlist_path;
  const char* expected;  // nullptr: the run cannot decide
};

class ResolveInputType : public ::testing::TestWithParam<InputTypeCase> {};

// With an expected type, the result is compared as a string. Otherwise the call must throw
// InputError with the fixed message and hint, and if it returns at all, FAIL ends the test.
TEST_P(ResolveInputType, FollowsTheFirstMatchingRule) {
  const InputTypeCase& c = GetParam();
  PipelineConfig config;
  config.input_type = c.input_type;
  config.schematic_path = c.schematic_path;
  config.bom_csv_path = c.bom_csv_path;
  config.netlist_path = c.netlist_path;
  if (c.expected) {
    EXPECT_EQ(config.resolve_input_type(), c.expected);
    return;
  }
  try {
    config.resolve_input_type();
    FAIL() << "expected an InputError";
  } catch (const InputError& e) {
    EXPECT_EQ(e.message(),
              "Cannot determine input type. Provide either schematic_path (Type A) or "
              "bom_csv_path + netlist_path (Type B).");
    EXPECT_EQ(e.user_hint(), "Select input files in the file picker.");
  }
}

// Only an exact "A" or "B" counts as an explicit type. Lower-case "a" and "X" fall through to the
// path rules: a schematic path gives A, a BOM and a netlist together give B, and either one alone
// cannot decide.
INSTANTIATE_TEST_SUITE_P(Cases, ResolveInputType,
                         ::testing::Values(
                             // An explicit type wins, even against the paths.
                             InputTypeCase{"A", "", "b.csv", "n.csv", "A"},
                             InputTypeCase{"B", "a.kicad_sch", "", "", "B"},
                             // Anything else is decided from the paths, schematic first.
                             InputTypeCase{"", "a.kicad_sch", "b.csv", "n.csv", "A"},
                             InputTypeCase{"a", "a.kicad_sch", "", "", "A"},
                             InputTypeCase{"X", "", "b.csv", "n.csv", "B"},
                             InputTypeCase{"", "", "b.csv", "n.csv", "B"},
                             InputTypeCase{"", "", "b.csv", "", nullptr},
                             InputTypeCase{"", "", "", "n.csv", nullptr},
                             InputTypeCase{"", "", "", "", nullptr}));

}  // namespace
}  // namespace ondrava
