#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "testutil/child.h"
#include "testutil/files.h"

namespace {

namespace fs = std::filesystem;

const char kUsage[] = "usage: link_tool gen N DIR | link_tool link DIR OUT\n";

// The names in a directory, sorted.
std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

// Makes t/dir holding a program of 3 functions, and t/ref.out its image.
void genProgram(const testutil::TempDir& t, const char* dir) {
  fs::create_directory(t / dir);
  ASSERT_EQ(testutil::run({LINK_TOOL, "gen", "3", (t / dir).string()}).status, 0);
  ASSERT_EQ(testutil::run({LINK_TOOL, "link", (t / dir).string(), (t / "ref.out").string()}).status, 0);
  ASSERT_FALSE(t.read("ref.out").empty());
}

// Sets a limit in the child before the tool starts.
std::function<void()> limit(int resource, rlim_t n) {
  return [=] {
    rlimit rl{n, n};
    if (setrlimit(resource, &rl) != 0) _exit(126);
  };
}

// gen says why it cannot write its files, naming the file, and fails.
TEST(LinkTool, GenSaysWhyItFails) {
  testutil::TempDir t;
  std::filesystem::create_directory(t / "ok");
  t.write("file", std::string("x"));
  std::filesystem::create_directories(t / "s/main.s");  // main.o can be written there, main.s not
  struct Case {
    const char* dir;  // in t
    const char* err;  // after "link_tool: write " and t's path
    int status;
  } cases[] = {
      {"ok", "", 0},
      {"missing", "/missing/main.o: No such file or directory\n", 1},
      {"file", "/file/main.o: Not a directory\n", 1},
      {"s", "/s/main.s: Is a directory\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    testutil::ChildResult r = testutil::run({LINK_TOOL, "gen", "3", t.path() + "/" + c.dir});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.status == 0 ? "" : "link_tool: write " + t.path() + c.err);
  }
  EXPECT_TRUE(t.exists("ok/main.o") && t.exists("ok/main.s"));
}

// gen takes a count of at least 1 in decimal digits that fits an int, and a
// directory named; anything else gets the usage line and nothing written.
TEST(LinkTool, GenRefusesBadArguments) {
  struct Case {
    const char* n;
    const char* dir;
  } cases[] = {
      {"abc", "d"}, {"0", "d"},  {"-5", "d"},         {"+3", "d"},         {"3x", "d"},
      {" 3", "d"},  {"", "d"},   {"2147483648", "d"}, {"99999999999999999999", "d"},
      {"3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("N '") + c.n + "', DIR '" + c.dir + "'");
    testutil::TempDir t;
    fs::create_directory(t / "d");
    testutil::ChildResult r = testutil::run({LINK_TOOL, "gen", c.n, c.dir}, {.dir = t.path()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kUsage);
    EXPECT_EQ(names(t.path()), std::vector<std::string>{"d"});
    EXPECT_TRUE(fs::is_empty(t / "d"));
  }
}

// OUT is replaced only by a finished image: a link that fails leaves it as
// it was, or absent, and nothing beside it. Through a symbolic link the
// file it names is replaced and the link kept.
TEST(LinkTool, LinkReplacesOutputOnlyWhenItLinks) {
  testutil::TempDir t;
  ASSERT_NO_FATAL_FAILURE(genProgram(t, "prog"));
  fs::create_directory(t / "noprog");
  const std::string ref = t.read("ref.out"), old = "the previous image";
  enum Out { none, file, symlink };
  struct Case {
    const char* dir;  // of the program, in t
    Out out;
  } cases[] = {
      {"noprog", none}, {"noprog", file}, {"noprog", symlink},
      {"prog", none},   {"prog", file},   {"prog", symlink},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dir) + ", OUT " + (c.out == none ? "absent" : c.out == file ? "a file" : "a link"));
    const fs::path dir = t / ("out" + std::to_string(i++));
    fs::create_directory(dir);
    std::vector<std::string> want = {"a.out"};
    if (c.out == file) testutil::writeFile(dir / "a.out", old);
    if (c.out == symlink) {
      testutil::writeFile(dir / "img", old);
      fs::create_symlink("img", dir / "a.out");
      want.push_back("img");
    }
    const bool links = std::string(c.dir) == "prog";
    testutil::ChildResult r = testutil::run({LINK_TOOL, "link", (t / c.dir).string(), (dir / "a.out").string()});
    EXPECT_EQ(r.status, links ? 0 : 1) << r.err;
    if (!links && c.out == none) want.clear();
    EXPECT_EQ(names(dir), want);
    if (links || c.out != none) {
      EXPECT_EQ(testutil::readFile(dir / "a.out"), links ? ref : old);
    }
    if (c.out == symlink) {
      EXPECT_EQ(fs::read_symlink(dir / "a.out"), "img");
    }
  }
}

// An OUT that cannot be written is said, with the system's reason, before
// the link runs (the program's directory holds no program, so a link would
// say more).
TEST(LinkTool, LinkSaysWhyItCannotWrite) {
  testutil::TempDir t;
  t.write("file", std::string("x"));
  fs::create_directory(t / "sub");
  struct Case {
    const char* out;  // in t
    const char* reason;
  } cases[] = {
      {"missing/a.out", "No such file or directory"},
      {"file/a.out", "Not a directory"},
      {"sub", "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const std::string out = (t / c.out).string();
    testutil::ChildResult r = testutil::run({LINK_TOOL, "link", (t / "noprog").string(), out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "link_tool: write " + out + ": " + c.reason + "\n");
  }
  EXPECT_EQ(names(t.path()), (std::vector<std::string>{"file", "sub"}));
  EXPECT_TRUE(fs::is_empty(t / "sub"));
}

// A write that fails part way (the file-size limit, a full device) is said
// with the system's reason and fails the run; no file is left cut short,
// and an earlier file of the name stays as it was.
TEST(LinkTool, WriteFailureLeavesNothingCut) {
  testutil::TempDir t;
  ASSERT_NO_FATAL_FAILURE(genProgram(t, "prog"));
  const bool full = fs::exists("/dev/full");
  const std::string old = "the previous image";
  const std::string linkFailed = "mach-o error: writing output failed\n";
  struct Case {
    const char* cmd;
    std::string out;      // OUT of link, or DIR of gen
    std::string written;  // the file the error names
    std::string err;      // after "link_tool: write " and the file
    rlim_t fsize;         // 0: no limit
  } cases[] = {
      {"gen", (t / "g").string(), (t / "g/main.o").string(), "File too large", 1024},
      {"gen", (t / "f").string(), (t / "f/main.o").string(), "No space left on device", 0},
      {"link", (t / "l/a.out").string(), (t / "l/a.out").string(), "File too large", 1024},
      {"link", "/dev/full", "/dev/full", "No space left on device", 0},
  };
  fs::create_directory(t / "g");
  fs::create_directory(t / "f");
  if (full) fs::create_symlink("/dev/full", t / "f/main.o");
  fs::create_directory(t / "l");
  testutil::writeFile(t / "l/a.out", old);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.out);
    if (c.fsize == 0 && !full) continue;
    const bool link = std::string(c.cmd) == "link";
    std::vector<std::string> argv = {LINK_TOOL, "gen", "1000", c.out};
    if (link) argv = {LINK_TOOL, "link", (t / "prog").string(), c.out};
    testutil::RunOptions o;
    if (c.fsize > 0) o.prep = limit(RLIMIT_FSIZE, c.fsize);
    testutil::ChildResult r = testutil::run(argv, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, (link ? linkFailed : "") + "link_tool: write " + c.written + ": " + c.err + "\n");
  }
  EXPECT_TRUE(fs::is_empty(t / "g"));
  if (full) {
    EXPECT_EQ(names(t / "f"), std::vector<std::string>{"main.o"});
  }
  EXPECT_EQ(names(t / "l"), std::vector<std::string>{"a.out"});
  EXPECT_EQ(t.read("l/a.out"), old);
}

// A program too large for memory is said, and nothing is written.
TEST(LinkTool, GenOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
  testutil::TempDir t;
  fs::create_directory(t / "d");
  testutil::ChildResult r = testutil::run({LINK_TOOL, "gen", "100000000", (t / "d").string()},
                                          {.prep = limit(RLIMIT_AS, rlim_t(512) << 20)});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "link_tool: out of memory\n");
  EXPECT_TRUE(fs::is_empty(t / "d"));
}

// The number of entries in a directory; -1 when it cannot be read. (Run in
// a forked child: no C++ library.)
int entries(const char* dir) {
  DIR* d = opendir(dir);
  if (d == nullptr) return -1;
  int n = 0;
  while (dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) n++;
  closedir(d);
  return n;
}

// A link ended by a signal leaves OUT as it was and nothing beside it, and
// ends by that signal. The program is a FIFO that no one writes, so the link
// waits on it with its output open; a helper process sends the signal once
// the output's directory shows a second file.
TEST(LinkTool, SignalLeavesOutputAsItWas) {
  testutil::TempDir t;
  fs::create_directory(t / "fifo");
  ASSERT_EQ(mkfifo((t / "fifo/main.o").c_str(), 0600), 0);
  const std::string old = "the previous image";
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    const std::string dir = (t / "out").string();
    fs::create_directory(dir);
    testutil::writeFile(t / "out/a.out", old);
    testutil::RunOptions o;
    o.prep = [&] {
      signal(sig, SIG_DFL);
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, sig);
      sigprocmask(SIG_UNBLOCK, &set, nullptr);
      const pid_t tool = getpid();
      if (fork() != 0) return;
      // Waits up to 10 s, then ends the tool anyway.
      for (int i = 0; i < 10000; i++) {
        if (entries(dir.c_str()) == 2) {
          kill(tool, sig);
          _exit(0);
        }
        const timespec ms{0, 1000000};
        nanosleep(&ms, nullptr);
      }
      kill(tool, SIGKILL);
      _exit(0);
    };
    testutil::ChildResult r = testutil::run({LINK_TOOL, "link", (t / "fifo").string(), dir + "/a.out"}, o);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(names(dir), std::vector<std::string>{"a.out"});
    EXPECT_EQ(t.read("out/a.out"), old);
    fs::remove_all(dir);
  }
}

}  // namespace
