#include "support/knowledge.h"

namespace ondrava::testing {

const Knowledge& source_knowledge() {
  static const std::shared_ptr<const Knowledge> knowledge =
      Knowledge::shared(std::filesystem::path(ONDRAVA_SOURCE_DIR) / "data");
  return *knowledge;
}

const GraphVocabulary& source_words() {
  return source_knowledge().graph_words();
}

RunTexts source_texts() {
  return source_knowledge().texts();
}

}  // namespace ondrava::testing
