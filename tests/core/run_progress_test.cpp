#include "engine/run_progress.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/exceptions.h"

namespace ondrava {
namespace {

Json progress(const std::string& id) {
  return method_generate_progress(Json{{"progress_id", id}});
}

TEST(RunProgress, ARunReportsItsStepsWhileItLives) {
  {
    const TrackedRun run("p1");
    EXPECT_EQ(progress("p1")["running"], true);
    EXPECT_EQ(progress("p1")["percent"], 0);
    run.callback()("Parsing schematic...", 10);
    EXPECT_EQ(progress("p1")["percent"], 10);
    EXPECT_EQ(progress("p1")["message"], "Parsing schematic...");
    EXPECT_THROW(TrackedRun("p1"), InputError);  // the same id twice
  }
  EXPECT_EQ(progress("p1")["running"], false);
  EXPECT_EQ(progress("p1")["percent"], 0);
}

TEST(RunProgress, CancelStopsTheNextStepBeforeWritingOnly) {
  struct Case {
    const char* name;
    bool cancel_before_start;
    int step;
    bool stops;
  };
  const Case cases[] = {
      {"cancel during the analysis", false, 70, true},
      {"cancel before the run started", true, 10, true},
      {"cancel once writing began", false, kProgressWriting, false},
      {"cancel at the end", false, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = std::string("cancel-") + c.name;
    if (c.cancel_before_start) method_generate_cancel(Json{{"progress_id", id}});
    const TrackedRun run(id);
    const ProgressCallback step = run.callback();
    if (c.cancel_before_start) {
      // Kept while the run waited, honoured at its first step.
      EXPECT_EQ(progress(id)["cancel_requested"], true);
    } else {
      step("Parsing schematic...", 5);
      EXPECT_EQ(method_generate_cancel(Json{{"progress_id", id}})["running"], true);
    }
    EXPECT_EQ(progress(id)["cancel_requested"], true);
    if (c.stops) {
      EXPECT_THROW(step("Generating DFMEA...", c.step), std::runtime_error);
    } else {
      EXPECT_NO_THROW(step("Exporting Excel...", c.step));
      EXPECT_EQ(progress(id)["percent"], c.step);
    }
  }
}

TEST(RunProgress, IdsAreCheckedAndTheBoardStaysBounded) {
  EXPECT_THROW(method_generate_progress(Json::object()), InputError);
  EXPECT_THROW(method_generate_cancel(Json{{"progress_id", std::string(65, 'x')}}), InputError);
  EXPECT_THROW(TrackedRun(std::string(65, 'x')), InputError);
  // Cancels for runs that never come do not fill the board for good.
  for (std::size_t i = 0; i < 3 * kMaxTrackedRuns; ++i) {
    method_generate_cancel(Json{{"progress_id", "gone-" + std::to_string(i)}});
  }
  EXPECT_NO_THROW(TrackedRun("after-many"));
}

}  // namespace
}  // namespace ondrava
