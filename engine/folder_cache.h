// One loaded object per data folder for the life of the process: the cache
// behind Knowledge::shared and LintCatalog::shared.
//
// `get` answers the object of the folder (its absolute, normalised path),
// calling `load(key)` the first time; a load that throws leaves nothing behind,
// so the next call tries again. Thread-safe: one lock per cached type, held
// while loading, so a folder is never loaded twice at once. Objects are
// immutable once handed out.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace ondrava {

template <typename T>
class FolderCache {
 public:
  using Load = std::shared_ptr<const T> (*)(const std::filesystem::path&);

  static std::shared_ptr<const T> get(const std::filesystem::path& folder, Load load) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::shared_ptr<const T>> loaded;
    const std::filesystem::path key = std::filesystem::absolute(folder).lexically_normal();
    std::lock_guard lock(mutex);
    auto& slot = loaded[key];
    if (!slot) {
      try {
        slot = load(key);
      } catch (...) {
        loaded.erase(key);
        throw;
      }
    }
    return slot;
  }
};

}  // namespace ondrava
