/*
 * Tests base::FlagSet by registering the assembler's six flags on a fresh Flags holder for each
 * case. Each test then checks the Defaults text, or the values and leftover arguments Parse gives
 * for good command lines, or the exit status and error text for bad ones. Bad command lines run in
 * a child process, because each of them ends the run with status 2 after writing its message and
 * the usage report to standard error.
 */
#include "base/flag.h"

#include <gtest/gtest.h>

#include "testutil/child.h"

namespace base {
namespace {

// The assembler's six flags, registered as its driver registers them.
struct Flags {
  std::vector<std::string> defs, incs;
  // Counts: a bare flag adds one, "-S=N" sets N and "-S=false" sets 0, as the cases below expect.
  int S = 0, m = 0;
  // Each keeps only the last value given, so two -trimpath flags leave "/b".
  std::string out, trim;
  FlagSet fs{"prog"};
  Flags() {
    fs.Var(std::make_unique<FuncFlag>([this](const std::string& s) { defs.push_back(s); }), "D",
           "name[=value]: add #define");
    fs.Var(std::make_unique<FuncFlag>([this](const std::string& s) { incs.push_back(s); }), "I",
           "dir: add dir to include path");
    fs.Var(std::make_unique<CountFlag>(&S), "S", "print assembly and machine code");
    fs.Var(std::make_unique<CountFlag>(&m), "m", "debug preprocessor macros");
    fs.Var(std::make_unique<StringFlag>(&out), "o", "file: set output file");
    fs.Var(std::make_unique<StringFlag>(&trim), "trimpath", "prefix: remove prefix from recorded source file paths");
  }
};

const char kDefaults[] =
    "  -D value\n    \tname[=value]: add #define (default <arg>)\n"
    "  -I value\n    \tdir: add dir to include path (default <arg>)\n"
    "  -S\tprint assembly and machine code\n"
    "  -m\tdebug preprocessor macros\n"
    "  -o string\n    \tfile: set output file\n"
    "  -trimpath string\n    \tprefix: remove prefix from recorded source file paths\n";

TEST(Flags, DefaultsList) {
  Flags f;
  EXPECT_EQ(f.fs.Defaults(), kDefaults);
}

TEST(Flags, GoodCommandLines) {
  struct Case {
    std::vector<std::string> args;
    int S;
    std::string out;
    std::vector<std::string> rest;
  };
  // "-S 2" shows that a count does not take the next argument, and that argument ends the flags.
  // "-o -S" shows that a string flag takes the next argument even when it looks like a flag. "--"
  // ends the flags and is dropped, while "-" and "" are kept as arguments.
  const Case cases[] = {
      {{"-S", "-S", "a.s"}, 2, "", {"a.s"}},
      {{"-S=3", "a.s"}, 3, "", {"a.s"}},
      {{"-S", "-S=false", "a.s"}, 0, "", {"a.s"}},
      {{"-S=true", "--S", "a.s"}, 2, "", {"a.s"}},
      {{"-S=-1", "a.s"}, -1, "", {"a.s"}},
      {{"-S", "2", "a.s"}, 1, "", {"2", "a.s"}},
      {{"--o=x.9", "a.s"}, 0, "x.9", {"a.s"}},
      {{"-o=x.9", "a.s"}, 0, "x.9", {"a.s"}},
      {{"-o", "x.9", "a.s"}, 0, "x.9", {"a.s"}},
      {{"-o", "-S", "a.s"}, 0, "-S", {"a.s"}},
      {{"--", "-x.s"}, 0, "", {"-x.s"}},
      {{"a.s", "-S"}, 0, "", {"a.s", "-S"}},
      {{"-", "a.s"}, 0, "", {"-", "a.s"}},
      {{"", "-S"}, 0, "", {"", "-S"}},
  };
  for (const Case& c : cases) {
    Flags f;
    auto rest = f.fs.Parse(c.args);
    EXPECT_EQ(f.S, c.S) << c.args[0];
    EXPECT_EQ(f.out, c.out) << c.args[0];
    EXPECT_EQ(rest, c.rest) << c.args[0];
  }
  Flags f;
  f.fs.Parse({"-D", "X=1", "-D=X=2", "-I", "d", "-trimpath", "/a", "-trimpath=/b", "-m"});
  EXPECT_EQ(f.defs, (std::vector<std::string>{"X=1", "X=2"}));
  EXPECT_EQ(f.incs, (std::vector<std::string>{"d"}));
  EXPECT_EQ(f.trim, "/b");
  EXPECT_EQ(f.m, 1);
}

// Each case must exit with status 2 and write nothing to standard output; -h and -help write the
// usage report with no message before it.
TEST(Flags, BadCommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::string msg;  // before the usage report; empty for help
  };
  const Case cases[] = {
      {{"-x"}, "flag provided but not defined: -x\n"},
      {{"---x"}, "bad flag syntax: ---x\n"},
      {{"-=x"}, "bad flag syntax: -=x\n"},
      {{"-o"}, "flag needs an argument: -o\n"},
      {{"-S=x"}, "invalid boolean value \"x\" for -S: invalid count \"x\"\n"},
      {{"-h"}, ""},
      {{"-help"}, ""},
  };
  for (const Case& c : cases) {
    auto r = testutil::runChild([&] {
      Flags f;
      f.fs.Parse(c.args);
    });
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.msg + "Usage of prog:\n" + kDefaults) << c.args[0];
  }
}

}  // namespace
}  // namespace base
