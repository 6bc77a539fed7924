// The preprocessor: definitions, expansion and the other directives, first
// at the token level, then through the whole program with golden files.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "front.h"

namespace scrivet_test {
namespace {

struct Case {
  std::string src;
  std::string out;  // traces and errors, then the tokens
  int status = 0;   // 0 clean, 3 errors counted, 2 error exit
  LexOptions o = {.m = true};
};

void runCases(const std::vector<Case>& cases, const std::map<std::string, std::string>& files = {}) {
  for (const Case& c : cases) {
    TempDir d;
    d.write("t.s", c.src);
    for (const auto& [name, text] : files) d.write(name, text);
    auto r = lexFile(d.path(), "t.s", c.o);
    EXPECT_EQ(r.out, c.out) << base::Quote(c.src);
    EXPECT_EQ(r.status, c.status) << base::Quote(c.src);
  }
}

std::string params(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += (i ? ",p" : "p") + std::to_string(i);
  return s;
}

TEST(Macro, Definitions) {
  runCases({
      {"#define X\n#define Y  \t\n", "#define X \n#define Y \n\n"},
      {"#define X 1  // note\n", "#define X 1  \n\n"},
      {"#define X a/**/b\n", "#define X ab\n\n"},
      {"#define X 1 \\\n+ 2\n#define Y 1\\\r\n2\n", "#define X 1 + 2\n#define Y 12\n\n"},
      {"#define X (a)\n#define F() a#b\n", "#define X (a)\n#define F a##b\n\n"},
      {"#define F(x) x# 'x' \"x\" x1 0x\n", "#define F #a## '#a' \"#a\" x1 0#a\n\n"},
      {"#define F(a,...) a __VA_ARGS__\n", "#define F #a #b\n\n"},
      {"#define F(" + params(25) + ") p24\n", "#define F #y\n\n"},
      {"#define X 1 /* open\nY\n", "t.s:2 comment and newline in define: X\n#define X 1 \nn:Y ;\n", 3},
      {"#define X 1", "<unknown line number> eof in a macro: X\n#define X 1\n\n", 3},
      {"#define X 1\n#define X 2\nX\n",
       "#define X 1\nt.s:2 macro redefined: X\n#define X 2\n#expand X 2\nc:2 ;\n", 3},
      // A bad list keeps the earlier definition.
      {"#define F 0\n#define F(..., a) x\nF\n",
       "#define F 0\nt.s:2 macro redefined: F\nt.s:2 syntax in #define: F\n#expand F 0\nc:0 ;\n", 3},
      {"#define F(a,) x\n#define F(a b) x\n#define F(1) x\n#define F(a, ..) x\nF\n",
       "t.s:1 syntax in #define: F\nt.s:2 syntax in #define: F\nt.s:3 syntax in #define: F\n"
       "t.s:4 bad dots in macro\nt.s:4 syntax in #define: F\nk:F ;\n",
       3},
      {"#define\n#define 1\n", "t.s:1 syntax in #define\nt.s:2 syntax in #define\n\n", 3},
      {"#define F(" + params(26) + ") x\n",
       "t.s:1 too many arguments in #define: F\nt.s:1 syntax in #define: F\n\n", 3},
      {"#define X 1\n#undef X Y\nX\n#undef Z\n#undef\n", "#define X 1\nt.s:6 syntax in #undef\nn:X ;\n", 3},
      {"#foo bar\na\n#\n# 12\n#endif\nb\n", "t.s:1 unknown #: foo\nn:a ; n:b ;\n", 3},
      // -D: name=value, name alone, empty value; applied before the source.
      {"A\n", "#define (-D) A B=C\n#define (-D) B 1\n#define (-D) C \n#expand A B=C\n#expand B 1\n"
               "#expand C \nc:1 = ;\n",
       0, {.defs = {"A=B=C", "B", "C="}, .m = true}},
  });
}

TEST(Macro, Expansion) {
  const std::string defs =
      "#define F() x\n#define V(x, ...) x + __VA_ARGS__\n#define W(...) __VA_ARGS__\n#define G(a,b) a|b\n";
  auto run = [&](const std::string& use, const std::string& out, int status = 0) {
    runCases({{defs + use, out, status, {}}});
  };
  run("F() F( )\n", "t.s:5 argument mismatch expanding: F\nn:x ;\n", 3);
  run("V(1, 2, 3) V(1,)\n", "c:1 + c:2 , c:3 c:1 + ;\n");
  run("V(1)\n", "t.s:5 argument mismatch expanding: V\n;\n", 3);
  run("W(a,b) W()\n", "t.s:5 argument mismatch expanding: W\nn:a , n:b ;\n", 3);
  run("G((a,b), c) G(',', \"c,d\")\n", "( n:a , n:b ) | n:c c:44 | s:\"c,d\" ;\n");
  run("G(1,\n2) z\n", "c:1 | c:2 n:z ;\n");
  run("G(1/* x */, 2 // y\n) G(3/* **/,4)\n", "c:1 | c:2 c:3 | c:4 ;\n");
  // A function-like name without '(' takes the next non-blank with it.
  run("G x\nG\nz\n", "t.s:5 syntax in macro expansion: G\nt.s:7 syntax in macro expansion: G\n; n:z ;\n", 3);
  run("G(\"a\nb\")\n", "t.s:6 syntax in macro expansion: G\nt.s:7 newline in string\nn:b s:\")\"\n", 3);
  run("#define A B\n#define B 7\nA\n", "c:7 ;\n");
  // Traces: a plain macro shows its text, one with parameters its result.
  runCases({{"#define P p\n#define Q(a) a#a\nP Q(x)\n",
             "#define P p\n#define Q #a###a\n#expand P p\n#expand Q x#x\nt.s:3 unknown #: x\nn:p n:x\n", 3}});
}

TEST(Macro, ExpansionLimits) {
  runCases({
      {"#define X X\nX\n", "t.s:2 macro/io expansion too deep\n", 2, {}},
      {"#define X 1\nX", "<unknown line number> botch in pushio\n", 2, {}},
  });
}

// The body "x x ... x", n times.
std::string repeat(const std::string& x, int n) {
  std::string s = x;
  for (int i = 1; i < n; i++) s += " " + x;
  return s;
}

// Expansions that grow without end stop at a bound on the text they hold,
// not when memory runs out: text that doubles at each level, by one macro
// or two, and one expansion made huge from an argument repeated many times.
// A regression meets a memory limit or a timer and fails.
TEST(Macro, RunawayExpansion) {
  const std::string wide = "#define A(x) " + repeat("x", 1000) + "\n#define B(x) A(" + repeat("x", 1000) +
                           ")\n#define C(x) B(" + repeat("x", 1000) + ")\nTEXT f(SB), $0\nC(NOP;)\nRET\n";
  struct Case {
    std::string src, out;
  };
  const Case cases[] = {
      {"#define F(x) F(x x)\nF(1)\n", "t.s:2 macro/io expansion too deep\n"},
      {"#define F(x) G(x,x)\n#define G(x,y) F(x y)\nF(1)\n", "t.s:3 macro/io expansion too deep\n"},
      {wide, "t.s:5 macro/io expansion too deep\n"},
  };
#if defined(__SANITIZE_ADDRESS__)
  // The address sanitizer reserves more address space than any limit on it
  // allows; it watches the memory in use itself.
  const Env env = {{"ASAN_OPTIONS", "hard_rss_limit_mb=1024"}};
#else
  const Env env;
#endif
  for (const Case& c : cases) {
    TempDir d;
    d.write("t.s", c.src);
    auto r = runScrivet(d.path(), {"t.s"}, env, [] {
#if !defined(__SANITIZE_ADDRESS__)
      rlimit lim{1 << 30, 1 << 30};
      if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(126);
#endif
      alarm(60);
    });
    EXPECT_EQ(r.status, 2) << c.src.substr(0, 60);
    EXPECT_EQ(r.out, c.out) << c.src.substr(0, 60);
    EXPECT_EQ(r.err, "") << c.src.substr(0, 60);
    EXPECT_FALSE(d.exists("t.9"));
  }
}

// A large expansion well within the bound, 16 MiB made in four levels,
// assembles as its text written out does.
TEST(Macro, LargeExpansion) {
  const std::string stmt = "NEG R3;" + std::string(4089, ' ');
  TempDir d;
  d.write("t.s", "#define A(x) " + repeat("x", 8) + "\n#define B(x) A(" + repeat("x", 8) + ")\n#define C(x) B(" +
                     repeat("x", 8) + ")\n#define D(x) C(" + repeat("x", 8) + ")\nTEXT f(SB), $0\nD(" + stmt +
                     ")\nRET\n");
  auto m = runScrivet(d.path(), {"-o", "x.9", "t.s"});
  EXPECT_EQ(m.status, 0) << m.out;
  EXPECT_EQ(m.out + m.err, "");
  d.write("t.s", "\n\n\n\nTEXT f(SB), $0\n" + repeat(stmt, 8 * 8 * 8 * 8) + "\nRET\n");
  auto t = runScrivet(d.path(), {"-o", "y.9", "t.s"});
  ASSERT_EQ(t.status, 0) << t.out;
  const std::string obj = d.read("y.9");
  EXPECT_GT(obj.size(), 4096u * 4);
  EXPECT_TRUE(d.read("x.9") == obj);
}

// Includes, line directives and two passes, as the line history sees them.
TEST(Macro, LineHistory) {
  TempDir d;
  d.write("t.s", "a\n#include \"inc/b.h\"\nc\n#line 10 \"x.s\"\nd\n#line 20\ne\n#line 5 \"\"\nf\n");
  d.write("inc/b.h", "b1\nb2\n");
  auto r = lexFile(d.path(), "t.s", {.positions = true, .passes = 2});
  const std::string pass =
      "n:a@t.s:1 n:b1@inc/b.h:1 n:b2@inc/b.h:2 n:c@t.s:3 n:d@x.s:10[t.s:5] n:e@<noname>:20[t.s:7] "
      "n:f@??:5[t.s:9]\n";
  EXPECT_EQ(r.out, pass + pass);
  EXPECT_EQ(r.status, 0);
}

TEST(Macro, Directives) {
  const std::map<std::string, std::string> files = {
      {"a.h", "here\n"}, {"inc/a.h", "inc\n"}, {"inc/c.h", "c_inc"}, {"dir.h/x", ""}};
  runCases(
      {
          {"#include \"a.h\"\n#include <a.h>\n#include <inc/a.h>\n", "n:here ; n:here ; n:inc ;\n", 0, {}},
          // An included file without a final newline runs on into the next line.
          {"#include \"inc/c.h\"\nx\n", "n:c_incx ;\n", 0, {}},
          {"#include a.h\n#include \"a.h\" x\n#include \"a.h\n\nz\n",
           "t.s:1 syntax in #include\nt.s:2 syntax in #include\nt.s:3 syntax in #include\n; n:z ;\n", 3, {}},
          {"#include \"a.h\" /* c */ // d\nz\n", "n:here ; n:z ;\n", 0, {}},
          {"a\n#include \"nope.h\"\n", "t.s:2 scrivet: open nope.h: no such file or directory\n", 2, {}},
          {"#include \"dir.h\"\n", "dir.h:1 scrivet: read dir.h: is a directory\n", 2, {}},
          {"#line x\n#line\n#line 3\r\n#line 4 \"a\" b\nz\n",
           "t.s:1 syntax in #line\nt.s:2 syntax in #line\nt.s:3 syntax in #line\n"
           "t.s:4 syntax in #line\nn:z ;\n",
           3, {}},
          // A directive's bad line ends at its own newline: the next line is
          // read and numbered as usual.
          {"#line 4 \"a\" /\nz\n#include \"a.h\" /\ny\n#pragma lib \"p\" /\nx\n#define F(a\nw\n#bad\n",
           "t.s:1 syntax in #line\nt.s:3 syntax in #include\nt.s:5 syntax in #pragma lib\n"
           "t.s:7 syntax in #define: F\nt.s:9 unknown #: bad\nn:z ; n:y ; n:x ; n:w ;\n",
           3, {}},
          {"#ifdef A\na\n#else\nb\n#endif\nc\n", "n:b ; n:c ;\n", 0, {}},
          {"#ifdef A\na\n#else\nb\n#endif\nc\n", "n:a ; n:c ;\n", 0, {.defs = {"A"}}},
          {"#ifndef A\na\n#endif\n#ifndef B\nb\n#endif\n", "n:b ;\n", 0, {.defs = {"A"}}},
          {"#ifdef A\n#ifdef B\nx\n#endif\n#else\ny\n#endif\n", "n:y ;\n", 0, {}},
          {"#ifdef A\nx\n#else\ny\n#else\nz\n#endif\nw\n", "n:x ; n:w ;\n", 0, {.defs = {"A"}}},
          {"#ifdef A\n/*\n#endif\n*/ x #endif\ny\n", "* / n:x n:y ;\n", 0, {}},
          {"#ifdef A\nx #endif\n#endif\ny\n", "n:y ;\n", 0, {}},
          {"#ifdef A B\nx\n#endif\n", "t.s:1 syntax in #if(n)def\nn:x ;\n", 3, {}},
          {"#ifdef A\nx\n", "<unknown line number> End of file\n", 2, {}},
          {"#endif\nx\n", "n:x ;\n", 0, {}},
          {"#pragma lib \"x/y\"\n#pragma lib <p/q> // c\n#pragma lib x/y\n#pragma textflag 7\n"
           "#pragma czu_import a b\n#pragma dynimport a\n#pragma whatever\n#pragma\nz\n",
           "t.s:3 syntax in #pragma lib\nn:z ;\nimports: x/y p/q\n", 3, {}},
          // An empty name would end the object's import list.
          {"#pragma lib \"\"\n#pragma lib <> // c\n#pragma lib \"a\"\nz\n",
           "t.s:1 syntax in #pragma lib\nt.s:2 syntax in #pragma lib\nn:z ;\nimports: a\n", 3, {}},
      },
      files);
}

// Whole-program cases: testdata/NAME.s is assembled as t.s in a scratch
// directory holding a copy of testdata/inc; NAME.expect gives the arguments
// before the file, the exit status and the exact standard output.
TEST(Macro, Golden) {
  std::vector<fs::path> srcs;
  for (const auto& e : fs::directory_iterator(TESTDATA))
    if (e.path().extension() == ".s") srcs.push_back(e.path());
  std::sort(srcs.begin(), srcs.end());
  ASSERT_FALSE(srcs.empty());
  for (const fs::path& src : srcs) {
    fs::path exp = src;
    exp.replace_extension(".expect");
    std::ifstream in(exp, std::ios::binary);
    ASSERT_TRUE(in) << exp;
    std::vector<std::string> args;
    int status = 0;
    std::string line, out;
    while (std::getline(in, line) && line != "stdout:") {
      if (line.starts_with("args:")) {
        std::istringstream ws(line.substr(5));
        for (std::string w; ws >> w;) args.push_back(w);
      } else if (line.starts_with("status:")) {
        status = std::stoi(line.substr(7));
      }
    }
    std::stringstream rest;
    rest << in.rdbuf();
    out = rest.str();

    TempDir d;
    fs::copy_file(src, d / "t.s");
    fs::copy(fs::path(TESTDATA) / "inc", d / "inc", fs::copy_options::recursive);
    args.push_back("t.s");
    auto r = runScrivet(d.path(), args);
    EXPECT_EQ(r.out, out) << src.filename();
    EXPECT_EQ(r.err, "") << src.filename();
    EXPECT_EQ(r.status, status) << src.filename();
    EXPECT_EQ(d.exists("t.9"), status == 0) << src.filename();
  }
}

// Each #pragma lib is recorded in both passes.
TEST(Macro, PragmaLibImports) {
  TempDir d;
  d.write("t.s", "#pragma lib \"x/y\"\n");
  auto r = runScrivet(d.path(), {"t.s"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string body("\0\0zu13ld\x01\x06x/y\x06x/y\0\xff\xffzu13ld", 26);
  EXPECT_EQ(d.read("t.9"), "zu object windows ppc64 devel\n!\n" + body);
}

}  // namespace
}  // namespace scrivet_test
