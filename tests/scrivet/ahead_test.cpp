// The first pass running ahead (building the records itself, the second pass
// skipped) must give exactly what the two passes in turn give: the same
// object, listing, messages and status, also where running ahead has to end
// and the two passes start over.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "asm/asm.h"
#include "base/fmt.h"
#include "obj/ppc64/aout.h"
#include "obj/zu.h"
#include "scrivet/lex.h"
#include "testutil/child.h"
#include "testutil/files.h"

namespace {

using testutil::TempDir;

struct Outcome {
  testutil::ChildResult r;
  std::string object;  // empty when none was written
};

// Assembles file (a.s unless given) in dir in a child process, running
// ahead or not; prep, if given, runs in the child first (its standard input).
Outcome assemble(TempDir& dir, const std::vector<std::string>& flags, bool runAhead, const char* arch,
                 const std::function<void()>& prep = {}, const char* file = "a.s") {
  std::vector<std::string> args = {"scrivet"};
  args.insert(args.end(), flags.begin(), flags.end());
  args.insert(args.end(), {"-o", "a.9", file});
  ::unlink((dir / "a.9").c_str());
  Outcome o;
  o.r = testutil::runChild([&] {
    if (::chdir(dir.path().c_str()) != 0) _exit(127);
    // A run that waits for a writer again fails here rather than hangs.
    ::alarm(60);
    if (prep) prep();
    ::clearenv();
    ::setenv("ZUARCH", arch, 1);
    ::setenv("ZUOS", "linux", 1);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    obj::init();
    asm_::init();
    ppc64::init();
    scrivet::installHooks();
    asm_::mayRunAhead = runAhead;
    asm_::Main(int(argv.size() - 1), argv.data());
  });
  if (::access((dir / "a.9").c_str(), F_OK) == 0) o.object = testutil::readFile(dir / "a.9");
  return o;
}

struct Case {
  const char* what;
  const char* src;
  std::map<std::string, std::string> files = {};  // beside a.s
  std::vector<std::string> flags = {};
};

void expectSame(const Case& c, const char* arch) {
  TempDir dir;
  dir.write("a.s", c.src);
  for (const auto& [name, text] : c.files) dir.write(name, text);
  const Outcome turn = assemble(dir, c.flags, false, arch);
  const Outcome ahead = assemble(dir, c.flags, true, arch);
  EXPECT_EQ(ahead.r.out, turn.r.out) << c.what << " " << arch;
  EXPECT_EQ(ahead.r.err, turn.r.err) << c.what << " " << arch;
  EXPECT_EQ(ahead.r.status, turn.r.status) << c.what << " " << arch;
  EXPECT_TRUE(ahead.object == turn.object) << c.what << " " << arch;
}

const Case kCases[] = {
    {"branches both ways, calls, constants, data",
     "TEXT f(SB), $16-8\nloop:\n\tMOVD $0x12345678, R3\n\tBEQ done\n\tBL k(SB)\n\tBNE loop\n"
     "done:\n\tBR done+1\n\tRET\n"
     "TEXT k(SB), 4, $0\n\tBR out\n\tFMOVD $1.5, F1\nout:\tRET\n"
     "DATA d+0(SB)/8, $k(SB)\nGLOBL d(SB), $8\n"
     "TEXT h(SB), $0\nback:\tBR back\n\tRET\n"},
    {"listing", "TEXT f(SB), $0\n\tBEQ done\n\tNOP\ndone:\tRET\nTEXT k(SB), $0\n\tBR x\nx:\tRET\n", {}, {"-S"}},
    // Held until the first pass ends, in their order, and dropped when the
    // first pass fails.
    {"undefined labels", "TEXT f(SB), $0\n\tRET\nTEXT k(SB), $0\n\tBR a\n\tBR b; RET\n\tBR c\n"},
    {"undefined labels in two functions", "TEXT f(SB), $0\n\tBR a\n\tRET\nTEXT k(SB), $0\n\tBR c\n\tRET\n"},
    {"undefined label, then a first-pass error", "TEXT f(SB), $0\n\tBR a\n\tRET\nTEXT k(SB), $0\n\tMOVD ,\n"},
    {"too many undefined labels",
     "TEXT f(SB), $0\nBR l1\nBR l2\nBR l3\nBR l4\nBR l5\nBR l6\nBR l7\nBR l8\nBR l9\nBR l10\nBR l11\nBR l12\n"
     "RET\n"},
    {"undefined label before an include",
     "TEXT f(SB), $0\n\tBR nowhere\n#include \"i.h\"\n\tRET\n", {{"i.h", "\tNOP\n"}}},
    {"label of an earlier scope, defined later",
     "TEXT f(SB), $0\n\tBR later\n\tRET\nTEXT k(SB), $0\n\tRET\nGLOBL f<>(SB), $8\nlater:\n"},
    {"label defined twice at one place", "TEXT f(SB), $0\n\tBR a\na:\na:\tRET\n"},
    {"labels in macros", "#define LOOP(l) l: BNE l\nTEXT f(SB), $0\n\tBR x\n\tLOOP(x)\n\tRET\n"},
    {"#pragma lib, read by both passes", "#pragma lib \"libq.a\"\nTEXT f(SB), $0\n\tRET\n"},
    // Where running ahead ends and the two passes start over.
    {"labels outside any function", "a:\tNOP\n\tBR a\nTEXT f(SB), $0\n\tBR a\n\tRET\n"},
    {"a name read before it became a variable", "TEXT f(SB), $0\nv:\tRET\nv = 3\n"},
    {"a variable defined after it was read", "TEXT f(SB), $0\n\tMOVD $v(SB), R3\n\tRET\nv = 3\n"},
    {"a label read as a name before", "TEXT f(SB), $0\n\tMOVD f·loop(SB), R3\nloop:\tRET\n"},
    {"DATA into a function already finished",
     "TEXT f(SB), $0\n\tRET\nTEXT k(SB), $0\n\tRET\nDATA f+0(SB)/4, $1\n"},
    {"DATA into the function being read", "TEXT f(SB), $0\n\tRET\nDATA f+0(SB)/4, $1\nTEXT k(SB), $0\n\tRET\n"},
    {"a label missing at the end of its function, then defined",
     "TEXT f(SB), $0\n\tBR later\n\tRET\nTEXT k(SB), $0\n\tBEQ x\nx:\tRET\nGLOBL f<>(SB), $8\nlater:\tRET\n"},
};

TEST(Ahead, SameAsTwoPasses) {
  for (const Case& c : kCases) {
    expectSame(c, "ppc64");
    expectSame(c, "ppc64le");
  }
}

// A source that can be read only once, such as a pipe, is read once: it
// used to be opened again by name for a second pass, which found it empty.
TEST(Ahead, PipeReadOnce) {
  TempDir dir;
  const std::string src = "TEXT f(SB), $0\n\tBR done\n\tMOVD $1, R3\ndone:\tRET\n";
  dir.write("a.s", src);
  auto viaStdin = [&](bool pipe) {
    ::unlink((dir / "a.9").c_str());
    auto r = testutil::runChild([&] {
      if (::chdir(dir.path().c_str()) != 0) _exit(127);
      if (pipe) {
        int fds[2];
        if (::pipe(fds) != 0 || ::write(fds[1], src.data(), src.size()) != ssize_t(src.size())) _exit(127);
        ::close(fds[1]);
        ::dup2(fds[0], 0);
      } else {
        ::dup2(::open("a.s", O_RDONLY), 0);
      }
      ::clearenv();
      ::setenv("ZUARCH", "ppc64", 1);
      ::setenv("ZUOS", "linux", 1);
      char* argv[] = {const_cast<char*>("scrivet"), const_cast<char*>("-o"), const_cast<char*>("a.9"),
                      const_cast<char*>("/dev/stdin"), nullptr};
      obj::init();
      asm_::init();
      ppc64::init();
      scrivet::installHooks();
      asm_::Main(4, argv);
    });
    EXPECT_EQ(r.status, 0) << r.out;
    return testutil::readFile(dir / "a.9");
  };
  EXPECT_EQ(viaStdin(true), viaStdin(false));
}

// Writes the bytes to fd, or to the FIFO at fifo once a reader opens it,
// from a process of its own: no pipe's capacity limits them, and the writer
// holds no stream the test reads.
void feed(int fd, const char* fifo, const std::string& bytes) {
  if (::fork() != 0) return;
  ::alarm(60);
  for (int f = 0; f < 1024; f++)
    if (f != fd) ::close(f);
  if (fifo) fd = ::open(fifo, O_WRONLY);
  for (size_t at = 0; fd >= 0 && at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) break;
    at += size_t(n);
  }
  _exit(0);
}

// Assembles file in dir as ZUARCH=ppc64, running ahead where it can; prep
// gives the child its standard input.
Outcome assembleWith(TempDir& dir, const std::vector<std::string>& flags, const std::function<void()>& prep,
                     const char* file = "/dev/stdin") {
  return assemble(dir, flags, true, "ppc64", prep, file);
}

// Standard input from a pipe fed the bytes.
void pipeIn(const std::string& bytes) {
  int fds[2];
  if (::pipe(fds) != 0) _exit(127);
  feed(fds[1], nullptr, bytes);
  ::close(fds[1]);
  ::dup2(fds[0], 0);
  ::close(fds[0]);
}

// A source that can be read only once is kept as the first pass reads it:
// where the two passes run in turn (every reason running ahead ends, and
// -m), the later passes read those bytes. Each case runs from /dev/stdin, a
// pipe or a regular file, including i.s, a FIFO or a regular file: the
// object, listing, messages and status must not tell them apart.
TEST(Ahead, ReadOnceSourcesInTurn) {
  struct OnceCase {
    const char* what;
    std::string src;
    int status;
    std::vector<std::string> flags = {};
    const char* inc = nullptr;  // i.s, when included
  };
  std::string big = "TEXT f(SB), $0\n";
  for (int i = 0; i < 12000; i++) big += base::Sprintf("\tMOVD $%d, R3\n", i);
  big += "\tRET\nTEXT k(SB), $0\n\tRET\nDATA f+0(SB)/4, $1\n";
  const OnceCase cases[] = {
      {"DATA into a function already finished",
       "TEXT h(SB), $0\nRET\nTEXT k(SB), $0\nRET\nDATA h+0(SB)/8, $1\n", 0},
      {"a label missing when the next TEXT starts", "TEXT h(SB), $0\nBR nolab\nTEXT k(SB), $0\nRET\n", 2},
      {"a label outside any function", "top:\nTEXT h(SB), $0\nRET\n", 2},
      {"a variable defined after it was read", "TEXT f(SB), $0\n\tMOVD $v(SB), R3\n\tRET\nv = 3\n", 2},
      {"a label read as a name before", "TEXT f(SB), $0\n\tMOVD f·loop(SB), R3\nloop:\tRET\n", 2},
      {"-m", "#define X $1\nTEXT h(SB), $0\n\tMOVD X, R3\n\tBR x\nx:\tRET\n", 0, {"-m"}},
      {"-S", "TEXT h(SB), $0\n\tRET\nTEXT k(SB), $0\n\tRET\nDATA h+0(SB)/8, $1\n", 0, {"-S"}},
      {"a source of many reads", big, 0},
      // Kept sources are read again in the order they were opened, regular
      // ones opened anew between them.
      {"included", "TEXT f(SB), $0\n#include \"r.s\"\n#include \"i.s\"\n\tBR back\n\tBR nolab\n\tRET\n", 2,
       {"-m"}, "#define Y $2\n\tMOVD Y, R3\n"},
  };
  for (const OnceCase& c : cases) {
    TempDir dir;
    dir.write("a.s", c.src);
    dir.write("r.s", "back:\tNOP\n");
    if (c.inc) dir.write("i.s", c.inc);
    const Outcome file = assembleWith(dir, c.flags, [] { ::dup2(::open("a.s", O_RDONLY), 0); });
    ::unlink((dir / "i.s").c_str());
    if (c.inc) {
      ASSERT_EQ(::mkfifo((dir / "i.s").c_str(), 0600), 0);
    }
    const Outcome once = assembleWith(dir, c.flags, [&] {
      pipeIn(c.src);
      if (c.inc) feed(-1, "i.s", c.inc);
    });
    SCOPED_TRACE(c.what);
    EXPECT_EQ(file.r.status, c.status) << file.r.out << file.r.err;
    EXPECT_EQ(once.r.out, file.r.out);
    EXPECT_EQ(once.r.err, file.r.err);
    EXPECT_EQ(once.r.status, file.r.status);
    EXPECT_TRUE(once.object == file.object) << once.object.size() << " bytes against " << file.object.size();
  }
}

// A later pass takes the kept sources by the order they were opened in, not
// by name alone: the second read of one pipe found it at its end.
TEST(Ahead, KeptSourcesInOrder) {
  TempDir dir;
  dir.write("a.s", "#include \"/dev/stdin\"\n#include \"/dev/stdin\"\nTEXT k(SB), $0\n\tRET\n"
                   "DATA f+0(SB)/4, $1\n");
  const Outcome o = assembleWith(dir, {}, [] { pipeIn("TEXT f(SB), $0\n\tRET\n"); }, "a.s");
  EXPECT_EQ(o.r.out, "");
  EXPECT_EQ(o.r.err, "");
  EXPECT_EQ(o.r.status, 0);
  EXPECT_NE(o.object.find("f"), std::string::npos);
}

// A mistake in running ahead would show as a difference above; this pins
// what both ways give where the second pass's messages are held.
TEST(Ahead, HeldMessages) {
  TempDir dir;
  dir.write("a.s", "TEXT f(SB), $0\n\tRET\nTEXT k(SB), $0\n\tBR a\n\tBR b; RET\n\tBR c\n");
  const Outcome o = assemble(dir, {}, true, "ppc64");
  EXPECT_EQ(o.r.out, "a.s:5 undefined label: a\na.s:5 undefined label: b\na.s:7 undefined label: c\n");
  EXPECT_EQ(o.r.status, 2);
  EXPECT_EQ(o.object, "");
}

}  // namespace
