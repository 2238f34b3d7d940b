// What a file looks like, from its first bytes, for the messages of readers
// that refuse it: "a PDF document", "a zip archive (an xlsx workbook?)",
// "a KiCad schematic", "an XML document with root <eagle>", or, for other
// text, "text beginning \"PARTS LIST\"" (printable ASCII only, at most 40
// characters of the first non-blank line). Binary bytes are never echoed.
// Pure functions; safe from any thread; no errors.
#pragma once

#include <string>
#include <string_view>

namespace ondrava {

// True when the bytes hold a NUL or many control characters: not a text file.
bool looks_binary(std::string_view head);

// A short description of the content (see above); head is the file's first
// few kilobytes.
std::string describe_content(std::string_view head);

}  // namespace ondrava
