// PowerPC 64 register and opcode numbers, shared by the back end and the
// assembler's keyword table, and the back end's entry points.
#pragma once

#include <cstdint>
#include <string>

#include "obj/link.h"

namespace ppc64 {

// Register numbers; 0 means no register.
enum : int16_t {
  REG_R0 = 0x1000, REG_R1, REG_R2, REG_R3, REG_R4, REG_R5, REG_R6, REG_R7,
  REG_R8, REG_R9, REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15,
  REG_R16, REG_R17, REG_R18, REG_R19, REG_R20, REG_R21, REG_R22, REG_R23,
  REG_R24, REG_R25, REG_R26, REG_R27, REG_R28, REG_R29, REG_R30, REG_R31,

  REG_F0 = 0x1020, REG_F1, REG_F2, REG_F3, REG_F4, REG_F5, REG_F6, REG_F7,
  REG_F8, REG_F9, REG_F10, REG_F11, REG_F12, REG_F13, REG_F14, REG_F15,
  REG_F16, REG_F17, REG_F18, REG_F19, REG_F20, REG_F21, REG_F22, REG_F23,
  REG_F24, REG_F25, REG_F26, REG_F27, REG_F28, REG_F29, REG_F30, REG_F31,

  REG_CR0 = 0x1040, REG_CR1, REG_CR2, REG_CR3, REG_CR4, REG_CR5, REG_CR6, REG_CR7,
  REG_MSR = 0x1048,
  REG_FPSCR = 0x1049,
  REG_CR = 0x104a,

  REG_SPECIAL = 0x1400,  // special-purpose register n is REG_SPECIAL + n
  REG_XER = REG_SPECIAL + 1,
  REG_LR = REG_SPECIAL + 8,
  REG_CTR = REG_SPECIAL + 9,

  REG_DCR0 = 0x1800,  // device control register n is REG_DCR0 + n

  REG_END = 0x1c00,  // one past the registered range
};

// Register roles in generated code.
enum : int16_t {
  RegZero = REG_R0,    // reads as zero; as a base it means no base
  RegSP = REG_R1,      // stack pointer
  RegStatic = REG_R2,  // implied base of external operands
  RegG = REG_R30,      // the running thread's context record, written "g"
  RegTmp = REG_R31,    // scratch of every synthesized sequence
  RegSpecialBase = REG_CR0,  // first number that is not a general or float register
};

// The opcode list. One list feeds the enum and Anames so the two cannot drift.
#define PPC64_OPCODES(X) \
  X(ADD) X(ADDCC) X(ADDV) X(ADDVCC) X(ADDC) X(ADDCCC) X(ADDCV) X(ADDCVCC) \
  X(ADDME) X(ADDMECC) X(ADDMEVCC) X(ADDMEV) X(ADDE) X(ADDECC) X(ADDEVCC) X(ADDEV) \
  X(ADDZE) X(ADDZECC) X(ADDZEVCC) X(ADDZEV) X(AND) X(ANDCC) X(ANDN) X(ANDNCC) \
  X(BC) X(BCL) X(BEQ) X(BGE) X(BGT) X(BLE) X(BLT) X(BNE) \
  X(BVC) X(BVS) X(CMP) X(CMPU) X(CNTLZW) X(CNTLZWCC) X(CRAND) X(CRANDN) \
  X(CREQV) X(CRNAND) X(CRNOR) X(CROR) X(CRORN) X(CRXOR) X(DIVW) X(DIVWCC) \
  X(DIVWVCC) X(DIVWV) X(DIVWU) X(DIVWUCC) X(DIVWUVCC) X(DIVWUV) X(EQV) X(EQVCC) \
  X(EXTSB) X(EXTSBCC) X(EXTSH) X(EXTSHCC) X(FABS) X(FABSCC) X(FADD) X(FADDCC) \
  X(FADDS) X(FADDSCC) X(FCMPO) X(FCMPU) X(FCTIW) X(FCTIWCC) X(FCTIWZ) X(FCTIWZCC) \
  X(FDIV) X(FDIVCC) X(FDIVS) X(FDIVSCC) X(FMADD) X(FMADDCC) X(FMADDS) X(FMADDSCC) \
  X(FMOVD) X(FMOVDCC) X(FMOVDU) X(FMOVS) X(FMOVSU) X(FMSUB) X(FMSUBCC) X(FMSUBS) \
  X(FMSUBSCC) X(FMUL) X(FMULCC) X(FMULS) X(FMULSCC) X(FNABS) X(FNABSCC) X(FNEG) \
  X(FNEGCC) X(FNMADD) X(FNMADDCC) X(FNMADDS) X(FNMADDSCC) X(FNMSUB) X(FNMSUBCC) X(FNMSUBS) \
  X(FNMSUBSCC) X(FRSP) X(FRSPCC) X(FSUB) X(FSUBCC) X(FSUBS) X(FSUBSCC) X(MOVMW) \
  X(LSW) X(LWAR) X(MOVWBR) X(MOVB) X(MOVBU) X(MOVBZ) X(MOVBZU) X(MOVH) \
  X(MOVHBR) X(MOVHU) X(MOVHZ) X(MOVHZU) X(MOVW) X(MOVWU) X(MOVFL) X(MOVCRFS) \
  X(MTFSB0) X(MTFSB0CC) X(MTFSB1) X(MTFSB1CC) X(MULHW) X(MULHWCC) X(MULHWU) X(MULHWUCC) \
  X(MULLW) X(MULLWCC) X(MULLWVCC) X(MULLWV) X(NAND) X(NANDCC) X(NEG) X(NEGCC) \
  X(NEGVCC) X(NEGV) X(NOR) X(NORCC) X(OR) X(ORCC) X(ORN) X(ORNCC) \
  X(REM) X(REMCC) X(REMV) X(REMVCC) X(REMU) X(REMUCC) X(REMUV) X(REMUVCC) \
  X(RFI) X(RLWMI) X(RLWMICC) X(RLWNM) X(RLWNMCC) X(SLW) X(SLWCC) X(SRW) \
  X(SRAW) X(SRAWCC) X(SRWCC) X(STSW) X(STWCCC) X(SUB) X(SUBCC) X(SUBVCC) \
  X(SUBC) X(SUBCCC) X(SUBCV) X(SUBCVCC) X(SUBME) X(SUBMECC) X(SUBMEVCC) X(SUBMEV) \
  X(SUBV) X(SUBE) X(SUBECC) X(SUBEV) X(SUBEVCC) X(SUBZE) X(SUBZECC) X(SUBZEVCC) \
  X(SUBZEV) X(SYNC) X(XOR) X(XORCC) X(DCBF) X(DCBI) X(DCBST) X(DCBT) \
  X(DCBTST) X(DCBZ) X(ECIWX) X(ECOWX) X(EIEIO) X(ICBI) X(ISYNC) X(PTESYNC) \
  X(TLBIE) X(TLBIEL) X(TLBSYNC) X(TW) X(SYSCALL) X(WORD) X(RFCI) X(FRES) \
  X(FRESCC) X(FRSQRTE) X(FRSQRTECC) X(FSEL) X(FSELCC) X(FSQRT) X(FSQRTCC) X(FSQRTS) \
  X(FSQRTSCC) X(CNTLZD) X(CNTLZDCC) X(CMPW) X(CMPWU) X(DIVD) X(DIVDCC) X(DIVDVCC) \
  X(DIVDV) X(DIVDU) X(DIVDUCC) X(DIVDUVCC) X(DIVDUV) X(EXTSW) X(EXTSWCC) X(FCFID) \
  X(FCFIDCC) X(FCTID) X(FCTIDCC) X(FCTIDZ) X(FCTIDZCC) X(LDAR) X(MOVD) X(MOVDU) \
  X(MOVWZ) X(MOVWZU) X(MULHD) X(MULHDCC) X(MULHDU) X(MULHDUCC) X(MULLD) X(MULLDCC) \
  X(MULLDVCC) X(MULLDV) X(RFID) X(RLDMI) X(RLDMICC) X(RLDC) X(RLDCCC) X(RLDCR) \
  X(RLDCRCC) X(RLDCL) X(RLDCLCC) X(SLBIA) X(SLBIE) X(SLBMFEE) X(SLBMFEV) X(SLBMTE) \
  X(SLD) X(SLDCC) X(SRD) X(SRAD) X(SRADCC) X(SRDCC) X(STDCCC) X(TD) \
  X(DWORD) X(REMD) X(REMDCC) X(REMDV) X(REMDVCC) X(REMDU) X(REMDUCC) X(REMDUV) \
  X(REMDUVCC) X(HRFID) \

inline constexpr int ABase = 0x4000;

// Opcode numbers: ABase + position in Anames. The first obj::A_ARCHSPECIFIC
// numbers mirror the generic opcodes and name no instruction.
enum : int16_t {
  ABeforeFirst_ = ABase + obj::A_ARCHSPECIFIC - 1,  // so that ADD is 0x4013
#define PPC64_ENUM(name) name,
  PPC64_OPCODES(PPC64_ENUM)
#undef PPC64_ENUM
  LAST,  // one past the last opcode; opcode + LAST keys the high-half immediates
};
static_assert(ADD == 0x4013 && HRFID == 0x4134 && LAST == 0x4135);

// Opcode names indexed by opcode - ABase.
inline constexpr int NAnames = LAST - ABase + 1;
extern const char* const Anames[NAnames];

// Register text: "R3", "g", "F0", "CR2", "LR", "SPR(5)", "DCR(0)", "Rgok(75)"...
std::string Rconv(int32_t r);

// The architecture descriptors (byte orders are set by init).
extern obj::LinkArch Linkppc64;
extern obj::LinkArch Linkppc64le;

// Start-up: runs obj::init, sets the byte orders, registers the register and
// opcode ranges with the printers. Runs once; later calls return at once.
void init();

}  // namespace ppc64
