/*
 * Keeps one table, guarded by one mutex, that maps each progress_id to the state of its
 * generation. A TrackedRun adds a running entry for as long as it lives and erases it when
 * destroyed. Its callback records each pipeline step and throws once a cancel is set.
 * method_generate_progress reads an entry, and method_generate_cancel sets the flag; it creates a
 * not-running entry when the run has not registered yet.
 */
#include "engine/run_progress.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "engine/exceptions.h"
#include "engine/text.h"

namespace ondrava {
namespace {

struct RunState {
  bool running = false;  // false: only a cancel asked for before the start
  bool cancel = false;
  int percent = 0;
  std::string message;
};

// Function-local statics: the mutex and the table are built on first use, whichever file's code
// touches them first.
std::mutex& board_mutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, RunState>& board() {
  static std::map<std::string, RunState> runs;
  return runs;
}

// Room for one more entry: cancels kept for runs that never came go first.
bool make_room(std::map<std::string, RunState>& runs) {
  if (runs.size() < kMaxTrackedRuns) return true;
  // At kMaxTrackedRuns entries, every entry not running (a cancel waiting for its run) is dropped;
  // if all entries are running, nothing is freed and the caller refuses.
  std::erase_if(runs, [](const auto& entry) { return !entry.second.running; });
  return runs.size() < kMaxTrackedRuns;
}

std::string progress_id_of(const Json& params) {
  std::string id = param_text(params, "progress_id", true);
  if (id.empty()) {
    throw InputError("progress_id is required", "",
                     "Give the progress_id the generation was sent with");
  }
  if (id.size() > kMaxProgressIdChars) {
    throw InputError(
        "progress_id is longer than " + std::to_string(kMaxProgressIdChars) + " characters", "",
        "Use a shorter progress_id");
  }
  return id;
}

}  // namespace

TrackedRun::TrackedRun(std::string id) : id_(std::move(id)) {
  if (id_.empty() || id_.size() > kMaxProgressIdChars) {
    throw InputError(
        "progress_id must be 1 to " + std::to_string(kMaxProgressIdChars) + " characters", "",
        "Use a shorter progress_id");
  }
  std::lock_guard lock(board_mutex());
  auto& runs = board();
  auto it = runs.find(id_);
  if (it != runs.end() && it->second.running) {
    throw InputError("A generation with progress_id " + id_ + " is already running", "",
                     "Use a new progress_id for each generation");
  }
  // Only a new id needs room: an entry that already exists here can only be a pending cancel,
  // since a running one was refused above.
  if (it == runs.end() && !make_room(runs)) {
    throw InputError("Too many generations are tracked at once", "",
                     "Wait for a running generation to end");
  }
  // An entry left by an early cancel is reused without clearing its cancel flag, so that run
  // throws at its first step below kProgressWriting.
  RunState& state = runs[id_];
  state.running = true;
  state.percent = 0;
  state.message.clear();
}

TrackedRun::~TrackedRun() {
  std::lock_guard lock(board_mutex());
  // Erasing also drops the cancel flag, so a later run under the same id starts with none.
  board().erase(id_);
}

ProgressCallback TrackedRun::callback() const {
  // The id is captured by value and looked up at each step, so once the run has ended and its
  // entry is gone the callback records nothing.
  return [id = id_](const std::string& message, int percent) {
    std::lock_guard lock(board_mutex());
    auto it = board().find(id);
    if (it == board().end()) return;
    // With a cancel set, a step reported at 40 throws, while steps at 85 or 90 are recorded and
    // writing goes on; the lock_guard releases the mutex as the exception leaves.
    if (it->second.cancel && percent < kProgressWriting)
      throw std::runtime_error(kGenerationCancelled);
    it->second.percent = percent;
    it->second.message = message;
  };
}

Json method_generate_progress(const Json& params) {
  const std::string id = progress_id_of(params);
  Json r;
  std::lock_guard lock(board_mutex());
  auto it = board().find(id);
  const bool running = it != board().end() && it->second.running;
  r["running"] = running;
  // Percent and message come only from a running entry: a pending cancel answers running false,
  // percent 0, an empty message and cancel_requested true.
  r["percent"] = running ? it->second.percent : 0;
  r["message"] = running ? it->second.message : std::string();
  r["cancel_requested"] = it != board().end() && it->second.cancel;
  return r;
}

Json method_generate_cancel(const Json& params) {
  const std::string id = progress_id_of(params);
  std::lock_guard lock(board_mutex());
  auto& runs = board();
  auto it = runs.find(id);
  if (it == runs.end()) {
    // Not started yet (waiting for a slot): kept for its first step.
    if (!make_room(runs)) {
      throw InputError("Too many generations are tracked at once", "",
                       "Wait for a running generation to end");
    }
    it = runs.emplace(id, RunState{}).first;
  }
  it->second.cancel = true;
  Json r;
  r["cancel_requested"] = true;
  r["running"] = it->second.running;
  return r;
}

}  // namespace ondrava
