#include "engine/excel/sheet_writer.h"

#include "engine/exceptions.h"

namespace ondrava {

namespace {

std::string cell_name(int row, int col) {
  return column_letter(col) + std::to_string(row);
}

lxw_row_t r0(int row) {
  return static_cast<lxw_row_t>(row - 1);
}
lxw_col_t c0(int col) {
  return static_cast<lxw_col_t>(col - 1);
}

// The message is only made for a failure: this runs for every cell.
void check_cell(lxw_error err, int row, int col) {
  if (err != LXW_NO_ERROR) check_lxw(err, "Cannot write cell " + cell_name(row, col));
}

}  // namespace

std::string column_letter(int column) {
  std::string out;
  while (column > 0) {
    const int rem = (column - 1) % 26;
    out.insert(out.begin(), static_cast<char>('A' + rem));
    column = (column - 1) / 26;
  }
  return out;
}

void check_lxw(lxw_error err, std::string_view what) {
  if (err == LXW_NO_ERROR) return;
  throw OutputError(std::string(what) + ": " + lxw_strerror(err));
}

void SheetWriter::text(int row, int col, std::string_view value, lxw_format* format) {
  // libxlsxwriter wants a NUL-terminated text.
  text(row, col, std::string(value), format);
}

void SheetWriter::text(int row, int col, const std::string& value, lxw_format* format) {
  if (value.empty()) {
    blank(row, col, format);
    return;
  }
  check_cell(worksheet_write_string(sheet_, r0(row), c0(col), value.c_str(), format), row, col);
}

void SheetWriter::text(int row, int col, const char* value, lxw_format* format) {
  if (*value == '\0') {
    blank(row, col, format);
    return;
  }
  check_cell(worksheet_write_string(sheet_, r0(row), c0(col), value, format), row, col);
}

void SheetWriter::number(int row, int col, double value, lxw_format* format) {
  check_cell(worksheet_write_number(sheet_, r0(row), c0(col), value, format), row, col);
}

void SheetWriter::blank(int row, int col, lxw_format* format) {
  // A blank without a format is not stored at all, which is what we want.
  check_cell(worksheet_write_blank(sheet_, r0(row), c0(col), format), row, col);
}

void SheetWriter::value(int row, int col, const CellValue& v, lxw_format* format) {
  if (const auto* s = std::get_if<std::string>(&v)) {
    text(row, col, *s, format);
  } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
    number(row, col, static_cast<double>(*i), format);
  } else if (const auto* d = std::get_if<double>(&v)) {
    number(row, col, *d, format);
  } else {
    blank(row, col, format);
  }
}

void SheetWriter::merge(int row, int first_col, int last_col, std::string_view value,
                        lxw_format* format) {
  const std::string owned(value);
  check_lxw(worksheet_merge_range(sheet_, r0(row), c0(first_col), r0(row), c0(last_col),
                                  owned.c_str(), format),
            "Cannot merge " + cell_name(row, first_col) + ":" + cell_name(row, last_col));
}

void SheetWriter::width(int first_col, int last_col, double w) {
  check_lxw(worksheet_set_column(sheet_, c0(first_col), c0(last_col), w, nullptr),
            "Cannot set column width");
}

void SheetWriter::height(int row, double points) {
  const lxw_error err = worksheet_set_row(sheet_, r0(row), points, nullptr);
  if (err != LXW_NO_ERROR) check_lxw(err, "Cannot set height of row " + std::to_string(row));
}

}  // namespace ondrava
