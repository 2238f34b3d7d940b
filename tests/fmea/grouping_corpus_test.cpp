// Every corpus KiCad project generated with and without grouping of identical
// parts: no part is lost, and no group joins parts whose own rows differ in
// anything but references (their own, and those of parts that are themselves
// members of a group). Prints the row counts both ways.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/fmea/fmea.h"
#include "engine/graph/graph_analysis.h"
#include "engine/graph/graph_builder.h"
#include "engine/llm/template_backend.h"
#include "engine/paths.h"
#include "engine/pipeline.h"
#include "support/corpus.h"
#include "support/knowledge.h"

namespace fs = std::filesystem;

namespace ondrava {
namespace {

// A token is a run of ASCII letters, digits and underscores. References are matched only as whole
// tokens, so "C1" is never found inside "C12". Any other byte, including each byte of a multi-byte
// UTF-8 character, is copied through as a separator.
bool token_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The row as one text, each reference of `self` or of a group member replaced
// by a mark, the part's value in brackets too.
std::string comparable(const DFMEARow& row, const std::string& self, const std::string& value,
                       const std::map<std::string, std::size_t>& group_of) {
  // Joins the listed cells into one text, each followed by '|', then appends S/O/D. Two rows count
  // as alike exactly when these texts are equal, so a cell missing from this list is never
  // compared.
  std::string all;
  for (const std::string* cell : {&row.higher_level_element,
                                  &row.focus_element,
                                  &row.lower_level_element,
                                  &row.component_role,
                                  &row.function_higher,
                                  &row.function_focus,
                                  &row.function_lower,
                                  &row.failure_effect,
                                  &row.failure_effect_local,
                                  &row.failure_effect_next_higher,
                                  &row.failure_effect_end,
                                  &row.failure_mode,
                                  &row.failure_cause,
                                  &row.prevention_control,
                                  &row.detection_control,
                                  &row.severity_why,
                                  &row.occurrence_why,
                                  &row.detection_why,
                                  &row.action_priority,
                                  &row.recommended_action,
                                  &row.status,
                                  &row.evidence_source,
                                  &row.confidence,
                                  &row.safety_relevance,
                                  &row.review_status}) {
    std::string text = *cell;
    // Group members may spell one value differently, for example C2 "(100n)" and C5 "(0.1u)". Both
    // become "(=)", so their focus cells compare alike. An empty value marks nothing. The search
    // resumes 3 characters on, the length of "(=)", so the inserted mark is never matched again.
    const std::string bracketed = "(" + value + ")";
    for (std::size_t at = text.find(bracketed); !value.empty() && at != std::string::npos;
         at = text.find(bracketed, at + 3)) {
      text.replace(at, bracketed.size(), "(=)");
    }
    // Walks the cell one token at a time. Separators are copied unchanged, and each token is
    // either replaced by a mark or kept as it stands.
    std::size_t i = 0;
    while (i < text.size()) {
      if (!token_char(text[i])) {
        all += text[i++];
        continue;
      }
      std::size_t end = i;
      while (end < text.size() && token_char(text[end])) ++end;
      const std::string token = text.substr(i, end - i);
      // `self` is checked first, so a part's own reference becomes "<self>" even when the part is
      // also listed in a group.
      if (token == self) {
        all += "<self>";
      } else if (auto it = group_of.find(token); it != group_of.end()) {
        // Every member of one group gets the same mark. For example, ICs U10 and U11 in group 0
        // both become "<group 0>", so capacitors that each serve one of them still compare alike.
        all += "<group " + std::to_string(it->second) + ">";
      } else {
        all += token;
      }
      i = end;
    }
    all += '|';
  }
  // The ratings come after the cells, so a difference in S, O or D alone keeps two rows apart.
  return all + std::to_string(row.severity) + "/" + std::to_string(row.occurrence) + "/" +
         std::to_string(row.detection);
}

TEST(GroupingCorpus, GroupsJoinOnlyPartsWhoseRowsDifferInReferencesAlone) {
  const std::vector<fs::path> roots = testing::corpus_kicad_roots();
  // With no corpus projects found, the test is skipped rather than passing with no checks.
  if (roots.empty()) GTEST_SKIP() << "corpus not available";
  for (const fs::path& root : roots) {
    const std::string name = root.parent_path().filename().string();
    SCOPED_TRACE(root.string());
    const SchematicData design = parse_schematic(root.string());
    const CircuitGraph graph = build_circuit_graph(design);
    const GraphAnalysisResult analysis = analyze_circuit(graph, testing::source_words());
    FailureModeDB db = open_catalogue(data_dir());
    TemplateBackend backend;
    DFMEAConfig config;
    // Both documents are generated from the same graph, analysis, catalogue and backend. Only the
    // grouping flag differs between them, so any difference comes from grouping.
    config.group_identical_parts = false;
    const DFMEADocument single = generate_dfmea(testing::source_knowledge(), graph, analysis, db,
                                                backend, std::nullopt, config);
    config.group_identical_parts = true;
    const DFMEADocument grouped = generate_dfmea(testing::source_knowledge(), graph, analysis, db,
                                                 backend, std::nullopt, config);

    // Every part keeps its rows, under its own name or in a group.
    std::map<std::string, std::vector<const DFMEARow*>> own_rows;
    for (const DFMEARow& row : single.rows) {
      // Without grouping, each row must name exactly one part. Its rows are indexed under that
      // reference in document order, and that order is what the member comparison below relies on.
      ASSERT_EQ(row.references.size(), 1u) << row.focus_element;
      own_rows[row.references.front()].push_back(&row);
    }
    std::map<std::string, std::size_t> rows_named;
    for (const DFMEARow& row : grouped.rows) {
      // A grouped row names every member it stands for, so each reference is counted once per row
      // that names it.
      ASSERT_FALSE(row.references.empty()) << row.focus_element;
      for (const std::string& ref : row.references) ++rows_named[ref];
    }
    // The grouped document must name exactly the same parts. Each part must also appear in as many
    // grouped rows as it had rows of its own, so no part's rows are lost or counted twice.
    ASSERT_EQ(rows_named.size(), own_rows.size());
    for (const auto& [ref, rows] : own_rows) EXPECT_EQ(rows_named[ref], rows.size()) << ref;

    // Maps each member reference to the index of its group, for the marks in `comparable`. If a
    // reference were listed in two groups, the later group would win.
    std::map<std::string, std::size_t> group_of;
    for (std::size_t g = 0; g < grouped.part_groups.size(); ++g) {
      for (const std::string& ref : grouped.part_groups[g].references) group_of[ref] = g;
    }
    // Maps reference to value for each component node. `comparable` uses it to mark the bracketed
    // value in each part's own rows.
    std::map<std::string, std::string> value_of;
    for (const std::string& node : get_component_nodes(graph)) {
      value_of[std::string(graph.node_attr(node, "reference"))] =
          std::string(graph.node_attr(node, "value"));
    }

    // A group of n members with m rows each turns n·m rows into m rows, saving (n−1)·m. For
    // example, five capacitors with two rows each become 2 rows, saving 8.
    std::size_t saved = 0;
    for (const PartGroup& group : grouped.part_groups) {
      ASSERT_GE(group.references.size(), 2u);
      const std::string& first = group.references.front();
      const std::vector<const DFMEARow*>& model = own_rows[first];
      ASSERT_EQ(static_cast<std::size_t>(group.rows), model.size()) << group.label;
      saved += (group.references.size() - 1) * model.size();
      // Each member's k-th own row is compared with the first member's k-th row. This means
      // members must produce their modes in the same order, not merely the same set of modes.
      for (const std::string& member : group.references) {
        const std::vector<const DFMEARow*>& mine = own_rows[member];
        ASSERT_EQ(mine.size(), model.size()) << group.label << ": " << member;
        for (std::size_t k = 0; k < mine.size(); ++k) {
          EXPECT_EQ(comparable(*mine[k], member, value_of[member], group_of),
                    comparable(*model[k], first, value_of[first], group_of))
              << group.label << ": " << member << " against " << first << ", row " << k + 1;
        }
      }
      // The group's own rows: the same modes and S/D, O never lower.
      std::size_t k = 0;
      // A group's rows are the grouped rows whose reference list equals the group's list exactly.
      // `k` walks them in order against the model rows.
      for (const DFMEARow& row : grouped.rows) {
        if (row.references != group.references) continue;
        ASSERT_LT(k, model.size());
        EXPECT_EQ(row.failure_mode, model[k]->failure_mode);
        EXPECT_EQ(row.severity, model[k]->severity);
        EXPECT_EQ(row.detection, model[k]->detection);
        // Occurrence may be raised for the number of members but never lowered. Action priority
        // must then be the catalogue's value for the final S/O/D, not the value copied from the
        // model row.
        EXPECT_GE(row.occurrence, model[k]->occurrence);
        EXPECT_EQ(row.action_priority,
                  db.get_action_priority(row.severity, row.occurrence, row.detection));
        ++k;
      }
      EXPECT_EQ(k, model.size()) << group.label;
    }
    // Together with the checks on references above, this confirms that rows disappeared only
    // through grouping.
    EXPECT_EQ(grouped.rows.size(), single.rows.size() - saved);
    EXPECT_EQ(grouped.statistics.total_rows, static_cast<int>(grouped.rows.size()));
    EXPECT_EQ(grouped.statistics.total_components, single.statistics.total_components);

    // Guarded against projects with no rows. Example: 200 rows with 50 saved gives 25; adding 0.5
    // before truncation rounds to the nearest whole percent.
    const double fewer =
        single.rows.empty() ? 0.0 : 100.0 * static_cast<double>(saved) / single.rows.size();
    std::cout << "[grouping] " << name << ": " << single.rows.size() << " rows ungrouped, "
              << grouped.rows.size() << " grouped (" << static_cast<int>(fewer + 0.5)
              << " % fewer), " << grouped.part_groups.size() << " groups\n";
  }
}

}  // namespace
}  // namespace ondrava
