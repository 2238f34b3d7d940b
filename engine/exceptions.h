// The engine's errors: one hierarchy, three kinds.
//
//   OndravaError                      message (what()), `detail`, `user_hint`, kind()
//   ├─ InputError                     the user's input: a missing or unreadable file, a
//   │  │                              bad format, a missing or out-of-range parameter
//   │  ├─ FileNotFoundError           "File not found: <path>"
//   │  ├─ FileReadError               a file that exists but cannot be read as text
//   │  ├─ SchematicParseError         a schematic (the readers' own kinds below it:
//   │  │                              KicadSchParseError, EagleSchParseError)
//   │  ├─ BomParseError               a bill of materials
//   │  ├─ NetlistParseError           a netlist
//   │  └─ (reader kinds of their own units: SexpParseError, CsvError, XlsxError,
//   │     KicadProParseError, lint::LintFileNotFoundError, lint::LintValueError,
//   │     UnknownLocaleError)
//   ├─ ProcessingError                a failure during analysis or generation, a data
//   │  │                              folder the engine cannot use
//   │  └─ DatabaseError               (and MissingKeyError, TranslationFileNotFoundError,
//   │                                 TranslationFormatError, HttpStatusError,
//   │                                 LLMRetryExhaustedError, WindowUnavailable)
//   └─ OutputError                    writing the workbook, the report, an output folder
//
// The kind, not the class, decides the answer: every transport (stdio, HTTP,
// command line) and every method reads kind() (code() is its answer code), so a failure
// keeps its code, message and hint however it travels, also when it was
// copied as a plain OndravaError (a pipeline result carries one). Catch by
// class where a unit needs to tell readers apart; above the readers catch
// OndravaError. Anything else reaching the dispatcher is an unexpected failure.
// Errors are immutable values: copy them, nest them (std::throw_with_nested)
// and read them from any thread.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace ondrava {

enum class ErrorKind { Input, Processing, Output };

// The answer's code of a kind: Input -32001, Processing -32002, Output -32003.
int error_code_of(ErrorKind kind);

// "input", "processing", "output".
std::string_view to_string(ErrorKind kind);

class OndravaError : public std::runtime_error {
 public:
  ErrorKind kind() const { return kind_; }
  int code() const { return error_code_of(kind_); }
  const std::string& message() const { return message_; }
  const std::string& detail() const { return detail_; }
  const std::string& user_hint() const { return user_hint_; }

  // The same error, kind, detail and hint kept, with `prefix` before its message.
  OndravaError with_prefix(std::string_view prefix) const;

 protected:
  OndravaError(ErrorKind kind, const std::string& message, std::string detail,
               std::string user_hint);

 private:
  ErrorKind kind_;
  std::string message_;
  std::string detail_;
  std::string user_hint_;
};

class InputError : public OndravaError {
 public:
  explicit InputError(const std::string& message, std::string detail = {},
                      std::string user_hint = {})
      : OndravaError(ErrorKind::Input, message, std::move(detail), std::move(user_hint)) {}
};

class ProcessingError : public OndravaError {
 public:
  explicit ProcessingError(const std::string& message, std::string detail = {},
                           std::string user_hint = {})
      : OndravaError(ErrorKind::Processing, message, std::move(detail), std::move(user_hint)) {}
};

class OutputError : public OndravaError {
 public:
  explicit OutputError(const std::string& message, std::string detail = {},
                       std::string user_hint = {})
      : OndravaError(ErrorKind::Output, message, std::move(detail), std::move(user_hint)) {}
};

// ---- input -----------------------------------------------------------------

// "File not found: <path>", as every reader says it.
class FileNotFoundError : public InputError {
 public:
  explicit FileNotFoundError(const std::string& path)
      : InputError("File not found: " + path), path_(path) {}
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A file that exists but cannot be read, is too large, or is not valid text.
class FileReadError : public InputError {
 public:
  using InputError::InputError;
};

class SchematicParseError : public InputError {
 public:
  using InputError::InputError;
};

class BomParseError : public InputError {
 public:
  using InputError::InputError;
};

class NetlistParseError : public InputError {
 public:
  using InputError::InputError;
};

// ---- processing --------------------------------------------------------------

class DatabaseError : public ProcessingError {
 public:
  using ProcessingError::ProcessingError;
};

// "<demangled type>: <what()>" for each exception in a nested chain, outermost
// first, one per line. Used as the diagnostic trace of error responses.
std::string describe_exception(const std::exception& e);

}  // namespace ondrava
