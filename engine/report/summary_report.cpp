#include "engine/report/summary_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <vector>

#include "engine/exceptions.h"
#include "engine/i18n/dictionary.h"
#include "engine/i18n/terminology.h"
#include "engine/ordered_map.h"
#include "engine/text.h"

namespace ondrava {

namespace {

constexpr std::size_t ACTION_CHARS = 60;
constexpr std::size_t TOP_FAILURE_MODES = 10;

std::string local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// The first n code points of a UTF-8 text and whether anything was cut.
std::pair<std::string, bool> first_chars(const std::string& s, std::size_t n) {
  std::size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    ++count;
  }
  return {s.substr(0, i), i < s.size()};
}

// Counts by first appearance, then most frequent first; a stable sort keeps
// the first-appearance order among equal counts.
std::vector<std::pair<std::string, int>> ranked_counts(const std::vector<DFMEARow>& rows,
                                                       std::string DFMEARow::*member) {
  OrderedMap<std::string, int> counts;
  for (const DFMEARow& r : rows) ++counts[r.*member];
  std::vector<std::pair<std::string, int>> out(counts.begin(), counts.end());
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return out;
}

std::string percent(int count, int total) {
  const int divisor = total == 0 ? 1 : total;
  return fmt::format("{:.1f}", static_cast<double>(count) / divisor * 100.0);
}

}  // namespace

std::string markdown_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      out += ' ';  // a line break would end the table row or start a line of its own
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '|') {
      out += "\\|";
    } else {
      out += c;
    }
  }
  return out;
}

std::string generate_summary_report(const DFMEADocument& doc, const std::string& today,
                                    const RunTexts& texts, Locale locale) {
  const DFMEAStatistics& s = doc.statistics;
  const DFMEAHeader& h = doc.header;
  const Dictionary* dictionary = &texts.dictionary;
  const Terminology* terms = &texts.terminology;
  auto tr = [&](std::string_view key) {
    return dictionary->translate("report." + std::string(key), locale);
  };
  auto fill = [&](std::string_view key,
                  std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    return fill_placeholders(tr(key), values);
  };
  auto row = [](std::string_view label, std::string_view value) {
    return fmt::format("| {} | {} |", label, value);
  };
  auto count = [](int n) { return std::to_string(n); };
  std::vector<std::string> sections;

  {
    std::vector<std::string> l = {"# " + tr("title"), "", row(tr("col_field"), tr("col_value")),
                                  "|-------|-------|"};
    l.push_back(row(tr("product"), h.product_name.empty() ? tr("product_default")
                                                          : markdown_text(h.product_name)));
    l.push_back(
        row(tr("fmea_id"), h.fmea_id.empty() ? tr("not_available") : markdown_text(h.fmea_id)));
    if (!h.company_name.empty()) l.push_back(row(tr("company"), markdown_text(h.company_name)));
    l.push_back(row(tr("date"), h.revision_date.empty() ? today : markdown_text(h.revision_date)));
    l.push_back(row(
        tr("environment"),
        markdown_text(terms->value("environmental_profile", doc.environmental_profile, locale))));
    l.push_back(row(tr("total_rows"), count(s.total_rows)));
    sections.push_back(join(l, "\n"));
  }
  {
    std::vector<std::string> l = {
        "## " + tr("executive_summary"),
        "",
        fill("covers",
             {{"components", count(s.total_components)}, {"modes", count(s.total_failure_modes)}}),
        "",
        "- " + fill("ap_high_line", {{"count", count(s.ap_high_count)}}),
        "- " + fill("ap_medium_line", {{"count", count(s.ap_medium_count)}}),
        "- " + fill("ap_low_line", {{"count", count(s.ap_low_count)}})};
    if (s.confidence_low_count > 0) {
      l.push_back("- " + fill("low_confidence_line", {{"count", count(s.confidence_low_count)}}));
    }
    sections.push_back(join(l, "\n"));
  }
  {
    std::vector<std::string> l = {
        "## " + tr("ap_distribution"), "",
        fmt::format("| {} | {} | {} |", tr("col_ap_level"), tr("col_count"), tr("col_percentage")),
        "|----------|-------|------------|"};
    l.push_back(fmt::format("| **{}** | {} | {}% |", tr("ap_high"), s.ap_high_count,
                            percent(s.ap_high_count, s.total_rows)));
    l.push_back(fmt::format("| **{}** | {} | {}% |", tr("ap_medium"), s.ap_medium_count,
                            percent(s.ap_medium_count, s.total_rows)));
    l.push_back(fmt::format("| **{}** | {} | {}% |", tr("ap_low"), s.ap_low_count,
                            percent(s.ap_low_count, s.total_rows)));
    l.push_back(fmt::format("| **{}** | {} | 100% |", tr("total"), s.total_rows));
    sections.push_back(join(l, "\n"));
  }
  {
    std::vector<std::string> l = {"## " + tr("high_risk_items"), ""};
    std::vector<const DFMEARow*> high;
    for (const DFMEARow& r : doc.rows) {
      if (r.action_priority == "H") high.push_back(&r);
    }
    if (high.empty()) {
      l.push_back(tr("no_high_risk"));
    } else {
      l.push_back(fmt::format("| # | {} | {} | S | O | D | {} |", tr("col_component"),
                              tr("col_failure_mode"), tr("col_recommended_action")));
      l.push_back("|---|-----------|-------------|---|---|---|--------------------|");
      int n = 0;
      for (const DFMEARow* r : high) {
        auto [action, cut] = first_chars(r->recommended_action, ACTION_CHARS);
        if (cut) action += "...";
        l.push_back(fmt::format("| {} | {} | {} | {} | {} | {} | {} |", ++n,
                                markdown_text(r->focus_element), markdown_text(r->failure_mode),
                                r->severity, r->occurrence, r->detection, markdown_text(action)));
      }
    }
    sections.push_back(join(l, "\n"));
  }
  {
    std::vector<std::string> l = {"## " + tr("failure_mode_distribution"), "",
                                  "### " + tr("by_component_role"),        "",
                                  row(tr("col_role"), tr("col_count")),    "|------|-------|"};
    for (const auto& [role, n] : ranked_counts(doc.rows, &DFMEARow::component_role)) {
      l.push_back(row(markdown_text(terms->value("component_role", role, locale)), count(n)));
    }
    l.insert(l.end(), {"", "### " + tr("top_failure_modes"), "",
                       row(tr("col_failure_mode"), tr("col_count")), "|-------------|-------|"});
    const auto modes = ranked_counts(doc.rows, &DFMEARow::failure_mode);
    for (std::size_t i = 0; i < modes.size() && i < TOP_FAILURE_MODES; ++i) {
      l.push_back(row(markdown_text(modes[i].first), count(modes[i].second)));
    }
    sections.push_back(join(l, "\n"));
  }
  {
    std::vector<std::string> l = {"## " + tr("expert_review"), ""};
    std::vector<const DFMEARow*> low;
    for (const DFMEARow& r : doc.rows) {
      if (r.confidence == "L") low.push_back(&r);
    }
    if (low.empty()) {
      l.push_back(tr("no_low_confidence"));
    } else {
      l.push_back(tr("low_confidence_intro"));
      l.push_back("");
      l.push_back(fmt::format("| {} | {} | S | O | D | AP | {} |", tr("col_component"),
                              tr("col_failure_mode"), tr("col_reason")));
      l.push_back("|-----------|-------------|---|---|---|----|---------|");
      const std::string reason = tr("low_confidence_reason");
      for (const DFMEARow* r : low) {
        l.push_back(fmt::format("| {} | {} | {} | {} | {} | {} | {} |",
                                markdown_text(r->focus_element), markdown_text(r->failure_mode),
                                r->severity, r->occurrence, r->detection, r->action_priority,
                                reason));
      }
    }
    sections.push_back(join(l, "\n"));
  }
  {
    std::vector<std::string> l = {
        "## " + tr("analysis_coverage"), "",
        "- " + fill("components_analyzed", {{"count", count(s.total_components)}}),
        "- " + fill("failure_modes_identified", {{"count", count(s.total_failure_modes)}}),
        "- " + fill("environmental_profile",
                    {{"profile", markdown_text(terms->value("environmental_profile",
                                                            doc.environmental_profile, locale))}})};
    if (!doc.part_groups.empty()) {
      l.insert(l.end(), {"", "### " + tr("identical_parts"), "",
                         "| " + tr("col_parts") + " | " + tr("col_count") + " | " +
                             tr("col_rows_shared") + " |",
                         "|-------|-------|-------------|"});
      for (const PartGroup& group : doc.part_groups) {
        l.push_back(fmt::format("| {} | {} | {} |", markdown_text(group.label),
                                group.references.size(), group.rows));
      }
    }
    if (!s.evidence_sources.empty()) {
      l.insert(l.end(), {"", "### " + tr("evidence_sources"), "",
                         row(tr("col_source"), tr("col_count")), "|--------|-------|"});
      std::map<std::string, int> sorted(s.evidence_sources.begin(), s.evidence_sources.end());
      for (const auto& [source, n] : sorted) {
        l.push_back(row(markdown_text(terms->value("evidence_source", source, locale)), count(n)));
      }
    }
    sections.push_back(join(l, "\n"));
  }
  sections.push_back(join({"---", "", "*" + tr("disclaimer") + "*", "",
                           "*" + fill("generated_by", {{"date", today}}) + "*"},
                          "\n"));
  return join(sections, "\n\n");
}

std::string generate_summary_report(const DFMEADocument& document, const RunTexts& texts,
                                    Locale locale) {
  return generate_summary_report(document, local_today(), texts, locale);
}

StagedFile stage_summary_report(const DFMEADocument& document, const std::filesystem::path& path,
                                const RunTexts& texts, Locale locale) {
  const std::string text = generate_summary_report(document, texts, locale);
  StagedFile staged(path);
  std::ofstream out(staged.temp_path(), std::ios::binary | std::ios::trunc);
  if (!out) {
    throw OutputError("Cannot write summary report: " + path.string() + ": " +
                      std::strerror(errno));
  }
  out << text;
  out.close();
  if (!out) throw OutputError("Cannot write summary report: " + path.string());
  return staged;
}

std::filesystem::path write_summary_report(const DFMEADocument& document,
                                           const std::filesystem::path& path, const RunTexts& texts,
                                           Locale locale) {
  StagedFile staged = stage_summary_report(document, path, texts, locale);
  staged.commit();
  return path;
}

}  // namespace ondrava
