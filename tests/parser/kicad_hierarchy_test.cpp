#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "engine/parser/kicad_hierarchy.h"

namespace ondrava {
namespace {

namespace fs = std::filesystem;

fs::path fixture(const std::string& name) {
  return fs::weakly_canonical(fs::path(ONDRAVA_SOURCE_DIR) / "tests/fixtures/kicad" / name);
}

// "" = a root sheet (no finding); "?" = a sub-sheet whose root is unknown.
std::string root_of(const fs::path& sheet) {
  const std::optional<SubSheetFinding> f = find_sub_sheet_root(sheet);
  if (!f) return "";
  return f->root.empty() ? "?" : f->root.string();
}

TEST(KicadHierarchy, TellsSubSheetsAndNamesTheirRoot) {
  struct Case {
    const char* sheet;
    const char* root;  // fixture name, "" or "?"
  };
  const Case cases[] = {
      // Sheets of one folder: the parent names the child's file.
      {"hier_amp.kicad_sch", "hier_root.kicad_sch"},
      {"k6_sub.kicad_sch", "k6_root.kicad_sch"},
      {"bus_child.kicad_sch", "bus_root.kicad_sch"},
      // Two levels down, the root one folder up, holding the sheet list.
      {"hierarchy/sheets/ldo.kicad_sch", "hierarchy/board.kicad_sch"},
      {"hierarchy/sheets/power.kicad_sch", "hierarchy/board.kicad_sch"},
      // Named by no sheet, but placed from another root: the project's sheet.
      {"hierarchy/orphan/lost.kicad_sch", "hierarchy/orphan/main.kicad_sch"},
      // Roots: a sheet list, or hand-written sheets that nothing names.
      {"hierarchy/board.kicad_sch", ""},
      {"hierarchy/orphan/main.kicad_sch", ""},
      {"hier_root.kicad_sch", ""},
      {"k6_root.kicad_sch", ""},
      {"bus_root.kicad_sch", ""},
      {"cycle_self.kicad_sch", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    const std::string want = std::string(c.root).empty() || std::string(c.root) == "?"
                                 ? std::string(c.root)
                                 : fixture(c.root).string();
    EXPECT_EQ(root_of(fixture(c.sheet)), want);
  }
}

TEST(KicadHierarchy, ARootCannotAlwaysBeNamed) {
  const fs::path dir = fs::temp_directory_path() / ("ondrava-hier-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy_file(fixture("hierarchy/orphan/lost.kicad_sch"), dir / "lost.kicad_sch",
                fs::copy_options::overwrite_existing);
  EXPECT_EQ(root_of(dir / "lost.kicad_sch"), "?");
  // Neither missing files nor files that are no schematic are findings.
  EXPECT_EQ(root_of(dir / "missing.kicad_sch"), "");
  std::ofstream(dir / "text.kicad_sch") << "not a schematic (kicad_sch)";
  EXPECT_EQ(root_of(dir / "text.kicad_sch"), "");
  fs::remove_all(dir);
}

TEST(KicadHierarchy, ScansTheMarksOfOneSheet) {
  const SheetFacts root = scan_sheet_facts(
      R"((kicad_sch (version 20211123) (uuid 5b96)
  ; a comment (with parentheses
  (sheet (at 1 2) (property "Sheet name" "A") (property "Sheet file" "a \"x\".kicad_sch"))
  (sheet (property "Sheetfile" "sub/b.kicad_sch") (property "Sheetname" "B"))
  (sheet (property "Nom feuille" "C" (id 0)) (property "Fichier de feuille" "c.kicad_sch" (id 1)))
  (symbol (property "Sheetfile" "not-a-sheet.kicad_sch")
    (instances (project "p" (path "/5b96" (reference "R1")))))
  (sheet_instances (path "/" (page "1"))))
(trailing junk))");
  EXPECT_TRUE(root.is_schematic);
  EXPECT_EQ(root.uuid, "5b96");
  EXPECT_TRUE(root.has_sheet_instances);
  EXPECT_TRUE(root.own_instance);
  EXPECT_FALSE(root.foreign_instance);
  EXPECT_EQ(root.sheet_files,
            (std::vector<std::string>{"a \"x\".kicad_sch", "sub/b.kicad_sch", "c.kicad_sch"}));

  const SheetFacts sub = scan_sheet_facts(
      R"((kicad_sch (uuid "c") (symbol (instances (project "p" (path "/r/s" (page "2")))))))");
  EXPECT_FALSE(sub.has_sheet_instances);
  EXPECT_FALSE(sub.own_instance);
  EXPECT_TRUE(sub.foreign_instance);

  // A nested sheet_instances is not the sheet's own list; other texts are
  // no schematic; broken texts end the scan quietly.
  EXPECT_FALSE(scan_sheet_facts("(kicad_sch (x (sheet_instances)))").has_sheet_instances);
  for (const char* text : {"", "kicad_sch", "(kicad_pcb (sheet_instances))", "((", ")))(",
                           "(kicad_sch \"unterminated", "(\"kicad_sch\" (uuid"}) {
    SCOPED_TRACE(text);
    const SheetFacts f = scan_sheet_facts(text);
    EXPECT_FALSE(f.has_sheet_instances);
    EXPECT_TRUE(f.sheet_files.empty());
  }
  // Nesting deeper than any schematic is skipped, not followed.
  std::string deep = "(kicad_sch ";
  for (int i = 0; i < 100000; ++i) deep += "(a ";
  deep += "(sheet_instances)";
  EXPECT_FALSE(scan_sheet_facts(deep).has_sheet_instances);
}

TEST(KicadHierarchyCorpus, RealHierarchies) {
  const char* corpus = std::getenv("ONDRAVA_CORPUS_DIR");
  if (!corpus || !fs::is_directory(fs::path(corpus) / "kicad")) GTEST_SKIP() << "no corpus";
  const fs::path kicad = fs::canonical(fs::path(corpus) / "kicad");
  const std::pair<const char*, const char*> cases[] = {
      {"demo_complex_hierarchy/ampli_ht.kicad_sch",
       "demo_complex_hierarchy/complex_hierarchy.kicad_sch"},
      {"demo_complex_hierarchy/complex_hierarchy.kicad_sch", ""},
      {"antmicro-kria-k26-devboard/usb.kicad_sch",
       "antmicro-kria-k26-devboard/kria-k26-devboard.kicad_sch"},
      {"antmicro-kria-k26-devboard/PoE.kicad_sch",
       "antmicro-kria-k26-devboard/kria-k26-devboard.kicad_sch"},
      {"antmicro-kria-k26-devboard/kria-k26-devboard.kicad_sch", ""},
      {"demo_flat_hierarchy/flat_hierarchy.kicad_sch", ""},
  };
  for (const auto& [sheet, root] : cases) {
    SCOPED_TRACE(sheet);
    if (!fs::exists(kicad / sheet)) continue;
    EXPECT_EQ(root_of(kicad / sheet), std::string(root).empty() ? "" : (kicad / root).string());
  }
}

}  // namespace
}  // namespace ondrava
