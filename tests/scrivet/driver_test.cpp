// The assembler program end to end: environment, command line, output
// naming, the object file's header and every way a run can fail.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "run.h"

namespace scrivet_test {
namespace {

const char kFlagList[] =
    "  -D value\n    \tname[=value]: add #define (default <arg>)\n"
    "  -I value\n    \tdir: add dir to include path (default <arg>)\n"
    "  -S\tprint assembly and machine code\n"
    "  -m\tdebug preprocessor macros\n"
    "  -o string\n    \tfile: set output file\n"
    "  -trimpath string\n    \tprefix: remove prefix from recorded source file paths\n";

// The body of an object file without imports or symbols.
const std::string kEmptyBody("\0\0zu13ld\x01\0\xff\xffzu13ld", 18);

std::string header(const std::string& os, const std::string& arch) {
  return "zu object " + os + " " + arch + " devel\n!\n";
}

TEST(Driver, FatalEnvironment) {
  struct Case {
    Env env;
    std::vector<std::string> args;
    std::string msg;
  };
  const Case cases[] = {
      {{{"ZUARCH", std::nullopt}}, {"a.s"}, "cannot use morrec with ZUARCH=386\n"},
      {{{"ZUARCH", std::nullopt}}, {"-h"}, "cannot use morrec with ZUARCH=386\n"},
      {{{"ZUARCH", ""}}, {"a.s"}, "cannot use morrec with ZUARCH=386\n"},
      {{{"ZUARCH", "PPC64"}}, {"-h"}, "cannot use morrec with ZUARCH=PPC64\n"},
      {{{"ZUARCH", "ppc64x"}}, {"a.s"}, "unknown arch ppc64x\n"},
      {{{"ZUOS", "beos"}}, {"a.s"}, "unknown zuos beos\n"},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.write("a.s", "");
    auto r = runScrivet(d.path, c.args, c.env);
    EXPECT_EQ(r.status, 1) << c.msg;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(testutil::hasDatePrefix(r.err)) << r.err;
    EXPECT_EQ(r.err.substr(std::min<size_t>(20, r.err.size())), c.msg);
    EXPECT_FALSE(d.exists("a.9"));
  }
}

TEST(Driver, BadCommandLines) {
  const std::string usageOf = std::string("Usage of ") + SCRIVET_PATH + ":\n" + kFlagList;
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
  };
  const Case cases[] = {
      {{}, "usage: scrivet [options] file.c...\n", kFlagList},
      {{"-x", "a.s"}, "", "flag provided but not defined: -x\n" + usageOf},
      {{"---x", "a.s"}, "", "bad flag syntax: ---x\n" + usageOf},
      {{"-=x", "a.s"}, "", "bad flag syntax: -=x\n" + usageOf},
      {{"a.s", "-o"}, "can't assemble multiple files\n", ""},  // no flag after the file
      {{"-o"}, "", "flag needs an argument: -o\n" + usageOf},
      {{"-S=x", "a.s"}, "", "invalid boolean value \"x\" for -S: invalid count \"x\"\n" + usageOf},
      {{"-h", "a.s"}, "", usageOf},
      {{"-help"}, "", usageOf},
      {{"a.s", "b.s"}, "can't assemble multiple files\n", ""},
      {{"-S", "2", "a.s"}, "can't assemble multiple files\n", ""},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.write("a.s", "");
    d.write("b.s", "");
    auto r = runScrivet(d.path, c.args);
    std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.status, 2) << what;
    EXPECT_EQ(r.out, c.out) << what;
    EXPECT_EQ(r.err, c.err) << what;
    EXPECT_FALSE(d.exists("a.9")) << what;
  }
}

TEST(Driver, EmptySourceAndOutputNaming) {
  struct Case {
    std::string src;  // written, then assembled
    std::vector<std::string> flags;
    Env env;
    std::string out;  // expected output file
    std::string head;
  };
  const Case cases[] = {
      {"e.s", {}, {}, "e.9", header("windows", "ppc64")},
      {"src/prog.s", {}, {}, "prog.9", header("windows", "ppc64")},
      {"prog.asm", {}, {}, "prog.asm.9", header("windows", "ppc64")},
      {"prog.S", {}, {}, "prog.S.9", header("windows", "ppc64")},
      {"prog", {}, {}, "prog.9", header("windows", "ppc64")},
      {"e.s", {"-o", "out/p.o"}, {}, "out/p.o", header("windows", "ppc64")},
      {"e.s", {"--o=x.9"}, {}, "x.9", header("windows", "ppc64")},
      {"e.s", {"-o", "-S"}, {}, "-S", header("windows", "ppc64")},
      {"e.s", {}, {{"ZUOS", "linux"}, {"ZUARCH", "ppc64le"}}, "e.9", header("linux", "ppc64le")},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.write(c.src, "");
    fs::create_directories(d / "out");
    std::vector<std::string> args = c.flags;
    args.push_back(c.src);
    auto r = runScrivet(d.path, args, c.env);
    EXPECT_EQ(r.status, 0) << c.src << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(d.read(c.out), c.head + kEmptyBody) << c.out;
  }
}

TEST(Driver, MissingSourceLeavesOutputAlone) {
  for (std::vector<std::string> args : {std::vector<std::string>{"nope.s"}, {"-o", "keep.txt", "nope.s"}}) {
    TempDir d;
    d.write("keep.txt", "precious");
    auto r = runScrivet(d.path, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "<unknown line number> scrivet: open nope.s: no such file or directory\n");
    EXPECT_FALSE(d.exists("nope.9"));
    EXPECT_EQ(d.read("keep.txt"), "precious");
  }
}

TEST(Driver, ExistingOutputKeptOnEarlyExits) {
  const std::vector<std::string> cases[] = {
      {"-o", "keep.txt"},                // no source: usage
      {"-o", "keep.txt", "a.s", "b.s"},  // two sources
      {"-o", "keep.txt", "-x", "a.s"},   // bad flag
  };
  for (const auto& args : cases) {
    TempDir d;
    d.write("a.s", "");
    d.write("keep.txt", "precious");
    auto r = runScrivet(d.path, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(d.read("keep.txt"), "precious") << args.back();
  }
}

TEST(Driver, OutputThatIsTheSourceIsRefused) {
  TempDir d;
  d.write("a.s", "TEXT f(SB), $0\n");
  fs::create_hard_link(d / "a.s", d / "link.s");
  for (const char* out : {"a.s", "./a.s", "link.s"}) {
    auto r = runScrivet(d.path, {"-o", out, "a.s"});
    EXPECT_EQ(r.status, 2) << out;
    EXPECT_EQ(r.out, std::string("<unknown line number> scrivet: cannot create ") + out + ": it is the source file\n");
    EXPECT_EQ(d.read("a.s"), "TEXT f(SB), $0\n");
  }
}

TEST(Driver, UnwritableOutput) {
  TempDir d;
  d.write("a.s", "");
  auto r = runScrivet(d.path, {"-o", "no/such/dir/a.9", "a.s"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "<unknown line number> scrivet: cannot create no/such/dir/a.9\n");

  // A full disk is an error, and a device is never removed.
  r = runScrivet(d.path, {"-o", "/dev/full", "a.s"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "<unknown line number> scrivet: write /dev/full: no space left on device\n");
  struct stat st;
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(Driver, UnreadableSource) {
  TempDir d;
  fs::create_directories(d / "dir.s");
  auto r = runScrivet(d.path, {"dir.s"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "dir.s:1 scrivet: read dir.s: is a directory\n");
  EXPECT_FALSE(d.exists("dir.9"));
}

// Syntax errors from real source: each reported with its line and the last
// name read; the eleventh ends the run; nothing is left behind.
TEST(Driver, SyntaxErrors) {
  std::string eleven, want;
  for (int i = 1; i <= 11; i++) {
    eleven += "MOVW R1 R2\n";
    want += "t.s:" + std::to_string(i) + " syntax error, last name: R2\n";
  }
  struct Case {
    std::string src, out;
  };
  const Case cases[] = {
      {"NOP\nMOVW R1 R2\nNOP\n", "t.s:2 syntax error, last name: R2\n"},
      {eleven, want + "too many errors\n"},
      // A NUL byte is no end of input.
      {std::string("NOP\nMOVW R1,\0 R2\nMOVW R3 R4\n", 28),
       "t.s:2 syntax error, last name: R1\nt.s:3 syntax error, last name: R4\n"},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.write("t.s", c.src);
    auto r = runScrivet(d.path, {"t.s"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(d.exists("t.9"));
  }
}

// Reports from the back end carry the instruction and its position, once.
TEST(Driver, BackEndReports) {
  struct Case {
    std::string src, out;
  };
  const Case cases[] = {
      // At the TEXT line, not at the frame's save the user never wrote.
      {"TEXT f(SB), $2\n\tBL foo(SB)\n\tRET\n",
       "<unknown line number> frame size 2 is not a multiple of 4\n00000 (t.s:1)\tTEXT\tf(SB), $2\n"},
      {"TEXT f(SB), $0\n\tMOVWU 8(R3), R4\n\tRET\n",
       "<unknown line number> bad load opcode MOVWU\n00024 (t.s:2)\tMOVWU\t8(R3), R4\n"},
      // The index register reaches the encoder in the operand, not the middle register.
      {"TEXT f(SB), $0\n\tSTSW R5, $8, (R3+R4)\n\tRET\n",
       "<unknown line number> illegal indexed instruction\n00024 (t.s:2)\tSTSW\tR5, $8, (R3)\n"},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.write("t.s", c.src);
    auto r = runScrivet(d.path, {"t.s"}, {{"ZUOS", "linux"}});
    EXPECT_EQ(r.status, 2) << c.src;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(d.exists("t.9"));
  }
}

}  // namespace
}  // namespace scrivet_test
