/*
 * Checks the link context and its helpers. Linknew picks a header type and thread-local storage
 * offset from ZUOS and copies ZUROOT and the working directory into the context and its line
 * history. The other tests cover symbol lookup, the Plist and Prog chains, relocation records, the
 * environment getters, experiment switches, the Biobuf writer and Cputime. Tests that change the
 * environment or the directory, or that reach a fatal error, run in a child through
 * testutil::runChild, so neither the changes nor the exit reach the test process.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "obj/link.h"
#include "obj/util.h"
#include "obj/zu.h"
#include "testutil/child.h"

namespace obj {
namespace {

// Only the name, the architecture character and the sizes are set. The name appears in the
// thread-local storage errors as in "darwin/ppc64".
LinkArch testArch(const char* name, int thechar) {
  LinkArch a;
  a.Name = name;
  a.Thechar = thechar;
  a.Minlc = 4;
  a.Ptrsize = 8;
  a.Regsize = 8;
  return a;
}

// The table below reads what a child prints; output the test process has
// buffered but not yet written must not turn up there.
TEST(Linknew, ChildOutputIsTheChildsOwn) {
  // This text stays in the parent's stdio buffer, unflushed.
  std::fputs("(buffered in the parent) ", stdout);
  auto r = testutil::runChild([] {
    std::fputs("child", stdout);
    std::fflush(stdout);
  });
  // Only what the child wrote may appear.
  EXPECT_EQ(r.out, "child");
}

struct OsCase {
  const char* zuos;  // nullptr: unset
  int thechar;
  int status;        // 0: Linknew returns
  int headtype;
  int tlsoffset;
  const char* fatal;  // message behind the date-time prefix
};

TEST(Linknew, OperatingSystemTable) {
  // An unset or empty ZUOS gives the same answer as "windowsgui", matching the getter's "windows"
  // default. "tarvos" behaves like linux. darwin is accepted for character '6' but is fatal for
  // '9', and names are case-sensitive.
  const OsCase cases[] = {
      {nullptr, '9', 0, 11, 0, nullptr},
      {"", '9', 0, 11, 0, nullptr},
      {"linux", '9', 0, 5, -8, nullptr},
      {"tarvos", '9', 0, 5, -8, nullptr},
      {"plan9", '9', 0, 9, 0, nullptr},
      {"windowsgui", '9', 0, 11, 0, nullptr},
      {"darwin", '6', 0, 1, 0x8a0, nullptr},
      {"darwin", '9', 1, 0, 0, "unknown thread-local storage offset for darwin/ppc64\n"},
      {"vesk", '9', 1, 0, 0, "unknown thread-local storage offset for vesk/ppc64\n"},
      {"elf", '9', 1, 0, 0, "unknown thread-local storage offset for elf\n"},
      {"Linux", '9', 1, 0, 0, "unknown zuos Linux\n"},
  };
  for (const OsCase& c : cases) {
    SCOPED_TRACE(c.zuos ? c.zuos : "(unset)");
    auto r = testutil::runChild([&] {
      if (c.zuos)
        setenv("ZUOS", c.zuos, 1);
      else
        unsetenv("ZUOS");
      LinkArch a = testArch("ppc64", c.thechar);
      Link* ctxt = Linknew(&a);
      // Both numbers go to stdout as text, so the parent can read them back after the child exits.
      printf("%d %d", ctxt->Headtype, ctxt->Tlsoffset);
      fflush(stdout);
    });
    EXPECT_EQ(r.status, c.status);
    if (c.fatal) {
      EXPECT_TRUE(testutil::hasDatePrefix(r.err)) << r.err;
      ASSERT_GE(r.err.size(), 20u);
      // Skips the 20-character date prefix checked just above.
      EXPECT_EQ(r.err.substr(20), c.fatal);
    } else {
      EXPECT_EQ(r.out, std::to_string(c.headtype) + " " + std::to_string(c.tlsoffset));
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST(Linknew, FillsContextFromEnvironment) {
  auto r = testutil::runChild([] {
    setenv("ZUOS", "linux", 1);
    setenv("ZUROOT", "/opt/zu", 1);
    // An empty ZUROOT_FINAL stays empty in the line history rather than falling back to ZUROOT.
    setenv("ZUROOT_FINAL", "", 1);
    LinkArch a = testArch("ppc64", '9');
    Link* ctxt = Linknew(&a);
    printf("%s|%s|%s|%d|%d", ctxt->Zuroot.c_str(), ctxt->LineHist.ZUROOT.c_str(), ctxt->LineHist.ZUROOT_FINAL.c_str(),
           ctxt->Windows, ctxt->Version);
    // Prints 1 only when the line history's Dir is the context's nonempty Pathname.
    printf("|%d", ctxt->LineHist.Dir == ctxt->Pathname && !ctxt->Pathname.empty());
    fflush(stdout);
  });
  EXPECT_EQ(r.status, 0);
  // All six fields are compared as one string, in the order printed above.
  EXPECT_EQ(r.out, "/opt/zu|/opt/zu||1|1|1");

  // A working directory that no longer exists cannot be read.
  r = testutil::runChild([] {
    setenv("ZUOS", "linux", 1);
    char dir[] = "/tmp/linknew.XXXXXX";
    // If any step fails the child prints nothing, so the check below fails on empty output.
    if (!mkdtemp(dir) || chdir(dir) != 0 || rmdir(dir) != 0) return;
    LinkArch a = testArch("ppc64", '9');
    Link* ctxt = Linknew(&a);
    printf("%s|%s", ctxt->Pathname.c_str(), ctxt->LineHist.Dir.c_str());
    fflush(stdout);
  });
  EXPECT_EQ(r.out, "/???|/???");
}

TEST(Headers, Lookups) {
  // Lookups are case-sensitive, and an unknown name gives -1.
  EXPECT_EQ(headtype("windowsgui"), 11);
  EXPECT_EQ(headtype("darwin"), 1);
  EXPECT_EQ(headtype("Darwin"), -1);
  EXPECT_EQ(Headstr(5), "linux");
  // Number 11 prints as "windows" even though "windowsgui" also maps to 11; an unknown number
  // prints as itself.
  EXPECT_EQ(Headstr(11), "windows");
  EXPECT_EQ(Headstr(42), "42");
}

// The Link is built directly, not through Linknew, with Arch pointing at a fixture member that
// SetUp refills for every test.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    arch = testArch("ppc64", '9');
    ctxt.Arch = &arch;
  }
  LinkArch arch;
  Link ctxt;
};

TEST_F(LinkTest, SymbolsAreUniquePerNameAndVersion) {
  LSym* a0 = ctxt.LookupSym("x", 0);
  LSym* a1 = ctxt.LookupSym("x", 1);
  EXPECT_NE(a0, a1);
  EXPECT_EQ(ctxt.LookupSym("x", 0), a0);
  EXPECT_EQ(a1->Version, 1);
  // A new symbol starts with Type and Size zero.
  EXPECT_EQ(a0->Type, 0);
  EXPECT_EQ(a0->Size, 0);
  // Records never move, however many symbols follow, and the table keeps
  // no reference to the caller's name: every name here is a temporary, long
  // enough to live on the heap, gone before the next look-up.
  const auto longName = [](int i) { return "\"\".function_" + std::to_string(i) + ".args_stackmap"; };
  std::vector<LSym*> made;
  for (int i = 0; i < 10000; i++) made.push_back(ctxt.LookupSym(longName(i), i % 2));
  for (int i = 0; i < 10000; i += 997) {
    EXPECT_EQ(ctxt.LookupSym(longName(i), i % 2), made[size_t(i)]);
    EXPECT_EQ(made[size_t(i)]->Name, longName(i));
  }
  // Version is part of the key for long names too: version 0 of name 1 is a different record.
  EXPECT_NE(ctxt.LookupSym(longName(1), 0), made[1]);
  EXPECT_EQ(ctxt.LookupSym("x", 0), a0);
  EXPECT_EQ(a0->Name, "x");
}

TEST_F(LinkTest, PlistsChainInOrder) {
  Plist* p1 = ctxt.NewPlist();
  Plist* p2 = ctxt.NewPlist();
  // The first Plist becomes the head, and each later one is chained through Link and recorded in
  // Plast.
  EXPECT_EQ(ctxt.Plist, p1);
  EXPECT_EQ(p1->Link, p2);
  EXPECT_EQ(ctxt.Plast, p2);
}

TEST_F(LinkTest, AppendProgLinksAfterAndCopiesLine) {
  Prog* a = ctxt.NewProg();
  EXPECT_EQ(a->Ctxt, &ctxt);
  a->Lineno = 7;
  a->Mode = 3;
  // AppendProg inserts right after its argument, so appending c and then b after a gives a, b, c.
  // Lineno and Mode are copied; As is not.
  Prog* c = ctxt.AppendProg(a);
  Prog* b = ctxt.AppendProg(a);
  EXPECT_EQ(a->Link, b);
  EXPECT_EQ(b->Link, c);
  EXPECT_EQ(c->Link, nullptr);
  EXPECT_EQ(b->Lineno, 7);
  EXPECT_EQ(b->Mode, 3);
  EXPECT_EQ(b->As, 0);
}

TEST_F(LinkTest, From3AbsentAndEmptyReadAlike) {
  Prog* p = ctxt.NewProg();
  // A null From3 reads as an empty operand with offset 0, the same as an allocated but untouched
  // one.
  EXPECT_EQ(p->From3Type(), TYPE_EMPTY);
  EXPECT_EQ(p->From3Offset(), 0);
  p->From3 = ctxt.NewAddr();
  EXPECT_NE(p->From3, nullptr);
  EXPECT_EQ(p->From3Type(), TYPE_EMPTY);
  p->From3->Type = TYPE_CONST;
  p->From3->Offset = FLAG_NOSPLIT;
  EXPECT_EQ(p->From3Offset(), FLAG_NOSPLIT);
}

TEST_F(LinkTest, RelocsAppendZeroed) {
  LSym* s = ctxt.LookupSym("f", 0);
  Reloc& r = s->AddReloc();
  r.Off = 4;
  r.Type = RELOC_BRANCH26;
  EXPECT_EQ(s->R.size(), 1u);
  Reloc& r2 = s->AddReloc();
  EXPECT_EQ(r2.Off, 0);
  EXPECT_EQ(r2.Sym, nullptr);
  // The first record is read through s->R rather than the earlier reference r.
  EXPECT_EQ(s->R[0].Type, RELOC_BRANCH26);
}

TEST(Env, GettersAndDefaults) {
  auto r = testutil::runChild([] {
    unsetenv("ZUOS");
    setenv("ZUARCH", "", 1);
    unsetenv("ZUROOT");
    // Unset ZUOS gives "windows", an empty ZUARCH counts as unset and gives "386", and unset
    // ZUROOT gives "c:\\zu".
    printf("%s|%s|%s|", Getzuos().c_str(), Getzuarch().c_str(), Getzuroot().c_str());
    setenv("ZUROOT", "/x/y/", 1);
    setenv("ZUARM", "7", 1);
    // ZUROOT keeps its trailing slash, and Atoi gives 0 for "1x".
    printf("%s|%s|%d|%d|%d", Getzuroot().c_str(), Getzuarm().c_str(), Atoi("12"), Atoi("-3"), Atoi("1x"));
    // Flushed before the fatal call so that the printed values reach the parent.
    fflush(stdout);
    // The leading space alone makes ZUARM invalid, which is fatal with status 1.
    setenv("ZUARM", " 7", 1);
    Getzuarm();
  });
  EXPECT_EQ(r.out, "windows|386|c:\\zu|/x/y/|7|12|-3|0");
  EXPECT_EQ(r.status, 1);
  ASSERT_TRUE(testutil::hasDatePrefix(r.err));
  EXPECT_EQ(r.err.substr(20), "Invalid ZUARM value. Must be 5, 6, or 7.\n");
}

TEST(Experiments, ListEnablesSwitchesAndRejectsUnknown) {
  auto r = testutil::runChild([] {
    // Empty items between commas are skipped.
    applyExperiments("fieldtrack,,framepointer");
    printf("%d %d\n", Fieldtrack_enabled, Framepointer_enabled);
    fflush(stdout);
    applyExperiments("fieldtrack,bogus");
    printf("not reached\n");
  });
  // The rejection message goes to stdout, the child exits with status 2, and "not reached" never
  // prints.
  EXPECT_EQ(r.out, "1 1\nunknown experiment bogus\n");
  EXPECT_EQ(r.status, 2);
  init();  // the compiled-in list is empty: nothing happens
  init();
}

TEST(Biobuf, MixedWritesAcrossTheBufferKeepOrder) {
  std::string sink, want;
  Biobuf b(&sink);
  // Small writes that fill the buffer several times, and one block larger
  // than the buffer in between.
  for (int i = 0; i < int(4 * Biobuf::kSize / 7); i++) {
    uint8_t c = uint8_t(i * 7);
    Bputc(&b, c);
    want += char(c);
    std::string chunk(size_t(i % 13), char('a' + i % 26));
    b.Write(chunk);
    want += chunk;
    if (i == 1500) {
      std::string big(2 * Biobuf::kSize + 808, 'Z');
      b.Write(big);
      want += big;
    }
  }
  // Flush returns true once every buffered byte has reached the sink.
  EXPECT_TRUE(b.Flush());
  EXPECT_EQ(sink, want);
}

TEST(Biobuf, WriteErrorIsReportedByFlush) {
  // Every write to /dev/full fails, which makes the buffered bytes fail at Flush.
  int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  Biobuf b(fd);
  b.Write("hello");
  EXPECT_FALSE(b.Flush());
  EXPECT_NE(b.Error(), 0);
  // After the first failure Flush keeps returning false, even for data written later.
  b.Write(std::string(10000, 'x'));
  EXPECT_FALSE(b.Flush());  // the error sticks
  ::close(fd);
}

TEST(Cputime, StartsNearZeroAndGrows) {
  double t0 = Cputime();
  double t1 = Cputime();
  // Cputime never goes backwards and is still small early in a test run.
  EXPECT_GE(t1, t0);
  EXPECT_LT(t1, 5.0);
}

}  // namespace
}  // namespace obj
