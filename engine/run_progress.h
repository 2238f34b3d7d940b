// Progress of the generations running in this service, and their Cancel.
//
// A `generate` request that carries `progress_id` (a text of 1 to 64
// characters the caller chose) is registered under it while it runs: the
// request `generate_progress` {progress_id} answers how far it got
// ({running, percent, message}, from the pipeline's own steps) and
// `generate_cancel` {progress_id} asks it to stop. A cancelled run stops at
// its next step before the workbook is written (the generation then fails
// with "Generation cancelled"); once writing began it completes, so a
// workbook on disk is never reported as cancelled. A cancel that arrives
// before the run started (it waits for a slot) is kept and honoured at its
// first step. Only as many ids as kMaxTrackedRuns are kept at once; a
// generation with an id already running is refused.
//
// Over stdio requests are answered one after another, so progress is of use
// over HTTP, where each request has its own thread. Thread-safe.
#pragma once

#include <string>

#include "engine/pipeline.h"
#include "engine/server.h"

namespace ondrava {

// The percentage of the pipeline's step that begins writing the outputs
// (engine/pipeline.cpp): steps below it leave nothing behind when the run
// stops there.
inline constexpr int kProgressWriting = 85;

inline constexpr std::size_t kMaxProgressIdChars = 64;
inline constexpr std::size_t kMaxTrackedRuns = 64;

// The message a cancelled generation fails with.
inline constexpr const char* kGenerationCancelled = "Generation cancelled";

// Registers a run for as long as it lives.
class TrackedRun {
 public:
  // Throws InputError for an id that is empty, too long or already running,
  // or when too many runs are tracked.
  explicit TrackedRun(std::string id);
  ~TrackedRun();
  TrackedRun(const TrackedRun&) = delete;
  TrackedRun& operator=(const TrackedRun&) = delete;

  // Records each step; throws std::runtime_error(kGenerationCancelled) at a
  // step below kProgressWriting once a cancel was asked for.
  ProgressCallback callback() const;

 private:
  std::string id_;
};

// `generate_progress` and `generate_cancel`.
Json method_generate_progress(const Json& params);
Json method_generate_cancel(const Json& params);

}  // namespace ondrava
