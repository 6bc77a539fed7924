// Helper of link_bench.sh.
//
//   link_tool gen N DIR   writes DIR/main.o (our object format) and DIR/main.s
//                         (the same program as x86-64 Mach-O assembly): an
//                         entry and N functions, each calling the next and
//                         taking the address of its own 8-byte data symbol.
//   link_tool link DIR OUT
//                         links DIR/main.o for darwin/amd64 into OUT.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "base/fmt.h"
#include "base/io.h"
#include "loomer/prog.h"
#include "objbuilder.h"

namespace {

// Writes the n bytes at p as the whole file; a failure is said on standard
// error, with the system's reason.
bool writeOut(const std::string& file, const void* p, size_t n) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  int err = fd < 0 ? errno : base::WriteFull(fd, p, n);
  if (fd >= 0 && ::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) return true;
  base::Eprintf("link_tool: write %s: %s\n", file, std::strerror(err));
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
  std::ofstream out(outFile, std::ios::binary);
  p.link(out, dir + "/main.o");
  out.close();
  if (!out) p.errorf("writing %s failed", outFile);
  return p.NumError > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "gen" && argc == 4) return gen(std::atoi(argv[2]), argv[3]);
  if (cmd == "link" && argc == 4) return linkProgram(argv[2], argv[3]);
  std::fprintf(stderr, "usage: link_tool gen N DIR | link_tool link DIR OUT\n");
  return 2;
}
