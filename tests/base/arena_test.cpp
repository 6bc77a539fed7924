#include "base/arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Elements never move, across chunk boundaries and after a truncate takes
// storage back; the storage taken back is where the next elements go.
TEST(Arena, KeepsPlacesAndReusesTruncatedStorage) {
  base::Arena<std::string, 64> a;  // two strings a chunk: many boundaries
  std::vector<std::string*> kept;
  for (int i = 0; i < 9; i++) kept.push_back(&a.emplace_back(std::string(40, char('a' + i))));
  std::vector<std::string*> dropped;
  for (int i = 0; i < 7; i++) dropped.push_back(&a.emplace_back("dropped"));
  EXPECT_EQ(a.size(), 16u);

  a.truncate(9);
  EXPECT_EQ(a.size(), 9u);
  for (int i = 0; i < 7; i++) EXPECT_EQ(&a.emplace_back(std::to_string(i)), dropped[size_t(i)]);
  for (int i = 0; i < 9; i++) EXPECT_EQ(*kept[size_t(i)], std::string(40, char('a' + i)));
  EXPECT_EQ(*dropped[6], "6");

  a.truncate(0);  // to empty, then past the old end
  EXPECT_EQ(&a.emplace_back("x"), kept[0]);
  for (int i = 1; i < 20; i++) a.emplace_back("x");
  EXPECT_EQ(a.size(), 20u);
  EXPECT_EQ(*kept[0], "x");
}

}  // namespace
