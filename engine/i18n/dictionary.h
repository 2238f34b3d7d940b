// The translation dictionary: dot-separated keys ("excel.column.severity")
// looked up in data/i18n/<code>.json, with fallback to English.
//
// Errors: a key that cannot be resolved (missing member, walking through a
// non-object, a non-string leaf) throws MissingKeyError; translate() then
// retries in English and lets the English failure through. A missing
// dictionary file throws TranslationFileNotFoundError and is never answered
// from English; malformed JSON throws nlohmann::json::parse_error and nothing
// is cached, so the next lookup reads the file again.
//
// Thread safety: a Dictionary reads each locale's file at most once, under its
// own lock, and never changes loaded content, so it may be shared freely. A
// run reads the dictionary of its data folder (held by its Knowledge); there
// is no process-wide one.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/exceptions.h"
#include "engine/i18n/locale.h"

namespace ondrava {

// The dictionary errors are faults of the data folder: processing errors.
class MissingKeyError : public ProcessingError {
 public:
  using ProcessingError::ProcessingError;
};

class TranslationFileNotFoundError : public ProcessingError {
 public:
  explicit TranslationFileNotFoundError(const std::filesystem::path& path)
      : ProcessingError("Translation file not found: " + path.string()), path_(path) {}
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A dictionary text that is not a valid placeholder template (unbalanced
// brace, a placeholder reaching into a value, a conversion or a format specifier).
class TranslationFormatError : public ProcessingError {
 public:
  using ProcessingError::ProcessingError;
};

class Dictionary {
 public:
  // The dictionary of a data folder (i18n/<code>.json). Reads nothing yet.
  explicit Dictionary(std::filesystem::path data_folder);

  const std::filesystem::path& data_folder() const { return folder_; }

  std::string translate(std::string_view key, Locale locale = Locale::EN) const;
  // True when the key resolves in exactly this locale (no English fallback).
  bool has_key(std::string_view key, Locale locale = Locale::EN) const;
  // Every path to a string leaf, "."-joined, in ascending byte order.
  std::vector<std::string> list_keys(Locale locale = Locale::EN) const;

 private:
  std::shared_ptr<const nlohmann::json> load(Locale locale) const;
  std::string lookup(std::string_view key, Locale locale) const;

  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  mutable std::array<std::shared_ptr<const nlohmann::json>, ALL_LOCALES.size()> cache_;
};

using NamedValues = std::vector<std::pair<std::string, std::string>>;

// dictionary.translate(key, locale).
std::string t(const Dictionary& dictionary, std::string_view key, Locale locale = Locale::EN);

// Translates as t() does and, when values are given, fills "{name}"
// placeholders ("{{" and "}}" are literal braces). Returns the key itself when
// it is missing in both locales or the text names a placeholder without a
// value (or a positional one). File errors and TranslationFormatError pass.
std::string te(const Dictionary& dictionary, std::string_view key, Locale locale = Locale::EN,
               const NamedValues& values = {});

// The placeholder filling of te(): nullopt for a missing name or a
// positional placeholder; TranslationFormatError for a malformed template.
std::optional<std::string> format_named(std::string_view text, const NamedValues& values);

}  // namespace ondrava
