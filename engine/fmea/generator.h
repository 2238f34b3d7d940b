// The DFMEA generator: turns an analysed circuit graph into a DFMEADocument.
// Per component (graph order): catalogue type and role, the type's failure
// modes from the catalogue, reordered by circuit context and ranked by the
// reasoning backend, then one row per retained mode with structure, function
// texts, effect chain, controls, S/O/D with rationale, AP and, for AP H/M, a
// recommended action. Type B input lowers every row's confidence one step.
// The failure mode and cause are written in the output language, but effects,
// controls, ratings and actions are worked out from the catalogue's English
// texts, so the output language never changes a rating or an AP.
//
// Circuit understanding (circuit/understanding.h) gives every part its function,
// served IC and victims; where its effect templates cover the part's function
// and the mode, the effect chain, the severity and its rationale, the role and
// the focus function come from there. Parts that are not components or not
// fitted get no rows and a note that says why. Everything the generator knows
// of parts, texts and ratings comes from `knowledge`, the run's data folder
// (fmea/knowledge.h); nothing here reads a data folder of its own.
//
// With `group_identical_parts` (the default) identical parts share their rows
// (fmea/grouping.h): one row per failure mode names every member, and the
// document lists the groups. Every row carries the references it stands for.
//
// Errors: a component whose type has no catalogue modes gives a note, never an
// error. Everything the catalogue, the backend or the other stages throw (a
// missing AP entry, a backend failure) passes to the caller unchanged.
// Ownership and threads: no state outlives a call; the graph, analysis and
// backend are only read, the catalogue is queried (one thread at a time per
// store, see failure_mode_db.h). Calls with separate catalogues may run on
// separate threads: besides the read-only knowledge (the effect rules and
// end-effect levels among it), nothing is shared.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/circuit/knowledge.h"
#include "engine/db/failure_mode_db.h"
#include "engine/fmea/knowledge.h"
#include "engine/graph/circuit_graph.h"
#include "engine/llm/base.h"
#include "engine/models/dfmea.h"
#include "engine/models/fmea_db.h"
#include "engine/models/graph.h"

namespace ondrava {

DFMEADocument generate_dfmea(const Knowledge& knowledge, const CircuitGraph& graph,
                             const GraphAnalysisResult& analysis, FailureModeDB& db,
                             LLMBackend& backend,
                             const std::optional<EnvironmentalProfile>& profile = std::nullopt,
                             const std::optional<DFMEAConfig>& config = std::nullopt,
                             const std::optional<DFMEAHeader>& header = std::nullopt,
                             const std::string& input_type = "A");

// The steps of generate_dfmea, offered for tools and tests.

// Catalogue type name: a non-empty override, else the type of the first
// regulator word of the vocabulary in the library identifier, else the first
// library-identifier keyword, else the reference prefix (whole, then its first
// letter), else "Digital IC".
std::string infer_component_type(const GraphVocabulary& words, std::string_view reference,
                                 std::string_view lib_id, std::string_view override_type = {});

// The type's modes (ascending id) when the catalogue has a type of that name,
// even when it has none; otherwise a search by the whole name, then by each word.
std::vector<FailureMode> get_failure_mode_candidates(FailureModeDB& db,
                                                     std::string_view component_type);

// Candidates whose English mode names a preferred mode of the context
// (CircuitKnowledge::preferred_modes) move forward, more preferred first;
// nothing is removed, ties keep their order.
std::vector<FailureMode> filter_failure_modes_by_context(
    std::vector<FailureMode> candidates, std::string_view context,
    const circuit::CircuitKnowledge& knowledge);

struct FunctionTexts {
  std::string higher;
  std::string focus;
  std::string lower;
};

// The role's function texts (data/i18n/row_texts.json; a role without its own
// texts gets the default ones) in the language ("ja" exactly gives Japanese),
// filled by the backend with {ref} and {value}.
FunctionTexts generate_functions(const LLMBackend& backend, const BilingualTable& row_texts,
                                 ComponentRole role, std::string_view reference,
                                 std::string_view value, std::string_view output_language);

// "H" -> "M" -> "L"; "L" and any other text stay.
std::string lower_confidence(std::string_view code);

// Counts over the rows; total_components is given by the caller.
DFMEAStatistics compute_statistics(const std::vector<DFMEARow>& rows, int total_components);

}  // namespace ondrava
