// Builds instructions and one-function programs for the encoder's tests.
#pragma once

#include <optional>
#include <vector>

#include "fixture.h"
#include "obj/operands.h"
#include "obj/ppc64/asm9.h"

namespace ppc64::testing {

using objtest::Reg;
inline obj::Addr R(int n) { return Reg(REG_R0 + n); }
inline obj::Addr F(int n) { return Reg(REG_F0 + n); }
inline obj::Addr CR(int n) { return Reg(REG_CR0 + n); }
inline obj::Addr C(int64_t v) { return objtest::Const(v); }
// off(Rn); index: (Rn+Ri) through the operand's Index.
inline obj::Addr M(int n, int64_t off = 0, int index = -1) {
  obj::Addr a = objtest::MemAt(off, REG_R0 + n);
  if (index >= 0) a.Index = int16_t(REG_R0 + index);
  return a;
}
// $off(Rn)
inline obj::Addr A(int n, int64_t off) { return objtest::AddrOf(M(n, off)); }
// sym+off(SB), memory or (as an address constant) its address
inline obj::Addr S(obj::LSym* s, int64_t off = 0) { return objtest::Mem(s, off); }
inline obj::Addr SA(obj::LSym* s, int64_t off = 0) { return objtest::AddrOf(S(s, off)); }
using objtest::Target;
inline obj::Addr None() { return obj::Addr(); }

// One instruction in the order it is written: From, middle register, From3, To.
struct Ins {
  int as;
  obj::Addr from;
  obj::Addr to;
  int reg = 0;
  std::optional<obj::Addr> from3;
  int target = -1;  // branch to the instruction with this index in the function
};
inline Ins I(int as, obj::Addr from, obj::Addr to) { return {as, from, to, 0, std::nullopt}; }
inline Ins I(int as, obj::Addr from, int reg, obj::Addr to) { return {as, from, to, reg, std::nullopt}; }
inline Ins I(int as, obj::Addr from, int reg, obj::Addr from3, obj::Addr to) { return {as, from, to, reg, from3}; }
inline Ins J(int as, int target, obj::Addr from = None(), int reg = 0) {
  Ins i{as, from, Target(), reg, std::nullopt};
  i.target = target;
  return i;
}

// Makes a function "f" of the instructions (frame size 0) bound to c.
inline obj::LSym* function(Context& c, const std::vector<Ins>& ins) {
  obj::LSym* s = c.ctxt.LookupSym("f", 0);
  obj::Prog* text = c.ctxt.NewProg();
  text->As = obj::TEXT;
  text->From = S(s);
  text->To.Type = obj::TYPE_FRAMESIZE;
  text->To.Offset = -8;
  s->Text = text;
  std::vector<obj::Prog*> ps;
  obj::Prog* last = text;
  for (const Ins& i : ins) {
    obj::Prog* p = c.ctxt.NewProg();
    p->As = int16_t(i.as);
    p->From = i.from;
    p->To = i.to;
    p->Reg = int16_t(i.reg);
    if (i.from3) p->From3 = c.ctxt.NewAddr(*i.from3);
    last->Link = p;
    last = p;
    ps.push_back(p);
  }
  for (size_t k = 0; k < ins.size(); k++)
    if (ins[k].target >= 0) ps[k]->Pcond = ps[size_t(ins[k].target)];
  return s;
}

// The function's contents as words in the descriptor's byte order.
inline std::vector<uint32_t> words(Context& c, const obj::LSym* s) {
  std::vector<uint32_t> w;
  for (size_t i = 0; i + 4 <= s->P.size(); i += 4) w.push_back(c.ctxt.Arch->ByteOrder.Uint32(&s->P[i]));
  return w;
}

// Assembles the instructions as one function and returns its words.
inline std::vector<uint32_t> assemble(Context& c, const std::vector<Ins>& ins, obj::LSym** sym = nullptr) {
  obj::LSym* s = function(c, ins);
  span9(&c.ctxt, s);
  if (sym) *sym = s;
  return words(c, s);
}

}  // namespace ppc64::testing
