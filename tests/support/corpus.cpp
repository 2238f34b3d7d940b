#include "support/corpus.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace ondrava::testing {

std::vector<fs::path> corpus_kicad_roots() {
  std::vector<fs::path> roots;
  const char* dir = std::getenv("ONDRAVA_CORPUS_DIR");
  std::error_code ec;
  if (!dir || !fs::is_directory(fs::path(dir) / "kicad", ec)) return roots;
  for (const auto& project : fs::recursive_directory_iterator(fs::path(dir) / "kicad")) {
    if (project.path().extension() != ".kicad_pro") continue;
    fs::path root = fs::path(project.path()).replace_extension(".kicad_sch");
    if (fs::exists(root)) roots.push_back(root);
  }
  std::stable_sort(roots.begin(), roots.end());
  return roots;
}

}  // namespace ondrava::testing
