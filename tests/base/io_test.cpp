/*
 * Tests for the low-level output and exit helpers. WriteFull is checked against a regular file, a
 * bad descriptor and a full device. Fatal, Fatalf and Exit are each run in a child process,
 * checking the exit code and exactly what reaches stderr.
 */
#include "base/io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// "YYYY/MM/DD HH:MM:SS " before the message.
constexpr const char* kStamp = "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";

// Every byte reaches the file; a failed write gives its errno.
TEST(WriteFull, WritesAllOrSaysWhy) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  int fd = fileno(f);
  // 3 << 20 is 3,145,728 bytes, large enough that one write call may take only part of it, so
  // WriteFull has to keep going until everything is written.
  std::string big(3 << 20, '\0');
  // The pattern varies from byte to byte, so a chunk that was dropped, repeated or moved would
  // make the comparison fail.
  for (size_t i = 0; i < big.size(); i++) big[i] = char(i * 131 >> 3);
  EXPECT_EQ(base::WriteFull(fd, big.data(), big.size()), 0);
  EXPECT_EQ(base::WriteFull(fd, "", 0), 0);
  // One byte longer than what was written, so a pread returning exactly big.size() shows nothing
  // extra reached the file.
  std::string back(big.size() + 1, '\0');
  EXPECT_EQ(::pread(fd, back.data(), back.size(), 0), ssize_t(big.size()));
  back.pop_back();
  EXPECT_EQ(back, big);
  std::fclose(f);

  // The error is returned as a value, not thrown.
  EXPECT_EQ(base::WriteFull(-1, "x", 1), EBADF);
  // Writes to /dev/full fail with ENOSPC; this part is skipped where the device cannot be opened.
  int full = ::open("/dev/full", O_WRONLY);
  if (full >= 0) {
    EXPECT_EQ(base::WriteFull(full, big.data(), big.size()), ENOSPC);
    ::close(full);
  }
}

TEST(FatalDeathTest, StampsMessageAndExitsOne) {
  // The threadsafe style re-runs the test binary for each death check rather than forking the
  // current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The anchors require the stamp, the message and a single newline, with nothing else on stderr.
  EXPECT_EXIT(base::Fatal("boom"), testing::ExitedWithCode(1), std::string(kStamp) + "boom\n$");
  // A message that ends in a newline gets no second one.
  EXPECT_EXIT(base::Fatal("boom\n"), testing::ExitedWithCode(1), std::string(kStamp) + "boom\n$");
  // An empty message still gets the stamp and the newline.
  EXPECT_EXIT(base::Fatal(""), testing::ExitedWithCode(1), std::string(kStamp) + "\n$");
  EXPECT_EXIT(base::Fatalf("bad %s at %d", "x", 3), testing::ExitedWithCode(1),
              std::string(kStamp) + "bad x at 3\n$");
}

TEST(FatalDeathTest, ExitStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit passes the status through and writes nothing to stderr.
  EXPECT_EXIT(base::Exit(3), testing::ExitedWithCode(3), "^$");
}

}  // namespace
