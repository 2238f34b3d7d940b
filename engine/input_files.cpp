#include "engine/input_files.h"

#include <filesystem>
#include <string_view>

#include "engine/exceptions.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;

struct InputFileText {
  InputFile which;
  std::string_view name;       // "<name> is a folder, not a file: "
  std::string_view not_found;  // "<not_found> not found: "
  std::string_view extension;  // "" when any kind of file will do
  std::string_view hint;       // of a file of the wrong kind
};

constexpr std::string_view kCheckPath = "Check the file path and try again";

constexpr InputFileText kInputFiles[] = {
    {InputFile::Schematic, "Schematic", "Schematic file", ".kicad_sch",
     "Please select a KiCad schematic file (.kicad_sch)"},
    {InputFile::KicadBom, "BOM file", "BOM file", "", ""},
    {InputFile::BomCsv, "BOM CSV", "BOM CSV file", "", ""},
    {InputFile::Netlist, "Netlist", "Netlist file", "", ""},
    {InputFile::PreviousWorkbook, "Previous workbook", "Previous workbook", ".xlsx",
     "Give the reviewed workbook of the earlier generation"},
    {InputFile::Workbook, "Workbook", "Workbook", "", ""},
};

const InputFileText& text_of(InputFile which) {
  for (const InputFileText& t : kInputFiles) {
    if (t.which == which) return t;
  }
  return kInputFiles[0];
}

[[noreturn]] void refuse(InputFile which, const std::string& message, std::string_view hint) {
  switch (which) {
    case InputFile::Schematic:
      throw SchematicParseError(message, "", std::string(hint));
    case InputFile::KicadBom:
    case InputFile::BomCsv:
      throw BomParseError(message, "", std::string(hint));
    case InputFile::Netlist:
      throw NetlistParseError(message, "", std::string(hint));
    case InputFile::PreviousWorkbook:
    case InputFile::Workbook:
      break;
  }
  throw InputError(message, "", std::string(hint));
}

// An Eagle schematic is a ".sch"; its content is the reader's to judge.
bool right_kind(InputFile which, const fs::path& path, std::string_view extension) {
  const std::string ext = path.extension().string();
  return extension.empty() || ext == extension || (which == InputFile::Schematic && ext == ".sch");
}

}  // namespace

void require_input_file(InputFile which, const std::string& path) {
  const InputFileText& t = text_of(which);
  const std::string name(t.name);
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (path.empty() || !fs::exists(status)) {
    refuse(which, std::string(t.not_found) + " not found: " + path, kCheckPath);
  }
  if (fs::is_directory(status))
    refuse(which, name + " is a folder, not a file: " + path, kCheckPath);
  if (!fs::is_regular_file(status)) {
    refuse(which, name + " is not a regular file: " + path, kCheckPath);
  }
  if (right_kind(which, path, t.extension)) return;
  std::string message = name + " must be a " + std::string(t.extension) + " file: " + path;
  // A board or project file given for the schematic usually has the
  // schematic right beside it.
  const fs::path sibling = fs::path(path).replace_extension(t.extension);
  if (fs::is_regular_file(sibling, ec)) message += " (did you mean " + sibling.string() + "?)";
  refuse(which, message, t.hint);
}

std::string input_file_problem(InputFile which, const std::string& path) {
  try {
    require_input_file(which, path);
  } catch (const InputError& e) {
    return e.message();
  }
  return {};
}

}  // namespace ondrava
