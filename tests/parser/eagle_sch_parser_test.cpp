// The Eagle schematic reader. or_ing.sch is the OR-ing board of the corpus's
// Altium multi-wire netlist, drawn by hand in Eagle's XML over two sheets
// (nets crossing sheets by name, a multi-pad pin, supply symbols, frames, an
// assembly variant); its nets must be the ones Altium exported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/exceptions.h"
#include "engine/parser/eagle_sch_parser.h"
#include "engine/parser/eda_netlist_parsers.h"
#include "engine/parser/netlist_parser.h"

namespace fs = std::filesystem;

namespace ondrava {
namespace {

fs::path fixture(const std::string& name) {
  return fs::path(ONDRAVA_SOURCE_DIR) / "tests/fixtures/eagle" / name;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const Component* find(const SchematicData& s, const std::string& ref) {
  for (const Component& c : s.components) {
    if (c.reference == ref) return &c;
  }
  return nullptr;
}

using PinSet = std::set<std::string>;  // "REF.PIN"

// Net name -> its pins.
std::map<std::string, PinSet> nets_of(const SchematicData& s) {
  std::map<std::string, PinSet> out;
  for (const Net& n : s.nets) {
    for (const auto& [ref, pin] : n.pins) out[n.name].insert(ref + "." + pin);
  }
  return out;
}

std::map<std::string, PinSet> nets_of(const NetlistParseResult& r) {
  std::map<std::string, PinSet> out;
  for (const NetConnection& c : r.connections) out[c.net_name].insert(c.reference + "." + c.pin);
  return out;
}

std::set<PinSet> partition(const std::map<std::string, PinSet>& nets) {
  std::set<PinSet> out;
  for (const auto& [name, pins] : nets) {
    if (!pins.empty()) out.insert(pins);
  }
  return out;
}

// A schematic with one library holding the given symbols and device sets,
// the given parts, and one sheet with the given instances and nets.
std::string eagle(const std::string& library, const std::string& parts, const std::string& sheet,
                  const std::string& extra = "") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE eagle SYSTEM \"eagle.dtd\">\n"
         "<eagle version=\"7.7.0\"><drawing><schematic><libraries><library name=\"lib\">" +
         library + "</library></libraries>" + extra + "<parts>" + parts +
         "</parts><sheets><sheet>" + sheet + "</sheet></sheets></schematic></drawing></eagle>";
}

// A quad NAND gate: four gates A-D and a power gate P whose VCC/GND pins are
// "pwr", the way Eagle's 74xx libraries draw them.
const char* kQuadNand =
    "<symbols><symbol name=\"NAND\"><pin name=\"I0\" x=\"-7.62\" y=\"2.54\" direction=\"in\"/>"
    "<pin name=\"I1\" x=\"-7.62\" y=\"-2.54\" direction=\"in\"/>"
    "<pin name=\"O\" x=\"7.62\" y=\"0\" direction=\"out\"/></symbol>"
    "<symbol name=\"PWRN\"><pin name=\"GND\" x=\"0\" y=\"-7.62\" direction=\"pwr\"/>"
    "<pin name=\"VCC\" x=\"0\" y=\"7.62\" direction=\"pwr\"/></symbol></symbols>"
    "<devicesets><deviceset name=\"74*00\" prefix=\"IC\"><gates>"
    "<gate name=\"A\" symbol=\"NAND\" x=\"0\" y=\"0\"/><gate name=\"B\" symbol=\"NAND\" x=\"0\" "
    "y=\"0\"/><gate name=\"P\" symbol=\"PWRN\" x=\"0\" y=\"0\" addlevel=\"request\"/></gates>"
    "<devices><device name=\"N\" package=\"DIL14\"><connects>"
    "<connect gate=\"A\" pin=\"I0\" pad=\"1\"/><connect gate=\"A\" pin=\"I1\" pad=\"2\"/>"
    "<connect gate=\"A\" pin=\"O\" pad=\"3\"/><connect gate=\"B\" pin=\"I0\" pad=\"4\"/>"
    "<connect gate=\"B\" pin=\"I1\" pad=\"5\"/><connect gate=\"B\" pin=\"O\" pad=\"6\"/>"
    "<connect gate=\"P\" pin=\"GND\" pad=\"7\"/><connect gate=\"P\" pin=\"VCC\" pad=\"14\"/>"
    "</connects><technologies><technology name=\"LS\"><attribute name=\"MF\" value=\"TI\"/>"
    "</technology><technology name=\"HC\"/></technologies></device></devices></deviceset>"
    "</devicesets>";

TEST(EagleSch, OrIngBoardReadsPartsValuesAndLibraries) {
  const SchematicData s = parse_eagle_sch(fixture("or_ing.sch"));
  EXPECT_EQ(s.version, "9.6.2");
  EXPECT_TRUE(s.warnings.empty()) << s.warnings.front();
  // Frames and supply symbols have no package: not parts of the board.
  EXPECT_EQ(s.components.size(), 11u);
  EXPECT_EQ(find(s, "FRAME1"), nullptr);
  EXPECT_EQ(find(s, "P+1"), nullptr);
  ASSERT_EQ(s.power_flags.size(), 2u);
  EXPECT_EQ(s.power_flags[0].name, "+5");
  EXPECT_EQ(s.power_flags[1].sheet, 1);

  const struct {
    const char* ref;
    const char* value;
    const char* lib_id;
    const char* footprint;
    std::size_t pins;
    const char* sheet;
    bool dnp;
  } cases[] = {
      // No value: the device's full name, "?" replaced by the device.
      {"U1", "LM74610QDGKTQ1", "oring:LM74610?", "oring:VSSOP8", 8, "/", false},
      {"U2", "LM74610QDGKTQ1", "oring:LM74610?", "oring:VSSOP8", 8, "/sheet2/", false},
      // No "?": the device name (empty here) appended.
      {"Q1", "CSD18563Q5A", "oring:CSD18563Q5A", "oring:SON8-5X6", 8, "/", false},
      {"C1", "330n", "oring:C-", "oring:C1210", 2, "/", false},
      {"1", "VIN1", "oring:WIREPAD", "oring:WIREPAD2", 2, "/", false},
      // Not fitted in the current assembly variant.
      {"2", "VIN2", "oring:WIREPAD", "oring:WIREPAD2", 2, "/sheet2/", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    const Component* comp = find(s, c.ref);
    ASSERT_NE(comp, nullptr);
    EXPECT_EQ(comp->value, c.value);
    EXPECT_EQ(comp->lib_id, c.lib_id);
    EXPECT_EQ(comp->footprint, c.footprint);
    EXPECT_EQ(comp->pins.size(), c.pins);
    EXPECT_EQ(comp->sheet_path, c.sheet);
    EXPECT_EQ(comp->dnp, c.dnp);
  }
  // Attributes: the technology's, then the part's own over them.
  EXPECT_EQ(*find(s, "C1")->properties.find("MPN"), "CL32B334KBFNNNE");
  EXPECT_EQ(*find(s, "C2")->properties.find("MPN"), "GRM32ER71H334KA88L");
  EXPECT_EQ(*find(s, "C2")->properties.find("MANUFACTURER"), "Samsung");
  // Pins: one per pad, named by the symbol pin without its "@n".
  const Component* u1 = find(s, "U1");
  EXPECT_EQ(u1->pins[2].number, "3");
  EXPECT_EQ(u1->pins[2].name, "NC");
  EXPECT_EQ(u1->pins[2].pin_type, PinType::NO_CONNECT);
  EXPECT_EQ(u1->pins[7].name, "K");
  EXPECT_EQ(u1->pins[7].pin_type, PinType::POWER_IN);
  EXPECT_EQ(u1->pins[7].connected_net, "VOUT");
  EXPECT_FALSE(u1->pins[4].connected_net.has_value());
  EXPECT_EQ(u1->position, (Point{78.74, 73.66}));
  EXPECT_EQ(find(s, "Q1")->rotation, 90.0);
}

TEST(EagleSch, OrIngNetsMatchTheAltiumNetlistOfTheDesign) {
  const SchematicData s = parse_eagle_sch(fixture("or_ing.sch"));
  const auto eagle_nets = nets_of(s);
  // Nets join across sheets by name; a pin on three pads lies on its net three times.
  EXPECT_EQ(eagle_nets.at("+5").size(), 12u);
  EXPECT_EQ(eagle_nets.at("VOUT").size(), 16u);

  const char* dir = std::getenv("ONDRAVA_CORPUS_DIR");
  const fs::path altium = fs::path(dir ? dir : "") / "netlists/altium-or-ing-multiwire/Sheet1.NET";
  if (!dir || !fs::exists(altium)) GTEST_SKIP() << "corpus not available (ONDRAVA_CORPUS_DIR)";
  const parser::ParseResult r = parse_altium_wirelist_text(slurp(altium));
  ASSERT_NE(r.netlist(), nullptr);
  const auto altium_nets = nets_of(*r.netlist());
  EXPECT_EQ(partition(eagle_nets), partition(altium_nets));
  EXPECT_EQ(eagle_nets.at("+5"), altium_nets.at("+5"));
}

TEST(EagleSch, ItsNetsAreANetlistForABom) {
  const NetlistParseResult r = parse_netlist(fixture("or_ing.sch"));
  EXPECT_EQ(r.format_detected, "eagle_sch");
  EXPECT_EQ(r.net_count, 8u);
  EXPECT_EQ(r.connection_count, 42u);
  const auto it = std::find_if(r.connections.begin(), r.connections.end(),
                               [](const NetConnection& c) { return c.reference == "U1"; });
  ASSERT_NE(it, r.connections.end());
  EXPECT_EQ(it->pin_name, "A");
  EXPECT_EQ(it->pin_type, "power_in");
}

TEST(EagleSch, GatesTechnologiesAndImplicitPowerPins) {
  const std::string text = eagle(
      std::string(kQuadNand),
      "<part name=\"IC1\" library=\"lib\" deviceset=\"74*00\" device=\"N\" technology=\"LS\"/>"
      "<part name=\"IC2\" library=\"lib\" deviceset=\"74*00\" device=\"N\" technology=\"HC\" "
      "value=\"\"/>",
      "<instances><instance part=\"IC1\" gate=\"A\" x=\"10\" y=\"20\"/>"
      "<instance part=\"IC1\" gate=\"B\" x=\"30\" y=\"20\"/>"
      "<instance part=\"IC2\" gate=\"A\" x=\"10\" y=\"50\"/></instances>"
      "<nets><net name=\"X\"><segment><pinref part=\"IC1\" gate=\"A\" pin=\"O\"/>"
      "<pinref part=\"IC1\" gate=\"B\" pin=\"I0\"/><pinref part=\"IC2\" gate=\"A\" pin=\"I1\"/>"
      "</segment></net><net name=\"GND\"><segment><pinref part=\"IC2\" gate=\"P\" pin=\"GND\"/>"
      "</segment></net><net name=\"AGND\"><segment><pinref part=\"IC1\" gate=\"P\" pin=\"GND\"/>"
      "</segment></net></nets>");
  const SchematicData s = parse_eagle_sch_text(text);
  ASSERT_EQ(s.components.size(), 2u);
  EXPECT_EQ(s.components[0].value, "74LS00N");
  EXPECT_EQ(s.components[1].value, "74HC00N");  // an empty value is no value
  EXPECT_EQ(*s.components[0].properties.find("MF"), "TI");
  EXPECT_EQ(s.components[1].properties.find("MF"), nullptr);
  EXPECT_EQ(s.components[0].pins.size(), 8u);
  auto nets = nets_of(s);
  EXPECT_EQ(nets.at("X"), (PinSet{"IC1.3", "IC1.4", "IC2.2"}));
  // A power pin wired to a net stays there; an unwired one joins its namesake.
  EXPECT_EQ(nets.at("AGND"), (PinSet{"IC1.7"}));
  EXPECT_EQ(nets.at("GND"), (PinSet{"IC2.7"}));
  EXPECT_EQ(nets.at("VCC"), (PinSet{"IC1.14", "IC2.14"}));
}

TEST(EagleSch, APowerPinWithoutANameJoinsNoNet) {
  // Found by fuzzing: "@1" is a name without its shown part.
  const std::string text = eagle(
      "<symbols><symbol name=\"S\"><pin name=\"@1\" direction=\"pwr\"/>"
      "<pin name=\"@2\" direction=\"sup\"/></symbol></symbols><devicesets><deviceset "
      "name=\"D\"><gates><gate name=\"G\" symbol=\"S\"/></gates><devices><device name=\"\" "
      "package=\"P\"><connects><connect gate=\"G\" pin=\"@1\" pad=\"1\"/></connects>"
      "</device><device name=\"SUP\"/></devices></deviceset></devicesets>",
      "<part name=\"U1\" library=\"lib\" deviceset=\"D\" device=\"\"/>"
      "<part name=\"SUPPLY1\" library=\"lib\" deviceset=\"D\" device=\"SUP\"/>",
      "<instances><instance part=\"U1\" gate=\"G\"/><instance part=\"SUPPLY1\" "
      "gate=\"G\"/></instances>");
  const SchematicData s = parse_eagle_sch_text(text);
  ASSERT_EQ(s.components.size(), 1u);
  EXPECT_EQ(s.components[0].pins.size(), 1u);
  EXPECT_TRUE(s.nets.empty());
  EXPECT_TRUE(s.power_flags.empty());
}

TEST(EagleSch, MissingLibraryItemsAndUnknownPartsAreWarnedAbout) {
  const std::string text =
      eagle(std::string(kQuadNand),
            "<part name=\"IC1\" library=\"lib\" deviceset=\"74*00\" device=\"D\"/>"
            "<part name=\"R1\" library=\"nolib\" deviceset=\"R\" device=\"0603\" value=\"10k\"/>",
            "<nets><net name=\"N$1\"><segment><pinref part=\"R9\" gate=\"G$1\" pin=\"1\"/>"
            "<pinref part=\"R1\" gate=\"G$1\" pin=\"1\"/></segment></net></nets>");
  const SchematicData s = parse_eagle_sch_text(text);
  ASSERT_EQ(s.components.size(), 2u);
  EXPECT_TRUE(s.components[0].pins.empty());
  EXPECT_EQ(s.components[1].value, "10k");
  EXPECT_EQ(s.warnings, (std::vector<std::string>{
                            "Part IC1: device 74*00D not found in library lib; read without pins",
                            "Part R1: device R0603 not found in library nolib; read without pins",
                            "Net N$1 names part R9, which the schematic does not define"}));
}

TEST(EagleSch, RefusesWhatIsNotAnEagleSchematic) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"<eagle><drawing><schematic>", "XML parse error: Start-end tags mismatch at offset 26"},
      {"<export version=\"E\"/>", "Not an Eagle file: the root element is <export>, not <eagle>"},
      {"<eagle><drawing><board/></drawing></eagle>",
       "Not an Eagle schematic: the file holds a board (.brd)"},
      {"<eagle><drawing><library/></drawing></eagle>",
       "Not an Eagle schematic: the file holds a library (.lbr)"},
      {eagle("", "", "<moduleinsts><moduleinst name=\"PSU1\" module=\"PSU\"/></moduleinsts>"),
       "Eagle modules are not supported: the schematic places module PSU as PSU1; export the "
       "design as a netlist instead"},
      {"<!DOCTYPE eagle [<!ENTITY x \"y\">]><eagle>&x;</eagle>",
       "Not an Eagle schematic: the file holds no schematic"},
      // Refused before any tree is built.
      {std::string(kMaxEagleTags + 1, '<'), "The file holds more than 8000000 XML tags"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parse_eagle_sch_text(c.text);
      ADD_FAILURE() << "no error";
    } catch (const EagleSchParseError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_THROW(parse_eagle_sch(fixture("missing.sch")), FileNotFoundError);
}

TEST(EagleSch, BytesThatAreNotUtf8AreReadAsLatin1) {
  const std::string text = eagle(
      "<symbols><symbol name=\"C\"><pin name=\"1\" x=\"0\" y=\"0\"/></symbol></symbols>"
      "<devicesets><deviceset name=\"C\"><gates><gate name=\"G$1\" symbol=\"C\"/></gates>"
      "<devices><device name=\"\" package=\"0603\"><connects><connect gate=\"G$1\" "
      "pin=\"1\" pad=\"1\"/></connects></device></devices></deviceset></devicesets>",
      "<part name=\"C1\" library=\"lib\" deviceset=\"C\" device=\"\" value=\"4.7\xB5\x46\"/>", "");
  const SchematicData s = parse_eagle_sch_text(text);
  ASSERT_EQ(s.components.size(), 1u);
  EXPECT_EQ(s.components[0].value,
            "4.7\xC2\xB5"
            "F");
}

TEST(EagleSch, ContentTest) {
  const struct {
    const char* head;
    bool eagle;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE eagle SYSTEM \"eagle.dtd\">\n"
       "<eagle version=\"9.6.2\">",
       true},
      {"\xEF\xBB\xBF<!-- saved --><eagle>", true},
      {"<eagleish/>", false},
      {"<export version=\"E\">", false},
      {"v 20130925 2\nC 40000 40000 0 0 0 title-B.sym", false},
      {"(kicad_sch (version 20230121)", false},
      {"<?xml version=\"1.0\"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_eagle_xml_text(c.head), c.eagle) << c.head;
}

}  // namespace
}  // namespace ondrava
