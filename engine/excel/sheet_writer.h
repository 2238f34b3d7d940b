// A thin checked front for one libxlsxwriter worksheet, addressed as people
// read a sheet: rows and columns counted from 1 (A = 1). Every library error
// (a text over the cell limit, a write out of row order in constant-memory
// mode, an invalid range) throws OutputError naming the cell, so a workbook
// is never saved with a silently missing value. Borrowed pointers only; the
// workbook owns the sheet and the formats. Not thread-safe.
#pragma once

#include <xlsxwriter.h>

#include <string>
#include <string_view>

#include "engine/excel/cell_value.h"

namespace ondrava {

// "A", "B", ..., "AI" for column 1, 2, ..., 35.
std::string column_letter(int column);

// Throws OutputError "<what>: <library message>" when err is not success.
void check_lxw(lxw_error err, std::string_view what);

class SheetWriter {
 public:
  explicit SheetWriter(lxw_worksheet* sheet) : sheet_(sheet) {}
  lxw_worksheet* get() const { return sheet_; }

  // An empty text writes a blank. Texts already NUL-terminated (std::string,
  // C strings) go to the library as they are; a view is copied first.
  void text(int row, int col, std::string_view value, lxw_format* format = nullptr);
  void text(int row, int col, const std::string& value, lxw_format* format = nullptr);
  void text(int row, int col, const char* value, lxw_format* format = nullptr);
  void number(int row, int col, double value, lxw_format* format = nullptr);
  void blank(int row, int col, lxw_format* format);
  void value(int row, int col, const CellValue& value, lxw_format* format = nullptr);
  void merge(int row, int first_col, int last_col, std::string_view value, lxw_format* format);
  void width(int first_col, int last_col, double width);
  void height(int row, double points);

 private:
  lxw_worksheet* sheet_;
};

}  // namespace ondrava
