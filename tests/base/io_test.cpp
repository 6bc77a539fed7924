#include "base/io.h"

#include <gtest/gtest.h>

namespace {

// "YYYY/MM/DD HH:MM:SS " before the message.
constexpr const char* kStamp = "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";

TEST(FatalDeathTest, StampsMessageAndExitsOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(base::Fatal("boom"), testing::ExitedWithCode(1), std::string(kStamp) + "boom\n$");
  // A message that ends in a newline gets no second one.
  EXPECT_EXIT(base::Fatal("boom\n"), testing::ExitedWithCode(1), std::string(kStamp) + "boom\n$");
  EXPECT_EXIT(base::Fatal(""), testing::ExitedWithCode(1), std::string(kStamp) + "\n$");
  EXPECT_EXIT(base::Fatalf("bad %s at %d", "x", 3), testing::ExitedWithCode(1),
              std::string(kStamp) + "bad x at 3\n$");
}

TEST(FatalDeathTest, ExitStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(base::Exit(3), testing::ExitedWithCode(3), "^$");
}

}  // namespace
