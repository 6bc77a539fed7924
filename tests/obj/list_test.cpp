/*
 * Checks the text printers. Dconv renders one operand, with or without its instruction, and branch
 * operands are resolved through the instruction's targets. Rconv and Aconv name registers and
 * opcodes, regListConv and offConv format register sets and offsets, and Prog::String prints a
 * full listing line. Each table pairs a built operand or instruction with its exact expected text,
 * so any change to the printers' format shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "testarch.h"

namespace objtest {
namespace {

// Takes the operand by value, lets f change the copy and returns it, so that a table entry can
// adjust one field inline. Capture-less lambdas convert to the function pointer.
Addr with(Addr a, void (*f)(Addr&)) {
  f(a);
  return a;
}

TEST(Printers, Operands) {
  Ctx c;
  LSym* foo = c.sym("foo");
  struct Case {
    Addr a;
    const char* want;
  };
  auto mem = [](int8_t name, LSym* s, int64_t off, int16_t reg = 0) {
    Addr a;
    a.Type = TYPE_MEMORY;
    a.Name = name;
    a.Sym = s;
    a.Offset = off;
    a.Reg = reg;
    return a;
  };
  auto typed = [](int16_t type, int64_t off, int16_t reg = 0) {
    Addr a;
    a.Type = type;
    a.Offset = off;
    a.Reg = reg;
    return a;
  };
  auto fl = [](double f) {
    Addr a;
    a.Type = TYPE_FLOAT;
    a.Val = f;
    return a;
  };
  // A target operand that carries a symbol prints like a global memory reference.
  Addr tsym = Target(8);
  tsym.Sym = foo;
  Addr idx = mem(NAME_PLAIN, nullptr, 8, REG_W0 + 1);
  // The index register and the scale print as "(W2*4)" after the base.
  idx.Index = REG_W0 + 2;
  idx.Scale = 4;
  Addr str;
  str.Type = TYPE_STRING;
  // The quote, the newline, the control byte and the backslash must all come out escaped.
  const std::string text = "a\"\n\x01\\";
  str.Val = &text;
  Addr emptyReg;
  // An operand of default type with only Reg set.
  emptyReg.Reg = REG_W0 + 1;

  // "$16-0" shows that Frame records whether an argument size was given, apart from its value. A
  // float gets ".0" appended only when its text has no '.' or 'e' (1 becomes "1.0", but 1e20 stays
  // "1e+20"), and 0.1 prints with 17 significant digits. Unknown names and types print their
  // number.
  const Case cases[] = {
      {mem(NAME_GLOBAL, foo, 0), "foo(SB)"},
      {mem(NAME_GLOBAL, foo, 8), "foo+8(SB)"},
      {mem(NAME_GLOBAL, foo, -8), "foo-8(SB)"},
      {mem(NAME_FILELOCAL, foo, 4), "foo<>+4(SB)"},
      {mem(NAME_GOTENTRY, foo, 0), "foo@GOT(SB)"},
      {mem(NAME_LOCAL, nullptr, 0), "(SP)"},
      {mem(NAME_LOCAL, foo, -16), "foo-16(SP)"},
      {mem(NAME_ARGUMENT, nullptr, 8), "+8(FP)"},
      {mem(NAME_ARGUMENT, foo, 8), "foo+8(FP)"},
      {mem(NAME_PLAIN, nullptr, 0), "0"},
      {mem(NAME_PLAIN, nullptr, 0, REG_W0 + 1), "(W1)"},
      {mem(NAME_PLAIN, nullptr, -4, REG_W0 + 1), "-4(W1)"},
      {mem(9, foo, 0), "name=9"},
      // Symbol-less global, file-local and GOT operands print an empty name.
      {mem(NAME_GLOBAL, nullptr, 8), "+8(SB)"},
      {mem(NAME_FILELOCAL, nullptr, 0), "<>(SB)"},
      {mem(NAME_GOTENTRY, nullptr, 0), "@GOT(SB)"},
      {idx, "8(W1)(W2*4)"},
      {tsym, "foo(SB)"},
      {Target(3), "3(PC)"},
      {Frame(16), "$16"},
      {Frame(16, 8), "$16-8"},
      {Frame(16, 0), "$16-0"},
      {Const(-5), "$-5"},
      {typed(TYPE_CONST, 8, REG_W0 + 1), "$8(W1)(W1)"},
      {with(Const(0), [](Addr& a) { a.Type = TYPE_ADDR; a.Name = NAME_GLOBAL; }), "$(SB)"},
      {fl(1), "$(1.0)"},
      {fl(0.5), "$(0.5)"},
      {fl(0.1), "$(0.10000000000000001)"},
      {fl(1e16), "$(10000000000000000.0)"},
      {fl(1e20), "$(1e+20)"},
      {fl(-1e-7), "$(-9.9999999999999995e-08)"},
      {fl(INFINITY), "$(+Inf.0)"},
      {fl(-INFINITY), "$(-Inf.0)"},
      {fl(NAN), "$(NaN.0)"},
      {str, "$\"a\\\"\\n\\x01\\\\\""},
      {Reg(REG_W0 + 3), "W3"},
      {typed(TYPE_REGISTER, 4, REG_W0 + 3), "$4,W3"},
      {with(Reg(REG_W0 + 3), [](Addr& a) { a.Name = NAME_LOCAL; }), "(SP)(W3)(REG)"},
      {emptyReg, "(W1)(W1)(NONE)"},
      {Addr(), ""},
      {typed(TYPE_SHIFTREG, 0x183), "R3<<3"},
      {typed(TYPE_SHIFTREG, 0x251), "R1->R2"},
      {typed(TYPE_SHIFTREG, 0xfe2, REG_W0), "R2@>31(W0)"},
      {typed(TYPE_REGPAIR, REG_W0 + 2, REG_W0 + 1), "(W1, W2)"},
      {typed(TYPE_REGPAIR2, REG_W0 + 2, REG_W0 + 1), "W1, W2"},
      {with(mem(NAME_GLOBAL, foo, 0), [](Addr& a) { a.Type = TYPE_INDIRECT; }), "*foo(SB)"},
      {typed(TYPE_REGSET, 0x401), "[R0,g]"},
      {typed(TYPE_REGSET, 0x10000), "[]"},
      {typed(3, 0), "type=3"},
  };
  // With a null Prog no branch target can be resolved.
  for (const Case& k : cases) EXPECT_EQ(Dconv(nullptr, &k.a), k.want);
  // The context's own Dconv gives the same text.
  EXPECT_EQ(c->Dconv(&cases[0].a), "foo(SB)");
}

TEST(Printers, BranchTargets) {
  Ctx c;
  Prog* t = c.emit(AMOVW);
  t->Pc = 40;
  Prog* p = c.emit(ABEQ, {}, Target(3));
  EXPECT_EQ(Dconv(p, &p->To), "3(PC)");
  p->To.Val = t;
  // A Val that holds a Prog prints that instruction's Pc instead of the relative form.
  EXPECT_EQ(Dconv(p, &p->To), "40");
  Prog* u = c.emit(AMOVW);
  u->Pc = 44;
  p->Pcond = u;  // the resolved target wins over Val
  EXPECT_EQ(Dconv(p, &p->To), "44");
  p->To.Val = int32_t(7);  // not an instruction: ignored
  p->Pcond = nullptr;
  // With neither a Prog in Val nor Pcond, the operand falls back to its offset, "3(PC)".
  EXPECT_EQ(Dconv(p, &p->To), "3(PC)");
}

TEST(Printers, RegistersAndOpcodes) {
  // The test architecture's register and opcode names must be registered before Rconv and Aconv
  // can use them.
  registerTestArch();
  EXPECT_EQ(Rconv(0), "NONE");
  EXPECT_EQ(Rconv(7), "R???7");
  EXPECT_EQ(Rconv(REG_W0 + 31), "W31");
  EXPECT_EQ(Rconv(REG_W0 + 32), "R???288");
  EXPECT_EQ(Aconv(0), "XXX");
  EXPECT_EQ(Aconv(TEXT), "TEXT");
  EXPECT_EQ(Aconv(VARKILL), "VARKILL");
  EXPECT_EQ(Aconv(19), "A???19");
  EXPECT_EQ(Aconv(ABEQ), "BEQ");
  EXPECT_EQ(Aconv(ABEQ + 1), "A???28675");
  EXPECT_EQ(regListConv(0), "[]");
  // Bit i names register R<i>: 0x8003 has bits 0, 1 and 15 set.
  EXPECT_EQ(regListConv(0x8003), "[R0,R1,R15]");
  EXPECT_EQ(offConv(0), "");
  // A positive offset gets an explicit '+', and zero prints nothing.
  EXPECT_EQ(offConv(8), "+8");
  EXPECT_EQ(offConv(-16), "-16");
}

TEST(Printers, InstructionLines) {
  Ctx c;
  c->LineHist.Push(1, "x.s");
  LSym* x = c.sym("x");
  struct Case {
    Prog* p;
    const char* want;
  };
  Prog bare;
  Prog* nothing = c.emit(RET, {}, {}, 7, 2);
  Prog* regOnly = c.emit(AMOVW, {}, {}, 123456, 2);
  regOnly->Reg = REG_W0 + 1;
  Prog* fromReg = c.emit(AADDW, Const(1), Reg(REG_W0 + 2), 12, 5);
  fromReg->Reg = REG_W0 + 1;
  Prog* toRegTo2 = c.emit(AMOVW, {}, Reg(REG_W0 + 1));
  toRegTo2->RegTo2 = REG_W0 + 2;
  Prog* data = c.emit3(DATA, Mem(x), Const(8), Const(1));
  Prog* text = c.emit3(TEXT, Mem(x), Const(16), Frame(0));
  Prog* other = c.emit3(AMOVW, Reg(REG_W0), Const(16), Reg(REG_W0 + 1));
  // An empty middle operand is left out instead of printing an empty field.
  Prog* emptyThird = c.emit3(AMOVW, Reg(REG_W0), Addr(), Reg(REG_W0 + 1));
  Prog* cond = c.emit(AMOVW);
  // Each set part of Scond adds its suffix after the opcode.
  cond->Scond = 0x1e;
  Prog* condS = c.emit(AMOVW);
  condS->Scond = 0x10;
  Prog* condAll = c.emit(AMOVW);
  condAll->Scond = 0xf1;

  const Case cases[] = {
      {&bare, "<Prog without ctxt>"},
      {nothing, "00007 (x.s:2)\tRET"},
      {regOnly, "123456 (x.s:2)\tMOVW\tW1"},
      {fromReg, "00012 (x.s:5)\tADDW\t$1, W1, W2"},
      {toRegTo2, "00000 (<unknown line number>)\tMOVW\tW1, W2"},
      {data, "00000 (<unknown line number>)\tDATA\tx(SB), 8, $1"},
      {text, "00000 (<unknown line number>)\tTEXT\tx(SB), 16, $0"},
      {other, "00000 (<unknown line number>)\tMOVW\tW0, $16, W1"},
      {emptyThird, "00000 (<unknown line number>)\tMOVW\tW0, W1"},
      {cond, "00000 (<unknown line number>)\tMOVW.EQ.S"},
      {condS, "00000 (<unknown line number>)\tMOVW.S"},
      {condAll, "00000 (<unknown line number>)\tMOVW.NV.S.P.W.U"},
  };
  for (const Case& k : cases) EXPECT_EQ(k.p->String(), k.want);
  // The %v verb prints the same text as String.
  EXPECT_EQ(base::Sprintf("%v", fromReg), "00012 (x.s:5)\tADDW\t$1, W1, W2");
}

}  // namespace
}  // namespace objtest
