#include "engine/lint/lint_reporter.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>

#include "engine/lint/lint_catalog.h"
#include "engine/lint/scorer.h"

namespace ondrava::lint {
namespace {

using Json = nlohmann::ordered_json;

std::string iso_utc(ReportClock::time_point t) {
  const auto secs = std::chrono::floor<std::chrono::seconds>(t);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(t - secs).count();
  std::time_t tt = ReportClock::to_time_t(secs);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out = buf;
  if (micros != 0) out += fmt::format(".{:06d}", micros);
  return out + "+00:00";
}

std::string local_minutes(ReportClock::time_point t) {
  std::time_t tt = ReportClock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

Json counts(const OrderedMap<std::string, int>& m) {
  Json j = Json::object();
  for (const auto& [k, v] : m) j[k] = v;
  return j;
}

std::string template_detected(const std::string& id) {
  return id == "aiag_vda" ? "aiag_vda_1st_ed" : id;
}

bool listed(const std::vector<std::string>& list, std::string_view v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

ReportForm report_form_of(const ParseResult& parsed, LintLanguage language) {
  ReportForm form;
  form.language = language;
  form.template_id = parsed.template_id;
  form.header_row = parsed.header_row;
  form.column_mapping = parsed.column_mapping;
  form.missing_columns = parsed.missing_columns;
  return form;
}

std::string generate_json_report(const std::vector<LintIssue>& issues, const LintSummary& summary,
                                 const std::string& input_file, const std::string& sheet_name,
                                 std::optional<ReportClock::time_point> now,
                                 const ReportForm& form) {
  Json doc;
  doc["version"] = "0.2";
  Json& meta = doc["metadata"];
  meta["tool"] = "tremos-kestrel";
  meta["input_file"] = input_file;
  meta["sheet_name"] = sheet_name;
  meta["total_rows"] = summary.total_rows;
  meta["analyzed_at"] = iso_utc(now.value_or(ReportClock::now()));
  meta["template_detected"] = template_detected(form.template_id);
  meta["language"] = std::string(code_of(form.language));
  if (form.header_row > 0) {
    meta["header_row"] = form.header_row;
    Json mapping = Json::object();
    for (const auto& [k, v] : form.column_mapping) mapping[k] = v;
    meta["column_mapping"] = std::move(mapping);
    meta["missing_columns"] = form.missing_columns;
  }
  Json& s = doc["summary"];
  s["quality_score"] = summary.quality_score;
  Json cats = Json::object();
  for (const auto& [k, v] : summary.category_scores) cats[k] = v;
  s["category_scores"] = std::move(cats);
  s["issue_counts"] = counts(summary.issue_counts_by_severity);
  s["issue_counts_by_rule"] = counts(summary.issue_counts_by_rule);
  s["categories_assessed"] =
      static_cast<int>(ALL_CATEGORIES.size() - summary.categories_not_assessed.size());
  s["categories_not_assessed"] = summary.categories_not_assessed;
  Json list = Json::array();
  for (const LintIssue& i : issues) {
    Json e;
    e["id"] = i.id;
    e["rule_id"] = i.rule_id;
    e["severity"] = std::string(to_string(i.severity));
    e["category"] = std::string(to_string(i.category));
    e["sheet_name"] = i.sheet_name;
    e["row_index"] = i.row_index;
    e["field_name"] = i.field_name;
    e["message"] = i.message;
    e["evidence"] = i.evidence;
    e["suggestion"] = i.suggestion;
    list.push_back(std::move(e));
  }
  doc["issues"] = std::move(list);
  return doc.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string generate_markdown_report(const LintCatalog& catalog,
                                     const std::vector<LintIssue>& issues,
                                     const LintSummary& summary, const std::string& input_file,
                                     const std::string& sheet_name,
                                     std::optional<ReportClock::time_point> now,
                                     const ReportForm& form) {
  const LintLanguage lang = form.language;
  auto text = [&catalog, lang](const char* key) -> const std::string& {
    return catalog.text(lang, key);
  };
  auto value = [&catalog, lang](const char* key, const auto& v) {
    return catalog.format(lang, key, fmt::arg("value", v));
  };
  std::vector<std::string> lines;
  auto add = [&lines](std::string line) { lines.push_back(std::move(line)); };

  add(text("md.title"));
  add("");
  add(value("md.input_file", input_file));
  add(value("md.sheet", sheet_name));
  add(value("md.rows", summary.total_rows));
  add(value("md.analysed_at", local_minutes(now.value_or(ReportClock::now()))));
  if (form.header_row > 0) {
    int mapped = 0;
    for (const auto& [k, v] : form.column_mapping) mapped += k == "rpn" ? 0 : 1;
    add(catalog.format(lang, "md.form",
                       fmt::arg("template", catalog.text(lang, "template." + form.template_id)),
                       fmt::arg("row", form.header_row), fmt::arg("mapped", mapped)));
    if (!form.missing_columns.empty()) {
      std::string missing;
      for (const std::string& m : form.missing_columns)
        missing += (missing.empty() ? "" : ", ") + m;
      add(value("md.missing", missing));
    }
  }
  add("");

  add(text("md.score_heading"));
  add("");
  add(catalog.format(lang, "md.total_score",
                     fmt::arg("score", fmt::format("{:.1f}", summary.quality_score)),
                     fmt::arg("grade", grade_for(catalog, summary.quality_score, lang))));
  add("");
  if (!summary.categories_not_assessed.empty()) {
    std::string names;
    for (const std::string& c : summary.categories_not_assessed) {
      names += (names.empty() ? "" : ", ") + catalog.text(lang, "category." + c);
    }
    add(catalog.format(
        lang, "md.score_basis",
        fmt::arg("assessed", ALL_CATEGORIES.size() - summary.categories_not_assessed.size()),
        fmt::arg("list", names)));
    add("");
  }
  add(text("md.category_table"));
  add("|---------|--------|");
  for (ScoreCategory c : ALL_CATEGORIES) {
    const std::string key(to_string(c));
    const std::string label = catalog.text(lang, "category." + key);
    if (listed(summary.categories_not_assessed, key)) {
      add(fmt::format("| {} | {} |", label, text("category.not_assessed")));
    } else {
      add(fmt::format("| {} | {:.1f} |", label, summary.category_scores.get(key, 100.0)));
    }
  }
  add("");

  const int critical = summary.issue_counts_by_severity.get("critical", 0);
  const int warning = summary.issue_counts_by_severity.get("warning", 0);
  const int info = summary.issue_counts_by_severity.get("info", 0);
  add(text("md.summary"));
  add("");
  add(catalog.format(lang, "md.count.critical", fmt::arg("n", critical)));
  add(catalog.format(lang, "md.count.warning", fmt::arg("n", warning)));
  add(catalog.format(lang, "md.count.info", fmt::arg("n", info)));
  add(catalog.format(lang, "md.count.total", fmt::arg("n", issues.size())));
  add("");

  auto of = [&issues](Severity s) {
    std::vector<const LintIssue*> v;
    for (const LintIssue& i : issues) {
      if (i.severity == s) v.push_back(&i);
    }
    return v;
  };
  if (auto crit = of(Severity::CRITICAL); !crit.empty()) {
    add(text("md.critical"));
    add("");
    for (const LintIssue* i : crit) {
      add("### [" + i->rule_id + "] " + i->message);
      add("");
      if (!i->evidence.empty()) add(value("md.evidence", i->evidence));
      if (!i->suggestion.empty()) add(value("md.suggestion", i->suggestion));
      add("");
    }
  }
  if (auto warn = of(Severity::WARNING); !warn.empty()) {
    add(text("md.warning"));
    add("");
    add(text("md.warning_table"));
    add("|---|--------|-----|-----------|-----------|");
    for (const LintIssue* i : warn) {
      const std::string row = i->row_index == 0 ? "-" : std::to_string(i->row_index);
      add("| " + i->id + " | " + i->rule_id + " | " + row + " | " +
          catalog.field_name(lang, i->field_name) + " | " + i->message + " |");
    }
    add("");
  }
  if (auto inf = of(Severity::INFO); !inf.empty()) {
    add(text("md.info"));
    add("");
    for (const LintIssue* i : inf) add("- **[" + i->rule_id + "]** " + i->message);
    add("");
  }

  add(text("md.by_rule"));
  add("");
  add(text("md.by_rule_table"));
  add("|---------|------|");
  std::vector<std::pair<std::string, int>> by_rule(summary.issue_counts_by_rule.begin(),
                                                   summary.issue_counts_by_rule.end());
  std::stable_sort(by_rule.begin(), by_rule.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [rule, n] : by_rule) add(fmt::format("| {} | {} |", rule, n));
  add("");

  add("---");
  add("");
  add(catalog.format(lang, "md.generated_by", fmt::arg("version", LINTER_VERSION)));
  add(text("md.disclaimer"));

  std::string out;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k) out.push_back('\n');
    out += lines[k];
  }
  return out;
}

}  // namespace ondrava::lint
