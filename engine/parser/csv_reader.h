// The CSV reader shared by the BOM and netlist readers: RFC 4180 records with
// the lenient habits of common spreadsheet exports. A field that starts with
// a double quote may hold the delimiter, line breaks and doubled quotes;
// characters after its closing quote are kept; a quote inside an unquoted
// field is an ordinary character; rows may differ in length; an empty line is
// a record without fields; "\n", "\r\n" and a lone "\r" end a record; a quoted
// field still open at the end of the text ends there.
//
// Errors: CsvError when a record has more fields or a field more bytes than
// CsvLimits allow, so a hostile file cannot fill memory through one row.
// Ownership: a CsvReader borrows the text, which must outlive it. Not
// thread-safe; independent readers may run in parallel.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exceptions.h"

namespace ondrava {

class CsvError : public InputError {
 public:
  using InputError::InputError;
};

struct CsvLimits {
  std::size_t max_fields = 16384;             // per record
  std::size_t max_field_bytes = 1024 * 1024;  // per field
};

class CsvReader {
 public:
  CsvReader(std::string_view text, char delimiter, CsvLimits limits = {});

  // Reads the next record into row (its strings are reused); false at the
  // end of the text. Throws CsvError.
  bool next(std::vector<std::string>& row);

  // 1-based number of the record last read (records, not text lines).
  std::size_t record_number() const { return record_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  char delim_;
  CsvLimits limits_;
  std::size_t record_ = 0;
};

// Every record of the text. Throws CsvError.
std::vector<std::vector<std::string>> read_csv(std::string_view text, char delimiter,
                                               CsvLimits limits = {});

}  // namespace ondrava
