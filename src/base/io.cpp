#include "base/io.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace base {

static bool writeAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    s.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool (*StdoutHandler)(std::string_view s) = nullptr;

bool WriteStdout(std::string_view s) { return StdoutHandler ? StdoutHandler(s) : writeAll(1, s); }
bool WriteStderr(std::string_view s) { return writeAll(2, s); }

void (*FatalHandler)(std::string_view msg) = nullptr;

void Fatal(std::string_view msg) {
  if (FatalHandler) FatalHandler(msg);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &tm);
  std::string line(stamp);
  line += msg;
  if (line.empty() || line.back() != '\n') line += '\n';
  WriteStderr(line);
  Exit(1);
}

void Exit(int status) { std::_Exit(status); }

}  // namespace base
