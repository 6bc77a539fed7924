/*
 * Tests the PowerPC passes that run before encoding, each on a function built by the Fn fixture.
 * progedit rewrites operands, follow lays out the list, noops sets marks and removes NOPs, and
 * preprocess adds the prologue, the epilogue and the stack-limit check. Tests that need branch
 * targets run Patch, then follow, then preprocess in that order. Results are compared as Layout or
 * Listing text, so the expected strings spell out ordinals, branch targets and stack adjustments.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "base/wrap.h"
#include "obj9_fixture.h"

namespace ppc64::testing {
namespace {

using obj::Addr;
using obj::Prog;

// ---- progedit ----

struct EditCase {
  // The opcode and source operand handed to progedit; the destination is always R3.
  int16_t as;
  Addr from;
  int16_t wantAs;
  const char* wantFrom;  // operand text after the edit
  int64_t wantSize;      // literal symbol size, 0 when no literal
};

class Progedit : public Fn {};

TEST_F(Progedit, RewritesLiteralsAndSubtractImmediates) {
  // Integer constants from -2^31 to 2^31-1 stay immediate, and one past either end, e.g.
  // 0x80000000, becomes an 8-byte $i64 literal named by its 16 hex digits. FMOVS and FMOVD
  // constants become 4- or 8-byte literals, but FADD keeps its float. SUB, SUBC and SUBCCC
  // immediates are negated into the ADD forms; negating INT64_MIN gives INT64_MIN back. SUBCC and
  // register operands are left alone.
  const EditCase cases[] = {
      {MOVD, Const(0x7fffffff), MOVD, "$2147483647", 0},
      {MOVD, Const(-0x80000000LL), MOVD, "$-2147483648", 0},
      {MOVD, Const(0x80000000LL), MOVD, "$i64.0000000080000000(SB)", 8},
      {MOVD, Const(-0x80000001LL), MOVD, "$i64.ffffffff7fffffff(SB)", 8},
      {MOVD, Const(0x100000000LL), MOVD, "$i64.0000000100000000(SB)", 8},
      {FMOVS, Float(0.1), FMOVS, "$f32.3dcccccd(SB)", 4},
      {FMOVS, Float(1.0), FMOVS, "$f32.3f800000(SB)", 4},
      {FMOVS, Float(1e300), FMOVS, "$f32.7f800000(SB)", 4},
      {FMOVS, Float(-1e300), FMOVS, "$f32.ff800000(SB)", 4},
      {FMOVD, Float(0.1), FMOVD, "$f64.3fb999999999999a(SB)", 8},
      {FMOVD, Float(1.0), FMOVD, "$f64.3ff0000000000000(SB)", 8},
      {FADD, Float(1.0), FADD, "$(1.0)", 0},
      {SUB, Const(-5), ADD, "$5", 0},
      {SUBC, Const(3), ADDC, "$-3", 0},
      {SUBCCC, Const(INT64_MIN), ADDCCC, "$-9223372036854775808", 0},
      {SUBCC, Const(3), SUBCC, "$3", 0},
      {SUB, Reg(REG_R4), SUB, "R4", 0},
  };
  Text(0);
  for (const EditCase& c : cases) {
    Prog* p = Op(c.as, c.from, Reg(REG_R3));
    // Both classes are preset to 7 so that the checks can see progedit reset them to 0.
    p->From.Class = 7;
    p->To.Class = 7;
    progedit(ctxt, p);
    SCOPED_TRACE(c.wantFrom);
    EXPECT_EQ(p->As, c.wantAs);
    EXPECT_EQ(obj::Dconv(p, &p->From), c.wantFrom);
    EXPECT_EQ(p->From.Class, 0);
    EXPECT_EQ(p->To.Class, 0);
    // A literal symbol has version 0, no type yet, and is addressed at offset 0.
    if (c.wantSize) {
      ASSERT_NE(p->From.Sym, nullptr);
      EXPECT_EQ(p->From.Sym->Size, c.wantSize);
      EXPECT_EQ(p->From.Sym->Version, 0);
      EXPECT_EQ(p->From.Sym->Type, 0);
      EXPECT_EQ(p->From.Offset, 0);
    }
  }
  // A constant with a register or a name class is never a literal.
  Prog* p = Op(MOVD, Const(int64_t(1) << 40), Reg(REG_R3));
  // With a base register in the operand, even 1<<40 stays a constant.
  p->From.Reg = REG_R4;
  Prog* q = Op(MOVD, Const(int64_t(1) << 40), Reg(REG_R3));
  // A global name class likewise keeps the constant from becoming a literal.
  q->From.Name = obj::NAME_GLOBAL;
  progedit(ctxt, p);
  progedit(ctxt, q);
  EXPECT_EQ(p->From.Type, obj::TYPE_CONST);
  EXPECT_EQ(q->From.Type, obj::TYPE_CONST);
}

TEST_F(Progedit, SameConstantSharesOneSymbolPerWidth) {
  // A literal's name depends on its value and width, so the two 1.0 doubles share a symbol and the
  // 1.0 single gets its own.
  Text(0);
  Prog* a = Op(FMOVD, Float(1.0), Reg(REG_F1));
  Prog* b = Op(FMOVD, Float(1.0), Reg(REG_F2));
  Prog* c = Op(FMOVS, Float(1.0), Reg(REG_F3));
  for (Prog* p : {a, b, c}) progedit(ctxt, p);
  EXPECT_EQ(a->From.Sym, b->From.Sym);
  EXPECT_NE(a->From.Sym, c->From.Sym);
  // The shared symbol is the global one found by its $f64 name.
  EXPECT_EQ(ctxt->LookupSym("$f64.3ff0000000000000", 0), a->From.Sym);
}

TEST_F(Progedit, SymbolBranchesBecomeTargets) {
  Text(0);
  Prog* bl = Op(obj::CALL, {}, Sym("g"));
  Prog* br = Op(obj::JMP, {}, Sym("h"));
  // A jump through LR is a memory operand and keeps that type.
  Prog* lr = Op(obj::JMP, {}, Mem(0, REG_LR));
  Prog* label = Op(obj::JMP, {}, Label(0));
  for (Prog* p : {bl, br, lr, label}) progedit(ctxt, p);
  // Symbol calls and jumps become TYPE_TARGET but keep their symbol and global name class.
  EXPECT_EQ(bl->To.Type, obj::TYPE_TARGET);
  EXPECT_EQ(bl->To.Sym, ctxt->LookupSym("g", 0));
  EXPECT_EQ(bl->To.Name, obj::NAME_GLOBAL);
  EXPECT_EQ(br->To.Type, obj::TYPE_TARGET);
  EXPECT_EQ(lr->To.Type, obj::TYPE_MEMORY);
  EXPECT_EQ(label->To.Type, obj::TYPE_TARGET);
  // The label jump also becomes a target, with no symbol.
  EXPECT_EQ(label->To.Sym, nullptr);
}

// ---- follow ----

struct Ins {
  // The opcode of one body instruction; a target of 0 or more is the ordinal it branches to.
  int16_t as;
  int64_t target = -1;  // ordinal of the branch target, -1 for none
};

struct LayoutCase {
  const char* name;
  std::vector<Ins> body;  // ordinals 1, 2, ... after TEXT
  // The expected Layout: each opcode, ' on pass-made instructions, @ the original ordinal, and ->
  // the target's ordinal.
  const char* want;
};

class Follow : public Fn {
 protected:
  // Builds a NOSPLIT function from body, then runs Patch and follow and returns the Layout.
  std::string Lay(const std::vector<Ins>& body) {
    Text(0, obj::FLAG_NOSPLIT);
    for (const Ins& i : body) Op(i.as, {}, i.target >= 0 ? Label(i.target) : Addr());
    // follow works on Pcond, which Patch fills in from the label targets.
    Patch();
    follow(ctxt, s);
    return Layout();
  }
};

TEST_F(Follow, Layouts) {
  // In the inverted loop, BEQ@1 goes to 4 and OR@2 runs; the JMP back to 1 is replaced by a copy
  // of the test as BNE, now aimed at 2, so RET@4 follows. With the NOP uncounted, OR AND XOR RET
  // is short enough to copy, while OR AND XOR NOR RET is one longer and gets a new JMP instead.
  const LayoutCase cases[] = {
      {"text and return", {{obj::RET}}, "TEXT@0 RET@1"},
      {"jump to the next instruction dropped", {{obj::JMP, 2}, {OR}, {obj::RET}}, "TEXT@0 OR@2 RET@3"},
      {"code after a return dropped", {{obj::RET}, {OR}, {obj::RET}}, "TEXT@0 RET@1"},
      {"jump over unreached code", {{obj::JMP, 3}, {OR}, {AND}, {obj::RET}}, "TEXT@0 AND@3 RET@4"},
      // L: BEQ D; B; JMP L; D: RET -- the test is copied to the bottom, inverted.
      {"loop test copied and inverted",
       {{BEQ, 4}, {OR}, {obj::JMP, 1}, {obj::RET}},
       "TEXT@0 BEQ@1->4 OR@2 BNE'@1->2 RET@4"},
      {"run ending in RET copied, NOP not counted",
       {{BEQ, 7}, {OR}, {AND}, {obj::NOP}, {XOR}, {obj::RET}, {EQV}, {obj::JMP, 2}},
       "TEXT@0 BEQ@1->7 OR@2 AND@3 NOP@4 XOR@5 RET@6 EQV@7 OR'@2 AND'@3 NOP'@4 XOR'@5 RET'@6"},
      {"run of four counted rejoined with a jump",
       {{BEQ, 7}, {OR}, {AND}, {XOR}, {NOR}, {obj::RET}, {EQV}, {obj::JMP, 2}},
       "TEXT@0 BEQ@1->7 OR@2 AND@3 XOR@4 NOR@5 RET@6 EQV@7 JMP'@0->2"},
      {"run reaching the last instruction rejoined", {{OR}, {obj::JMP, 1}}, "TEXT@0 OR@1 JMP'@0->1"},
      {"branch to laid-out code keeps its target", {{OR}, {BEQ, 1}, {obj::RET}}, "TEXT@0 OR@1 BEQ@2->1 RET@3"},
      {"non-invertible branch: fall-through first",
       {{BC, 4}, {OR}, {obj::RET}, {AND}, {obj::RET}},
       "TEXT@0 BC@1->4 OR@2 RET@3 AND@4 RET@5"},
      {"jump chain that loops has no target", {{OR}, {obj::JMP, 2}}, "TEXT@0 OR@1 JMP@2"},
      // Beyond the plain walk: code reached only through a CALL, or through
      // a conditional branch that ends the list, is appended.
      {"target of a local CALL kept",
       {{obj::CALL, 3}, {obj::RET}, {OR}, {obj::RET}},
       "TEXT@0 CALL@1->3 RET@2 OR@3 RET@4"},
      {"target of a final conditional branch kept",
       {{obj::JMP, 3}, {OR}, {BEQ, 2}},
       "TEXT@0 BEQ@3->2 OR@2 JMP'@0->3"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Open for each case restarts the ordinals, so each case's @numbers begin at 0.
    Open(&Linkppc64);
    EXPECT_EQ(Lay(c.body), c.want);
    EXPECT_TRUE(diags.empty());
    // Every instruction left in the list, copies included, carries MarkFollowed.
    for (Prog* p = s->Text; p; p = p->Link) EXPECT_TRUE(p->Mark & obj::MarkFollowed) << p->String();
  }
}

TEST_F(Follow, NewJumpCarriesTargetLineAndPc) {
  // The five-instruction loop body is too long to copy, so the jump back to ordinal 1 is a new
  // JMP'.
  Lay({{OR}, {AND}, {XOR}, {NOR}, {EQV}, {obj::JMP, 1}});
  EXPECT_EQ(Layout(), "TEXT@0 OR@1 AND@2 XOR@3 NOR@4 EQV@5 JMP'@0->1");
  Prog* j = s->Text;
  while (j->Link) j = j->Link;
  Prog* target = s->Text->Link;
  // The new jump takes its target's line, holds the target's Pc in To.Offset and has no source
  // operand.
  EXPECT_EQ(j->Lineno, target->Lineno);
  EXPECT_EQ(j->To.Type, obj::TYPE_TARGET);
  EXPECT_EQ(j->To.Offset, target->Pc);
  EXPECT_EQ(j->From.Type, obj::TYPE_EMPTY);
}

TEST_F(Follow, CopiesRepeatEveryField) {
  Lay({{BEQ, 4}, {OR}, {obj::JMP, 1}, {obj::RET}});
  Prog* beq = s->Text->Link;
  // After layout the list is TEXT, BEQ, OR, and then the inverted copy.
  Prog* copy = beq->Link->Link;
  ASSERT_EQ(copy->As, BNE);
  EXPECT_EQ(copy->Lineno, beq->Lineno);
  // The copy keeps the original's Pc, which is why Layout shows it as BNE'@1.
  EXPECT_EQ(copy->Pc, beq->Pc);
  EXPECT_EQ(copy->To.Offset, beq->To.Offset);
  EXPECT_EQ(copy->Ctxt, ctxt);
}

TEST_F(Follow, DeepBranchNestingDoesNotRecurse) {
  // Each conditional branch lays out its fall-through before its target;
  // done by recursion this would nest once per branch.
  const int n = 200000;
  Text(0, obj::FLAG_NOSPLIT);
  std::vector<Prog*> branches;
  // Every branch targets the final RET; Label(n + 2) is that RET's ordinal (TEXT is 0, the
  // branches 1 to n, the RETs n + 1 and n + 2). Pcond is set by hand below because Patch is not
  // run.
  for (int i = 0; i < n; i++) branches.push_back(Op(BEQ, {}, Label(n + 2)));
  Op(obj::RET);
  Prog* ret = Op(obj::RET);
  for (Prog* b : branches) b->Pcond = ret;
  follow(ctxt, s);
  int count = 0;
  Prog* end = nullptr;
  for (Prog* p = s->Text; p; p = p->Link) {
    count++;
    end = p;
  }
  // TEXT, the n branches and both RETs remain, n + 3 entries, with the target RET last.
  EXPECT_EQ(count, n + 3);
  EXPECT_EQ(end, ret);
}

// ---- marks and NOP removal ----

class Marks : public Fn {};

TEST_F(Marks, LeafUntilACall) {
  Text(0);
  Op(MOVD, Reg(REG_R3), Reg(REG_R4));
  Op(obj::RET);
  // With no call in the body, noops marks the TEXT as a leaf.
  noops(ctxt, s);
  EXPECT_TRUE(s->Text->Mark & obj::MarkLeaf);

  Open(&Linkppc64);
  Text(0);
  Op(obj::RET);
  Prog* bl = Op(obj::CALL, {}, Sym("g"));  // after the RET: still a call
  // progedit first turns the symbol operand into a target, so noops sees the CALL as the passes
  // leave it.
  progedit(ctxt, bl);
  noops(ctxt, s);
  EXPECT_FALSE(s->Text->Mark & obj::MarkLeaf);
  // The call is marked as both a branch and a label.
  EXPECT_EQ(bl->Mark & (obj::MarkBranch | obj::MarkLabel), obj::MarkBranch | obj::MarkLabel);
}

TEST_F(Marks, Classification) {
  struct Case {
    int16_t as;
    Addr from, to;
    uint16_t want;
  };
  // Label plus sync is the pair expected for moves to or from LR, CTR or CR, for NOR into R0, and
  // for SYNC and HRFID.
  const uint16_t LS = obj::MarkLabel | obj::MarkSync;
  const Case cases[] = {
      {MOVD, Reg(REG_LR), Reg(REG_R31), LS},
      {MOVD, Reg(REG_R3), Reg(REG_CTR), LS},
      {MOVWZ, Reg(REG_CR), Reg(REG_R3), LS},
      {MOVD, Reg(REG_R3), Mem(8, REG_R1), 0},
      {NOR, Reg(REG_R3), Reg(REG_R0), LS},
      {NOR, Reg(REG_R3), Reg(REG_R4), 0},
      {SYNC, {}, {}, LS},
      {HRFID, {}, {}, LS},
      {FADD, Reg(REG_F1), Reg(REG_F2), obj::MarkFloat},
      {FMOVD, Mem(0, REG_R3), Reg(REG_F2), obj::MarkFloat},
      {FADDS, Reg(REG_F1), Reg(REG_F2), 0},
      {FCMPU, Reg(REG_F1), Reg(REG_F2), obj::MarkFcmp | obj::MarkFloat},
      {ADD, Reg(REG_R3), Reg(REG_R4), 0},
  };
  Text(0);
  Op(OR, Reg(REG_R3), Reg(REG_R3));  // takes the label that TEXT gives its successor
  std::vector<Prog*> ps;
  for (const Case& c : cases) ps.push_back(Op(c.as, c.from, c.to));
  // Each mark starts as only MarkFollowed, so every other bit is set by noops; FADDS gets no float
  // mark while FADD and FMOVD do.
  for (Prog* p : ps) p->Mark = obj::MarkFollowed;
  noops(ctxt, s);
  for (size_t i = 0; i < ps.size(); i++)
    EXPECT_EQ(ps[i]->Mark, cases[i].want | obj::MarkFollowed) << ps[i]->String();
}

TEST_F(Marks, BranchIntoNopsMovesToTheNextInstruction) {
  Text(0);
  // Label(3) is the first NOP's ordinal; Pcond is also set by hand because Patch is not run.
  Prog* beq = Op(BEQ, {}, Label(3));
  Op(obj::RET);
  Prog* nop = Op(obj::NOP);
  Op(obj::NOP);
  Prog* mov = Op(MOVD, Reg(REG_R3), Reg(REG_R4));
  Op(obj::RET);
  beq->Pcond = nop;
  noops(ctxt, s);
  // noops removes both NOPs and moves the branch onto the MOVD after them, marking it as a label.
  EXPECT_EQ(beq->Pcond, mov);
  EXPECT_TRUE(mov->Mark & obj::MarkLabel);
  // Pcs keep the original ordinals, so the gap from 3 to 4 shows where the NOPs were.
  EXPECT_EQ(Layout(), "TEXT@0 BEQ@1->5 RET@2 MOVD@5 RET@6");
  EXPECT_TRUE(diags.empty());
}

TEST_F(Marks, BranchToTrailingNopsIsReported) {
  Text(0);
  Prog* beq = Op(BEQ, {}, Label(3));
  Op(obj::RET);
  beq->Pcond = Op(obj::NOP);
  noops(ctxt, s);
  // Nothing follows the NOPs, so the target is cleared and exactly one report is made.
  EXPECT_EQ(beq->Pcond, nullptr);
  EXPECT_EQ(Layout(), "TEXT@0 BEQ@1 RET@2");
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].substr(0, diags[0].find('\n')), "branch target past the end of the function");
}

// ---- prologue and epilogue ----

struct FrameCase {
  // The case name, then the TEXT frame and flag word for Build.
  const char* name;
  int64_t frame;
  int64_t flags;
  bool call;  // BL g(SB) before the RET
  bool leaf;
  // The expected allocation in bytes; TEXT's To.Offset ends as this minus 8.
  int32_t wantAutosize;
  std::vector<std::string> want;  // the list after TEXT
  std::string diag = "";          // the one report, up to its line end
};

class Prologue : public Fn {
 protected:
  // Builds TEXT f with 16 bytes of arguments, an optional call and a RET, then runs Patch, follow
  // and preprocess in that order.
  void Build(int64_t frame, int64_t flags, bool call) {
    Text(frame, flags, 16);
    if (call) Op(obj::CALL, {}, Sym("g"));
    Op(obj::RET);
    Patch();
    follow(ctxt, s);
    preprocess(ctxt, s);
  }
};

TEST_F(Prologue, Frames) {
  const int64_t NS = obj::FLAG_NOSPLIT;
  // Leaf frames of 8 and 4 both allocate 16, while frame 2 gives 10 unrounded. A caller with frame
  // 0 allocates 8 through MOVDU. 32752 + 8 = 32760 still fits MOVDU's offset, but 32760 rounds to
  // 32768, which is allocated by a separate ADD before LR is stored. A frame of -8 makes a leaf
  // even with a call.
  const FrameCase cases[] = {
      {"leaf without frame", 0, NS, false, true, 0, {"JMP LR"}},
      {"leaf with frame 8", 8, NS, false, true, 16, {"ADD $-16, R1 {+16}", "ADD $16, R1 {-16}", "JMP LR {+16}"}},
      {"frame 2 is not rounded to 16", 2, NS, false, true, 10, {"ADD $-10, R1 {+10}", "ADD $10, R1 {-10}", "JMP LR {+10}"}},
      {"frame 4 rounds to 16", 4, NS, false, true, 16, {"ADD $-16, R1 {+16}", "ADD $16, R1 {-16}", "JMP LR {+16}"}},
      {"caller without frame",
       0,
       NS,
       true,
       false,
       8,
       {"MOVD LR, R31", "MOVDU R31, -8(R1) {+8}", "CALL g(SB)", "MOVD (R1), R31", "MOVD R31, LR",
        "ADD $8, R1 {-8}", "JMP LR {+8}"}},
      {"frame -8 makes a leaf", -8, NS, true, true, 0, {"CALL g(SB)", "JMP LR"}},
      // stdu cannot allocate 10 bytes; the frame goes on aligned.
      {"frame 2 with a call is reported",
       2,
       NS,
       true,
       false,
       16,
       {"MOVD LR, R31", "MOVDU R31, -16(R1) {+16}", "CALL g(SB)", "MOVD (R1), R31", "MOVD R31, LR",
        "ADD $16, R1 {-16}", "JMP LR {+16}"},
       "frame size 2 is not a multiple of 4"},
      {"largest single-store frame",
       32752,
       NS,
       true,
       false,
       32760,
       {"MOVD LR, R31", "MOVDU R31, -32760(R1) {+32760}", "CALL g(SB)", "MOVD (R1), R31", "MOVD R31, LR",
        "ADD $32760, R1 {-32760}", "JMP LR {+32760}"}},
      {"large frame allocated first",
       32760,
       NS,
       true,
       false,
       32768,
       {"ADD $-32768, R1 {+32768}", "MOVD LR, R31", "MOVD R31, (R1)", "CALL g(SB)", "MOVD (R1), R31",
        "MOVD R31, LR", "ADD $32768, R1 {-32768}", "JMP LR {+32768}"}},
      {"wrapper leaf gets nothing", 0, NS | obj::FLAG_WRAPPER, false, true, 0, {"JMP LR"}},
      {"wrapper",
       0,
       NS | obj::FLAG_WRAPPER,
       true,
       false,
       8,
       {"MOVD LR, R31", "MOVDU R31, -8(R1) {+8}", "MOVD 32(g), R3", "CMP R0, R3", "BEQ 12", "MOVD (R3), R4",
        "ADD $16, R1, R5", "CMP R4, R5", "BNE 12", "ADD $8, R1, R6", "MOVD R6, (R3)", "NOP", "CALL g(SB)",
        "MOVD (R1), R31", "MOVD R31, LR", "ADD $8, R1 {-8}", "JMP LR {+8}"}},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open(&Linkppc64);
    Build(c.frame, c.flags, c.call);
    std::vector<std::string> got = Listing();
    ASSERT_FALSE(got.empty());
    // Drops the TEXT line, since each case lists only what follows it.
    got.erase(got.begin());
    EXPECT_EQ(got, c.want);
    // e.g. the frame-8 leaf allocates 16, so TEXT ends with To.Offset 16 - 8 = 8.
    EXPECT_EQ(s->Text->To.Offset, int64_t(c.wantAutosize) - 8);
    // Locals keeps the frame as written, even when it is negative or unrounded.
    EXPECT_EQ(s->Locals, int32_t(c.frame));
    EXPECT_EQ(s->Args, 16);
    EXPECT_EQ(s->Leaf, c.leaf ? 1 : 0);
    if (c.diag.empty()) {
      EXPECT_TRUE(diags.empty());
    } else {
      ASSERT_EQ(diags.size(), 1u);
      EXPECT_EQ(diags[0].substr(0, diags[0].find('\n')), c.diag);
      // The report also quotes the TEXT instruction it concerns.
      EXPECT_NE(diags[0].find("TEXT\tf(SB)"), std::string::npos) << diags[0];
    }
  }
}

TEST_F(Prologue, TextAloneIsLeftAlone) {
  // With no body and without Patch or follow, preprocess leaves the frame, args, locals and leaf
  // mark as they were, but it still sets Cursym.
  Text(24, 0, 8);
  preprocess(ctxt, s);
  EXPECT_EQ(s->Text->To.Offset, 24);
  EXPECT_EQ(s->Args, 0);
  EXPECT_EQ(s->Locals, 0);
  EXPECT_EQ(s->Leaf, 0);
  EXPECT_EQ(ctxt->Cursym, s);
}

TEST_F(Prologue, SourceAdjustmentsOfTheStackPointer) {
  Text(0, obj::FLAG_NOSPLIT);
  Prog* sub = Op(SUB, Const(16), Reg(REG_R1));
  Prog* addreg = Op(ADD, Reg(REG_R3), Reg(REG_R1));
  Prog* add = Op(ADD, Const(16), Reg(REG_R1));
  Prog* other = Op(ADD, Const(16), Reg(REG_R3));
  Op(obj::RET);
  Patch();
  follow(ctxt, s);
  preprocess(ctxt, s);
  // SUB $16, R1 becomes an ADD and counts as 16 bytes of growth; only constant adjustments of R1
  // get a Spadj.
  EXPECT_EQ(sub->As, ADD);
  EXPECT_EQ(sub->Spadj, 16);
  EXPECT_EQ(addreg->Spadj, 0);
  EXPECT_EQ(add->Spadj, -16);
  EXPECT_EQ(other->Spadj, 0);
}

TEST_F(Prologue, BranchToRetRunsTheEpilogue) {
  Text(16, obj::FLAG_NOSPLIT);
  Op(BEQ, {}, Label(4));
  Op(obj::CALL, {}, Sym("g"));
  Op(obj::JMP, {}, Label(4));
  Op(obj::RET);
  Patch();
  follow(ctxt, s);
  preprocess(ctxt, s);
  // Frame 16 plus 8 gives 24. The JMP to the RET is gone, and BEQ targets position 5, the
  // epilogue's first step.
  EXPECT_EQ(Listing(), (std::vector<std::string>{
                           "TEXT f(SB), 4, $16-0", "MOVD LR, R31", "MOVDU R31, -24(R1) {+24}", "BEQ 5",
                           "CALL g(SB)", "MOVD (R1), R31", "MOVD R31, LR", "ADD $24, R1 {-24}",
                           "JMP LR {+24}"}));
}

TEST_F(Prologue, ReturnWithConstantIsReported) {
  Text(0, obj::FLAG_NOSPLIT);
  Op(obj::RET, Const(1));
  preprocess(ctxt, s);
  ASSERT_EQ(diags.size(), 1u);
  // Only the opening of the report is fixed; the rest is not checked.
  EXPECT_EQ(diags[0].substr(0, 16), "using BECOME (00");
  // The RET stays in place after the report.
  EXPECT_EQ(s->Text->Link->As, obj::RET);
}

TEST_F(Prologue, FrameArithmeticWrapsAt32Bits) {
  // frame + 8 wraps past the 32-bit maximum; the second one gives a frame of
  // exactly the minimum, whose negation is itself.
  const struct {
    int64_t frame;
    int32_t autosize;
  } cases[] = {{0x7ffffffc, -0x7ffffff8}, {0x7ffffff8, INT32_MIN}};
  for (const auto& c : cases) {
    Open(&Linkppc64);
    Text(c.frame, obj::FLAG_NOSPLIT);
    Op(obj::CALL, {}, Sym("g"));
    Op(obj::RET);
    Patch();
    follow(ctxt, s);
    preprocess(ctxt, s);
    // For INT32_MIN, To.Offset is INT32_MIN - 8 computed in 64 bits, not wrapped.
    EXPECT_EQ(s->Text->To.Offset, int64_t(c.autosize) - 8);
    std::vector<int32_t> spadj;
    for (Prog* p = s->Text; p; p = p->Link)
      if (p->Spadj) spadj.push_back(p->Spadj);
    // The three adjustments are the allocation, the restore's wrapped negation and the RET's; for
    // INT32_MIN all three are equal.
    EXPECT_EQ(spadj, (std::vector<int32_t>{c.autosize, base::wrap_neg(c.autosize), c.autosize}));
  }
}

// ---- stack-limit check ----

struct SplitCase {
  // The TEXT frame, with the split check enabled because NOSPLIT is not set.
  int64_t frame;
  std::vector<std::string> want;  // the check, after TEXT
};

TEST_F(Prologue, StackChecks) {
  // Frames -8 and 120 compare the guard with R1 directly. Frames 192 and 4088 compare it with R1
  // minus frame plus 8, e.g. 192 + 8 = 200. Frame 4992 uses the long form, which first compares
  // the guard with the constant shown and then compares 5512 in R31 with R1 + 640 minus the guard.
  // Every form ends by saving LR, calling morestack and jumping back to position 1.
  const SplitCase cases[] = {
      {-8, {"MOVD 16(g), R3", "CMPU R3, R1", "BLT 7", "MOVD LR, R5", "CALL runtime.morestack_noctxt(SB)", "JMP 1",
            "NOP"}},
      {120, {"MOVD 16(g), R3", "CMPU R3, R1", "BLT 7", "MOVD LR, R5", "CALL runtime.morestack_noctxt(SB)", "JMP 1",
             "NOP"}},
      {192, {"MOVD 16(g), R3", "ADD $-200, R1, R4", "CMPU R3, R4", "BLT 8", "MOVD LR, R5",
             "CALL runtime.morestack_noctxt(SB)", "JMP 1", "NOP"}},
      {4088, {"MOVD 16(g), R3", "ADD $-4096, R1, R4", "CMPU R3, R4", "BLT 8", "MOVD LR, R5",
              "CALL runtime.morestack_noctxt(SB)", "JMP 1", "NOP"}},
      {4992, {"MOVD 16(g), R3", "CMP R3, $-1314", "BEQ 9", "ADD $640, R1, R4", "SUB R3, R4", "MOVD $5512, R31",
              "CMPU R31, R4", "BLT 12", "MOVD LR, R5", "CALL runtime.morestack_noctxt(SB)", "JMP 1", "NOP"}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.frame);
    Open(&Linkppc64);
    Text(c.frame);
    Op(obj::RET);
    preprocess(ctxt, s);
    std::vector<std::string> got = Listing();
    // Only the check right after TEXT is compared; the prologue after it is not.
    ASSERT_GT(got.size(), c.want.size());
    EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.begin() + 1 + c.want.size()), c.want);
  }
}

TEST_F(Prologue, StackCheckWithContextCallsMorestack) {
  Text(0, obj::FLAG_NEEDCTXT);
  Op(obj::RET);
  preprocess(ctxt, s);
  std::vector<std::string> got = Listing();
  ASSERT_GE(got.size(), 6u);
  // With FLAG_NEEDCTXT, the CALL at position 5 goes to runtime.morestack instead of
  // morestack_noctxt.
  EXPECT_EQ(got[5], "CALL runtime.morestack(SB)");
}

TEST_F(Prologue, CheckLeadsIntoThePrologue) {
  Text(100);
  Op(obj::CALL, {}, Sym("g"));
  Op(obj::RET);
  Patch();
  follow(ctxt, s);
  preprocess(ctxt, s);
  // 100 + 8 = 108 rounds to 112, so TEXT shows $104. BLT 7 goes to the NOP, from which the
  // prologue follows, and JMP 1 reruns the check after morestack.
  EXPECT_EQ(Listing(), (std::vector<std::string>{
                           "TEXT f(SB), 0, $104-0", "MOVD 16(g), R3", "CMPU R3, R1", "BLT 7", "MOVD LR, R5",
                           "CALL runtime.morestack_noctxt(SB)", "JMP 1", "NOP", "MOVD LR, R31",
                           "MOVDU R31, -112(R1) {+112}", "CALL g(SB)", "MOVD (R1), R31", "MOVD R31, LR",
                           "ADD $112, R1 {-112}", "JMP LR {+112}"}));
  // Every check instruction before the NOP carries TEXT's line number.
  for (Prog* p = s->Text->Link; p->As != obj::NOP; p = p->Link) EXPECT_EQ(p->Lineno, s->Text->Lineno);
}

}  // namespace
}  // namespace ppc64::testing
