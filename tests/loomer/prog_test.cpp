#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/fmt.h"
#include "base/io.h"
#include "linktest.h"
#include "testutil/child.h"

namespace {

using linktest::Link;
using objtest::ObjBuilder;

// Sets or clears an environment variable (null clears).
void setEnv(const char* key, const char* value) {
  if (value) setenv(key, value, 1);
  else unsetenv(key);
}

struct ConfigCase {
  const char* envOS;
  const char* envArch;
  const char* os;
  const char* arch;
  const char* format;
  const char* start;
  std::vector<std::string> errs;
  const char* wantFormat;
  const char* wantStart;
  const char* wantPkgdir;
};

TEST(Config, Table) {
  const ConfigCase cases[] = {
      {nullptr, nullptr, "", "", "", "", {"no default file format for ZUOS \"windows\""}, "", "", ""},
      {"darwin", nullptr, "", "", "", "", {"unknown target ZUARCH \"386\""}, "darwin", "_rt0_386_darwin", ""},
      {"darwin", "amd64", "", "", "elf", "", {"unknown output file format \"elf\""}, "elf", "_rt0_amd64_darwin", ""},
      {"darwin", "amd64", "", "", "", "", {}, "darwin", "_rt0_amd64_darwin", "/r/pkg/darwin_amd64"},
      {nullptr, nullptr, "linux", "amd64", "darwin", "", {}, "darwin", "_rt0_amd64_linux", "/r/pkg/linux_amd64"},
      {"darwin", "amd64", "", "", "", "start", {}, "darwin", "start", "/r/pkg/darwin_amd64"},
      // An empty environment value counts as unset.
      {"", "", "darwin", "", "", "", {"unknown target ZUARCH \"386\""}, "darwin", "_rt0_386_darwin", ""},
  };
  loomer::init();
  setEnv("ZUROOT", "/r");
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.envOS << "/" << c.envArch << " " << c.os << "/" << c.arch << " " << c.format);
    setEnv("ZUOS", c.envOS);
    setEnv("ZUARCH", c.envArch);
    loomer::readBuildContext();
    loomer::Prog p;
    std::vector<std::string> errs;
    p.Error = [&](const std::string& m) { errs.push_back(m); };
    p.ZUOS = c.os;
    p.ZUARCH = c.arch;
    p.Format = c.format;
    p.StartSym = c.start;
    p.init();
    EXPECT_EQ(errs, c.errs);
    EXPECT_EQ(p.NumError, int32_t(c.errs.size()));
    EXPECT_EQ(p.Format, c.wantFormat);
    EXPECT_EQ(p.StartSym, c.wantStart);
    EXPECT_EQ(p.pkgdir, c.wantPkgdir);
    if (c.errs.empty()) {
      EXPECT_EQ(p.startSym, (zuobj::SymID{c.wantStart, 0}));
      EXPECT_EQ(p.formatter, &loomer::machoFormat);
      EXPECT_FALSE(p.byteorder.big);
      EXPECT_EQ(p.ptrsize, 8);
      EXPECT_EQ(p.pcquantum, 1);
    } else {
      EXPECT_EQ(p.ptrsize, 0);
    }
  }
  unsetenv("ZUOS");
  unsetenv("ZUARCH");
  unsetenv("ZUROOT");
  loomer::readBuildContext();
}

TEST(Config, DefaultRootWithoutZUROOT) {
  loomer::init();
  unsetenv("ZUROOT");
  loomer::Prog p;
  p.ZUOS = "darwin";
  p.ZUARCH = "amd64";
  p.init();
  EXPECT_EQ(p.NumError, 0);
  EXPECT_EQ(p.pkgdir, LOOMER_ZUROOT_DEFAULT "/pkg/darwin_amd64");
}

// A configuration failure still scans, through the hook only, and writes nothing.
TEST(Link, ConfigFailureScansAndWritesNothing) {
  loomer::init();
  unsetenv("ZUOS");
  unsetenv("ZUARCH");
  loomer::readBuildContext();
  Link l;
  l.p.ZUOS = "";
  l.p.ZUARCH = "";
  objtest::writeFile(l.mainFile(), ObjBuilder().bytes());
  std::ostringstream out;
  testing::internal::CaptureStderr();
  l.p.link(out, l.mainFile());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_GE(l.errs.size(), 2u);
  EXPECT_EQ(l.errs[0], "no default file format for ZUOS \"windows\"");
  // Scanning ran with no package directory and the empty entry name.
  EXPECT_EQ(l.errs[1].rfind("open /runtime.a: ", 0), 0u) << l.errs[1];
  EXPECT_EQ(l.errs.back(), "undefined: ");
  EXPECT_EQ(l.p.NumError, int32_t(l.errs.size()));
  EXPECT_TRUE(l.p.Packages.count("main"));
  EXPECT_EQ(out.str(), "");
}

// Running out of memory anywhere in a link (starting the reader thread,
// reading on it, entering its records, building the pc-line table) is one
// reported error: link returns as from any failed link and the stream gets
// nothing. With room enough the same input links.
TEST(Link, OutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
  // 40000 functions, each calling the next and taking the address of its
  // own data: large enough to be read on a thread, and to fill the symbol
  // table. And one function with a 32 MiB table: scanning only notes where
  // it is, the pc-line table copies it. They are made in a child, so that
  // the memory they take is not left free for the links to use.
  Link l;
  const std::string files[] = {l.root.path() + "/many.o", l.root.path() + "/big.o"};
  testutil::ChildResult made = testutil::runChild([&] {
    ObjBuilder big;
    big.sym("_rt0_amd64_darwin", zuobj::STEXT).data({0xc3}).func({.pcsp = objtest::Bytes(32 << 20, 0)});
    bool ok = objtest::writeFile(files[0], linktest::callChain(40000)) && objtest::writeFile(files[1], big.bytes());
    _exit(ok ? 0 : 1);
  });
  ASSERT_EQ(made.status, 0);
  ASSERT_GE(std::filesystem::file_size(files[0]), 256u << 10);
  const std::string image = l.root.path() + "/a.out";

  struct Case {
    int file;
    long mib;      // room beyond what the process has mapped
    bool links;    // else it runs out
    long symbols;  // in the symbol order after the link; -1 for any
    bool hook;     // messages go to the Error hook, else to standard error
  } cases[] = {
      {0, 1, false, -1, true},   // no room for the reader thread's stack: read here
      {0, 24, false, -1, true},  // scanning: as a rule the reader thread runs out
      {0, 24, false, -1, false},
      {0, 48, false, -1, true},  // scanning: as a rule entering the records does
      {1, 96, false, 1, true},   // the pc-line table, after scanning
      {0, 1024, true, -1, true},
      {1, 1024, true, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::Sprintf("file %d, %d MiB, hook %v", c.file, c.mib, c.hook));
    // Each child links with its copy of the unused program object.
    auto r = testutil::runChild([&] {
      long pages = 0;
      FILE* f = std::fopen("/proc/self/statm", "r");
      if (f == nullptr || std::fscanf(f, "%ld", &pages) != 1) _exit(125);
      std::fclose(f);
      std::ofstream out(image, std::ios::binary | std::ios::trunc);
      // Messages go out as they come: keeping them would take memory.
      l.p.Error = nullptr;
      if (c.hook)
        l.p.Error = [](const std::string& m) {
          base::WriteStdout(m);
          base::WriteStdout("\n");
        };
      rlim_t lim = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(c.mib) << 20);
      rlimit rl{lim, lim};
      if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(126);
      try {
        l.p.link(out, files[c.file]);
      } catch (...) {
        _exit(127);
      }
      out.close();
      // Ran out elsewhere than the case means to.
      if (c.symbols >= 0 && long(l.p.SymOrder.size()) != c.symbols) _exit(124);
      _exit(l.p.NumError);
    });
    if (c.links) {
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_GT(std::filesystem::file_size(image), 0u);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(c.hook ? r.out : r.err, "loomer: out of memory\n");
      EXPECT_EQ(c.hook ? r.err : r.out, "");
      EXPECT_EQ(std::filesystem::file_size(image), 0u);
    }
  }
}

TEST(Errorf, StandardErrorWithoutHook) {
  loomer::Prog p;
  testing::internal::CaptureStderr();
  p.errorf("%s: bad %d", "x", 3);
  p.errorf("second");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "x: bad 3\nsecond\n");
  EXPECT_EQ(p.NumError, 2);
}

// A link that already counted an error stops after scanning; errors in the
// middle steps do not keep the next ones from running.
TEST(Link, Checkpoints) {
  ObjBuilder b;
  b.sym("_rt0_amd64_darwin", zuobj::STEXT)
      .data({0x90, 0x90, 0x90, 0x90})
      .reloc(0, 4, 1, 0, "$f64.zz")
      .reloc(0, 4, 1, 0, "zu.weak.f");
  {
    Link l;
    l.pkg("runtime", ObjBuilder().bytes());
    l.p.NumError = 1;
    objtest::writeFile(l.mainFile(), b.bytes());
    setenv("ZUROOT", l.root.path().c_str(), 1);
    std::ostringstream out;
    l.p.link(out, l.mainFile());
    EXPECT_TRUE(l.errs.empty());
    EXPECT_TRUE(l.sym("_rt0_amd64_darwin"));
    EXPECT_FALSE(l.sym("runtime.gcdata"));
  }
  {
    Link l;
    l.pkg("runtime", ObjBuilder().bytes());
    objtest::writeFile(l.mainFile(), b.bytes());
    setenv("ZUROOT", l.root.path().c_str(), 1);
    std::ostringstream out;
    l.p.link(out, l.mainFile());
    EXPECT_EQ(l.errs, std::vector<std::string>{"unexpected floating point symbol $f64.zz"});
    EXPECT_TRUE(l.sym("runtime.gcdata"));
    EXPECT_TRUE(l.sym("runtime.gcbss"));
    ASSERT_TRUE(l.sym("zu.weak.f"));
    EXPECT_EQ(l.sym("zu.weak.f")->Obj->Kind, zuobj::SCONST);
    EXPECT_EQ(out.str(), "");
  }
  unsetenv("ZUROOT");
}

TEST(Runtime, AddsEmptySymbolsToLinkerPackage) {
  Link l;
  l.p.init();
  l.p.runtime();
  ASSERT_TRUE(l.p.Packages.count(""));
  loomer::Package* anon = l.p.Packages[""];
  EXPECT_EQ(anon->File, "");
  EXPECT_EQ(anon->Obj, nullptr);
  // They follow the pc-line table's symbol.
  std::vector<std::string> want = {"runtime.pclntab", "runtime.gcdata", "runtime.gcbss"};
  EXPECT_EQ(linktest::names(anon->Syms), want);
  EXPECT_EQ(linktest::names(l.p.SymOrder), want);
  for (const loomer::Sym* s : std::vector(l.p.SymOrder.begin() + 1, l.p.SymOrder.end())) {
    EXPECT_EQ(s->Obj->Kind, zuobj::SRODATA);
    EXPECT_EQ(s->Obj->Size, 0);
    EXPECT_EQ(s->Package, anon);
    EXPECT_EQ(l.sym(s->Obj->Name), s);
  }
}

TEST(Write, MissingEntryIsReported) {
  Link l;
  l.p.init();
  std::ostringstream out;
  l.p.write(out);
  ASSERT_EQ(l.errs.size(), 1u);
  EXPECT_EQ(l.errs[0].rfind("internal error: ", 0), 0u) << l.errs[0];
  EXPECT_EQ(out.str(), "");
}

TEST(Program, IgnoresArgumentsAndPrintsNothing) {
  testutil::ChildResult r = testutil::run({LOOMER_BIN, "-o", "out", "main.o", "--bogus"}, {.mergeErr = true});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
