// Helper of link_bench.sh.
//
//   link_tool gen N DIR   writes DIR/main.o (our object format) and DIR/main.s
//                         (the same program as x86-64 Mach-O assembly): an
//                         entry and N functions, each calling the next and
//                         taking the address of its own 8-byte data symbol.
//   link_tool link DIR OUT
//                         links DIR/main.o for darwin/amd64 into OUT.
//
// Each file is written whole or not at all: to a fresh file beside it, which
// is renamed over it once complete, so that a failed run leaves what was
// there before. An existing file that is not a regular one (a device such
// as /dev/null) is written in place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>

#include "base/fmt.h"
#include "base/io.h"
#include "loomer/prog.h"
#include "objbuilder.h"

namespace {

// The temporary file being written, for the handler of the signals that end
// a run to remove. It lies in a fixed buffer and changes only while those
// signals are held back; there is one at a time.
char tmpName[PATH_MAX];

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t endSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndSignals) sigaddset(&set, sig);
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

// Removes the temporary file, then ends the run by the same signal.
void onEndSignal(int sig) {
  if (tmpName[0]) ::unlink(tmpName);
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
}

// Only signals left at their default action are taken: one ignored when the
// run started (under nohup) stays ignored.
void catchEndSignals() {
  struct sigaction sa {};
  sa.sa_handler = onEndSignal;
  sa.sa_mask = endSignals();
  for (int sig : kEndSignals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL)
      ::sigaction(sig, &sa, nullptr);
  }
}

// A file being written. Unless committed, it is discarded when it goes
// away: the temporary file is removed and the target left as it was.
struct Output {
  std::string target;  // what is replaced: the file named, or what a symbolic link names
  int fd = -1;
  bool direct = false;  // written in place, no temporary

  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { discard(); }

  // Opens the file for writing; 0, or the errno of the failure.
  int open(const std::string& file) {
    target = file;
    struct stat st;
    if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      direct = true;
      do fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      while (fd < 0 && errno == EINTR);
      return fd < 0 ? errno : 0;
    }
    if (::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      if (char* real = ::realpath(file.c_str(), nullptr)) {
        target = real;
        std::free(real);
      }
    }
    // Made exclusively, so that no file or link already there is written
    // through; the mode is what the umask leaves.
    for (int attempt = 0; attempt < 100; attempt++) {
      std::string name = base::Sprintf("%s.%d.%d.tmp", target, int(::getpid()), attempt);
      if (name.size() >= sizeof tmpName) return ENAMETOOLONG;
      HoldEndSignals hold;  // named as soon as it exists, for a signal to find
      fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        std::memcpy(tmpName, name.c_str(), name.size() + 1);
        return 0;
      }
      if (errno != EEXIST && errno != EINTR) return errno;
    }
    return EEXIST;
  }

  // Closes the written file and puts it in place; 0, or the errno of the
  // failure, when it is discarded.
  int commit() {
    int err = ::close(fd) == 0 ? 0 : errno;
    fd = -1;
    if (err == 0 && !direct) {
      HoldEndSignals hold;  // a signal finds the file either still to be renamed or in place
      if (::rename(tmpName, target.c_str()) == 0)
        tmpName[0] = 0;
      else
        err = errno;
    }
    discard();
    return err;
  }

  void discard() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (direct) return;
    HoldEndSignals hold;
    if (tmpName[0]) ::unlink(tmpName);
    tmpName[0] = 0;
  }
};

// An output stream's buffer over a file descriptor that keeps the errno of
// the first failed write; nothing is written after it.
class FdBuf : public std::streambuf {
 public:
  explicit FdBuf(int fd) : fd_(fd) { setp(buf_, buf_ + sizeof buf_); }
  int error() const { return err_; }

 protected:
  int sync() override {
    if (err_ == 0 && pptr() > pbase()) err_ = base::WriteFull(fd_, pbase(), size_t(pptr() - pbase()));
    setp(buf_, buf_ + sizeof buf_);
    return err_ == 0 ? 0 : -1;
  }
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  // Large blocks (a segment's contents) go straight to the file.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n > epptr() - pptr()) {
      if (sync() != 0) return 0;
      if (n >= std::streamsize(sizeof buf_)) {
        err_ = base::WriteFull(fd_, s, size_t(n));
        return err_ == 0 ? n : 0;
      }
    }
    std::memcpy(pptr(), s, size_t(n));
    pbump(int(n));
    return n;
  }

 private:
  int fd_;
  int err_ = 0;
  char buf_[64 << 10];
};

int writeFailed(const std::string& file, int err) {
  base::Eprintf("link_tool: write %s: %s\n", file, std::strerror(err));
  return 1;
}

// Writes the n bytes at p as the whole file; a failure is said on standard
// error, with the system's reason.
bool writeOut(const std::string& file, const void* p, size_t n) {
  Output o;
  int err = o.open(file);
  if (err == 0) err = base::WriteFull(o.fd, p, n);
  if (err == 0) err = o.commit();
  if (err != 0) writeFailed(file, err);
  return err == 0;
}

int gen(int n, const std::string& dir) {
  objtest::ObjBuilder b;
  std::string s = ".section __TEXT,__text\n.globl _rt0\n_rt0:\n  callq _f0\n  movl $60, %eax\n  syscall\n";
  b.sym("_rt0_amd64_darwin", zuobj::STEXT)
      .data({0xe8, 0, 0, 0, 0, 0xb8, 0x3c, 0, 0, 0, 0x0f, 0x05})
      .reloc(1, 4, 5, 0, "f0");
  for (int i = 0; i < n; i++) {
    std::string f = base::Sprintf("f%d", i), d = base::Sprintf("d%d", i);
    // call next; lea rax, [rip + d]; ret  (the last one only takes its data)
    objtest::Bytes code;
    auto& sym = b.sym(f, zuobj::STEXT);
    if (i + 1 < n) {
      code = {0xe8, 0, 0, 0, 0};
      sym.reloc(1, 4, 5, 0, base::Sprintf("f%d", i + 1));
      base::Appendf(s, "_%s:\n  callq _f%d\n", f, i + 1);
    } else {
      base::Appendf(s, "_%s:\n", f);
    }
    sym.reloc(int64_t(code.size()) + 3, 4, 5, 0, d);
    code.insert(code.end(), {0x48, 0x8d, 0x05, 0, 0, 0, 0, 0xc3});
    base::Appendf(s, "  leaq _%s(%%rip), %%rax\n  retq\n", d);
    uint8_t size = uint8_t(code.size());
    sym.data(code).func({.frame = 8,
                         .pcsp = {0x02, size, 0x00},
                         .pcfile = {0x02, size, 0x00},
                         .pcline = {0x02, size, 0x00},
                         .files = {"gen.s"}});
  }
  s += ".section __DATA,__data\n";
  for (int i = 0; i < n; i++) {
    std::string d = base::Sprintf("d%d", i);
    objtest::Bytes v(8, 0);
    for (int k = 0; k < 4; k++) v[size_t(k)] = uint8_t(i >> (8 * k));
    b.sym(d, zuobj::SNOPTRDATA).data(v);
    base::Appendf(s, "_%s: .quad %d\n", d, i);
  }
  s += ".subsections_via_symbols\n";

  objtest::Bytes obj = b.bytes();
  if (!writeOut(dir + "/main.o", obj.data(), obj.size())) return 1;
  return writeOut(dir + "/main.s", s.data(), s.size()) ? 0 : 1;
}

int linkProgram(const std::string& dir, const std::string& outFile) {
  loomer::init();
  // Left to the process's end, as a linker's driver would: tearing down
  // every table costs time and changes nothing.
  loomer::Prog& p = *new loomer::Prog;
  p.ZUOS = "darwin";
  p.ZUARCH = "amd64";
  // The output is made first: a file that cannot be written is said
  // before the link's work, not after it.
  Output o;
  if (int err = o.open(outFile)) return writeFailed(outFile, err);
  FdBuf buf(o.fd);
  std::ostream out(&buf);
  p.link(out, dir + "/main.o");
  if (buf.pubsync() != 0) return writeFailed(outFile, buf.error());
  if (p.NumError > 0) return 1;
  if (int err = o.commit()) return writeFailed(outFile, err);
  return 0;
}

// N of gen: a whole decimal number of at least 1 that fits an int; 0 when
// the text is none.
int count(const char* s) {
  int n = 0;
  if (*s < '0' || *s > '9') return 0;
  auto [end, ec] = std::from_chars(s, s + std::strlen(s), n);
  return ec == std::errc() && *end == 0 ? n : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A write that fails for the file-size limit or a reader gone away is
  // reported and its file discarded, like any failed write.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  catchEndSignals();
  std::string cmd = argc > 1 ? argv[1] : "";
  try {
    if (cmd == "gen" && argc == 4) {
      // (An empty DIR would put the files at the root.)
      const int n = count(argv[2]);
      if (n > 0 && argv[3][0] != 0) return gen(n, argv[3]);
    }
    if (cmd == "link" && argc == 4) return linkProgram(argv[2], argv[3]);
  } catch (const std::bad_alloc&) {
    base::WriteStderr("link_tool: out of memory\n");
    return 1;
  }
  std::fprintf(stderr, "usage: link_tool gen N DIR | link_tool link DIR OUT\n");
  return 2;
}
