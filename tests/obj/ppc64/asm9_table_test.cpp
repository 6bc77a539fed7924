/*
 * Checks the ppc64 assembler's tables against fixed expectations: the opcode-word lookups, operand
 * classification, the sorted optab with its oplook cache, and the rotate-mask helpers. Each test
 * gets a testing::Context whose diags vector collects reported errors, so tests can check both the
 * returned values and the exact message format and arguments. The Lookup fixture builds the global
 * oprange index with buildop before any oplook call, and oplook then caches what it finds inside
 * the Prog and its operands. When llvm-mc is available, the same word table is disassembled in
 * both byte orders to confirm each word decodes as the expected instruction.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "obj/list.h"
#include "obj/ppc64/asm9.h"
#include "fixture.h"
#include "llvm_mc.h"

namespace ppc64 {
namespace {

using testing::Context;

using OpFn = uint32_t (*)(obj::Link*, int);
// Shifts the opcode past LAST so that opirr takes its second set of immediate forms, the ones
// llvm-mc prints as lis, andis., oris and xoris; it shares OpFn's signature so it can sit in the
// same table and fns array.
uint32_t opirrHigh(obj::Link* ctxt, int a) { return opirr(ctxt, a + LAST); }

// One expected result: calling fn with opcode as must return word, and llvm-mc must print mnemonic
// for that word.
struct WordCase {
  // The lookup under test; identity of this pointer also forms half of the duplicate-detection
  // key.
  OpFn fn;
  int as;
  uint32_t word;
  const char* mnemonic;  // as llvm-mc prints it; "" where it knows no such word
};

// Every entry of the six lookups; llvm-mc prints simplified mnemonics where
// the fields are zero (mr, li, bt, rotld...).
const WordCase wordCases[] = {
    {oprrr, ADD, 0x7c000214, "add"},
    {oprrr, ADDCC, 0x7c000215, "add."},
    {oprrr, ADDV, 0x7c000614, "addo"},
    {oprrr, ADDVCC, 0x7c000615, "addo."},
    {oprrr, ADDC, 0x7c000014, "addc"},
    {oprrr, ADDCCC, 0x7c000015, "addc."},
    {oprrr, ADDCV, 0x7c000414, "addco"},
    {oprrr, ADDCVCC, 0x7c000415, "addco."},
    {oprrr, ADDME, 0x7c0001d4, "addme"},
    {oprrr, ADDMECC, 0x7c0001d5, "addme."},
    {oprrr, ADDMEVCC, 0x7c0005d5, "addmeo."},
    {oprrr, ADDMEV, 0x7c0005d4, "addmeo"},
    {oprrr, ADDE, 0x7c000114, "adde"},
    {oprrr, ADDECC, 0x7c000115, "adde."},
    {oprrr, ADDEVCC, 0x7c000515, "addeo."},
    {oprrr, ADDEV, 0x7c000514, "addeo"},
    {oprrr, ADDZE, 0x7c000194, "addze"},
    {oprrr, ADDZECC, 0x7c000195, "addze."},
    {oprrr, ADDZEVCC, 0x7c000595, "addzeo."},
    {oprrr, ADDZEV, 0x7c000594, "addzeo"},
    {oprrr, AND, 0x7c000038, "and"},
    {oprrr, ANDCC, 0x7c000039, "and."},
    {oprrr, ANDN, 0x7c000078, "andc"},
    {oprrr, ANDNCC, 0x7c000079, "andc."},
    {oprrr, CMP, 0x7c200000, "cmpd"},
    {oprrr, CMPU, 0x7c200040, "cmpld"},
    {oprrr, CNTLZW, 0x7c000034, "cntlzw"},
    {oprrr, CNTLZWCC, 0x7c000035, "cntlzw."},
    {oprrr, CRAND, 0x4c000202, "crand"},
    {oprrr, CRANDN, 0x4c000102, "crandc"},
    {oprrr, CREQV, 0x4c000242, "crset"},
    {oprrr, CRNAND, 0x4c0001c2, "crnand"},
    {oprrr, CRNOR, 0x4c000042, "crnot"},
    {oprrr, CROR, 0x4c000382, "crmove"},
    {oprrr, CRORN, 0x4c000342, "crorc"},
    {oprrr, CRXOR, 0x4c000182, "crclr"},
    {oprrr, DIVW, 0x7c0003d6, "divw"},
    {oprrr, DIVWCC, 0x7c0003d7, "divw."},
    {oprrr, DIVWVCC, 0x7c0007d7, "divwo."},
    {oprrr, DIVWV, 0x7c0007d6, "divwo"},
    {oprrr, DIVWU, 0x7c000396, "divwu"},
    {oprrr, DIVWUCC, 0x7c000397, "divwu."},
    {oprrr, DIVWUVCC, 0x7c000797, "divwuo."},
    {oprrr, DIVWUV, 0x7c000796, "divwuo"},
    {oprrr, EQV, 0x7c000238, "eqv"},
    {oprrr, EQVCC, 0x7c000239, "eqv."},
    {oprrr, EXTSB, 0x7c000774, "extsb"},
    {oprrr, EXTSBCC, 0x7c000775, "extsb."},
    {oprrr, EXTSH, 0x7c000734, "extsh"},
    {oprrr, EXTSHCC, 0x7c000735, "extsh."},
    {oprrr, FABS, 0xfc000210, "fabs"},
    {oprrr, FABSCC, 0xfc000211, "fabs."},
    {oprrr, FADD, 0xfc00002a, "fadd"},
    {oprrr, FADDCC, 0xfc00002b, "fadd."},
    {oprrr, FADDS, 0xec00002a, "fadds"},
    {oprrr, FADDSCC, 0xec00002b, "fadds."},
    {oprrr, FCMPO, 0xfc000040, "fcmpo"},
    {oprrr, FCMPU, 0xfc000000, "fcmpu"},
    {oprrr, FCTIW, 0xfc00001c, "fctiw"},
    {oprrr, FCTIWCC, 0xfc00001d, "fctiw."},
    {oprrr, FCTIWZ, 0xfc00001e, "fctiwz"},
    {oprrr, FCTIWZCC, 0xfc00001f, "fctiwz."},
    {oprrr, FDIV, 0xfc000024, "fdiv"},
    {oprrr, FDIVCC, 0xfc000025, "fdiv."},
    {oprrr, FDIVS, 0xec000024, "fdivs"},
    {oprrr, FDIVSCC, 0xec000025, "fdivs."},
    {oprrr, FMADD, 0xfc00003a, "fmadd"},
    {oprrr, FMADDCC, 0xfc00003b, "fmadd."},
    {oprrr, FMADDS, 0xec00003a, "fmadds"},
    {oprrr, FMADDSCC, 0xec00003b, "fmadds."},
    {oprrr, FMOVD, 0xfc000090, "fmr"},
    {oprrr, FMOVDCC, 0xfc000091, "fmr."},
    {oprrr, FMOVS, 0xfc000090, "fmr"},
    {oprrr, FMSUB, 0xfc000038, "fmsub"},
    {oprrr, FMSUBCC, 0xfc000039, "fmsub."},
    {oprrr, FMSUBS, 0xec000038, "fmsubs"},
    {oprrr, FMSUBSCC, 0xec000039, "fmsubs."},
    {oprrr, FMUL, 0xfc000032, "fmul"},
    {oprrr, FMULCC, 0xfc000033, "fmul."},
    {oprrr, FMULS, 0xec000032, "fmuls"},
    {oprrr, FMULSCC, 0xec000033, "fmuls."},
    {oprrr, FNABS, 0xfc000110, "fnabs"},
    {oprrr, FNABSCC, 0xfc000111, "fnabs."},
    {oprrr, FNEG, 0xfc000050, "fneg"},
    {oprrr, FNEGCC, 0xfc000051, "fneg."},
    {oprrr, FNMADD, 0xfc00003e, "fnmadd"},
    {oprrr, FNMADDCC, 0xfc00003f, "fnmadd."},
    {oprrr, FNMADDS, 0xec00003e, "fnmadds"},
    {oprrr, FNMADDSCC, 0xec00003f, "fnmadds."},
    {oprrr, FNMSUB, 0xfc00003c, "fnmsub"},
    {oprrr, FNMSUBCC, 0xfc00003d, "fnmsub."},
    {oprrr, FNMSUBS, 0xec00003c, "fnmsubs"},
    {oprrr, FNMSUBSCC, 0xec00003d, "fnmsubs."},
    {oprrr, FRSP, 0xfc000018, "frsp"},
    {oprrr, FRSPCC, 0xfc000019, "frsp."},
    {oprrr, FSUB, 0xfc000028, "fsub"},
    {oprrr, FSUBCC, 0xfc000029, "fsub."},
    {oprrr, FSUBS, 0xec000028, "fsubs"},
    {oprrr, FSUBSCC, 0xec000029, "fsubs."},
    {oprrr, MTFSB0, 0xfc00008c, "mtfsb0"},
    {oprrr, MTFSB0CC, 0xfc00008d, ""},
    {oprrr, MTFSB1, 0xfc00004c, "mtfsb1"},
    {oprrr, MTFSB1CC, 0xfc00004d, ""},
    {oprrr, MULHW, 0x7c000096, "mulhw"},
    {oprrr, MULHWCC, 0x7c000097, "mulhw."},
    {oprrr, MULHWU, 0x7c000016, "mulhwu"},
    {oprrr, MULHWUCC, 0x7c000017, "mulhwu."},
    {oprrr, MULLW, 0x7c0001d6, "mullw"},
    {oprrr, MULLWCC, 0x7c0001d7, "mullw."},
    {oprrr, MULLWVCC, 0x7c0005d7, "mullwo."},
    {oprrr, MULLWV, 0x7c0005d6, "mullwo"},
    {oprrr, NAND, 0x7c0003b8, "nand"},
    {oprrr, NANDCC, 0x7c0003b9, "nand."},
    {oprrr, NEG, 0x7c0000d0, "neg"},
    {oprrr, NEGCC, 0x7c0000d1, "neg."},
    {oprrr, NEGVCC, 0x7c0004d1, "nego."},
    {oprrr, NEGV, 0x7c0004d0, "nego"},
    {oprrr, NOR, 0x7c0000f8, "not"},
    {oprrr, NORCC, 0x7c0000f9, "not."},
    {oprrr, OR, 0x7c000378, "mr"},
    {oprrr, ORCC, 0x7c000379, "mr."},
    {oprrr, ORN, 0x7c000338, "orc"},
    {oprrr, ORNCC, 0x7c000339, "orc."},
    {oprrr, REM, 0x7c0003d6, "divw"},
    {oprrr, REMCC, 0x7c0003d7, "divw."},
    {oprrr, REMV, 0x7c0007d6, "divwo"},
    {oprrr, REMVCC, 0x7c0007d7, "divwo."},
    {oprrr, REMU, 0x7c000396, "divwu"},
    {oprrr, REMUCC, 0x7c000397, "divwu."},
    {oprrr, REMUV, 0x7c000796, "divwuo"},
    {oprrr, REMUVCC, 0x7c000797, "divwuo."},
    {oprrr, RFI, 0x4c000064, "rfi"},
    {oprrr, RLWMI, 0x50000000, "rlwimi"},
    {oprrr, RLWMICC, 0x50000001, "rlwimi."},
    {oprrr, RLWNM, 0x5c000000, "rlwnm"},
    {oprrr, RLWNMCC, 0x5c000001, "rlwnm."},
    {oprrr, SLW, 0x7c000030, "slw"},
    {oprrr, SLWCC, 0x7c000031, "slw."},
    {oprrr, SRW, 0x7c000430, "srw"},
    {oprrr, SRAW, 0x7c000630, "sraw"},
    {oprrr, SRAWCC, 0x7c000631, "sraw."},
    {oprrr, SRWCC, 0x7c000431, "srw."},
    {oprrr, SUB, 0x7c000050, "sub"},
    {oprrr, SUBCC, 0x7c000051, "sub."},
    {oprrr, SUBVCC, 0x7c000451, "subfo."},
    {oprrr, SUBC, 0x7c000010, "subc"},
    {oprrr, SUBCCC, 0x7c000011, "subc."},
    {oprrr, SUBCV, 0x7c000410, "subfco"},
    {oprrr, SUBCVCC, 0x7c000411, "subfco."},
    {oprrr, SUBME, 0x7c0001d0, "subfme"},
    {oprrr, SUBMECC, 0x7c0001d1, "subfme."},
    {oprrr, SUBMEVCC, 0x7c0005d1, "subfmeo."},
    {oprrr, SUBMEV, 0x7c0005d0, "subfmeo"},
    {oprrr, SUBV, 0x7c000450, "subfo"},
    {oprrr, SUBE, 0x7c000110, "subfe"},
    {oprrr, SUBECC, 0x7c000111, "subfe."},
    {oprrr, SUBEV, 0x7c000510, "subfeo"},
    {oprrr, SUBEVCC, 0x7c000511, "subfeo."},
    {oprrr, SUBZE, 0x7c000190, "subfze"},
    {oprrr, SUBZECC, 0x7c000191, "subfze."},
    {oprrr, SUBZEVCC, 0x7c000591, "subfzeo."},
    {oprrr, SUBZEV, 0x7c000590, "subfzeo"},
    {oprrr, SYNC, 0x7c0004ac, "sync"},
    {oprrr, XOR, 0x7c000278, "xor"},
    {oprrr, XORCC, 0x7c000279, "xor."},
    {oprrr, DCBF, 0x7c0000ac, "dcbf"},
    {oprrr, DCBI, 0x7c0003ac, "dcbi"},
    {oprrr, DCBST, 0x7c00006c, "dcbst"},
    {oprrr, DCBT, 0x7c00022c, "dcbt"},
    {oprrr, DCBTST, 0x7c0001ec, "dcbtst"},
    {oprrr, DCBZ, 0x7c0007ec, "dcbz"},
    {oprrr, EIEIO, 0x7c0006ac, "eieio"},
    {oprrr, ICBI, 0x7c0007ac, "icbi"},
    {oprrr, ISYNC, 0x4c00012c, "isync"},
    {oprrr, PTESYNC, 0x7c4004ac, "ptesync"},
    {oprrr, TLBIE, 0x7c000264, "tlbie"},
    {oprrr, TLBIEL, 0x7c000224, "tlbiel"},
    {oprrr, TLBSYNC, 0x7c00046c, "tlbsync"},
    {oprrr, TW, 0x7c000008, "tw"},
    {oprrr, SYSCALL, 0x44000002, "sc"},
    {oprrr, RFCI, 0x4c000066, "rfci"},
    {oprrr, FRES, 0xec000030, "fres"},
    {oprrr, FRESCC, 0xec000031, "fres."},
    {oprrr, FRSQRTE, 0xfc000034, "frsqrte"},
    {oprrr, FRSQRTECC, 0xfc000035, "frsqrte."},
    {oprrr, FSEL, 0xfc00002e, "fsel"},
    {oprrr, FSELCC, 0xfc00002f, "fsel."},
    {oprrr, FSQRT, 0xfc00002c, "fsqrt"},
    {oprrr, FSQRTCC, 0xfc00002d, "fsqrt."},
    {oprrr, FSQRTS, 0xec00002c, "fsqrts"},
    {oprrr, FSQRTSCC, 0xec00002d, "fsqrts."},
    {oprrr, CNTLZD, 0x7c000074, "cntlzd"},
    {oprrr, CNTLZDCC, 0x7c000075, "cntlzd."},
    {oprrr, CMPW, 0x7c000000, "cmpw"},
    {oprrr, CMPWU, 0x7c000040, "cmplw"},
    {oprrr, DIVD, 0x7c0003d2, "divd"},
    {oprrr, DIVDCC, 0x7c0003d3, "divd."},
    {oprrr, DIVDVCC, 0x7c0007d3, "divdo."},
    {oprrr, DIVDV, 0x7c0007d2, "divdo"},
    {oprrr, DIVDU, 0x7c000392, "divdu"},
    {oprrr, DIVDUCC, 0x7c000393, "divdu."},
    {oprrr, DIVDUVCC, 0x7c000793, "divduo."},
    {oprrr, DIVDUV, 0x7c000792, "divduo"},
    {oprrr, EXTSW, 0x7c0007b4, "extsw"},
    {oprrr, EXTSWCC, 0x7c0007b5, "extsw."},
    {oprrr, FCFID, 0xfc00069c, "fcfid"},
    {oprrr, FCFIDCC, 0xfc00069d, "fcfid."},
    {oprrr, FCTID, 0xfc00065c, "fctid"},
    {oprrr, FCTIDCC, 0xfc00065d, "fctid."},
    {oprrr, FCTIDZ, 0xfc00065e, "fctidz"},
    {oprrr, FCTIDZCC, 0xfc00065f, "fctidz."},
    {oprrr, MULHD, 0x7c000092, "mulhd"},
    {oprrr, MULHDCC, 0x7c000093, "mulhd."},
    {oprrr, MULHDU, 0x7c000012, "mulhdu"},
    {oprrr, MULHDUCC, 0x7c000013, "mulhdu."},
    {oprrr, MULLD, 0x7c0001d2, "mulld"},
    {oprrr, MULLDCC, 0x7c0001d3, "mulld."},
    {oprrr, MULLDVCC, 0x7c0005d3, "mulldo."},
    {oprrr, MULLDV, 0x7c0005d2, "mulldo"},
    {oprrr, RFID, 0x4c000024, "rfid"},
    {oprrr, RLDCR, 0x78000012, "rldcr"},
    {oprrr, RLDCL, 0x78000010, "rotld"},
    {oprrr, SLBIA, 0x7c0003e4, "slbia"},
    {oprrr, SLBIE, 0x7c000364, "slbie"},
    {oprrr, SLBMFEE, 0x7c000726, "slbmfee"},
    {oprrr, SLBMFEV, 0x7c0006a6, "slbmfev"},
    {oprrr, SLBMTE, 0x7c000324, "slbmte"},
    {oprrr, SLD, 0x7c000036, "sld"},
    {oprrr, SLDCC, 0x7c000037, "sld."},
    {oprrr, SRD, 0x7c000436, "srd"},
    {oprrr, SRAD, 0x7c000634, "srad"},
    {oprrr, SRADCC, 0x7c000635, "srad."},
    {oprrr, SRDCC, 0x7c000437, "srd."},
    {oprrr, TD, 0x7c000088, "td"},
    {oprrr, REMD, 0x7c0003d2, "divd"},
    {oprrr, REMDCC, 0x7c0003d3, "divd."},
    {oprrr, REMDV, 0x7c0007d2, "divdo"},
    {oprrr, REMDVCC, 0x7c0007d3, "divdo."},
    {oprrr, REMDU, 0x7c000392, "divdu"},
    {oprrr, REMDUCC, 0x7c000393, "divdu."},
    {oprrr, REMDUV, 0x7c000792, "divduo"},
    {oprrr, REMDUVCC, 0x7c000793, "divduo."},
    {oprrr, HRFID, 0x4c000224, "hrfid"},
    {oprrr, RLDCLCC, 0x78000011, "rotld."},
    {oprrr, RLDCRCC, 0x78000013, "rldcr."},
    {opirr, obj::CALL, 0x48000001, "bl"},
    {opirr, obj::DUFFCOPY, 0x48000001, "bl"},
    {opirr, obj::DUFFZERO, 0x48000001, "bl"},
    {opirr, obj::JMP, 0x48000000, "b"},
    {opirr, ADD, 0x38000000, "li"},
    {opirr, ADDC, 0x30000000, "addic"},
    {opirr, ADDCCC, 0x34000000, "addic."},
    {opirr, ANDCC, 0x70000000, "andi."},
    {opirr, BC, 0x40000000, "bdnzf"},
    {opirr, BCL, 0x40000001, "bdnzfl"},
    {opirr, BEQ, 0x41820000, "bt"},
    {opirr, BGE, 0x40800000, "bf"},
    {opirr, BGT, 0x41810000, "bt"},
    {opirr, BLE, 0x40810000, "bf"},
    {opirr, BLT, 0x41800000, "bt"},
    {opirr, BNE, 0x40820000, "bf"},
    {opirr, BVC, 0x40830000, "bf"},
    {opirr, BVS, 0x41830000, "bt"},
    {opirr, CMP, 0x2c200000, "cmpdi"},
    {opirr, CMPU, 0x28200000, "cmpldi"},
    {opirr, LSW, 0x7c0004aa, "lswi"},
    {opirr, MULLW, 0x1c000000, "mulli"},
    {opirr, OR, 0x60000000, "nop"},
    {opirr, RLWMI, 0x50000000, "rlwimi"},
    {opirr, RLWMICC, 0x50000001, "rlwimi."},
    {opirr, RLWNM, 0x54000000, "rlwinm"},
    {opirr, RLWNMCC, 0x54000001, "rlwinm."},
    {opirr, SRAW, 0x7c000670, "srawi"},
    {opirr, SRAWCC, 0x7c000671, "srawi."},
    {opirr, STSW, 0x7c0005aa, "stswi"},
    {opirr, SUBC, 0x20000000, "subfic"},
    {opirr, XOR, 0x68000000, "xnop"},
    {opirr, TW, 0x0c000000, "twi"},
    {opirr, CMPW, 0x2c000000, "cmpwi"},
    {opirr, CMPWU, 0x28000000, "cmplwi"},
    {opirr, RLDMI, 0x7800000c, "rldimi"},
    {opirr, RLDMICC, 0x7800000d, "rldimi."},
    {opirr, RLDC, 0x78000008, "rldic"},
    {opirr, RLDCCC, 0x78000009, "rldic."},
    {opirr, RLDCR, 0x78000004, "rldicr"},
    {opirr, RLDCRCC, 0x78000005, "rldicr."},
    {opirr, RLDCL, 0x78000000, "rotldi"},
    {opirr, RLDCLCC, 0x78000001, "rotldi."},
    {opirr, SRAD, 0x7c000674, "sradi"},
    {opirr, SRADCC, 0x7c000675, "sradi."},
    {opirr, TD, 0x08000000, "tdi"},
    {opload, MOVD, 0xe8000000, "ld"},
    {opload, MOVDU, 0xe8000001, "ldu"},
    {opload, MOVW, 0xe8000002, "lwa"},
    {opload, MOVWZ, 0x80000000, "lwz"},
    {opload, MOVWZU, 0x84000000, "lwzu"},
    {opload, MOVH, 0xa8000000, "lha"},
    {opload, MOVHU, 0xac000000, "lhau"},
    {opload, MOVHZ, 0xa0000000, "lhz"},
    {opload, MOVHZU, 0xa4000000, "lhzu"},
    {opload, MOVB, 0x88000000, "lbz"},
    {opload, MOVBZ, 0x88000000, "lbz"},
    {opload, MOVBU, 0x8c000000, "lbzu"},
    {opload, MOVBZU, 0x8c000000, "lbzu"},
    {opload, MOVMW, 0xb8000000, "lmw"},
    {opload, FMOVD, 0xc8000000, "lfd"},
    {opload, FMOVDU, 0xcc000000, "lfdu"},
    {opload, FMOVS, 0xc0000000, "lfs"},
    {opload, FMOVSU, 0xc4000000, "lfsu"},
    {oploadx, MOVD, 0x7c00002a, "ldx"},
    {oploadx, MOVDU, 0x7c00006a, "ldux"},
    {oploadx, MOVW, 0x7c0002aa, "lwax"},
    {oploadx, MOVWU, 0x7c0002ea, "lwaux"},
    {oploadx, MOVWZ, 0x7c00002e, "lwzx"},
    {oploadx, MOVWZU, 0x7c00006e, "lwzux"},
    {oploadx, MOVH, 0x7c0002ae, "lhax"},
    {oploadx, MOVHU, 0x7c0002ee, "lhaux"},
    {oploadx, MOVHZ, 0x7c00022e, "lhzx"},
    {oploadx, MOVHZU, 0x7c00026e, "lhzux"},
    {oploadx, MOVB, 0x7c0000ae, "lbzx"},
    {oploadx, MOVBZ, 0x7c0000ae, "lbzx"},
    {oploadx, MOVBU, 0x7c0000ee, "lbzux"},
    {oploadx, MOVBZU, 0x7c0000ee, "lbzux"},
    {oploadx, MOVHBR, 0x7c00062c, "lhbrx"},
    {oploadx, MOVWBR, 0x7c00042c, "lwbrx"},
    {oploadx, LWAR, 0x7c000028, "lwarx"},
    {oploadx, LDAR, 0x7c0000a8, "ldarx"},
    {oploadx, LSW, 0x7c00042a, ""},
    {oploadx, ECIWX, 0x7c00026c, ""},
    {oploadx, FMOVD, 0x7c0004ae, "lfdx"},
    {oploadx, FMOVDU, 0x7c0004ee, "lfdux"},
    {oploadx, FMOVS, 0x7c00042e, "lfsx"},
    {oploadx, FMOVSU, 0x7c00046e, "lfsux"},
    {opstore, MOVD, 0xf8000000, "std"},
    {opstore, MOVDU, 0xf8000001, "stdu"},
    {opstore, MOVW, 0x90000000, "stw"},
    {opstore, MOVWZ, 0x90000000, "stw"},
    {opstore, MOVWU, 0x94000000, "stwu"},
    {opstore, MOVWZU, 0x94000000, "stwu"},
    {opstore, MOVH, 0xb0000000, "sth"},
    {opstore, MOVHZ, 0xb0000000, "sth"},
    {opstore, MOVHU, 0xb4000000, "sthu"},
    {opstore, MOVHZU, 0xb4000000, "sthu"},
    {opstore, MOVB, 0x98000000, "stb"},
    {opstore, MOVBZ, 0x98000000, "stb"},
    {opstore, MOVBU, 0x9c000000, "stbu"},
    {opstore, MOVBZU, 0x9c000000, "stbu"},
    {opstore, MOVMW, 0xbc000000, "stmw"},
    {opstore, STSW, 0x7c0005aa, "stswi"},
    {opstore, FMOVD, 0xd8000000, "stfd"},
    {opstore, FMOVDU, 0xdc000000, "stfdu"},
    {opstore, FMOVS, 0xd0000000, "stfs"},
    {opstore, FMOVSU, 0xd4000000, "stfsu"},
    {opstorex, MOVD, 0x7c00012a, "stdx"},
    {opstorex, MOVDU, 0x7c00016a, "stdux"},
    {opstorex, MOVW, 0x7c00012e, "stwx"},
    {opstorex, MOVWZ, 0x7c00012e, "stwx"},
    {opstorex, MOVWU, 0x7c00016e, "stwux"},
    {opstorex, MOVWZU, 0x7c00016e, "stwux"},
    {opstorex, MOVH, 0x7c00032e, "sthx"},
    {opstorex, MOVHZ, 0x7c00032e, "sthx"},
    {opstorex, MOVHU, 0x7c00036e, "sthux"},
    {opstorex, MOVHZU, 0x7c00036e, "sthux"},
    {opstorex, MOVB, 0x7c0001ae, "stbx"},
    {opstorex, MOVBZ, 0x7c0001ae, "stbx"},
    {opstorex, MOVBU, 0x7c0001ee, "stbux"},
    {opstorex, MOVBZU, 0x7c0001ee, "stbux"},
    {opstorex, MOVHBR, 0x7c00072c, "sthbrx"},
    {opstorex, MOVWBR, 0x7c00052c, "stwbrx"},
    {opstorex, STWCCC, 0x7c00012d, "stwcx."},
    {opstorex, STDCCC, 0x7c0001ad, "stdcx."},
    {opstorex, STSW, 0x7c00052a, ""},
    {opstorex, ECOWX, 0x7c00036c, ""},
    {opstorex, FMOVD, 0x7c0005ae, "stfdx"},
    {opstorex, FMOVDU, 0x7c0005ee, "stfdux"},
    {opstorex, FMOVS, 0x7c00052e, "stfsx"},
    {opstorex, FMOVSU, 0x7c00056e, "stfsux"},
    {opirrHigh, ADD, 0x3c000000, "lis"},
    {opirrHigh, ANDCC, 0x74000000, "andis."},
    {opirrHigh, OR, 0x64000000, "oris"},
    {opirrHigh, XOR, 0x6c000000, "xoris"},
};

// Checks both directions: each listed (lookup, opcode) pair gives its word without a report, and
// each unlisted pair from ADD up to LAST gives 0 with exactly one report.
TEST(OpcodeWords, EveryEntry) {
  Context c;
  // The six lookups plus opirrHigh, in the order the sweep below indexes them with i; the printed
  // i in a failure refers to this order.
  const OpFn fns[7] = {oprrr, opirr, opload, oploadx, opstore, opstorex, opirrHigh};
  // A pair that is already in the set makes insert return false in .second, so a row listed twice
  // fails here.
  std::set<std::pair<OpFn, int>> seen;
  for (const WordCase& w : wordCases) {
    // Aconv names the opcode in the failure message, because the raw number alone would not
    // identify the row.
    EXPECT_EQ(w.fn(&c.ctxt, w.as), w.word) << obj::Aconv(w.as);
    EXPECT_TRUE(seen.insert({w.fn, w.as}).second) << "listed twice: " << obj::Aconv(w.as);
  }
  // Listed pairs must be silent; any diag here means a lookup reported an error while still
  // returning a word.
  EXPECT_TRUE(c.diags.empty());

  // No other opcode has a word in any lookup.
  for (int a = ADD; a < LAST; a++)
    for (int i = 0; i < 7; i++) {
      // Linear scan of wordCases for each (opcode, lookup) pair; the table is small enough that no
      // index is built.
      bool listed = false;
      for (const WordCase& w : wordCases) listed |= w.fn == fns[i] && w.as == a;
      if (listed) continue;
      // A fresh Context per call so that its diags hold only this call's report, which makes the
      // exact count of one meaningful.
      Context d;
      // Unknown pairs must return 0 rather than a partial word; opcodes below ADD are not swept by
      // this loop and are covered by the next test.
      EXPECT_EQ(fns[i](&d.ctxt, a), 0u) << i << " " << obj::Aconv(a);
      EXPECT_EQ(d.diags.size(), 1u);
    }
}

TEST(OpcodeWords, UnknownOpcodesAreReportedAndGiveZero) {
  const struct {
    OpFn fn;
    int as;
    const char* format;
    std::string name;
  } cases[] = {
      {oprrr, FMOVDU, "bad r/r opcode %v", "FMOVDU"},
      {oprrr, obj::JMP, "bad r/r opcode %v", "JMP"},
      {opirr, obj::RET, "bad opcode i/r %v", "RET"},
      {opirr, ADDC + LAST, "bad opcode i/r %v", "A???" + std::to_string(ADDC + LAST)},
      {opirr, LAST, "bad opcode i/r %v", "LAST"},
      {opload, MOVWU, "bad load opcode %v", "MOVWU"},
      {opload, FMOVDCC, "bad load opcode %v", "FMOVDCC"},
      {oploadx, MOVMW, "bad loadx opcode %v", "MOVMW"},
      {opstore, MOVHBR, "unknown store opcode %v", "MOVHBR"},
      {opstorex, MOVMW, "unknown storex opcode %v", "MOVMW"},
  };
  // A fresh Context per case keeps the diags of one case from leaking into the next.
  for (const auto& k : cases) {
    Context c;
    EXPECT_EQ(k.fn(&c.ctxt, k.as), 0u);
    // ASSERT rather than EXPECT so that diags[0] is never read when nothing was reported.
    ASSERT_EQ(c.diags.size(), 1u);
    EXPECT_EQ(c.diags[0].format, k.format);
    // The %v argument is recorded already formatted as a string, so it is compared by name.
    EXPECT_EQ(c.diags[0].args, std::vector<std::string>{k.name});
  }
}

// Skips rather than fails where llvm-mc is absent, so the other tests still run on machines
// without it.
TEST(OpcodeWords, DecodeAsTheNamedInstruction) {
  if (testing::llvmMcPath().empty()) GTEST_SKIP() << "llvm-mc not found; install llvm-14 to check words against it";
  std::vector<uint32_t> words;
  // All words go to one disassembler run per byte order, keeping got[i] aligned with wordCases[i].
  for (const WordCase& w : wordCases) words.push_back(w.word);
  // le selects little-endian byte order; the same words must decode identically in both orders.
  for (bool le : {false, true}) {
    std::vector<std::string> got = testing::disassemble(words, le);
    // A disassembler that drops or merges a line would misalign every later index, so the count is
    // asserted before comparing.
    ASSERT_EQ(got.size(), words.size());
    for (size_t i = 0; i < words.size(); i++) {
      // Known gaps of llvm-mc: lswx, stswx, eciwx, ecowx, mtfsb0., mtfsb1.
      if (*wordCases[i].mnemonic == 0) continue;
      // testing::mnemonic strips the operands, so only the instruction name is compared;
      // simplified names such as mr or li come from zero register and immediate fields in the bare
      // words.
      EXPECT_EQ(testing::mnemonic(got[i]), wordCases[i].mnemonic)
          << obj::Aconv(wordCases[i].as) << " " << std::hex << words[i] << (le ? " le" : " be");
    }
  }
}

// Builds a register operand with no offset or symbol; every other Addr field keeps its default.
obj::Addr reg(int r) {
  obj::Addr a;
  a.Type = obj::TYPE_REGISTER;
  a.Reg = int16_t(r);
  return a;
}
// Builds an immediate constant operand; aclass sizes it from Offset alone.
obj::Addr con(int64_t v) {
  obj::Addr a;
  a.Type = obj::TYPE_CONST;
  a.Offset = v;
  return a;
}
// Builds a memory operand: register base plus offset, or with name and s set, a symbol reference
// where the register is 0.
obj::Addr mem(int r, int64_t off, int8_t name = obj::NAME_PLAIN, obj::LSym* s = nullptr) {
  obj::Addr a;
  a.Type = obj::TYPE_MEMORY;
  a.Reg = int16_t(r);
  a.Offset = off;
  a.Name = name;
  a.Sym = s;
  return a;
}
// Same fields as mem but typed TYPE_ADDR, so aclass treats it as an address constant (SACON,
// LACON, DACON or LCON) rather than a load or store operand.
obj::Addr addr(int r, int64_t off, int8_t name = obj::NAME_PLAIN, obj::LSym* s = nullptr) {
  obj::Addr a = mem(r, off, name, s);
  a.Type = obj::TYPE_ADDR;
  return a;
}

// Each case gives the class aclass must return and the Instoffset it must leave; kKeep in the
// expected column means the case must not write Instoffset at all.
TEST(OperandClasses, ByKindRegisterNameAndSize) {
  Context c;
  // The symbol's Value of 0x1000 is what makes addr(0, 8, NAME_GLOBAL, sym) classify with
  // Instoffset 0x1008, while the mem form keeps the bare 8.
  obj::LSym* sym = c.ctxt.LookupSym("x", 0);
  sym->Value = 0x1000;
  obj::LSym* k = c.ctxt.LookupSym("k", 0);
  // Marked SCONST so its address sizes like the constant 0x10000: low 16 bits zero, so UCON with
  // Instoffset 0x10000.
  k->Type = obj::SCONST;
  k->Value = 0x10000;
  obj::Addr target;
  target.Type = obj::TYPE_TARGET;
  obj::Addr frame;
  frame.Type = obj::TYPE_FRAMESIZE;
  obj::Addr flt;
  flt.Type = obj::TYPE_FLOAT;
  obj::Addr str;
  str.Type = obj::TYPE_STRING;

  // Resetting Instoffset to this value before each case is what lets a case detect that aclass
  // wrote nothing.
  const int64_t kKeep = 0x5eed;  // an offset no case computes
  const struct {
    obj::Addr a;
    int cls;
    int64_t off;  // Instoffset afterwards (kKeep: left alone)
  } cases[] = {
      {obj::Addr(), C_NONE, kKeep},
      {target, C_SBRA, kKeep},
      {frame, C_TEXTSIZE, kKeep},
      {flt, C_GOK, kKeep},
      {str, C_GOK, kKeep},
      {reg(0), C_GOK, kKeep},
      {reg(REG_R7), C_REG, kKeep},
      {reg(REG_F3), C_FREG, kKeep},
      {reg(REG_CR2), C_CREG, kKeep},
      {reg(REG_CR), C_CREG, kKeep},
      {reg(REG_FPSCR), C_FPSCR, kKeep},
      {reg(REG_MSR), C_MSR, kKeep},
      {reg(REG_XER), C_XER, kKeep},
      {reg(REG_LR), C_LR, kKeep},
      {reg(REG_CTR), C_CTR, kKeep},
      {reg(0x1402), C_SPR, kKeep},
      {reg(0x1800), C_SPR, kKeep},
      {reg(0x104b), C_GOK, kKeep},
      // Memory at a register: the small limit is 32760, not 32767.
      {mem(REG_R3, 0), C_ZOREG, 0},
      {mem(REG_R3, 32759), C_SOREG, 32759},
      {mem(REG_R3, -32760), C_SOREG, -32760},
      {mem(REG_R3, 32760), C_LOREG, 32760},
      {mem(REG_R3, -32761), C_LOREG, -32761},
      // Address constants at a register: 32760 itself is still small.
      {addr(REG_R3, 32760), C_SACON, 32760},
      {addr(REG_R3, -32760), C_SACON, -32760},
      {addr(REG_R3, 32761), C_LACON, 32761},
      {addr(REG_R3, -32761), C_LACON, -32761},
      {addr(REG_R3, 0x7fffffff), C_LACON, 0x7fffffff},
      {addr(REG_R3, 0x80000000), C_DACON, 0x80000000},
      // Constants.
      {con(0), C_ZCON, 0},
      {con(1), C_SCON, 1},
      {con(0x7fff), C_SCON, 0x7fff},
      {con(0x8000), C_ANDCON, 0x8000},
      {con(0xffff), C_ANDCON, 0xffff},
      {con(0x10000), C_UCON, 0x10000},
      {con(0x80000000), C_UCON, 0x80000000},
      {con(0xffff0000), C_UCON, 0xffff0000},
      {con(0x10001), C_LCON, 0x10001},
      {con(0xffffffff), C_LCON, 0xffffffff},
      {con(0x100000000), C_DCON, 0x100000000},
      {con(-1), C_ADDCON, -1},
      {con(-0x8000), C_ADDCON, -0x8000},
      {con(-0x8001), C_LCON, -0x8001},
      {con(-0x10000), C_UCON, -0x10000},
      {con(-0x80000000LL), C_UCON, -0x80000000LL},
      {con(-0x80000001LL), C_DCON, -0x80000001LL},
      // Symbols: memory is ADDR with the bare offset, an address LCON with
      // value + offset; a constant symbol sizes like a constant.
      {mem(0, 8, obj::NAME_GLOBAL, sym), C_ADDR, 8},
      {mem(0, 8, obj::NAME_FILELOCAL, sym), C_ADDR, 8},
      {addr(0, 8, obj::NAME_GLOBAL, sym), C_LCON, 0x1008},
      {addr(0, 0, obj::NAME_GLOBAL, k), C_UCON, 0x10000},
      {mem(0, 8, obj::NAME_GLOBAL), C_GOK, kKeep},
      {addr(0, 8, obj::NAME_GLOBAL), C_GOK, kKeep},
      {mem(0, 8, obj::NAME_GOTENTRY, sym), C_GOK, kKeep},
      {con(5), C_SCON, 5},
  };
  // In the constant cases, for example, 0x7fff fits a signed halfword (SCON), 0x8000 only an
  // unsigned one (ANDCON), 0x10000 has zero low bits (UCON), 0x10001 needs 32 bits (LCON), and
  // 0x100000000 needs more (DCON).
  for (const auto& k : cases) {
    // Reset per case, because otherwise a leftover value from the previous case could match an
    // expected offset by chance.
    c.ctxt.Instoffset = kKeep;
    // DRconv prints the expected class name and Offset identifies which row failed, since several
    // rows share a class.
    EXPECT_EQ(aclass(&c.ctxt, &k.a), k.cls) << DRconv(k.cls) << " " << k.a.Offset;
    EXPECT_EQ(c.ctxt.Instoffset, k.off) << DRconv(k.cls) << " " << k.a.Offset;
  }
}

// With Autosize 16, local names add 16 and argument names add 24: argument offset 0 becomes 24,
// local 32744 becomes 32760, and address -16 local becomes 0.
TEST(OperandClasses, FrameOperandsAddTheFrameSize) {
  Context c;
  // Autosize is read by aclass for NAME_LOCAL and NAME_ARGUMENT operands only; the other cases
  // here leave it untouched.
  c.ctxt.Autosize = 16;
  const struct {
    obj::Addr a;
    int cls;
    int64_t off;
  } cases[] = {
      {mem(0, 0, obj::NAME_ARGUMENT), C_SAUTO, 24},
      {mem(0, 32744, obj::NAME_LOCAL), C_LAUTO, 32760},
      {mem(0, 32743, obj::NAME_LOCAL), C_SAUTO, 32759},
      {addr(0, -16, obj::NAME_LOCAL), C_SACON, 0},
      {addr(0, 32736, obj::NAME_ARGUMENT), C_LACON, 32760},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(aclass(&c.ctxt, &k.a), k.cls) << k.a.Offset;
    EXPECT_EQ(c.ctxt.Instoffset, k.off);
  }
  // A null operand reads as offset 0 rather than failing.
  EXPECT_EQ(vregoff(&c.ctxt, nullptr), 0);
  obj::Addr big = con(0x123456789);
  EXPECT_EQ(vregoff(&c.ctxt, &big), 0x123456789);
  // regoff keeps only the low 32 bits of vregoff's result: 0x123456789 becomes 0x23456789.
  EXPECT_EQ(regoff(&c.ctxt, &big), 0x23456789);
  obj::Addr r = reg(REG_R3);
  c.ctxt.Instoffset = 7;
  // A register operand reads as 0 even though Instoffset held 7, so vregoff does not reuse a stale
  // offset from an earlier call.
  EXPECT_EQ(vregoff(&c.ctxt, &r), 0);
  EXPECT_EQ(DRconv(C_TEXTSIZE), "TEXTSIZE");
  EXPECT_EQ(DRconv(C_NCLASS), "NCLASS");
  EXPECT_EQ(DRconv(36), "C_??");
  EXPECT_EQ(DRconv(-1), "C_??");
}

// A row by its key: opcode and operand classes (keys are unique).
struct RowKey {
  // Opcode plus four operand classes, the same fields optab is sorted by and the key oplook
  // matches on.
  int as;
  int a1, a2, a3, a4;
  // The defaulted comparison needs C++20; it lets EXPECT_EQ compare whole keys.
  bool operator==(const RowKey&) const = default;
};
// Copies a row's key so that a found row can be compared with an expected one field by field.
RowKey keyOf(const Optab* o) { return {o->as, o->a1, o->a2, o->a3, o->a4}; }
// gtest finds this overload by argument-dependent lookup and uses it to show failing keys by
// opcode and class names instead of raw bytes.
void PrintTo(const RowKey& k, std::ostream* os) {
  *os << obj::Aconv(k.as) << " " << DRconv(k.a1) << " " << DRconv(k.a2) << " " << DRconv(k.a3) << " "
      << DRconv(k.a4);
}

// Shares one Context per test and makes sure the opcode ranges oplook depends on exist before any
// lookup.
struct Lookup : ::testing::Test {
  Context c;
  void SetUp() override {
    // oprange is global and outlives one test; an empty ANDN range means buildop has not run yet,
    // so it runs only once per process.
    if (oprange[ANDN - ABase].start == oprange[ANDN - ABase].stop) buildop(&c.ctxt);
  }
  // r becomes the middle register operand; 0 means none, which is how oplook tells two-operand
  // forms from three-operand ones.
  obj::Prog* prog(int as, obj::Addr from, obj::Addr to, int r = 0) {
    obj::Prog* p = c.ctxt.NewProg();
    p->As = int16_t(as);
    p->From = from;
    p->To = to;
    p->Reg = int16_t(r);
    return p;
  }
};

TEST_F(Lookup, SortedTableAndAcceptanceMatrix) {
  // Stops one pair early so the terminating row is left out of the order check; it is checked on
  // its own below.
  for (int i = 0; i + 1 < NOPTAB - 1; i++) {
    const Optab &a = optab[i], &b = optab[i + 1];
    // Rows must be ordered by opcode, then by the four classes in sequence, because oplook's
    // first-match rule depends on this order.
    EXPECT_TRUE(a.as < b.as || (a.as == b.as && std::tie(a.a1, a.a2, a.a3, a.a4) < std::tie(b.a1, b.a2, b.a3, b.a4)))
        << i;
  }
  // The last row is an XXX terminator with all classes NONE.
  EXPECT_EQ(optab[NOPTAB - 1].as, obj::XXX);
  // xcmp[a][b] says an operand of class a is accepted where a row asks for class b; ZCON accepted
  // as REG is what sends MOVD con(0) to a register row below.
  EXPECT_TRUE(xcmp[C_ZCON][C_REG]);
  EXPECT_TRUE(xcmp[C_SBRA][C_LBRA]);
  EXPECT_TRUE(xcmp[C_LR][C_SPR]);
  // Wider values are never accepted where narrower classes are asked for: DCON does not fit LCON,
  // nor DACON LACON, and SCON is not a UCON.
  EXPECT_FALSE(xcmp[C_DCON][C_LCON]);
  EXPECT_FALSE(xcmp[C_DACON][C_LACON]);
  EXPECT_FALSE(xcmp[C_SCON][C_UCON]);
  EXPECT_FALSE(xcmp[C_ZOREG][C_LAUTO]);
  // C_ANY in a row accepts every class from 0 up to C_NCLASS.
  for (int i = 0; i < C_NCLASS; i++) EXPECT_TRUE(cmp(C_ANY, i));
}

// For each program, oplook must return the first row in sorted order whose classes accept the
// operands; aliases such as CALL, DIVDUV and FMOVS resolve into the rows of the JMP, DIVW and
// FMOVD families.
TEST_F(Lookup, FirstAcceptingRowInSortedOrder) {
  obj::Addr target;
  target.Type = obj::TYPE_TARGET;
  obj::Addr none;
  const struct {
    obj::Prog* p;
    RowKey row;
  } cases[] = {
      {prog(ADD, con(0), reg(REG_R3)), {ADD, C_REG, C_NONE, C_NONE, C_REG}},
      {prog(obj::JMP, none, target), {obj::JMP, C_NONE, C_NONE, C_NONE, C_LBRA}},
      {prog(obj::CALL, none, target), {obj::JMP, C_NONE, C_NONE, C_NONE, C_LBRA}},
      {prog(MOVD, con(0), reg(REG_R3)), {MOVD, C_REG, C_NONE, C_NONE, C_REG}},
      {prog(CMP, reg(REG_R3), con(0)), {CMP, C_REG, C_NONE, C_NONE, C_REG}},
      {prog(MOVD, con(5), reg(REG_R3)), {MOVD, C_ADDCON, C_NONE, C_NONE, C_REG}},
      {prog(MOVD, con(0x12340000), reg(REG_R3)), {MOVD, C_UCON, C_NONE, C_NONE, C_REG}},
      {prog(MOVD, con(0x12345), reg(REG_R3)), {MOVD, C_LCON, C_NONE, C_NONE, C_REG}},
      {prog(MOVW, mem(REG_R3, 8), reg(REG_R4)), {MOVW, C_SOREG, C_NONE, C_NONE, C_REG}},
      {prog(MOVW, mem(REG_R3, 0), reg(REG_R4)), {MOVW, C_SOREG, C_NONE, C_NONE, C_REG}},
      {prog(MOVW, mem(REG_R3, 0), reg(REG_R4), REG_R5), {MOVW, C_ZOREG, C_REG, C_NONE, C_REG}},
      {prog(MOVD, reg(REG_LR), reg(REG_R3)), {MOVD, C_SPR, C_NONE, C_NONE, C_REG}},
      {prog(MOVD, reg(REG_R3), reg(REG_LR)), {MOVD, C_REG, C_NONE, C_NONE, C_SPR}},
      {prog(obj::JMP, none, reg(REG_LR)), {obj::JMP, C_NONE, C_NONE, C_NONE, C_LR}},
      {prog(DIVDUV, reg(REG_R3), reg(REG_R5), REG_R4), {DIVW, C_REG, C_REG, C_NONE, C_REG}},
      {prog(DIVDUV, reg(REG_R3), reg(REG_R5)), {DIVW, C_REG, C_NONE, C_NONE, C_REG}},
      {prog(FMOVS, mem(REG_R1, 8), reg(REG_F1)), {FMOVD, C_SOREG, C_NONE, C_NONE, C_FREG}},
  };
  for (const auto& k : cases) {
    // Classifies the operands, picks the row and records the result in the Prog as a side effect.
    const Optab* o = oplook(&c.ctxt, k.p);
    EXPECT_EQ(keyOf(o), k.row) << obj::Aconv(k.p->As);
    // Optab holds the row index plus one, so 0 can mean nothing is cached; a row found at index 5
    // is stored as 6.
    EXPECT_EQ(k.p->Optab, o - optab + 1);
  }
  // Fresh records of the same forms are served by the rows found before,
  // and get the same rows.
  for (const auto& k : cases) {
    // Copying From and To also copies the Class fields set by the first lookup.
    obj::Prog* q = prog(k.p->As, k.p->From, k.p->To, k.p->Reg);
    // Clearing the classes forces aclass to run again, so the copy is matched on its operands
    // rather than on the copied cache.
    q->From.Class = q->To.Class = 0;
    EXPECT_EQ(keyOf(oplook(&c.ctxt, q)), k.row) << obj::Aconv(k.p->As);
    // The same form must map to the same row, hence the same stored index.
    EXPECT_EQ(q->Optab, k.p->Optab);
  }
  // None of these forms is illegal, so no lookup may report.
  EXPECT_TRUE(c.diags.empty());

  // A found row is cached with the operand classes: a changed operand is not
  // looked at again.
  obj::Prog* p = cases[0].p;
  // Classes are cached plus one, for the same reason as Optab: 0 means not yet classified.
  EXPECT_EQ(p->From.Class, C_ZCON + 1);
  EXPECT_EQ(p->To.Class, C_REG + 1);
  // A DCON value that no ADD row accepts; the cache hides it from the lookup.
  p->From = con(0x123456789);
  // The cached row is returned unchanged, so code that rewrites an operand after oplook must clear
  // Optab and Class itself.
  EXPECT_EQ(keyOf(oplook(&c.ctxt, p)), cases[0].row);
}

// An operand combination that no row accepts is reported with the class names and still yields a
// row, so the caller always gets a usable pointer.
TEST_F(Lookup, IllegalCombinationReportsAndFallsBack) {
  obj::Prog* add = prog(ADD, con(0x123456789), reg(REG_R3));
  const Optab* o = oplook(&c.ctxt, add);
  // The value needs DCON, which no ADD row accepts, and the row handed back is the first of ADDC's
  // range.
  EXPECT_EQ(keyOf(o), (RowKey{ADDC, C_REG, C_NONE, C_NONE, C_REG}));  // the first row of the next opcode
  EXPECT_EQ(o->type_, 2);
  // Optab stays 0, so a later call searches and reports again instead of reusing the fallback.
  EXPECT_EQ(add->Optab, 0);
  ASSERT_EQ(c.diags.size(), 1u);
  EXPECT_EQ(c.diags[0].format, "illegal combination %v %v %v %v %v");
  EXPECT_EQ(c.diags[0].args, (std::vector<std::string>{"ADD", "DCON", "NONE", "NONE", "REG"}));
  // A failed lookup caches nothing and reports again, for this record and
  // for another of the same form.
  oplook(&c.ctxt, add);
  EXPECT_EQ(c.diags.size(), 2u);
  // A second record of the same illegal form reports too, since nothing was cached for the form.
  oplook(&c.ctxt, prog(ADD, con(0x123456789), reg(REG_R3)));
  EXPECT_EQ(c.diags.size(), 3u);

  // The last opcode's family falls back on the terminating row.
  o = oplook(&c.ctxt, prog(REMDUVCC, con(1), con(2)));
  EXPECT_EQ(keyOf(o), (RowKey{obj::XXX, C_NONE, C_NONE, C_NONE, C_NONE}));
  EXPECT_EQ(o->size, 4);
  EXPECT_EQ(o->type_, 0);

  // Opcodes without rows, LAST and numbers outside every range yield the first
  // sorted row without reading outside the table.
  for (int as : {int(MOVCRFS), int(obj::RET), int(LAST), 0x5013, 0x7fff}) {
    size_t before = c.diags.size();
    o = oplook(&c.ctxt, prog(as, reg(REG_R3), reg(REG_R4)));
    // DUFFCOPY sorts first in the table, so it is what index 0 returns.
    EXPECT_EQ(keyOf(o), (RowKey{obj::DUFFCOPY, C_NONE, C_NONE, C_NONE, C_LBRA})) << as;
    EXPECT_EQ(o->type_, 11);
    // Each of these lookups adds exactly one report.
    EXPECT_EQ(c.diags.size(), before + 1);
  }
}

// getmask finds mb and me, the first and last set bits counted from the most significant bit as
// bit 0: 0x80000000 gives 0,0 and 0x00000001 gives 31,31.
TEST(RotateMasks, WordMasks) {
  const struct {
    uint32_t v;
    bool ok;
    int mb, me;
  } cases[] = {
      {0xffffffff, true, 0, 31},  {0x0000ffff, true, 16, 31}, {0xffff0000, true, 0, 15},
      {0x00ff0000, true, 8, 15},  {0x00000001, true, 31, 31}, {0x80000000, true, 0, 0},
      {0xfffffffe, true, 0, 30},  {0x7fffffff, true, 1, 31},  {0x7ffffffe, true, 1, 30},
      {0x80000001, true, 31, 0},  {0xf000000f, true, 28, 3},  {0xc0000003, true, 30, 1},
      {0x00000000, false, 0, 0},  {0x0f0f0000, false, 4, 7},  {0x80f00001, false, 1, 7},
  };
  for (const auto& k : cases) {
    // 99 is out of range for either bound, so a bound the call never writes would show up as a
    // mismatch.
    uint8_t m[2] = {99, 99};
    EXPECT_EQ(getmask(m, k.v), k.ok) << std::hex << k.v;
    EXPECT_EQ(m[0], k.mb) << std::hex << k.v;
    EXPECT_EQ(m[1], k.me) << std::hex << k.v;
  }
}

// Same bit numbering over 64 bits: 0x0000000000000ff0 sets bits 52 to 59 counted from the top.
TEST(RotateMasks, DoublewordMasks) {
  const struct {
    uint64_t v;
    bool ok;
    int mb, me;
  } cases[] = {
      {0xffffffffffffffff, true, 0, 63}, {0x00000000ffffffff, true, 32, 63}, {0xffff000000000000, true, 0, 15},
      {0x0000000000000ff0, true, 52, 59}, {0x0000000000000001, true, 63, 63}, {0x8000000000000000, true, 0, 0},
      {0x8000000000000001, false, 0, 0}, {0x00ff00ff00000000, false, 8, 15}, {0, false, 0, 0},
  };
  for (const auto& k : cases) {
    uint8_t m[2] = {99, 99};
    EXPECT_EQ(getmask64(m, k.v), k.ok) << std::hex << k.v;
    EXPECT_EQ(m[0], k.mb) << std::hex << k.v;
    EXPECT_EQ(m[1], k.me) << std::hex << k.v;
  }
}

// maskgen and maskgen64 wrap the mask finders and add a report only when no mask fits; a valid
// value produces none.
TEST(RotateMasks, FailuresAreReportedWithTheValue) {
  Context c;
  obj::Prog* p = c.ctxt.NewProg();
  uint8_t m[2];
  // A single run of ones fits, so this call adds no diag.
  maskgen(&c.ctxt, p, m, 0x00ff0000);
  EXPECT_TRUE(c.diags.empty());
  maskgen(&c.ctxt, p, m, 0);
  maskgen(&c.ctxt, p, m, 0x80f00001);
  // On failure maskgen still leaves the bounds the finder wrote, 1 and 7 for 0x80f00001.
  EXPECT_EQ(m[0], 1);
  EXPECT_EQ(m[1], 7);
  // The doubleword variant reports through the same message format, giving the third report in
  // total.
  maskgen64(&c.ctxt, p, m, 0x8000000000000001);
  ASSERT_EQ(c.diags.size(), 3u);
  // The value prints in lower-case hex without a prefix, and the Prog is rendered as <prog>.
  for (const auto& d : c.diags) EXPECT_EQ(d.format, "cannot generate mask #%x\n%v");
  EXPECT_EQ(c.diags[0].args, (std::vector<std::string>{"0", "<prog>"}));
  EXPECT_EQ(c.diags[1].args, (std::vector<std::string>{"80f00001", "<prog>"}));
  EXPECT_EQ(c.diags[2].args, (std::vector<std::string>{"8000000000000001", "<prog>"}));
}

}  // namespace
}  // namespace ppc64
