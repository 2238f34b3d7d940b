// Any bytes as an effect template file and as an end-effect levels file, then a
// few lookups with a mode taken from the same bytes: templates, a warning line or
// a ProcessingError, never a crash, hang or unbounded growth. (Malformed inputs
// write their warning line to standard error; fuzz/run shows only the summary.)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/exceptions.h"
#include "engine/fmea/effect_analyzer/end_effect_mapper.h"
#include "engine/fmea/effect_analyzer/rule_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view mode = text.substr(0, std::min<std::size_t>(text.size(), 24));
  const ondrava::effect_analyzer::RuleEngine rules =
      ondrava::effect_analyzer::RuleEngine::from_text(text, "fuzz.yaml");
  for (const char* topology : {"decoupling_network", "generic", "ic_generic"}) {
    (void)rules.generate_effects(topology, "decoupling_local", mode,
                                 {{"rail_name", "+3V3"}, {"component_ref", "C1"}});
  }
  (void)rules.get_template_stats();
  try {
    const auto levels = ondrava::effect_analyzer::EndEffectMapper::parse(text, "fuzz.json");
    (void)levels.get_effect_chain(mode, "C1", "generic");
  } catch (const ondrava::ProcessingError&) {
  }
  return 0;
}
