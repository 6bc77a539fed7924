/*
 * Writes whole buffers to descriptors, retrying interrupted and short writes; Fatal prefixes a
 * local-time stamp, writes the line to standard error and ends through Exit.
 */
#include "base/io.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace base {

int WriteFull(int fd, const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    ssize_t w = ::write(fd, c, n);
    if (w < 0) {
      // An interrupted write is retried with the same bytes; any other failure returns its errno
      // at once.
      if (errno == EINTR) continue;
      return errno;
    }
    c += w;
    n -= size_t(w);
  }
  return 0;
}

bool WriteStdout(std::string_view s) { return WriteFull(1, s.data(), s.size()) == 0; }
bool WriteStderr(std::string_view s) { return WriteFull(2, s.data(), s.size()) == 0; }

void Fatal(std::string_view msg) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &tm);
  std::string line(stamp);
  line += msg;
  // An empty or unterminated message still ends with one newline.
  if (line.empty() || line.back() != '\n') line += '\n';
  WriteStderr(line);
  Exit(1);
}

void Exit(int status) { std::_Exit(status); }

}  // namespace base
