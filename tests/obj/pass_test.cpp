/*
 * Exercises the object-code passes on small functions built in a Ctx: mkfwd's skip pointers,
 * checkaddr's operand rules, linkpatch's branch resolution and reports, and brloop's jump-chain
 * following. Each test emits Progs whose ordinal doubles as their Pc, runs one or more passes,
 * then checks Prog fields and the diagnostics collected in c.diags. The resolution tests run mkfwd
 * before linkpatch on the same function.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "testarch.h"

namespace objtest {
namespace {

// Builds a function of n instructions whose ordinals start at base.
std::vector<Prog*> function(Ctx& c, LSym* s, int n, int64_t base = 0) {
  std::vector<Prog*> v;
  // The TEXT carries ordinal base and each filler base + i, so a function built with base 100
  // holds ordinals 100 to 100 + n - 1.
  v.push_back(c.emit(TEXT, Mem(s), Frame(0), base));
  for (int i = 1; i < n; i++) v.push_back(c.emit(AMOVW, Reg(REG_W0), Reg(REG_W0 + 1), base + i));
  // Passes start from the symbol's Text, so the list is only reachable through this assignment.
  s->Text = v[0];
  return v;
}

TEST(Mkfwd, SkipPointersOfTwelve) {
  Ctx c;
  std::vector<Prog*> v = function(c, c.sym("f"), 12);
  Prog* stale = v[0];
  v[11]->Forwd = stale;  // never visited: left as it was
  v[10]->Forwd = stale;  // visited, no node: cleared
  mkfwd(c.sym("f"));
  // Of twelve instructions only the fifth gets a skip pointer, five ahead to v[9]; every other
  // visited Forwd, including the stale one on v[10], ends up null.
  for (int i = 0; i < 11; i++) EXPECT_EQ(v[size_t(i)]->Forwd, i == 4 ? v[9] : nullptr) << i;
  EXPECT_EQ(v[11]->Forwd, stale);
}

TEST(Checkaddr, OperandRules) {
  const std::string invalid = "invalid encoding for argument ";
  const std::string isConst = "argument is TYPE_CONST, should be TYPE_ADDR, in ";
  const std::string isAddr = "argument is TYPE_ADDR, should be TYPE_CONST, in ";
  Ctx c;
  LSym* s = c.sym("s");
  // One operand shape: a type, a lambda that fills other fields, and the report prefix expected,
  // to which the instruction's text is appended.
  struct Case {
    const char* name;
    int16_t type;
    void (*set)(Addr&, LSym*);
    const std::string* report;  // null: accepted
  };
  auto none = [](Addr&, LSym*) {};
  // The last three kinds are not operand types at all and must still report rather than pass.
  const Case cases[] = {
      {"empty", TYPE_EMPTY, [](Addr& a, LSym* s) { a.Sym = s; a.Reg = 1; }, nullptr},
      {"target plain", TYPE_TARGET, [](Addr& a, LSym* s) { a.Sym = s; a.Offset = 3; }, nullptr},
      {"target reg", TYPE_TARGET, [](Addr& a, LSym*) { a.Reg = 1; }, &invalid},
      {"framesize name", TYPE_FRAMESIZE, [](Addr& a, LSym*) { a.Name = 1; }, &invalid},
      {"memory anything", TYPE_MEMORY, [](Addr& a, LSym* s) { a.Sym = s; a.Scale = 2; a.Val = 1.0; }, nullptr},
      {"const index offset", TYPE_CONST, [](Addr& a, LSym*) { a.Index = 1; a.Offset = 9; }, nullptr},
      {"const sym", TYPE_CONST, [](Addr& a, LSym* s) { a.Sym = s; a.Val = 1.0; }, &isConst},
      {"const reg", TYPE_CONST, [](Addr& a, LSym*) { a.Reg = 1; }, &isConst},
      {"const scale", TYPE_CONST, [](Addr& a, LSym*) { a.Scale = 1; }, &invalid},
      {"const val", TYPE_CONST, [](Addr& a, LSym*) { static const std::string x = "x"; a.Val = &x; }, &invalid},
      {"float", TYPE_FLOAT, [](Addr& a, LSym*) { a.Val = 1.0; }, nullptr},
      {"float offset", TYPE_FLOAT, [](Addr& a, LSym*) { a.Offset = 1; }, &invalid},
      {"string sym", TYPE_STRING, [](Addr& a, LSym* s) { a.Sym = s; }, &invalid},
      {"register offset", TYPE_REGISTER, [](Addr& a, LSym*) { a.Reg = 1; a.Offset = 4; a.Index = 2; }, nullptr},
      {"register name", TYPE_REGISTER, [](Addr& a, LSym*) { a.Name = 3; }, &invalid},
      {"addr sym", TYPE_ADDR, [](Addr& a, LSym* s) { a.Sym = s; }, nullptr},
      {"addr offset only", TYPE_ADDR, [](Addr& a, LSym*) { a.Offset = 8; }, &isAddr},
      {"addr val", TYPE_ADDR, [](Addr& a, LSym*) { a.Val = 1.0; }, &invalid},
      {"shiftreg", TYPE_SHIFTREG, [](Addr& a, LSym*) { a.Reg = 1; a.Offset = 0x183; }, nullptr},
      {"regpair scale", TYPE_REGPAIR, [](Addr& a, LSym*) { a.Scale = 1; }, &invalid},
      {"regpair2 anything", TYPE_REGPAIR2, [](Addr& a, LSym* s) { a.Sym = s; }, nullptr},
      {"regset anything", TYPE_REGSET, [](Addr& a, LSym*) { a.Val = 1.0; }, nullptr},
      {"indirect", TYPE_INDIRECT, [](Addr& a, LSym* s) { a.Sym = s; a.Name = 1; }, nullptr},
      {"indirect no sym", TYPE_INDIRECT, [](Addr& a, LSym*) { a.Name = 1; }, &invalid},
      {"indirect offset", TYPE_INDIRECT, [](Addr& a, LSym* s) { a.Sym = s; a.Name = 1; a.Offset = 1; }, &invalid},
      {"kind 3", 3, none, &invalid},
      {"kind 18", 18, none, &invalid},
      {"kind -1", -1, none, &invalid},
  };
  // One instruction serves every case, so each expected report ends with the same text.
  Prog* p = c.emit(AMOVW);
  const std::string text = p->String();
  for (const Case& k : cases) {
    Addr a;
    a.Type = k.type;
    k.set(a, s);
    // Cleared per case so each comparison sees only that case's report.
    c.diags.clear();
    checkaddr(c.get(), p, &a);
    std::vector<std::string> want;
    if (k.report) want.push_back(*k.report + text);
    EXPECT_EQ(c.diags, want) << k.name;
  }
}

TEST(Linkpatch, ReportsOperandsInOrder) {
  Ctx c;
  LSym* f = c.sym("f");
  Addr bad;
  bad.Type = 3;
  Prog* p = c.emit3(AMOVW, bad, bad, bad);
  f->Text = p;
  // Every operand of unknown kind 3 reports once, giving three reports for From, the middle
  // operand and To.
  linkpatch(c.get(), f);
  EXPECT_EQ(c.diags.size(), 3u);
  // linkpatch leaves the context's Cursym on the function it processed.
  EXPECT_EQ(c->Cursym, f);
}

// Compares linkpatch's resolution over 20000 instructions with a plain search, so any shortcut it
// takes through mkfwd's skip pointers must find the same instruction.
TEST(Linkpatch, ResolvesLikeALinearSearch) {
  Ctx c;
  LSym* f = c.sym("f");
  const int n = 20000;
  const int64_t base = 1000;
  std::vector<Prog*> v = function(c, f, n, base);
  // A fixed seed keeps the targets, and the count of misses, the same on every run.
  std::mt19937 rng(7);
  std::vector<std::pair<Prog*, int64_t>> branches;
  for (int i = 1; i < n; i += 3) {
    // rng() % 20020 minus 10 lies in -10 to 20009, so t runs from 990 to 21009 while the
    // function's ordinals run from 1000 to 20999.
    int64_t t = base + int64_t(rng() % (n + 20)) - 10;  // a few outside the function
    v[size_t(i)]->As = ABEQ;
    v[size_t(i)]->From = Addr();
    v[size_t(i)]->To = Target(t);
    branches.push_back({v[size_t(i)], t});
  }

  mkfwd(f);
  linkpatch(c.get(), f);
  // The first instruction in list order with each ordinal, as a linear
  // search from the TEXT finds it.
  std::map<int64_t, Prog*> first;
  // emplace keeps the first entry for an ordinal, so duplicates resolve to the earliest
  // instruction in list order.
  for (Prog* q = f->Text; q; q = q->Link) first.emplace(q->Pc, q);
  size_t missing = 0;
  for (auto [p, t] : branches) {
    auto it = first.find(t);
    Prog* want = it == first.end() ? nullptr : it->second;
    ASSERT_EQ(p->Pcond, want) << "target " << t;
    if (want) {
      EXPECT_EQ(p->To.Type, TYPE_TARGET);
      EXPECT_EQ(p->To.Offset, want->Pc);
    } else {
      missing++;
      // An unresolved target is emptied, and each one adds one diagnostic, which the count below
      // relies on.
      EXPECT_EQ(p->To.Type, TYPE_EMPTY);
    }
  }
  EXPECT_EQ(c.diags.size(), missing);
  // Guards the seed: without a miss the out-of-range path would go untested.
  EXPECT_GT(missing, 0u);
}

TEST(Linkpatch, TargetsChainsAndMarks) {
  Ctx c;
  LSym* f = c.sym("f");
  LSym* g = c.sym("g");
  // Ordinals run from 100 to 111, so Target(104) names v[4].
  std::vector<Prog*> v = function(c, f, 12, 100);
  // 1: BEQ -> 2 (JMP -> 3 (JMP -> 4)); 4 is an ordinary instruction.
  v[1]->As = ABEQ;
  v[1]->To = Target(102);
  v[2]->As = JMP;
  v[2]->To = Target(103);
  v[3]->As = JMP;
  v[3]->To = Target(104);
  v[5]->As = JMP;  // to itself
  v[5]->To = Target(105);
  v[6]->As = ABEQ;  // to the function's own TEXT
  v[6]->To = Target(100);
  v[7]->As = ABEQ;  // out of range, printed from the truncated ordinal
  v[7]->To = Target(-1);
  v[8]->As = ABEQ;
  v[8]->To = Target(int64_t(1) << 32 | 110);
  v[9]->As = CALL;  // a symbol stays unresolved
  v[9]->To = Target(77);
  v[9]->To.Sym = g;
  v[10]->As = ABEQ;  // a target already given is taken without a search
  v[10]->To = Target(999);
  v[10]->To.Val = v[4];
  v[11]->As = ABEQ;  // a Val that holds no instruction is not one
  v[11]->To = Target(104);
  v[11]->To.Val = 2.5;
  // Every mark is set so the check below shows linkpatch clears both.
  for (Prog* p : v) p->Mark = MarkNoSched | MarkLabel;

  mkfwd(f);
  linkpatch(c.get(), f);

  // A BEQ to a JMP chain lands on the chain's end, v[4], and its To.Offset is rewritten to that
  // pc.
  EXPECT_EQ(v[1]->Pcond, v[4]);
  EXPECT_EQ(v[1]->To.Offset, 104);
  EXPECT_EQ(v[2]->Pcond, v[4]);
  EXPECT_EQ(v[2]->To.Offset, 104);
  EXPECT_EQ(v[3]->Pcond, v[4]);
  // A JMP to itself resolves to nothing and keeps its offset.
  EXPECT_EQ(v[5]->Pcond, nullptr);
  EXPECT_EQ(v[5]->To.Offset, 105);
  EXPECT_EQ(v[6]->Pcond, v[0]);
  EXPECT_EQ(v[7]->Pcond, nullptr);
  EXPECT_EQ(v[7]->To.Type, TYPE_EMPTY);
  // Only the low 32 bits of the ordinal are matched: 1<<32 | 110 finds v[10], a BEQ, which is not
  // followed further.
  EXPECT_EQ(v[8]->Pcond, v[10]);
  EXPECT_EQ(v[9]->Pcond, nullptr);
  EXPECT_EQ(v[9]->To.Offset, 77);
  // The given Val is used as the target without a search: 999 matches no ordinal yet v[10] still
  // reaches v[4].
  EXPECT_EQ(v[10]->Pcond, v[4]);
  EXPECT_EQ(v[10]->To.Offset, 104);
  EXPECT_EQ(v[11]->Pcond, v[4]);
  for (Prog* p : v) EXPECT_EQ(p->Mark, 0);
  ASSERT_EQ(c.diags.size(), 1u);
  // -1 truncated to 32 bits prints as 0xffffffff, and the instruction's text follows on the next
  // line.
  EXPECT_EQ(c.diags[0], "branch out of range (0xffffffff)\n00107 (<unknown line number>)\tBEQ\tW0, -1(PC) [<nil>]");
}

TEST(Brloop, LongChainsEndNowhere) {
  Ctx c;
  std::vector<Prog*> v;
  // 5001 JMPs, each pointing at the next, then end after the last.
  for (int i = 0; i < 5001; i++) v.push_back(c.emit(JMP));
  Prog* end = c.emit(AMOVW);
  for (size_t i = 0; i + 1 < v.size(); i++) v[i]->Pcond = v[i + 1];
  v.back()->Pcond = end;
  // From v[2] the chain is 4999 jumps long and reaches end; from v[1] it is 5000 and gives null,
  // so the cutoff lies between these two lengths. A non-jump is its own result.
  EXPECT_EQ(brloop(c.get(), v[2]), end);  // 4999 jumps
  EXPECT_EQ(brloop(c.get(), v[1]), nullptr);  // 5000 jumps
  EXPECT_EQ(brloop(c.get(), end), end);
}

}  // namespace
}  // namespace objtest
