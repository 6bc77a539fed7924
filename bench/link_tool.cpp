// Helper of link_bench.sh.
//
//   link_tool gen N DIR   writes DIR/main.o (our object format) and DIR/main.s
//                         (the same program as x86-64 Mach-O assembly): an
//                         entry and N functions, each calling the next and
//                         taking the address of its own 8-byte data symbol.
//   link_tool link DIR OUT
//                         links DIR/main.o for darwin/amd64 into OUT.
//
// Each file is written whole or not at all, as scrivet writes its object
// (base/outfile.h): beside its target, and renamed over it once complete, so
// that a failed or interrupted run leaves what was there before.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>

#include "base/fmt.h"
#include "base/io.h"
#include "base/outfile.h"
#include "loomer/prog.h"
#include "objbuilder.h"

namespace {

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
  int fd = base::CreateOutput(file);
  int err = fd < 0 ? errno : base::WriteFull(fd, p, n);
  if (fd >= 0 && ::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) err = base::CommitOutput();
  if (err == 0) return true;
  base::RemoveOutput();
  writeFailed(file, err);
  return false;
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
  int fd = base::CreateOutput(outFile);
  if (fd < 0) return writeFailed(outFile, errno);
  FdBuf buf(fd);
  std::ostream out(&buf);
  p.link(out, dir + "/main.o");
  int err = buf.pubsync() != 0 ? buf.error() : 0;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && p.NumError == 0) err = base::CommitOutput();
  if (err == 0 && p.NumError == 0) return 0;
  base::RemoveOutput();
  return err != 0 ? writeFailed(outFile, err) : 1;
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
  std::string cmd = argc > 1 ? argv[1] : "";
  try {
    if (cmd == "gen" && argc == 4) {
      // (An empty DIR would put the files at the root.)
      const int n = count(argv[2]);
      if (n > 0 && argv[3][0] != 0) return gen(n, argv[3]);
    }
    if (cmd == "link" && argc == 4) return linkProgram(argv[2], argv[3]);
  } catch (const std::bad_alloc&) {
    base::RemoveOutput();
    base::WriteStderr("link_tool: out of memory\n");
    return 1;
  }
  std::fprintf(stderr, "usage: link_tool gen N DIR | link_tool link DIR OUT\n");
  return 2;
}
