// The name table, error reporting and the input-source stack.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "asm/asm.h"
#include "base/io.h"
#include "obj/link.h"
#include "testutil/child.h"
#include "testutil/files.h"

namespace asm_ {
namespace {

obj::LinkArch testArch = {.Name = "test", .Thechar = '9', .Minlc = 4, .Ptrsize = 8, .Regsize = 8};

void start() {
  init();
  LNAME = 57404;
  LVAR = 57406;
  LLAB = 57405;
  if (!Ctxt) {
    Ctxt = obj::Linknew(&testArch);
    Ctxt->Diag = [](std::string_view f, base::ArgList a) { Yyerror(f, a); };
  }
}

using Scratch = testutil::TempDir;

TEST(Names, Rewriting) {
  start();
  struct Case {
    const char* in;
    const char* key;
  };
  const Case cases[] = {
      {"\xc2\xb7" "f", "\"\".f"},
      {"a\xc2\xb7" "b", "a.b"},
      {"p\xe2\x88\x95q\xc2\xb7r", "p/q.r"},
      {"\xc2\xb7" "a\xc2\xb7" "b", "\"\".a.b"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const Case& c : cases) {
    Sym* s = Lookup(c.in);
    EXPECT_EQ(s->Name, c.key);
    EXPECT_EQ(s->Type, LNAME);
    EXPECT_EQ(Lookup(c.key), s) << "a written and a rewritten name are one entry";
  }
}

TEST(Names, LabelScope) {
  start();
  Sym* loop = Lookup("loop");
  thetext = nullptr;
  EXPECT_EQ(LabelLookup(loop), loop);
  EXPECT_EQ(loop->Labelname, "loop");

  obj::LSym* f = Ctxt->LookupSym("f", 0);
  thetext = f;
  Sym* l = LabelLookup(loop);
  EXPECT_EQ(l->Name, "f.loop");
  EXPECT_EQ(l->Labelname, "loop");
  EXPECT_EQ(Lookup("f\xc2\xb7loop"), l);

  thetext = Ctxt->LookupSym("\"\".g", 0);
  EXPECT_EQ(LabelLookup(loop)->Name, "\"\".g.loop");
  thetext = nullptr;
}

TEST(Includes, ListRules) {
  include.clear();
  for (const char* p : {".", "", "a", "b", "a", ".", "."}) setinclude(p);
  EXPECT_EQ(include, (std::vector<std::string>{".", "a", "b", "."}));
  include.clear();
}

// Errors print the position of the current line, count, and the eleventh
// ends the run.
TEST(Errors, Reports) {
  start();
  Scratch s;
  std::string src = s.write("t.s", "a\nb\nc\n");
  auto r = testutil::runChild([&] {
    pinit(src);
    Lineno = 2;
    last = "R2";
    Yyerror("syntax error");
    Yyerror("%s", "syntax error");
    Yyerror("%s", "syntax error here");
    Yyerror("bad %d", 7);
    Ctxt->Diag("from the core %s", "x");
    Lineno = 99;
    Yyerror("past the end");
    _exit(nerrors);
  });
  EXPECT_EQ(r.status, 6);
  EXPECT_EQ(r.out, s.path() + "/t.s:2 syntax error, last name: R2\n" +  //
                       s.path() + "/t.s:2 syntax error, last name: R2\n" +
                       s.path() + "/t.s:2 syntax error here\n" +  //
                       s.path() + "/t.s:2 bad 7\n" +              //
                       s.path() + "/t.s:2 from the core x\n" +    //
                       s.path() + "/t.s:99 past the end\n");

  r = testutil::runChild([&] {
    for (int i = 1; i <= 12; i++) Yyerror("e%d", i);
    _exit(0);
  });
  EXPECT_EQ(r.status, 2);
  std::string want;
  for (int i = 1; i <= 11; i++) want += "<unknown line number> e" + std::to_string(i) + "\n";
  EXPECT_EQ(r.out, want + "too many errors\n");
}

// A file pushed in the middle of another is read to its end, then the outer
// one resumes where it stopped; the line history maps every line back.
TEST(Input, NestedFileAndLineHistory) {
  start();
  Scratch s;
  std::string outer = s.write("outer.s", "a\nb\nc\n");
  std::string inner = s.write("inner.s", "x\ny\n");
  auto r = testutil::runChild([&] {
    pinit(outer);
    std::string out;
    auto take = [&](int n) {
      for (int i = 0; i < n; i++) {
        int c = GETC();
        if (c == '\n') Lineno++;
        out += c == EOF ? std::string("$") : std::string(1, char(c));
      }
    };
    take(2);  // "a\n"
    newio();
    pushio();
    newfile("inner.s", ::open(inner.c_str(), O_RDONLY));
    take(4);  // "x\ny\n"
    take(5);  // "b\nc\n" and the end of outer.s
    take(1);
    out += "\n";
    for (int l = 1; l <= 6; l++) out += std::to_string(l) + "=" + Ctxt->LineHist.LineString(l) + "\n";
    base::WriteStdout(out);
    _exit(0);
  });
  EXPECT_EQ(r.status, 0);
  std::string o = outer;
  EXPECT_EQ(r.out, "a\nx\ny\nb\nc\n$$\n1=" + o + ":1\n2=inner.s:1\n3=inner.s:2\n4=" + o + ":2\n5=" + o +
                       ":3\n6=<unknown line number>\n");
}

// Writes the bytes into a new pipe from a process of its own (no pipe's
// capacity limits them) and returns the pipe's reading end.
int pipeOf(const std::string& bytes) {
  int fds[2];
  if (::pipe(fds) != 0) _exit(126);
  if (::fork() == 0) {
    ::close(fds[0]);
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t n = ::write(fds[1], bytes.data() + at, std::min<size_t>(bytes.size() - at, 3000));
      if (n <= 0) break;
      at += size_t(n);
    }
    _exit(0);
  }
  ::close(fds[1]);
  return fds[0];
}

// Pushes the source name (open as fd, or opened by name when fd is -1) on
// top of the one being read, reads it to its end and returns its bytes.
std::string readPushed(const std::string& name, int fd) {
  newio();
  pushio();
  newfile(name, fd);
  Io* const top = iostack;
  std::string got;
  for (;;) {
    const int c = GETC();
    if (iostack != top) {
      // It ended: c is the outer source's, to be read again.
      if (c != EOF) fi.p--;
      break;
    }
    got += char(c);
  }
  return got;
}

// A source that can be read only once keeps what the first pass read of it,
// and costs about that much: one that gives nothing costs no block, and the
// last block of one that has ended holds no free room. A later pass reads
// the same bytes again.
TEST(Input, KeptCostsWhatWasRead) {
  start();
  Scratch s;
  const std::string outer = s.write("outer.s", "x\n");
  std::string big;
  for (int i = 0; big.size() < (size_t(7) << 19); i++) big += "line " + std::to_string(i) + "\n";
  const auto r = testutil::runChild([&] {
    auto fail = [](const std::string& what) {
      base::WriteStdout(what + "\n");
      _exit(1);
    };
    const auto expectKept = [&](size_t want, const std::string& what) {
      if (keptBytes() != want) fail(what + ": " + std::to_string(keptBytes()) + " bytes kept, not " + std::to_string(want));
    };
    pinit(outer);
    for (int i = 0; i < 1000; i++)
      if (!readPushed("/dev/null", -1).empty()) fail("/dev/null gave bytes");
    expectKept(0, "empty sources");
    if (readPushed("small", pipeOf("NOP\n")) != "NOP\n") fail("small");
    expectKept(4, "a small source");
    if (readPushed("big", pipeOf(big)) != big) fail("big");
    expectKept(4 + big.size(), "a source of many reads");
    if (readPushed("/dev/null", -1) != "") fail("/dev/null gave bytes");
    expectKept(4 + big.size(), "an empty source after others");

    // A later pass reads what was kept.
    pinit(outer);
    for (int i = 0; i < 1000; i++)
      if (!readPushed("/dev/null", -1).empty()) fail("/dev/null kept bytes");
    if (readPushed("small", -1) != "NOP\n") fail("small, kept");
    if (readPushed("big", -1) != big) fail("big, kept");

    _exit(0);
  });
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST(Input, Failures) {
  start();
  Scratch s;
  std::string src = s.write("t.s", "");
  struct Case {
    std::function<void()> fn;
    std::string out;
  };
  const Case cases[] = {
      {[&] {
         pinit(src);
         getc();
       },
       "<unknown line number> End of file\n"},
      {[&] {
         pinit(src);
         peekc = EOF;
         _exit(getc() == EOF ? 0 : 1);
       },
       ""},
      {[&] {
         newio();
         pushio();
       },
       "<unknown line number> botch in pushio\n"},
      {[&] {
         pinit(src);
         for (;;) {
           newio();
           pushio();
           ionext->Link = iostack;
           iostack = ionext;
         }
       },
       s.path() + "/t.s:1 macro/io expansion too deep\n"},
      {[&] {
         pinit(src);
         newio();
         pushio();
         newfile(std::string("t.s\0x", 5), -1);
       },
       s.path() + "/t.s:1 scrivet: open " + std::string("t.s\0x", 5) + ": invalid argument\n"},
  };
  for (const Case& c : cases) {
    auto r = testutil::runChild(c.fn);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.out.empty() ? 0 : 2) << c.out;
  }
}

}  // namespace
}  // namespace asm_
