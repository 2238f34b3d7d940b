// Real inputs for tests: the corpus folder named by ONDRAVA_CORPUS_DIR. Every
// function returns an empty result when the corpus is not there, so callers
// skip rather than fail.
#pragma once

#include <filesystem>
#include <vector>

namespace ondrava::testing {

// Root sheets of the corpus KiCad projects: the schematic beside each project
// file, in path order.
std::vector<std::filesystem::path> corpus_kicad_roots();

}  // namespace ondrava::testing
