#include "engine/excel/record_sheet.h"

#include <zip.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/excel/dfmea_sheet.h"
#include "engine/excel/sheet_writer.h"
#include "engine/exceptions.h"

namespace ondrava {

namespace {

// Spreadsheets end at column XFD; a part touching more nets than fit keeps
// the first ones (no real part comes near).
constexpr int MAX_SHEET_COLUMN = 16384;

struct ZipClose {
  void operator()(zip_t* z) const { zip_discard(z); }
};

std::string read_entry(zip_t* archive, const char* name) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(archive, name, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
    throw OutputError(std::string("Workbook part missing: ") + name);
  }
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen(archive, name, 0), &zip_fclose);
  if (!file) throw OutputError(std::string("Cannot open workbook part: ") + name);
  std::string out(static_cast<std::size_t>(st.size), '\0');
  const zip_int64_t n = zip_fread(file.get(), out.data(), out.size());
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) {
    throw OutputError(std::string("Cannot read workbook part: ") + name);
  }
  return out;
}

}  // namespace

void write_record_sheet(lxw_worksheet* sheet, const GenerationRecord& record,
                        const std::vector<DFMEARow>& document_rows) {
  SheetWriter ws(sheet);
  int row = 1;
  ws.text(row, 1, RECORD_SHEET_MARKER);
  ws.number(row, 2, RECORD_SHEET_VERSION);
  for (const PartIdentity& part : record.parts) {
    ++row;
    ws.text(row, 1, "part");
    ws.text(row, 2, sanitize_cell_value(part.reference));
    ws.text(row, 3, sanitize_cell_value(part.type));
    ws.text(row, 4, sanitize_cell_value(part.value));
    ws.text(row, 5, sanitize_cell_value(part.footprint));
    int col = 6;
    for (const std::string& net : part.connections) {
      if (col > MAX_SHEET_COLUMN) break;
      ws.text(row, col++, sanitize_cell_value(net));
    }
  }
  ++row;
  ws.text(row, 1, "fields");
  for (std::size_t c = 0; c < COLUMNS.size(); ++c) {
    ws.text(row, static_cast<int>(c) + 2, COLUMNS[c].field);
  }
  const std::vector<DFMEARow>& rows =
      record.rows_are_the_document ? document_rows : record.generated_rows;
  for (const DFMEARow& generated : rows) {
    ++row;
    ws.text(row, 1, "row");
    for (std::size_t c = 0; c < COLUMNS.size(); ++c) {
      ws.value(row, static_cast<int>(c) + 2, sanitize_cell_value(COLUMNS[c].value(generated)));
    }
  }
  worksheet_protect(sheet, nullptr, nullptr);
}

void mark_sheet_very_hidden(const std::filesystem::path& workbook, std::string_view sheet_name) {
  int err = 0;
  std::unique_ptr<zip_t, ZipClose> archive(zip_open(workbook.c_str(), 0, &err));
  if (!archive) throw OutputError("Cannot reopen workbook: " + workbook.string());
  std::string xml = read_entry(archive.get(), "xl/workbook.xml");

  const std::string tag = "<sheet name=\"" + std::string(sheet_name) + "\"";
  const std::size_t start = xml.find(tag);
  const std::size_t end = start == std::string::npos ? start : xml.find('>', start);
  if (end == std::string::npos) {
    throw OutputError("Workbook has no sheet named " + std::string(sheet_name));
  }
  const std::string hidden = "state=\"hidden\"";
  const std::size_t state = xml.find(hidden, start);
  if (state != std::string::npos && state < end) {
    xml.replace(state, hidden.size(), "state=\"veryHidden\"");
  } else {
    xml.insert(start + tag.size(), " state=\"veryHidden\"");
  }

  // libzip copies nothing: the buffer must outlive zip_close.
  zip_source_t* source = zip_source_buffer(archive.get(), xml.data(), xml.size(), 0);
  if (source == nullptr) throw OutputError("Cannot rewrite workbook: " + workbook.string());
  const zip_int64_t index = zip_name_locate(archive.get(), "xl/workbook.xml", 0);
  if (index < 0 ||
      zip_file_replace(archive.get(), static_cast<zip_uint64_t>(index), source, 0) != 0) {
    zip_source_free(source);
    throw OutputError("Cannot rewrite workbook: " + workbook.string());
  }
  if (zip_close(archive.get()) != 0) {
    throw OutputError("Cannot save workbook " + workbook.string() + ": " +
                      zip_strerror(archive.get()));
  }
  archive.release();
}

}  // namespace ondrava
