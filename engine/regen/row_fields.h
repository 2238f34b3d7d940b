// A DFMEA row's cells as texts, by the main sheet's field names (the `field`
// of excel/dfmea_sheet.h COLUMNS), for comparing a workbook's cells with the
// generated ones and writing a person's value back into a row.
//
// cell_text: whole numbers without a decimal point, an absent revised rating
// as "". set_field_text: rating fields take a whole number 1..10 written as
// such ("7", "7.0"), the revised ones also "" for none; a text that is not one
// is refused (false, the row unchanged). An unknown field name is refused too.
// Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/models/dfmea.h"

namespace ondrava::regen {

std::string cell_text(const DFMEARow& row, std::string_view field);

bool set_field_text(DFMEARow& row, std::string_view field, const std::string& text);

// A rating text as a whole number 1..10.
std::optional<int> rating_of(std::string_view text);

// The same cell value written two ways compares equal: trimmed, a whole
// real "7.0" as "7", carriage returns dropped.
std::string normalized_cell(std::string_view text);

}  // namespace ondrava::regen
