// How rows of two generations of a design are matched: a row stands for one
// failure mode of one component, so its key is the component reference with
// the failure-mode text, both as the row shows them. The one place that says
// which references a row covers; everything that matches rows goes through
// row_keys.
//
// A row names its component in the focus element, "R5 (10k)" or "R5", or the
// members of a group of identical parts, "C2–C6, C9 (100n)". A renumbered part (R5 now
// R7) therefore has other keys: its old rows count as removed and its new
// rows as new. The failure mode is the text in the workbook's language, so
// workbooks of different output languages share no keys. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/models/dfmea.h"

namespace ondrava::regen {

struct RowKey {
  std::string reference;
  std::string mode;

  auto operator<=>(const RowKey&) const = default;
  bool operator==(const RowKey&) const = default;
};

// The reference named by a focus element text ("" for a blank one).
std::string reference_of_focus(std::string_view focus_element);

// The references a focus element names: "R5 (10k)" -> R5; a grouped row's
// "C2–C6, C9 (100n)" -> C2, C3, C4, C5, C6, C9.
std::vector<std::string> references_of_focus(std::string_view focus_element);

// Every (reference, mode) pair the row stands for: one per member of a grouped
// row (its references, or those its focus element names); empty for a row
// without a reference or a mode.
std::vector<RowKey> row_keys(const DFMEARow& row);

// "R5 / Open circuit", for lists and the change log.
std::string key_text(const RowKey& key);

}  // namespace ondrava::regen
