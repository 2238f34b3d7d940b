/*
 * Writes the six sheets that follow the main worksheet: analysis summary, assumptions, review
 * checklist, change log, rating criteria and AP matrix. Each public writer wraps its worksheet in
 * a SheetWriter, sets column widths and one-page-wide printing, then writes cells in increasing
 * row order. Fixed texts come from the Translator and enumerated words from the ValueTranslator,
 * with placeholders such as "{type}" filled by replace_all. The change-log writer checks its
 * entries, and the criteria and matrix writers read their JSON files through read_object_array,
 * before any cell is written, so these input errors leave the sheet untouched. The summary sheet
 * hands its high-risk table and part-group table to two helpers whose row positions chain.
 */
#include "engine/excel/supporting_sheets.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <tuple>

#include "engine/excel/sheet_writer.h"
#include "engine/exceptions.h"
#include "engine/text.h"

namespace ondrava {

namespace {

using nlohmann::ordered_json;

// Column widths of summary columns 1 to 7. They are also the wrap widths used to size rows: entry
// c for field c of the high-risk table, and entry 0 for the part-group labels.
constexpr std::array<double, 7> SUMMARY_WIDTHS = {30, 25, 15, 15, 15, 15, 15};

// Supporting sheets print on as many portrait pages as they need, but never
// split across pages sideways.
void print_one_page_wide(lxw_worksheet* sheet) {
  worksheet_fit_to_pages(sheet, 1, 0);
}

// Replaces every occurrence of `from`, for example "Step {n}" with "{n}" -> "3" gives "Step 3".
// Scanning resumes after the inserted text, so text produced by a replacement is never scanned
// again.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
  return text;
}

std::string column_header(std::string_view field, const Translator& tr) {
  // column_of_field answers a 1-based column, hence the -1 when indexing COLUMNS. A column with an
  // empty key keeps its fixed header; any other column has its key translated.
  const int col = column_of_field(field);
  const ColumnDef& column = COLUMNS[col - 1];
  return column.key.empty() ? std::string(column.header) : tr(column.key);
}

// A JSON value as a cell: numbers stay numbers, null is an empty cell,
// anything else is its text.
CellValue json_cell(const ordered_json& v) {
  if (v.is_null()) return std::monostate{};
  if (v.is_number_integer() || v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_float()) return v.get<double>();
  if (v.is_string()) return v.get<std::string>();
  // Booleans, arrays and objects become their compact JSON text. The replace error handler
  // substitutes invalid UTF-8 instead of throwing during the dump.
  return v.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// nullopt when the file does not exist; the parsed array otherwise.
std::optional<ordered_json> read_object_array(const std::filesystem::path& path,
                                              std::string_view what) {
  std::error_code ec;
  // The error_code overload does not throw, and it answers false when the check fails, so an
  // unreadable path is treated like a missing one and yields nullopt.
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  // Malformed JSON propagates as the library's parse exception; only the shape check below raises
  // ProcessingError.
  ordered_json content = ordered_json::parse(read_utf8_file(path));
  bool ok = content.is_array();
  if (ok) {
    // An empty array passes, because all_of over no elements is true. A non-array skips this check
    // and fails below.
    ok = std::all_of(content.begin(), content.end(), [](const auto& e) { return e.is_object(); });
  }
  if (!ok) {
    throw ProcessingError(std::string(what) + " is not a JSON array of objects: " + path.string());
  }
  return content;
}

}  // namespace

namespace {
// Declared ahead so that the public summary writer can call the two helpers defined further down.
int write_high_risk_items(SheetWriter& ws, const ExcelStyles& st, const DFMEADocument& doc,
                          const Translator& tr);
void write_part_groups(SheetWriter& ws, const ExcelStyles& st, const DFMEADocument& doc,
                       const Translator& tr, int first);
}  // namespace

void write_analysis_summary_sheet(lxw_worksheet* sheet, const ExcelStyles& st,
                                  const DFMEADocument& doc, const Translator& tr,
                                  const ValueTranslator& vt) {
  SheetWriter ws(sheet);
  const DFMEAStatistics& s = doc.statistics;
  for (std::size_t c = 0; c < SUMMARY_WIDTHS.size(); ++c) {
    ws.width(static_cast<int>(c) + 1, static_cast<int>(c) + 1, SUMMARY_WIDTHS[c]);
  }
  print_one_page_wide(sheet);

  ws.text(1, 1, tr("excel.title.analysis_summary"), st.title);
  ws.text(3, 1, tr("excel.summary.analysis_precision"), st.section);
  std::string label = tr("excel.summary.input_type_label");
  // "{type}" takes doc.input_type as it is. The whole label is sanitized once, after both
  // placeholders are filled.
  label = replace_all(label, "{type}", doc.input_type);
  // Only input type "A" selects the pin-level texts and the high-precision style; any other value
  // gets the standard ones.
  const bool pin_level = doc.input_type == "A";
  label = replace_all(
      label, "{precision}",
      tr(pin_level ? "excel.summary.precision_high" : "excel.summary.precision_standard"));
  ws.text(4, 1, sanitize_cell_value(label), pin_level ? st.precision_high : st.precision_standard);
  ws.text(
      5, 1,
      tr(pin_level ? "excel.summary.precision_detail_pin" : "excel.summary.precision_detail_net"),
      st.data);

  // The AP counts sit in rows 8 to 10 and the total in row 11, each number in column B beside its
  // label.
  ws.text(7, 1, tr("excel.summary.ap_distribution"), st.section);
  ws.text(8, 1, tr("excel.summary.ap_high"), st.data);
  ws.number(8, 2, s.ap_high_count, st.count_high);
  ws.text(9, 1, tr("excel.summary.ap_medium"), st.data);
  ws.number(9, 2, s.ap_medium_count, st.count_medium);
  ws.text(10, 1, tr("excel.summary.ap_low"), st.data);
  ws.number(10, 2, s.ap_low_count, st.count_low);
  ws.text(11, 1, tr("excel.summary.total"), st.bold9);
  ws.number(11, 2, s.total_rows, st.bold9);

  ws.text(13, 1, tr("excel.summary.analysis_coverage"), st.section);
  ws.text(14, 1, tr("excel.summary.components_analyzed"), st.data);
  ws.number(14, 2, s.total_components, st.data);
  ws.text(15, 1, tr("excel.summary.failure_modes_identified"), st.data);
  ws.number(15, 2, s.total_failure_modes, st.data);
  ws.text(16, 1, tr("excel.summary.environmental_profile"), st.data);
  ws.text(
      16, 2,
      sanitize_cell_value(written_value(vt, "environmental_profile", doc.environmental_profile)),
      st.data);

  ws.text(18, 1, tr("excel.summary.confidence_distribution"), st.section);
  // Each pair holds a level key and its count. Entry i goes to row 19 + i, so rows 19 to 21, with
  // "{label}" in the label filled by the translated level.
  const std::array<std::pair<const char*, int>, 3> confidence = {{
      {"confidence.high", s.confidence_high_count},
      {"confidence.medium", s.confidence_medium_count},
      {"confidence.low", s.confidence_low_count},
  }};
  for (std::size_t i = 0; i < confidence.size(); ++i) {
    const int row = 19 + static_cast<int>(i);
    ws.text(row, 1,
            replace_all(tr("excel.summary.confidence_eq"), "{label}", tr(confidence[i].first)),
            st.data);
    ws.number(row, 2, confidence[i].second, st.data);
  }

  // The layout depends on this. When any row has AP "H", the high-risk table fills rows 23 onward
  // and `after` is its last row + 1. Otherwise `after` is 22. Because write_part_groups leaves row
  // `first` blank, two H rows give data rows 25 and 26, `after` = 27 and the group title on row
  // 28. Without H rows the title is on row 23.
  const bool any_high = std::any_of(doc.rows.begin(), doc.rows.end(),
                                    [](const DFMEARow& r) { return r.action_priority == "H"; });
  const int after = any_high ? write_high_risk_items(ws, st, doc, tr) + 1 : 22;
  write_part_groups(ws, st, doc, tr, after);
}

namespace {

// The AP = H rows from row 23 down; answers the last row written.
int write_high_risk_items(SheetWriter& ws, const ExcelStyles& st, const DFMEADocument& doc,
                          const Translator& tr) {
  // Fixed positions: the section title on row 23, the headers on row 24, the first data row on 25.
  ws.text(23, 1, tr("excel.summary.high_risk_items"), st.section);
  constexpr std::array<std::string_view, 7> fields = {
      "focus_element", "failure_mode",    "severity",          "occurrence",
      "detection",     "action_priority", "recommended_action"};
  for (std::size_t c = 0; c < fields.size(); ++c) {
    ws.text(24, static_cast<int>(c) + 1, column_header(fields[c], tr), st.high_risk_header);
  }
  int row = 25;
  for (const DFMEARow& r : doc.rows) {
    if (r.action_priority != "H") continue;
    // The whole row is sanitized and measured before any of its cells is written, so its height
    // can be set ahead of the cells.
    std::array<CellValue, fields.size()> values;
    int lines = 1;
    for (std::size_t c = 0; c < fields.size(); ++c) {
      const ColumnDef& column = COLUMNS[column_of_field(fields[c]) - 1];
      values[c] = sanitize_cell_value(column.value(r));
      if (const auto* text = std::get_if<std::string>(&values[c])) {
        // Only text cells affect the height. It is the largest wrapped_lines over the fields, each
        // measured against its own column width, and at least 1.
        lines = std::max(lines, wrapped_lines(*text, SUMMARY_WIDTHS[c]));
      }
    }
    ws.height(row, row_points(lines));
    for (std::size_t c = 0; c < fields.size(); ++c) {
      ws.value(row, static_cast<int>(c) + 1, values[c], st.data_border_wrap);
    }
    ++row;
  }
  // The last row written. With no H rows this would be 24, the header row, but the caller only
  // calls this function when at least one H row exists.
  return row - 1;
}

// The groups of identical parts, from row `first` down: members, count, rows.
void write_part_groups(SheetWriter& ws, const ExcelStyles& st, const DFMEADocument& doc,
                       const Translator& tr, int first) {
  // With no groups, nothing at all is written, not even the section title.
  if (doc.part_groups.empty()) return;
  // Starting at first + 1 leaves row `first` blank as a separator.
  int row = first + 1;
  ws.text(row++, 1, tr("excel.summary.identical_parts"), st.section);
  ws.text(row, 1, tr("excel.summary.group_members"), st.high_risk_header);
  ws.text(row, 2, tr("excel.summary.group_parts"), st.high_risk_header);
  ws.text(row, 3, tr("excel.summary.group_rows"), st.high_risk_header);
  ++row;
  for (const PartGroup& group : doc.part_groups) {
    const std::string label = sanitize_cell_value(group.label);
    ws.height(row, row_points(wrapped_lines(label, SUMMARY_WIDTHS[0])));
    ws.text(row, 1, label, st.data_border_wrap);
    // Column B holds the number of references in the group, and column C holds its row count.
    ws.number(row, 2, static_cast<double>(group.references.size()), st.data_border_wrap);
    ws.number(row, 3, group.rows, st.data_border_wrap);
    ++row;
  }
}

}  // namespace

void write_assumptions_sheet(lxw_worksheet* sheet, const ExcelStyles& st, const DFMEADocument& doc,
                             const Translator& tr, const ValueTranslator& vt) {
  SheetWriter ws(sheet);
  print_one_page_wide(sheet);
  ws.width(1, 1, 80);
  int row = 1;
  // The lambda captures `row` by reference: each bullet writes at the current row and moves it
  // down. All sections below share that one counter.
  auto bullet = [&](const std::string& text) {
    // The prefix mark is joined before sanitizing, so the sanitizer sees the whole cell text.
    ws.text(row++, 1, sanitize_cell_value("\xE2\x80\xA2 " + text), st.data);
  };
  auto bullet_key = [&](const char* key) { bullet(tr(key)); };

  ws.text(row, 1, tr("excel.title.assumptions_limitations"), st.title);
  // Row 2 is left blank under the title. Each later `++row` leaves one blank row before a section.
  row = 3;
  ws.text(row++, 1, tr("excel.assumptions.analysis_assumptions"), st.section);
  bullet_key("excel.assumptions.ai_generated_draft");
  bullet_key("excel.assumptions.failure_mode_db_source");
  bullet_key("excel.assumptions.role_estimation");
  bullet_key("excel.assumptions.sod_template");
  bullet(replace_all(tr("excel.assumptions.env_profile"), "{profile}",
                     written_value(vt, "environmental_profile", doc.environmental_profile)));
  // The document header's own assumptions text becomes one extra bullet, and only when it is
  // non-empty.
  if (!doc.header.assumptions.empty()) bullet(doc.header.assumptions);

  ++row;
  ws.text(row++, 1, tr("excel.assumptions.data_sources"), st.section);
  // Input type "B" lists the BOM CSV and netlist sources; any other input type lists the KiCad and
  // BOM sources.
  if (doc.input_type == "B") {
    bullet_key("excel.assumptions.source_bom_csv");
    bullet_key("excel.assumptions.source_netlist");
  } else {
    bullet_key("excel.assumptions.source_kicad");
    bullet_key("excel.assumptions.source_bom");
  }
  bullet_key("excel.assumptions.source_fmdb");
  bullet_key("excel.assumptions.source_ap_matrix");
  bullet_key("excel.assumptions.source_env_profiles");

  ++row;
  ws.text(row++, 1, tr("excel.assumptions.limitations"), st.section);
  bullet_key("excel.assumptions.limit_expert_validation");
  bullet_key("excel.assumptions.limit_sod_approximation");
  bullet_key("excel.assumptions.limit_topology");
  bullet_key("excel.assumptions.limit_protection_gap");
  bullet_key("excel.assumptions.limit_not_audit_ready");

  // Without generation notes the sheet ends here, so no empty notes section appears.
  if (doc.generation_notes.empty()) return;
  ++row;
  ws.text(row++, 1, tr("excel.assumptions.generation_notes"), st.section);
  for (const std::string& note : doc.generation_notes) bullet(note);
}

void write_review_checklist_sheet(lxw_worksheet* sheet, const ExcelStyles& st, const Translator& tr,
                                  const ValueTranslator& vt) {
  struct Item {
    int step;
    const char* item;  // dictionary key
  };
  // Fifteen items in step order. They fill rows 7 to 21, and several items may share a step
  // number.
  static constexpr std::array<Item, 15> ITEMS = {{
      {1, "excel.checklist.item_planning_scope"},
      {1, "excel.checklist.item_env_profile"},
      {2, "excel.checklist.item_structure_higher"},
      {2, "excel.checklist.item_structure_roles"},
      {3, "excel.checklist.item_function_desc"},
      {4, "excel.checklist.item_fm_categories"},
      {4, "excel.checklist.item_fm_effects"},
      {4, "excel.checklist.item_fm_causes"},
      {5, "excel.checklist.item_sod_justified"},
      {5, "excel.checklist.item_ap_standard"},
      {5, "excel.checklist.item_controls_adequate"},
      {6, "excel.checklist.item_actions_specific"},
      {6, "excel.checklist.item_responsible_assigned"},
      {7, "excel.checklist.item_summary_reviewed"},
      {7, "excel.checklist.item_low_conf_reviewed"},
  }};
  SheetWriter ws(sheet);
  print_one_page_wide(sheet);
  ws.width(1, 1, 10);
  ws.width(2, 2, 60);
  ws.width(3, 3, 12);
  ws.width(4, 4, 15);
  ws.width(5, 5, 40);

  ws.text(1, 1, tr("excel.title.review_checklist"), st.title);
  ws.text(3, 1, tr("excel.checklist.review_date"), st.bold9);
  // The review date and reviewer cells are blank cells in column B, with the unlocked format so
  // they can be filled in.
  ws.blank(3, 2, st.unlocked);
  ws.text(4, 1, tr("excel.checklist.reviewers"), st.bold9);
  ws.blank(4, 2, st.unlocked);
  constexpr std::array<const char*, 5> headers = {
      "excel.checklist.col_step", "excel.checklist.col_review_item", "excel.checklist.col_status",
      "excel.checklist.col_reviewer", "excel.checklist.col_comments"};
  for (std::size_t c = 0; c < headers.size(); ++c) {
    ws.text(6, static_cast<int>(c) + 1, tr(headers[c]), st.table_header);
  }
  const std::string step_label = tr("excel.checklist.step_n");
  // Every status cell starts as the translated word for "Not Done". Status, reviewer and comment
  // cells use the unlocked bordered format.
  const std::string not_done = written_value(vt, "checklist_status", "Not Done");
  int row = 7;
  for (const Item& item : ITEMS) {
    // "{n}" takes the item's step, so an item of step 4 shows the label with "4".
    ws.text(row, 1, replace_all(step_label, "{n}", std::to_string(item.step)), st.data_border);
    ws.text(row, 2, tr(item.item), st.data_border);
    ws.text(row, 3, not_done, st.data_border_unlocked);
    ws.blank(row, 4, st.data_border_unlocked);
    ws.blank(row, 5, st.data_border_unlocked);
    ++row;
  }
}

void write_change_log_sheet(lxw_worksheet* sheet, const ExcelStyles& st, const ChangeLog& entries,
                            const Translator& tr, const ValueTranslator& vt) {
  static constexpr std::array<const char*, 7> HEADERS = {
      "excel.changelog.col_row_id",      "excel.changelog.col_field",
      "excel.changelog.col_ai_initial",  "excel.changelog.col_human_modified",
      "excel.changelog.col_modified_at", "excel.changelog.col_modified_by",
      "excel.changelog.col_reason"};
  // Position c of MEMBERS feeds the column under HEADERS[c]. For example, old_value goes under the
  // AI-initial header and new_value under the human-modified one.
  static constexpr std::array<const char*, 7> MEMBERS = {
      "row_id", "field", "old_value", "new_value", "timestamp", "source", "reason"};
  static constexpr std::array<double, 7> WIDTHS = {8, 20, 30, 30, 16, 14, 30};

  // Checked before anything is written, so a bad entry leaves no half sheet.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].is_object()) {
      throw InputError("Change log entry " + std::to_string(i) + " is not an object");
    }
  }
  SheetWriter ws(sheet);
  print_one_page_wide(sheet);
  for (std::size_t c = 0; c < WIDTHS.size(); ++c) {
    ws.width(static_cast<int>(c) + 1, static_cast<int>(c) + 1, WIDTHS[c]);
  }
  ws.text(1, 1, tr("excel.title.change_log"), st.title);
  ws.text(2, 1, tr("excel.changelog.subtitle"), st.note);
  for (std::size_t c = 0; c < HEADERS.size(); ++c) {
    ws.text(4, static_cast<int>(c) + 1, tr(HEADERS[c]), st.table_header);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Entry 0 goes on row 5, directly under the header row 4.
    const int row = 5 + static_cast<int>(i);
    for (std::size_t c = 0; c < MEMBERS.size(); ++c) {
      CellValue v;
      auto it = entries[i].find(MEMBERS[c]);
      if (it != entries[i].end()) {
        v = json_cell(*it);
      } else if (std::string_view(MEMBERS[c]) == "source") {
        v = written_value(vt, "changelog_source", "User");
      }
      // Every cell is sanitized, whether its value came from the JSON or from the default.
      ws.value(row, static_cast<int>(c) + 1, sanitize_cell_value(std::move(v)), st.data_border);
    }
  }
}

void write_sod_criteria_sheet(lxw_worksheet* sheet, const ExcelStyles& st,
                              const std::filesystem::path& guidelines_path, const Translator& tr,
                              const ValueTranslator& vt) {
  // The file is read before the sheet is touched. A missing file still yields the three titled
  // tables, each with a header row and no entries.
  const std::optional<ordered_json> entries =
      read_object_array(guidelines_path, "Rating guideline file");
  SheetWriter ws(sheet);
  print_one_page_wide(sheet);
  ws.width(1, 1, 8);
  ws.width(2, 2, 55);
  ws.width(3, 3, 45);
  ws.text(1, 1, tr("excel.title.sod_criteria"), st.title);
  ws.text(2, 1, tr("excel.sod.reference_note"), st.note);

  // Each context block is a title row, a header row, its entries and one blank row. With no
  // entries, Severity takes rows 4 and 5 and Occurrence starts at row 7.
  int row = 4;
  for (const char* context : {"Severity", "Occurrence", "Detection"}) {
    ws.text(row++, 1,
            replace_all(tr("excel.sod.rating_scale"), "{context}",
                        written_value(vt, "rating_context", context)),
            st.section);
    ws.text(row, 1, tr("excel.sod.col_rating"), st.table_header);
    ws.text(row, 2, tr("excel.sod.col_description_en"), st.table_header);
    ws.text(row, 3, tr("excel.sod.col_description_ja"), st.table_header);
    ++row;
    std::vector<const ordered_json*> matching;
    if (entries) {
      for (const ordered_json& e : *entries) {
        auto c = e.find("context");
        // An entry belongs to a table only when its "context" is a string exactly equal to the
        // English context name. Entries with any other context are never shown.
        if (c != e.end() && c->is_string() && c->get<std::string>() == context) {
          matching.push_back(&e);
        }
      }
    }
    // A missing or non-numeric rating counts as 0 for ordering.
    auto rating_of = [](const ordered_json* e) {
      auto r = e->find("rating");
      return (r != e->end() && r->is_number()) ? r->get<double>() : 0.0;
    };
    // Descending by rating, so ratings 1, 10, 5 are shown as 10, 5, 1. stable_sort keeps the file
    // order among equal ratings.
    std::stable_sort(matching.begin(), matching.end(),
                     [&](const auto* a, const auto* b) { return rating_of(a) > rating_of(b); });
    for (const ordered_json* e : matching) {
      auto cell = [&](const char* member) {
        auto it = e->find(member);
        // A member the entry lacks gives an empty cell.
        return it == e->end() ? CellValue{} : json_cell(*it);
      };
      ws.value(row, 1, cell("rating"), st.data_border_center);
      ws.value(row, 2, cell("description_en"), st.data_border_wrap);
      ws.value(row, 3, cell("description_ja"), st.data_border_wrap);
      ++row;
    }
    ++row;
  }
}

void write_ap_matrix_sheet(lxw_worksheet* sheet, const ExcelStyles& st,
                           const std::filesystem::path& ap_table_path, const Translator& tr) {
  const std::optional<ordered_json> entries = read_object_array(ap_table_path, "AP table file");
  // (S, O, D) -> letter; only whole ratings can ever match a cell.
  std::map<std::tuple<int, int, int>, std::string> lookup;
  if (entries) {
    for (std::size_t i = 0; i < entries->size(); ++i) {
      const ordered_json& e = (*entries)[i];
      for (const char* member : {"severity", "occurrence", "detection", "action_priority"}) {
        // All four members are required of every entry, even one that is skipped below for a
        // non-whole rating.
        if (!e.contains(member)) {
          throw ProcessingError("AP table entry " + std::to_string(i) + " lacks '" + member +
                                "': " + ap_table_path.string());
        }
      }
      std::array<int, 3> sod{};
      bool whole = true;
      const std::array<const char*, 3> keys = {"severity", "occurrence", "detection"};
      for (std::size_t k = 0; k < keys.size(); ++k) {
        const ordered_json& v = e.at(keys[k]);
        if (!v.is_number()) {
          whole = false;
          break;
        }
        const double d = v.get<double>();
        // A rating that is not whole or lies outside 1 to 10, such as 3.5 or 11, makes the whole
        // entry skipped without an error.
        if (d != static_cast<double>(static_cast<int>(d)) || d < 1 || d > 10) {
          whole = false;
          break;
        }
        sod[k] = static_cast<int>(d);
      }
      if (!whole) continue;
      const ordered_json& ap = e.at("action_priority");
      // When two entries share a triple, the later one overwrites the earlier. A non-string
      // priority is stored as its JSON text, so the number 2 becomes "2".
      lookup[{sod[0], sod[1], sod[2]}] =
          ap.is_string() ? ap.get<std::string>()
                         : ap.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    }
  }

  SheetWriter ws(sheet);
  print_one_page_wide(sheet);
  ws.width(1, 1, 12);
  // Columns B to K are occurrence 1 to 10.
  ws.width(2, 11, 5);
  ws.text(1, 1, tr("excel.title.ap_matrix"), st.title);
  ws.text(2, 1, tr("excel.ap.reference_note"), st.note);
  const std::string detection_label = tr("excel.ap.detection_label");
  const std::string so_header = tr("excel.ap.so_header");
  for (int d = 1; d <= 10; ++d) {
    // Each detection value takes a 13-row block: the title, the occurrence header, severity rows 1
    // to 10 and one blank row. So D = 1 uses rows 4 to 15 and D = 2 starts on row 17.
    const int top = 4 + 13 * (d - 1);
    ws.text(top, 1, replace_all(detection_label, "{value}", std::to_string(d)), st.section);
    ws.text(top + 1, 1, so_header, st.table_header);
    for (int o = 1; o <= 10; ++o) ws.number(top + 1, 1 + o, o, st.table_header_center);
    for (int s = 1; s <= 10; ++s) {
      const int row = top + 1 + s;
      ws.number(row, 1, s, st.table_header_center);
      for (int o = 1; o <= 10; ++o) {
        auto it = lookup.find({s, o, d});
        // A triple absent from the table shows "?".
        const std::string letter = it == lookup.end() ? "?" : it->second;
        // Only the exact letters "H", "M" and "L" get their colored formats; any other text, "?"
        // included, uses the plain cell format.
        lxw_format* f = letter == "H"   ? st.ap_cell_high
                        : letter == "M" ? st.ap_cell_medium
                        : letter == "L" ? st.ap_cell_low
                                        : st.ap_cell;
        ws.text(row, 1 + o, letter, f);
      }
    }
  }
}

}  // namespace ondrava
