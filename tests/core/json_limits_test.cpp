#include "engine/json_limits.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/server.h"

namespace ondrava {
namespace {

std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonLimits, DepthCountsBracketsOutsideStrings) {
  struct Case {
    std::string text;
    std::size_t depth;
  };
  const Case cases[] = {
      {"", 0},
      {"42", 0},
      {"[]", 1},
      {R"({"a": [1, {"b": []}], "c": {}})", 4},
      {R"(["[[[", "{{"])", 1},
      {R"(["\"[[", "\\", [2]])", 2},
      {"]]]][", 1},  // not JSON: never below what a reader could build
      {nested(600), 600},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_nesting_depth(c.text), c.depth) << c.text.substr(0, 40);
  }
  EXPECT_EQ(json_depth_problem(nested(512)), "");
  EXPECT_EQ(json_depth_problem(nested(513)), "nesting deeper than 512 levels");
}

// Copying or writing a value this deep used to overflow the stack.
TEST(JsonLimits, DeeplyNestedRequestLinesAreAnsweredNotFatal) {
  const std::string deep = R"({"id": )" + nested(200000) + R"(, "method": "ping"})";
  Json r = Json::parse(*handle_line(deep));
  EXPECT_TRUE(r["id"].is_null());
  EXPECT_EQ(r["error"]["code"], -32000);
  EXPECT_EQ(r["error"]["message"], "Invalid JSON: nesting deeper than 512 levels");

  // (Deep, but within the limit; in the params: an id that long is refused.)
  const std::string fine =
      R"({"id": 1, "method": "ping", "params": {"deep": )" + nested(500) + "}}";
  r = Json::parse(*handle_line(fine));
  EXPECT_EQ(r["result"]["status"], "ok");
}

}  // namespace
}  // namespace ondrava
