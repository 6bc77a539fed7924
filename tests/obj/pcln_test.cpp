/*
 * Checks the pc-value tables: addvarint's byte encoding, the pcsp, pcfile, pcline, pcdata and
 * funcdata output of linkpcln for functions whose pcs and lines are set by hand through Fn, and
 * the debug trace funcpctab writes. Fn builds a TEXT over a symbol of a given size; add appends
 * instructions with explicit pc and line, and run builds the tables on the symbol and returns
 * them.
 */
#include <gtest/gtest.h>

#include "testarch.h"

namespace objtest {
namespace {

// Seven bits per byte, low group first, high bit set on every byte but the last: 300 is 0x12c,
// whose low seven bits 0x2c with the high bit give 0xac, then 300 >> 7 = 2.
TEST(Addvarint, Encodings) {
  struct Case {
    uint32_t v;
    Bytes want;
  };
  const Case cases[] = {
      {0, {0x00}}, {1, {0x01}}, {127, {0x7f}}, {300, {0xac, 0x02}}, {599, {0xd7, 0x04}},
      {0xffffffff, {0xff, 0xff, 0xff, 0xff, 0x0f}},
  };
  Ctx c;
  for (const Case& k : cases) {
    Pcdata d;
    addvarint(c.get(), &d, k.v);
    EXPECT_EQ(d.P, k.want) << k.v;
  }
}

// A function laid out by hand: each instruction gets the given pc and line.
struct Fn {
  Ctx c;
  LSym* f;
  explicit Fn(int64_t size) {
    // Prefixed to every file name in the table, as "/src/a.s" shows.
    c->LineHist.Dir = "/src";
    f = c.sym("f");
    // The size fixes where the last instruction's run ends.
    f->Size = size;
    f->Text = c.emit(TEXT, Mem(f), Frame(0));
  }
  Prog* add(int16_t as, int64_t pc, int32_t line = 0, const Addr& from = {}, const Addr& to = {}) {
    // Pc and line are given outright; no layout pass sets them.
    Prog* p = c.emit(as, from, to, pc, line);
    return p;
  }
  Pcln* run() {
    linkpcln(c.get(), f);
    return f->Pcln;
  }
};

TEST(Linkpcln, TextOnly) {
  // A zero-size function holding only the TEXT still gets three-byte pcsp, pcfile and pcline
  // streams, and no file, pcdata or funcdata entries.
  Fn fn(0);
  Pcln* pc = fn.run();
  EXPECT_EQ(pc->Pcsp.P, (Bytes{0x02, 0x00, 0x00}));
  EXPECT_EQ(pc->Pcfile.P, (Bytes{0x00, 0x00, 0x00}));
  EXPECT_EQ(pc->Pcline.P, (Bytes{0x00, 0x00, 0x00}));
  EXPECT_TRUE(pc->File.empty());
  EXPECT_TRUE(pc->Pcdata.empty());
  EXPECT_TRUE(pc->Funcdata.empty());
  EXPECT_EQ(fn.c->Cursym, fn.f);
}

TEST(Linkpcln, FilesLinesAndLongRuns) {
  // With size 1040 the last MOVD at pc 16 covers 1024 bytes, the long run that needs a two-byte pc
  // delta.
  Fn fn(1040);
  LineHist& h = fn.c->LineHist;
  h.Push(1, "a.s");
  h.Push(10, "b.s");
  h.Pop(20);  // a.s:10 from global 20 on
  h.Push(30, "c.s");
  fn.add(AMOVW, 0, 2);     // a.s:2
  fn.add(AMOVW, 4, 11);    // b.s:2
  fn.add(AMOVW, 8, 0);     // no line: keeps b.s:2
  fn.add(AMOVW, 12, 21);   // a.s:11
  fn.add(AMOVW, 16, 31);   // c.s:2, a run of 1024 bytes
  Pcln* pc = fn.run();
  // Files enter the table in the order they are first used.
  ASSERT_EQ(pc->File.size(), 3u);
  EXPECT_EQ(pc->File[0]->Name, "/src/a.s");
  EXPECT_EQ(pc->File[1]->Name, "/src/b.s");
  EXPECT_EQ(pc->File[2]->Name, "/src/c.s");
  // Values 0, 1 over 8 bytes, 0, 2 over 1024 bytes (pc delta 256 = 80 02).
  EXPECT_EQ(pc->Pcfile.P, (Bytes{0x02, 0x01, 0x02, 0x02, 0x01, 0x01, 0x04, 0x80, 0x02, 0x00}));
  // Lines 2, 2 (b.s), 11, 2 (c.s).
  EXPECT_EQ(pc->Pcline.P, (Bytes{0x06, 0x03, 0x12, 0x01, 0x11, 0x80, 0x02, 0x00}));
}

TEST(Linkpcln, PcdataAndFuncdataIndexes) {
  Fn fn(8);
  LSym* a = fn.c.sym("a");
  LSym* b = fn.c.sym("b");
  // PCDATA takes its table index from From and its value from To; FUNCDATA takes its index from
  // From and its symbol and offset from To.
  fn.add(PCDATA, 0, 0, Const(0), Const(5));
  fn.add(PCDATA, 0, 0, Const(2), Const(-1));
  fn.add(FUNCDATA, 0, 0, Const(1), Mem(a, 4));
  fn.add(FUNCDATA, 0, 0, Const(1), Mem(b, 8));
  fn.add(FUNCDATA, 0, 0, Const(2), Mem(a));
  fn.add(FUNCDATA, 0, 0, Const(3), Const(42));
  fn.add(AMOVW, 0);
  fn.add(AMOVW, 4);
  Pcln* pc = fn.run();
  // The table grows to the largest index used plus one, so index 1, never given, stays empty.
  ASSERT_EQ(pc->Pcdata.size(), 3u);
  EXPECT_EQ(pc->Pcdata[0].P, (Bytes{0x0c, 0x02, 0x00}));
  EXPECT_TRUE(pc->Pcdata[1].P.empty());
  EXPECT_EQ(pc->Pcdata[2].P, (Bytes{0x00, 0x02, 0x00}));
  // Index 1 was given twice: the later b+8 wins, with one report. A constant To yields no symbol
  // and keeps 42 as the offset; unused index 0 is null with offset 0.
  EXPECT_EQ(pc->Funcdata, (std::vector<LSym*>{nullptr, b, a, nullptr}));
  EXPECT_EQ(pc->Funcdataoff, (std::vector<int64_t>{0, 8, 0, 42}));
  EXPECT_EQ(fn.c.diags, (std::vector<std::string>{"multiple definitions for FUNCDATA $1"}));
}

TEST(Linkpcln, OutOfRangeIndexesIgnored) {
  Fn fn(4);
  // Indexes below zero, or as large as 1 << 40, are reported and dropped, leaving both tables
  // empty.
  fn.add(PCDATA, 0, 0, Const(-1), Const(5));
  fn.add(FUNCDATA, 0, 0, Const(int64_t(1) << 40), Mem(fn.c.sym("a")));
  fn.add(FUNCDATA, 0, 0, Const(-3), Mem(fn.c.sym("a")));
  fn.add(AMOVW, 0);
  Pcln* pc = fn.run();
  EXPECT_TRUE(pc->Pcdata.empty());
  EXPECT_TRUE(pc->Funcdata.empty());
  ASSERT_EQ(fn.c.diags.size(), 3u);
  // Only the leading text is compared; the report goes on with the instruction's text. The third
  // report, for -3, is only counted.
  EXPECT_EQ(fn.c.diags[0].substr(0, 32), "PCDATA index out of range (-1)\n0");
  EXPECT_EQ(fn.c.diags[1].substr(0, 43), "FUNCDATA index out of range (1099511627776)");
}

TEST(Linkpcln, PcdataLimitAccepted) {
  Fn fn(4);
  // The largest int32 value is accepted and written as a five-byte varint.
  fn.add(PCDATA, 0, 0, Const(0), Const(2147483647));
  fn.add(AMOVW, 0);
  Pcln* pc = fn.run();
  EXPECT_EQ(pc->Pcdata[0].P, (Bytes{0xff, 0xff, 0xff, 0xff, 0x0f, 0x01, 0x00}));
}

TEST(Funcpctab, Trace) {
  Fn fn(4);
  fn.add(AMOVW, 0, 0)->Spadj = 8;
  std::string out;
  Biobuf bso(&out);
  fn.c->Bso = &bso;
  // With Debugpcln set, funcpctab writes its trace to Bso, which fills out once flushed.
  fn.c->Debugpcln = 1;
  Pcdata d;
  funcpctab(fn.c.get(), &d, fn.f, "pctospadj", pctospadj, nullptr);
  bso.Flush();
  const std::string text = fn.f->Text->String(), mov = fn.f->Text->Link->String();
  std::string want = "funcpctab f [valfunc=pctospadj]\n"
                     "     0     -1 " + text + "\n"
                     "     0        " + text + "\n"
                     "     0      0 " + mov + "\n"
                     "     4 done\n";
  // The rest of the trace holds the address of d, so it is compared apart, built with %p from the
  // same pointer.
  EXPECT_EQ(out.substr(0, want.size()), want);
  EXPECT_EQ(out.substr(want.size()), base::Sprintf("wrote 3 bytes to %p\n 02 01 00\n", static_cast<const void*>(&d)));
}

}  // namespace
}  // namespace objtest
