#include <gtest/gtest.h>

#include <sstream>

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
