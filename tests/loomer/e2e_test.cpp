#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ios>
#include <new>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/fmt.h"
#include "linktest.h"
#include "loomer/prog.h"
#include "objbuilder.h"
#include "testutil/child.h"

namespace {

using loomer::Addr;
using objtest::Bytes;

// The entry calls main.f and exits (exit_group) with what it returns.
const Bytes rt0 = {
    0xe8, 0, 0, 0, 0,              // call main.f
    0x48, 0x89, 0xc7,              // mov rdi, rax
    0xb8, 0xe7, 0x00, 0x00, 0x00,  // mov eax, 231
    0x0f, 0x05,                    // syscall
};

// main.f adds data reached through each kind of relocation:
// *(lib.ptr) = &lib.vals[1] (30), lib.two (5), lib.three (7), lib.zero (0)
// and the float literal 100.0: 142.
const Bytes fcode = {
    0x48, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0,  // movabs rax, lib.ptr        (absolute, 8)
    0x48, 0x8b, 0x00,                    // mov rax, [rax]
    0x8b, 0x00,                          // mov eax, [rax]
    0x48, 0x8d, 0x0d, 0, 0, 0, 0,        // lea rcx, [rip + lib.two]   (pc-relative, 4)
    0x03, 0x01,                          // add eax, [rcx]
    0xb9, 0, 0, 0, 0,                    // mov ecx, lib.three         (absolute, 4)
    0x03, 0x01,                          // add eax, [rcx]
    0x03, 0x05, 0, 0, 0, 0,              // add eax, [rip + lib.zero]
    0xf2, 0x0f, 0x2c, 0x0d, 0, 0, 0, 0,  // cvttsd2si ecx, [rip + $f64]
    0x01, 0xc8,                          // add eax, ecx
    0xc3,                                // ret
};

Bytes mainObject() {
  objtest::ObjBuilder b;
  b.imports({"lib"});
  b.sym("_rt0_amd64_darwin", zuobj::STEXT).data(rt0).reloc(1, 4, 5, 0, "main.f");
  b.sym("main.f", zuobj::STEXT)
      .data(fcode)
      .reloc(2, 8, 1, 0, "lib.ptr")
      .reloc(0x12, 4, 11, 0, "lib.two")
      .reloc(0x19, 4, 8, 0, "lib.three")
      .reloc(0x21, 4, 5, 0, "lib.zero")
      .reloc(0x29, 4, 5, 0, "$f64.4059000000000000")
      .func({.frame = 8, .pcsp = {0x02, 0x30, 0x00}, .pcfile = {0x02, 0x30, 0x00}, .pcline = {0x14, 0x30, 0x00},
             .files = {"main.s"}});
  return b.bytes();
}

// The library, with as many more unreached 16-byte symbols as filler asks.
Bytes libObject(int filler = 0) {
  objtest::ObjBuilder b;
  b.sym("lib.ptr", zuobj::SDATA).data(Bytes(8, 0)).reloc(0, 8, 1, 4, "lib.vals");
  b.sym("lib.vals", zuobj::SNOPTRDATA).data({99, 0, 0, 0, 30, 0, 0, 0});
  b.sym("lib.two", zuobj::SRODATA).data({5, 0, 0, 0});
  b.sym("lib.three", zuobj::SNOPTRDATA).data({7, 0, 0, 0});
  b.sym("lib.zero", zuobj::SBSS).size(8);
  b.sym("lib.unused", zuobj::SNOPTRDATA).data({1, 2, 3, 4});
  for (int i = 0; i < filler; i++) b.sym("lib.unused" + std::to_string(i), zuobj::SNOPTRDATA).data(Bytes(16, 1));
  return b.bytes();
}

struct E2E : linktest::Link {
  Bytes image;
  E2E() {
    objtest::writeFile(mainFile(), mainObject());
    pkg("lib", linktest::archive({libObject()}));
    pkg("runtime", objtest::ArchiveBuilder().bytes());
    setenv("ZUROOT", root.path().c_str(), 1);
  }
  // Links into image with a fresh program object each time.
  void link(loomer::Prog& prog) {
    prog.ZUOS = "darwin";
    prog.ZUARCH = "amd64";
    prog.UnmappedSize = 0x10000000;
    prog.Error = [this](const std::string& m) { errs.push_back(m); };
    std::ostringstream out;
    prog.link(out, mainFile());
    std::string s = out.str();
    image.assign(s.begin(), s.end());
  }
};

uint32_t u32(const Bytes& b, size_t off) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | b.at(off + size_t(i));
  return v;
}
uint64_t u64(const Bytes& b, size_t off) { return u32(b, off) | uint64_t(u32(b, off + 4)) << 32; }

// What a loader needs of the image: its mapped segments and entry point.
struct Image {
  struct Seg {
    Addr addr, size, off, fsize;
    uint32_t prot;
  };
  std::vector<Seg> segs;
  Addr entry = 0;
  bool ok = false;

  explicit Image(const Bytes& b) {
    if (b.size() < 32 || u32(b, 0) != 0xfeedfacf) return;
    size_t off = 32;
    for (uint32_t i = 0, n = u32(b, 16); i < n; i++) {
      uint32_t cmd = u32(b, off), size = u32(b, off + 4);
      if (cmd == 0x19) {
        Seg s{u64(b, off + 24), u64(b, off + 32), u64(b, off + 40), u64(b, off + 48), u32(b, off + 60)};
        if (s.fsize > b.size() || s.off > b.size() - s.fsize) return;
        if (s.prot != 0) segs.push_back(s);
      } else if (cmd == 5) {
        entry = u64(b, off + 8 + 4 * 34);
      }
      off += size;
    }
    ok = entry != 0 && !segs.empty();
  }
};

constexpr int cannotMap = 200;

// Maps the image's segments at their addresses in a child process and jumps
// to the entry point. The exit status of the child, or -1 for a signal.
int run(const Bytes& img) {
  Image im(img);
  if (!im.ok) return -2;
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto& s : im.segs) {
      size_t len = size_t((s.size + 4095) & ~Addr(4095));
      void* want = reinterpret_cast<void*>(s.addr);
      void* m = mmap(want, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
      if (m != want) _exit(cannotMap);
      std::memcpy(m, img.data() + s.off, size_t(s.fsize));
      int prot = (s.prot & 1 ? PROT_READ : 0) | (s.prot & 2 ? PROT_WRITE : 0) | (s.prot & 4 ? PROT_EXEC : 0);
      if (mprotect(m, len, prot) != 0) _exit(cannotMap);
    }
    reinterpret_cast<void (*)()>(im.entry)();
    _exit(201);
  }
  int st = 0;
  if (pid < 0 || waitpid(pid, &st, 0) != pid) return -3;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(E2E, LinksAnExecutable) {
  E2E t;
  t.link(t.p);
  ASSERT_EQ(t.p.NumError, 0) << t.errs[0];

  ASSERT_FALSE(t.p.Segments.empty());
  const loomer::Segment* last = t.p.Segments.back();
  EXPECT_EQ(t.image.size(), last->FileOffset + last->FileSize);
  Image im(t.image);
  ASSERT_TRUE(im.ok);
  EXPECT_EQ(im.entry, t.p.Entry);
  EXPECT_EQ(t.p.Entry, t.sym("_rt0_amd64_darwin")->Addr);
  EXPECT_EQ(t.p.Entry, 0x10001000u);
  EXPECT_EQ(t.sym("lib.unused"), nullptr);
  ASSERT_NE(t.sym("runtime.pclntab"), nullptr);

  // Linking the same inputs again gives the same bytes.
  Bytes first = t.image;
  loomer::Prog again;
  t.link(again);
  EXPECT_EQ(again.NumError, 0);
  EXPECT_TRUE(first == t.image);

  // A program links once: linking it again is reported and writes nothing.
  t.link(t.p);
  EXPECT_EQ(t.p.NumError, 1);
  EXPECT_EQ(t.errs, std::vector<std::string>{"link: the program is already linked"});
  EXPECT_TRUE(t.image.empty());
}

TEST(E2E, ToolsReadTheExecutable) {
  std::string objdump = testutil::findTool("llvm-objdump"), readobj = testutil::findTool("llvm-readobj");
  if (objdump.empty() || readobj.empty()) GTEST_SKIP() << "llvm-objdump or llvm-readobj not found";
  E2E t;
  t.link(t.p);
  ASSERT_EQ(t.p.NumError, 0) << t.errs[0];
  std::string file = t.root.write("a.out", t.image);

  auto r = testutil::run({objdump, "--macho", "-d", file}, {.mergeErr = true});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("alformed"), std::string::npos) << r.out;
  std::string call = base::Sprintf("callq\t0x%x", t.sym("main.f")->Addr);
  EXPECT_NE(r.out.find(call), std::string::npos) << call << "\n" << r.out;

  r = testutil::run({objdump, "--macho", "--private-headers", file}, {.mergeErr = true});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("alformed"), std::string::npos) << r.out;
  std::string rip = base::Sprintf("rip 0x%016x", t.p.Entry);
  EXPECT_NE(r.out.find(rip), std::string::npos) << rip << "\n" << r.out;

  r = testutil::run({readobj, "--file-headers", "--macho-segment", "--sections", file}, {.mergeErr = true});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("alformed"), std::string::npos) << r.out;
  for (const char* want : {"Name: __TEXT", "Name: __DATA", "Name: __functab", "Name: __bss"})
    EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
}

TEST(E2E, Runs) {
  E2E t;
  t.link(t.p);
  ASSERT_EQ(t.p.NumError, 0) << t.errs[0];
  int status = run(t.image);
  if (status == cannotMap) GTEST_SKIP() << "cannot map the image's segments at their addresses here";
  EXPECT_EQ(status, 142);
}

// Counts the threads the linker asks for, and starts them or, as under a
// process's thread limit, cannot.
struct ThreadHook {
  static inline int asked = 0;
  static inline bool refuse = false;
  decltype(loomer::detail::startThread) saved = loomer::detail::startThread;

  explicit ThreadHook(bool refuseThreads) {
    asked = 0;
    refuse = refuseThreads;
    loomer::detail::startThread = [](std::function<void()> fn) {
      asked++;
      if (refuse) throw std::system_error(EAGAIN, std::generic_category(), "pthread_create");
      return std::thread(std::move(fn));
    };
  }
  ~ThreadHook() { loomer::detail::startThread = saved; }
};

// A package file large enough to be read on a thread of its own is read on
// the linking thread when none can be started, to the same image and the
// same reports: whole, or cut short.
TEST(E2E, NoThreadForALargePackage) {
  Bytes lib = linktest::archive({libObject(20000)});
  ASSERT_GE(lib.size(), size_t(256 << 10));
  Bytes cut(lib.begin(), lib.end() - 100);

  for (const Bytes* file : {&lib, &cut}) {
    SCOPED_TRACE(file == &lib ? "whole" : "cut short");
    E2E t;
    t.pkg("lib", *file);
    std::vector<std::string> errs[2];
    Bytes image[2];
    for (int refuse = 0; refuse < 2; refuse++) {
      ThreadHook hook(refuse != 0);
      loomer::Prog p;
      t.errs.clear();
      t.link(p);
      EXPECT_EQ(ThreadHook::asked, 1);
      errs[refuse] = t.errs;
      image[refuse] = t.image;
    }
    EXPECT_EQ(errs[0], errs[1]);
    EXPECT_TRUE(image[0] == image[1]);
    if (file == &lib) {
      EXPECT_TRUE(errs[0].empty()) << errs[0][0];
      EXPECT_FALSE(image[0].empty());
    } else {
      EXPECT_FALSE(errs[0].empty());
    }
  }
}

// What becomes of an exception from the caller's own code: the stream's
// buffer, with the stream's exceptions() off or on for badbit, and the
// Error hook.
TEST(E2E, ExceptionsFromTheCaller) {
  // A buffer whose writes run fail: it throws, or returns to fail quietly.
  struct FailingBuf : std::streambuf {
    std::function<void()> fail;
    int_type overflow(int_type) override {
      fail();
      return traits_type::eof();
    }
    std::streamsize xsputn(const char*, std::streamsize) override {
      fail();
      return 0;
    }
  };
  enum Thrown { none, runtimeError, iosFailure };
  const std::function<void()> throwRuntime = [] { throw std::runtime_error("buffer"); };
  const std::function<void()> throwBadAlloc = [] { throw std::bad_alloc(); };
  const std::function<void()> quiet = [] {};
  const std::vector<std::string> writeFailed = {"mach-o error: writing output failed"};
  const std::vector<std::string> noMemory = {"loomer: out of memory"};
  struct Case {
    const char* what;
    const std::function<void()>& fail;
    bool badbit;  // in the stream's exceptions()
    Thrown thrown;
    const std::vector<std::string>& errs;
  };
  const Case cases[] = {
      {"throws, exceptions off", throwRuntime, false, none, writeFailed},
      {"throws bad_alloc, exceptions off", throwBadAlloc, false, none, writeFailed},
      {"fails, exceptions off", quiet, false, none, writeFailed},
      {"throws, badbit on", throwRuntime, true, runtimeError, {}},
      {"throws bad_alloc, badbit on", throwBadAlloc, true, none, noMemory},
      {"fails, badbit on", quiet, true, iosFailure, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    E2E t;
    t.p.ZUOS = "darwin";
    t.p.ZUARCH = "amd64";
    t.p.UnmappedSize = 0x10000000;
    t.p.Error = [&t](const std::string& m) { t.errs.push_back(m); };
    FailingBuf buf;
    buf.fail = c.fail;
    std::ostream out(&buf);
    if (c.badbit) out.exceptions(std::ios::badbit);
    Thrown thrown = none;
    try {
      t.p.link(out, t.mainFile());
    } catch (const std::ios_base::failure&) {
      thrown = iosFailure;
    } catch (const std::runtime_error&) {
      thrown = runtimeError;
    }
    EXPECT_EQ(thrown, c.thrown);
    EXPECT_EQ(t.errs, c.errs);
    EXPECT_EQ(t.p.NumError, int32_t(c.errs.size()));
  }

  // The hook's own exceptions: another passes through; bad_alloc counts as
  // running out of memory, told to the hook once more.
  for (bool badAlloc : {false, true}) {
    SCOPED_TRACE(badAlloc ? "hook throws bad_alloc" : "hook throws");
    E2E t;
    std::ostringstream out;
    loomer::Prog& p = t.p;
    p.ZUOS = "darwin";
    p.ZUARCH = "amd64";
    p.Error = [&t, badAlloc](const std::string& m) {
      t.errs.push_back(m);
      if (badAlloc) throw std::bad_alloc();
      throw std::runtime_error(m);
    };
    Thrown thrown = none;
    try {
      p.link(out, t.mainFile() + ".missing");
    } catch (const std::runtime_error&) {
      thrown = runtimeError;
    }
    EXPECT_EQ(thrown, badAlloc ? none : runtimeError);
    ASSERT_EQ(t.errs.size(), badAlloc ? 2u : 1u);
    EXPECT_EQ(t.errs.back(), badAlloc ? "loomer: out of memory" : t.errs.front());
    EXPECT_EQ(p.NumError, badAlloc ? 1 : 0);
    EXPECT_TRUE(out.str().empty());
  }
}

}  // namespace
