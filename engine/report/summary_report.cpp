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

std::string generate_summary_report(const DFMEADocument& doc, const std::string& today) {
  const DFMEAStatistics& s = doc.statistics;
  const DFMEAHeader& h = doc.header;
  std::vector<std::string> sections;

  {
    std::vector<std::string> l = {"# DFMEA Summary Report", "", "| Field | Value |",
                                  "|-------|-------|"};
    l.push_back(fmt::format("| Product | {} |", h.product_name.empty()
                                                    ? "Circuit DFMEA"
                                                    : markdown_text(h.product_name)));
    l.push_back(
        fmt::format("| FMEA ID | {} |", h.fmea_id.empty() ? "N/A" : markdown_text(h.fmea_id)));
    if (!h.company_name.empty())
      l.push_back(fmt::format("| Company | {} |", markdown_text(h.company_name)));
    l.push_back(fmt::format("| Date | {} |",
                            h.revision_date.empty() ? today : markdown_text(h.revision_date)));
    l.push_back(fmt::format("| Environment | {} |", markdown_text(doc.environmental_profile)));
    l.push_back(fmt::format("| Total DFMEA Rows | {} |", s.total_rows));
    sections.push_back(join(l, "\n"));
  }
  {
    std::vector<std::string> l = {
        "## Executive Summary",
        "",
        fmt::format("This DFMEA analysis covers **{} components** with **{} failure modes** "
                    "identified.",
                    s.total_components, s.total_failure_modes),
        "",
        fmt::format("- **{}** items require immediate action (AP=H)", s.ap_high_count),
        fmt::format("- **{}** items should be addressed (AP=M)", s.ap_medium_count),
        fmt::format("- **{}** items are acceptable risk (AP=L)", s.ap_low_count)};
    if (s.confidence_low_count > 0) {
      l.push_back(
          fmt::format("- **{}** items have low confidence estimates requiring expert review",
                      s.confidence_low_count));
    }
    sections.push_back(join(l, "\n"));
  }
  {
    std::vector<std::string> l = {"## Action Priority Distribution", "",
                                  "| AP Level | Count | Percentage |",
                                  "|----------|-------|------------|"};
    l.push_back(fmt::format("| **H (High)** | {} | {}% |", s.ap_high_count,
                            percent(s.ap_high_count, s.total_rows)));
    l.push_back(fmt::format("| **M (Medium)** | {} | {}% |", s.ap_medium_count,
                            percent(s.ap_medium_count, s.total_rows)));
    l.push_back(fmt::format("| **L (Low)** | {} | {}% |", s.ap_low_count,
                            percent(s.ap_low_count, s.total_rows)));
    l.push_back(fmt::format("| **Total** | {} | 100% |", s.total_rows));
    sections.push_back(join(l, "\n"));
  }
  {
    std::vector<std::string> l = {"## High Risk Items (AP=H)", ""};
    std::vector<const DFMEARow*> high;
    for (const DFMEARow& r : doc.rows) {
      if (r.action_priority == "H") high.push_back(&r);
    }
    if (high.empty()) {
      l.push_back("No high-risk items identified.");
    } else {
      l.push_back("| # | Component | Failure Mode | S | O | D | Recommended Action |");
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
    std::vector<std::string> l = {"## Failure Mode Distribution",
                                  "",
                                  "### By Component Role",
                                  "",
                                  "| Role | Count |",
                                  "|------|-------|"};
    for (const auto& [role, count] : ranked_counts(doc.rows, &DFMEARow::component_role)) {
      l.push_back(fmt::format("| {} | {} |", markdown_text(role), count));
    }
    l.insert(l.end(), {"", "### Top Failure Modes", "", "| Failure Mode | Count |",
                       "|-------------|-------|"});
    const auto modes = ranked_counts(doc.rows, &DFMEARow::failure_mode);
    for (std::size_t i = 0; i < modes.size() && i < TOP_FAILURE_MODES; ++i) {
      l.push_back(fmt::format("| {} | {} |", markdown_text(modes[i].first), modes[i].second));
    }
    sections.push_back(join(l, "\n"));
  }
  {
    std::vector<std::string> l = {"## Items Requiring Expert Review (Low Confidence)", ""};
    std::vector<const DFMEARow*> low;
    for (const DFMEARow& r : doc.rows) {
      if (r.confidence == "L") low.push_back(&r);
    }
    if (low.empty()) {
      l.push_back("No low-confidence items. All estimates have medium or high confidence.");
    } else {
      l.push_back(
          "The following items have low confidence estimates and should be reviewed by domain "
          "experts:");
      l.push_back("");
      l.push_back("| Component | Failure Mode | S | O | D | AP | Reason |");
      l.push_back("|-----------|-------------|---|---|---|----|---------|");
      for (const DFMEARow* r : low) {
        l.push_back(fmt::format("| {} | {} | {} | {} | {} | {} | Low confidence estimate |",
                                markdown_text(r->focus_element), markdown_text(r->failure_mode),
                                r->severity, r->occurrence, r->detection, r->action_priority));
      }
    }
    sections.push_back(join(l, "\n"));
  }
  {
    std::vector<std::string> l = {
        "## Analysis Coverage", "",
        fmt::format("- Components analyzed: **{}**", s.total_components),
        fmt::format("- Failure modes identified: **{}**", s.total_failure_modes),
        fmt::format("- Environmental profile: **{}**", markdown_text(doc.environmental_profile))};
    if (!doc.part_groups.empty()) {
      l.insert(l.end(), {"", "### Identical Parts Analysed Once", "",
                         "| Parts | Count | Rows shared |", "|-------|-------|-------------|"});
      for (const PartGroup& group : doc.part_groups) {
        l.push_back(fmt::format("| {} | {} | {} |", markdown_text(group.label),
                                group.references.size(), group.rows));
      }
    }
    if (!s.evidence_sources.empty()) {
      l.insert(l.end(),
               {"", "### Evidence Sources", "", "| Source | Count |", "|--------|-------|"});
      std::map<std::string, int> sorted(s.evidence_sources.begin(), s.evidence_sources.end());
      for (const auto& [source, count] : sorted) {
        l.push_back(fmt::format("| {} | {} |", markdown_text(source), count));
      }
    }
    sections.push_back(join(l, "\n"));
  }
  sections.push_back(join(
      {"---", "",
       "*This DFMEA is an AI-generated draft. It is intended as a starting point for "
       "cross-functional review. Formal submission requires design, quality, and manufacturing "
       "review and approval. All S/O/D ratings and action priorities should be validated by "
       "domain experts.*",
       "", "*Generated by Ondrava on " + today + "*"},
      "\n"));
  return join(sections, "\n\n");
}

std::string generate_summary_report(const DFMEADocument& document) {
  return generate_summary_report(document, local_today());
}

StagedFile stage_summary_report(const DFMEADocument& document, const std::filesystem::path& path) {
  const std::string text = generate_summary_report(document);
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
                                           const std::filesystem::path& path) {
  StagedFile staged = stage_summary_report(document, path);
  staged.commit();
  return path;
}

}  // namespace ondrava
