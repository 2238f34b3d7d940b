#include "engine/parser/sexp_parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ondrava {
namespace {

std::string error_text(std::string_view text) {
  try {
    parse_sexp(text);
  } catch (const SexpParseError& e) {
    return e.what();
  }
  return "(no error)";
}

// Text of the root's child `i` (of the root itself when i < 0) of the tree
// read from `text`.
std::string text_in(std::string_view text, int i = -1) {
  const SexpTree tree = parse_sexp(text);
  const SexpNode& root = tree.root();
  return std::string(i < 0 ? root.text() : root[static_cast<std::size_t>(i)].text());
}

TEST(SexpParser, ReadsNestedListsAndQuotedText) {
  const SexpTree n_tree = parse_sexp(R"((a (b c) "d e"))");
  const SexpNode& n = n_tree.root();
  ASSERT_TRUE(n.is_list());
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[0].text(), "a");
  EXPECT_EQ(n.tag(), "a");
  ASSERT_TRUE(n[1].is_list());
  EXPECT_EQ(n[1][0].text(), "b");
  EXPECT_EQ(n[1][1].text(), "c");
  EXPECT_TRUE(n[2].is_text());
  EXPECT_EQ(n[2].text(), "d e");
}

TEST(SexpParser, TopLevelAtomAndTrailingBlanksAndComments) {
  EXPECT_EQ(text_in("abc"), "abc");
  EXPECT_EQ(text_in("  \"a b\"  \n"), "a b");
  const SexpTree n_tree = parse_sexp("(a)\n\n; closing comment\n");
  const SexpNode& n = n_tree.root();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].text(), "a");
  const SexpTree empty = parse_sexp("()");
  EXPECT_TRUE(empty.root().is_list());
  EXPECT_EQ(empty.root().size(), 0u);
}

TEST(SexpParser, SyntaxFaultsCarryCharacterPositions) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "Empty input (position: 0)"},
      {"   ; only a comment\n  ", "Empty input (position: 22)"},
      {")", "Unexpected ')' (position: 0)"},
      {"(a (b)", "Unclosed parenthesis (position: 6)"},
      {"(a \"bc", "Unterminated quoted string (position: 6)"},
      {"(a \"bc\\", "Unexpected end in escape sequence (position: 7)"},
      // Positions count characters, not bytes: "Ω" is two bytes, one character.
      {"(Ω (b)", "Unclosed parenthesis (position: 6)"},
      {"\"ΩΩΩ", "Unterminated quoted string (position: 4)"},
      // Anything after the root list: an early ")" drops the rest of a file.
      {"(a)(b)", "Unexpected text after the end of the file at line 1 (position: 3)"},
      {"(a (b))\n (c)\n)\n", "Unexpected text after the end of the file at line 2 (position: 9)"},
      {"(a)\n\n)", "Unexpected text after the end of the file at line 3 (position: 5)"},
      {"  \"a b\" rest", "Unexpected text after the end of the file at line 1 (position: 8)"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_text(c.text), c.error) << c.text;
}

TEST(SexpParser, EscapesInQuotedStrings) {
  const SexpTree n_tree = parse_sexp(R"((s "a\nb" "t\tx" "q\"q" "b\\s" "k\xq"))");
  const SexpNode& n = n_tree.root();
  EXPECT_EQ(n[1].text(), "a\nb");
  EXPECT_EQ(n[2].text(), "t\tx");
  EXPECT_EQ(n[3].text(), "q\"q");
  EXPECT_EQ(n[4].text(), "b\\s");
  EXPECT_EQ(n[5].text(), "k\\xq");
  EXPECT_EQ(text_in("(s \"line\nbreak\")", 1), "line\nbreak");
}

TEST(SexpParser, CommentsOnlyWhereANodeMayBegin) {
  const SexpTree n_tree = parse_sexp("(x ab;cd)");
  const SexpNode& n = n_tree.root();
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[1].text(), "ab;cd");
  const SexpTree m_tree = parse_sexp("(x ; comment (not a list\n)");
  const SexpNode& m = m_tree.root();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].text(), "x");
  // Form feed and non-breaking space are ordinary characters.
  EXPECT_EQ(text_in("(a\fb)", 0), "a\fb");
  EXPECT_EQ(text_in("(a\xC2\xA0z)", 0), "a\xC2\xA0z");
  // A double quote inside an atom belongs to the atom.
  EXPECT_EQ(text_in("(a b\"c)", 1), "b\"c");
}

TEST(SexpParser, DeepNestingIsAnErrorNotACrash) {
  std::string deep(100000, '(');
  EXPECT_THROW(parse_sexp(deep), SexpParseError);
  std::string ok(kMaxSexpDepth, '(');
  ok += std::string(kMaxSexpDepth, ')');
  EXPECT_NO_THROW(parse_sexp(ok));
  std::string too_deep = "(" + ok + ")";
  EXPECT_EQ(error_text(too_deep).rfind("Nesting too deep", 0), 0u);
}

TEST(SexpLookups, FindNodesIsPreOrderAndIncludesNestedMatches) {
  const SexpTree n_tree = parse_sexp("(a (at 1 2) (b (at 3 4)) (at (at 5 6)))");
  const SexpNode& n = n_tree.root();
  auto found = find_nodes(n, "at");
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ((*found[0])[1].text(), "1");
  EXPECT_EQ((*found[1])[1].text(), "3");
  EXPECT_TRUE((*found[2])[1].is_list());
  EXPECT_EQ((*found[3])[1].text(), "5");
  const SexpTree atom = parse_sexp("at");
  EXPECT_TRUE(find_nodes(atom.root(), "at").empty());
  // A quoted tag matches like an atom; comparison is case-sensitive.
  const SexpTree quoted = parse_sexp(R"(("at" 1))");
  EXPECT_EQ(find_nodes(quoted.root(), "at").size(), 1u);
  const SexpTree upper = parse_sexp("(AT 1)");
  EXPECT_TRUE(find_nodes(upper.root(), "at").empty());
}

TEST(SexpLookups, NodeValuesLookOnlyAtDirectChildren) {
  const SexpTree n_tree =
      parse_sexp("(sym (lib_id \"Device:R\") (at 1 2) (x) (at 3 4) (b (uuid u1)) (v (l 1)))");
  const SexpNode& n = n_tree.root();
  EXPECT_EQ(get_node_value(n, "lib_id"), "Device:R");
  EXPECT_EQ(get_node_value(n, "at"), "1");
  EXPECT_EQ(get_node_value(n, "uuid", "none"), "none");
  EXPECT_EQ(get_node_value(n, "x", "dflt"), "dflt");  // fewer than two elements
  EXPECT_EQ(get_node_value(n, "v"), "(l 1)");
  EXPECT_EQ(get_node_values(n, "at"), (std::vector<std::string>{"1", "3"}));
  EXPECT_TRUE(get_node_values(n, "missing").empty());
}

TEST(SexpTrees, OwnTheirTextWhateverTheCallerDoesWithIt) {
  std::string source = R"((sym (lib_id "Device:R") (name "a\"b") atom))";
  const std::string expected = source;
  const SexpTree copied = parse_sexp(std::string_view(source));
  const SexpTree moved = parse_sexp(std::move(source));
  source.assign(expected.size(), 'x');  // the caller reuses its buffer
  EXPECT_EQ(copied, moved);
  EXPECT_EQ(moved.root().to_string(), R"((sym (lib_id Device:R) (name "a\"b") atom))");
  EXPECT_EQ(get_node_value(moved.root(), "name"), "a\"b");
}

TEST(SexpTrees, SubtreeCopyOutlivesTheTreeItCameFrom) {
  std::unique_ptr<SexpTree> whole =
      std::make_unique<SexpTree>(parse_sexp(R"((root (keep "x y" (deep "q\tz" ())) (drop 1)))"));
  const SexpTree kept(*find_child(whole->root(), "keep"));
  const std::string before = kept.root().to_string();
  const SexpTree shared = kept;  // copies share the storage
  whole.reset();
  EXPECT_EQ(before, R"((keep "x y" (deep "q\tz" ())))");
  EXPECT_EQ(kept.root().to_string(), before);
  EXPECT_EQ(shared, kept);
  EXPECT_EQ(get_node_value(shared.root(), "keep", "none"), "none");
  EXPECT_EQ((*find_nodes(kept.root(), "deep")[0])[1].text(), "q\tz");
  const SexpTree none;
  EXPECT_TRUE(none.root().is_text());
  EXPECT_EQ(none.root().text(), "");
}

TEST(SexpTrees, ListsLargerThanAStorageBlockKeepEveryChildInOrder) {
  // Far more children than one block of nodes holds, and lists after it.
  std::string text = "(big";
  const int n = 200000;
  for (int i = 0; i < n; ++i) text += " (v " + std::to_string(i) + ")";
  text += " tail)";
  const SexpTree tree = parse_sexp(std::move(text));
  const SexpNode& root = tree.root();
  ASSERT_EQ(root.size(), static_cast<std::size_t>(n) + 2);
  for (int i : {0, 1, 65535, 65536, n - 1}) {
    EXPECT_EQ(root[static_cast<std::size_t>(i) + 1][1].text(), std::to_string(i));
  }
  EXPECT_EQ(root[static_cast<std::size_t>(n) + 1].text(), "tail");
  EXPECT_EQ(get_node_values(root, "v").size(), static_cast<std::size_t>(n));
}

}  // namespace
}  // namespace ondrava
