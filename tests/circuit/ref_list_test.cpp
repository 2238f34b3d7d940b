// The shared reference list: copies share one list, a change never reaches
// another holder, and it reads like the vector it was made from.
#include "engine/circuit/ref_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ondrava::circuit {
namespace {

// A copy shares the original's storage. Each kind of change must detach only the changed copy,
// leaving the source and other copies with the old contents.
TEST(RefList, CopiesShareOneListUntilOneOfThemChanges) {
  const RefList rail = std::vector<std::string>{"U1", "U2", "U3"};
  RefList a = rail;
  RefList b = rail;
  EXPECT_TRUE(a.shares_with(rail));
  EXPECT_TRUE(b.shares_with(rail));

  struct Change {
    const char* what;
    void (*apply)(RefList&);
    std::vector<std::string> after;
  };
  // Each change runs on a fresh copy of rail. The "edit" case calls edit() twice in one
  // expression, so it passes only if both calls return the same detached vector.
  const Change changes[] = {
      {"push_back", [](RefList& l) { l.push_back("U9"); }, {"U1", "U2", "U3", "U9"}},
      {"insert at the front",
       [](RefList& l) { l.insert(l.begin(), "U9"); },
       {"U9", "U1", "U2", "U3"}},
      {"insert in the middle",
       [](RefList& l) { l.insert(l.begin() + 2, "U9"); },
       {"U1", "U2", "U9", "U3"}},
      {"edit", [](RefList& l) { l.edit().erase(l.edit().begin()); }, {"U2", "U3"}},
      {"clear", [](RefList& l) { l.clear(); }, {}},
  };
  for (const Change& c : changes) {
    RefList changed = rail;
    c.apply(changed);
    EXPECT_EQ(changed, c.after) << c.what;
    EXPECT_FALSE(changed.shares_with(rail)) << c.what;
    // The source keeps its three entries, and the untouched copy a still compares equal to it.
    EXPECT_EQ(rail, (std::vector<std::string>{"U1", "U2", "U3"})) << c.what;
    EXPECT_EQ(a, rail) << c.what;
  }
}

TEST(RefList, ReadsLikeAVector) {
  RefList none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(none.begin(), none.end());
  // An empty list shares with no other list, not even with another empty one.
  EXPECT_FALSE(none.shares_with(RefList{}));
  none.push_back("C1");  // an empty list grows like any other
  EXPECT_EQ(none, std::vector<std::string>{"C1"});

  const RefList l{"U1", "R2"};
  EXPECT_EQ(l.size(), 2u);
  EXPECT_EQ(l.front(), "U1");
  EXPECT_EQ(l.back(), "R2");
  EXPECT_EQ(l[1], "R2");
  EXPECT_NE(std::find(l.begin(), l.end(), "R2"), l.end());
  // A RefList binds to a const vector reference, so it can be passed where a vector is read.
  const std::vector<std::string>& as_vector = l;
  EXPECT_EQ(as_vector, (std::vector<std::string>{"U1", "R2"}));
}

}  // namespace
}  // namespace ondrava::circuit
