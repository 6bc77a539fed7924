#include "base/pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Runs of every size, small ones and ones larger than a chunk, made in a
// mix: each keeps its alignment and its contents while many more follow, so
// none overlaps another or moves.
TEST(Pool, RunsStayPutAndApart) {
  base::Pool pool;
  struct Run {
    const uint8_t* p;
    size_t n;
    uint8_t fill;
  };
  std::vector<Run> runs;
  const size_t sizes[] = {1, 3, 8, 24, 100, 4000, 9000, 70000};
  for (int i = 0; i < 2000; i++) {
    size_t n = sizes[size_t(i) % std::size(sizes)];
    uint8_t fill = uint8_t(i * 7 + 1);
    if (i % 3 == 0) {
      std::span<uint64_t> w = pool.array<uint64_t>((n + 7) / 8);
      ASSERT_EQ(reinterpret_cast<uintptr_t>(w.data()) % alignof(uint64_t), 0u) << i;
      for (uint64_t& x : w) x = 0x0101010101010101u * fill;
      runs.push_back({reinterpret_cast<const uint8_t*>(w.data()), w.size_bytes(), fill});
    } else {
      char* c = pool.chars(n);
      std::fill(c, c + n, char(fill));
      runs.push_back({reinterpret_cast<const uint8_t*>(c), n, fill});
    }
  }
  for (size_t i = 0; i < runs.size(); i++)
    for (size_t k = 0; k < runs[i].n; k++) ASSERT_EQ(runs[i].p[k], runs[i].fill) << i << " " << k;
}

TEST(Pool, CopiesAndEmptyRuns) {
  base::Pool pool;
  std::string s = "runtime.main";
  std::string_view v = pool.str(s);
  s.assign(s.size(), 'x');
  EXPECT_EQ(v, "runtime.main");
  EXPECT_TRUE(pool.str("").empty());
  EXPECT_EQ(pool.room<int>(0), nullptr);
  EXPECT_TRUE(pool.array<int>(0).empty());
  const std::vector<int32_t> src = {1, -2, 3};
  std::span<int32_t> c = pool.copy(std::span<const int32_t>(src));
  EXPECT_EQ(std::vector<int32_t>(c.begin(), c.end()), src);
  EXPECT_NE(c.data(), src.data());
  EXPECT_EQ(pool.array<int32_t>(4)[3], 0);
}

}  // namespace
