// PowerPC 64 register numbers and the opcode list, shared by the back end and
// the assembler's keyword table, and the back end's entry points.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "obj/link.h"

namespace ppc64 {

// Register numbers; 0 means no register.
enum : int16_t {
  // General registers R0 to R31 take the consecutive numbers 0x1000 to 0x101f, so REG_R0 + n is
  // Rn; for example, REG_R3 is 0x1003. Starting the block at a nonzero base lets 0 keep its
  // meaning of no register, even for R0.
  REG_R0 = 0x1000, REG_R1, REG_R2, REG_R3, REG_R4, REG_R5, REG_R6, REG_R7,
  REG_R8, REG_R9, REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15,
  REG_R16, REG_R17, REG_R18, REG_R19, REG_R20, REG_R21, REG_R22, REG_R23,
  REG_R24, REG_R25, REG_R26, REG_R27, REG_R28, REG_R29, REG_R30, REG_R31,

  // The float block begins right after REG_R31 (0x101f), so F0 to F31 are 0x1020 to 0x103f and
  // REG_F0 + n is Fn. Each block is built from its first enumerator onward, so inserting a name
  // inside one shifts every later register in it.
  REG_F0 = 0x1020, REG_F1, REG_F2, REG_F3, REG_F4, REG_F5, REG_F6, REG_F7,
  REG_F8, REG_F9, REG_F10, REG_F11, REG_F12, REG_F13, REG_F14, REG_F15,
  REG_F16, REG_F17, REG_F18, REG_F19, REG_F20, REG_F21, REG_F22, REG_F23,
  REG_F24, REG_F25, REG_F26, REG_F27, REG_F28, REG_F29, REG_F30, REG_F31,

  // CR0 to CR7 take 0x1040 to 0x1047, which leaves 0x1048 as the first free number. REG_MSR is set
  // to that number explicitly, so the named registers after it follow the CR fields with no gap
  // and no overlap.
  REG_CR0 = 0x1040, REG_CR1, REG_CR2, REG_CR3, REG_CR4, REG_CR5, REG_CR6, REG_CR7,
  REG_MSR = 0x1048,
  REG_FPSCR = 0x1049,
  // The whole condition register has a number of its own, 0x104a, apart from the eight field
  // numbers. An operand can therefore name either one field or the entire register.
  REG_CR = 0x104a,

  REG_SPECIAL = 0x1400,  // special-purpose register n is REG_SPECIAL + n
  // Each named special register is the base plus its SPR number. XER is 0x1401, LR is 0x1408 and
  // CTR is 0x1409, so the same numbers can also be reached as REG_SPECIAL + n.
  REG_XER = REG_SPECIAL + 1,
  REG_LR = REG_SPECIAL + 8,
  REG_CTR = REG_SPECIAL + 9,

  // The special range runs from 0x1400 to 0x17ff and the device range from 0x1800 to 0x1bff. Each
  // range therefore holds 1024 numbers, and an n that large would run into the next range.
  REG_DCR0 = 0x1800,  // device control register n is REG_DCR0 + n

  // Every register number above lies in [0x1000, 0x1c00). This keeps them all below ABase
  // (0x4000), so a register number and an opcode number never coincide.
  REG_END = 0x1c00,  // one past the registered range
};

// Register roles in generated code.
enum : int16_t {
  // These roles are aliases of the register numbers above, not new values, so a role and its
  // register compare equal. For example, RegSP == REG_R1 == 0x1001, and RegG == REG_R30 == 0x101e.
  RegZero = REG_R0,    // reads as zero; as a base it means no base
  RegSP = REG_R1,      // stack pointer
  RegStatic = REG_R2,  // implied base of external operands
  RegG = REG_R30,      // the running thread's context record, written "g"
  RegTmp = REG_R31,    // scratch of every synthesized sequence
  // Because the general and float blocks are contiguous and come first, a number r with REG_R0 <=
  // r < RegSpecialBase (0x1040) is a general or float register. Any number from 0x1040 up is a CR
  // field or a special register.
  RegSpecialBase = REG_CR0,  // first number that is not a general or float register
};

// Opcode words: the primary opcode o, the extended opcode xo, the overflow
// bit oe and the record bit rc, where the form has them.
constexpr uint32_t OPVCC(uint32_t o, uint32_t xo, uint32_t oe, uint32_t rc) {
  // Fields are placed as follows: o in the top six bits, xo from bit 1, oe as bit 10 and rc as bit
  // 0. Only rc is masked, so o, xo and oe must already fit their fields, with oe being 0 or 1. For
  // example, OPVCC(31, 266, 0, 0) is 0x7c000000 | 0x214 = 0x7c000214, and setting oe adds 0x400 to
  // give 0x7c000614.
  return o << 26 | xo << 1 | oe << 10 | (rc & 1);
}
// OPCC is the form without an overflow bit; it passes oe as 0. For example, OPCC(31, 28, 1) is
// 0x7c000000 | 0x38 | 1 = 0x7c000039.
constexpr uint32_t OPCC(uint32_t o, uint32_t xo, uint32_t rc) { return OPVCC(o, xo, 0, rc); }
// OP clears both oe and rc, for forms that have neither bit. For example, OP(31, 32) is 0x7c000040
// and OP(19, 150) is 0x4c00012c.
constexpr uint32_t OP(uint32_t o, uint32_t xo) { return OPVCC(o, xo, 0, 0); }
// MD-form rotates: 3-bit extended opcode at bits 27-29.
constexpr uint32_t OPMD(uint32_t o, uint32_t xo, uint32_t rc) { return o << 26 | xo << 2 | (rc & 1); }

// The base words of one opcode, by the lookup that answers them (asm9.h);
// 0 where the opcode has none.
struct OpWords {
  // Every field defaults to 0, so a row of PPC64_OPCODES that names only some fields leaves the
  // rest at 0. Rows name fields with designated initializers, which C++ requires in declaration
  // order: rrr, irr, irrHigh, load, loadx, store, storex.
  uint32_t rrr = 0;      // register forms
  uint32_t irr = 0;      // immediate, displacement and branch forms
  // This word is kept apart from irr because the lookup key is the opcode plus LAST, a number past
  // every real opcode. For ADD, irr is 14u << 26 = 0x38000000 and irrHigh is 15u << 26 =
  // 0x3c000000.
  uint32_t irrHigh = 0;  // the high-half immediates, asked for as opcode + LAST
  // The load and store words are either bare primary-opcode words, such as MOVB's 34u << 26 =
  // 0x88000000, or rows that OR extra low bits into one (MOVW's 58u << 26 | 2). The x variants are
  // OP(31, xo) words, such as MOVB's OP(31, 87) = 0x7c0000ae.
  uint32_t load = 0;
  uint32_t loadx = 0;
  uint32_t store = 0;
  uint32_t storex = 0;
};

// The opcode list: one row per mnemonic, in opcode order. It feeds the opcode
// numbers, Anames, the assembler's keywords, the opcode words and the
// families of the instruction table, so a mnemonic with an existing form is
// one row here. Columns:
//   name     the mnemonic; its number is its place in the list
//   keyword  the assembler's token class for it, _ when it is no keyword
//   family   the opcode whose instruction-table rows it shares; itself when
//            it has rows of its own (or none)
//   words    OpWords fields; CMP and CMPU set L (doubleword compares); the
//            remainders carry the division word, from which the encoder
//            builds the rest
#define PPC64_OPCODES(X) \
  X(ADD,       LADDW,  ADD,     .rrr = OPVCC(31, 266, 0, 0), .irr = 14u << 26, .irrHigh = 15u << 26) \
  X(ADDCC,     LADDW,  DIVW,    .rrr = OPVCC(31, 266, 0, 1)) \
  X(ADDV,      LADDW,  DIVW,    .rrr = OPVCC(31, 266, 1, 0)) \
  X(ADDVCC,    LADDW,  DIVW,    .rrr = OPVCC(31, 266, 1, 1)) \
  X(ADDC,      LADDW,  ADDC,    .rrr = OPVCC(31, 10, 0, 0), .irr = 12u << 26) \
  X(ADDCCC,    LADDW,  ADDC,    .rrr = OPVCC(31, 10, 0, 1), .irr = 13u << 26) \
  X(ADDCV,     LADDW,  DIVW,    .rrr = OPVCC(31, 10, 1, 0)) \
  X(ADDCVCC,   LADDW,  DIVW,    .rrr = OPVCC(31, 10, 1, 1)) \
  X(ADDME,     LABS,   ADDME,   .rrr = OPVCC(31, 234, 0, 0)) \
  X(ADDMECC,   LABS,   ADDME,   .rrr = OPVCC(31, 234, 0, 1)) \
  X(ADDMEVCC,  LABS,   ADDME,   .rrr = OPVCC(31, 234, 1, 1)) \
  X(ADDMEV,    LABS,   ADDME,   .rrr = OPVCC(31, 234, 1, 0)) \
  X(ADDE,      LLOGW,  DIVW,    .rrr = OPVCC(31, 138, 0, 0)) \
  X(ADDECC,    LLOGW,  DIVW,    .rrr = OPVCC(31, 138, 0, 1)) \
  X(ADDEVCC,   LLOGW,  DIVW,    .rrr = OPVCC(31, 138, 1, 1)) \
  X(ADDEV,     LLOGW,  DIVW,    .rrr = OPVCC(31, 138, 1, 0)) \
  X(ADDZE,     LABS,   ADDME,   .rrr = OPVCC(31, 202, 0, 0)) \
  X(ADDZECC,   LABS,   ADDME,   .rrr = OPVCC(31, 202, 0, 1)) \
  X(ADDZEVCC,  LABS,   ADDME,   .rrr = OPVCC(31, 202, 1, 1)) \
  X(ADDZEV,    LABS,   ADDME,   .rrr = OPVCC(31, 202, 1, 0)) \
  X(AND,       LADDW,  AND,     .rrr = OPCC(31, 28, 0)) \
  X(ANDCC,     LADDW,  ANDCC,   .rrr = OPCC(31, 28, 1), .irr = 28u << 26, .irrHigh = 29u << 26) \
  X(ANDN,      LLOGW,  AND,     .rrr = OPCC(31, 60, 0)) \
  X(ANDNCC,    LLOGW,  AND,     .rrr = OPCC(31, 60, 1)) \
  X(BC,        LBRA,   BC,      .irr = 16u << 26) \
  X(BCL,       LBRA,   BC,      .irr = 16u << 26 | 1) \
  X(BEQ,       LBRA,   BEQ,     .irr = 16u << 26 | 12 << 21 | 2 << 16) \
  X(BGE,       LBRA,   BEQ,     .irr = 16u << 26 | 4 << 21 | 0 << 16) \
  X(BGT,       LBRA,   BEQ,     .irr = 16u << 26 | 12 << 21 | 1 << 16) \
  X(BLE,       LBRA,   BEQ,     .irr = 16u << 26 | 4 << 21 | 1 << 16) \
  X(BLT,       LBRA,   BEQ,     .irr = 16u << 26 | 12 << 21 | 0 << 16) \
  X(BNE,       LBRA,   BEQ,     .irr = 16u << 26 | 4 << 21 | 2 << 16) \
  X(BVC,       LBRA,   BEQ,     .irr = 16u << 26 | 4 << 21 | 3 << 16) \
  X(BVS,       LBRA,   BEQ,     .irr = 16u << 26 | 12 << 21 | 3 << 16) \
  X(CMP,       LCMP,   CMP,     .rrr = OP(31, 0) | 1 << 21, .irr = 11u << 26 | 1 << 21) \
  X(CMPU,      LCMP,   CMPU,    .rrr = OP(31, 32) | 1 << 21, .irr = 10u << 26 | 1 << 21) \
  X(CNTLZW,    LABS,   EXTSB,   .rrr = OPCC(31, 26, 0)) \
  X(CNTLZWCC,  LABS,   EXTSB,   .rrr = OPCC(31, 26, 1)) \
  X(CRAND,     LCROP,  DIVW,    .rrr = OP(19, 257)) \
  X(CRANDN,    LCROP,  DIVW,    .rrr = OP(19, 129)) \
  X(CREQV,     LCROP,  DIVW,    .rrr = OP(19, 289)) \
  X(CRNAND,    LCROP,  DIVW,    .rrr = OP(19, 225)) \
  X(CRNOR,     LCROP,  DIVW,    .rrr = OP(19, 33)) \
  X(CROR,      LCROP,  DIVW,    .rrr = OP(19, 449)) \
  X(CRORN,     LCROP,  DIVW,    .rrr = OP(19, 417)) \
  X(CRXOR,     LCROP,  DIVW,    .rrr = OP(19, 193)) \
  X(DIVW,      LLOGW,  DIVW,    .rrr = OPVCC(31, 491, 0, 0)) \
  X(DIVWCC,    LLOGW,  DIVW,    .rrr = OPVCC(31, 491, 0, 1)) \
  X(DIVWVCC,   LLOGW,  DIVW,    .rrr = OPVCC(31, 491, 1, 1)) \
  X(DIVWV,     LLOGW,  DIVW,    .rrr = OPVCC(31, 491, 1, 0)) \
  X(DIVWU,     LLOGW,  DIVW,    .rrr = OPVCC(31, 459, 0, 0)) \
  X(DIVWUCC,   LLOGW,  DIVW,    .rrr = OPVCC(31, 459, 0, 1)) \
  X(DIVWUVCC,  LLOGW,  DIVW,    .rrr = OPVCC(31, 459, 1, 1)) \
  X(DIVWUV,    LLOGW,  DIVW,    .rrr = OPVCC(31, 459, 1, 0)) \
  X(EQV,       LLOGW,  AND,     .rrr = OPCC(31, 284, 0)) \
  X(EQVCC,     LLOGW,  AND,     .rrr = OPCC(31, 284, 1)) \
  X(EXTSB,     LABS,   EXTSB,   .rrr = OPCC(31, 954, 0)) \
  X(EXTSBCC,   LABS,   EXTSB,   .rrr = OPCC(31, 954, 1)) \
  X(EXTSH,     LABS,   EXTSB,   .rrr = OPCC(31, 922, 0)) \
  X(EXTSHCC,   LABS,   EXTSB,   .rrr = OPCC(31, 922, 1)) \
  X(FABS,      LFCONV, FABS,    .rrr = OPCC(63, 264, 0)) \
  X(FABSCC,    LFCONV, FABS,    .rrr = OPCC(63, 264, 1)) \
  X(FADD,      LFADD,  FADD,    .rrr = OPCC(63, 21, 0)) \
  X(FADDCC,    LFADD,  FADD,    .rrr = OPCC(63, 21, 1)) \
  X(FADDS,     _,      FADD,    .rrr = OPCC(59, 21, 0)) \
  X(FADDSCC,   _,      FADD,    .rrr = OPCC(59, 21, 1)) \
  X(FCMPO,     LFCMP,  FCMPO,   .rrr = OP(63, 32)) \
  X(FCMPU,     LFCMP,  FCMPO,   .rrr = OP(63, 0)) \
  X(FCTIW,     LFCONV, FABS,    .rrr = OPCC(63, 14, 0)) \
  X(FCTIWCC,   LFCONV, FABS,    .rrr = OPCC(63, 14, 1)) \
  X(FCTIWZ,    LFCONV, FABS,    .rrr = OPCC(63, 15, 0)) \
  X(FCTIWZCC,  LFCONV, FABS,    .rrr = OPCC(63, 15, 1)) \
  X(FDIV,      LFADD,  FADD,    .rrr = OPCC(63, 18, 0)) \
  X(FDIVCC,    LFADD,  FADD,    .rrr = OPCC(63, 18, 1)) \
  X(FDIVS,     _,      FADD,    .rrr = OPCC(59, 18, 0)) \
  X(FDIVSCC,   _,      FADD,    .rrr = OPCC(59, 18, 1)) \
  X(FMADD,     LFMA,   FMADD,   .rrr = OPCC(63, 29, 0)) \
  X(FMADDCC,   LFMA,   FMADD,   .rrr = OPCC(63, 29, 1)) \
  X(FMADDS,    LFMA,   FMADD,   .rrr = OPCC(59, 29, 0)) \
  X(FMADDSCC,  LFMA,   FMADD,   .rrr = OPCC(59, 29, 1)) \
  X(FMOVD,     LFMOV,  FMOVD,   .rrr = OPCC(63, 72, 0), .load = 50u << 26, .loadx = OP(31, 599), .store = 54u << 26, .storex = OP(31, 727)) \
  X(FMOVDCC,   LFCONV, FMOVD,   .rrr = OPCC(63, 72, 1)) \
  X(FMOVDU,    _,      FMOVD,   .load = 51u << 26, .loadx = OP(31, 631), .store = 55u << 26, .storex = OP(31, 759)) \
  X(FMOVS,     LFMOV,  FMOVD,   .rrr = OP(63, 72), .load = 48u << 26, .loadx = OP(31, 535), .store = 52u << 26, .storex = OP(31, 663)) \
  X(FMOVSU,    _,      FMOVD,   .load = 49u << 26, .loadx = OP(31, 567), .store = 53u << 26, .storex = OP(31, 695)) \
  X(FMSUB,     LFMA,   FMADD,   .rrr = OPCC(63, 28, 0)) \
  X(FMSUBCC,   LFMA,   FMADD,   .rrr = OPCC(63, 28, 1)) \
  X(FMSUBS,    LFMA,   FMADD,   .rrr = OPCC(59, 28, 0)) \
  X(FMSUBSCC,  LFMA,   FMADD,   .rrr = OPCC(59, 28, 1)) \
  X(FMUL,      LFADD,  FMUL,    .rrr = OPCC(63, 25, 0)) \
  X(FMULCC,    LFADD,  FMUL,    .rrr = OPCC(63, 25, 1)) \
  X(FMULS,     _,      FMUL,    .rrr = OPCC(59, 25, 0)) \
  X(FMULSCC,   _,      FMUL,    .rrr = OPCC(59, 25, 1)) \
  X(FNABS,     LFCONV, FABS,    .rrr = OPCC(63, 136, 0)) \
  X(FNABSCC,   LFCONV, FABS,    .rrr = OPCC(63, 136, 1)) \
  X(FNEG,      LFCONV, FABS,    .rrr = OPCC(63, 40, 0)) \
  X(FNEGCC,    LFCONV, FABS,    .rrr = OPCC(63, 40, 1)) \
  X(FNMADD,    LFMA,   FMADD,   .rrr = OPCC(63, 31, 0)) \
  X(FNMADDCC,  LFMA,   FMADD,   .rrr = OPCC(63, 31, 1)) \
  X(FNMADDS,   LFMA,   FMADD,   .rrr = OPCC(59, 31, 0)) \
  X(FNMADDSCC, LFMA,   FMADD,   .rrr = OPCC(59, 31, 1)) \
  X(FNMSUB,    LFMA,   FMADD,   .rrr = OPCC(63, 30, 0)) \
  X(FNMSUBCC,  LFMA,   FMADD,   .rrr = OPCC(63, 30, 1)) \
  X(FNMSUBS,   LFMA,   FMADD,   .rrr = OPCC(59, 30, 0)) \
  X(FNMSUBSCC, LFMA,   FMADD,   .rrr = OPCC(59, 30, 1)) \
  X(FRSP,      LFCONV, FABS,    .rrr = OPCC(63, 12, 0)) \
  X(FRSPCC,    LFCONV, FABS,    .rrr = OPCC(63, 12, 1)) \
  X(FSUB,      LFADD,  FADD,    .rrr = OPCC(63, 20, 0)) \
  X(FSUBCC,    LFADD,  FADD,    .rrr = OPCC(63, 20, 1)) \
  X(FSUBS,     _,      FADD,    .rrr = OPCC(59, 20, 0)) \
  X(FSUBSCC,   _,      FADD,    .rrr = OPCC(59, 20, 1)) \
  X(MOVMW,     LMOVMW, MOVBZU,  .load = 46u << 26, .store = 47u << 26) \
  X(LSW,       LXLD,   LSW,     .irr = OP(31, 597), .loadx = OP(31, 533)) \
  X(LWAR,      LXLD,   ECIWX,   .loadx = OP(31, 20)) \
  X(MOVWBR,    LXMV,   MOVHBR,  .loadx = OP(31, 534), .storex = OP(31, 662)) \
  X(MOVB,      LMOVB,  MOVB,    .load = 34u << 26, .loadx = OP(31, 87), .store = 38u << 26, .storex = OP(31, 215)) \
  X(MOVBU,     LMOVB,  MOVBU,   .load = 35u << 26, .loadx = OP(31, 119), .store = 39u << 26, .storex = OP(31, 247)) \
  X(MOVBZ,     LMOVB,  MOVBZ,   .load = 34u << 26, .loadx = OP(31, 87), .store = 38u << 26, .storex = OP(31, 215)) \
  X(MOVBZU,    LMOVB,  MOVBZU,  .load = 35u << 26, .loadx = OP(31, 119), .store = 39u << 26, .storex = OP(31, 247)) \
  X(MOVH,      LMOVB,  MOVBZ,   .load = 42u << 26, .loadx = OP(31, 343), .store = 44u << 26, .storex = OP(31, 407)) \
  X(MOVHBR,    LXMV,   MOVHBR,  .loadx = OP(31, 790), .storex = OP(31, 918)) \
  X(MOVHU,     LMOVB,  MOVBZU,  .load = 43u << 26, .loadx = OP(31, 375), .store = 45u << 26, .storex = OP(31, 439)) \
  X(MOVHZ,     LMOVB,  MOVBZ,   .load = 40u << 26, .loadx = OP(31, 279), .store = 44u << 26, .storex = OP(31, 407)) \
  X(MOVHZU,    LMOVB,  MOVBZU,  .load = 41u << 26, .loadx = OP(31, 311), .store = 45u << 26, .storex = OP(31, 439)) \
  X(MOVW,      LMOVW,  MOVW,    .load = 58u << 26 | 2, .loadx = OP(31, 341), .store = 36u << 26, .storex = OP(31, 151)) \
  X(MOVWU,     LMOVW,  MOVBZU,  .loadx = OP(31, 373), .store = 37u << 26, .storex = OP(31, 183)) \
  X(MOVFL,     LMOVW,  MOVFL) \
  X(MOVCRFS,   _,      MOVCRFS) \
  X(MTFSB0,    LMTFSB, MTFSB0,  .rrr = OPCC(63, 70, 0)) \
  X(MTFSB0CC,  _,      MTFSB0,  .rrr = OPCC(63, 70, 1)) \
  X(MTFSB1,    LMTFSB, MTFSB0,  .rrr = OPCC(63, 38, 0)) \
  X(MTFSB1CC,  _,      MTFSB0,  .rrr = OPCC(63, 38, 1)) \
  X(MULHW,     LLOGW,  DIVW,    .rrr = OPCC(31, 75, 0)) \
  X(MULHWCC,   LLOGW,  DIVW,    .rrr = OPCC(31, 75, 1)) \
  X(MULHWU,    LLOGW,  DIVW,    .rrr = OPCC(31, 11, 0)) \
  X(MULHWUCC,  LLOGW,  DIVW,    .rrr = OPCC(31, 11, 1)) \
  X(MULLW,     LADDW,  MULLW,   .rrr = OPVCC(31, 235, 0, 0), .irr = 7u << 26) \
  X(MULLWCC,   LLOGW,  DIVW,    .rrr = OPVCC(31, 235, 0, 1)) \
  X(MULLWVCC,  LLOGW,  DIVW,    .rrr = OPVCC(31, 235, 1, 1)) \
  X(MULLWV,    LLOGW,  DIVW,    .rrr = OPVCC(31, 235, 1, 0)) \
  X(NAND,      LLOGW,  AND,     .rrr = OPCC(31, 476, 0)) \
  X(NANDCC,    LLOGW,  AND,     .rrr = OPCC(31, 476, 1)) \
  X(NEG,       LABS,   NEG,     .rrr = OPVCC(31, 104, 0, 0)) \
  X(NEGCC,     LABS,   NEG,     .rrr = OPVCC(31, 104, 0, 1)) \
  X(NEGVCC,    LABS,   NEG,     .rrr = OPVCC(31, 104, 1, 1)) \
  X(NEGV,      LABS,   NEG,     .rrr = OPVCC(31, 104, 1, 0)) \
  X(NOR,       LLOGW,  AND,     .rrr = OPCC(31, 124, 0)) \
  X(NORCC,     LLOGW,  AND,     .rrr = OPCC(31, 124, 1)) \
  X(OR,        LADDW,  OR,      .rrr = OPCC(31, 444, 0), .irr = 24u << 26, .irrHigh = 25u << 26) \
  X(ORCC,      LADDW,  AND,     .rrr = OPCC(31, 444, 1)) \
  X(ORN,       LLOGW,  AND,     .rrr = OPCC(31, 412, 0)) \
  X(ORNCC,     LLOGW,  AND,     .rrr = OPCC(31, 412, 1)) \
  X(REM,       LLOGW,  REM,     .rrr = OPVCC(31, 491, 0, 0)) \
  X(REMCC,     LLOGW,  REM,     .rrr = OPVCC(31, 491, 0, 1)) \
  X(REMV,      LLOGW,  REM,     .rrr = OPVCC(31, 491, 1, 0)) \
  X(REMVCC,    LLOGW,  REM,     .rrr = OPVCC(31, 491, 1, 1)) \
  X(REMU,      LLOGW,  REMU,    .rrr = OPVCC(31, 459, 0, 0)) \
  X(REMUCC,    LLOGW,  REMU,    .rrr = OPVCC(31, 459, 0, 1)) \
  X(REMUV,     LLOGW,  REMU,    .rrr = OPVCC(31, 459, 1, 0)) \
  X(REMUVCC,   LLOGW,  REMU,    .rrr = OPVCC(31, 459, 1, 1)) \
  X(RFI,       LRETRN, SYSCALL, .rrr = OP(19, 50)) \
  X(RLWMI,     LRLWM,  RLWMI,   .rrr = OPCC(20, 0, 0), .irr = 20u << 26) \
  X(RLWMICC,   LRLWM,  RLWMI,   .rrr = OPCC(20, 0, 1), .irr = 20u << 26 | 1) \
  X(RLWNM,     LRLWM,  RLWMI,   .rrr = OPCC(23, 0, 0), .irr = 21u << 26) \
  X(RLWNMCC,   LRLWM,  RLWMI,   .rrr = OPCC(23, 0, 1), .irr = 21u << 26 | 1) \
  X(SLW,       LSHW,   SLW,     .rrr = OPCC(31, 24, 0)) \
  X(SLWCC,     LSHW,   SLW,     .rrr = OPCC(31, 24, 1)) \
  X(SRW,       LSHW,   SLW,     .rrr = OPCC(31, 536, 0)) \
  X(SRAW,      LSHW,   SRAW,    .rrr = OPCC(31, 792, 0), .irr = OPCC(31, 824, 0)) \
  X(SRAWCC,    LSHW,   SRAW,    .rrr = OPCC(31, 792, 1), .irr = OPCC(31, 824, 1)) \
  X(SRWCC,     LSHW,   SLW,     .rrr = OPCC(31, 536, 1)) \
  X(STSW,      LXST,   STSW,    .irr = OP(31, 725), .store = OP(31, 725), .storex = OP(31, 661)) \
  X(STWCCC,    LXST,   ECOWX,   .storex = OPCC(31, 150, 1)) \
  X(SUB,       LADDW,  SUB,     .rrr = OPVCC(31, 40, 0, 0)) \
  X(SUBCC,     LADDW,  SUB,     .rrr = OPVCC(31, 40, 0, 1)) \
  X(SUBVCC,    LADDW,  SUB,     .rrr = OPVCC(31, 40, 1, 1)) \
  X(SUBC,      LADDW,  SUBC,    .rrr = OPVCC(31, 8, 0, 0), .irr = 8u << 26) \
  X(SUBCCC,    LADDW,  SUB,     .rrr = OPVCC(31, 8, 0, 1)) \
  X(SUBCV,     LADDW,  SUB,     .rrr = OPVCC(31, 8, 1, 0)) \
  X(SUBCVCC,   LADDW,  SUB,     .rrr = OPVCC(31, 8, 1, 1)) \
  X(SUBME,     LABS,   ADDME,   .rrr = OPVCC(31, 232, 0, 0)) \
  X(SUBMECC,   LABS,   ADDME,   .rrr = OPVCC(31, 232, 0, 1)) \
  X(SUBMEVCC,  LABS,   ADDME,   .rrr = OPVCC(31, 232, 1, 1)) \
  X(SUBMEV,    LABS,   ADDME,   .rrr = OPVCC(31, 232, 1, 0)) \
  X(SUBV,      LADDW,  SUB,     .rrr = OPVCC(31, 40, 1, 0)) \
  X(SUBE,      LLOGW,  SUB,     .rrr = OPVCC(31, 136, 0, 0)) \
  X(SUBECC,    LLOGW,  SUB,     .rrr = OPVCC(31, 136, 0, 1)) \
  X(SUBEV,     LLOGW,  SUB,     .rrr = OPVCC(31, 136, 1, 0)) \
  X(SUBEVCC,   LLOGW,  SUB,     .rrr = OPVCC(31, 136, 1, 1)) \
  X(SUBZE,     LABS,   ADDME,   .rrr = OPVCC(31, 200, 0, 0)) \
  X(SUBZECC,   LABS,   ADDME,   .rrr = OPVCC(31, 200, 0, 1)) \
  X(SUBZEVCC,  LABS,   ADDME,   .rrr = OPVCC(31, 200, 1, 1)) \
  X(SUBZEV,    LABS,   ADDME,   .rrr = OPVCC(31, 200, 1, 0)) \
  X(SYNC,      LRETRN, SYNC,    .rrr = OP(31, 598)) \
  X(XOR,       LADDW,  OR,      .rrr = OPCC(31, 316, 0), .irr = 26u << 26, .irrHigh = 27u << 26) \
  X(XORCC,     LLOGW,  AND,     .rrr = OPCC(31, 316, 1)) \
  X(DCBF,      LXOP,   DCBF,    .rrr = OP(31, 86)) \
  X(DCBI,      LXOP,   DCBF,    .rrr = OP(31, 470)) \
  X(DCBST,     LXOP,   DCBF,    .rrr = OP(31, 54)) \
  X(DCBT,      LXOP,   DCBF,    .rrr = OP(31, 278)) \
  X(DCBTST,    LXOP,   DCBF,    .rrr = OP(31, 246)) \
  X(DCBZ,      LXOP,   DCBF,    .rrr = OP(31, 1014)) \
  X(ECIWX,     LXLD,   ECIWX,   .loadx = OP(31, 310)) \
  X(ECOWX,     LXST,   ECOWX,   .storex = OP(31, 438)) \
  X(EIEIO,     LRETRN, EIEIO,   .rrr = OP(31, 854)) \
  X(ICBI,      LXOP,   DCBF,    .rrr = OP(31, 982)) \
  X(ISYNC,     LRETRN, SYNC,    .rrr = OP(19, 150)) \
  X(PTESYNC,   LRETRN, SYNC,    .rrr = OP(31, 598) | 2 << 21) \
  X(TLBIE,     LNOP,   TLBIE,   .rrr = OP(31, 306)) \
  X(TLBIEL,    LNOP,   TLBIE,   .rrr = OP(31, 274)) \
  X(TLBSYNC,   LRETRN, SYNC,    .rrr = OP(31, 566)) \
  X(TW,        _,      TW,      .rrr = OP(31, 4), .irr = 3u << 26) \
  X(SYSCALL,   LNOP,   SYSCALL, .rrr = OP(17, 1)) \
  X(WORD,      LWORD,  WORD) \
  X(RFCI,      LRETRN, SYSCALL, .rrr = OP(19, 51)) \
  X(FRES,      _,      FABS,    .rrr = OPCC(59, 24, 0)) \
  X(FRESCC,    _,      FABS,    .rrr = OPCC(59, 24, 1)) \
  X(FRSQRTE,   _,      FABS,    .rrr = OPCC(63, 26, 0)) \
  X(FRSQRTECC, _,      FABS,    .rrr = OPCC(63, 26, 1)) \
  X(FSEL,      _,      FMADD,   .rrr = OPCC(63, 23, 0)) \
  X(FSELCC,    _,      FMADD,   .rrr = OPCC(63, 23, 1)) \
  X(FSQRT,     _,      FABS,    .rrr = OPCC(63, 22, 0)) \
  X(FSQRTCC,   _,      FABS,    .rrr = OPCC(63, 22, 1)) \
  X(FSQRTS,    _,      FABS,    .rrr = OPCC(59, 22, 0)) \
  X(FSQRTSCC,  _,      FABS,    .rrr = OPCC(59, 22, 1)) \
  X(CNTLZD,    LABS,   EXTSB,   .rrr = OPCC(31, 58, 0)) \
  X(CNTLZDCC,  LABS,   EXTSB,   .rrr = OPCC(31, 58, 1)) \
  X(CMPW,      LCMP,   CMP,     .rrr = OP(31, 0), .irr = 11u << 26) \
  X(CMPWU,     LCMP,   CMPU,    .rrr = OP(31, 32), .irr = 10u << 26) \
  X(DIVD,      LLOGW,  DIVW,    .rrr = OPVCC(31, 489, 0, 0)) \
  X(DIVDCC,    LLOGW,  DIVW,    .rrr = OPVCC(31, 489, 0, 1)) \
  X(DIVDVCC,   LLOGW,  DIVW,    .rrr = OPVCC(31, 489, 1, 1)) \
  X(DIVDV,     LLOGW,  DIVW,    .rrr = OPVCC(31, 489, 1, 0)) \
  X(DIVDU,     LLOGW,  DIVW,    .rrr = OPVCC(31, 457, 0, 0)) \
  X(DIVDUCC,   LLOGW,  DIVW,    .rrr = OPVCC(31, 457, 0, 1)) \
  X(DIVDUVCC,  LLOGW,  DIVW,    .rrr = OPVCC(31, 457, 1, 1)) \
  X(DIVDUV,    LLOGW,  DIVW,    .rrr = OPVCC(31, 457, 1, 0)) \
  X(EXTSW,     LABS,   EXTSB,   .rrr = OPCC(31, 986, 0)) \
  X(EXTSWCC,   LABS,   EXTSB,   .rrr = OPCC(31, 986, 1)) \
  X(FCFID,     LFCONV, FABS,    .rrr = OPCC(63, 846, 0)) \
  X(FCFIDCC,   LFCONV, FABS,    .rrr = OPCC(63, 846, 1)) \
  X(FCTID,     LFCONV, FABS,    .rrr = OPCC(63, 814, 0)) \
  X(FCTIDCC,   LFCONV, FABS,    .rrr = OPCC(63, 814, 1)) \
  X(FCTIDZ,    LFCONV, FABS,    .rrr = OPCC(63, 815, 0)) \
  X(FCTIDZCC,  LFCONV, FABS,    .rrr = OPCC(63, 815, 1)) \
  X(LDAR,      LXLD,   ECIWX,   .loadx = OP(31, 84)) \
  X(MOVD,      LMOVW,  MOVD,    .load = 58u << 26, .loadx = OP(31, 21), .store = 62u << 26, .storex = OP(31, 149)) \
  X(MOVDU,     LMOVW,  MOVBZU,  .load = 58u << 26 | 1, .loadx = OP(31, 53), .store = 62u << 26 | 1, .storex = OP(31, 181)) \
  X(MOVWZ,     LMOVW,  MOVWZ,   .load = 32u << 26, .loadx = OP(31, 23), .store = 36u << 26, .storex = OP(31, 151)) \
  X(MOVWZU,    LMOVW,  MOVBZU,  .load = 33u << 26, .loadx = OP(31, 55), .store = 37u << 26, .storex = OP(31, 183)) \
  X(MULHD,     LLOGW,  DIVW,    .rrr = OPCC(31, 73, 0)) \
  X(MULHDCC,   LLOGW,  DIVW,    .rrr = OPCC(31, 73, 1)) \
  X(MULHDU,    LLOGW,  DIVW,    .rrr = OPCC(31, 9, 0)) \
  X(MULHDUCC,  LLOGW,  DIVW,    .rrr = OPCC(31, 9, 1)) \
  X(MULLD,     LADDW,  DIVW,    .rrr = OPVCC(31, 233, 0, 0)) \
  X(MULLDCC,   LLOGW,  DIVW,    .rrr = OPVCC(31, 233, 0, 1)) \
  X(MULLDVCC,  LLOGW,  DIVW,    .rrr = OPVCC(31, 233, 1, 1)) \
  X(MULLDV,    LLOGW,  DIVW,    .rrr = OPVCC(31, 233, 1, 0)) \
  X(RFID,      LRETRN, SYSCALL, .rrr = OP(19, 18)) \
  X(RLDMI,     LRLWM,  RLDMI,   .irr = OPMD(30, 3, 0)) \
  X(RLDMICC,   LRLWM,  RLDMI,   .irr = OPMD(30, 3, 1)) \
  X(RLDC,      LRLWM,  RLDC,    .irr = OPMD(30, 2, 0)) \
  X(RLDCCC,    LRLWM,  RLDC,    .irr = OPMD(30, 2, 1)) \
  X(RLDCR,     LRLWM,  RLDCL,   .rrr = OPCC(30, 9, 0), .irr = OPMD(30, 1, 0)) \
  X(RLDCRCC,   LRLWM,  RLDCL,   .rrr = OPCC(30, 9, 1), .irr = OPMD(30, 1, 1)) \
  X(RLDCL,     LRLWM,  RLDCL,   .rrr = OPCC(30, 8, 0), .irr = OPMD(30, 0, 0)) \
  X(RLDCLCC,   LRLWM,  RLDCL,   .rrr = OPCC(30, 8, 1), .irr = OPMD(30, 0, 1)) \
  X(SLBIA,     LNOP,   EIEIO,   .rrr = OP(31, 498)) \
  X(SLBIE,     LNOP,   TLBIE,   .rrr = OP(31, 434)) \
  X(SLBMFEE,   LABS,   SLBMFEE, .rrr = OP(31, 915)) \
  X(SLBMFEV,   LABS,   SLBMFEE, .rrr = OP(31, 851)) \
  X(SLBMTE,    LABS,   SLBMTE,  .rrr = OP(31, 402)) \
  X(SLD,       LSHW,   SLD,     .rrr = OPCC(31, 27, 0)) \
  X(SLDCC,     LSHW,   SLD,     .rrr = OPCC(31, 27, 1)) \
  X(SRD,       LSHW,   SLD,     .rrr = OPCC(31, 539, 0)) \
  X(SRAD,      LSHW,   SRAD,    .rrr = OPCC(31, 794, 0), .irr = 31u << 26 | 413 << 2) \
  X(SRADCC,    LSHW,   SRAD,    .rrr = OPCC(31, 794, 1), .irr = 31u << 26 | 413 << 2 | 1) \
  X(SRDCC,     LSHW,   SLD,     .rrr = OPCC(31, 539, 1)) \
  X(STDCCC,    LXST,   ECOWX,   .storex = OPCC(31, 214, 1)) \
  X(TD,        LADDW,  TW,      .rrr = OP(31, 68), .irr = 2u << 26) \
  X(DWORD,     LWORD,  DWORD) \
  X(REMD,      LLOGW,  REMD,    .rrr = OPVCC(31, 489, 0, 0)) \
  X(REMDCC,    LLOGW,  REMD,    .rrr = OPVCC(31, 489, 0, 1)) \
  X(REMDV,     LLOGW,  REMD,    .rrr = OPVCC(31, 489, 1, 0)) \
  X(REMDVCC,   LLOGW,  REMD,    .rrr = OPVCC(31, 489, 1, 1)) \
  X(REMDU,     LLOGW,  REMDU,   .rrr = OPVCC(31, 457, 0, 0)) \
  X(REMDUCC,   LLOGW,  REMDU,   .rrr = OPVCC(31, 457, 0, 1)) \
  X(REMDUV,    LLOGW,  REMDU,   .rrr = OPVCC(31, 457, 1, 0)) \
  X(REMDUVCC,  LLOGW,  REMDU,   .rrr = OPVCC(31, 457, 1, 1)) \
  X(HRFID,     LRETRN, SYSCALL, .rrr = OP(19, 274)) \

// Opcode numbers start at 0x4000, above every register number. Anames and the per-opcode tables
// are indexed by the opcode minus this base, which is the same as the opcode & 0xfff for any
// opcode the static_assert admits.
inline constexpr int ABase = 0x4000;

// Opcode numbers: ABase + position in Anames. The first obj::A_ARCHSPECIFIC
// numbers mirror the generic opcodes and name no instruction.
enum : int16_t {
  // The next enumerator, ADD, becomes ABase + obj::A_ARCHSPECIFIC, and each later row of
  // PPC64_OPCODES is one more. Moving, adding or removing a row therefore renumbers every opcode
  // after it, along with its Anames entry.
  ABeforeFirst_ = ABase + obj::A_ARCHSPECIFIC - 1,  // so that ADD is 0x4013
// Only the first macro argument is used. The keyword, the family and the OpWords initializers go
// into the ignored variadic part. The commas between designated initializers separate macro
// arguments, while the commas inside OPVCC(...) stay protected by the parentheses.
#define PPC64_ENUM(name, ...) name,
  // This expansion yields one enumerator per row in list order. Because ABeforeFirst_ precedes it
  // and LAST follows it, LAST is one past the last row's number.
  PPC64_OPCODES(PPC64_ENUM)
#undef PPC64_ENUM
  LAST,  // one past the last opcode; opcode + LAST keys the high-half immediates
};
// The back end's per-opcode tables are indexed by opcode & 0xfff.
static_assert(LAST - ABase <= 0x1000);

// Opcode names indexed by opcode - ABase.
inline constexpr int NAnames = LAST - ABase + 1;
// Anames has NAnames = LAST - ABase + 1 entries. Indexes below ADD - ABase hold no name,
// Anames[ADD - ABase] is "ADD", and the final entry, Anames[LAST - ABase], is "LAST". These
// indexes match how the definition fills the array from the same opcode list.
extern const std::array<const char*, NAnames> Anames;

// Register text: "R3", "g", "F0", "CR2", "LR", "SPR(5)", "DCR(0)", "Rgok(75)"...
std::string Rconv(int32_t r);

// The architecture descriptors (byte orders are set by init).
extern obj::LinkArch Linkppc64;
// The byte order of this descriptor, like that of Linkppc64, is assigned only when init runs, not
// where the descriptor is declared.
extern obj::LinkArch Linkppc64le;

// Start-up: runs obj::init, sets the byte orders, registers the register and
// opcode ranges with the printers. Runs once; later calls return at once.
void init();

}  // namespace ppc64
