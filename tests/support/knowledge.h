// The knowledge of the source tree's data folder, loaded once per test binary,
// for tests that need a run's knowledge or graph vocabulary without a fixture
// folder of their own.
#pragma once

#include "engine/fmea/knowledge.h"
#include "engine/graph/vocabulary.h"

namespace ondrava::testing {

const Knowledge& source_knowledge();
const GraphVocabulary& source_words();
RunTexts source_texts();

}  // namespace ondrava::testing
