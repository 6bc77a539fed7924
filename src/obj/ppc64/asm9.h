// Operand classes, the instruction table, rotate masks, opcode words and the
// encoder of the PowerPC 64 back end.
#pragma once

#include <cstdint>
#include <string>

#include "obj/link.h"
#include "obj/ppc64/aout.h"

namespace ppc64 {

// Operand classes, in the order of cnames9. The acceptance matrix is indexed
// by them and the instruction table sorted by them.
enum : uint8_t {
  C_NONE,
  C_REG,
  C_FREG,
  C_CREG,
  C_SPR,   // special register other than XER, LR, CTR; device control register
  C_ZCON,  // 0
  C_SCON,  // 1 to 0x7fff
  C_UCON,  // low 16 bits zero
  C_ADDCON,  // -0x8000 to -1
  C_ANDCON,  // 0x8000 to 0xffff
  C_LCON,    // other 32-bit constant; address of a symbol
  C_DCON,    // other 64-bit constant
  C_SACON,   // small address constant off a register or the frame
  C_SECON,
  C_LACON,
  C_LECON,
  C_DACON,
  C_SBRA,
  C_LBRA,
  C_SAUTO,
  C_LAUTO,
  C_SEXT,
  C_LEXT,
  C_ZOREG,
  C_SOREG,
  C_LOREG,
  C_FPSCR,
  C_MSR,
  C_XER,
  C_LR,
  C_CTR,
  C_ANY,
  C_GOK,
  C_ADDR,
  C_TEXTSIZE,
  C_NCLASS,  // number of classes; not a class
};

// Offsets in [-SmallOffsetLimit, SmallOffsetLimit) fit a displacement.
inline constexpr int64_t SmallOffsetLimit = 32760;

extern const char* const cnames9[C_NCLASS + 1];
// A class name for diagnostics: cnames9 entry, else "C_??".
std::string DRconv(int c);

// One instruction-table row.
struct Optab {
  int16_t as;
  uint8_t a1;  // From
  uint8_t a2;  // middle register: C_NONE or C_REG
  uint8_t a3;  // From3
  uint8_t a4;  // To
  int8_t type_;  // encoding form
  int8_t size;   // bytes emitted
  int16_t param;  // implied base register
};

// The rows in definition order, ending with an XXX row.
extern const Optab optab0[];
// The number of rows, the terminating one included.
extern const int NOPTAB;
// The rows sorted by buildop (empty before it runs).
extern Optab optab[];

// The rows of one opcode: optab[start, stop); start == stop when none.
struct Oprang {
  int start = 0;
  int stop = 0;
};
// Indexed by opcode & 0xfff: the generic opcodes and ours fall on distinct
// entries.
inline constexpr int NOPRANGE = LAST - ABase;
extern Oprang oprange[NOPRANGE];
extern uint8_t xcmp[C_NCLASS][C_NCLASS];

// Operand classification; leaves the computed offset in ctxt->Instoffset.
int aclass(obj::Link* ctxt, const obj::Addr* a);
// The offset aclass computes for a (0 for none or an absent operand).
int64_t vregoff(obj::Link* ctxt, const obj::Addr* a);
int32_t regoff(obj::Link* ctxt, const obj::Addr* a);

// Whether row class a accepts operand class b.
bool cmp(int a, int b);
// Sorts the table and fills xcmp and oprange. Runs once.
void buildop(obj::Link* ctxt);
// The row for p; reports an illegal combination and returns a fallback row.
// A record keeps its row once found, and sizing and encoding ask for it
// several times, so that answer is given in line.
const Optab* oplookSearch(obj::Link* ctxt, obj::Prog* p);
inline const Optab* oplook(obj::Link* ctxt, obj::Prog* p) {
  return p->Optab != 0 ? &optab[p->Optab - 1] : oplookSearch(ctxt, p);
}
// Prints p and a newline on standard output.
void prasm(const obj::Prog* p);

// Rotate masks: m[0] = MB, m[1] = ME in the architecture's bit numbering.
bool getmask(uint8_t m[2], uint32_t v);
void maskgen(obj::Link* ctxt, obj::Prog* p, uint8_t m[2], uint32_t v);
bool getmask64(uint8_t m[2], uint64_t v);
void maskgen64(obj::Link* ctxt, obj::Prog* p, uint8_t m[2], uint64_t v);

// Base words by opcode; an opcode without one is reported and gives 0.
uint32_t oprrr(obj::Link* ctxt, int a);
uint32_t opirr(obj::Link* ctxt, int a);  // a + LAST: the high-half immediates
uint32_t opload(obj::Link* ctxt, int a);
uint32_t oploadx(obj::Link* ctxt, int a);
uint32_t opstore(obj::Link* ctxt, int a);
uint32_t opstorex(obj::Link* ctxt, int a);

// Encodes p by row o into out[0..4].
void asmout(obj::Link* ctxt, obj::Prog* p, const Optab* o, uint32_t out[5]);

// The Assemble hook: lays out and encodes one function.
void span9(obj::Link* ctxt, obj::LSym* cursym);

}  // namespace ppc64
