// Output files written beside their target and moved into place whole.
//
// A StagedFile reserves a fresh file ".NAME.tmp-PID-N-R" in the target's
// folder (created exclusively; its mode follows the umask like any new
// file). The writer fills temp_path(); commit() flushes it to disk, renames
// it over the target and flushes the folder entry, so a reader sees the old
// file or the whole new one, and a link at the target is replaced, never
// written through. A StagedFile destroyed without commit() removes its
// temporary file. Several outputs of one run are staged first and committed
// together at the end, so a failure while writing any of them leaves every
// previous file as it was.
//
// Making a StagedFile first removes stale temporary files in that folder:
// names of this pattern, owned by this user, whose process is gone (a run
// killed in the middle of a write). Throws OutputError when the folder
// cannot take a new file or the rename fails. Safe from several threads.
#pragma once

#include <cstddef>
#include <filesystem>

namespace ondrava {

class StagedFile {
 public:
  explicit StagedFile(std::filesystem::path target);
  ~StagedFile();
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temp_path() const { return temp_; }

  // Flushes the written temporary file to disk (done by commit() too), and
  // refuses (OutputError) a target the rename could not replace: a folder.
  // Calling it for every output before the first commit() keeps a run from
  // replacing one file and then failing on the next.
  void sync() const;
  // Moves the temporary file over the target.
  void commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  bool armed_ = true;
};

// Removes the stale temporary files (see above) of `dir`; returns how many.
std::size_t remove_stale_temp_files(const std::filesystem::path& dir);

}  // namespace ondrava
