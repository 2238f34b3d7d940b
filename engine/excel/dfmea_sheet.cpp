#include "engine/excel/dfmea_sheet.h"

#include <algorithm>
#include <cmath>

#include "engine/excel/sheet_writer.h"
#include "engine/text.h"

namespace ondrava {

namespace {

CellValue text_of(const std::string& s) {
  return s;
}
CellValue int_of(int v) {
  return static_cast<std::int64_t>(v);
}
CellValue opt_int(const std::optional<int>& v) {
  return v ? CellValue(static_cast<std::int64_t>(*v)) : CellValue(std::string());
}
CellValue opt_text(const std::optional<std::string>& v) {
  return v ? *v : std::string();
}

}  // namespace

// clang-format off
constexpr std::array<ColumnDef, 35> COLUMNS = {{
  {"Higher Level Element", "higher_level_element", "step2", 20, false, "excel.column.higher_level_element", [](const DFMEARow& r) { return text_of(r.higher_level_element); }},
  {"Focus Element", "focus_element", "step2", 22, false, "excel.column.focus_element", [](const DFMEARow& r) { return text_of(r.focus_element); }},
  {"Lower Level / Characteristic", "lower_level_element", "step2", 20, false, "excel.column.lower_level_characteristic", [](const DFMEARow& r) { return text_of(r.lower_level_element); }},
  {"Component Role", "component_role", "step2", 14, false, "excel.column.component_role", [](const DFMEARow& r) { return text_of(r.component_role); }},
  {"Function of Higher Level", "function_higher", "step3", 22, false, "excel.column.function_higher", [](const DFMEARow& r) { return text_of(r.function_higher); }},
  {"Function of Focus Element", "function_focus", "step3", 22, false, "excel.column.function_focus", [](const DFMEARow& r) { return text_of(r.function_focus); }},
  {"Function of Lower Level", "function_lower", "step3", 22, false, "excel.column.function_lower", [](const DFMEARow& r) { return text_of(r.function_lower); }},
  {"Local Effect", "failure_effect_local", "step4", 22, false, "excel.column.local_effect", [](const DFMEARow& r) { return text_of(r.failure_effect_local); }},
  {"Next Higher Level Effect", "failure_effect_next_higher", "step4", 24, false, "excel.column.next_higher_effect", [](const DFMEARow& r) { return text_of(r.failure_effect_next_higher); }},
  {"End Effect", "failure_effect_end", "step4", 24, false, "excel.column.end_effect", [](const DFMEARow& r) { return text_of(r.failure_effect_end); }},
  {"Failure Mode (FM)", "failure_mode", "step4", 20, false, "excel.column.failure_mode_fm", [](const DFMEARow& r) { return text_of(r.failure_mode); }},
  {"Failure Cause (FC)", "failure_cause", "step4", 22, false, "excel.column.failure_cause_fc", [](const DFMEARow& r) { return text_of(r.failure_cause); }},
  {"Prevention Control (PC)", "prevention_control", "step5", 26, false, "excel.column.prevention_control", [](const DFMEARow& r) { return text_of(r.prevention_control); }},
  {"Detection Control (DC)", "detection_control", "step5", 26, false, "excel.column.detection_control", [](const DFMEARow& r) { return text_of(r.detection_control); }},
  {"S", "severity", "step5", 4, false, "excel.column.severity", [](const DFMEARow& r) { return int_of(r.severity); }},
  {"S Rating Why", "severity_why", "step5", 24, false, "excel.column.severity_why", [](const DFMEARow& r) { return text_of(r.severity_why); }},
  {"O", "occurrence", "step5", 4, false, "excel.column.occurrence", [](const DFMEARow& r) { return int_of(r.occurrence); }},
  {"O Rating Why", "occurrence_why", "step5", 24, false, "excel.column.occurrence_why", [](const DFMEARow& r) { return text_of(r.occurrence_why); }},
  {"D", "detection", "step5", 4, false, "excel.column.detection", [](const DFMEARow& r) { return int_of(r.detection); }},
  {"D Rating Why", "detection_why", "step5", 24, false, "excel.column.detection_why", [](const DFMEARow& r) { return text_of(r.detection_why); }},
  {"AP", "action_priority", "step5", 5, false, "excel.column.action_priority", [](const DFMEARow& r) { return text_of(r.action_priority); }},
  {"Recommended Action", "recommended_action", "step6", 28, false, "excel.column.recommended_action", [](const DFMEARow& r) { return text_of(r.recommended_action); }},
  {"Responsible Person", "responsible_person", "step6", 14, true, "excel.column.responsible_person", [](const DFMEARow& r) { return text_of(r.responsible_person); }},
  {"Target Date", "target_date", "step6", 12, true, "excel.column.target_date", [](const DFMEARow& r) { return text_of(r.target_date); }},
  {"Status", "status", "step6", 10, true, "excel.column.status", [](const DFMEARow& r) { return text_of(r.status); }},
  {"Action Taken", "action_taken", "step6", 24, true, "excel.column.action_taken", [](const DFMEARow& r) { return text_of(r.action_taken); }},
  {"Revised S", "revised_severity", "step6", 5, true, "excel.column.revised_s", [](const DFMEARow& r) { return opt_int(r.revised_severity); }},
  {"Revised O", "revised_occurrence", "step6", 5, true, "excel.column.revised_o", [](const DFMEARow& r) { return opt_int(r.revised_occurrence); }},
  {"Revised D", "revised_detection", "step6", 5, true, "excel.column.revised_d", [](const DFMEARow& r) { return opt_int(r.revised_detection); }},
  {"Revised AP", "revised_ap", "step6", 6, true, "excel.column.revised_ap", [](const DFMEARow& r) { return opt_text(r.revised_ap); }},
  {"Evidence Source", "evidence_source", "meta", 12, false, "excel.column.evidence_source", [](const DFMEARow& r) { return text_of(r.evidence_source); }},
  {"Confidence", "confidence", "meta", 10, false, "excel.column.confidence", [](const DFMEARow& r) { return text_of(r.confidence); }},
  {"Safety / Regulatory", "safety_relevance", "meta", 14, false, "excel.column.safety_regulatory", [](const DFMEARow& r) { return text_of(r.safety_relevance); }},
  {"Special Char. (SC/CC)", "special_characteristics", "meta", 14, false, "excel.column.special_char", [](const DFMEARow& r) { return text_of(r.special_characteristics); }},
  {"Review Status", "review_status", "meta", 12, true, "excel.column.review_status", [](const DFMEARow& r) { return text_of(r.review_status); }},
}};

constexpr std::array<HeaderFieldSpec, 17> HEADER_FIELDS = {{
  {"Company Name", "company_name", &DFMEAHeader::company_name},
  {"Design Location", "design_location", &DFMEAHeader::design_location},
  {"Customer Name", "customer_name", &DFMEAHeader::customer_name},
  {"Product / Part Name", "product_name", &DFMEAHeader::product_name},
  {"Model Year / Program", "model_year", &DFMEAHeader::model_year},
  {"FMEA ID Number", "fmea_id", &DFMEAHeader::fmea_id},
  {"Design Responsibility", "design_responsibility", &DFMEAHeader::design_responsibility},
  {"FMEA Start Date", "start_date", &DFMEAHeader::start_date},
  {"FMEA Revision Date", "revision_date", &DFMEAHeader::revision_date},
  {"Confidentiality Level", "confidentiality", &DFMEAHeader::confidentiality},
  {"Analysis Scope", "analysis_scope", &DFMEAHeader::analysis_scope},
  {"Assumptions", "assumptions", &DFMEAHeader::assumptions},
  {"Target Lifecycle Phase", "lifecycle_phase", &DFMEAHeader::lifecycle_phase},
  {"Team Members / Reviewers", "team_members", &DFMEAHeader::team_members},
  {"Revision History", "revision_history", &DFMEAHeader::revision_history},
  {"Open Issues", "open_issues", &DFMEAHeader::open_issues},
  {"Related Documents", "related_documents", &DFMEAHeader::related_documents},
}};
// clang-format on

double written_width(const ColumnDef& column) {
  return std::clamp(static_cast<double>(column.width), MIN_COLUMN_WIDTH, MAX_COLUMN_WIDTH);
}

int column_of_field(std::string_view field) {
  for (std::size_t i = 0; i < COLUMNS.size(); ++i) {
    if (COLUMNS[i].field == field) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::string page_header_left(const DFMEAHeader& header) {
  const std::string product = header.product_name.empty() ? "DFMEA" : header.product_name;
  return "FMEA ID: " + header.fmea_id + "  |  " + product;
}

namespace {

constexpr int FIELDS_PER_COLUMN_GROUP = 9;
constexpr double LINE_POINTS = 12.0;  // one wrapped line of Calibri 9
constexpr double ROW_PADDING_POINTS = 3.0;
constexpr double MIN_ROW_POINTS = 15.0;
constexpr double MAX_ROW_POINTS = 409.0;  // the spreadsheet's row height limit
constexpr std::size_t MAX_HEADER_PART_CHARS = 80;
constexpr int A3_PAPER = 8;

// Rough display width of a code point in column-width units at Calibri 9:
// East Asian wide characters take about twice a Latin letter.
double char_units(char32_t cp) {
  const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                    (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                    (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                    (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
  return wide ? 1.65 : 0.85;
}

}  // namespace

int wrapped_lines(std::string_view text, double width) {
  const double usable = std::max(1.0, width - 1.0);
  int lines = 0;
  double run = 0;
  std::size_t i = 0;
  auto close_line = [&] {
    lines += std::max(1, static_cast<int>(std::ceil(run / usable)));
    run = 0;
  };
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      close_line();
      ++i;
      continue;
    }
    char32_t cp = c;
    std::size_t len = 1;
    if (c >= 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else if (c >= 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xC0) {
      len = 2;
      cp = c & 0x1F;
    }
    for (std::size_t k = 1; k < len && i + k < text.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    run += char_units(cp);
    i += len;
  }
  close_line();
  return lines;
}

double row_points(int lines) {
  return std::clamp(lines * LINE_POINTS + ROW_PADDING_POINTS, MIN_ROW_POINTS, MAX_ROW_POINTS);
}

namespace {

// Page header/footer text: "&" starts a control code there, so a literal one
// is doubled; overlong parts are cut so the whole stays within the 255
// characters spreadsheets accept.
std::string header_text(std::string_view text) {
  std::string cut(text);
  if (utf8_char_count(cut) > MAX_HEADER_PART_CHARS) {
    std::size_t chars = 0, i = 0;
    while (i < cut.size() && chars < MAX_HEADER_PART_CHARS) {
      ++i;
      while (i < cut.size() && (static_cast<unsigned char>(cut[i]) & 0xC0) == 0x80) ++i;
      ++chars;
    }
    cut.resize(i);
  }
  std::string out;
  for (char c : cut) {
    if (c == '&') out += '&';
    out += c;
  }
  return out;
}

// A text as a formula string constant.
std::string formula_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

void add_equal_rule(lxw_worksheet* sheet, int col, int first_row, int last_row,
                    const char* quoted_text, lxw_format* format) {
  lxw_conditional_format cf{};
  cf.type = LXW_CONDITIONAL_TYPE_CELL;
  cf.criteria = LXW_CONDITIONAL_CRITERIA_EQUAL_TO;
  cf.value_string = const_cast<char*>(quoted_text);
  cf.format = format;
  check_lxw(
      worksheet_conditional_format_range(sheet, first_row - 1, col - 1, last_row - 1, col - 1, &cf),
      "Cannot add conditional format");
}

}  // namespace

std::string written_value(const ValueTranslator& vt, std::string_view field,
                          std::string_view value) {
  if (!vt || value.empty()) return std::string(value);
  return vt(field, value);
}

void _write_main_sheet(lxw_workbook* workbook, lxw_worksheet* sheet, const ExcelStyles& styles,
                       const DFMEADocument& document, const Translator& tr,
                       const ValueTranslator& vt) {
  SheetWriter ws(sheet);
  const int ncols = static_cast<int>(COLUMNS.size());
  const int nrows = static_cast<int>(document.rows.size());
  const int last_row = DATA_START_ROW + nrows - 1;

  // Sheet-wide settings first: in constant-memory mode the filter must be
  // known before its first row is flushed.
  if (nrows > 0) {
    check_lxw(worksheet_autofilter(sheet, COLUMN_HEADER_ROW - 1, 0, last_row - 1, ncols - 1),
              "Cannot set auto filter");
  }
  for (int c = 1; c <= ncols; ++c) ws.width(c, c, written_width(COLUMNS[c - 1]));
  worksheet_freeze_panes(sheet, DATA_START_ROW - 1, 0);

  // 1. Title.
  ws.height(1, 24);
  ws.merge(1, 1, ncols, tr("excel.title.dfmea_main"), styles.main_title);

  // 2. Header block, row by row: fields 1-9 in A/B:C, fields 10-17 in E/F:G.
  for (int i = 0; i < FIELDS_PER_COLUMN_GROUP; ++i) {
    const int row = 2 + i;
    for (int group = 0; group < 2; ++group) {
      const std::size_t index = static_cast<std::size_t>(group * FIELDS_PER_COLUMN_GROUP + i);
      if (index >= HEADER_FIELDS.size()) continue;
      const HeaderFieldSpec& f = HEADER_FIELDS[index];
      const int label_col = 1 + group * 4;
      ws.text(row, label_col, tr("excel.header_field." + std::string(f.field)),
              styles.header_label);
      // The life-cycle phase is one of a few words (the default "Design"),
      // shown in the workbook's language; any other header text as given.
      const std::string& value = document.header.*f.member;
      ws.merge(row, label_col + 1, label_col + 2,
               sanitize_cell_value(f.field == std::string_view("lifecycle_phase")
                                       ? written_value(vt, "lifecycle_phase", value)
                                       : value),
               styles.header_value);
    }
  }

  // 3. Step bands over each group's span of columns.
  for (const StepGroupSpec& g : STEP_GROUPS) {
    int first = 0, last = 0;
    for (int c = 1; c <= ncols; ++c) {
      if (COLUMNS[c - 1].group != g.name) continue;
      if (first == 0) first = c;
      last = c;
    }
    if (first == 0) continue;
    if (first == last) {
      ws.text(STEP_HEADER_ROW, first, tr(g.band_key), styles.step_band);
    } else {
      ws.merge(STEP_HEADER_ROW, first, last, tr(g.band_key), styles.step_band);
    }
  }

  // 4. Column headers, filled with their group's colour.
  std::vector<std::string> headers;
  int header_lines = 1;
  for (const ColumnDef& col : COLUMNS) {
    headers.push_back(col.key.empty() ? std::string(col.header) : tr(col.key));
    header_lines = std::max(header_lines, wrapped_lines(headers.back(), written_width(col)));
  }
  ws.height(COLUMN_HEADER_ROW, row_points(header_lines));
  std::array<lxw_format*, STEP_GROUPS.size()> group_formats{};
  for (std::size_t g = 0; g < STEP_GROUPS.size(); ++g) {
    group_formats[g] = make_format(workbook, {.bold = true,
                                              .fill = STEP_GROUPS[g].header_fill,
                                              .has_fill = true,
                                              .border = true,
                                              .wrap = true,
                                              .center = true,
                                              .vcenter = true});
  }
  for (int c = 1; c <= ncols; ++c) {
    lxw_format* f = nullptr;
    for (std::size_t g = 0; g < STEP_GROUPS.size(); ++g) {
      if (STEP_GROUPS[g].name == COLUMNS[c - 1].group) f = group_formats[g];
    }
    ws.text(COLUMN_HEADER_ROW, c, headers[c - 1], f);
  }

  // 5. Data rows.
  std::array<bool, 35> enumerated{};
  for (std::string_view field : ENUMERATED_FIELDS) enumerated[column_of_field(field) - 1] = true;
  std::array<CellValue, 35> values;
  for (int k = 0; k < nrows; ++k) {
    const DFMEARow& row = document.rows[k];
    const int sheet_row = DATA_START_ROW + k;
    int lines = 1;
    for (int c = 0; c < ncols; ++c) {
      values[c] = COLUMNS[c].value(row);
      if (enumerated[c]) {
        if (const auto* s = std::get_if<std::string>(&values[c])) {
          values[c] = written_value(vt, COLUMNS[c].field, *s);
        }
      }
      values[c] = sanitize_cell_value(std::move(values[c]));
      if (const auto* s = std::get_if<std::string>(&values[c])) {
        lines = std::max(lines, wrapped_lines(*s, written_width(COLUMNS[c])));
      }
    }
    ws.height(sheet_row, row_points(lines));
    for (int c = 0; c < ncols; ++c) {
      ws.value(sheet_row, c + 1, values[c],
               COLUMNS[c].editable ? styles.data_unlocked : styles.data_locked);
    }
  }

  // 6. Conditional formats over the data rows, located by field.
  if (nrows > 0) {
    const int ap = column_of_field("action_priority");
    add_equal_rule(sheet, ap, DATA_START_ROW, last_row, "\"H\"", styles.cf_ap_high);
    add_equal_rule(sheet, ap, DATA_START_ROW, last_row, "\"M\"", styles.cf_ap_medium);
    add_equal_rule(sheet, ap, DATA_START_ROW, last_row, "\"L\"", styles.cf_ap_low);
    const std::string low = formula_string(written_value(vt, "confidence", "L"));
    add_equal_rule(sheet, column_of_field("confidence"), DATA_START_ROW, last_row, low.c_str(),
                   styles.cf_low_confidence);
    const std::string unreviewed = formula_string(written_value(vt, "review_status", "Unreviewed"));
    add_equal_rule(sheet, column_of_field("review_status"), DATA_START_ROW, last_row,
                   unreviewed.c_str(), styles.cf_unreviewed);
    const int sev = column_of_field("severity");
    lxw_conditional_format cf{};
    cf.type = LXW_CONDITIONAL_TYPE_CELL;
    cf.criteria = LXW_CONDITIONAL_CRITERIA_GREATER_THAN_OR_EQUAL_TO;
    cf.value = 9;
    cf.format = styles.cf_high_severity;
    check_lxw(worksheet_conditional_format_range(sheet, DATA_START_ROW - 1, sev - 1, last_row - 1,
                                                 sev - 1, &cf),
              "Cannot add conditional format");
  }

  // 7. Print layout.
  worksheet_set_paper(sheet, A3_PAPER);
  worksheet_set_landscape(sheet);
  worksheet_fit_to_pages(sheet, 1, 0);
  const DFMEAHeader& h = document.header;
  const std::string page_header = "&L" + header_text(page_header_left(h)) + "&C" +
                                  header_text(h.company_name) + "&R" + header_text(h.revision_date);
  check_lxw(worksheet_set_header(sheet, page_header.c_str()), "Cannot set page header");
  const std::string page_footer = "&L" + header_text(h.confidentiality) + "&RPage &P of &N";
  check_lxw(worksheet_set_footer(sheet, page_footer.c_str()), "Cannot set page footer");
  check_lxw(worksheet_repeat_rows(sheet, STEP_HEADER_ROW - 1, COLUMN_HEADER_ROW - 1),
            "Cannot set print titles");

  // 8. Protection without a password; users may still filter, sort and
  // resize, which changes no content.
  lxw_protection protection{};
  protection.autofilter = 1;
  protection.sort = 1;
  protection.format_columns = 1;
  protection.format_rows = 1;
  worksheet_protect(sheet, nullptr, &protection);
}

}  // namespace ondrava
