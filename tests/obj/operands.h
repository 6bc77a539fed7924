// Operand builders for the object code tests: each makes one operand the way
// the front end writes it. Registers are numbers of the architecture at hand.
#pragma once

#include <cstdint>

#include "obj/link.h"

namespace objtest {

// A register.
inline obj::Addr Reg(int r) {
  obj::Addr a;
  a.Type = obj::TYPE_REGISTER;
  a.Reg = int16_t(r);
  return a;
}
// $v
inline obj::Addr Const(int64_t v) {
  obj::Addr a;
  a.Type = obj::TYPE_CONST;
  a.Offset = v;
  return a;
}
// $d, a floating-point constant.
inline obj::Addr Float(double d) {
  obj::Addr a;
  a.Type = obj::TYPE_FLOAT;
  a.Val = d;
  return a;
}
// off(r)
inline obj::Addr MemAt(int64_t off, int r) {
  obj::Addr a;
  a.Type = obj::TYPE_MEMORY;
  a.Reg = int16_t(r);
  a.Offset = off;
  return a;
}
// s+off(SB), or with another name s+off(FP) and the like.
inline obj::Addr Mem(obj::LSym* s, int64_t off = 0, int8_t name = obj::NAME_GLOBAL) {
  obj::Addr a;
  a.Type = obj::TYPE_MEMORY;
  a.Name = name;
  a.Sym = s;
  a.Offset = off;
  return a;
}
// $m: the address of a memory operand.
inline obj::Addr AddrOf(obj::Addr m) {
  m.Type = obj::TYPE_ADDR;
  return m;
}
// A branch target; before the core resolves it, the source ordinal of the
// instruction branched to.
inline obj::Addr Target(int64_t ordinal = 0) {
  obj::Addr a;
  a.Type = obj::TYPE_TARGET;
  a.Offset = ordinal;
  return a;
}
// $size-args of a TEXT statement.
inline obj::Addr Frame(int64_t size, int32_t args = obj::ARGSIZE_UNKNOWN) {
  obj::Addr a;
  a.Type = obj::TYPE_FRAMESIZE;
  a.Offset = size;
  a.Val = args;
  return a;
}

}  // namespace objtest
