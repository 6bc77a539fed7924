// The assembler program end to end: environment, command line, output
// naming, the object file's header and every way a run can fail.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>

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
    auto r = runScrivet(d.path(), c.args, c.env);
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
    auto r = runScrivet(d.path(), c.args);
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
    auto r = runScrivet(d.path(), args, c.env);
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
    auto r = runScrivet(d.path(), args);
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
    auto r = runScrivet(d.path(), args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(d.read("keep.txt"), "precious") << args.back();
  }
}

TEST(Driver, OutputThatIsTheSourceIsRefused) {
  TempDir d;
  d.write("a.s", "TEXT f(SB), $0\n");
  fs::create_hard_link(d / "a.s", d / "link.s");
  for (const char* out : {"a.s", "./a.s", "link.s"}) {
    auto r = runScrivet(d.path(), {"-o", out, "a.s"});
    EXPECT_EQ(r.status, 2) << out;
    EXPECT_EQ(r.out, std::string("<unknown line number> scrivet: cannot create ") + out + ": it is the source file\n");
    EXPECT_EQ(d.read("a.s"), "TEXT f(SB), $0\n");
  }
}

TEST(Driver, UnwritableOutput) {
  TempDir d;
  d.write("a.s", "");
  auto r = runScrivet(d.path(), {"-o", "no/such/dir/a.9", "a.s"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "<unknown line number> scrivet: cannot create no/such/dir/a.9\n");

  // A full disk is an error, and a device is never removed.
  r = runScrivet(d.path(), {"-o", "/dev/full", "a.s"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "<unknown line number> scrivet: write /dev/full: no space left on device\n");
  struct stat st;
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(Driver, UnreadableSource) {
  TempDir d;
  fs::create_directories(d / "dir.s");
  auto r = runScrivet(d.path(), {"dir.s"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "dir.s:1 scrivet: read dir.s: is a directory\n");
  EXPECT_FALSE(d.exists("dir.9"));
}

// The names in a directory, sorted: what a run left behind.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A run that fails, on an error or a fatal stop, leaves a file of the
// output's name as it was (even a header the source includes) and no
// temporary file beside it.
TEST(Driver, FailedRunLeavesOutputAlone) {
  struct Case {
    std::string src;
    std::vector<std::string> flags;
    int status;
    std::string out, err;  // err without the fatal logger's date
    std::string kept;      // the output, which must be unchanged
  };
  const Case cases[] = {
      {"#include \"victim.h\"\nMOVW R1 R2\n", {"-o", "victim.h"}, 2, "t.s:2 syntax error, last name: R2\n", "",
       "victim.h"},
      {"#include \"victim.h\"\nTEXT f(SB),$0\nBR nowhere\n", {"-o", "victim.h"}, 2,
       "t.s:4 undefined label: nowhere\n", "", "victim.h"},
      {"TEXT f(SB),$0\nRET\nTEXT f(SB),$0\nRET\n", {}, 1, "", "duplicate TEXT for f\n", "t.9"},
      {"GLOBL x(SB),$8\nGLOBL x(SB),$8\n", {"-o", "victim.h"}, 1, "duplicate 00000 (t.s:2)\tGLOBL\tx(SB), $8\n",
       "symbol x listed multiple times\n", "victim.h"},
      {"DATA x+1073741824(SB)/8, $1\nGLOBL x(SB),$8\n", {}, 1, "", "<input>: mangled input file\n", "t.9"},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.write("t.s", c.src);
    d.write("victim.h", "#define X 1\n");
    d.write("t.9", "old object");
    std::vector<std::string> args = c.flags;
    args.push_back("t.s");
    auto r = runScrivet(d.path(), args);
    SCOPED_TRACE(c.src);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    if (c.status == 1) {
      EXPECT_TRUE(testutil::hasDatePrefix(r.err)) << r.err;
      EXPECT_EQ(r.err.substr(std::min<size_t>(20, r.err.size())), c.err);
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(d.read("victim.h"), "#define X 1\n");
    EXPECT_EQ(d.read("t.9"), "old object");
    EXPECT_EQ(entries(d.path()), (std::vector<std::string>{"t.9", "t.s", "victim.h"}));
  }
}

// A successful run replaces the output with a new file, made with the mode
// the umask gives; through a symbolic link, the file it names.
TEST(Driver, SuccessReplacesOutput) {
  TempDir d;
  d.write("t.s", "#include \"victim.h\"\nTEXT f(SB),$0\nRET\n");
  d.write("victim.h", "#define X 1\n");
  ASSERT_EQ(chmod((d / "victim.h").c_str(), 0600), 0);
  auto r = runScrivet(d.path(), {"-o", "victim.h", "t.s"}, {}, [] { umask(027); });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(d.read("victim.h").rfind(header("windows", "ppc64"), 0), 0u);
  struct stat st;
  ASSERT_EQ(stat((d / "victim.h").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(entries(d.path()), (std::vector<std::string>{"t.s", "victim.h"}));

  d.write("u.s", "TEXT f(SB),$0\nRET\n");
  d.write("real/o.9", "old object");
  fs::create_symlink("real/o.9", d / "link.9");
  r = runScrivet(d.path(), {"-o", "link.9", "u.s"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(fs::is_symlink(d / "link.9"));
  EXPECT_EQ(d.read("real/o.9").rfind(header("windows", "ppc64"), 0), 0u);
  EXPECT_EQ(entries(d / "real"), std::vector<std::string>{"o.9"});
}

// Ways a run's standard output fails, set up in the child before it starts:
// a full device, a closed stream, a pipe with no reader.
void stdoutFull() {
  int fd = open("/dev/full", O_WRONLY);
  if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
}
void stdoutClosed() { close(1); }
void stdoutNoReader() {
  int p[2];
  if (pipe(p) != 0 || dup2(p[1], 1) < 0) _exit(126);
  close(p[0]);
}

// A listing or macro trace that cannot be written fails the run, and the
// object is not put in place; output nobody asked for does not.
TEST(Driver, LostStandardOutput) {
  // With standard input closed too, no file opened may take the place of
  // standard output.
  const auto bothClosed = [] {
    close(0);
    close(1);
  };
  struct Case {
    const char* flag;
    std::function<void()> prep;
    std::string err;
  };
  const Case cases[] = {
      {"-S", stdoutFull, "scrivet: write <stdout>: no space left on device\n"},
      {"-S", stdoutClosed, "scrivet: write <stdout>: bad file descriptor\n"},
      {"-S", bothClosed, "scrivet: write <stdout>: bad file descriptor\n"},
      {"-m", stdoutFull, "scrivet: write <stdout>: no space left on device\n"},
      {"-m", stdoutClosed, "scrivet: write <stdout>: bad file descriptor\n"},
      {"-S", stdoutNoReader, "scrivet: write <stdout>: broken pipe\n"},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.write("t.s", "#define N $1\nTEXT f(SB),$0\nMOVD N, R3\nRET\n");
    d.write("t.9", "old object");
    auto r = runScrivet(d.path(), {c.flag, "t.s"}, {}, c.prep);
    SCOPED_TRACE(std::string(c.flag) + " " + c.err);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(d.read("t.9"), "old object");
    EXPECT_EQ(entries(d.path()), (std::vector<std::string>{"t.9", "t.s"}));
  }

  TempDir d;
  d.write("t.s", "TEXT f(SB),$0\nRET\n");
  auto r = runScrivet(d.path(), {"t.s"}, {}, bothClosed);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(d.read("t.9").rfind(header("windows", "ppc64"), 0), 0u);
}

// A run that fails says on standard error that its diagnostics, listing or
// usage could not be written, whatever failed first.
TEST(Driver, LostStandardOutputOnFailedRun) {
  // Standard output a file, under a file-size limit that both the listing
  // and the object pass.
  const auto limited = [] {
    int fd = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const rlimit lim{4096, 4096};
    if (fd < 0 || dup2(fd, 1) < 0 || setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(126);
  };
  std::string big = "TEXT f(SB),$0\n";
  for (int i = 0; i < 3000; i++) big += "\tMOVD $" + std::to_string(i) + ", R3\n";
  big += "\tRET\n";
  struct Case {
    std::vector<std::string> args;
    std::function<void()> prep;
    std::string err;
    std::string before = "";  // on standard error before the line
  };
  const Case cases[] = {
      {{"-o", "t.9", "bad.s"}, stdoutFull, "no space left on device"},
      {{"bad.s"}, stdoutClosed, "bad file descriptor"},
      {{"-S", "bad.s"}, stdoutNoReader, "broken pipe"},
      {{"missing.s"}, stdoutFull, "no space left on device"},
      {{}, stdoutFull, "no space left on device", kFlagList},  // the usage
      {{"-S", "big.s"}, limited, "file too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err + (c.args.empty() ? std::string() : " " + c.args.back()));
    TempDir d;
    d.write("bad.s", "TEXT f(SB),$0\nMOVW R1 R2\nRET\n");
    d.write("big.s", big);
    d.write("t.9", "old object");
    d.write("big.9", "old object");
    auto r = runScrivet(d.path(), c.args, {}, c.prep);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.before + "scrivet: write <stdout>: " + c.err + "\n");
    EXPECT_EQ(d.read("t.9"), "old object");
    EXPECT_EQ(d.read("big.9"), "old object");
    for (const std::string& name : entries(d.path())) EXPECT_TRUE(name.ends_with(".s") || name.ends_with(".9") ||
                                                                  name == "out.txt") << name;
  }
}

// A signal from outside whose default action ends the process (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM,
// SIGPROF and the like) ends a run by that signal, as before, but the
// temporary file goes first; the old output stays. A signal ignored when the
// run started stays ignored.
TEST(Driver, EndingSignalRemovesTemporary) {
  // The source comes through a pipe held open: the run is still at work or
  // waiting for more when the signal comes.
  std::string src = "TEXT f(SB),$0\n";
  for (int i = 0; i < 2000; i++) src += "\tADD R3, R4, R5\n";
  const std::string end = "\tRET\n";
  struct sigaction noPipe {}, oldPipe {};
  noPipe.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &noPipe, &oldPipe);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,
                  SIGRTMIN}) {
    for (bool ignored : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + (ignored ? ", ignored" : ""));
      TempDir d;
      d.write("t.9", "old object");
      int p[2];
      ASSERT_EQ(pipe(p), 0);
      const pid_t pid = fork();
      if (pid == 0) {
        if (chdir(d.path().c_str()) != 0 || dup2(p[0], 0) < 0) _exit(126);
        close(p[0]);
        close(p[1]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // SIGQUIT and SIGXCPU dump core by default: none is wanted here.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        signal(sig, ignored ? SIG_IGN : SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        alarm(60);  // a run the signal missed fails rather than hangs
        const char* argv[] = {SCRIVET_PATH, "-o", "t.9", "/dev/stdin", nullptr};
        const char* envp[] = {"ZUARCH=ppc64", "ZUOS=linux", nullptr};
        execve(argv[0], const_cast<char**>(argv), const_cast<char**>(envp));
        _exit(127);
      }
      close(p[0]);
      EXPECT_EQ(write(p[1], src.data(), src.size()), ssize_t(src.size()));
      for (int i = 0; i < 20000 && entries(d.path()).size() < 2; i++) usleep(1000);
      EXPECT_EQ(entries(d.path()).size(), 2u) << "no temporary file";
      kill(pid, sig);
      if (ignored) {
        EXPECT_EQ(write(p[1], end.data(), end.size()), ssize_t(end.size()));
        close(p[1]);
      }
      int st = 0;
      waitpid(pid, &st, 0);
      close(p[1]);
      if (ignored) {
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
        EXPECT_EQ(d.read("t.9").rfind(header("linux", "ppc64"), 0), 0u);
      } else {
        EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << st;
        EXPECT_EQ(d.read("t.9"), "old object");
      }
      EXPECT_EQ(entries(d.path()), std::vector<std::string>{"t.9"});
    }
  }
  sigaction(SIGPIPE, &oldPipe, nullptr);
}

// An object that outgrows the file-size limit is a failed write like any
// other (SIGXFSZ is ignored): reported, the temporary file removed, the old
// output left as it was.
TEST(Driver, FileSizeLimit) {
  std::string src = "TEXT f(SB),$0\n";
  for (int i = 0; i < 3000; i++) src += "\tMOVD $" + std::to_string(i) + ", R3\n";
  src += "\tRET\n";
  TempDir d;
  d.write("t.s", src);
  d.write("t.9", "old object");
  for (bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGXFSZ ignored at the start" : "SIGXFSZ as the default");
    auto r = runScrivet(d.path(), {"t.s"}, {}, [ignored] {
      const rlimit lim{4096, 4096};
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(126);
      signal(SIGXFSZ, ignored ? SIG_IGN : SIG_DFL);
    });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "<unknown line number> scrivet: write t.9: file too large\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(d.read("t.9"), "old object");
    EXPECT_EQ(entries(d.path()), (std::vector<std::string>{"t.9", "t.s"}));
  }
}

// A source that never ends still ends the run: each of its NUL bytes is a
// syntax error, counted, and the error limit stops the reading at once, in
// bounded memory, whether it is the source itself or included. (After the
// first, the parser dropped them unreported: it was read for ever, and kept
// for a second pass.)
TEST(Driver, EndlessSourceEnds) {
  TempDir d;
  d.write("inc.s", "TEXT f(SB),$0\n#include \"/dev/zero\"\n");
  d.write("z.9", "old object");
  struct Case {
    const char* file;
    std::string report;
  };
  for (const Case& c : {Case{"/dev/zero", "/dev/zero:1 syntax error, last name: \n"},
                        Case{"inc.s", "/dev/zero:1 syntax error, last name: include\n"}}) {
    SCOPED_TRACE(c.file);
    auto r = runScrivet(d.path(), {"-o", "z.9", c.file}, {}, [] {
      alarm(30);  // an endless run fails rather than hangs
#if !defined(__SANITIZE_ADDRESS__)
      const rlimit lim{256 << 20, 256 << 20};
      if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(126);
#endif
    });
    std::string want;
    for (int i = 0; i < 11; i++) want += c.report;
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, want + "too many errors\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(d.read("z.9"), "old object");
    EXPECT_EQ(entries(d.path()), (std::vector<std::string>{"inc.s", "z.9"}));
  }
}

// A piped source whose errors come where the parser drops them unreported
// (a statement cut short on every line) ends only with its writer, but once
// an error is counted no second pass can follow: the rest is not kept for
// one, and a long such source runs in the memory of a short one.
TEST(Driver, PipedSourceNotKeptAfterAnError) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr size_t size = size_t(8) << 20;  // no address-space limit under the sanitizer
#else
  constexpr size_t size = size_t(80) << 20;
#endif
  TempDir d;
  d.write("z.9", "old object");
  auto r = runScrivet(d.path(), {"-o", "z.9", "/dev/stdin"}, {}, [] {
    alarm(60);
    int fds[2];
    if (pipe(fds) != 0) _exit(126);
    if (fork() == 0) {
      close(fds[0]);
      const std::string lines = [] {
        std::string s;
        while (s.size() < 4096) s += "MOVD\n";
        return s;
      }();
      for (size_t at = 0; at < size; at += lines.size())
        if (write(fds[1], lines.data(), lines.size()) <= 0) break;
      _exit(0);
    }
    close(fds[1]);
    dup2(fds[0], 0);
    close(fds[0]);
#if !defined(__SANITIZE_ADDRESS__)
    const rlimit lim{64 << 20, 64 << 20};
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(126);
#endif
  });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "/dev/stdin:2 syntax error, last name: MOVD\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(d.read("z.9"), "old object");
  EXPECT_EQ(entries(d.path()), (std::vector<std::string>{"z.9"}));
}

// Keeping a source that can be read only once costs what was read of it: an
// empty one, such as /dev/null, costs no read buffer. 50,000 includes of it
// took 64 KiB each, more than 3 GB of address space.
TEST(Driver, EmptyReadOnceIncludesCostNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
  std::string src = "TEXT f(SB),$0\n";
  for (int i = 0; i < 50000; i++) src += "#include \"/dev/null\"\n";
  src += "\tRET\n";
  TempDir d;
  d.write("t.s", src);
  auto r = runScrivet(d.path(), {"t.s"}, {{"ZUOS", "linux"}}, [] {
    const rlimit lim{1 << 30, 1 << 30};
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(126);
  });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(d.read("t.9").rfind(header("linux", "ppc64"), 0), 0u);
}

// Running out of memory is reported, and nothing is left behind.
TEST(Driver, OutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
  // Each macro doubles the one before: 2^22 NOP statements.
  std::string src = "#define E0 NOP;\n";
  for (int i = 1; i <= 22; i++) src += "#define E" + std::to_string(i) + " E" + std::to_string(i - 1) + " E" +
                                       std::to_string(i - 1) + "\n";
  src += "TEXT f(SB),$0\nE22\n";
  TempDir d;
  d.write("t.s", src);
  d.write("t.9", "old object");
  auto r = runScrivet(d.path(), {"t.s"}, {}, [] {
    rlimit lim{64 << 20, 64 << 20};
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(126);
  });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "scrivet: out of memory\n");
  EXPECT_EQ(d.read("t.9"), "old object");
  EXPECT_EQ(entries(d.path()), (std::vector<std::string>{"t.9", "t.s"}));
}

// Syntax errors from real source: each reported with its line and the last
// name read; the eleventh ends the run; nothing is left behind.
TEST(Driver, SyntaxErrors) {
  std::string eleven, want;
  for (int i = 1; i <= 11; i++) {
    eleven += "MOVW R1 R2\n";
    want += "t.s:" + std::to_string(i) + " syntax error, last name: R2\n";
  }
  // The last name is a number whose statement is cut by the end of a read
  // (the source is read in 64 KiB blocks): the number ends the read, or the
  // byte after it does, or the next read does; that read overwrites where
  // the number lay.
  std::vector<std::string> cut;
  for (size_t at : {65534, 65535, 65536}) {
    const std::string stmt = "MOVW $123 )\n";
    cut.push_back("//" + std::string(at - 9 - 3, 'x') + "\n" + stmt + "//" + std::string(70000, 'y') + "\n");
  }
  struct Case {
    std::string src, out;
  };
  const Case cases[] = {
      {"NOP\nMOVW R1 R2\nNOP\n", "t.s:2 syntax error, last name: R2\n"},
      {eleven, want + "too many errors\n"},
      {cut[0], "t.s:2 syntax error, last name: 123\n"},
      {cut[1], "t.s:2 syntax error, last name: 123\n"},
      {cut[2], "t.s:2 syntax error, last name: 123\n"},
      // A NUL byte is no end of input.
      {std::string("NOP\nMOVW R1,\0 R2\nMOVW R3 R4\n", 28),
       "t.s:2 syntax error, last name: R1\nt.s:3 syntax error, last name: R4\n"},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.write("t.s", c.src);
    auto r = runScrivet(d.path(), {"t.s"});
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
      // A count that sh cannot hold is reported, not cut to six bits.
      {"TEXT f(SB), $0\n\tRLDCL $65, R3, $7, R4\n\tRET\n",
       "<unknown line number> shift count 65 out of range\n00024 (t.s:2)\tRLDCL\t$65, R3, $7, R4\n"},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.write("t.s", c.src);
    auto r = runScrivet(d.path(), {"t.s"}, {{"ZUOS", "linux"}});
    EXPECT_EQ(r.status, 2) << c.src;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(d.exists("t.9"));
  }
}

}  // namespace
}  // namespace scrivet_test
