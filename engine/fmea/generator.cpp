#include "engine/fmea/generator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <ctime>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/circuit/understanding.h"
#include "engine/fmea/circuit_effects.h"
#include "engine/fmea/controls.h"
#include "engine/fmea/effect_analyzer/effect_analyzer.h"
#include "engine/fmea/function_texts.h"
#include "engine/fmea/grouping.h"
#include "engine/fmea/net_names.h"
#include "engine/fmea/risk_analyzer.h"
#include "engine/fmea/stress_calculator.h"
#include "engine/fmea/structure_mapper.h"
#include "engine/fmea/why_engine.h"
#include "engine/graph/graph_builder.h"
#include "engine/graph/graph_text.h"
#include "engine/graph/topology_classifier.h"
#include "engine/i18n/terminology.h"
#include "engine/logging.h"
#include "engine/text.h"

namespace ondrava {

namespace {

constexpr std::string_view TYPE_B_NOTE =
    "Type B input (BOM + Netlist): Structure analysis confidence downgraded due to net-level (vs "
    "pin-level) connectivity data.";

constexpr double FALLBACK_RATED_TEMP_MIN = -55.0;
constexpr double FALLBACK_RATED_TEMP_MAX = 125.0;
constexpr double FALLBACK_AMBIENT_MIN = -40.0;
constexpr double FALLBACK_AMBIENT_MAX = 85.0;

bool contains_ci(std::string_view haystack_lower, std::string_view needle) {
  return haystack_lower.find(to_lower_ascii(needle)) != std::string_view::npos;
}

std::string today_iso() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
  return buf;
}

EnvironmentalProfile resolve_profile(FailureModeDB& db,
                                     const std::optional<EnvironmentalProfile>& given,
                                     const std::string& name) {
  if (given) return *given;
  if (auto found = db.get_environmental_profile(name)) return *found;
  EnvironmentalProfile fallback;
  fallback.name = "Cabin";
  fallback.occurrence_modifier = 1.0;
  return fallback;
}

// The prefix of Python-style slicing [:n]: a negative n drops the last -n.
std::size_t retained_count(std::size_t available, int n) {
  if (n >= 0) return std::min(available, static_cast<std::size_t>(n));
  const auto drop = static_cast<std::size_t>(-static_cast<long long>(n));
  return drop >= available ? 0 : available - drop;
}

OperatingConditions operating_conditions_for(const EnvironmentalProfile& profile) {
  OperatingConditions conditions;
  // A zero bound in the catalogue means "not given" as much as an absent one.
  conditions.ambient_temp_min_c = profile.temp_range_min.value_or(0) != 0
                                      ? static_cast<double>(*profile.temp_range_min)
                                      : FALLBACK_AMBIENT_MIN;
  conditions.ambient_temp_max_c = profile.temp_range_max.value_or(0) != 0
                                      ? static_cast<double>(*profile.temp_range_max)
                                      : FALLBACK_AMBIENT_MAX;
  conditions.location = profile.name;
  return conditions;
}

// The circuit gave the part a function and found what it serves or impairs:
// its role, function text and severity then come from that function.
bool understood(const circuit::FunctionRecord* f) {
  // An indicator LED (or the last LED of a chain) impairs nothing but its own indication.
  return f && f->kind != circuit::FunctionKind::Unknown &&
         (!f->victims.empty() || !f->served.empty() ||
          f->kind == circuit::FunctionKind::Indicator ||
          f->kind == circuit::FunctionKind::SmartLed);
}

// Everything a row needs that does not change between a component's modes.
struct ComponentFacts {
  std::string reference;
  std::string value;
  std::string type_name;
  const RoleEstimation* role = nullptr;
  // What circuit understanding found the part does; nullptr when nothing.
  const circuit::FunctionRecord* function = nullptr;
  // Package, dielectric and ratings its value and footprint name.
  PartTechnology technology;
  // Structure and function texts depend on the component alone, not on the mode.
  StructureTexts structure;
  FunctionTexts functions;
};

// The ranked mode with the catalogue's English texts, found by id among the
// candidates; a mode the candidates lack (a backend inventing one) stays as given.
RankedFailureMode in_english(const RankedFailureMode& ranked,
                             const std::vector<FailureMode>& candidates) {
  RankedFailureMode out = ranked;
  for (const FailureMode& fm : candidates) {
    if (fm.id != ranked.failure_mode_id) continue;
    out.mode = fm.mode;
    out.typical_cause = fm.typical_cause.value_or("");
    out.typical_effect = fm.typical_effect.value_or("");
    break;
  }
  return out;
}

class Generator {
 public:
  Generator(const CircuitGraph& graph, const GraphAnalysisResult& analysis, FailureModeDB& db,
            LLMBackend& backend, const DFMEAConfig& config, const EnvironmentalProfile& profile,
            const Knowledge& knowledge, std::string product)
      : all_(knowledge),
        knowledge_(knowledge.circuit()),
        controls_(knowledge.controls()),
        product_(std::move(product)),
        graph_(graph),
        analysis_(analysis),
        db_(db),
        backend_(backend),
        config_(config),
        profile_(profile),
        conditions_(operating_conditions_for(profile)),
        paths_(analysis) {}

  // `shown` carries the texts in the output language, `mode` the catalogue's
  // English ones: every keyword table of the effect rules, the backend, the
  // Why engine and the control knowledge is English, so matching on the shown
  // texts would let the output language change the effects and the ratings.
  DFMEARow generate_row(const ComponentFacts& c, const RankedFailureMode& shown,
                        const RankedFailureMode& mode) {
    const RoleEstimation& role = *c.role;
    const std::string role_value(to_string(role.role));
    DFMEARow row;

    row.higher_level_element = c.structure.higher_level;
    row.focus_element = c.structure.focus_element;
    row.lower_level_element = c.structure.lower_level;
    row.component_role = role_value;
    row.function_higher = c.functions.higher;
    row.function_focus = c.functions.focus;
    row.function_lower = c.functions.lower;

    FailureEffectResult effect =
        analyze_failure_effect(all_.effect_rules(), all_.end_effects(), c.reference, mode.mode,
                               mode.typical_effect, role, graph_, all_.graph_words());
    // The effect chain of the part's function in this circuit, in English for
    // the rating rules and in the output language for the row.
    std::optional<CircuitEffect> circuit_fx, circuit_fx_shown;
    if (c.function) {
      const FillContext english{c.reference, c.value, "en", product_, all_.symbol_values()};
      circuit_fx = circuit_effect(knowledge_, *c.function, mode.mode, english);
      if (circuit_fx) {
        FillContext shown_ctx = english;
        shown_ctx.language = config_.output_language == "ja" ? "ja" : "en";
        circuit_fx_shown = circuit_effect(knowledge_, *c.function, mode.mode, shown_ctx);
        effect.local_effect = circuit_fx->local;
        effect.next_higher_effect = circuit_fx->next;
        effect.end_effect = circuit_fx->end;
        effect.effect_description =
            circuit_fx->local + " -> " + circuit_fx->next + " -> " + circuit_fx->end;
        effect.safety_relevant = false;
      }
    }

    // Controls, D and the rationales come from the control knowledge: by the
    // part's family, technology, function and the class of the mode.
    const std::string language = config_.output_language == "ja" ? "ja" : "en";
    const circuit::FunctionRecord* known_function =
        c.function && c.function->kind != circuit::FunctionKind::Unknown ? c.function : nullptr;
    const ControlFacts control_facts{c.reference,
                                     c.value,
                                     c.type_name,
                                     &c.technology,
                                     known_function,
                                     mode.mode,
                                     knowledge_.mode_class(mode.mode),
                                     language};
    const std::optional<RowControls> controls = controls_.controls(control_facts);
    if (controls) {
      row.prevention_control = controls->prevention;
      row.detection_control = controls->detection;
    } else {
      row.prevention_control = backend_.generate_prevention_control(mode.mode, mode.typical_cause,
                                                                    c.type_name, role.role);
      row.detection_control = backend_.generate_detection_control(
          mode.mode, effect.effect_description, c.type_name, role.role);
    }

    const std::string risk_context = c.reference + " (" + c.value + ") as " + role_value;
    SODEstimate sod =
        estimate_risk(mode.mode, mode.typical_cause, effect, c.reference, role.role, risk_context,
                      mode.base_occurrence, mode.base_detection, profile_, backend_);

    const StressCalculator& calculator = all_.stress();
    RatedValues rated;
    if (auto defaults = calculator.get_default_rated_values(c.type_name)) {
      rated = std::move(*defaults);
    } else {
      rated.temp_min_c = FALLBACK_RATED_TEMP_MIN;
      rated.temp_max_c = FALLBACK_RATED_TEMP_MAX;
    }
    const StressAnalysisResult stress = calculator.analyze_stress(rated, conditions_);

    const WhyEngine& why = all_.why();
    // Severity comes from the effect the circuit gives the part; a part whose
    // function could not be worked out keeps the rating backend's estimate.
    if (circuit_fx && understood(c.function)) {
      sod.severity = circuit_fx->severity;
    }
    if (circuit_fx_shown) circuit_fx_shown->severity = sod.severity;
    row.severity = sod.severity;
    if (controls) {
      // The end effect is what the severity table rates.
      const std::string& end = circuit_fx_shown ? circuit_fx_shown->end : effect.end_effect;
      row.severity_why = controls_.severity_rationale(sod.severity, end, language);
      OccurrenceFacts occurrence;
      occurrence.base = mode.base_occurrence;
      occurrence.estimate = sod.occurrence;
      occurrence.profile_modifier = profile_.occurrence_modifier;
      occurrence.profile = profile_.name;
      occurrence.ambient_min_c = conditions_.ambient_temp_min_c;
      occurrence.ambient_max_c = conditions_.ambient_temp_max_c;
      occurrence.rated_temp_max_c = rated.temp_max_c;
      occurrence.automotive = config_.product_domain == "automotive";
      const OccurrenceResult o = controls_.occurrence(control_facts, occurrence);
      sod.occurrence = o.rating;
      row.occurrence_why = o.why;
      sod.detection = controls->detection_rating;
      row.detection_why = controls->detection_why;
      if (auto cause = controls_.cause(control_facts)) row.failure_cause = *cause;
    } else {
      row.severity_why = circuit_fx_shown
                             ? severity_sentence(*circuit_fx_shown, config_.output_language)
                             : why.generate_severity_why(mode.mode, effect.effect_description,
                                                         c.reference, role.role, {}, sod.severity,
                                                         &rated, &conditions_, &stress);
      row.occurrence_why = why.generate_occurrence_why(
          mode.mode, c.type_name, rated, conditions_, &stress, mode.base_occurrence, sod.occurrence,
          config_.product_domain == "automotive" ? "AEC-Q200 typical" : "");
      row.detection_why = why.generate_detection_why(mode.mode, row.prevention_control,
                                                     row.detection_control, sod.detection);
    }
    row.occurrence = sod.occurrence;
    row.detection = sod.detection;

    row.action_priority = action_priority(sod.severity, sod.occurrence, sod.detection);

    // The action of the row's control entry, kept also for rows that need none
    // yet: grouping may raise their AP later.
    last_action_ =
        controls ? controls_.action(control_facts, row.prevention_control) : std::string();
    if (config_.generate_recommendations && !last_action_.empty() &&
        (row.action_priority == "H" || row.action_priority == "M")) {
      row.recommended_action = last_action_;
    } else if (config_.generate_recommendations &&
               (row.action_priority == "H" || row.action_priority == "M")) {
      row.recommended_action = backend_.generate_recommended_action(
          shown.mode, effect.effect_description, row.action_priority, c.reference, c.type_name);
    }

    if (effect.safety_relevant) {
      row.safety_relevance = "Safety-relevant";
    } else if (sod.severity >= config_.safety_critical_threshold) {
      row.safety_relevance = "Potentially safety-relevant";
    }

    row.failure_effect = effect.effect_description;
    row.failure_effect_local = effect.local_effect;
    row.failure_effect_next_higher = effect.next_higher_effect;
    row.failure_effect_end = effect.end_effect;
    if (circuit_fx_shown) {
      row.failure_effect_local = circuit_fx_shown->local;
      row.failure_effect_next_higher = circuit_fx_shown->next;
      row.failure_effect_end = circuit_fx_shown->end;
    }
    row.failure_mode = shown.mode;
    if (row.failure_cause.empty()) row.failure_cause = shown.typical_cause;
    row.evidence_source = std::string(to_string(EvidenceSource::TEMPLATE));
    row.confidence = std::string(to_string(sod.confidence));
    row.review_status = "Unreviewed";
    return row;
  }

  // The knowledge's action for the row generate_row made last; empty when none.
  const std::string& last_action() const { return last_action_; }

  // The table cannot change during a run; one query per triple is enough. A
  // rating outside 1..10 goes to the catalogue every time, which rejects it.
  const std::string& action_priority(int s, int o, int d) {
    const bool in_range = s >= 1 && s <= 10 && o >= 1 && o <= 10 && d >= 1 && d <= 10;
    if (!in_range) {
      uncached_ap_ = lookup_action_priority(s, o, d, db_);
      return uncached_ap_;
    }
    std::string& slot = ap_cache_[static_cast<std::size_t>((s - 1) * 100 + (o - 1) * 10 + (d - 1))];
    if (slot.empty()) slot = lookup_action_priority(s, o, d, db_);
    return slot;
  }

  StructureTexts structure_of(const ComponentFacts& c) const {
    const bool decoupling =
        understood(c.function) && c.function->kind == circuit::FunctionKind::Decoupling;
    return map_structure(c.reference, c.value, *c.role, graph_, analysis_, paths_, all_,
                         config_.output_language == "ja" ? Locale::JA : Locale::EN,
                         decoupling ? std::string_view(c.function->served) : std::string_view());
  }

  // The catalogue answer for one type name never changes within a run, and a
  // large design asks for the same few types thousands of times.
  const std::vector<FailureMode>& candidates_for(const std::string& type_name) {
    auto it = candidate_cache_.find(type_name);
    if (it == candidate_cache_.end()) {
      it = candidate_cache_.emplace(type_name, get_failure_mode_candidates(db_, type_name)).first;
    }
    return it->second;
  }

 private:
  const Knowledge& all_;
  const circuit::CircuitKnowledge& knowledge_;
  const ControlKnowledge& controls_;
  const std::string product_;
  const CircuitGraph& graph_;
  const GraphAnalysisResult& analysis_;
  FailureModeDB& db_;
  LLMBackend& backend_;
  const DFMEAConfig& config_;
  const EnvironmentalProfile& profile_;
  const OperatingConditions conditions_;
  const PathIndex paths_;
  std::array<std::string, 1000> ap_cache_;
  std::string uncached_ap_;
  std::string last_action_;
  std::unordered_map<std::string, std::vector<FailureMode>> candidate_cache_;
};

}  // namespace

std::string infer_component_type(const GraphVocabulary& words, std::string_view reference,
                                 std::string_view lib_id, std::string_view override_type) {
  if (!override_type.empty()) return std::string(override_type);
  const std::string lib_lower = to_lower_ascii(lib_id);
  const std::string prefix = graph_text::reference_prefix(reference);
  for (const RegulatorWord& r : words.regulators()) {
    if (lib_lower.find(r.word) != std::string::npos) return r.type_name;
  }
  // U1, U1A (a unit of U1) and IC1 name integrated circuits.
  const bool ic_reference =
      prefix == "IC" || (!prefix.empty() && prefix.size() <= 2 && prefix.front() == 'U');
  // Then the vocabulary's library words: first match wins, and a more
  // specific word stands ahead of the general one it would lose to.
  for (const CatalogueTypeWord& entry : words.type_words()) {
    if (entry.not_on_ic && ic_reference) continue;
    const bool found = entry.whole_word ? graph_text::contains_word(lib_lower, entry.word)
                                        : lib_lower.find(entry.word) != std::string::npos;
    if (found) return entry.type_name;
  }
  auto by_prefix = [&words](std::string_view key) -> const std::string* {
    for (const CatalogueTypePrefix& entry : words.type_prefixes()) {
      if (entry.prefix == key) return &entry.type_name;
    }
    return nullptr;
  };
  if (const std::string* type = by_prefix(prefix)) return *type;
  if (!prefix.empty()) {
    if (const std::string* type = by_prefix(std::string_view(prefix).substr(0, 1))) return *type;
  }
  return words.default_type();
}

std::vector<FailureMode> get_failure_mode_candidates(FailureModeDB& db,
                                                     std::string_view component_type) {
  if (auto type = db.find_component_type_by_name(component_type)) {
    return db.get_failure_modes_by_component_type(type->id);
  }
  auto search = [&db](std::string_view name) {
    FailureModeQuery query;
    query.component_type_name = std::string(name);
    return db.search_failure_modes(query);
  };
  if (auto found = search(component_type); !found.empty()) return found;
  std::size_t pos = 0;
  while (pos < component_type.size()) {
    while (pos < component_type.size() &&
           std::isspace(static_cast<unsigned char>(component_type[pos]))) {
      ++pos;
    }
    std::size_t end = pos;
    while (end < component_type.size() &&
           !std::isspace(static_cast<unsigned char>(component_type[end]))) {
      ++end;
    }
    if (end > pos) {
      if (auto found = search(component_type.substr(pos, end - pos)); !found.empty()) return found;
    }
    pos = end;
  }
  return {};
}

std::vector<FailureMode> filter_failure_modes_by_context(
    std::vector<FailureMode> candidates, std::string_view context,
    const circuit::CircuitKnowledge& knowledge) {
  if (context.empty()) return candidates;
  const std::vector<std::string>* preference = knowledge.preferred_modes(context);
  if (!preference) return candidates;

  std::vector<std::pair<double, std::size_t>> scored;
  scored.reserve(candidates.size());
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const std::string mode_lower = to_lower_ascii(candidates[k].mode);
    double score = 0.0;
    for (std::size_t i = 0; i < preference->size(); ++i) {
      if (contains_ci(mode_lower, (*preference)[i])) {
        score = 1.0 - static_cast<double>(i) * 0.1;
        break;
      }
    }
    scored.emplace_back(score, k);
  }
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<FailureMode> ordered;
  ordered.reserve(candidates.size());
  for (const auto& [score, k] : scored) ordered.push_back(std::move(candidates[k]));
  return ordered;
}

FunctionTexts generate_functions(const LLMBackend& backend, const BilingualTable& row_texts,
                                 ComponentRole role, std::string_view reference,
                                 std::string_view value, std::string_view output_language) {
  const Locale locale = output_language == "ja" ? Locale::JA : Locale::EN;
  const BilingualTable* table = &row_texts;
  const std::string own = "function." + std::string(to_string(role)) + ".";
  auto text = [&](std::string_view level) {
    const std::string* found = table->text(own + std::string(level), locale);
    if (!found) found = table->text("function.default." + std::string(level), locale);
    return found ? *found : std::string();
  };
  const DescriptionContext context{{"ref", std::string(reference)},
                                   {"value", std::string(value)},
                                   {"quantity", quantity_text(value, reference)}};
  return {backend.generate_description(text("higher"), context),
          backend.generate_description(text("focus"), context),
          backend.generate_description(text("lower"), context)};
}

std::string lower_confidence(std::string_view code) {
  if (code == "H") return "M";
  if (code == "M") return "L";
  return std::string(code);
}

DFMEAStatistics compute_statistics(const std::vector<DFMEARow>& rows, int total_components) {
  DFMEAStatistics stats;
  stats.total_rows = static_cast<int>(rows.size());
  stats.total_failure_modes = stats.total_rows;
  stats.total_components = total_components;
  for (const auto& row : rows) {
    if (row.action_priority == "H") {
      ++stats.ap_high_count;
    } else if (row.action_priority == "M") {
      ++stats.ap_medium_count;
    } else {
      ++stats.ap_low_count;
    }
    if (row.confidence == "H") {
      ++stats.confidence_high_count;
    } else if (row.confidence == "M") {
      ++stats.confidence_medium_count;
    } else {
      ++stats.confidence_low_count;
    }
    ++stats.evidence_sources[row.evidence_source];
  }
  return stats;
}

DFMEADocument generate_dfmea(const Knowledge& all, const CircuitGraph& graph,
                             const GraphAnalysisResult& analysis, FailureModeDB& db,
                             LLMBackend& backend,
                             const std::optional<EnvironmentalProfile>& profile,
                             const std::optional<DFMEAConfig>& config,
                             const std::optional<DFMEAHeader>& header,
                             const std::string& input_type) {
  static const Logger log = get_logger("engine.fmea.generator");

  const DFMEAConfig settings = config.value_or(DFMEAConfig{});
  DFMEADocument doc;
  if (header) {
    doc.header = *header;
  } else {
    doc.header.start_date = today_iso();
    doc.header.revision_date = doc.header.start_date;
  }
  const EnvironmentalProfile env =
      resolve_profile(db, profile, settings.environmental_profile_name);

  std::unordered_map<std::string, const RoleEstimation*> roles;
  roles.reserve(analysis.role_estimations.size());
  for (const auto& estimate : analysis.role_estimations) roles[estimate.reference] = &estimate;

  const circuit::CircuitKnowledge* knowledge = &all.circuit();

  // First the type of every part, which circuit understanding needs.
  struct Part {
    std::string node_id;
    std::string reference;
    std::string value;
    TopologyContext topology;
    std::string type_name;
    std::string lib_id;
    std::string footprint;
  };
  std::vector<Part> parts;
  std::unordered_map<std::string, std::string> types;
  for (const std::string& node_id : get_component_nodes(graph)) {
    const auto node = graph.find_node(node_id);
    Part part;
    part.node_id = node_id;
    part.reference = std::string(graph.node_attr(*node, CircuitGraph::REFERENCE));
    if (part.reference.empty()) continue;
    part.value = std::string(graph.node_attr(*node, CircuitGraph::VALUE));
    const std::string_view lib_id = graph.node_attr(*node, CircuitGraph::LIB_ID);
    const std::string_view footprint = graph.node_attr(*node, CircuitGraph::FOOTPRINT);
    part.lib_id = std::string(lib_id);
    part.footprint = std::string(footprint);
    part.topology = classify_component(graph, all.graph_words(), node_id, part.reference,
                                       part.value, lib_id, footprint);
    part.type_name = infer_component_type(all.graph_words(), part.reference, lib_id,
                                          part.topology.component_type_name.value_or(""));
    if (auto family_type = circuit::catalogue_type_for(*knowledge, part.reference, lib_id,
                                                       part.value, footprint)) {
      part.type_name = *family_type;
    }
    types.emplace(part.reference, part.type_name);
    parts.push_back(std::move(part));
  }
  circuit::Understanding understanding = circuit::understand_circuit(graph, *knowledge, types);
  // A net the schematic tool named is shown by a pin or the parts on it.
  for (auto& [reference, record] : understanding.functions) {
    show_generated_nets(record, graph, all,
                        settings.output_language == "ja" ? Locale::JA : Locale::EN);
  }
  if (log->should_log(spdlog::level::debug)) {
    for (const Part& part : parts) {
      if (const circuit::FunctionRecord* f = understanding.find(part.reference)) {
        log->debug("function {} ({}): {} [{}] served {} {} rail {} src {} out {} victims {} | {}",
                   part.reference, part.type_name, circuit::to_key(f->kind), f->variant, f->served,
                   f->served_pins, f->rail, f->rail_source, f->output_rail,
                   circuit::list_references(f->victims, 12), f->reason);
      }
    }
  }
  for (const circuit::ExcludedPart& excluded : understanding.excluded) {
    doc.generation_notes.push_back("Not analysed: " + excluded.reference +
                                   (excluded.value.empty() ? "" : " (" + excluded.value + ")") +
                                   ": " + excluded.reason);
  }

  // End effects name the product; an automotive item is an ECU in a vehicle.
  std::string product = doc.header.product_name;
  if (product.empty() && settings.product_domain == "automotive") {
    product = settings.output_language == "ja" ? "ECU" : "the ECU";
  }
  Generator generator(graph, analysis, db, backend, settings, env, all, product);
  // Parts doing one job on several pins of one IC are described alike.
  const GroupingKnowledge& grouping = all.grouping();
  const std::string shown_language = settings.output_language == "ja" ? "ja" : "en";
  SiblingView siblings;
  {
    std::vector<SiblingInput> inputs;
    for (const Part& part : parts) {
      if (understanding.is_excluded(part.reference)) continue;
      const circuit::FunctionRecord* f = understanding.find(part.reference);
      // A line of the served IC: one net, no supply, nothing fed from it.
      const auto line = [&](const std::string& net) {
        return f && !f->served.empty() && !net.empty() && f->rail_loads.empty() &&
               net.find(", ") == std::string::npos && !is_power_net(net);
      };
      const bool on_line = f && line(f->rail);
      inputs.push_back({part.reference, part.value, part.type_name, part.footprint, f, on_line,
                        on_line && line(f->output_rail)});
    }
    siblings = sibling_view(inputs, grouping, shown_language);
  }
  std::unordered_set<std::string> analysed;
  std::vector<RoleEstimation> function_roles;
  function_roles.reserve(parts.size());
  std::vector<GroupingPart> grouping_parts;
  std::vector<std::string> knowledge_actions;  // per row, the knowledge's action
  {
    // Room for every row at once: a growing vector holds its rows twice while it moves them.
    std::size_t most_rows = 0;
    for (const Part& part : parts) {
      most_rows += retained_count(generator.candidates_for(part.type_name).size(),
                                  settings.max_failure_modes_per_component);
    }
    doc.rows.reserve(most_rows);
    knowledge_actions.reserve(most_rows);
  }

  for (Part& part : parts) {
    if (understanding.is_excluded(part.reference)) continue;
    ComponentFacts facts;
    facts.reference = part.reference;
    facts.value = part.value;
    facts.type_name = part.type_name;
    facts.technology = part_technology(part.type_name, part.value, part.footprint, part.lib_id);
    analysed.insert(facts.reference);
    facts.function = siblings.record(facts.reference, understanding.find(facts.reference));

    RoleEstimation missing_role;
    if (auto it = roles.find(facts.reference); it != roles.end()) {
      facts.role = it->second;
    } else {
      missing_role.reference = facts.reference;
      missing_role.reason = "No role estimation available";
      facts.role = &missing_role;
    }
    // The role column follows the function the circuit gives the part.
    if (understood(facts.function)) {
      if (auto role = role_for(*facts.function); role && *role != facts.role->role) {
        RoleEstimation updated = *facts.role;
        updated.role = *role;
        updated.reason = facts.function->reason;
        function_roles.push_back(std::move(updated));
        facts.role = &function_roles.back();
      }
    }

    const std::vector<FailureMode>& candidates = generator.candidates_for(facts.type_name);
    if (candidates.empty()) {
      doc.generation_notes.push_back("No failure modes found in DB for " + facts.reference +
                                     " (type: " + facts.type_name + ")");
      continue;
    }
    const std::vector<FailureMode> ordered =
        filter_failure_modes_by_context(candidates, part.topology.context, all.circuit());
    const std::string circuit_context = facts.reference + " (" + facts.value + ") as " +
                                        std::string(to_string(facts.role->role)) + " in circuit";
    std::vector<RankedFailureMode> ranked = backend.rank_failure_modes(
        facts.reference, facts.type_name, facts.role->role, circuit_context, ordered);
    // Modes that describe the function's normal state are no failures of it
    // (a 0 Ω link cannot drift, a jumper left open by design cannot "open"), nor are
    // modes of another circuit context. Modes written for another package or
    // dielectric are no failures of this part, whatever its function.
    const bool function_known = understood(facts.function);
    const std::string_view kind =
        function_known ? circuit::to_key(facts.function->kind) : std::string_view();
    std::erase_if(ranked, [&](const RankedFailureMode& m) {
      const auto source = std::find_if(ordered.begin(), ordered.end(), [&](const FailureMode& f) {
        return f.id == m.failure_mode_id;
      });
      // The catalogue's English name; a mode the candidates lack stays as given.
      const std::string& english = source != ordered.end() ? source->mode : m.mode;
      if (!knowledge->package_fits(english, part.footprint)) return true;
      if (!knowledge->dielectric_fits(english, facts.technology.dielectric_class)) return true;
      if (!function_known) return false;
      // A mode written for another circuit context (a pull-up's "stuck high" on a
      // divider, a current limit on a CC resistor) is no failure of this function.
      if (source != ordered.end() && source->circuit_context &&
          !knowledge->context_fits(*source->circuit_context, kind))
        return true;
      return knowledge->is_normal_state(kind, facts.function->variant,
                                        knowledge->mode_class(english));
    });

    const std::size_t keep =
        retained_count(ranked.size(), settings.max_failure_modes_per_component);
    if (keep > 0) {
      facts.structure = generator.structure_of(facts);
      // The lower level of a part is what it is made of: its elements and joints.
      {
        const Locale locale = settings.output_language == "ja" ? Locale::JA : Locale::EN;
        const std::string* lower =
            all.row_texts().text("lower_elements." + facts.type_name, locale);
        if (!lower) lower = all.row_texts().text("lower_elements._default", locale);
        if (lower) facts.structure.lower_level = *lower;
      }
      facts.functions = generate_functions(backend, all.row_texts(), facts.role->role,
                                           facts.reference, facts.value, settings.output_language);
      if (understood(facts.function)) {
        const FillContext context{facts.reference, facts.value,
                                  settings.output_language == "ja" ? "ja" : "en", product,
                                  all.symbol_values()};
        std::string text = circuit_function_text(*knowledge, *facts.function, context);
        if (!text.empty()) facts.functions.focus = std::move(text);
        // The other levels follow the function too, not the role estimate.
        FunctionLevelTexts levels =
            function_level_texts(all.row_texts(), *facts.function,
                                 settings.output_language == "ja" ? Locale::JA : Locale::EN);
        if (!levels.element.empty()) facts.structure.higher_level = std::move(levels.element);
        if (!levels.higher.empty()) facts.functions.higher = std::move(levels.higher);
        if (!levels.lower.empty()) facts.functions.lower = std::move(levels.lower);
      }
    }
    grouping_parts.push_back({facts.reference, facts.value, facts.type_name, part.footprint,
                              facts.function, doc.rows.size(), keep});
    for (std::size_t i = 0; i < keep; ++i) {
      doc.rows.push_back(generator.generate_row(facts, ranked[i], in_english(ranked[i], ordered)));
      doc.rows.back().references = {facts.reference};
      knowledge_actions.push_back(generator.last_action());
    }
  }

  if (input_type == "B") {
    for (auto& row : doc.rows) row.confidence = lower_confidence(row.confidence);
    doc.generation_notes.emplace_back(TYPE_B_NOTE);
  }

  share_structure_texts(doc.rows, grouping_parts, siblings, grouping, all.symbol_values(),
                        shown_language);

  if (settings.group_identical_parts) {
    // A group's occurrence may rise with its number of parts; its AP follows,
    // and an action where the AP now asks for one.
    std::vector<std::string> ungrouped_modes;
    ungrouped_modes.reserve(doc.rows.size());
    for (const DFMEARow& row : doc.rows) ungrouped_modes.push_back(row.failure_mode);
    const auto rerate = [&](DFMEARow& row, const GroupingPart& first) {
      row.action_priority = generator.action_priority(row.severity, row.occurrence, row.detection);
      if (settings.generate_recommendations && row.recommended_action.empty() &&
          (row.action_priority == "H" || row.action_priority == "M")) {
        // The action the first member's row was given by the knowledge, if any.
        for (std::size_t i = first.first_row; i < first.first_row + first.row_count; ++i) {
          if (i < knowledge_actions.size() && ungrouped_modes[i] == row.failure_mode) {
            row.recommended_action = knowledge_actions[i];
            break;
          }
        }
      }
      if (settings.generate_recommendations && row.recommended_action.empty() &&
          (row.action_priority == "H" || row.action_priority == "M")) {
        row.recommended_action = backend.generate_recommended_action(
            row.failure_mode, row.failure_effect, row.action_priority, first.reference,
            first.type_name);
      }
    };
    GroupedRows grouped = group_identical_parts(std::move(doc.rows), grouping_parts, grouping,
                                                settings.output_language, rerate);
    doc.rows = std::move(grouped.rows);
    doc.part_groups = std::move(grouped.groups);
  }

  doc.statistics = compute_statistics(doc.rows, static_cast<int>(analysed.size()));
  doc.environmental_profile = env.name;
  doc.input_type = input_type;
  log->debug("DFMEA generated: {} components, {} rows, {} notes", analysed.size(), doc.rows.size(),
             doc.generation_notes.size());
  return doc;
}

}  // namespace ondrava
