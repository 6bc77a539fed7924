/*
 * Turns a function's instruction list into PowerPC 64 machine words. Each operand is sorted into
 * an operand class (register kind, constant size, offset size, symbol). The opcode and its classes
 * then select a table row that gives the encoding case, the byte size and a default base register.
 * buildop sorts that table once, records each opcode's row range and precomputes which classes
 * accept which; lookups also go through a small memo. span9 sizes the body repeatedly, rewriting
 * conditional branches that cannot reach their targets, then calls asmout for each instruction and
 * stores its words and relocations. aclass leaves offsets in ctxt->Instoffset and classes and rows
 * are cached in Addr::Class and Prog::Optab, so the tables must be built before any lookup and
 * sizing must finish before encoding, which reads every Pc.
 */
#include "obj/ppc64/asm9.h"

#include <algorithm>
#include <array>

#include "base/io.h"
#include "base/wrap.h"
#include "obj/list.h"
#include "obj/obj.h"
#include "obj/util.h"

namespace ppc64 {

using obj::Addr;
using obj::Link;
using obj::LSym;
using obj::Prog;

// The generic opcodes the table and the encoder name.
using obj::CALL;
using obj::DUFFCOPY;
using obj::DUFFZERO;
using obj::FUNCDATA;
using obj::JMP;
using obj::NOP;
using obj::PCDATA;
using obj::TEXT;
using obj::UNDEF;
using obj::USEFIELD;
using obj::XXX;

// ---- Operand classes ----

const char* const cnames9[C_NCLASS + 1] = {
    "NONE",  "REG",   "FREG",  "CREG",  "SPR",   "ZCON", "SCON", "UCON",  "ADDCON",   "ANDCON", "LCON",  "DCON",
    "SACON", "SECON", "LACON", "LECON", "DACON", "SBRA", "LBRA", "SAUTO", "LAUTO",    "SEXT",   "LEXT",  "ZOREG",
    "SOREG", "LOREG", "FPSCR", "MSR",   "XER",   "LR",   "CTR",  "ANY",   "GOK",      "ADDR",   "TEXTSIZE", "NCLASS",
};

std::string DRconv(int c) {
  if (c >= 0 && c <= C_NCLASS) return cnames9[c];
  return "C_??";
}

namespace {

// Maps a register number to its class by range: general, floating, condition (each CR field and
// the whole CR), then 1024 special-purpose slots, where XER, LR and CTR get classes of their own
// so rows can name them. The device-control range shares C_SPR. Anything else is C_GOK.
int regclass(int r) {
  if (r >= REG_R0 && r <= REG_R31) return C_REG;
  if (r >= REG_F0 && r <= REG_F31) return C_FREG;
  if ((r >= REG_CR0 && r <= REG_CR7) || r == REG_CR) return C_CREG;
  if (r >= REG_SPECIAL && r < REG_SPECIAL + 1024) {
    switch (r) {
      case REG_XER: return C_XER;
      case REG_LR: return C_LR;
      case REG_CTR: return C_CTR;
    }
    return C_SPR;
  }
  if (r >= REG_DCR0 && r < REG_DCR0 + 1024) return C_SPR;
  if (r == REG_FPSCR) return C_FPSCR;
  if (r == REG_MSR) return C_MSR;
  return C_GOK;
}

// Picks the narrowest constant class so the table can offer one-word forms. Nonnegative: 0 is
// ZCON, up to 0x7fff SCON, up to 0xffff ANDCON, then within 32 bits UCON when the low half is
// zero, else LCON. Negative: down to -0x8000 ADDCON, down to -2^31 UCON or LCON by the same
// low-half test. Examples: 0x30000 is UCON, 0x30001 LCON, -5 ADDCON, -0x10000 UCON, 0x100000000
// DCON.
int constclass(int64_t v) {
  if (v >= 0) {
    if (v == 0) return C_ZCON;
    if (v <= 0x7fff) return C_SCON;
    if (v <= 0xffff) return C_ANDCON;
    if (v <= 0xffffffffLL) return (v & 0xffff) == 0 ? C_UCON : C_LCON;
    return C_DCON;
  }
  if (v >= -0x8000) return C_ADDCON;
  if (v >= -0x80000000LL) return (v & 0xffff) == 0 ? C_UCON : C_LCON;
  return C_DCON;
}

// True for offsets in [-SmallOffsetLimit, SmallOffsetLimit), the range a one-word displacement
// form takes; the upper end is excluded.
bool small(int64_t off) { return off >= -SmallOffsetLimit && off < SmallOffsetLimit; }

// The frame offset of a local (extra 0) or an argument (extra 8).
int64_t frameoff(Link* ctxt, const Addr* a, int64_t extra) {
  // Wrapping adds keep a huge offset from overflowing. With Autosize 40 (a 32-byte frame plus 8,
  // see span9), a local at -8 gets 32 and an argument at 0 gets 48.
  return base::wrap_add(base::wrap_add(int64_t(ctxt->Autosize), a->Offset), extra);
}

}  // namespace

// Classifies one operand and, for memory and constant operands, leaves its offset in
// ctxt->Instoffset as a side effect; vregoff and the encoder read it from there, so the value
// belongs to whichever operand was classified last. Register and empty operands leave Instoffset
// untouched. Anything unhandled, including a global or file-local operand with no symbol, is
// C_GOK.
int aclass(Link* ctxt, const Addr* a) {
  switch (a->Type) {
    case obj::TYPE_EMPTY:
      return C_NONE;
    case obj::TYPE_TARGET:
      return C_SBRA;
    case obj::TYPE_FRAMESIZE:
      return C_TEXTSIZE;
    case obj::TYPE_REGISTER:
      return regclass(a->Reg);

    case obj::TYPE_MEMORY:
      switch (a->Name) {
        case obj::NAME_PLAIN:
          // A plain memory operand is off(R). Zero, small and large offsets get separate classes
          // so the table can choose a one-word displacement form or the two-word form built
          // through R31.
          ctxt->Instoffset = a->Offset;
          if (a->Offset == 0) return C_ZOREG;
          return small(a->Offset) ? C_SOREG : C_LOREG;
        case obj::NAME_GLOBAL:
        case obj::NAME_FILELOCAL:
          if (!a->Sym) return C_GOK;
          ctxt->Instoffset = a->Offset;
          // Every symbol reference takes the C_ADDR rows whatever its offset, since those forms
          // carry a relocation.
          return C_ADDR;
        case obj::NAME_LOCAL:
          // Locals and arguments are frame offsets; the SAUTO and LAUTO rows supply R1 as the base
          // through their param.
          ctxt->Instoffset = frameoff(ctxt, a, 0);
          return small(ctxt->Instoffset) ? C_SAUTO : C_LAUTO;
        case obj::NAME_ARGUMENT:
          ctxt->Instoffset = frameoff(ctxt, a, 8);
          return small(ctxt->Instoffset) ? C_SAUTO : C_LAUTO;
      }
      return C_GOK;

    case obj::TYPE_CONST:
    case obj::TYPE_ADDR:
      switch (a->Name) {
        case obj::NAME_PLAIN:
          ctxt->Instoffset = a->Offset;
          // A constant with a base register is an address computation $off(R). Its class picks
          // addi (SACON), addis plus addi (LACON) or an offset wider than 32 bits (DACON); here
          // both ends of the small range are included.
          if (a->Reg != 0) {
            if (-SmallOffsetLimit <= a->Offset && a->Offset <= SmallOffsetLimit) return C_SACON;
            return int64_t(int32_t(a->Offset)) == a->Offset ? C_LACON : C_DACON;
          }
          // Without a base register it is a pure constant and takes a value class.
          return constclass(a->Offset);
        case obj::NAME_GLOBAL:
        case obj::NAME_FILELOCAL: {
          const LSym* s = a->Sym;
          if (!s) return C_GOK;
          // The value is the symbol's Value plus the operand offset. An SCONST symbol is classed
          // like a literal of that value; every other symbol is C_LCON.
          ctxt->Instoffset = base::wrap_add(s->Value, a->Offset);
          if (s->Type == obj::SCONST) return constclass(ctxt->Instoffset);
          return C_LCON;
        }
        case obj::NAME_LOCAL:
          ctxt->Instoffset = frameoff(ctxt, a, 0);
          return small(ctxt->Instoffset) ? C_SACON : C_LACON;
        case obj::NAME_ARGUMENT:
          ctxt->Instoffset = frameoff(ctxt, a, 8);
          return small(ctxt->Instoffset) ? C_SACON : C_LACON;
      }
      return C_GOK;
  }
  return C_GOK;
}

// Resets Instoffset first, so a null operand or one whose class stores no offset (a register, say)
// yields 0 rather than the previous operand's offset.
int64_t vregoff(Link* ctxt, const Addr* a) {
  ctxt->Instoffset = 0;
  if (a) aclass(ctxt, a);
  return ctxt->Instoffset;
}

// Truncates to 32 bits: an offset of 0x100000004 comes back as 4, so callers that need a range
// check use vregoff or Encoder::off32.
int32_t regoff(Link* ctxt, const Addr* a) { return int32_t(vregoff(ctxt, a)); }

// ---- Instruction table ----

const Optab optab0[] = {
    {obj::TEXT, C_LEXT, C_NONE, C_NONE, C_TEXTSIZE, 0, 0, 0},
    {obj::TEXT, C_LEXT, C_NONE, C_LCON, C_TEXTSIZE, 0, 0, 0},
    {obj::TEXT, C_ADDR, C_NONE, C_NONE, C_TEXTSIZE, 0, 0, 0},
    {obj::TEXT, C_ADDR, C_NONE, C_LCON, C_TEXTSIZE, 0, 0, 0},
    {MOVD, C_REG, C_NONE, C_NONE, C_REG, 1, 4, 0},
    {MOVB, C_REG, C_NONE, C_NONE, C_REG, 12, 4, 0},
    {MOVBZ, C_REG, C_NONE, C_NONE, C_REG, 13, 4, 0},
    {MOVW, C_REG, C_NONE, C_NONE, C_REG, 12, 4, 0},
    {MOVWZ, C_REG, C_NONE, C_NONE, C_REG, 13, 4, 0},
    {ADD, C_REG, C_REG, C_NONE, C_REG, 2, 4, 0},
    {ADD, C_REG, C_NONE, C_NONE, C_REG, 2, 4, 0},
    {ADD, C_ADDCON, C_REG, C_NONE, C_REG, 4, 4, 0},
    {ADD, C_ADDCON, C_NONE, C_NONE, C_REG, 4, 4, 0},
    {ADD, C_UCON, C_REG, C_NONE, C_REG, 20, 4, 0},
    {ADD, C_UCON, C_NONE, C_NONE, C_REG, 20, 4, 0},
    {ADD, C_LCON, C_REG, C_NONE, C_REG, 22, 12, 0},
    {ADD, C_LCON, C_NONE, C_NONE, C_REG, 22, 12, 0},
    {ADDC, C_REG, C_REG, C_NONE, C_REG, 2, 4, 0},
    {ADDC, C_REG, C_NONE, C_NONE, C_REG, 2, 4, 0},
    {ADDC, C_ADDCON, C_REG, C_NONE, C_REG, 4, 4, 0},
    {ADDC, C_ADDCON, C_NONE, C_NONE, C_REG, 4, 4, 0},
    {ADDC, C_LCON, C_REG, C_NONE, C_REG, 22, 12, 0},
    {ADDC, C_LCON, C_NONE, C_NONE, C_REG, 22, 12, 0},
    {AND, C_REG, C_REG, C_NONE, C_REG, 6, 4, 0},
    {AND, C_REG, C_NONE, C_NONE, C_REG, 6, 4, 0},
    {ANDCC, C_REG, C_REG, C_NONE, C_REG, 6, 4, 0},
    {ANDCC, C_REG, C_NONE, C_NONE, C_REG, 6, 4, 0},
    {ANDCC, C_ANDCON, C_NONE, C_NONE, C_REG, 58, 4, 0},
    {ANDCC, C_ANDCON, C_REG, C_NONE, C_REG, 58, 4, 0},
    {ANDCC, C_UCON, C_NONE, C_NONE, C_REG, 59, 4, 0},
    {ANDCC, C_UCON, C_REG, C_NONE, C_REG, 59, 4, 0},
    {ANDCC, C_LCON, C_NONE, C_NONE, C_REG, 23, 12, 0},
    {ANDCC, C_LCON, C_REG, C_NONE, C_REG, 23, 12, 0},
    {MULLW, C_REG, C_REG, C_NONE, C_REG, 2, 4, 0},
    {MULLW, C_REG, C_NONE, C_NONE, C_REG, 2, 4, 0},
    {MULLW, C_ADDCON, C_REG, C_NONE, C_REG, 4, 4, 0},
    {MULLW, C_ADDCON, C_NONE, C_NONE, C_REG, 4, 4, 0},
    {MULLW, C_ANDCON, C_REG, C_NONE, C_REG, 4, 4, 0},
    {MULLW, C_ANDCON, C_NONE, C_NONE, C_REG, 4, 4, 0},
    {MULLW, C_LCON, C_REG, C_NONE, C_REG, 22, 12, 0},
    {MULLW, C_LCON, C_NONE, C_NONE, C_REG, 22, 12, 0},
    {SUBC, C_REG, C_REG, C_NONE, C_REG, 10, 4, 0},
    {SUBC, C_REG, C_NONE, C_NONE, C_REG, 10, 4, 0},
    {SUBC, C_REG, C_NONE, C_ADDCON, C_REG, 27, 4, 0},
    {SUBC, C_REG, C_NONE, C_LCON, C_REG, 28, 12, 0},
    {OR, C_REG, C_REG, C_NONE, C_REG, 6, 4, 0},
    {OR, C_REG, C_NONE, C_NONE, C_REG, 6, 4, 0},
    {OR, C_ANDCON, C_NONE, C_NONE, C_REG, 58, 4, 0},
    {OR, C_ANDCON, C_REG, C_NONE, C_REG, 58, 4, 0},
    {OR, C_UCON, C_NONE, C_NONE, C_REG, 59, 4, 0},
    {OR, C_UCON, C_REG, C_NONE, C_REG, 59, 4, 0},
    {OR, C_LCON, C_NONE, C_NONE, C_REG, 23, 12, 0},
    {OR, C_LCON, C_REG, C_NONE, C_REG, 23, 12, 0},
    {DIVW, C_REG, C_REG, C_NONE, C_REG, 2, 4, 0},
    {DIVW, C_REG, C_NONE, C_NONE, C_REG, 2, 4, 0},
    {SUB, C_REG, C_REG, C_NONE, C_REG, 10, 4, 0},
    {SUB, C_REG, C_NONE, C_NONE, C_REG, 10, 4, 0},
    {SLW, C_REG, C_NONE, C_NONE, C_REG, 6, 4, 0},
    {SLW, C_REG, C_REG, C_NONE, C_REG, 6, 4, 0},
    {SLD, C_REG, C_NONE, C_NONE, C_REG, 6, 4, 0},
    {SLD, C_REG, C_REG, C_NONE, C_REG, 6, 4, 0},
    {SLD, C_SCON, C_REG, C_NONE, C_REG, 25, 4, 0},
    {SLD, C_SCON, C_NONE, C_NONE, C_REG, 25, 4, 0},
    {SLW, C_SCON, C_REG, C_NONE, C_REG, 57, 4, 0},
    {SLW, C_SCON, C_NONE, C_NONE, C_REG, 57, 4, 0},
    {SRAW, C_REG, C_NONE, C_NONE, C_REG, 6, 4, 0},
    {SRAW, C_REG, C_REG, C_NONE, C_REG, 6, 4, 0},
    {SRAW, C_SCON, C_REG, C_NONE, C_REG, 56, 4, 0},
    {SRAW, C_SCON, C_NONE, C_NONE, C_REG, 56, 4, 0},
    {SRAD, C_REG, C_NONE, C_NONE, C_REG, 6, 4, 0},
    {SRAD, C_REG, C_REG, C_NONE, C_REG, 6, 4, 0},
    {SRAD, C_SCON, C_REG, C_NONE, C_REG, 56, 4, 0},
    {SRAD, C_SCON, C_NONE, C_NONE, C_REG, 56, 4, 0},
    {RLWMI, C_SCON, C_REG, C_LCON, C_REG, 62, 4, 0},
    {RLWMI, C_REG, C_REG, C_LCON, C_REG, 63, 4, 0},
    {RLDMI, C_SCON, C_REG, C_LCON, C_REG, 30, 4, 0},
    {RLDC, C_SCON, C_REG, C_LCON, C_REG, 29, 4, 0},
    {RLDCL, C_SCON, C_REG, C_LCON, C_REG, 29, 4, 0},
    {RLDCL, C_REG, C_REG, C_LCON, C_REG, 14, 4, 0},
    {RLDCL, C_REG, C_NONE, C_LCON, C_REG, 14, 4, 0},
    {FADD, C_FREG, C_NONE, C_NONE, C_FREG, 2, 4, 0},
    {FADD, C_FREG, C_REG, C_NONE, C_FREG, 2, 4, 0},
    {FABS, C_FREG, C_NONE, C_NONE, C_FREG, 33, 4, 0},
    {FABS, C_NONE, C_NONE, C_NONE, C_FREG, 33, 4, 0},
    {FMOVD, C_FREG, C_NONE, C_NONE, C_FREG, 33, 4, 0},
    {FMADD, C_FREG, C_REG, C_FREG, C_FREG, 34, 4, 0},
    {FMUL, C_FREG, C_NONE, C_NONE, C_FREG, 32, 4, 0},
    {FMUL, C_FREG, C_REG, C_NONE, C_FREG, 32, 4, 0},
    {MOVD, C_REG, C_REG, C_NONE, C_ZOREG, 7, 4, REG_R0},
    {MOVW, C_REG, C_REG, C_NONE, C_ZOREG, 7, 4, REG_R0},
    {MOVWZ, C_REG, C_REG, C_NONE, C_ZOREG, 7, 4, REG_R0},
    {MOVBZ, C_REG, C_REG, C_NONE, C_ZOREG, 7, 4, REG_R0},
    {MOVBZU, C_REG, C_REG, C_NONE, C_ZOREG, 7, 4, REG_R0},
    {MOVB, C_REG, C_REG, C_NONE, C_ZOREG, 7, 4, REG_R0},
    {MOVBU, C_REG, C_REG, C_NONE, C_ZOREG, 7, 4, REG_R0},
    {MOVD, C_REG, C_NONE, C_NONE, C_SEXT, 7, 4, REG_R2},
    {MOVW, C_REG, C_NONE, C_NONE, C_SEXT, 7, 4, REG_R2},
    {MOVWZ, C_REG, C_NONE, C_NONE, C_SEXT, 7, 4, REG_R2},
    {MOVBZ, C_REG, C_NONE, C_NONE, C_SEXT, 7, 4, REG_R2},
    {MOVB, C_REG, C_NONE, C_NONE, C_SEXT, 7, 4, REG_R2},
    {MOVD, C_REG, C_NONE, C_NONE, C_SAUTO, 7, 4, REG_R1},
    {MOVW, C_REG, C_NONE, C_NONE, C_SAUTO, 7, 4, REG_R1},
    {MOVWZ, C_REG, C_NONE, C_NONE, C_SAUTO, 7, 4, REG_R1},
    {MOVBZ, C_REG, C_NONE, C_NONE, C_SAUTO, 7, 4, REG_R1},
    {MOVB, C_REG, C_NONE, C_NONE, C_SAUTO, 7, 4, REG_R1},
    {MOVD, C_REG, C_NONE, C_NONE, C_SOREG, 7, 4, REG_R0},
    {MOVW, C_REG, C_NONE, C_NONE, C_SOREG, 7, 4, REG_R0},
    {MOVWZ, C_REG, C_NONE, C_NONE, C_SOREG, 7, 4, REG_R0},
    {MOVBZ, C_REG, C_NONE, C_NONE, C_SOREG, 7, 4, REG_R0},
    {MOVBZU, C_REG, C_NONE, C_NONE, C_SOREG, 7, 4, REG_R0},
    {MOVB, C_REG, C_NONE, C_NONE, C_SOREG, 7, 4, REG_R0},
    {MOVBU, C_REG, C_NONE, C_NONE, C_SOREG, 7, 4, REG_R0},
    {MOVD, C_ZOREG, C_REG, C_NONE, C_REG, 8, 4, REG_R0},
    {MOVW, C_ZOREG, C_REG, C_NONE, C_REG, 8, 4, REG_R0},
    {MOVWZ, C_ZOREG, C_REG, C_NONE, C_REG, 8, 4, REG_R0},
    {MOVBZ, C_ZOREG, C_REG, C_NONE, C_REG, 8, 4, REG_R0},
    {MOVBZU, C_ZOREG, C_REG, C_NONE, C_REG, 8, 4, REG_R0},
    {MOVB, C_ZOREG, C_REG, C_NONE, C_REG, 9, 8, REG_R0},
    {MOVBU, C_ZOREG, C_REG, C_NONE, C_REG, 9, 8, REG_R0},
    {MOVD, C_SEXT, C_NONE, C_NONE, C_REG, 8, 4, REG_R2},
    {MOVW, C_SEXT, C_NONE, C_NONE, C_REG, 8, 4, REG_R2},
    {MOVWZ, C_SEXT, C_NONE, C_NONE, C_REG, 8, 4, REG_R2},
    {MOVBZ, C_SEXT, C_NONE, C_NONE, C_REG, 8, 4, REG_R2},
    {MOVB, C_SEXT, C_NONE, C_NONE, C_REG, 9, 8, REG_R2},
    {MOVD, C_SAUTO, C_NONE, C_NONE, C_REG, 8, 4, REG_R1},
    {MOVW, C_SAUTO, C_NONE, C_NONE, C_REG, 8, 4, REG_R1},
    {MOVWZ, C_SAUTO, C_NONE, C_NONE, C_REG, 8, 4, REG_R1},
    {MOVBZ, C_SAUTO, C_NONE, C_NONE, C_REG, 8, 4, REG_R1},
    {MOVB, C_SAUTO, C_NONE, C_NONE, C_REG, 9, 8, REG_R1},
    {MOVD, C_SOREG, C_NONE, C_NONE, C_REG, 8, 4, REG_R0},
    {MOVW, C_SOREG, C_NONE, C_NONE, C_REG, 8, 4, REG_R0},
    {MOVWZ, C_SOREG, C_NONE, C_NONE, C_REG, 8, 4, REG_R0},
    {MOVBZ, C_SOREG, C_NONE, C_NONE, C_REG, 8, 4, REG_R0},
    {MOVBZU, C_SOREG, C_NONE, C_NONE, C_REG, 8, 4, REG_R0},
    {MOVB, C_SOREG, C_NONE, C_NONE, C_REG, 9, 8, REG_R0},
    {MOVBU, C_SOREG, C_NONE, C_NONE, C_REG, 9, 8, REG_R0},
    {MOVD, C_REG, C_NONE, C_NONE, C_LEXT, 35, 8, REG_R2},
    {MOVW, C_REG, C_NONE, C_NONE, C_LEXT, 35, 8, REG_R2},
    {MOVWZ, C_REG, C_NONE, C_NONE, C_LEXT, 35, 8, REG_R2},
    {MOVBZ, C_REG, C_NONE, C_NONE, C_LEXT, 35, 8, REG_R2},
    {MOVB, C_REG, C_NONE, C_NONE, C_LEXT, 35, 8, REG_R2},
    {MOVD, C_REG, C_NONE, C_NONE, C_LAUTO, 35, 8, REG_R1},
    {MOVW, C_REG, C_NONE, C_NONE, C_LAUTO, 35, 8, REG_R1},
    {MOVWZ, C_REG, C_NONE, C_NONE, C_LAUTO, 35, 8, REG_R1},
    {MOVBZ, C_REG, C_NONE, C_NONE, C_LAUTO, 35, 8, REG_R1},
    {MOVB, C_REG, C_NONE, C_NONE, C_LAUTO, 35, 8, REG_R1},
    {MOVD, C_REG, C_NONE, C_NONE, C_LOREG, 35, 8, REG_R0},
    {MOVW, C_REG, C_NONE, C_NONE, C_LOREG, 35, 8, REG_R0},
    {MOVWZ, C_REG, C_NONE, C_NONE, C_LOREG, 35, 8, REG_R0},
    {MOVBZ, C_REG, C_NONE, C_NONE, C_LOREG, 35, 8, REG_R0},
    {MOVB, C_REG, C_NONE, C_NONE, C_LOREG, 35, 8, REG_R0},
    {MOVD, C_REG, C_NONE, C_NONE, C_ADDR, 74, 8, 0},
    {MOVW, C_REG, C_NONE, C_NONE, C_ADDR, 74, 8, 0},
    {MOVWZ, C_REG, C_NONE, C_NONE, C_ADDR, 74, 8, 0},
    {MOVBZ, C_REG, C_NONE, C_NONE, C_ADDR, 74, 8, 0},
    {MOVB, C_REG, C_NONE, C_NONE, C_ADDR, 74, 8, 0},
    {MOVD, C_LEXT, C_NONE, C_NONE, C_REG, 36, 8, REG_R2},
    {MOVW, C_LEXT, C_NONE, C_NONE, C_REG, 36, 8, REG_R2},
    {MOVWZ, C_LEXT, C_NONE, C_NONE, C_REG, 36, 8, REG_R2},
    {MOVBZ, C_LEXT, C_NONE, C_NONE, C_REG, 36, 8, REG_R2},
    {MOVB, C_LEXT, C_NONE, C_NONE, C_REG, 37, 12, REG_R2},
    {MOVD, C_LAUTO, C_NONE, C_NONE, C_REG, 36, 8, REG_R1},
    {MOVW, C_LAUTO, C_NONE, C_NONE, C_REG, 36, 8, REG_R1},
    {MOVWZ, C_LAUTO, C_NONE, C_NONE, C_REG, 36, 8, REG_R1},
    {MOVBZ, C_LAUTO, C_NONE, C_NONE, C_REG, 36, 8, REG_R1},
    {MOVB, C_LAUTO, C_NONE, C_NONE, C_REG, 37, 12, REG_R1},
    {MOVD, C_LOREG, C_NONE, C_NONE, C_REG, 36, 8, REG_R0},
    {MOVW, C_LOREG, C_NONE, C_NONE, C_REG, 36, 8, REG_R0},
    {MOVWZ, C_LOREG, C_NONE, C_NONE, C_REG, 36, 8, REG_R0},
    {MOVBZ, C_LOREG, C_NONE, C_NONE, C_REG, 36, 8, REG_R0},
    {MOVB, C_LOREG, C_NONE, C_NONE, C_REG, 37, 12, REG_R0},
    {MOVD, C_ADDR, C_NONE, C_NONE, C_REG, 75, 8, 0},
    {MOVW, C_ADDR, C_NONE, C_NONE, C_REG, 75, 8, 0},
    {MOVWZ, C_ADDR, C_NONE, C_NONE, C_REG, 75, 8, 0},
    {MOVBZ, C_ADDR, C_NONE, C_NONE, C_REG, 75, 8, 0},
    {MOVB, C_ADDR, C_NONE, C_NONE, C_REG, 76, 12, 0},
    {MOVD, C_SECON, C_NONE, C_NONE, C_REG, 3, 4, REG_R2},
    {MOVD, C_SACON, C_NONE, C_NONE, C_REG, 3, 4, REG_R1},
    {MOVD, C_LECON, C_NONE, C_NONE, C_REG, 26, 8, REG_R2},
    {MOVD, C_LACON, C_NONE, C_NONE, C_REG, 26, 8, REG_R1},
    {MOVD, C_ADDCON, C_NONE, C_NONE, C_REG, 3, 4, REG_R0},
    {MOVW, C_SECON, C_NONE, C_NONE, C_REG, 3, 4, REG_R2},
    {MOVW, C_SACON, C_NONE, C_NONE, C_REG, 3, 4, REG_R1},
    {MOVW, C_LECON, C_NONE, C_NONE, C_REG, 26, 8, REG_R2},
    {MOVW, C_LACON, C_NONE, C_NONE, C_REG, 26, 8, REG_R1},
    {MOVW, C_ADDCON, C_NONE, C_NONE, C_REG, 3, 4, REG_R0},
    {MOVWZ, C_SECON, C_NONE, C_NONE, C_REG, 3, 4, REG_R2},
    {MOVWZ, C_SACON, C_NONE, C_NONE, C_REG, 3, 4, REG_R1},
    {MOVWZ, C_LECON, C_NONE, C_NONE, C_REG, 26, 8, REG_R2},
    {MOVWZ, C_LACON, C_NONE, C_NONE, C_REG, 26, 8, REG_R1},
    {MOVWZ, C_ADDCON, C_NONE, C_NONE, C_REG, 3, 4, REG_R0},
    {MOVD, C_UCON, C_NONE, C_NONE, C_REG, 3, 4, REG_R0},
    {MOVD, C_LCON, C_NONE, C_NONE, C_REG, 19, 8, 0},
    {MOVW, C_UCON, C_NONE, C_NONE, C_REG, 3, 4, REG_R0},
    {MOVW, C_LCON, C_NONE, C_NONE, C_REG, 19, 8, 0},
    {MOVWZ, C_UCON, C_NONE, C_NONE, C_REG, 3, 4, REG_R0},
    {MOVWZ, C_LCON, C_NONE, C_NONE, C_REG, 19, 8, 0},
    {MOVHBR, C_ZOREG, C_REG, C_NONE, C_REG, 45, 4, 0},
    {MOVHBR, C_ZOREG, C_NONE, C_NONE, C_REG, 45, 4, 0},
    {MOVHBR, C_REG, C_REG, C_NONE, C_ZOREG, 44, 4, 0},
    {MOVHBR, C_REG, C_NONE, C_NONE, C_ZOREG, 44, 4, 0},
    {SYSCALL, C_NONE, C_NONE, C_NONE, C_NONE, 5, 4, 0},
    {SYSCALL, C_REG, C_NONE, C_NONE, C_NONE, 77, 12, 0},
    {SYSCALL, C_SCON, C_NONE, C_NONE, C_NONE, 77, 12, 0},
    {BEQ, C_NONE, C_NONE, C_NONE, C_SBRA, 16, 4, 0},
    {BEQ, C_CREG, C_NONE, C_NONE, C_SBRA, 16, 4, 0},
    {obj::JMP, C_NONE, C_NONE, C_NONE, C_LBRA, 11, 4, 0},
    {BC, C_SCON, C_REG, C_NONE, C_SBRA, 16, 4, 0},
    {BC, C_SCON, C_REG, C_NONE, C_LBRA, 17, 4, 0},
    {obj::JMP, C_NONE, C_NONE, C_NONE, C_LR, 18, 4, 0},
    {obj::JMP, C_NONE, C_NONE, C_NONE, C_CTR, 18, 4, 0},
    {obj::JMP, C_REG, C_NONE, C_NONE, C_CTR, 18, 4, 0},
    {obj::JMP, C_NONE, C_NONE, C_NONE, C_ZOREG, 15, 8, 0},
    {BC, C_NONE, C_REG, C_NONE, C_LR, 18, 4, 0},
    {BC, C_NONE, C_REG, C_NONE, C_CTR, 18, 4, 0},
    {BC, C_SCON, C_REG, C_NONE, C_LR, 18, 4, 0},
    {BC, C_SCON, C_REG, C_NONE, C_CTR, 18, 4, 0},
    {BC, C_NONE, C_NONE, C_NONE, C_ZOREG, 15, 8, 0},
    {FMOVD, C_SEXT, C_NONE, C_NONE, C_FREG, 8, 4, REG_R2},
    {FMOVD, C_SAUTO, C_NONE, C_NONE, C_FREG, 8, 4, REG_R1},
    {FMOVD, C_SOREG, C_NONE, C_NONE, C_FREG, 8, 4, REG_R0},
    {FMOVD, C_LEXT, C_NONE, C_NONE, C_FREG, 36, 8, REG_R2},
    {FMOVD, C_LAUTO, C_NONE, C_NONE, C_FREG, 36, 8, REG_R1},
    {FMOVD, C_LOREG, C_NONE, C_NONE, C_FREG, 36, 8, REG_R0},
    {FMOVD, C_ADDR, C_NONE, C_NONE, C_FREG, 75, 8, 0},
    {FMOVD, C_FREG, C_NONE, C_NONE, C_SEXT, 7, 4, REG_R2},
    {FMOVD, C_FREG, C_NONE, C_NONE, C_SAUTO, 7, 4, REG_R1},
    {FMOVD, C_FREG, C_NONE, C_NONE, C_SOREG, 7, 4, REG_R0},
    {FMOVD, C_FREG, C_NONE, C_NONE, C_LEXT, 35, 8, REG_R2},
    {FMOVD, C_FREG, C_NONE, C_NONE, C_LAUTO, 35, 8, REG_R1},
    {FMOVD, C_FREG, C_NONE, C_NONE, C_LOREG, 35, 8, REG_R0},
    {FMOVD, C_FREG, C_NONE, C_NONE, C_ADDR, 74, 8, 0},
    {SYNC, C_NONE, C_NONE, C_NONE, C_NONE, 46, 4, 0},
    {WORD, C_LCON, C_NONE, C_NONE, C_NONE, 40, 4, 0},
    {DWORD, C_LCON, C_NONE, C_NONE, C_NONE, 31, 8, 0},
    {DWORD, C_DCON, C_NONE, C_NONE, C_NONE, 31, 8, 0},
    {ADDME, C_REG, C_NONE, C_NONE, C_REG, 47, 4, 0},
    {EXTSB, C_REG, C_NONE, C_NONE, C_REG, 48, 4, 0},
    {EXTSB, C_NONE, C_NONE, C_NONE, C_REG, 48, 4, 0},
    {NEG, C_REG, C_NONE, C_NONE, C_REG, 47, 4, 0},
    {NEG, C_NONE, C_NONE, C_NONE, C_REG, 47, 4, 0},
    {REM, C_REG, C_NONE, C_NONE, C_REG, 50, 12, 0},
    {REM, C_REG, C_REG, C_NONE, C_REG, 50, 12, 0},
    {REMU, C_REG, C_NONE, C_NONE, C_REG, 50, 16, 0},
    {REMU, C_REG, C_REG, C_NONE, C_REG, 50, 16, 0},
    {REMD, C_REG, C_NONE, C_NONE, C_REG, 51, 12, 0},
    {REMD, C_REG, C_REG, C_NONE, C_REG, 51, 12, 0},
    {REMDU, C_REG, C_NONE, C_NONE, C_REG, 51, 12, 0},
    {REMDU, C_REG, C_REG, C_NONE, C_REG, 51, 12, 0},
    {MTFSB0, C_SCON, C_NONE, C_NONE, C_NONE, 52, 4, 0},
    {MOVFL, C_FPSCR, C_NONE, C_NONE, C_FREG, 53, 4, 0},
    {MOVFL, C_FREG, C_NONE, C_NONE, C_FPSCR, 64, 4, 0},
    {MOVFL, C_FREG, C_NONE, C_LCON, C_FPSCR, 64, 4, 0},
    {MOVFL, C_LCON, C_NONE, C_NONE, C_FPSCR, 65, 4, 0},
    {MOVD, C_MSR, C_NONE, C_NONE, C_REG, 54, 4, 0},
    {MOVD, C_REG, C_NONE, C_NONE, C_MSR, 54, 4, 0},
    {MOVWZ, C_REG, C_NONE, C_NONE, C_MSR, 54, 4, 0},
    {MOVD, C_REG, C_NONE, C_NONE, C_SPR, 66, 4, 0},
    {MOVD, C_REG, C_NONE, C_NONE, C_LR, 66, 4, 0},
    {MOVD, C_REG, C_NONE, C_NONE, C_CTR, 66, 4, 0},
    {MOVD, C_REG, C_NONE, C_NONE, C_XER, 66, 4, 0},
    {MOVD, C_SPR, C_NONE, C_NONE, C_REG, 66, 4, 0},
    {MOVD, C_LR, C_NONE, C_NONE, C_REG, 66, 4, 0},
    {MOVD, C_CTR, C_NONE, C_NONE, C_REG, 66, 4, 0},
    {MOVD, C_XER, C_NONE, C_NONE, C_REG, 66, 4, 0},
    {MOVW, C_REG, C_NONE, C_NONE, C_SPR, 66, 4, 0},
    {MOVW, C_REG, C_NONE, C_NONE, C_CTR, 66, 4, 0},
    {MOVW, C_REG, C_NONE, C_NONE, C_XER, 66, 4, 0},
    {MOVW, C_SPR, C_NONE, C_NONE, C_REG, 66, 4, 0},
    {MOVW, C_XER, C_NONE, C_NONE, C_REG, 66, 4, 0},
    {MOVWZ, C_REG, C_NONE, C_NONE, C_SPR, 66, 4, 0},
    {MOVWZ, C_REG, C_NONE, C_NONE, C_CTR, 66, 4, 0},
    {MOVWZ, C_REG, C_NONE, C_NONE, C_XER, 66, 4, 0},
    {MOVWZ, C_SPR, C_NONE, C_NONE, C_REG, 66, 4, 0},
    {MOVWZ, C_XER, C_NONE, C_NONE, C_REG, 66, 4, 0},
    {MOVFL, C_FPSCR, C_NONE, C_NONE, C_CREG, 73, 4, 0},
    {MOVFL, C_CREG, C_NONE, C_NONE, C_CREG, 67, 4, 0},
    {MOVW, C_CREG, C_NONE, C_NONE, C_REG, 68, 4, 0},
    {MOVWZ, C_CREG, C_NONE, C_NONE, C_REG, 68, 4, 0},
    {MOVFL, C_REG, C_NONE, C_LCON, C_CREG, 69, 4, 0},
    {MOVFL, C_REG, C_NONE, C_NONE, C_CREG, 69, 4, 0},
    {MOVW, C_REG, C_NONE, C_NONE, C_CREG, 69, 4, 0},
    {MOVWZ, C_REG, C_NONE, C_NONE, C_CREG, 69, 4, 0},
    {CMP, C_REG, C_NONE, C_NONE, C_REG, 70, 4, 0},
    {CMP, C_REG, C_REG, C_NONE, C_REG, 70, 4, 0},
    {CMP, C_REG, C_NONE, C_NONE, C_ADDCON, 71, 4, 0},
    {CMP, C_REG, C_REG, C_NONE, C_ADDCON, 71, 4, 0},
    {CMPU, C_REG, C_NONE, C_NONE, C_REG, 70, 4, 0},
    {CMPU, C_REG, C_REG, C_NONE, C_REG, 70, 4, 0},
    {CMPU, C_REG, C_NONE, C_NONE, C_ANDCON, 71, 4, 0},
    {CMPU, C_REG, C_REG, C_NONE, C_ANDCON, 71, 4, 0},
    {FCMPO, C_FREG, C_NONE, C_NONE, C_FREG, 70, 4, 0},
    {FCMPO, C_FREG, C_REG, C_NONE, C_FREG, 70, 4, 0},
    {TW, C_LCON, C_REG, C_NONE, C_REG, 60, 4, 0},
    {TW, C_LCON, C_REG, C_NONE, C_ADDCON, 61, 4, 0},
    {DCBF, C_ZOREG, C_NONE, C_NONE, C_NONE, 43, 4, 0},
    {DCBF, C_ZOREG, C_REG, C_NONE, C_NONE, 43, 4, 0},
    {ECOWX, C_REG, C_REG, C_NONE, C_ZOREG, 44, 4, 0},
    {ECIWX, C_ZOREG, C_REG, C_NONE, C_REG, 45, 4, 0},
    {ECOWX, C_REG, C_NONE, C_NONE, C_ZOREG, 44, 4, 0},
    {ECIWX, C_ZOREG, C_NONE, C_NONE, C_REG, 45, 4, 0},
    {EIEIO, C_NONE, C_NONE, C_NONE, C_NONE, 46, 4, 0},
    {TLBIE, C_REG, C_NONE, C_NONE, C_NONE, 49, 4, 0},
    {TLBIE, C_SCON, C_NONE, C_NONE, C_REG, 49, 4, 0},
    {SLBMFEE, C_REG, C_NONE, C_NONE, C_REG, 55, 4, 0},
    {SLBMTE, C_REG, C_NONE, C_NONE, C_REG, 55, 4, 0},
    {STSW, C_REG, C_NONE, C_NONE, C_ZOREG, 44, 4, 0},
    {STSW, C_REG, C_NONE, C_LCON, C_ZOREG, 41, 4, 0},
    {LSW, C_ZOREG, C_NONE, C_NONE, C_REG, 45, 4, 0},
    {LSW, C_ZOREG, C_NONE, C_LCON, C_REG, 42, 4, 0},
    {obj::UNDEF, C_NONE, C_NONE, C_NONE, C_NONE, 78, 4, 0},
    {obj::USEFIELD, C_ADDR, C_NONE, C_NONE, C_NONE, 0, 0, 0},
    {obj::PCDATA, C_LCON, C_NONE, C_NONE, C_LCON, 0, 0, 0},
    {obj::FUNCDATA, C_SCON, C_NONE, C_NONE, C_ADDR, 0, 0, 0},
    {obj::NOP, C_NONE, C_NONE, C_NONE, C_NONE, 0, 0, 0},
    {obj::DUFFZERO, C_NONE, C_NONE, C_NONE, C_LBRA, 11, 4, 0},
    {obj::DUFFCOPY, C_NONE, C_NONE, C_NONE, C_LBRA, 11, 4, 0},
    {obj::XXX, C_NONE, C_NONE, C_NONE, C_NONE, 0, 4, 0},
};

// Counts the whole initializer including the XXX terminator; buildop sorts only the rows before
// it.
const int NOPTAB = int(std::size(optab0));
// The working copy of optab0, sorted by buildop; rows are reached by index through oprange, the
// memo and Prog::Optab.
Optab optab[std::size(optab0)];
// Indexed by opcode slot (as & 0xfff): the half-open row range [start, stop) in optab. Family
// members and CALL copy their head's range.
Oprang oprange[NOPRANGE];
// xcmp[operand class][row class] is nonzero when a row naming the second class accepts an operand
// of the first. It is precomputed from cmp, so checking a row costs three array reads.
uint8_t xcmp[C_NCLASS][C_NCLASS];

// Says whether table class a accepts operand class b: equal classes, and each wider class accepts
// the narrower ones inside it. An LCON row takes ZCON, SCON, UCON, ADDCON or ANDCON values; an
// LOREG row takes ZOREG and SOREG. C_REG accepting C_ZCON lets $0 use register rows, so the
// encoder must cope with a constant there (cases 1, 12, 63). C_ANY accepts everything. The
// relation is not symmetric.
bool cmp(int a, int b) {
  if (a == b) return true;
  switch (a) {
    case C_LCON:
      return b == C_ZCON || b == C_SCON || b == C_UCON || b == C_ADDCON || b == C_ANDCON;
    case C_ADDCON:
    case C_ANDCON:
      return b == C_ZCON || b == C_SCON;
    case C_SPR:
      return b == C_LR || b == C_XER || b == C_CTR;
    case C_UCON:
    case C_SCON:
      return b == C_ZCON;
    case C_LACON:
      return b == C_SACON;
    case C_LBRA:
      return b == C_SBRA;
    case C_LEXT:
      return b == C_SEXT;
    case C_LAUTO:
      return b == C_SAUTO;
    case C_REG:
      return b == C_ZCON;
    case C_LOREG:
      return b == C_ZOREG || b == C_SOREG;
    case C_SOREG:
      return b == C_ZOREG;
    case C_ANY:
      return true;
  }
  return false;
}

namespace {

// Orders rows by opcode, then by each operand class. After sorting, the rows of one opcode are
// contiguous, which buildop needs, and a lookup takes the first accepting row in this order,
// whatever its place in optab0.
bool ocmpLess(const Optab& p1, const Optab& p2) {
  if (p1.as != p2.as) return p1.as < p2.as;
  if (p1.a1 != p2.a1) return p1.a1 < p2.a1;
  if (p1.a2 != p2.a2) return p1.a2 < p2.a2;
  if (p1.a3 != p2.a3) return p1.a3 < p2.a3;
  return p1.a4 < p2.a4;
}

// Each opcode's family: the opcode whose rows it shares, itself when it has
// rows of its own. The encoder tells the members apart by opcode.
constexpr int16_t familyOf[] = {
#define PPC64_FAMILY(name, keyword, family, ...) family,
    PPC64_OPCODES(PPC64_FAMILY)
#undef PPC64_FAMILY
};

// A family is named by its head, never by another member.
constexpr bool familiesNameHeads() {
  // Checked over every entry at compile time. The range test comes first, so familyOf[f - ADD]
  // never indexes outside the array.
  for (int16_t f : familyOf)
    if (f < ADD || f >= LAST || familyOf[f - ADD] != f) return false;
  return true;
}
static_assert(familiesNameHeads());

// Generic opcodes with rows of their own; CALL shares the rows of JMP.
constexpr int16_t genericHeads[] = {DUFFCOPY, DUFFZERO, FUNCDATA, JMP, NOP, PCDATA, TEXT, UNDEF, USEFIELD};

// Whether the rows of opcode r may stand in the table.
bool headsRows(int r) {
  // Our opcodes head rows exactly when they are their own family; generic ones only when listed in
  // genericHeads. buildop treats rows of any other opcode as a fatal table error.
  if (r >= ADD && r < LAST) return familyOf[r - ADD] == r;
  return std::find(std::begin(genericHeads), std::end(genericHeads), r) != std::end(genericHeads);
}

// The oprange slot of an opcode, or -1 for a number that is neither a generic
// opcode nor one of ours (LAST included), so that it can never index outside.
int oprangeIndex(int as) {
  // Generic opcodes use their number directly and ours their low 12 bits, the same slot buildop
  // writes with r & 0xfff.
  if (as >= 0 && as < obj::A_ARCHSPECIFIC) return as;
  if (as >= ADD && as < LAST) return as & 0xfff;
  return -1;
}

}  // namespace

namespace {

// Rows found before, by opcode and operand classes. Code repeats a handful
// of forms, and a search walks the opcode's whole range (dozens of rows for
// the moves), so most lookups end here. Direct-mapped: a clash only costs a
// search. A failed search is not kept, so its message comes every time.
struct RowMemo {
  uint64_t key = 0;  // 0: empty (no key is 0: a4 is stored plus one)
  uint16_t row = 0;  // index into optab
};
// 1024 direct-mapped slots, cleared by buildop. A newer key for the same slot overwrites the old
// one.
std::array<RowMemo, 1024> rowMemo;

// Packs the lookup inputs into separate bit ranges: the opcode's low 16 bits, then 8 bits each for
// a1, a2 and a3, and the rest for a4 + 1. The +1 keeps a4 = C_NONE (0) from producing key 0, the
// empty mark.
uint64_t rowKey(int as, int a1, int a2, int a3, int a4) {
  return uint64_t(uint16_t(as)) | uint64_t(a1) << 16 | uint64_t(a2) << 24 | uint64_t(a3) << 32 | uint64_t(a4 + 1) << 40;
}

// Multiplies the key by an odd 64-bit constant and keeps the top 10 bits, spreading neighbouring
// keys over all 1024 slots.
RowMemo& rowMemoSlot(uint64_t key) { return rowMemo[(key * 0x9e3779b97f4a7c15ull) >> (64 - 10)]; }
// The shift by 64 - 10 covers the whole array only while it has exactly 2^10 slots.
static_assert(rowMemo.size() == 1u << 10);

}  // namespace

// Builds the lookup tables. It clears the memo (its row indexes would be stale after re-sorting),
// fills xcmp, copies and sorts optab, records each opcode's range, then gives CALL and every
// family member its head's range. It must run before any lookup; span9 calls it on first use.
void buildop(Link* ctxt) {
  rowMemo.fill(RowMemo{});
  for (int i = 0; i < C_NCLASS; i++)
    for (int n = 0; n < C_NCLASS; n++) xcmp[i][n] = cmp(n, i);

  std::copy(std::begin(optab0), std::end(optab0), optab);
  // n stops at the XXX row, which stays unsorted at index n, so optab[n] is a real row for
  // oplookSearch's fallback.
  int n = 0;
  while (optab[n].as != XXX) n++;
  std::sort(optab, optab + n, ocmpLess);

  for (int i = 0; i < n;) {
    int r = optab[i].as;
    int start = i;
    while (i < n && optab[i].as == r) i++;
    // The range is written before the check, so the diagnostic can name the opcode; an opcode that
    // heads no family stops the build.
    oprange[r & 0xfff] = Oprang{start, i};
    if (headsRows(r)) continue;
    ctxt->Diag("unknown op in build: %v", obj::Aconv(r));
    base::Fatal("bad code");
  }
  // The members take their heads' ranges.
  oprange[CALL] = oprange[JMP];
  // Runs after every head is recorded, so each member copies a finished range; a head copies its
  // own range onto itself.
  for (int a = ADD; a < LAST; a++) oprange[a & 0xfff] = oprange[familyOf[a - ADD] & 0xfff];
}

// Prints an instruction on its own line, after a diagnostic.
void prasm(const Prog* p) { base::Printf("%v\n", p); }

// Finds the row for p. It classifies From, From3 and To, takes a2 from whether a middle register
// is present, and checks the memo. Otherwise it scans the opcode's range for the first row whose
// a2 matches exactly and whose other classes accept the operands. A hit is recorded in p->Optab as
// row + 1.
const Optab* oplookSearch(Link* ctxt, Prog* p) {
  auto classOf = [ctxt](Addr* a) {
    // Class + 1 is cached in Addr::Class, so 0 means not yet classed. A cached operand skips
    // aclass, so Instoffset is not refreshed here; the encoder calls vregoff for offsets instead.
    if (a->Class == 0) a->Class = int8_t(aclass(ctxt, a) + 1);
    return a->Class - 1;
  };
  int a1 = classOf(&p->From);
  int a3 = p->From3 ? classOf(p->From3) : C_NONE;
  int a4 = classOf(&p->To);
  int a2 = p->Reg != 0 ? C_REG : C_NONE;

  // A memo hit skips the scan, but the classes above are still needed to build the key.
  const uint64_t key = rowKey(p->As, a1, a2, a3, a4);
  RowMemo& memo = rowMemoSlot(key);
  if (memo.key == key) {
    p->Optab = uint16_t(memo.row + 1);
    return &optab[memo.row];
  }

  int slot = oprangeIndex(p->As);
  // An opcode outside both numbering ranges gets an empty range, so the scan does nothing and it
  // falls to the diagnostic.
  Oprang r = slot >= 0 ? oprange[slot] : Oprang{};
  const uint8_t* c1 = xcmp[a1];
  const uint8_t* c3 = xcmp[a3];
  const uint8_t* c4 = xcmp[a4];
  for (int i = r.start; i < r.stop; i++) {
    const Optab& o = optab[i];
    // The middle register is matched exactly, C_REG or C_NONE, never by widening.
    if (o.a2 == a2 && c1[o.a1] && c3[o.a3] && c4[o.a4]) {
      p->Optab = uint16_t(i + 1);
      memo = RowMemo{key, uint16_t(i)};
      return &o;
    }
  }

  ctxt->Diag("illegal combination %v %v %v %v %v", obj::Aconv(p->As), DRconv(a1), DRconv(a2), DRconv(a3),
             DRconv(a4));
  prasm(p);
  // Sizing and encoding go on with the row after the opcode's own.
  if (r.start == r.stop) return &optab[0];
  return &optab[r.stop];
}

// ---- Rotate masks ----

bool getmask(uint8_t m[2], uint32_t v) {
  // Finds the single run of ones in a 32-bit mask, numbering bits from the most significant as bit
  // 0, as rlwinm's MB and ME do. m[0] is the first one and m[1] the last; 0x00FF0000 gives {8,
  // 15}.
  m[0] = m[1] = 0;
  // A mask with both end bits set (and not all ones) wraps around. Its complement is an ordinary
  // run, whose ends are swapped and moved outward: 0xF000000F has complement 0x0FFFFFF0 = {4, 27},
  // giving {28, 3}.
  if (v != ~0u && (v & (1u << 31)) != 0 && (v & 1) != 0) {  // wrapped
    if (!getmask(m, ~v)) return false;
    uint8_t b = m[0], e = m[1];
    m[0] = uint8_t(e + 1);
    m[1] = uint8_t(b - 1);
    return true;
  }
  int i = 0;
  while (i < 32 && (v & (1u << (31 - i))) == 0) i++;
  // Zero has no run and cannot be encoded.
  if (i == 32) return false;
  m[0] = uint8_t(i);
  for (; i < 32 && (v & (1u << (31 - i))) != 0; i++) m[1] = uint8_t(i);
  // A one after the run means a second run, which no mask encodes.
  for (; i < 32; i++)
    if (v & (1u << (31 - i))) return false;
  return true;
}

void maskgen(Link* ctxt, Prog* p, uint8_t m[2], uint32_t v) {
  // On failure m stays {0, 0} and encoding goes on with it after the report.
  if (!getmask(m, v)) ctxt->Diag("cannot generate mask #%x\n%v", v, p);
}

// The 64-bit version, without wrap-around: only one run that does not wrap from bit 63 to bit 0 is
// accepted. 0x00000000FFFFFFFF gives {32, 63}.
bool getmask64(uint8_t m[2], uint64_t v) {
  m[0] = m[1] = 0;
  int i = 0;
  while (i < 64 && (v & (uint64_t(1) << (63 - i))) == 0) i++;
  if (i == 64) return false;
  m[0] = uint8_t(i);
  for (; i < 64 && (v & (uint64_t(1) << (63 - i))) != 0; i++) m[1] = uint8_t(i);
  for (; i < 64; i++)
    if (v & (uint64_t(1) << (63 - i))) return false;
  return true;
}

void maskgen64(Link* ctxt, Prog* p, uint8_t m[2], uint64_t v) {
  if (!getmask64(m, v)) ctxt->Diag("cannot generate mask #%x\n%v", v, p);
}

// ---- Opcode words ----

namespace {

// The words of every opcode of this back end, by opcode - ADD.
constexpr OpWords opWords[] = {
#define PPC64_WORDS(name, keyword, family, ...) OpWords{__VA_ARGS__},
    PPC64_OPCODES(PPC64_WORDS)
#undef PPC64_WORDS
};

// The word of opcode a in one lookup, 0 for none.
uint32_t wordOf(uint32_t OpWords::*form, int a) {
  // Opcodes outside this back end's range, generic ones included, have no word here.
  if (a < ADD || a >= LAST) return 0;
  // A zero word marks a form the opcode lacks, which the op* wrappers report.
  return opWords[a - ADD].*form;
}

// Reports the missing word and returns 0, so the caller still produces a word and encoding carries
// on. size and span9 set Curp before handling each instruction.
uint32_t badOpcode(obj::Link* ctxt, const char* msg, int a) {
  // While encoding, name the instruction as the encoder's own reports do.
  if (ctxt->Curp) {
    std::string at(msg);
    at += "\n%v";
    ctxt->Diag(at, obj::Aconv(a), ctxt->Curp);
  } else {
    ctxt->Diag(msg, obj::Aconv(a));
  }
  return 0;
}

}  // namespace

// The register-register form. Like the other op* functions, it turns a zero entry in opWords into
// a diagnostic.
uint32_t oprrr(obj::Link* ctxt, int a) {
  if (uint32_t w = wordOf(&OpWords::rrr, a)) return w;
  return badOpcode(ctxt, "bad r/r opcode %v", a);
}

// Immediate forms. Branches are fixed here: b for JMP, and bl (link bit set) for CALL and the Duff
// calls. Callers ask for the upper-half immediate form by passing opcode + LAST, which selects the
// irrHigh column (cases 20 and 59).
uint32_t opirr(obj::Link* ctxt, int a) {
  switch (a) {
    case obj::JMP: return 18u << 26;  // b
    case obj::CALL:
    case obj::DUFFCOPY:
    case obj::DUFFZERO: return 18u << 26 | 1;  // bl
  }
  if (uint32_t w = a >= LAST ? wordOf(&OpWords::irrHigh, a - LAST) : wordOf(&OpWords::irr, a)) return w;
  return badOpcode(ctxt, "bad opcode i/r %v", a);
}

// D-form load with a 16-bit displacement.
uint32_t opload(obj::Link* ctxt, int a) {
  if (uint32_t w = wordOf(&OpWords::load, a)) return w;
  return badOpcode(ctxt, "bad load opcode %v", a);
}

// X-form load, base plus index register.
uint32_t oploadx(obj::Link* ctxt, int a) {
  if (uint32_t w = wordOf(&OpWords::loadx, a)) return w;
  return badOpcode(ctxt, "bad loadx opcode %v", a);
}

uint32_t opstore(obj::Link* ctxt, int a) {
  if (uint32_t w = wordOf(&OpWords::store, a)) return w;
  return badOpcode(ctxt, "unknown store opcode %v", a);
}

uint32_t opstorex(obj::Link* ctxt, int a) {
  if (uint32_t w = wordOf(&OpWords::storex, a)) return w;
  return badOpcode(ctxt, "unknown storex opcode %v", a);
}

// ---- Encoder ----

namespace {

// Fixed words the forms use directly.
constexpr uint32_t OP_ADDI = 0x38000000;
constexpr uint32_t OP_ADDIS = 0x3c000000;
constexpr uint32_t OP_ORI = 0x60000000;
constexpr uint32_t OP_ORIS = 0x64000000;
constexpr uint32_t OP_OR = 0x7c000378;
constexpr uint32_t OP_EXTSB = 0x7c000774;
constexpr uint32_t OP_EXTSH = 0x7c000734;
constexpr uint32_t OP_EXTSW = 0x7c0007b4;
constexpr uint32_t OP_RLWINM = 0x54000000;
constexpr uint32_t OP_RLDIC = 0x78000008;
constexpr uint32_t OP_RLDICL = 0x78000000;
constexpr uint32_t OP_RLDICR = 0x78000004;
constexpr uint32_t OP_MTSPR = 0x7c0003a6;
constexpr uint32_t OP_MFSPR = 0x7c0002a6;
constexpr uint32_t OP_MTDCR = 0x7c000386;
constexpr uint32_t OP_MFDCR = 0x7c000286;
constexpr uint32_t OP_BCLR = 0x4c000020;
constexpr uint32_t OP_BCCTR = 0x4c000420;
constexpr uint32_t OP_MULLW = 0x7c0001d6;
constexpr uint32_t OP_MULLD = 0x7c0001d2;
constexpr uint32_t OP_SUBF = 0x7c000050;
constexpr uint32_t OP_MFFS = 0xfc00048e;
constexpr uint32_t OP_MTFSF = 0xfc00058e;
constexpr uint32_t OP_MTFSFI = 0xfc00010c;
constexpr uint32_t OP_MTMSRD = 0x7c000164;
constexpr uint32_t OP_MTMSR = 0x7c000124;
constexpr uint32_t OP_MFMSR = 0x7c0000a6;
constexpr uint32_t OP_MCRF = 0x4c000000;
constexpr uint32_t OP_MFCR = 0x7c000026;
constexpr uint32_t OP_MTCRF = 0x7c000120;
constexpr uint32_t OP_MCRFS = 0xfc000080;
constexpr uint32_t OP_TRAP = 0x7fe00008;  // tw 31,0,0

// Field packers; each keeps the low five bits of a register number.
constexpr uint32_t encdab(uint32_t op, uint32_t d, uint32_t a, uint32_t b) {
  // Target in the D field (bits 21-25), then A (16-20) and B (11-15). Only the low five bits of
  // each number land in its field, so register numbers lose any base offset above bit 4.
  return op | (d & 31) << 21 | (a & 31) << 16 | (b & 31) << 11;
}
// Like encdab with a 16-bit immediate in place of B; the immediate is cut to its low 16 bits.
constexpr uint32_t encdai(uint32_t op, uint32_t d, uint32_t a, uint32_t simm) {
  return op | (d & 31) << 21 | (a & 31) << 16 | (simm & 0xffff);
}
// Logical and shift ops put the source in bits 21-25 and the result in 16-20, so this takes the
// result (a) first and swaps them into place.
constexpr uint32_t encsab(uint32_t op, uint32_t a, uint32_t s, uint32_t b) {
  return op | (s & 31) << 21 | (a & 31) << 16 | (b & 31) << 11;
}
constexpr uint32_t encsai(uint32_t op, uint32_t a, uint32_t s, uint32_t uimm) {
  return op | (s & 31) << 21 | (a & 31) << 16 | (uimm & 0xffff);
}
// Rotate form: sh at 11, mb at 6, me at 1, five bits each. The 64-bit rotates add their sixth bits
// separately (0x20 and 2 below).
constexpr uint32_t encrot(uint32_t op, uint32_t a, uint32_t s, uint32_t sh, uint32_t mb, uint32_t me) {
  return op | (s & 31) << 21 | (a & 31) << 16 | (sh & 31) << 11 | (mb & 31) << 6 | (me & 31) << 1;
}
// li is a byte offset whose low two bits the mask drops, 26 bits in all (±32 MB); aa sets absolute
// addressing.
constexpr uint32_t encbr(uint32_t op, uint32_t li, uint32_t aa) { return op | (li & 0x03fffffc) | aa << 1; }
// bd is a 16-bit byte offset with the low two bits dropped (±32 KB).
constexpr uint32_t encbc(uint32_t op, uint32_t bo, uint32_t bi, uint32_t bd, uint32_t aa) {
  return op | (bo & 31) << 21 | (bi & 31) << 16 | (bd & 0xfffc) | aa << 1;
}
constexpr uint32_t encbcr(uint32_t op, uint32_t bo, uint32_t bi) { return op | (bo & 31) << 21 | (bi & 31) << 16; }

// fitsInt16 and fitsInt32 test signed ranges by round trip: fitsInt16(-32768) holds and
// fitsInt16(32768) does not. fitsUint32 holds for 0..0xffffffff and fails for every negative
// value.
bool fitsInt16(int64_t v) { return v == int64_t(int16_t(v)); }
bool fitsInt32(int64_t v) { return v == int64_t(int32_t(v)); }
bool fitsUint32(int64_t v) { return (uint64_t(v) >> 32) == 0; }
// Only CR0..CR7 name a single field; the whole CR (REG_CR) does not.
bool isCRField(const Addr& a) { return a.Type == obj::TYPE_REGISTER && a.Reg >= REG_CR0 && a.Reg <= REG_CR7; }
bool isGPR(int r) { return r >= REG_R0 && r <= REG_R31; }

// Loads and stores that write the effective address back to RA.
bool isUpdate(int as) {
  switch (as) {
    case MOVBU:
    case MOVBZU:
    case MOVHU:
    case MOVHZU:
    case MOVWU:
    case MOVWZU:
    case MOVDU:
    case FMOVDU:
    case FMOVSU:
      return true;
  }
  return false;
}

// The upper half that, with the sign-extended lower half added, rebuilds d.
uint32_t carryhigh16(int32_t d) { return uint32_t((d >> 16) + ((d & 0x8000) != 0 ? 1 : 0)) & 0xffff; }

// The first word of a 32-bit constant load into r.
uint32_t loadupper(uint32_t r, int64_t d) {
  // oris zero-extends, so 0x80001234 becomes oris 0x8000 then ori 0x1234 with no sign bits. A
  // negative value such as -2 uses addis 0xffff, which sign-extends to 0xffffffffffff0000, then
  // ori 0xfffe.
  if (fitsUint32(d)) return encsai(OP_ORIS, r, REG_R0, uint32_t(d >> 16));
  return encdai(OP_ADDIS, r, REG_R0, uint32_t(d >> 16));
}

// Returned by from3() when the instruction has no third operand, so callers always get a
// reference; it is a default-constructed Addr.
const Addr kNoOperand;

// Bundles the context and the instruction being encoded for the helpers asmout uses. Its checks
// only report; the caller encodes anyway.
struct Encoder {
  Link* ctxt;
  Prog* p;

  // Both go through aclass and so overwrite ctxt->Instoffset.
  int32_t regoff(const Addr& a) const { return ppc64::regoff(ctxt, &a); }
  int64_t vregoff(const Addr& a) const { return ppc64::vregoff(ctxt, &a); }
  const Addr& from3() const { return p->From3 ? *p->From3 : kNoOperand; }
  // Reads the class oplookSearch cached (class + 1) without reclassifying; valid only after the
  // lookup for this instruction.
  int cachedclass(const Addr& a) const { return a.Class - 1; }
  // r = Reg, else To.
  uint32_t regOrTo() const { return uint32_t(p->Reg != 0 ? p->Reg : p->To.Reg); }
  // The index register of (Rb+Ri): the operand's, else the middle register
  // the front end carries it in.
  uint32_t index(const Addr& a) const { return uint32_t(a.Index != 0 ? a.Index : p->Reg); }
  void diag(const char* msg) const { ctxt->Diag(msg, p); }

  // An offset that must fit 32 bits.
  int32_t off32(const Addr& a) const {
    // An offset beyond 32 bits is reported, then truncated.
    int64_t d = vregoff(a);
    if (!fitsInt32(d)) ctxt->Diag("offset %d out of range\n%v", d, p);
    return int32_t(d);
  }
  // The high half of an offset built as addis + a 16-bit signed displacement.
  uint32_t high16(int32_t v) const {
    // At 0x7fff8000 or above, the carried upper half reaches 0x8000, which addis reads as
    // negative: 0x7fff8000 gives 0x7fff + 1.
    if (v >= 0x7fff8000) ctxt->Diag("offset %d out of range\n%v", v, p);
    // The low half is added sign-extended, so bit 15 raises the upper half by one: 0x12348000
    // gives 0x1235, and 0x12350000 - 0x8000 = 0x12348000.
    return carryhigh16(v);
  }
  // ld, ldu, lwa, std and stdu keep their extended opcode in the low two bits
  // of the displacement.
  void checkDS(uint32_t op, int32_t v) const {
    // Those forms are the primary opcodes 58 and 62. A displacement not a multiple of 4 would
    // spill into the two extended-opcode bits and change which of them is encoded.
    uint32_t po = op >> 26;
    if ((po == 58 || po == 62) && (v & 3) != 0) ctxt->Diag("DS-form offset %d is not a multiple of 4\n%v", v, p);
  }
  // A 5-bit field (trap condition, FPSCR bit, branch options, rotate count)
  // from a constant.
  uint32_t field5(const Addr& a, const char* msg) const {
    // An out-of-range value is reported, then its low five bits are used, so 33 encodes as 1.
    int64_t d = vregoff(a);
    if (d < 0 || d > 31) ctxt->Diag(msg, d, p);
    return uint32_t(d) & 31;
  }
  // The update forms are invalid with RA = 0, and loads also with RA = RT:
  // the hardware may do anything with them.
  void checkUpdate(uint32_t ra, const Addr* loaded) const {
    // Only the opcodes isUpdate lists are checked. loaded is null for stores, which only have the
    // R0 rule.
    if (!isUpdate(p->As)) return;
    if ((ra & 31) == 0)
      diag("update form cannot use R0 as its address register\n%v");
    else if (loaded && isGPR(loaded->Reg) && (uint32_t(loaded->Reg) & 31) == (ra & 31))
      diag("update form cannot load its own address register\n%v");
  }
  // The wide-offset and symbol stores build their address in R31.
  void checkStoreTmp(const Addr& from) const {
    // R31 would be overwritten by the address before the store reads it.
    if (from.Type == obj::TYPE_REGISTER && from.Reg == RegTmp)
      diag("can't store R31 through an address built in R31\n%v");
  }
  // The byte-count string moves have no indexed form.
  void checkNoIndex(const Addr& a) const {
    // A Scale or a middle register counts as indexing too.
    if (a.Index != 0 || a.Scale != 0 || p->Reg != 0) diag("illegal indexed instruction\n%v");
  }
  int32_t brdisp() const {
    int32_t v = 0;
    // The target's Pc minus this instruction's, both set by size. With no Pcond (a symbol target)
    // it is 0, and the relocation carries the offset.
    if (p->Pcond) v = int32_t(uint32_t(uint64_t(p->Pcond->Pc) - uint64_t(p->Pc)));
    if (v & 3) {
      diag("odd branch target address\n%v");
      v &= ~3;
    }
    return v;
  }
  // One 8-byte relocation at ctxt->Pc covers both words; Add holds the two unrelocated words, o1
  // in the upper half.
  void addpairreloc(LSym* s, uint32_t o1, uint32_t o2) const {
    if (!s) return;  // only an illegal combination gets here without one
    obj::Reloc& r = ctxt->Cursym->AddReloc();
    r.Off = int32_t(ctxt->Pc);
    r.Siz = 8;
    r.Sym = s;
    r.Add = int64_t(uint64_t(o1) << 32 | o2);
    r.Type = obj::RELOC_ADDRESS_PAIR;
  }
};

}  // namespace

// Encodes p using row o. The row's type_ selects a case, which fills o1..o5 from the operands,
// aclass offsets and the op* words; only the first o->size / 4 are meaningful, and span9 copies
// exactly that many. Relocations go to ctxt->Cursym at ctxt->Pc, so both must be set for p first.
// Most errors are reported and encoding continues; a few table inconsistencies are fatal.
void asmout(Link* ctxt, Prog* p, const Optab* o, uint32_t out[5]) {
  const Encoder e{ctxt, p};
  const Addr& from = p->From;
  const Addr& to = p->To;
  // R0 stands as the zero base in D-forms, and R31 (RegTmp) receives built addresses and
  // constants, which is why several checks reject R31 as a user operand.
  const uint32_t R0 = REG_R0, RTMP = RegTmp;
  uint32_t o1 = 0, o2 = 0, o3 = 0, o4 = 0, o5 = 0;

  switch (o->type_) {
    default:
      ctxt->Diag("unknown type %d", o->type_);
      prasm(p);
      break;

    case 0:  // directives and the terminating row
      break;

    case 1:  // MOVD Rs, Rd
      // $v into R0 reaches this row because C_REG accepts C_ZCON. It is encoded as addi R0, 0, v,
      // and any nonzero v is reported.
      if (to.Reg == REG_R0 && from.Type == obj::TYPE_CONST) {
        int32_t v = e.regoff(from);
        if (v != 0) e.diag("literal operation on R0\n%v");
        o1 = encdai(OP_ADDI, R0, R0, uint32_t(v));
      } else {
        // or Rd, Rs, Rs copies Rs.
        o1 = encsab(OP_OR, to.Reg, from.Reg, from.Reg);
      }
      break;

    case 2:  // op Rb, [Ra,] Rd
      // With no middle register, regOrTo uses Rd as the first source, so ADD R3, R4 computes R4 =
      // R4 + R3.
      o1 = encdab(oprrr(ctxt, p->As), to.Reg, e.regOrTo(), from.Reg);
      break;

    case 3: {  // MOVD $c[(R)], Rd as one addi, addis or oris
      int64_t d = e.vregoff(from);
      int32_t v = int32_t(d);
      // Without a base register, the row's param supplies one: R1 for stack addresses, R2 for
      // SECON, R0 (read as zero by addi and addis) for plain constants.
      uint32_t r = uint32_t(from.Reg != 0 ? from.Reg : o->param);
      if (to.Reg == REG_R0 && (r != 0 || v != 0)) e.diag("literal operation on R0\n%v");
      uint32_t a = OP_ADDI;
      // A UCON value has a zero low half, so only its upper half is loaded: 0x50000 with no base
      // becomes oris Rd, 5, while -0x10000 fails fitsUint32 and becomes addis Rd, 0xffff, which
      // sign-extends.
      if (o->a1 == C_UCON) {
        if ((d & 0xffff) != 0) base::Fatalf("invalid handling of %v", p);
        v >>= 16;
        if (r == REG_R0 && fitsUint32(d)) {
          o1 = encsai(OP_ORIS, to.Reg, R0, uint32_t(v));
          break;
        }
        a = OP_ADDIS;
      } else if (!fitsInt16(d)) {
        base::Fatalf("invalid handling of %v", p);
      }
      o1 = encdai(a, to.Reg, r, uint32_t(v));
      break;
    }

    case 4: {  // op $s16, [Ra,] Rd
      // A value the row let through that exceeds signed 16 bits is fatal, not silently truncated.
      int32_t v = e.regoff(from);
      if (to.Reg == REG_R0) e.diag("literal operation on R0\n%v");
      if (!fitsInt16(v)) base::Fatalf("mishandled instruction %v", p);
      o1 = encdai(opirr(ctxt, p->As), to.Reg, e.regOrTo(), uint32_t(v));
      break;
    }

    // Only the sc word; case 77 handles a number.
    case 5:  // SYSCALL
      o1 = oprrr(ctxt, p->As);
      break;

    case 6:  // logical op Rb, [Rs,] Ra
      o1 = encsab(oprrr(ctxt, p->As), to.Reg, e.regOrTo(), from.Reg);
      break;

    case 7: {  // store with a 16-bit displacement, or indexed
      // Stores name their base in To; with none, param supplies R0, R1 or R2 according to the
      // row's class.
      uint32_t r = uint32_t(to.Reg != 0 ? to.Reg : o->param);
      int32_t v = e.regoff(to);
      uint32_t x = e.index(to);
      // A memory operand with an index register uses the X-form, which has no displacement, so an
      // offset with an index is reported.
      if (to.Type == obj::TYPE_MEMORY && x != 0) {
        if (v != 0) e.diag("illegal indexed instruction\n%v");
        e.checkUpdate(x, nullptr);
        // RA takes the index and RB the base, so the update check applies to the index.
        o1 = encdab(opstorex(ctxt, p->As), from.Reg, x, r);
      } else {
        if (!fitsInt16(v)) base::Fatalf("mishandled instruction %v", p);
        uint32_t op = opstore(ctxt, p->As);
        e.checkDS(op, v);
        e.checkUpdate(r, nullptr);
        o1 = encdai(op, from.Reg, r, uint32_t(v));
      }
      break;
    }

    case 8:    // load with a 16-bit displacement, or indexed
    case 9: {  // the same, then sign-extend the byte
      uint32_t r = uint32_t(from.Reg != 0 ? from.Reg : o->param);
      int32_t v = e.regoff(from);
      uint32_t x = e.index(from);
      if (from.Type == obj::TYPE_MEMORY && x != 0) {
        if (v != 0) e.diag("illegal indexed instruction\n%v");
        e.checkUpdate(x, &to);
        o1 = encdab(oploadx(ctxt, p->As), to.Reg, x, r);
      } else {
        // For type 9 (MOVB), the load is the zero-extending one and o2 sign-extends the result,
        // giving the row its 8 bytes.
        if (o->type_ == 8 && !fitsInt16(v)) base::Fatalf("mishandled instruction %v", p);
        uint32_t op = opload(ctxt, p->As);
        e.checkDS(op, v);
        e.checkUpdate(r, &to);
        o1 = encdai(op, to.Reg, r, uint32_t(v));
      }
      if (o->type_ == 9) o2 = encsab(OP_EXTSB, to.Reg, to.Reg, 0);
      break;
    }

    case 10:  // SUB Rb, [Ra,] Rd: Rd = Ra - Rb
      // subf computes RB - RA, so passing Rb as RA and Ra as RB gives Ra - Rb: SUB R3, R4, R5 sets
      // R5 = R4 - R3.
      o1 = encdab(oprrr(ctxt, p->As), to.Reg, from.Reg, e.regOrTo());
      break;

    case 11: {  // b / bl to a label or symbol
      int32_t v = e.brdisp();
      // Only a branch to a Prog is range-checked; a symbol's displacement is resolved through the
      // relocation.
      if (p->Pcond && (v < -(1 << 25) || v >= (1 << 25))) e.diag("branch too far\n%v");
      o1 = encbr(opirr(ctxt, p->As), uint32_t(v), 0);
      if (to.Sym) {
        // The addend is the displacement plus the operand offset. With no Pcond the displacement
        // is 0, so CALL sym+8(SB) gets addend 8.
        int32_t add = int32_t(uint32_t(v) + uint32_t(to.Offset));
        if (add & 3) {
          e.diag("odd branch target address\n%v");
          add &= ~3;
        }
        obj::Reloc& rel = ctxt->Cursym->AddReloc();
        rel.Off = int32_t(ctxt->Pc);
        rel.Siz = 4;
        rel.Sym = to.Sym;
        rel.Add = add;
        rel.Type = obj::RELOC_BRANCH26;
      }
      break;
    }

    case 12:  // MOVB, MOVW Rs, Rd: sign-extend
      if (to.Reg == REG_R0 && from.Type == obj::TYPE_CONST) {
        int32_t v = e.regoff(from);
        if (v != 0) e.diag("literal operation on R0\n%v");
        o1 = encdai(OP_ADDI, R0, R0, uint32_t(v));
      } else if (p->As == MOVW) {
        // MOVW sign-extends the low word; the MOVB row reaches the else branch and sign-extends
        // the low byte.
        o1 = encsab(OP_EXTSW, to.Reg, from.Reg, 0);
      } else {
        o1 = encsab(OP_EXTSB, to.Reg, from.Reg, 0);
      }
      break;

    case 13:  // MOVBZ, MOVH, MOVHZ, MOVWZ Rs, Rd
      switch (p->As) {
        // rlwinm with no rotation and mask 24..31 keeps the low byte and clears the rest; 16..31
        // keeps the low halfword.
        case MOVBZ: o1 = encrot(OP_RLWINM, to.Reg, from.Reg, 0, 24, 31); break;
        case MOVH: o1 = encsab(OP_EXTSH, to.Reg, from.Reg, 0); break;
        case MOVHZ: o1 = encrot(OP_RLWINM, to.Reg, from.Reg, 0, 16, 31); break;
        // rldic with MB = 32 clears the upper 32 bits; MB's sixth bit goes to 0x20.
        case MOVWZ: o1 = encrot(OP_RLDIC, to.Reg, from.Reg, 0, 0, 0) | 0x20; break;  // MB = 32
        default: e.diag("internal: bad mov[bhw]z\n%v"); break;
      }
      break;

    case 14: {  // RLDCL/RLDCR Rb, Rs, $mask, Ra
      // The mask comes from From3 and must be a single run. RLDCL needs it to end at bit 63 and
      // encodes its start as mb; RLDCR needs it to start at bit 0 and encodes its end. RLDCL with
      // 0xFFFFFFFF has run {32, 63}, so mb 32 is written as 0 at bit 6 plus 0x20.
      int64_t d = e.vregoff(e.from3());
      uint8_t m[2] = {0, 0};
      maskgen64(ctxt, p, m, uint64_t(d));
      uint32_t a = 0;
      switch (p->As) {
        case RLDCL:
        case RLDCLCC:
          a = m[0];
          if (m[1] != 63) ctxt->Diag("invalid mask for rotate: %x (end != bit 63)\n%v", uint64_t(d), p);
          break;
        case RLDCR:
        case RLDCRCC:
          a = m[1];
          if (m[0] != 0) ctxt->Diag("invalid mask for rotate: %x (start != 0)\n%v", uint64_t(d), p);
          break;
        default:
          e.diag("unexpected op in rldc case\n%v");
          break;
      }
      o1 = encsab(oprrr(ctxt, p->As), to.Reg, e.regOrTo(), from.Reg) | (a & 31) << 6;
      if (a & 32) o1 |= 0x20;
      break;
    }

    case 15: {  // branch through a register: mtlr, then bclr
      bool link = p->As == CALL || p->As == BCL;
      // BC and BCL take BO from To's offset; JMP and CALL use 20, branch always.
      uint32_t v = p->As == BC || p->As == BCL ? uint32_t(e.regoff(to)) & 31 : 20;
      // The 8 << 16 names LR in the SPR field, making this the mtlr. e.index(to) then supplies the
      // bclr's BI.
      o1 = encdab(OP_MTSPR, to.Reg, 0, 0) | 8 << 16;
      o2 = OP_BCLR | (link ? 1 : 0);
      o2 = encbcr(o2, v, e.index(to));
      break;
    }

    case 16:    // conditional branch, 16-bit displacement
    case 17: {
      // A constant From supplies BO. A CR field From leaves BO 0 and ORs four times its field
      // number into BI, so BEQ CR2, label ORs 8 into BI.
      uint32_t a = from.Type == obj::TYPE_CONST ? e.field5(from, "branch condition %d out of range\n%v") : 0;
      uint32_t bi = uint32_t(p->Reg);
      // A condition-register field operand selects the field the named
      // condition tests.
      if (from.Type == obj::TYPE_REGISTER) {
        if (isCRField(from))
          bi = (bi & 31) | uint32_t(from.Reg - REG_CR0) * 4;
        else
          e.diag("illegal CR field number\n%v");
      }
      int32_t v = e.brdisp();
      // ±32 KB. size lengthens far branches before encoding, so this fires only for a branch
      // lengthening did not rewrite.
      if (v < -(1 << 15) || v >= (1 << 15)) e.diag("branch too far\n%v");
      o1 = encbc(opirr(ctxt, p->As), a, bi, uint32_t(v), 0);
      break;
    }

    case 18: {  // branch to LR or CTR
      // BC and BCL take BO from From; the others branch always (20).
      uint32_t v = p->As == BC || p->As == BCL ? e.field5(from, "branch condition %d out of range\n%v") : 20;
      uint32_t r = uint32_t(p->Reg);
      // The cached target class picks bcctr or bclr. Any other class is a table error and gets BO
      // 0.
      switch (e.cachedclass(to)) {
        case C_CTR: o1 = OP_BCCTR; break;
        case C_LR: o1 = OP_BCLR; break;
        default:
          ctxt->Diag("bad optab entry (18): %d\n%v", to.Class, p);
          v = 0;
          break;
      }
      // The link bit makes CALL and BCL set LR to the return address.
      if (p->As == CALL || p->As == BCL) o1 |= 1;
      o1 = encbcr(o1, v, r);
      break;
    }

    case 19: {  // 32-bit constant or symbol address into Rd
      // A plain constant is built by loadupper and ori, so it must fit 32 bits, signed or
      // unsigned.
      if (!from.Sym) {
        int64_t d = e.vregoff(from);
        o1 = loadupper(to.Reg, d);
        o2 = encsai(OP_ORI, to.Reg, to.Reg, uint32_t(d));
      } else {
        // A symbol's address goes through R31: addis with the carried high half, then addi into
        // Rd. The paired relocation covers both words.
        int32_t v = e.off32(from);
        o1 = encdai(OP_ADDIS, RTMP, R0, e.high16(v));
        o2 = encdai(OP_ADDI, to.Reg, RTMP, uint32_t(v));
        e.addpairreloc(from.Sym, o1, o2);
      }
      break;
    }

    case 20: {  // ADD $c<<16, [Ra,] Rd: addis
      int64_t d = e.vregoff(from);
      if (p->As == ADD && to.Reg == REG_R0) e.diag("literal operation on R0\n%v");
      // addis sign-extends: a value above 0x7fffffff would be subtracted.
      if (!fitsInt32(d)) ctxt->Diag("constant %d out of range\n%v", d, p);
      // opirr with As + LAST gives the upper-half word (addis for ADD). The immediate is bits
      // 16-31 of the constant, whose low half the UCON rows guarantee is zero.
      o1 = encdai(opirr(ctxt, p->As + LAST), to.Reg, e.regOrTo(), uint32_t(d) >> 16);
      break;
    }

    case 22:    // op $c32, [Ra,] Rd through R31
    case 23: {  // the logical ops
      // R31 holds the constant, so naming it as Rd or as the middle register is reported.
      if (to.Reg == RegTmp || p->Reg == RegTmp) e.diag("cant synthesize large constant\n%v");
      int64_t d = e.vregoff(from);
      // Three words: the constant into R31 (upper half, then ori), then the register form with R31
      // as a source. Type 22 uses the arithmetic field order, type 23 the logical one.
      o1 = loadupper(RTMP, d);
      o2 = encsai(OP_ORI, RTMP, RTMP, uint32_t(d));
      if (o->type_ == 22)
        o3 = encdab(oprrr(ctxt, p->As), to.Reg, RTMP, e.regOrTo());
      else
        o3 = encsab(oprrr(ctxt, p->As), to.Reg, RTMP, e.regOrTo());
      if (from.Sym) e.diag("%v is not supported");
      break;
    }

    case 25: {  // SLD/SRD $sh, [Rs,] Ra
      int32_t v = e.regoff(from);
      // The fields hold 0 to 63; a larger count is encoded as 63.
      if (v > 63) ctxt->Diag("shift count %d out of range\n%v", v, p);
      // A negative count is clamped to 0 without a report.
      v = std::clamp(v, 0, 63);
      uint32_t a = 0;
      switch (p->As) {
        case SLD:
        case SLDCC:
          // SLD n is rldicr with shift n and end 63 - n; SRD n is rldicl with shift 64 - n and
          // start n. SLD $3 gives sh 3, me 60; SRD $3 gives sh 61, mb 3.
          a = uint32_t(63 - v);
          o1 = OP_RLDICR;
          break;
        case SRD:
        case SRDCC:
          a = uint32_t(v);
          v = 64 - v;
          o1 = OP_RLDICL;
          break;
        default:
          e.diag("unexpected op in sldi case\n%v");
          break;
      }
      o1 = encdab(o1, e.regOrTo(), to.Reg, uint32_t(v) & 31) | (a & 31) << 6;
      // Sixth bits: sh's goes to bit 1 and the mask's to 0x20. SRD $0 gives a shift of 64, whose
      // six low bits are 0.
      if (v & 32) o1 |= 2;
      if (a & 32) o1 |= 0x20;
      // The CC forms set the record bit.
      if (p->As == SLDCC || p->As == SRDCC) o1 |= 1;
      break;
    }

    case 26: {  // MOVD $c32(R), Rd through R31
      if (to.Reg == RegTmp) e.diag("can't synthesize large constant\n%v");
      int32_t v = e.regoff(from);
      uint32_t r = uint32_t(from.Reg != 0 ? from.Reg : o->param);
      // Base plus a 32-bit offset: addis R31, base, high, then addi Rd, R31, low. 0x12348000(R1)
      // gives addis R31, R1, 0x1235, then addi with -0x8000.
      o1 = encdai(OP_ADDIS, RTMP, r, e.high16(v));
      o2 = encdai(OP_ADDI, to.Reg, RTMP, uint32_t(v));
      break;
    }

    case 27:  // SUBC Rs, $s16, Rd: subfic
      // subfic: Rd = immediate - Rs, with the immediate taken from From3 and cut to 16 bits.
      o1 = encdai(opirr(ctxt, p->As), to.Reg, from.Reg, uint32_t(e.regoff(e.from3())));
      break;

    case 28: {  // SUBC Rs, $c32, Rd through R31
      if (to.Reg == RegTmp || from.Reg == RegTmp) e.diag("can't synthesize large constant\n%v");
      int64_t d = e.vregoff(e.from3());
      // 0x80000000 takes oris, so R31 stays positive. -5 takes addis 0xffff, so R31 becomes
      // 0xffffffffffff0000 and ori 0xfffb completes -5.
      uint32_t v = uint32_t(d);
      // addis would sign-extend a value above 0x7fffffff; oris does not.
      o1 = d > 0x7fffffff ? encsai(OP_ORIS, RTMP, R0, v >> 16) : encdai(OP_ADDIS, RTMP, R0, v >> 16);
      o2 = encsai(OP_ORI, RTMP, RTMP, v);
      // RA is Rs and RB the constant, so Rd = constant - Rs.
      o3 = encdab(oprrr(ctxt, p->As), to.Reg, from.Reg, RTMP);
      if (from.Sym) e.diag("%v is not supported");
      break;
    }

    case 29:    // RLDC, RLDCL, RLDCR $sh, Rs, $mask, Ra
    case 30: {  // RLDMI
      int32_t v = e.regoff(from);
      // sh holds six bits; a larger count is reported and encodes its low six.
      // An instruction without a row of its own (Optab 0) has been reported
      // as an illegal combination already and only borrows this row.
      if (p->Optab != 0 && (v < 0 || v > 63)) ctxt->Diag("shift count %d out of range\n%v", v, p);
      int64_t d = e.vregoff(e.from3());
      uint8_t m[2] = {0, 0};
      maskgen64(ctxt, p, m, uint64_t(d));
      // mb is the mask's start by default; RLDCR encodes its end instead.
      uint32_t a = m[0];
      bool bad = false;
      if (o->type_ == 30) {
        bad = m[1] != 63 - v;
      } else {
        switch (p->As) {
          case RLDC:
          case RLDCCC: bad = m[1] != 63 - v; break;
          case RLDCL:
          case RLDCLCC: bad = m[1] != 63; break;
          case RLDCR:
          case RLDCRCC:
            a = m[1];
            bad = m[0] != 0;
            break;
          default:
            e.diag("unexpected op in rldic case\n%v");
            a = 0;
            break;
        }
      }
      if (bad) ctxt->Diag("invalid mask for shift: %x (shift %d)\n%v", uint64_t(d), v, p);
      // p->Reg is the source (bits 21-25) and To the result (16-20).
      o1 = encdab(opirr(ctxt, p->As), uint32_t(p->Reg), to.Reg, uint32_t(v) & 31) | (a & 31) << 6;
      if (v & 32) o1 |= 2;
      if (a & 32) o1 |= 0x20;
      break;
    }

    case 31: {  // DWORD
      uint64_t d = uint64_t(e.vregoff(from));
      // span9 stores each word in the target's byte order. On a little-endian target, putting the
      // low half first keeps the 8 bytes in memory order.
      if (ctxt->Arch->ByteOrder.big) {
        o1 = uint32_t(d >> 32);
        o2 = uint32_t(d);
      } else {
        o1 = uint32_t(d);
        o2 = uint32_t(d >> 32);
      }
      if (from.Sym) {
        obj::Reloc& rel = ctxt->Cursym->AddReloc();
        rel.Off = int32_t(ctxt->Pc);
        rel.Siz = 8;
        rel.Sym = from.Sym;
        rel.Add = from.Offset;
        rel.Type = obj::RELOC_ADDRESS;
        // With a symbol, the relocation supplies the whole value, so both words are zero.
        o1 = o2 = 0;
      }
      break;
    }

    case 32:  // FMUL Fc, [Fa,] Fd
      // FMUL's multiplier goes in the C field (bits 6-10): A is Fa or Fd, and B is 0.
      o1 = encdab(oprrr(ctxt, p->As), to.Reg, e.regOrTo(), 0) | (uint32_t(from.Reg) & 31) << 6;
      break;

    case 33: {  // FABS [Fb,] Fd
      // The one-operand form (From of class C_NONE) works on Fd in place.
      uint32_t r = uint32_t(e.cachedclass(from) == C_NONE ? to.Reg : from.Reg);
      o1 = encdab(oprrr(ctxt, p->As), to.Reg, 0, r);
      break;
    }

    case 34:  // FMADD Fa, Fb, Fc, Fd
      // From is A, the middle register is B, From3 goes in C at bits 6-10.
      o1 = encdab(oprrr(ctxt, p->As), to.Reg, from.Reg, uint32_t(p->Reg)) |
           (uint32_t(e.from3().Reg) & 31) << 6;
      break;

    case 35: {  // store with a 32-bit displacement through R31
      e.checkStoreTmp(from);
      int32_t v = e.off32(to);
      uint32_t r = uint32_t(to.Reg != 0 ? to.Reg : o->param);
      // addis R31, base, high, then the store at low(R31); R31 is clobbered.
      o1 = encdai(OP_ADDIS, RTMP, r, e.high16(v));
      uint32_t op = opstore(ctxt, p->As);
      e.checkDS(op, v);
      o2 = encdai(op, from.Reg, RTMP, uint32_t(v));
      break;
    }

    case 36:    // load with a 32-bit displacement through R31
    case 37: {  // the same, then sign-extend the byte
      int32_t v = e.off32(from);
      uint32_t r = uint32_t(from.Reg != 0 ? from.Reg : o->param);
      o1 = encdai(OP_ADDIS, RTMP, r, e.high16(v));
      uint32_t op = opload(ctxt, p->As);
      e.checkDS(op, v);
      o2 = encdai(op, to.Reg, RTMP, uint32_t(v));
      // The byte row (type 37) adds extsb as a third word, making 12 bytes.
      if (o->type_ == 37) o3 = encsab(OP_EXTSB, to.Reg, to.Reg, 0);
      break;
    }

    case 40:  // WORD
      // Only a constant fits: a symbol's address would need a relocation.
      if (from.Sym && from.Sym->Type != obj::SCONST) e.diag("%v is not supported");
      // Only the low 32 bits of the value are kept.
      o1 = uint32_t(e.regoff(from));
      break;

    case 41:    // STSW Rs, $n, (Ra): stswi
    case 42: {  // LSW (Ra), $n, Rd: lswi
      // The index check applies to the memory side: To for STSW, From for LSW.
      e.checkNoIndex(o->type_ == 41 ? to : from);
      int32_t n = e.regoff(e.from3());
      // The count field holds 0 to 31, 0 standing for 32.
      if (n < 0 || n > 32) ctxt->Diag("byte count %d out of range\n%v", n, p);
      uint32_t op = opirr(ctxt, p->As);
      // STSW puts Rs in D and the base in A; LSW puts Rd in D and the base in A. A count of 32 is
      // written as 0 by the mask.
      o1 = (o->type_ == 41 ? encdab(op, from.Reg, to.Reg, 0) : encdab(op, to.Reg, from.Reg, 0)) |
           (uint32_t(n) & 31) << 11;
      break;
    }

    case 43:  // DCBF (Rb[+Ra])
      // DCBF has no target: D is 0, A the index (or middle register) and B the base.
      o1 = encdab(oprrr(ctxt, p->As), 0, e.index(from), from.Reg);
      break;

    case 44:  // indexed store
      // The index comes from the operand or the middle register. The update check is against RA,
      // which is the index here.
      e.checkUpdate(e.index(to), nullptr);
      o1 = encdab(opstorex(ctxt, p->As), from.Reg, e.index(to), to.Reg);
      break;

    case 45:  // indexed load
      e.checkUpdate(e.index(from), &to);
      o1 = encdab(oploadx(ctxt, p->As), to.Reg, e.index(from), from.Reg);
      break;

    case 46:  // no operands
      o1 = oprrr(ctxt, p->As);
      break;

    case 47:    // ADDME, NEG [Ra,] Rd
    case 48: {  // EXTSB, CNTLZW [Rs,] Ra
      // The one-operand form uses Rd as the source too, so NEG R3 negates in place.
      uint32_t r = uint32_t(from.Reg != 0 ? from.Reg : to.Reg);
      if (o->type_ == 47)
        o1 = encdab(oprrr(ctxt, p->As), to.Reg, r, 0);
      else
        o1 = encsab(oprrr(ctxt, p->As), to.Reg, r, 0);
      break;
    }

    // The register form puts From in B. The $L form reads its register from To and puts the
    // constant's low bit at bit 21.
    case 49:  // TLBIE Rb, or $L, Rb
      if (from.Type == obj::TYPE_REGISTER)
        o1 = encdab(oprrr(ctxt, p->As), 0, 0, from.Reg);
      else
        o1 = encdab(oprrr(ctxt, p->As), 0, 0, to.Reg) | (uint32_t(e.regoff(from)) & 1) << 21;
      break;

    case 50:    // REM Rb, [Ra,] Rd: Rd = Ra - (Ra / Rb) * Rb through R31
    case 51: {  // REMD
      uint32_t r = e.regOrTo();
      uint32_t w = oprrr(ctxt, p->As);
      // The division is emitted with these bits cleared, so flags and overflow come from the final
      // subtraction alone.
      uint32_t t = w & 0x401;  // the variant's OE and Rc act on the subtraction
      // REM R3, R4, R5 gives R31 = R4 / R3, R31 = R31 * R3, R5 = R4 - R31.
      o1 = encdab(w & ~t, RTMP, r, from.Reg);
      o2 = encdab(o->type_ == 50 ? OP_MULLW : OP_MULLD, RTMP, RTMP, from.Reg);
      o3 = encdab(OP_SUBF | t, to.Reg, RTMP, r);
      // The unsigned variants clear R31's upper word between the multiply and the subtract, moving
      // the subtract to o4; their rows are 16 bytes.
      if (p->As == REMU || p->As == REMUCC || p->As == REMUV || p->As == REMUVCC) {
        o4 = o3;
        o3 = encrot(OP_RLDIC, RTMP, RTMP, 0, 0, 0) | 0x20;  // clear the upper word
      }
      break;
    }

    case 52:  // MTFSB0 $bit
      // The bit number, 0..31, goes in the D field.
      o1 = encdab(oprrr(ctxt, p->As), e.field5(from, "FPSCR bit %d out of range\n%v"), 0, 0);
      break;

    case 53:  // MOVFL FPSCR, Fd
      // mffs copies FPSCR into Fd.
      o1 = encdab(OP_MFFS, to.Reg, 0, 0);
      break;

    case 54:  // MSR moves
      // From a general register: mtmsrd for MOVD, mtmsr otherwise. The remaining rows read MSR
      // into Rd.
      if (e.cachedclass(from) == C_REG)
        o1 = encdab(p->As == MOVD ? OP_MTMSRD : OP_MTMSR, from.Reg, 0, 0);
      else
        o1 = encdab(OP_MFMSR, to.Reg, 0, 0);
      break;

    case 55:  // SLBMFEE, SLBMTE Rb, Rd
      o1 = encdab(oprrr(ctxt, p->As), to.Reg, 0, from.Reg);
      break;

    case 56: {  // SRAW, SRAD $sh, [Rs,] Ra
      int32_t v = e.regoff(from);
      // srawi takes 0..31; sradi takes 0..63, with its sixth bit at bit 1.
      bool dw = p->As == SRAD || p->As == SRADCC;
      if (v < 0 || v > (dw ? 63 : 31)) ctxt->Diag("shift count %d out of range\n%v", v, p);
      o1 = encdab(opirr(ctxt, p->As), e.regOrTo(), to.Reg, uint32_t(v) & 31);
      if (dw && (v & 32)) o1 |= 2;
      break;
    }

    case 57: {  // SLW, SRW $sh, [Rs,] Ra as rlwinm
      int32_t v = e.regoff(from);
      // A negative count becomes 0 without a report.
      if (v < 0) v = 0;
      // rlwinm cannot clear the whole word.
      if (v > 31) ctxt->Diag("shift count %d out of range\n%v", v, p);
      uint32_t r = e.regOrTo();
      uint8_t mb, me;
      // SRW n rotates left by 32 - n and keeps bits n..31; SLW n rotates by n and keeps bits
      // 0..31-n. SRW $8 gives sh 24, mb 8, me 31; SLW $8 gives sh 8, mb 0, me 23. SRW $0 rotates
      // by 32, which the 5-bit field holds as 0.
      if (p->As == SRW || p->As == SRWCC) {
        mb = uint8_t(v);
        me = 31;
        v = 32 - v;
      } else {
        mb = 0;
        me = uint8_t(31 - v);
      }
      o1 = encrot(OP_RLWINM, to.Reg, r, uint32_t(v), mb, me);
      if (p->As == SLWCC || p->As == SRWCC) o1 |= 1;
      break;
    }

    case 58:  // ANDCC, OR, XOR $u16, [Rs,] Ra
      // These ops zero-extend their immediate; only its low 16 bits are kept.
      o1 = encsai(opirr(ctxt, p->As), to.Reg, e.regOrTo(), uint32_t(e.regoff(from)));
      break;

    case 59: {  // the same with the upper half: andis., oris, xoris
      int64_t d = e.vregoff(from);
      // These zero-extend their immediate: a negative value would lose its
      // upper word.
      if (d < 0) ctxt->Diag("constant %d out of range\n%v", d, p);
      // The upper-half word comes through As + LAST, and the immediate is bits 16-31: 0x50000
      // encodes 5.
      o1 = encsai(opirr(ctxt, p->As + LAST), to.Reg, e.regOrTo(), uint32_t(d) >> 16);
      break;
    }

    case 60:  // TW $cond, Ra, Rb
      // The TO field comes from the constant, Ra from the middle register and Rb from To.
      o1 = encdab(oprrr(ctxt, p->As), e.field5(from, "trap condition %d out of range\n%v"), uint32_t(p->Reg), to.Reg);
      break;

    case 61:  // TW $cond, Ra, $s16
      // The signed immediate comes from To, cut to its low 16 bits.
      o1 = encdai(opirr(ctxt, p->As), e.field5(from, "trap condition %d out of range\n%v"), uint32_t(p->Reg),
                  uint32_t(e.regoff(to)));
      break;

    case 62:    // RLWMI, RLWNM $sh, Rs, $mask, Ra
    case 63: {  // RLWNM Rb, Rs, $mask, Ra
      // $0 classes as R0 and takes the register rows; it is still a
      // constant shift.
      bool byReg = o->type_ == 63 && from.Type == obj::TYPE_REGISTER;
      // A register shift is used only for type 63 with a register From. A $0 in the same rows goes
      // through field5 and encodes 0.
      uint32_t sh = byReg ? uint32_t(from.Reg) : e.field5(from, "shift count %d out of range\n%v");
      uint8_t m[2] = {0, 0};
      // The 32-bit mask comes from From3; a wrapped mask is allowed here, unlike in the 64-bit
      // rotates.
      maskgen(ctxt, p, m, uint32_t(e.regoff(e.from3())));
      // rlwimi has no register-shift form: its word would read the register
      // number as a constant shift.
      if (byReg && (p->As == RLWMI || p->As == RLWMICC)) e.diag("rotate and insert needs a constant shift\n%v");
      uint32_t op = byReg ? oprrr(ctxt, p->As) : opirr(ctxt, p->As);
      // p->Reg is the source (bits 21-25), To the result, followed by sh, mb and me.
      o1 = encdab(op, uint32_t(p->Reg), to.Reg, sh) | (m[0] & 31u) << 6 | (m[1] & 31u) << 1;
      break;
    }

    case 64: {  // MOVFL Fb, [$mask,] FPSCR
      const Addr& f3 = e.from3();
      // Without a mask, all eight FPSCR fields are written (0xff).
      uint32_t flm = f3.Type != obj::TYPE_EMPTY ? uint32_t(e.regoff(f3)) & 0xff : 0xff;
      o1 = OP_MTFSF | flm << 17 | (uint32_t(from.Reg) & 31) << 11;
      break;
    }

    case 65:  // MOVFL $imm, FPSCR
      // The destination names no field, and mtfsfi writes exactly one.
      e.diag("must specify FPSCR(n)\n%v");
      // The immediate's low five bits are still placed at bit 12 after the report.
      o1 = OP_MTFSFI | (uint32_t(e.regoff(from)) & 31) << 12;
      break;

    case 66: {  // moves to and from special and device control registers
      uint32_t r, s, op;
      // The general-register side decides the direction: a GPR source is a move into the special
      // register, otherwise a move out of it. Numbers from REG_DCR0 up use the device-control
      // words.
      if (from.Reg >= REG_R0 && from.Reg <= REG_R31) {
        r = uint32_t(from.Reg);
        s = uint32_t(to.Reg);
        op = to.Reg >= REG_DCR0 && to.Reg < REG_END ? OP_MTDCR : OP_MTSPR;
      } else {
        r = uint32_t(to.Reg);
        s = uint32_t(from.Reg);
        op = from.Reg >= REG_DCR0 && from.Reg < REG_END ? OP_MFDCR : OP_MFSPR;
      }
      // The number is split: its low five bits go to bits 16-20 and the next five to 11-15, the
      // swapped halves of the 10-bit field.
      o1 = encdab(op, r, 0, 0) | (s & 31) << 16 | ((s >> 5) & 31) << 11;
      break;
    }

    case 67:  // MOVFL CRs, CRd: mcrf
      if (!isCRField(from) || !isCRField(to)) e.diag("illegal CR field number\n%v");
      // Each field number is shifted left two bits into the top three bits of the D and A fields.
      o1 = encdab(OP_MCRF, (uint32_t(to.Reg) & 7) << 2, (uint32_t(from.Reg) & 7) << 2, 0);
      break;

    case 68:  // MOVW CR[n], Rd: mfcr, mfocrf
      o1 = encdab(OP_MFCR, to.Reg, 0, 0);
      // With a single CR field, bit 20 selects the one-field move (mfocrf), and FXM gets only that
      // field's bit: a register whose low three bits are 0 sets 0x80, and 7 sets 0x01.
      if (isCRField(from)) o1 |= 1 << 20 | (1u << (7 - (from.Reg & 7))) << 12;
      break;

    case 69: {  // MOVFL Rs, [$mask,] CR[n]: mtcrf
      const Addr& f3 = e.from3();
      uint32_t fxm;
      // An explicit mask cannot be combined with a single-field destination; the whole CR writes
      // all fields (0xff).
      if (f3.Type != obj::TYPE_EMPTY) {
        if (to.Reg >= REG_CR0 && to.Reg <= REG_CR7) e.diag("can't use both mask and CR(n)\n%v");
        fxm = uint32_t(e.regoff(f3)) & 0xff;
      } else if (to.Reg == REG_CR) {
        fxm = 0xff;
      } else {
        // A register whose low three bits are n sets FXM bit 1 << (7 - n), so n = 2 gives 0x20.
        fxm = 1u << (7 - (to.Reg & 7));
      }
      o1 = encdab(OP_MTCRF, from.Reg, 0, 0) | fxm << 12;
      break;
    }

    case 70:    // CMP Ra, [CRn,] Rb
    case 71: {  // CMP Ra, [CRn,] $s16
      // The CR field comes from the middle register's low three bits, moved into BF (bits 23-25);
      // without one, CR0.
      uint32_t f = p->Reg != 0 ? (uint32_t(p->Reg) & 7) << 2 : 0;
      if (o->type_ == 70)
        o1 = encdab(oprrr(ctxt, p->As), f, from.Reg, to.Reg);
      else
        o1 = encdab(opirr(ctxt, p->As), f, from.Reg, 0) | (uint32_t(e.regoff(to)) & 0xffff);
      break;
    }

    case 73:  // MOVFL FPSCR, CRd: mcrfs
      if (from.Type != obj::TYPE_REGISTER || from.Reg != REG_FPSCR || !isCRField(to))
        e.diag("illegal FPSCR/CR field number\n%v");
      // The destination field goes in BF; the source field is left 0.
      o1 = encdab(OP_MCRFS, (uint32_t(to.Reg) & 7) << 2, 0, 0);
      break;

    case 74: {  // store at a symbol
      e.checkStoreTmp(from);
      int32_t v = e.off32(to);
      // Same two-word scheme as case 35, with base 0 and the relocation supplying the symbol's
      // address.
      o1 = encdai(OP_ADDIS, RTMP, R0, e.high16(v));
      uint32_t op = opstore(ctxt, p->As);
      e.checkDS(op, v);
      o2 = encdai(op, from.Reg, RTMP, uint32_t(v));
      e.addpairreloc(to.Sym, o1, o2);
      break;
    }

    case 75:    // load at a symbol
    case 76: {  // the same, then sign-extend the byte
      int32_t v = e.off32(from);
      o1 = encdai(OP_ADDIS, RTMP, R0, e.high16(v));
      uint32_t op = opload(ctxt, p->As);
      e.checkDS(op, v);
      o2 = encdai(op, to.Reg, RTMP, uint32_t(v));
      e.addpairreloc(from.Sym, o1, o2);
      if (o->type_ == 76) o3 = encsab(OP_EXTSB, to.Reg, to.Reg, 0);
      break;
    }

    case 77:  // SYSCALL $n or Rn: the number into R0, sc, then clear R0
      // A constant number beyond ±SmallOffsetLimit is reported; it is loaded with addi R0, 0, n.
      if (from.Type == obj::TYPE_CONST) {
        if (from.Offset > SmallOffsetLimit || from.Offset < -SmallOffsetLimit)
          e.diag("illegal syscall, sysnum too large: %v");
        o1 = encdai(OP_ADDI, R0, R0, uint32_t(from.Offset));
      } else if (from.Type == obj::TYPE_REGISTER) {
        o1 = encsab(OP_OR, R0, from.Reg, from.Reg);
      } else {
        // Any other From gets a trap word in place of the load.
        e.diag("illegal syscall: %v");
        o1 = OP_TRAP;
      }
      o2 = oprrr(ctxt, p->As);
      // xor R0, R0, R0 after the sc is the clearing.
      o3 = encdab(oprrr(ctxt, XOR), R0, R0, R0);
      break;

    case 78:  // UNDEF: the all-zero word
      o1 = 0;
      break;
  }

  // All five words are written every time; unused ones are 0.
  out[0] = o1;
  out[1] = o2;
  out[2] = o3;
  out[3] = o4;
  out[4] = o5;
}

// ---- Assembly driver ----

namespace {

// A conditional branch reaches -32768 to 32764; the margin keeps a branch
// within reach when the code before its target grows in the same pass.
bool outOfReach(int64_t d) { return d < -(1 << 15) + 10 || d >= (1 << 15) - 10; }

// Inserts a new JMP right after `after`, aimed at target. It has no Pc until the sizing walk
// reaches it.
Prog* newJump(Link* ctxt, Prog* after, Prog* target) {
  Prog* q = ctxt->NewProg();
  q->As = JMP;
  q->To.Type = obj::TYPE_TARGET;
  q->Pcond = target;
  q->Link = after->Link;
  after->Link = q;
  return q;
}

// Sizes the instructions after text from 0; reports zero-width rows.
int64_t size(Link* ctxt, Prog* p, bool lengthen, bool* changed) {
  // Assigns each instruction its Pc in order and returns the total. With lengthen set, a
  // conditional branch is rewritten when its target is out of reach, judged by the target's Pc
  // from the previous pass for forward branches and this pass for backward ones. The inserted
  // jumps follow p, so the same walk sizes them.
  int64_t c = 0;
  for (; p; p = p->Link) {
    ctxt->Curp = p;
    p->Pc = c;
    const Optab* o = oplook(ctxt, p);
    // Only types 16 and 17 have the 16-bit reach.
    if (lengthen && (o->type_ == 16 || o->type_ == 17) && p->Pcond && outOfReach(p->Pcond->Pc - c)) {
      // p jumps 8 ahead to q1, a jump to the far target; not taken, it falls
      // into q2, which jumps over q1 to what followed p.
      Prog* next = p->Link;
      if (!next) {
        // Nothing follows: give q2 an empty landing place at the end of the
        // function rather than a branch to itself.
        next = ctxt->NewProg();
        next->As = NOP;
        p->Link = next;
      }
      // q1 is inserted first, then q2 directly behind p, leaving p, q2, q1, next.
      Prog* q1 = newJump(ctxt, p, p->Pcond);
      // p's displacement becomes 8, always in reach, so p is not rewritten again.
      p->Pcond = q1;
      newJump(ctxt, p, next);
      *changed = true;
    }
    if (o->size == 0) {
      // Directive rows have size 0. Any other zero-size instruction is reported and takes no
      // space.
      if (p->As != NOP && p->As != FUNCDATA && p->As != PCDATA) ctxt->Diag("zero-width instruction\n%v", p);
      continue;
    }
    c += o->size;
  }
  return c;
}

}  // namespace

// Assembles one function. It sets the frame base for locals, builds the tables on first use, sizes
// the body until no branch needs lengthening, rounds the size to 8, grows the symbol's bytes and
// encodes every instruction into them. The TEXT Prog sits at Pc 0 and emits nothing; the first
// instruction after it also starts at 0.
void span9(Link* ctxt, LSym* cursym) {
  Prog* text = cursym->Text;
  if (!text || !text->Link) return;
  ctxt->Cursym = cursym;
  // The frame size from TEXT plus 8, which aclass adds to local and argument offsets: $32 gives
  // 40.
  ctxt->Autosize = int32_t(uint32_t(uint64_t(text->To.Offset) + 8));
  // ANDN's range is empty only before buildop has run.
  if (oprange[ANDN - ABase].start == oprange[ANDN - ABase].stop) buildop(ctxt);

  text->Pc = 0;
  bool changed = false;
  // A pass without lengthening gives every target a Pc for the lengthening passes to compare
  // against.
  cursym->Size = size(ctxt, text->Link, false, &changed);
  do {
    if (ctxt->Debugvlog) obj::Fprintf(ctxt->Bso, "%5.2f span1\n", obj::Cputime());
    changed = false;
    // Repeats until a pass inserts nothing, since each inserted pair can push other branches out
    // of reach.
    cursym->Size = size(ctxt, text->Link, true, &changed);
  } while (changed);

  int64_t c = cursym->Size;
  // Rounds up to a multiple of 8: 20 becomes 24.
  c += -c & 7;
  cursym->Size = c;

  if (!ctxt->Tlsg) ctxt->Tlsg = ctxt->LookupSym("runtime.tlsg", 0);
  obj::Symgrow(ctxt, cursym, c);

  uint32_t out[6] = {};
  uint8_t* bp = cursym->P.data();
  uint8_t* end = bp + cursym->P.size();
  for (Prog* p = text->Link; p; p = p->Link) {
    // Relocations take ctxt->Pc as their offset, so it is set before asmout.
    ctxt->Pc = p->Pc;
    ctxt->Curp = p;
    const Optab* o = oplook(ctxt, p);
    // A row claiming more bytes than the buffer holds is fatal.
    if (o->size > 4 * 6) base::Fatalf("out array in span9 is too small, need at least %d for %v", o->size / 4, p);
    asmout(ctxt, p, o, out);
    // Copies only the row's size in words, and the bp + 4 <= end bound stops at the end of the
    // symbol's bytes.
    for (int i = 0; i < o->size / 4 && bp + 4 <= end; i++) {
      ctxt->Arch->ByteOrder.PutUint32(bp, out[i]);
      bp += 4;
    }
  }
}

}  // namespace ppc64
