// The design changes between two versions: added, removed, changed parts and
// nets, a likely renumbering; the table and the JSON form.
#include "engine/regen/design_diff.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ondrava::regen {
namespace {

PartIdentity part(const std::string& ref, const std::string& value,
                  std::vector<std::string> nets = {"GND", "VCC"}) {
  return {ref, "Resistor", value, "R_0402", std::move(nets)};
}

TEST(DesignDiff, AddedRemovedAndChangedParts) {
  const std::vector<PartIdentity> before = {part("R1", "10k"), part("R2", "4k7"), part("R3", "1k"),
                                            part("R4", "10k", {"+3V3", "SDA"})};
  PartIdentity r3_as_capacitor = part("R3", "1k");
  r3_as_capacitor.type = "Capacitor";
  const std::vector<PartIdentity> after = {part("R1", "10k"), part("R2", "2k2"), r3_as_capacitor,
                                           part("R4", "10k", {"+3V3", "SCL"}), part("R5", "1M")};
  const auto diff = diff_designs(before, after);
  ASSERT_EQ(diff.size(), 4u);
  EXPECT_EQ(diff[0].reference, "R2");
  EXPECT_EQ(diff[0].changed, std::vector<std::string>{"value"});
  EXPECT_EQ(diff[1].reference, "R3");
  EXPECT_EQ(diff[1].changed, std::vector<std::string>{"type"});
  EXPECT_EQ(diff[2].reference, "R4");
  EXPECT_EQ(diff[2].changed, std::vector<std::string>{"nets"});
  EXPECT_EQ(diff[2].nets_joined, std::vector<std::string>{"SCL"});
  EXPECT_EQ(diff[2].nets_left, std::vector<std::string>{"SDA"});
  EXPECT_EQ(diff[3].kind, PartDiff::Kind::ADDED);
  EXPECT_EQ(diff[3].reference, "R5");
  EXPECT_TRUE(diff[3].renumbered.empty());

  const auto j = diff_json(diff);
  EXPECT_EQ(j["added"], 1);
  EXPECT_EQ(j["removed"], 0);
  EXPECT_EQ(j["changed"], 3);
  EXPECT_EQ(j["changes"][0]["before"]["value"], "4k7");
  EXPECT_EQ(j["changes"][0]["after"]["value"], "2k2");
}

TEST(DesignDiff, RenumberedPartIsOneRemovedAndOneAddedMarkedAlike) {
  const auto diff = diff_designs({part("R1", "10k"), part("R7", "330", {"LED", "GND"})},
                                 {part("R1", "10k"), part("R9", "330", {"LED", "GND"})});
  ASSERT_EQ(diff.size(), 2u);
  EXPECT_EQ(diff[0].kind, PartDiff::Kind::ADDED);
  EXPECT_EQ(diff[0].renumbered, "R7");
  EXPECT_EQ(diff[1].kind, PartDiff::Kind::REMOVED);
  EXPECT_EQ(diff[1].renumbered, "R9");
  std::ostringstream table;
  write_diff_table(diff, table);
  EXPECT_NE(table.str().find("renumbered from R7?"), std::string::npos) << table.str();
  EXPECT_NE(table.str().find("removed"), std::string::npos);
}

TEST(DesignDiff, SameDesignHasNoChanges) {
  const std::vector<PartIdentity> parts = {part("R1", "10k"), part("C1", "100n")};
  EXPECT_TRUE(diff_designs(parts, parts).empty());
  std::ostringstream table;
  write_diff_table({}, table);
  EXPECT_EQ(table.str(), "No changes that matter for the DFMEA.\n");
}

}  // namespace
}  // namespace ondrava::regen
