#include "base/outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace base {

namespace {

// The temporary file being written; empty when there is none. It changes
// only while the signals that end a run are held back. (A longer name is
// one the system refuses anyway.)
char tmpfile[PATH_MAX];
// What the temporary file replaces.
std::string target;

constexpr int kEndSignals[] = {
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The real-time signals too, which end the process by default.
template <class F>
void forEachEndSignal(F f) {
  for (int sig : kEndSignals) f(sig);
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) f(sig);
#endif
}

sigset_t endSignals() {
  sigset_t set;
  sigemptyset(&set);
  forEachEndSignal([&set](int sig) { sigaddset(&set, sig); });
  return set;
}

// Holds back the signals that end a run while it lives.
struct HoldEndSignals {
  sigset_t old;
  HoldEndSignals() {
    const sigset_t set = endSignals();
    ::sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~HoldEndSignals() {
    const int err = errno;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    errno = err;
  }
};

void onEndSignal(int sig) {
  if (tmpfile[0]) ::unlink(tmpfile);
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
}

void catchEndSignals() {
  struct sigaction sa {};
  sa.sa_handler = onEndSignal;
  sa.sa_mask = endSignals();  // one handler at a time
  forEachEndSignal([&sa](int sig) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL)
      ::sigaction(sig, &sa, nullptr);
  });
}

}  // namespace

int CreateOutput(const std::string& file) {
  RemoveOutput();
  target = file;
  struct stat st;
  if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    int fd;
    do fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
  }
  if (::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(file.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  // The mode is what the umask leaves.
  catchEndSignals();
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  uint64_t x = uint64_t(ts.tv_nsec) ^ uint64_t(ts.tv_sec) << 30 ^ uint64_t(::getpid()) << 12;
  for (int attempt = 0; attempt < 100; attempt++) {
    x = x * 6364136223846793005u + 1442695040888963407u;
    std::string name = target + ".";
    for (int i = 0; i < 6; i++) name += digits[(x >> (64 - 6 * (i + 1))) % (sizeof digits - 1)];
    if (name.size() >= sizeof tmpfile) {
      errno = ENAMETOOLONG;
      return -1;
    }
    int fd;
    {
      // Named as soon as it exists, for a signal to find.
      HoldEndSignals hold;
      fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) std::memcpy(tmpfile, name.c_str(), name.size() + 1);
    }
    if (fd >= 0) return fd;
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  return -1;
}

int CommitOutput() {
  if (!tmpfile[0]) return 0;
  int err = 0;
  {
    // A signal now finds the file either still to be renamed or in place.
    HoldEndSignals hold;
    if (::rename(tmpfile, target.c_str()) == 0)
      tmpfile[0] = 0;
    else
      err = errno;
  }
  if (err != 0) RemoveOutput();
  return err;
}

void RemoveOutput() {
  HoldEndSignals hold;
  if (tmpfile[0]) ::unlink(tmpfile);
  tmpfile[0] = 0;
}

}  // namespace base
