/*
 * Runs a function in a forked child whose standard output and error go into two pipes. The parent
 * polls both pipes until each reaches end of file, so neither pipe can fill and stall the child,
 * then reaps it and records its exit status. hasDatePrefix compares a string with a fixed
 * character pattern.
 */
#include "testutil/child.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace testutil {

ChildResult runChild(const std::function<void()>& fn) {
  int outp[2], errp[2];
  if (pipe(outp) != 0 || pipe(errp) != 0) std::abort();
  // Output still buffered in this process would be copied into the child and
  // written there as if the child had printed it.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(outp[1], 1);
    dup2(errp[1], 2);
    close(outp[0]);
    close(errp[0]);
    fn();
    // _exit ends the child without running the exit handlers or flushing the stdio buffers it
    // inherited; a fn that returns counts as status 0.
    _exit(0);
  }
  close(outp[1]);
  close(errp[1]);
  ChildResult r;
  pollfd fds[2] = {{outp[0], POLLIN, 0}, {errp[0], POLLIN, 0}};
  int open = 2;
  char buf[4096];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        open--;
      } else {
        (i == 0 ? r.out : r.err).append(buf, size_t(n));
      }
    }
  }
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

bool hasDatePrefix(const std::string& s) {
  // "YYYY/MM/DD HH:MM:SS "
  static const char shape[] = "dddd/dd/dd dd:dd:dd ";
  // sizeof shape counts the trailing NUL, so at least 20 characters must be present.
  if (s.size() < sizeof shape - 1) return false;
  for (size_t i = 0; i + 1 < sizeof shape; i++) {
    bool ok = shape[i] == 'd' ? (s[i] >= '0' && s[i] <= '9') : s[i] == shape[i];
    if (!ok) return false;
  }
  return true;
}

}  // namespace testutil
