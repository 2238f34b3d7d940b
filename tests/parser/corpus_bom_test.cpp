// The BOM readers over real exports in the shared corpus. Expected counts
// come from an independent reading of each file (Python's csv module and a
// separate range expansion), not from this code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/parser/bom_csv_parser.h"
#include "engine/parser/bom_parser.h"

namespace fs = std::filesystem;

namespace ondrava {
namespace {

fs::path corpus() {
  const char* dir = std::getenv("ONDRAVA_CORPUS_DIR");
  return dir ? fs::path(dir) : fs::path();
}

#define REQUIRE_CORPUS()                                         \
  if (corpus().empty() || !fs::exists(corpus() / "bom")) {       \
    GTEST_SKIP() << "corpus not available (ONDRAVA_CORPUS_DIR)"; \
  }

TEST(CorpusBom, TypeBReaderReadsEveryBom) {
  REQUIRE_CORPUS();
  const struct {
    const char* file;
    const char* delimiter;
    std::size_t components;
    std::size_t errors;
    const char* first;
    const char* error;  // the first error, when there is one
  } cases[] = {
      // "C1 - C4" ranges with blanks around the dash; the alternate-part row
      // (quantity 0) repeating "D1 - D16" is skipped with a warning.
      {"bom/capablerobot-ringlight-ranges/Bill of Materials.csv", ",", 26, 0, "C1", nullptr},
      {"bom/diptrace-usb-smart-charger/Bill of Materials.csv", ",", 66, 0, "C1", nullptr},
      {"bom/eagle-ds1339-rtc/Bill of Materials.csv", ",", 8, 0, "CR1225", nullptr},
      // A title row above the header, "*Designator" marked as required.
      {"bom/easyeda-agonlight/BOM_PCB_AgonLight_R1.0 MINIMAL.csv", ",", 194, 0, "Q4", nullptr},
      {"bom/easyeda-agonlight/BOM_PCB_AgonLight_R1.0 NoTHT.csv", ",", 197, 0, "Q4", nullptr},
      {"bom/easyeda-agonlight/BOM_PCB_AgonLight_R1.0.csv", ",", 212, 0, "Q4", nullptr},
      {"bom/geda-gtag/gTAG.bom", "\t", 47, 0, "R34", nullptr},
      // A text report below a title line; the file names C3 twice.
      {"bom/geda-lightning-detector/lightning.sch.bom", " ", 19, 1, "A1",
       "Row 8: Duplicate reference 'C3'"},
      {"bom/inspectron-sao/dc34-sao-revA-BOM-jlcpcb.csv", ",", 49, 0, "C1", nullptr},
      {"bom/inspectron-sao/dc34-sao-revA-BOM.csv", ",", 54, 0, "C1", nullptr},
      {"kicad/aws-iot-demo-badge/bom.csv", ",", 94, 0, "A1", nullptr},
      {"kicad/candleLight-v2-kicad9/production/bom.csv", ",", 39, 0, "C1", nullptr},
      {"kicad/dcc-ex-motorshield8874/production/bom-DRV8874-full.csv", ",", 75, 0, "C101", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    BOMParseResult r = parse_bom_csv(corpus() / c.file);
    EXPECT_EQ(r.detected_delimiter, c.delimiter);
    EXPECT_EQ(r.components.size(), c.components);
    ASSERT_EQ(r.errors.size(), c.errors);
    if (c.first) {
      ASSERT_FALSE(r.components.empty());
      EXPECT_EQ(r.components[0].reference, c.first);
    }
    if (c.error) {
      EXPECT_EQ(r.errors[0], c.error);
    }
  }
}

TEST(CorpusBom, TypeBSpotChecks) {
  REQUIRE_CORPUS();
  auto ring = parse_bom_csv(corpus() / "bom/capablerobot-ringlight-ranges/Bill of Materials.csv");
  EXPECT_NE(std::find(ring.warnings.begin(), ring.warnings.end(), "Row 5: Skipped (quantity 0)"),
            ring.warnings.end());
  // PCBWay quotation: the header is on row 2, under a title row.
  auto pcbway =
      parse_bom_csv(corpus() / "bom/easyeda-agonlight/BOM_PCB_AgonLight_R1.0 MINIMAL.csv");
  EXPECT_EQ(pcbway.detected_columns.get("reference"), "*Designator");
  EXPECT_EQ(pcbway.detected_columns.get("mpn"), "*Mfg Part #");
  EXPECT_EQ(pcbway.detected_columns.get("footprint"), "*Package/Footprint");
  ASSERT_FALSE(pcbway.components.empty());
  EXPECT_EQ(pcbway.components[0].mpn, "BC847BLT1G");
  // gEDA bom2 text report: "A1 ---------- 1uF" under a title line.
  auto lightning = parse_bom_csv(corpus() / "bom/geda-lightning-detector/lightning.sch.bom");
  ASSERT_FALSE(lightning.components.empty());
  EXPECT_EQ(lightning.components[0].value, "1uF");
  EXPECT_EQ(lightning.components.back().reference, "R7");
  EXPECT_EQ(lightning.components.back().value, "47R");
  // The stray Latin-1 byte where an ohm sign was: the whole file is read as Latin-1.
  auto agon = parse_bom_csv(corpus() / "bom/easyeda-agonlight/BOM_PCB_AgonLight_R1.0.csv");
  ASSERT_GE(agon.components.size(), 2u);
  EXPECT_EQ(agon.components[1].reference, "R28");
  EXPECT_EQ(agon.components[1].mpn, "0402WGF2001TCE");
  EXPECT_EQ(agon.components[1].manufacturer, "UniOhm");
  EXPECT_EQ(agon.components[1].category, "Resistor");
  // JLCPCB: "Comment" is the value, grouped designators expanded.
  auto sao = parse_bom_csv(corpus() / "bom/inspectron-sao/dc34-sao-revA-BOM-jlcpcb.csv");
  EXPECT_EQ(sao.detected_columns.get("value"), "Comment");
  ASSERT_GE(sao.components.size(), 2u);
  EXPECT_EQ(sao.components[1].reference, "C2");
  EXPECT_EQ(sao.components[1].value, "33pF");
  EXPECT_EQ(sao.components[1].footprint, "C_0402_1005Metric");
}

TEST(CorpusBom, TypeAReaderReadsKiCadBomsAndRejectsOthersClearly) {
  REQUIRE_CORPUS();
  const struct {
    const char* file;
    std::size_t entries;
    const char* first;
  } cases[] = {
      {"bom/capablerobot-ringlight-ranges/Bill of Materials.csv", 6, "C1 - C4"},
      {"bom/diptrace-usb-smart-charger/Bill of Materials.csv", 66, "C1"},
      {"bom/easyeda-agonlight/BOM_PCB_AgonLight_R1.0 NoTHT.csv", 49, "Q4"},
      {"bom/easyeda-agonlight/BOM_PCB_AgonLight_R1.0.csv", 61, "Q4"},
      {"bom/inspectron-sao/dc34-sao-revA-BOM-jlcpcb.csv", 22, "C1,C2"},
      {"bom/inspectron-sao/dc34-sao-revA-BOM.csv", 30, "C1,C2"},
      {"kicad/aws-iot-demo-badge/bom.csv", 35, "A1"},
      {"kicad/candleLight-v2-kicad9/production/bom.csv", 22, "C1, C2"},
      {"kicad/dcc-ex-motorshield8874/production/bom-DRV8874-full.csv", 31,
       "C101, C104, C107, C108, C114, C115, C208, C220, C221, C222"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto entries = bom_parser::parse_bom(corpus() / c.file);
    ASSERT_EQ(entries.size(), c.entries);
    EXPECT_EQ(entries[0].reference, c.first);
  }
  // Without a Type A reference alias the read stops with a clear message.
  try {
    bom_parser::parse_bom(corpus() / "bom/eagle-ds1339-rtc/Bill of Materials.csv");
    FAIL() << "no error";
  } catch (const BomParseError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with(
        "Required column 'Reference' not found. Available columns: ['Part', 'Value', "))
        << e.what();
  }
}

}  // namespace
}  // namespace ondrava
