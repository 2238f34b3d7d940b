// Output languages of the system.
//
// A Locale's text form is its language code ("en", "ja"). locale_from_code
// accepts the code in any case with surrounding white space and throws
// UnknownLocaleError ("Unknown locale code: <code as passed>") for anything
// else. Pure functions over constant tables; safe from any thread.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/exceptions.h"

namespace ondrava {

enum class Locale { EN, JA };

// Every member in declaration order, the order from_code compares in.
inline constexpr std::array<Locale, 2> ALL_LOCALES = {Locale::EN, Locale::JA};

// A language code the engine has no texts for: an input error.
class UnknownLocaleError : public InputError {
 public:
  using InputError::InputError;
};

std::string_view to_string(Locale locale);
Locale locale_from_code(std::string_view code);
Locale get_default_locale();

}  // namespace ondrava
