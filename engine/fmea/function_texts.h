// The texts of a DFMEA row that follow from the function the circuit gives a
// part: the structure's higher level element, the higher-level function and
// the lower-level characteristics (row_texts.json, group "by_function"), so
// that a pull-up names the input it biases and a resistance tolerance, and an
// LED the status it shows, whatever role the graph estimate gave the part.
//
// Keys are tried most specific first: "<kind>.<variant>", then "<kind>"; in
// each, the text itself, then its "_plain" twin, and a text is taken only
// when every placeholder in it ({served}, {output_rail}, {rail}) has a value.
// A level the table has no usable text for stays empty: the caller keeps the
// text it had. Pure; reads its arguments only; throws only std::bad_alloc.
#pragma once

#include <string>

#include "engine/circuit/understanding.h"
#include "engine/i18n/locale.h"
#include "engine/i18n/terminology.h"

namespace ondrava {

struct FunctionLevelTexts {
  std::string element;  // structure: higher level element
  std::string higher;   // function: next higher level function
  std::string lower;    // function: lower level function or characteristics
};

FunctionLevelTexts function_level_texts(const BilingualTable& row_texts,
                                        const circuit::FunctionRecord& function, Locale locale);

}  // namespace ondrava
