/*
 * Checks LineHist, which maps global line numbers counted across all input files to "file:line"
 * text. Push records entering a file at a global line, Pop records leaving it, and Update starts a
 * line directive that renames and renumbers the lines after it. expectLines compares LineString
 * for each line. The tests cover the empty history, nested includes, directives, a replayed second
 * pass, lookups that remember their last range, name resolution against Dir, TrimPathPrefix and
 * ZUROOT, and the file symbols that linkgetline hands out.
 */
#include <gtest/gtest.h>

#include "obj/link.h"

namespace obj {
namespace {

struct Want {
  int32_t line;
  const char* text;
};

void expectLines(const LineHist& h, std::initializer_list<Want> wants) {
  // The streamed line number shows which entry failed.
  for (const Want& w : wants) EXPECT_EQ(h.LineString(w.line), w.text) << "line " << w.line;
}

TEST(LineHist, EmptyHistoryKnowsNothing) {
  LineHist h;
  expectLines(h, {{0, "<unknown line number>"}, {1, "<unknown line number>"}});
  EXPECT_EQ(h.FileLine(3), std::make_pair(std::string("??"), 0));
  h.Update(1, "x.y", 5);  // no open file: nothing recorded
  h.Pop(2);
  EXPECT_TRUE(h.Ranges.empty());
}

TEST(LineHist, NestedIncludes) {
  LineHist h;
  h.Push(1, "a.s");
  h.Push(4, "b.s");
  h.Pop(6);
  h.Pop(10);
  expectLines(h, {{0, "<unknown line number>"},
                  {1, "a.s:1"},
                  {3, "a.s:3"},
                  {4, "b.s:1"},
                  {5, "b.s:2"},
                  {6, "a.s:4"},
                  {9, "a.s:7"},
                  {10, "<unknown line number>"},
                  {100, "<unknown line number>"}});
}

TEST(LineHist, LineDirectives) {
  {
    LineHist h;  // a later directive replaces the earlier one
    h.Push(1, "a.s");
    h.Update(6, "gen.y", 100);
    h.Update(9, "gen.y", 50);
    expectLines(h, {{5, "a.s:5"}, {8, "gen.y:102[a.s:8]"}, {9, "gen.y:50[a.s:9]"}});
  }
  {
    LineHist h;  // a directive ends with its file
    h.Push(1, "a.s");
    h.Push(4, "b.s");
    h.Update(5, "x.y", 10);
    h.Pop(7);
    expectLines(h, {{6, "x.y:11[b.s:3]"}, {7, "a.s:4"}});
  }
  {
    LineHist h;  // the includer resumes under its directive
    h.Push(1, "a.s");
    h.Update(3, "g.y", 20);
    h.Push(5, "b.s");
    h.Pop(8);
    expectLines(h, {{5, "b.s:1"}, {8, "g.y:22[a.s:8]"}});
  }
}

TEST(LineHist, EmptyDirectiveName) {
  Link ctxt;
  LineHist& h = ctxt.LineHist;
  h.Push(1, "a.s");
  h.Update(5, "", 7);
  // An empty directive name prints as nothing before the colon.
  expectLines(h, {{5, ":7[a.s:5]"}});
  LSym* f = nullptr;
  int32_t l = -1;
  linkgetline(&ctxt, 5, &f, &l);
  EXPECT_EQ(f, ctxt.LookupSym("??", VERSION_LOCAL));
  EXPECT_EQ(l, 0);
  h.Update(6, "gen.y", 1);
  h.Update(8, "", 3);  // replacing a named directive, the empty name resolves to "??"
  expectLines(h, {{8, "??:3[a.s:8]"}});
}

TEST(LineHist, SecondPassAnswersFromItsOwnRun) {
  LineHist h;
  h.Push(1, "a.s");
  h.Push(4, "b.s");
  h.Pop(6);
  h.Pop(10);
  // Second pass, still incomplete: line 5 was in b.s in the first run, but
  // the second run has not opened b.s yet.
  h.Push(1, "a.s");
  expectLines(h, {{5, "a.s:5"}, {12, "a.s:12"}});
  h.Push(4, "b.s");
  expectLines(h, {{5, "b.s:2"}});
  h.Pop(6);
  h.Pop(10);
  expectLines(h, {{6, "a.s:4"}, {10, "<unknown line number>"}});
}

// Lookups remember the range they last found; what comes after must not be
// answered from it: a range opened since, an answer limited to the ranges
// that existed earlier, or a line before the remembered range.
TEST(LineHist, AnswersFollowTheHistoryAsItGrows) {
  LineHist h;
  h.Push(1, "a.s");
  expectLines(h, {{12, "a.s:12"}});
  h.Push(11, "c.s");
  expectLines(h, {{12, "c.s:2"}, {11, "c.s:1"}, {3, "a.s:3"}, {12, "c.s:2"}});
  EXPECT_EQ(h.LineString(12, 1), "a.s:12");
  EXPECT_EQ(h.LineString(12), "c.s:2");
  EXPECT_EQ(h.LineString(0, 1), "<unknown line number>");
  h.Pop(14);
  expectLines(h, {{13, "c.s:3"}, {14, "a.s:11"}, {20, "a.s:17"}});
}

TEST(LineHist, ResolvesNames) {
  struct Case {
    const char* dir;
    const char* trim;
    const char* root;
    const char* rootFinal;
    const char* file;
    bool directive;
    const char* abs;
  };
  const Case cases[] = {
      {"/work", "", "", "", "src/a.s", false, "/work/src/a.s"},
      {"/work", "", "", "", "<stdin>", false, "<stdin>"},
      {"/work", "", "", "", "/abs/a.s", false, "/abs/a.s"},
      {"/work", "", "", "", "x/../y.s", true, "y.s"},
      {"/work", "", "", "", "", false, "/work"},
      {"", "c:/work", "", "", "C:\\Work\\src\\a.s", false, "src\\a.s"},
      {"", "c:/work", "", "", "c:/work", false, "??"},
      {"", "c:/work", "", "", "c:/workshop/a.s", false, "c:/workshop/a.s"},
      {"", "", "c:/tools", "/opt/tools", "c:/tools/src/x.s", false, "/opt/tools/src/x.s"},
      {"", "", "c:/tools", "/opt/tools", "C:\\Tools\\src\\x.s", false, "/opt/tools\\src\\x.s"},
      {"", "c:/tools", "c:/tools", "/opt/tools", "c:/tools/src/x.s", false, "src/x.s"},
      {"", "", "c:/tools", "c:/tools", "c:/tools/src/x.s", false, "c:/tools/src/x.s"},
  };
  for (const Case& c : cases) {
    LineHist h;
    h.Dir = c.dir;
    h.TrimPathPrefix = c.trim;
    h.ZUROOT = c.root;
    h.ZUROOT_FINAL = c.rootFinal;
    h.Push(1, "main.s");
    if (c.directive)
      h.Update(2, c.file, 1);
    else
      h.Push(2, c.file);
    EXPECT_EQ(h.AbsFileLine(2).first, c.abs) << c.file;
    EXPECT_EQ(h.FileLine(2).first, *c.file ? c.file : "??");
  }
}

TEST(LineHist, PathPrefix) {
  // The match ignores case and treats '\\' and '/' alike.
  EXPECT_TRUE(hasPathPrefix("C:\\work\\a.s", "c:/Work"));
  EXPECT_TRUE(hasPathPrefix("c:/work", "c:/Work"));
  EXPECT_FALSE(hasPathPrefix("c:/workshop/a.s", "c:/work"));
  EXPECT_FALSE(hasPathPrefix("c:/w", "c:/work"));
  // The prefix must be followed by a separator or the end of the path: "/a/b" fails after "/a/",
  // but "/a//b" passes.
  EXPECT_FALSE(hasPathPrefix("/a/b", "/a/"));
  EXPECT_TRUE(hasPathPrefix("/a//b", "/a/"));
}

TEST(LineHist, OneSymbolPerFile) {
  Link ctxt;
  ctxt.LineHist.Push(1, "a.s");
  ctxt.LineHist.Push(3, "b.s");
  ctxt.LineHist.Pop(5);
  LSym *f1, *f2, *f3;
  int32_t l1, l2, l3;
  linkgetline(&ctxt, 1, &f1, &l1);
  linkgetline(&ctxt, 3, &f2, &l2);
  linkgetline(&ctxt, 6, &f3, &l3);
  EXPECT_EQ(f1, f3);
  EXPECT_NE(f1, f2);
  EXPECT_EQ(f1->Name, "a.s");
  EXPECT_EQ(f1->Version, VERSION_LOCAL);
  EXPECT_EQ(l3, 4);
  EXPECT_EQ(ctxt.Line(4), "b.s:2");
}

}  // namespace
}  // namespace obj
