// Typed errors of the engine.
//
// Every engine error carries three texts fixed at construction: the message
// (what()), a technical `detail` for the log and a `user_hint` telling the user
// what to do. The dispatcher (server.h) is the one place that turns them into
// error responses: InputError -> -32001, ProcessingError -> -32002,
// OutputError -> -32003, anything else -> -32000. Errors are immutable values:
// copy them, nest them (std::throw_with_nested) and read them from any thread.
#pragma once

#include <stdexcept>
#include <string>

namespace ondrava {

class OndravaError : public std::runtime_error {
 public:
  explicit OndravaError(const std::string& message, std::string detail = {},
                        std::string user_hint = {});
  const std::string& message() const { return message_; }
  const std::string& detail() const { return detail_; }
  const std::string& user_hint() const { return user_hint_; }

 private:
  std::string message_;
  std::string detail_;
  std::string user_hint_;
};

// Invalid user input: missing or unreadable file, bad format, missing parameter.
class InputError : public OndravaError {
 public:
  using OndravaError::OndravaError;
};
class SchematicParseError : public InputError {
 public:
  using InputError::InputError;
};
class BOMParseError : public InputError {
 public:
  using InputError::InputError;
};
class NetlistParseError : public InputError {
 public:
  using InputError::InputError;
};

// Internal failure during analysis or generation.
class ProcessingError : public OndravaError {
 public:
  using OndravaError::OndravaError;
};
class DatabaseError : public ProcessingError {
 public:
  using ProcessingError::ProcessingError;
};

// Failure while writing output (workbook, report, output folder).
class OutputError : public OndravaError {
 public:
  using OndravaError::OndravaError;
};

// A reader's "File not found: <path>" failure. Not an OndravaError: callers
// that need a typed input error wrap it.
class FileNotFoundError : public std::runtime_error {
 public:
  explicit FileNotFoundError(const std::string& path)
      : std::runtime_error("File not found: " + path), path_(path) {}
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A file that exists but cannot be read, is too large, or is not valid text.
class FileReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "<demangled type>: <what()>" for each exception in a nested chain, outermost
// first, one per line. Used as the diagnostic trace of error responses.
std::string describe_exception(const std::exception& e);

}  // namespace ondrava
