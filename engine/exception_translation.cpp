/*
 * Decides the interface language and translates error texts through three chained overloads. The
 * two-argument form takes the locale from the stored settings. The three-argument form loads the
 * shared Knowledge of the data folder for its dictionary. The four-argument form does the prefix
 * lookup. Each overload returns the English pair at once for EN, and each catches and logs
 * exceptions, returning the English pair.
 */
#include "engine/exception_translation.h"

#include <exception>

#include "engine/fmea/knowledge.h"
#include "engine/i18n/dictionary.h"
#include "engine/logging.h"
#include "engine/paths.h"
#include "engine/text.h"
#include "engine/user_config.h"

namespace ondrava {
namespace {

// A function-local static, so the logger is created once, even with several threads, and copied on
// each call.
Logger log() {
  static Logger l = get_logger("engine.server");
  return l;
}

// Strips every leading and trailing colon, so ":x::" becomes "x".
std::string_view strip_colons(std::string_view s) {
  while (!s.empty() && s.front() == ':') s.remove_prefix(1);
  while (!s.empty() && s.back() == ':') s.remove_suffix(1);
  return s;
}

}  // namespace

Locale get_ui_locale() {
  try {
    const Json settings = user_config::load_config();
    // The page's language when one was chosen, else the workbooks' language.
    for (const char* key : {"ui_language", "output_language"}) {
      auto it = settings.find(key);
      if (it == settings.end() || !it->is_string()) continue;
      const std::string& value = it->get_ref<const std::string&>();
      if (value == "ja") return Locale::JA;
      if (value == "en") return Locale::EN;
    }
  } catch (const std::exception& e) {
    log()->debug("Interface language falls back to English: {}", e.what());
  }
  return Locale::EN;
}

std::pair<std::string, std::string> translate_exception(const std::string& message,
                                                        const std::string& hint, Locale locale,
                                                        const Dictionary& dictionary) {
  if (locale == Locale::EN) return {message, hint};
  try {
    for (const ErrorTranslation& row : kErrorTranslationMap) {
      if (!std::string_view(message).starts_with(row.prefix)) continue;
      // The remainder after the prefix, trimmed and then stripped of colons, fills the
      // placeholders. For example, "File not found: /a/b" gives "/a/b".
      std::string dynamic(
          strip_colons(trim_view(std::string_view(message).substr(row.prefix.size()))));
      // A failure wrapped in another ("BOM parse error: Failed to parse BOM
      // file: ...") is translated inside as well.
      if (std::string inner = translate_exception(dynamic, "", locale, dictionary).first;
          inner != dynamic) {
        dynamic = std::move(inner);
      }
      // Every placeholder name receives the same remainder, so the translated template can use
      // whichever it needs. "expected" alone is fixed.
      const NamedValues values{{"path", dynamic},   {"details", dynamic},      {"ext", dynamic},
                               {"limit", dynamic},  {"size", dynamic},         {"method", dynamic},
                               {"action", dynamic}, {"expected", ".kicad_sch"}};
      return {te(dictionary, row.message_key, locale, values),
              te(dictionary, row.hint_key, locale)};
    }
  } catch (const std::exception& e) {
    // A missing or broken dictionary must not turn an answer into a second failure.
    log()->warn("Error message left untranslated: {}", e.what());
  }
  return {message, hint};
}

std::pair<std::string, std::string> translate_exception(const std::string& message,
                                                        const std::string& hint, Locale locale) {
  if (locale == Locale::EN) return {message, hint};
  std::shared_ptr<const Knowledge> knowledge;
  try {
    // Loading the knowledge can throw, for example when the data folder is unusable. The English
    // pair is then returned, as for any other translation failure.
    knowledge = Knowledge::shared(data_dir());
  } catch (const std::exception& e) {
    log()->warn("Error message left untranslated: {}", e.what());
    return {message, hint};
  }
  return translate_exception(message, hint, locale, knowledge->dictionary());
}

std::pair<std::string, std::string> translate_exception(const std::string& message,
                                                        const std::string& hint) {
  return translate_exception(message, hint, get_ui_locale());
}

}  // namespace ondrava
