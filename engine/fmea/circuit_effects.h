// Row texts from circuit understanding: the function text, the effect chain
// (local, next higher, end) and the severity of one failure mode of a part,
// filled from the effect templates of the circuit knowledge with the part's
// function record (served IC and pins, rail, its source and loads, victims).
//
// Pure functions of their arguments; thread-safe. A part whose function kind
// has no template for the mode's class gets std::nullopt, and the caller keeps
// its own analysis.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/circuit/knowledge.h"
#include "engine/circuit/understanding.h"
#include "engine/fmea/symbol_values.h"
#include "engine/models/graph.h"

namespace ondrava {

struct CircuitEffect {
  std::string local;
  std::string next;
  std::string end;
  int severity = 5;
  std::string effect_key;
  circuit::ModeClass mode_class = circuit::ModeClass::Open;
};

struct FillContext {
  std::string_view reference;
  std::string_view value;
  std::string_view language;    // "en" or "ja"
  std::string_view product;     // the product's name, or empty for "the product"
  const SymbolValues& symbols;  // the run's symbol-name table
};

// A part's value with its unit, as a number and an SI prefix: "1u" of a
// capacitor C5 is "1 µF", "5k1" of R3 "5.1 kΩ", "0R" "0 Ω", "12MHz" of Y1
// "12 MHz". The unit comes from the reference's prefix (C, R, L, Y/X); a value
// that is not a plain quantity ("10u/25V", "600R@100MHz", a part number), or a
// part of another kind, is given back as it is.
std::string quantity_text(std::string_view value, std::string_view reference);

// The template key of a record: its kind, with the served pin's variant where
// one applies ("pull_up.reset").
std::string effect_kind_key(const circuit::FunctionRecord& record);

std::optional<CircuitEffect> circuit_effect(const circuit::CircuitKnowledge& knowledge,
                                            const circuit::FunctionRecord& record,
                                            std::string_view english_mode,
                                            const FillContext& context);

// The focus-function text of the record, or empty when its kind has none.
std::string circuit_function_text(const circuit::CircuitKnowledge& knowledge,
                                  const circuit::FunctionRecord& record,
                                  const FillContext& context);

// The closest value of the role column for a function kind; nullopt for Unknown.
std::optional<ComponentRole> role_for(const circuit::FunctionRecord& record);

// One plain sentence rating the effect: "S 8: <next-higher effect>; <end effect>.".
std::string severity_sentence(const CircuitEffect& effect, std::string_view language);

}  // namespace ondrava
