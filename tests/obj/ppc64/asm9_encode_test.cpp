/*
 * Checks the ppc64 encoder word by word: a table of instruction forms assembled in both byte
 * orders and, when llvm-mc is present, decoded back; the relocation records left by symbol
 * references; reports that still leave words behind; forms reached only by calling asmout directly
 * with a row built by hand; and span9's sizing, padding and lengthening of far conditional
 * branches. Cases become one-function programs through assemble, which builds "f", runs span9 and
 * returns the contents as words in the descriptor's byte order. Each run uses a fresh Context,
 * whose diags and formats() record the reports.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "asm.h"
#include "llvm_mc.h"
#include "obj/list.h"

namespace ppc64 {
namespace {

using namespace testing;

// Symbols shared by the cases; x has value 0, as symbols do before linking.
struct Syms {
  obj::LSym x, f;
  Syms() {
    x.Name = "x";
    // f is named sym; branch and relocation cases use it as an external target.
    f.Name = "sym";
  }
};
Syms syms;

// One row of the form table. Words are written as big-endian values; le replaces them only on the
// little-endian run, for the one row whose halves swap.
struct EncCase {
  const char* src;  // how the instruction is written
  Ins ins;
  std::vector<uint32_t> words;  // big-endian descriptor
  const char* disasm;           // llvm-mc's reading of the words, "; " between words ("" to skip)
  std::vector<uint32_t> le = {};  // little-endian descriptor, when it differs
};

// Every form of the instruction table, encoded without a diagnostic.
const std::vector<EncCase>& encCases() {
  // Built on first use and shared by both encode tests; the numbers above the groups name the form
  // each group reaches, the same numbers encodeForm takes.
  static const std::vector<EncCase> cases = {
      // 1
      {"MOVD R3, R4", I(MOVD, R(3), R(4)), {0x7c641b78}, "mr 4, 3"},
      {"MOVD $0, R3", I(MOVD, C(0), R(3)), {0x7c030378}, "mr 3, 0"},
      {"MOVD $0, R0", I(MOVD, C(0), R(0)), {0x38000000}, "li 0, 0"},
      // 2
      {"ADD R3, R4, R5", I(ADD, R(3), REG_R4, R(5)), {0x7ca41a14}, "add 5, 4, 3"},
      {"ADD R3, R5", I(ADD, R(3), R(5)), {0x7ca51a14}, "add 5, 5, 3"},
      {"ADDVCC R3, R4, R5", I(ADDVCC, R(3), REG_R4, R(5)), {0x7ca41e15}, "addo. 5, 4, 3"},
      {"DIVDU R3, R4, R5", I(DIVDU, R(3), REG_R4, R(5)), {0x7ca41b92}, "divdu 5, 4, 3"},
      {"FADD F1, F2", I(FADD, F(1), F(2)), {0xfc42082a}, "fadd 2, 2, 1"},
      {"FSUBS F1, F2, F3", I(FSUBS, F(1), REG_F2, F(3)), {0xec620828}, "fsubs 3, 2, 1"},
      // 3
      {"MOVD $5, R3", I(MOVD, C(5), R(3)), {0x38600005}, "li 3, 5"},
      {"MOVD $-1, R3", I(MOVD, C(-1), R(3)), {0x3860ffff}, "li 3, -1"},
      {"MOVD $0x12340000, R3", I(MOVD, C(0x12340000), R(3)), {0x64031234}, "oris 3, 0, 4660"},
      {"MOVW $0x80000000, R3", I(MOVW, C(0x80000000), R(3)), {0x64038000}, "oris 3, 0, 32768"},
      {"MOVD $-0x10000, R3", I(MOVD, C(-0x10000), R(3)), {0x3c60ffff}, "lis 3, -1"},
      {"MOVD $8(R5), R3", I(MOVD, A(5, 8), R(3)), {0x38650008}, "addi 3, 5, 8"},
      {"MOVWZ $-100(R1), R3", I(MOVWZ, A(1, -100), R(3)), {0x3861ff9c}, "addi 3, 1, -100"},
      // 4
      {"ADD $-4, R3, R4", I(ADD, C(-4), REG_R3, R(4)), {0x3883fffc}, "addi 4, 3, -4"},
      {"ADDC $-1, R3", I(ADDC, C(-1), R(3)), {0x3063ffff}, "addic 3, 3, -1"},
      {"ADDCCC $1, R3", I(ADDCCC, C(1), R(3)), {0x34630001}, "addic. 3, 3, 1"},
      {"MULLW $100, R3", I(MULLW, C(100), R(3)), {0x1c630064}, "mulli 3, 3, 100"},
      // 5
      {"SYSCALL", I(SYSCALL, None(), None()), {0x44000002}, "sc"},
      {"RFID", I(RFID, None(), None()), {0x4c000024}, "rfid"},
      // 6
      {"AND R3, R4, R5", I(AND, R(3), REG_R4, R(5)), {0x7c851838}, "and 5, 4, 3"},
      {"ANDN R3, R4", I(ANDN, R(3), R(4)), {0x7c841878}, "andc 4, 4, 3"},
      {"SLW R3, R4, R5", I(SLW, R(3), REG_R4, R(5)), {0x7c851830}, "slw 5, 4, 3"},
      {"SRAD R3, R4", I(SRAD, R(3), R(4)), {0x7c841e34}, "srad 4, 4, 3"},
      {"XORCC R3, R4, R5", I(XORCC, R(3), REG_R4, R(5)), {0x7c851a79}, "xor. 5, 4, 3"},
      // 7
      {"MOVD R3, 8(R4)", I(MOVD, R(3), M(4, 8)), {0xf8640008}, "std 3, 8(4)"},
      {"MOVW R3, -4(R1)", I(MOVW, R(3), M(1, -4)), {0x9061fffc}, "stw 3, -4(1)"},
      {"MOVB R3, (R4)", I(MOVB, R(3), M(4)), {0x98640000}, "stb 3, 0(4)"},
      {"MOVH R3, 2(R4)", I(MOVH, R(3), M(4, 2)), {0xb0640002}, "sth 3, 2(4)"},
      {"MOVBU R3, 1(R4)", I(MOVBU, R(3), M(4, 1)), {0x9c640001}, "stbu 3, 1(4)"},
      {"MOVDU R3, -8(R1)", I(MOVDU, R(3), M(1, -8)), {0xf861fff9}, "stdu 3, -8(1)"},
      {"FMOVD F1, 16(R3)", I(FMOVD, F(1), M(3, 16)), {0xd8230010}, "stfd 1, 16(3)"},
      {"FMOVSU F1, 4(R3)", I(FMOVSU, F(1), M(3, 4)), {0xd4230004}, "stfsu 1, 4(3)"},
      {"MOVD R5, (R3+R4)", I(MOVD, R(5), REG_R4, M(3)), {0x7ca4192a}, "stdx 5, 4, 3"},
      {"MOVW R5, (R3)(R4*1) via Index", I(MOVW, R(5), M(3, 0, 4)), {0x7ca4192e}, "stwx 5, 4, 3"},
      {"MOVBU R5, (R3+R4)", I(MOVBU, R(5), REG_R4, M(3)), {0x7ca419ee}, "stbux 5, 4, 3"},
      // A store with update may store its own address register.
      {"MOVDU R4, 8(R4)", I(MOVDU, R(4), M(4, 8)), {0xf8840009}, "stdu 4, 8(4)"},
      // 8
      {"MOVD 8(R4), R3", I(MOVD, M(4, 8), R(3)), {0xe8640008}, "ld 3, 8(4)"},
      {"MOVWZ (R3), R4", I(MOVWZ, M(3), R(4)), {0x80830000}, "lwz 4, 0(3)"},
      {"MOVW 8(R3), R4", I(MOVW, M(3, 8), R(4)), {0xe883000a}, "lwa 4, 8(3)"},
      {"MOVH 2(R3), R4", I(MOVH, M(3, 2), R(4)), {0xa8830002}, "lha 4, 2(3)"},
      {"MOVHZ 2(R3), R4", I(MOVHZ, M(3, 2), R(4)), {0xa0830002}, "lhz 4, 2(3)"},
      {"MOVHZU 2(R3), R4", I(MOVHZU, M(3, 2), R(4)), {0xa4830002}, "lhzu 4, 2(3)"},
      {"FMOVS 4(R3), F1", I(FMOVS, M(3, 4), F(1)), {0xc0230004}, "lfs 1, 4(3)"},
      {"MOVD (R3+R4), R5", I(MOVD, M(3), REG_R4, R(5)), {0x7ca4182a}, "ldx 5, 4, 3"},
      {"MOVWZU (R3+R4), R5", I(MOVWZU, M(3), REG_R4, R(5)), {0x7ca4186e}, "lwzux 5, 4, 3"},
      // F1 is not R1: the floating-point load with update is valid.
      {"FMOVDU 8(R1), F1", I(FMOVDU, M(1, 8), F(1)), {0xcc210008}, "lfdu 1, 8(1)"},
      // 9
      {"MOVB 1(R3), R4", I(MOVB, M(3, 1), R(4)), {0x88830001, 0x7c840774}, "lbz 4, 1(3); extsb 4, 4"},
      {"MOVB (R3+R5), R4", I(MOVB, M(3), REG_R5, R(4)), {0x7c8518ae, 0x7c840774}, "lbzx 4, 5, 3; extsb 4, 4"},
      // 10
      {"SUB R3, R4, R5", I(SUB, R(3), REG_R4, R(5)), {0x7ca32050}, "sub 5, 4, 3"},
      {"SUBC R3, R4", I(SUBC, R(3), R(4)), {0x7c832010}, "subc 4, 4, 3"},
      {"SUBE R3, R4, R5", I(SUBE, R(3), REG_R4, R(5)), {0x7ca32110}, "subfe 5, 3, 4"},
      // 12
      {"MOVW R3, R4", I(MOVW, R(3), R(4)), {0x7c6407b4}, "extsw 4, 3"},
      {"MOVB R3, R4", I(MOVB, R(3), R(4)), {0x7c640774}, "extsb 4, 3"},
      // 13
      {"MOVBZ R3, R4", I(MOVBZ, R(3), R(4)), {0x5464063e}, "clrlwi 4, 3, 24"},
      {"MOVH R3, R4", I(MOVH, R(3), R(4)), {0x7c640734}, "extsh 4, 3"},
      {"MOVHZ R3, R4", I(MOVHZ, R(3), R(4)), {0x5464043e}, "clrlwi 4, 3, 16"},
      {"MOVWZ R3, R4", I(MOVWZ, R(3), R(4)), {0x78640028}, "rldic 4, 3, 0, 32"},
      // 14
      {"RLDCL R5, R3, $0xffffffff, R4", I(RLDCL, R(5), REG_R3, C(0xffffffff), R(4)), {0x78642830}, "rldcl 4, 3, 5, 32"},
      {"RLDCR R5, R3, $-0x10000, R4", I(RLDCR, R(5), REG_R3, C(-0x10000), R(4)), {0x78642bf2}, "rldcr 4, 3, 5, 47"},
      // 15
      {"JMP (R3)", I(obj::JMP, None(), M(3)), {0x7c6803a6, 0x4e800020}, "mtlr 3; blr"},
      {"CALL (R3)", I(obj::CALL, None(), M(3)), {0x7c6803a6, 0x4e800021}, "mtlr 3; blrl"},
      // 16 (targets 8 bytes ahead)
      {"BEQ 2(PC)", J(BEQ, 2), {0x41820008, 0x7c000378, 0x7c000378}, "bt 2, .+8; mr 0, 0; mr 0, 0"},
      {"BEQ CR1, 2(PC)", J(BEQ, 2, CR(1)), {0x41860008, 0x7c000378, 0x7c000378}, "bt 6, .+8; mr 0, 0; mr 0, 0"},
      {"BNE CR7, 2(PC)", J(BNE, 2, CR(7)), {0x409e0008, 0x7c000378, 0x7c000378}, "bf 30, .+8; mr 0, 0; mr 0, 0"},
      {"BVS 2(PC)", J(BVS, 2), {0x41830008, 0x7c000378, 0x7c000378}, "bt 3, .+8; mr 0, 0; mr 0, 0"},
      {"BC $12, R2, 2(PC)", J(BC, 2, C(12), REG_R2), {0x41820008, 0x7c000378, 0x7c000378}, "bt 2, .+8; mr 0, 0; mr 0, 0"},
      // 18
      {"JMP LR", I(obj::JMP, None(), Reg(REG_LR)), {0x4e800020}, "blr"},
      {"CALL CTR", I(obj::CALL, None(), Reg(REG_CTR)), {0x4e800421}, "bctrl"},
      {"JMP R3, CTR", I(obj::JMP, R(3), Reg(REG_CTR)), {0x4e800420}, "bctr"},
      {"BC $12, R2, LR", I(BC, C(12), REG_R2, Reg(REG_LR)), {0x4d820020}, "bclr 12, 2"},
      {"BCL $20, R0, CTR", I(BCL, C(20), REG_R0, Reg(REG_CTR)), {0x4e800421}, "bctrl"},
      // 19
      {"MOVD $0x12345678, R3", I(MOVD, C(0x12345678), R(3)), {0x64031234, 0x60635678}, "oris 3, 0, 4660; ori 3, 3, 22136"},
      {"MOVD $-100000, R3", I(MOVD, C(-100000), R(3)), {0x3c60fffe, 0x60637960}, "lis 3, -2; ori 3, 3, 31072"},
      {"MOVWZ $0xfffffffe, R3", I(MOVWZ, C(0xfffffffe), R(3)), {0x6403ffff, 0x6063fffe}, "oris 3, 0, 65535; ori 3, 3, 65534"},
      {"MOVD $x+8(SB), R3", I(MOVD, SA(&syms.x, 8), R(3)), {0x3fe00000, 0x387f0008}, "lis 31, 0; addi 3, 31, 8"},
      // 20
      {"ADD $0x10000, R3, R4", I(ADD, C(0x10000), REG_R3, R(4)), {0x3c830001}, "addis 4, 3, 1"},
      {"ADD $-0x10000, R3", I(ADD, C(-0x10000), R(3)), {0x3c63ffff}, "addis 3, 3, -1"},
      // 22
      {"ADD $0x12345, R3, R4", I(ADD, C(0x12345), REG_R3, R(4)), {0x641f0001, 0x63ff2345, 0x7c9f1a14}, "oris 31, 0, 1; ori 31, 31, 9029; add 4, 31, 3"},
      {"MULLW $-0x12345, R3", I(MULLW, C(-0x12345), R(3)), {0x3fe0fffe, 0x63ffdcbb, 0x7c7f19d6}, "lis 31, -2; ori 31, 31, 56507; mullw 3, 31, 3"},
      // 23
      {"OR $0x12345, R3, R4", I(OR, C(0x12345), REG_R3, R(4)), {0x641f0001, 0x63ff2345, 0x7fe41b78}, "oris 31, 0, 1; ori 31, 31, 9029; or 4, 31, 3"},
      {"ANDCC $0x12345, R3", I(ANDCC, C(0x12345), R(3)), {0x641f0001, 0x63ff2345, 0x7fe31839}, "oris 31, 0, 1; ori 31, 31, 9029; and. 3, 31, 3"},
      // 25
      {"SRD $3, R3, R4", I(SRD, C(3), REG_R3, R(4)), {0x7864e8c2}, "rldicl 4, 3, 61, 3"},
      {"SLD $8, R3, R4", I(SLD, C(8), REG_R3, R(4)), {0x786445e4}, "sldi 4, 3, 8"},
      {"SLDCC $1, R3", I(SLDCC, C(1), R(3)), {0x78630fa5}, "rldicr. 3, 3, 1, 62"},
      {"SRD $0, R3 (R0 reads as zero)", I(SRD, C(0), R(3)), {0x7c630436}, "srd 3, 3, 0"},
      // 26
      {"MOVD $0x18000(R5), R3", I(MOVD, A(5, 0x18000), R(3)), {0x3fe50002, 0x387f8000}, "addis 31, 5, 2; addi 3, 31, -32768"},
      // 27
      {"SUBC R3, $10, R4", I(SUBC, R(3), 0, C(10), R(4)), {0x2083000a}, "subfic 4, 3, 10"},
      // 28
      {"SUBC R3, $0x12345, R4", I(SUBC, R(3), 0, C(0x12345), R(4)), {0x3fe00001, 0x63ff2345, 0x7c83f810}, "lis 31, 1; ori 31, 31, 9029; subc 4, 31, 3"},
      // 29
      {"RLDC $8, R3, $0xffffff00, R4", I(RLDC, C(8), REG_R3, C(0xffffff00), R(4)), {0x78644028}, "rldic 4, 3, 8, 32"},
      {"RLDCL $8, R3, $0xffffffff, R4", I(RLDCL, C(8), REG_R3, C(0xffffffff), R(4)), {0x78644020}, "rldicl 4, 3, 8, 32"},
      {"RLDCR $8, R3, $-0x10000, R4", I(RLDCR, C(8), REG_R3, C(-0x10000), R(4)), {0x786443e4}, "rldicr 4, 3, 8, 47"},
      {"RLDCLCC $40, R3, $0xffffff, R4", I(RLDCLCC, C(40), REG_R3, C(0xffffff), R(4)), {0x78644223}, "rldicl. 4, 3, 40, 40"},
      {"RLDCL $63, R3, $1, R4", I(RLDCL, C(63), REG_R3, C(1), R(4)), {0x7864ffe2}, "rldicl 4, 3, 63, 63"},
      {"RLDCR $63, R3, $-1, R4", I(RLDCR, C(63), REG_R3, C(-1), R(4)), {0x7864ffe6}, "rldicr 4, 3, 63, 63"},
      // 30
      {"RLDMI $8, R3, $0xffffff00, R4", I(RLDMI, C(8), REG_R3, C(0xffffff00), R(4)), {0x7864402c}, "rldimi 4, 3, 8, 32"},
      // 31
      {"DWORD $0x1122334455667788", I(DWORD, C(0x1122334455667788), None()), {0x11223344, 0x55667788}, "",
       {0x55667788, 0x11223344}},
      // 32
      {"FMUL F1, F2, F3", I(FMUL, F(1), REG_F2, F(3)), {0xfc620072}, "fmul 3, 2, 1"},
      {"FMULS F1, F3", I(FMULS, F(1), F(3)), {0xec630072}, "fmuls 3, 3, 1"},
      // 33
      {"FMOVD F1, F2", I(FMOVD, F(1), F(2)), {0xfc400890}, "fmr 2, 1"},
      {"FABS F3", I(FABS, None(), F(3)), {0xfc601a10}, "fabs 3, 3"},
      {"FCTIWZ F1, F2", I(FCTIWZ, F(1), F(2)), {0xfc40081e}, "fctiwz 2, 1"},
      // 34
      {"FMADD F1, F2, F3, F4", I(FMADD, F(1), REG_F2, F(3), F(4)), {0xfc8110fa}, "fmadd 4, 1, 3, 2"},
      // 35
      {"MOVD R3, 0x18000(R4)", I(MOVD, R(3), M(4, 0x18000)), {0x3fe40002, 0xf87f8000}, "addis 31, 4, 2; std 3, -32768(31)"},
      {"MOVB R3, -0x10000(R4)", I(MOVB, R(3), M(4, -0x10000)), {0x3fe4ffff, 0x987f0000}, "addis 31, 4, -1; stb 3, 0(31)"},
      {"FMOVD F31, 0x18000(R4)", I(FMOVD, F(31), M(4, 0x18000)), {0x3fe40002, 0xdbff8000}, "addis 31, 4, 2; stfd 31, -32768(31)"},
      // 36
      {"MOVD 0x18000(R4), R3", I(MOVD, M(4, 0x18000), R(3)), {0x3fe40002, 0xe87f8000}, "addis 31, 4, 2; ld 3, -32768(31)"},
      {"FMOVD 0x10000(R4), F1", I(FMOVD, M(4, 0x10000), F(1)), {0x3fe40001, 0xc83f0000}, "addis 31, 4, 1; lfd 1, 0(31)"},
      // 37
      {"MOVB 0x18000(R4), R3", I(MOVB, M(4, 0x18000), R(3)), {0x3fe40002, 0x887f8000, 0x7c630774}, "addis 31, 4, 2; lbz 3, -32768(31); extsb 3, 3"},
      // 40
      {"WORD $0x12345678", I(WORD, C(0x12345678), None()), {0x12345678}, ""},
      // 41, 42
      {"STSW R3, $8, (R4)", I(STSW, R(3), 0, C(8), M(4)), {0x7c6445aa}, "stswi 3, 4, 8"},
      {"STSW R3, $32, (R4)", I(STSW, R(3), 0, C(32), M(4)), {0x7c6405aa}, "stswi 3, 4, 0"},
      {"LSW (R4), $8, R3", I(LSW, M(4), 0, C(8), R(3)), {0x7c6444aa}, "lswi 3, 4, 8"},
      // 43
      {"DCBF (R3)", I(DCBF, M(3), None()), {0x7c0018ac}, "dcbf 0, 3"},
      {"DCBZ (R3+R4)", I(DCBZ, M(3), REG_R4, None()), {0x7c041fec}, "dcbz 4, 3"},
      // 44
      {"MOVWBR R3, (R4)", I(MOVWBR, R(3), M(4)), {0x7c60252c}, "stwbrx 3, 0, 4"},
      {"STWCCC R3, (R4+R5)", I(STWCCC, R(3), REG_R5, M(4)), {0x7c65212d}, "stwcx. 3, 5, 4"},
      {"STDCCC R3, (R4)", I(STDCCC, R(3), M(4)), {0x7c6021ad}, "stdcx. 3, 0, 4"},
      // 45
      {"MOVHBR (R3), R4", I(MOVHBR, M(3), R(4)), {0x7c801e2c}, "lhbrx 4, 0, 3"},
      {"LDAR (R3+R5), R4", I(LDAR, M(3), REG_R5, R(4)), {0x7c8518a8}, "ldarx 4, 5, 3"},
      {"LWAR (R3), R4", I(LWAR, M(3), R(4)), {0x7c801828}, "lwarx 4, 0, 3"},
      // 46
      {"SYNC", I(SYNC, None(), None()), {0x7c0004ac}, "sync"},
      {"ISYNC", I(ISYNC, None(), None()), {0x4c00012c}, "isync"},
      {"PTESYNC", I(PTESYNC, None(), None()), {0x7c4004ac}, "ptesync"},
      {"EIEIO", I(EIEIO, None(), None()), {0x7c0006ac}, "eieio"},
      // 47
      {"NEG R3, R4", I(NEG, R(3), R(4)), {0x7c8300d0}, "neg 4, 3"},
      {"NEG R4", I(NEG, None(), R(4)), {0x7c8400d0}, "neg 4, 4"},
      {"ADDME R3, R4", I(ADDME, R(3), R(4)), {0x7c8301d4}, "addme 4, 3"},
      {"SUBZEVCC R3, R4", I(SUBZEVCC, R(3), R(4)), {0x7c830591}, "subfzeo. 4, 3"},
      // 48
      {"EXTSB R3, R4", I(EXTSB, R(3), R(4)), {0x7c640774}, "extsb 4, 3"},
      {"CNTLZD R3, R4", I(CNTLZD, R(3), R(4)), {0x7c640074}, "cntlzd 4, 3"},
      {"EXTSWCC R4", I(EXTSWCC, None(), R(4)), {0x7c8407b5}, "extsw. 4, 4"},
      // 49
      {"TLBIE R3", I(TLBIE, R(3), None()), {0x7c001a64}, "tlbie 3"},
      {"TLBIE $1, R4", I(TLBIE, C(1), R(4)), {0x7c202264}, "tlbie 4,1"},
      // 50, 51
      {"REM R5, R3, R4", I(REM, R(5), REG_R3, R(4)), {0x7fe32bd6, 0x7fff29d6, 0x7c9f1850}, "divw 31, 3, 5; mullw 31, 31, 5; sub 4, 3, 31"},
      {"REM R5, R4", I(REM, R(5), R(4)), {0x7fe42bd6, 0x7fff29d6, 0x7c9f2050}, "divw 31, 4, 5; mullw 31, 31, 5; sub 4, 4, 31"},
      {"REMUCC R5, R3, R4", I(REMUCC, R(5), REG_R3, R(4)), {0x7fe32b96, 0x7fff29d6, 0x7bff0028, 0x7c9f1851}, "divwu 31, 3, 5; mullw 31, 31, 5; rldic 31, 31, 0, 32; sub. 4, 3, 31"},
      {"REMD R5, R3, R4", I(REMD, R(5), REG_R3, R(4)), {0x7fe32bd2, 0x7fff29d2, 0x7c9f1850}, "divd 31, 3, 5; mulld 31, 31, 5; sub 4, 3, 31"},
      {"REMDUV R5, R3, R4", I(REMDUV, R(5), REG_R3, R(4)), {0x7fe32b92, 0x7fff29d2, 0x7c9f1c50}, "divdu 31, 3, 5; mulld 31, 31, 5; subfo 4, 31, 3"},
      // 52
      {"MTFSB0 $31", I(MTFSB0, C(31), None()), {0xffe0008c}, "mtfsb0 31"},
      {"MTFSB1 $3", I(MTFSB1, C(3), None()), {0xfc60004c}, "mtfsb1 3"},
      // 53
      {"MOVFL FPSCR, F1", I(MOVFL, Reg(REG_FPSCR), F(1)), {0xfc20048e}, "mffs 1"},
      // 54
      {"MOVD MSR, R3", I(MOVD, Reg(REG_MSR), R(3)), {0x7c6000a6}, "mfmsr 3"},
      {"MOVD R3, MSR", I(MOVD, R(3), Reg(REG_MSR)), {0x7c600164}, "mtmsrd 3"},
      {"MOVWZ R3, MSR", I(MOVWZ, R(3), Reg(REG_MSR)), {0x7c600124}, "mtmsr 3"},
      // 55
      {"SLBMTE R3, R4", I(SLBMTE, R(3), R(4)), {0x7c801b24}, "slbmte 4, 3"},
      {"SLBMFEE R3, R4", I(SLBMFEE, R(3), R(4)), {0x7c801f26}, "slbmfee 4, 3"},
      // 56
      {"SRAD $40, R3, R4", I(SRAD, C(40), REG_R3, R(4)), {0x7c644676}, "sradi 4, 3, 40"},
      {"SRADCC $40, R3, R4", I(SRADCC, C(40), REG_R3, R(4)), {0x7c644677}, "sradi. 4, 3, 40"},
      {"SRAW $5, R3, R4", I(SRAW, C(5), REG_R3, R(4)), {0x7c642e70}, "srawi 4, 3, 5"},
      // 57
      {"SLW $8, R3, R4", I(SLW, C(8), REG_R3, R(4)), {0x5464402e}, "slwi 4, 3, 8"},
      {"SRW $8, R3, R4", I(SRW, C(8), REG_R3, R(4)), {0x5464c23e}, "srwi 4, 3, 8"},
      {"SRWCC $31, R3", I(SRWCC, C(31), R(3)), {0x54630fff}, "rlwinm. 3, 3, 1, 31, 31"},
      // 58, 59
      {"ANDCC $0x8000, R3, R4", I(ANDCC, C(0x8000), REG_R3, R(4)), {0x70648000}, "andi. 4, 3, 32768"},
      {"XOR $0xffff, R3", I(XOR, C(0xffff), R(3)), {0x6863ffff}, "xori 3, 3, 65535"},
      {"OR $0x10000, R3, R4", I(OR, C(0x10000), REG_R3, R(4)), {0x64640001}, "oris 4, 3, 1"},
      {"ANDCC $0xffff0000, R3", I(ANDCC, C(0xffff0000), R(3)), {0x7463ffff}, "andis. 3, 3, 65535"},
      // 60, 61
      {"TW $4, R3, R4", I(TW, C(4), REG_R3, R(4)), {0x7c832008}, "tweq 3, 4"},
      {"TD $31, R3, R4", I(TD, C(31), REG_R3, R(4)), {0x7fe32088}, "tdu 3, 4"},
      {"TW $4, R3, $-1", I(TW, C(4), REG_R3, C(-1)), {0x0c83ffff}, "tweqi 3, -1"},
      // 62, 63
      {"RLWNM $8, R3, $0xff0000, R4", I(RLWNM, C(8), REG_R3, C(0x00ff0000), R(4)), {0x5464421e}, "rlwinm 4, 3, 8, 8, 15"},
      {"RLWMI $8, R3, $0xff00, R4", I(RLWMI, C(8), REG_R3, C(0xff00), R(4)), {0x5064442e}, "rlwimi 4, 3, 8, 16, 23"},
      {"RLWNMCC $4, R3, $0x8000000f, R4", I(RLWNMCC, C(4), REG_R3, C(0x8000000f), R(4)), {0x54642701}, "rlwinm. 4, 3, 4, 28, 0"},
      {"RLWNM R5, R3, $0xff0000, R4", I(RLWNM, R(5), REG_R3, C(0x00ff0000), R(4)), {0x5c642a1e}, "rlwnm 4, 3, 5, 8, 15"},
      // $0 takes the register rows, as R0 would, but stays a constant shift.
      {"RLWMI $0, R3, $0xff00, R4", I(RLWMI, C(0), REG_R3, C(0xff00), R(4)), {0x5064042e}, "rlwimi 4, 3, 0, 16, 23"},
      {"RLWMICC $0, R3, $0xff000000, R4", I(RLWMICC, C(0), REG_R3, C(0xff000000), R(4)), {0x5064000f}, "rlwimi. 4, 3, 0, 0, 7"},
      {"RLWNM $0, R3, $0xff00, R4", I(RLWNM, C(0), REG_R3, C(0xff00), R(4)), {0x5464042e}, "rlwinm 4, 3, 0, 16, 23"},
      {"RLWNM R0, R3, $0xff00, R4", I(RLWNM, R(0), REG_R3, C(0xff00), R(4)), {0x5c64042e}, "rlwnm 4, 3, 0, 16, 23"},
      // 64
      {"MOVFL F2, FPSCR", I(MOVFL, F(2), Reg(REG_FPSCR)), {0xfdfe158e}, "mtfsf 255, 2"},
      {"MOVFL F2, $0x0f, FPSCR", I(MOVFL, F(2), 0, C(0x0f), Reg(REG_FPSCR)), {0xfc1e158e}, "mtfsf 15, 2"},
      // 66
      {"MOVD R3, LR", I(MOVD, R(3), Reg(REG_LR)), {0x7c6803a6}, "mtlr 3"},
      {"MOVD CTR, R3", I(MOVD, Reg(REG_CTR), R(3)), {0x7c6902a6}, "mfctr 3"},
      {"MOVW R3, XER", I(MOVW, R(3), Reg(REG_XER)), {0x7c6103a6}, "mtxer 3"},
      {"MOVD SPR(287), R3", I(MOVD, Reg(REG_SPECIAL + 287), R(3)), {0x7c7f42a6}, "mfpvr 3"},
      {"MOVD R3, DCR(5)", I(MOVD, R(3), Reg(REG_DCR0 + 5)), {0x7c650386}, "mtdcr 5, 3"},
      {"MOVWZ DCR(40), R3", I(MOVWZ, Reg(REG_DCR0 + 40), R(3)), {0x7c680a86}, "mfdcr 3, 40"},
      // 67, 68, 69
      {"MOVFL CR6, CR1", I(MOVFL, CR(6), CR(1)), {0x4c980000}, "mcrf 1, 6"},
      {"MOVW CR2, R3", I(MOVW, CR(2), R(3)), {0x7c720026}, "mfocrf 3, 32"},
      {"MOVW CR, R3", I(MOVW, Reg(REG_CR), R(3)), {0x7c600026}, "mfcr 3"},
      {"MOVW R3, CR", I(MOVW, R(3), Reg(REG_CR)), {0x7c6ff120}, "mtcr 3"},
      {"MOVFL R3, CR5", I(MOVFL, R(3), CR(5)), {0x7c604120}, "mtcrf 4, 3"},
      {"MOVFL R3, $0x81, CR", I(MOVFL, R(3), 0, C(0x81), Reg(REG_CR)), {0x7c681120}, "mtcrf 129, 3"},
      // 70, 71
      {"CMP R3, CR2, R4", I(CMP, R(3), REG_CR2, R(4)), {0x7d232000}, "cmpd 2, 3, 4"},
      {"CMPW R3, R4", I(CMPW, R(3), R(4)), {0x7c032000}, "cmpw 3, 4"},
      {"CMPU R3, R4", I(CMPU, R(3), R(4)), {0x7c232040}, "cmpld 3, 4"},
      {"FCMPU F1, F2", I(FCMPU, F(1), F(2)), {0xfc011000}, "fcmpu 0, 1, 2"},
      {"CMPW R3, CR1, $-1", I(CMPW, R(3), REG_CR1, C(-1)), {0x2c83ffff}, "cmpwi 1, 3, -1"},
      {"CMP R3, $0", I(CMP, R(3), C(0)), {0x7c230000}, "cmpd 3, 0"},
      {"CMPU R3, $0xffff", I(CMPU, R(3), C(0xffff)), {0x2823ffff}, "cmpldi 3, 65535"},
      // 73
      {"MOVFL FPSCR, CR3", I(MOVFL, Reg(REG_FPSCR), CR(3)), {0xfd800080}, "mcrfs 3, 0"},
      // 74, 75, 76
      {"MOVD R3, x+0x18000(SB)", I(MOVD, R(3), S(&syms.x, 0x18000)), {0x3fe00002, 0xf87f8000}, "lis 31, 2; std 3, -32768(31)"},
      {"MOVW R3, x-8(SB)", I(MOVW, R(3), S(&syms.x, -8)), {0x3fe00000, 0x907ffff8}, "lis 31, 0; stw 3, -8(31)"},
      {"MOVD x+8(SB), R31", I(MOVD, S(&syms.x, 8), R(31)), {0x3fe00000, 0xebff0008}, "lis 31, 0; ld 31, 8(31)"},
      {"MOVD x+8(SB), R3", I(MOVD, S(&syms.x, 8), R(3)), {0x3fe00000, 0xe87f0008}, "lis 31, 0; ld 3, 8(31)"},
      {"FMOVS x+0x7ff8(SB), F1", I(FMOVS, S(&syms.x, 0x7ff8), F(1)), {0x3fe00000, 0xc03f7ff8}, "lis 31, 0; lfs 1, 32760(31)"},
      {"MOVB x+1(SB), R3", I(MOVB, S(&syms.x, 1), R(3)), {0x3fe00000, 0x887f0001, 0x7c630774}, "lis 31, 0; lbz 3, 1(31); extsb 3, 3"},
      // 77, 78
      {"SYSCALL $5", I(SYSCALL, C(5), None()), {0x38000005, 0x44000002, 0x7c000278}, "li 0, 5; sc; xor 0, 0, 0"},
      {"SYSCALL R7", I(SYSCALL, R(7), None()), {0x7ce03b78, 0x44000002, 0x7c000278}, "mr 0, 7; sc; xor 0, 0, 0"},
      {"UNDEF", I(obj::UNDEF, None(), None()), {0x00000000}, ""},
  };
  return cases;
}

// Branch cases jump over two filler instructions.
std::vector<Ins> program(const EncCase& k) {
  std::vector<Ins> ins = {k.ins};
  // Branch rows target index 2, so two OR $0, R0 fillers follow, one word each, putting the target
  // 8 bytes past the branch, the .+8 of their disassembly.
  if (k.ins.target >= 0) ins.insert(ins.end(), 2, I(OR, C(0), R(0)));
  return ins;
}

TEST(Encode, EveryFormBothByteOrders) {
  for (const EncCase& k : encCases()) {
    for (obj::LinkArch* arch : {&Linkppc64, &Linkppc64le}) {
      // A fresh Context per run keeps one run's symbols and reports out of the next.
      Context c(arch);
      obj::LSym* s;
      std::vector<uint32_t> got = assemble(c, program(k), &s);
      // words() has already undone the byte order, so both descriptors must give the same values
      // unless the row lists its own le words.
      std::vector<uint32_t> want = arch == &Linkppc64le && !k.le.empty() ? k.le : k.words;
      while (want.size() % 2) want.push_back(0);  // the size is padded to 8
      EXPECT_EQ(got, want) << k.src << " (" << arch->Name << ")";
      // Only the first report's format is printed; the test on empty keeps the message from
      // indexing an empty vector.
      EXPECT_TRUE(c.diags.empty()) << k.src << ": " << (c.diags.empty() ? "" : c.diags[0].format);
    }
  }
}

TEST(Encode, WordsDecodeAsTheWrittenInstruction) {
  // llvm-mc is optional: with no path found the test is skipped, not failed.
  if (llvmMcPath().empty()) GTEST_SKIP() << "llvm-mc not found; install llvm-14 to check words against it";
  // Every row's words go into one disassembly per byte order; all and want stay index-aligned, one
  // expected string per word.
  std::vector<uint32_t> all;
  std::vector<std::string> want;
  for (const EncCase& k : encCases()) {
    // Rows with an empty disasm are data words and are left out of all, so the two lists stay
    // aligned.
    if (!*k.disasm) continue;  // data words
    std::vector<std::string> parts;
    std::string d = k.disasm;
    // Splits on "; ": e is the separator's start and b moves two past it. For "mtlr 3; blr" (11
    // characters), the first pass takes "mtlr 3" and sets b to 8; the second finds no separator,
    // takes "blr", and b becomes 13, past the size, ending the loop.
    for (size_t b = 0, e; b <= d.size(); b = e + 2) {
      e = d.find("; ", b);
      if (e == std::string::npos) e = d.size();
      parts.push_back(d.substr(b, e - b));
    }
    // A miscount would shift every later expected string against its word, so it stops the test at
    // the row that caused it.
    ASSERT_EQ(parts.size(), k.words.size()) << k.src;
    all.insert(all.end(), k.words.begin(), k.words.end());
    want.insert(want.end(), parts.begin(), parts.end());
  }
  for (bool le : {false, true}) {
    // The same word values are checked under both byte orders, with le telling disassemble which
    // to use.
    std::vector<std::string> got = disassemble(all, le);
    ASSERT_EQ(got.size(), all.size());
    for (size_t i = 0; i < all.size(); i++) {
      std::string g = got[i];
      // The tool's tabs become spaces to match how the rows are written.
      for (char& ch : g)
        if (ch == '\t') ch = ' ';
      EXPECT_EQ(g, want[i]) << std::hex << all[i] << (le ? " le" : " be");
    }
  }
}

TEST(Encode, Relocations) {
  Context c;
  // Branch targets that carry a symbol; callee8 differs only in Offset, which becomes the
  // relocation's Add.
  obj::Addr callee = Target();
  callee.Sym = &syms.f;
  obj::Addr callee8 = callee;
  callee8.Offset = 8;
  obj::LSym* s;
  std::vector<uint32_t> w = assemble(c,
                                     {
                                         I(obj::CALL, None(), callee),                 // 0
                                         I(obj::JMP, None(), callee8),                 // 4
                                         I(MOVD, SA(&syms.x, 8), R(3)),                // 8
                                         I(MOVD, R(3), S(&syms.x, 0x18000)),           // 16
                                         I(FMOVD, S(&syms.x, -8), F(1)),               // 24
                                         I(DWORD, SA(&syms.f, 16), None()),            // 32
                                     },
                                     &s);
  // Branch words carry no displacement of their own, the two-word sequences encode as if x were at
  // 0, and the DWORD's two words are zero, all left for their relocations; the ten words need no
  // padding.
  EXPECT_EQ(w, (std::vector<uint32_t>{0x48000001, 0x48000000, 0x3fe00000, 0x387f0008, 0x3fe00002, 0xf87f8000,
                                      0x3fe00000, 0xc83ffff8, 0, 0}));
  EXPECT_TRUE(c.diags.empty());
  struct R {
    int32_t off;
    int siz, type;
    int64_t add;
    obj::LSym* sym;
  };
  // The two-word sequences give Siz 8 and an Add that joins their words, high word first: at
  // offset 8, 0x3fe00000 and 0x387f0008 make 0x3fe00000387f0008. The DWORD's Add is its symbol
  // offset 16.
  const R want[] = {
      {0, 4, obj::RELOC_BRANCH26, 0, &syms.f},
      {4, 4, obj::RELOC_BRANCH26, 8, &syms.f},
      {8, 8, obj::RELOC_ADDRESS_PAIR, 0x3fe00000387f0008, &syms.x},
      {16, 8, obj::RELOC_ADDRESS_PAIR, 0x3fe00002f87f8000, &syms.x},
      {24, 8, obj::RELOC_ADDRESS_PAIR, 0x3fe00000c83ffff8, &syms.x},
      {32, 8, obj::RELOC_ADDRESS, 16, &syms.f},
  };
  // ASSERT, since the loop below indexes s->R up to want's size.
  ASSERT_EQ(s->R.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); i++) {
    EXPECT_EQ(s->R[i].Off, want[i].off) << i;
    EXPECT_EQ(s->R[i].Siz, want[i].siz) << i;
    EXPECT_EQ(s->R[i].Type, want[i].type) << i;
    EXPECT_EQ(s->R[i].Add, want[i].add) << i;
    EXPECT_EQ(s->R[i].Sym, want[i].sym) << i;
  }
}

// (Rb+Ri) as the front end delivers it to a form with a third operand: the
// index register in Scale.
obj::Addr scaled(int base, int index) {
  obj::Addr a = M(base);
  a.Scale = int16_t(REG_R0 + index);
  return a;
}

// formats lists every report's format in the order made; firstArgs holds only the first report's
// arguments.
struct DiagCase {
  const char* src;
  std::vector<Ins> ins;
  std::vector<std::string> formats;
  std::vector<std::string> firstArgs;  // the first diagnostic's arguments
  std::vector<uint32_t> words;         // still emitted (before padding)
};

TEST(Encode, DiagnosticsStillEncode) {
  // CR0 with its Reg turned into REG_CR: the whole condition register where a branch needs one
  // field.
  obj::Addr beqCR = CR(0);
  beqCR.Reg = REG_CR;
  const std::string P = "<prog>";
  const DiagCase cases[] = {
      {"MOVD $5, R0", {I(MOVD, C(5), R(0))}, {"literal operation on R0\n%v"}, {P}, {0x38000005}},
      {"ADD $4, R0", {I(ADD, C(4), R(0))}, {"literal operation on R0\n%v"}, {P}, {0x38000004}},
      {"ADD $0x10000, R0", {I(ADD, C(0x10000), R(0))}, {"literal operation on R0\n%v"}, {P}, {0x3c000001}},
      {"MOVD R3, 8(R4)(R5)", {I(MOVD, R(3), M(4, 8, 5))}, {"illegal indexed instruction\n%v"}, {P}, {0x7c65212a}},
      {"MOVD 8(R4)(R5), R3", {I(MOVD, M(4, 8, 5), R(3))}, {"illegal indexed instruction\n%v"}, {P}, {0x7c65202a}},
      {"ADD $0x12345, R31", {I(ADD, C(0x12345), R(31))}, {"cant synthesize large constant\n%v"}, {P},
       {0x641f0001, 0x63ff2345, 0x7ffffa14}},
      {"ADD $x(SB), R3", {I(ADD, SA(&syms.x), R(3))}, {"%v is not supported"}, {P},
       {0x641f0000, 0x63ff0000, 0x7c7f1a14}},
      {"MOVD $0x18000(R5), R31", {I(MOVD, A(5, 0x18000), R(31))}, {"can't synthesize large constant\n%v"}, {P},
       {0x3fe50002, 0x3bff8000}},
      {"SUBC R31, $0x12345, R4", {I(SUBC, R(31), 0, C(0x12345), R(4))}, {"can't synthesize large constant\n%v"},
       {P}, {0x3fe00001, 0x63ff2345, 0x7c9ff810}},
      {"RLDCL R5, R3, $0xff00, R4", {I(RLDCL, R(5), REG_R3, C(0xff00), R(4))},
       {"invalid mask for rotate: %x (end != bit 63)\n%v"}, {"ff00", P}, {0x78642c30}},
      {"RLDCR R5, R3, $0xffff, R4", {I(RLDCR, R(5), REG_R3, C(0xffff), R(4))},
       {"invalid mask for rotate: %x (start != 0)\n%v"}, {"ffff", P}, {0x78642ff2}},
      {"RLDC $8, R3, $0xffff, R4", {I(RLDC, C(8), REG_R3, C(0xffff), R(4))},
       {"invalid mask for shift: %x (shift %d)\n%v"}, {"ffff", "8", P}, {0x78644428}},
      {"RLDMI $8, R3, $0xf0f0, R4", {I(RLDMI, C(8), REG_R3, C(0xf0f0), R(4))},
       {"cannot generate mask #%x\n%v", "invalid mask for shift: %x (shift %d)\n%v"}, {"f0f0", P}, {0x7864442c}},
      {"RLWNM $8, R3, $0xf0f0, R4", {I(RLWNM, C(8), REG_R3, C(0xf0f0), R(4))}, {"cannot generate mask #%x\n%v"},
       {"f0f0", P}, {0x54644426}},
      {"MOVFL CR, CR1", {I(MOVFL, Reg(REG_CR), CR(1))}, {"illegal CR field number\n%v"}, {P}, {0x4c880000}},
      {"MOVFL R3, $0x81, CR5", {I(MOVFL, R(3), 0, C(0x81), CR(5))}, {"can't use both mask and CR(n)\n%v"}, {P},
       {0x7c681120}},
      {"MOVFL FPSCR, CR", {I(MOVFL, Reg(REG_FPSCR), Reg(REG_CR))}, {"illegal FPSCR/CR field number\n%v"}, {P},
       {0xfd000080}},
      {"SYSCALL $32761", {I(SYSCALL, C(32761), None())}, {"illegal syscall, sysnum too large: %v"}, {P},
       {0x38007ff9, 0x44000002, 0x7c000278}},
      {"BL sym+2(SB)", {I(obj::CALL, None(), [] { obj::Addr a = Target(); a.Sym = &syms.f; a.Offset = 2; return a; }())},
       {"odd branch target address\n%v"}, {P}, {0x48000001}},
      // While encoding, the opcode reports also print the instruction.
      {"FMOVDU F1, F2", {I(FMOVDU, F(1), F(2))}, {"bad r/r opcode %v\n%v"}, {"FMOVDU", P}, {0x00400800}},
      {"MOVWU 8(R3), R4", {I(MOVWU, M(3, 8), R(4))}, {"bad load opcode %v\n%v"}, {"MOVWU", P}, {0x00830008}},
      // Words the instruction would encode as something else are reported.
      {"MOVD 6(R3), R4", {I(MOVD, M(3, 6), R(4))}, {"DS-form offset %d is not a multiple of 4\n%v"}, {"6", P},
       {0xe8830006}},
      {"MOVDU R3, 2(R4)", {I(MOVDU, R(3), M(4, 2))}, {"DS-form offset %d is not a multiple of 4\n%v"}, {"2", P},
       {0xf8640003}},
      {"MOVW 0x18002(R3), R4", {I(MOVW, M(3, 0x18002), R(4))}, {"DS-form offset %d is not a multiple of 4\n%v"},
       {"98306", P}, {0x3fe30002, 0xe89f8002}},
      {"MOVD R3, x+1(SB)", {I(MOVD, R(3), S(&syms.x, 1))}, {"DS-form offset %d is not a multiple of 4\n%v"},
       {"1", P}, {0x3fe00000, 0xf87f0001}},
      {"RLWMI R5, R3, $0xff, R4", {I(RLWMI, R(5), REG_R3, C(0xff), R(4))},
       {"rotate and insert needs a constant shift\n%v"}, {P}, {0x50642e3e}},
      // R31 holds the address, so the value stored would be the address.
      {"MOVD R31, x(SB)", {I(MOVD, R(31), S(&syms.x))}, {"can't store R31 through an address built in R31\n%v"},
       {P}, {0x3fe00000, 0xfbff0000}},
      {"MOVD R31, 40000(R3)", {I(MOVD, R(31), M(3, 40000))},
       {"can't store R31 through an address built in R31\n%v"}, {P}, {0x3fe30001, 0xfbff9c40}},
      {"MOVB R31, -40000(R3)", {I(MOVB, R(31), M(3, -40000))},
       {"can't store R31 through an address built in R31\n%v"}, {P}, {0x3fe3ffff, 0x9bff63c0}},
      // lswi and stswi have no index register to put it in.
      {"LSW (R3)(R4), $8, R5", {I(LSW, M(3, 0, 4), 0, C(8), R(5))}, {"illegal indexed instruction\n%v"}, {P},
       {0x7ca344aa}},
      {"STSW R5, $8, (R3+R4)", {I(STSW, R(5), 0, C(8), scaled(3, 4))}, {"illegal indexed instruction\n%v"}, {P},
       {0x7ca345aa}},
      // Five-bit fields take 0 to 31.
      {"MTFSB0 $40", {I(MTFSB0, C(40), None())}, {"FPSCR bit %d out of range\n%v"}, {"40", P}, {0xfd00008c}},
      {"TD $40, R3, R4", {I(TD, C(40), REG_R3, R(4))}, {"trap condition %d out of range\n%v"}, {"40", P},
       {0x7d032088}},
      {"TW $-1, R3, $5", {I(TW, C(-1), REG_R3, C(5))}, {"trap condition %d out of range\n%v"}, {"-1", P},
       {0x0fe30005}},
      {"BC $40, R2, LR", {I(BC, C(40), REG_R2, Reg(REG_LR))}, {"branch condition %d out of range\n%v"}, {"40", P},
       {0x4d020020}},
      {"BC $52, R2, 2(PC)", {J(BC, 2, C(52), REG_R2), I(OR, C(0), R(0)), I(OR, C(0), R(0))},
       {"branch condition %d out of range\n%v"}, {"52", P}, {0x42820008, 0x7c000378, 0x7c000378}},
      {"RLWNM $40, R3, $0xff00, R4", {I(RLWNM, C(40), REG_R3, C(0xff00), R(4))}, {"shift count %d out of range\n%v"},
       {"40", P}, {0x5464442e}},
      // Update forms with RA = 0, and loads with RA = RT, are invalid.
      {"MOVDU 8(R0), R4", {I(MOVDU, M(0, 8), R(4))}, {"update form cannot use R0 as its address register\n%v"},
       {P}, {0xe8800009}},
      {"MOVDU 8(R4), R4", {I(MOVDU, M(4, 8), R(4))}, {"update form cannot load its own address register\n%v"},
       {P}, {0xe8840009}},
      {"MOVBZU (R3+R0), R4", {I(MOVBZU, M(3), REG_R0, R(4))},
       {"update form cannot use R0 as its address register\n%v"}, {P}, {0x7c8018ee}},
      {"MOVHZU (R3+R4), R4", {I(MOVHZU, M(3), REG_R4, R(4))},
       {"update form cannot load its own address register\n%v"}, {P}, {0x7c841a6e}},
      {"MOVBU R4, (R3+R0)", {I(MOVBU, R(4), REG_R0, M(3))},
       {"update form cannot use R0 as its address register\n%v"}, {P}, {0x7c8019ee}},
      {"MOVDU R3, -8(R0)", {I(MOVDU, R(3), M(0, -8))}, {"update form cannot use R0 as its address register\n%v"},
       {P}, {0xf860fff9}},
      {"FMOVDU 8(R0), F1", {I(FMOVDU, M(0, 8), F(1))}, {"update form cannot use R0 as its address register\n%v"},
       {P}, {0xcc200008}},
      {"ADD $0x80000000, R3", {I(ADD, C(0x80000000), R(3))}, {"constant %d out of range\n%v"}, {"2147483648", P},
       {0x3c638000}},
      {"OR $-0x10000, R3", {I(OR, C(-0x10000), R(3))}, {"constant %d out of range\n%v"}, {"-65536", P},
       {0x6463ffff}},
      {"MOVD 0x7fffff00(R4), R3", {I(MOVD, M(4, 0x7fffff00), R(3))}, {"offset %d out of range\n%v"},
       {"2147483392", P}, {0x3fe48000, 0xe87fff00}},
      {"MOVD 0x100000000(R4), R3", {I(MOVD, M(4, 0x100000000), R(3))}, {"offset %d out of range\n%v"},
       {"4294967296", P}, {0x3fe40000, 0xe87f0000}},
      {"MOVW R3, x+0x100000000(SB)", {I(MOVW, R(3), S(&syms.x, 0x100000000))}, {"offset %d out of range\n%v"},
       {"4294967296", P}, {0x3fe00000, 0x907f0000}},
      {"WORD $x(SB)", {I(WORD, SA(&syms.x), None())}, {"%v is not supported"}, {P}, {0}},
      {"SLW $32, R3", {I(SLW, C(32), R(3))}, {"shift count %d out of range\n%v"}, {"32", P}, {0x5463003e}},
      {"SRAW $40, R3, R4", {I(SRAW, C(40), REG_R3, R(4))}, {"shift count %d out of range\n%v"}, {"40", P},
       {0x7c644670}},
      // Doubleword shifts of 64 or more encode a shift of 63.
      {"SLD $64, R3", {I(SLD, C(64), R(3))}, {"shift count %d out of range\n%v"}, {"64", P}, {0x7863f806}},
      {"SRDCC $100, R3, R4", {I(SRDCC, C(100), REG_R3, R(4))}, {"shift count %d out of range\n%v"}, {"100", P},
       {0x78640fe1}},
      // Rotates by a constant count of 64 or more keep its low six bits.
      {"RLDCL $65, R3, $7, R4", {I(RLDCL, C(65), REG_R3, C(7), R(4))}, {"shift count %d out of range\n%v"},
       {"65", P}, {0x78640f60}},
      {"RLDCL $64, R3, $7, R4", {I(RLDCL, C(64), REG_R3, C(7), R(4))}, {"shift count %d out of range\n%v"},
       {"64", P}, {0x78640760}},
      {"RLDCRCC $127, R3, $-8, R4", {I(RLDCRCC, C(127), REG_R3, C(-8), R(4))}, {"shift count %d out of range\n%v"},
       {"127", P}, {0x7864ff27}},
      // No mask ends at 63 - count, so the mask is reported too.
      {"RLDC $64, R3, $1, R4", {I(RLDC, C(64), REG_R3, C(1), R(4))},
       {"shift count %d out of range\n%v", "invalid mask for shift: %x (shift %d)\n%v"}, {"64", P}, {0x786407e8}},
      {"RLDMI $100, R3, $1, R4", {I(RLDMI, C(100), REG_R3, C(1), R(4))},
       {"shift count %d out of range\n%v", "invalid mask for shift: %x (shift %d)\n%v"}, {"100", P}, {0x786427ee}},
      // An illegal combination is encoded with the next opcode's row, whose
      // checks say nothing more of the count.
      {"RLDMI $100, R3, $0x100000000, R4", {I(RLDMI, C(100), REG_R3, C(0x100000000), R(4))},
       {"illegal combination %v %v %v %v %v", "illegal combination %v %v %v %v %v",
        "illegal combination %v %v %v %v %v", "unexpected op in rldic case\n%v"},
       {"RLDMI", "SCON", "REG", "DCON", "REG"}, {0x7864200e}},
      {"LSW (R4), $33, R3", {I(LSW, M(4), 0, C(33), R(3))}, {"byte count %d out of range\n%v"}, {"33", P},
       {0x7c640caa}},
      {"MOVFL $3, FPSCR", {I(MOVFL, C(3), Reg(REG_FPSCR))}, {"must specify FPSCR(n)\n%v"}, {P}, {0xfc00310c}},
      {"BEQ CR, 2(PC)", {J(BEQ, 2, beqCR), I(OR, C(0), R(0)), I(OR, C(0), R(0))}, {"illegal CR field number\n%v"},
       {P}, {0x41820008, 0x7c000378, 0x7c000378}},
  };
  // A fresh Context per case keeps each case's reports separate.
  for (const DiagCase& k : cases) {
    Context c;
    std::vector<uint32_t> got = assemble(c, k.ins);
    std::vector<uint32_t> want = k.words;
    while (want.size() % 2) want.push_back(0);
    EXPECT_EQ(got, want) << k.src;
    // The whole list of formats is compared, so an extra or missing report fails as a wrong one
    // does.
    EXPECT_EQ(c.formats(), k.formats) << k.src;
    if (!c.diags.empty()) {
      // Guarded so that a case reporting nothing fails on the formats check rather than indexing
      // an empty vector.
      EXPECT_EQ(c.diags[0].args, k.firstArgs) << k.src;
    }
  }
}

// Encodes p with a row of the given form, as only a damaged table would pick.
std::vector<uint32_t> encodeForm(Context& c, obj::Prog* p, int form) {
  // Static so Cursym still points at a live object after this returns.
  static obj::LSym sym;
  c.ctxt.Cursym = &sym;
  // Only p->As and the form come from the arguments; the other fields of the row are fixed.
  Optab o{p->As, 0, 0, 0, 0, int8_t(form), 4, 0};
  // Every slot starts at 1, so a word asmout never writes stays visibly 1 rather than a chance 0.
  uint32_t out[5] = {1, 1, 1, 1, 1};
  // Bypasses oplook's choice of row, so p must already carry the operand classes the form reads.
  asmout(&c.ctxt, p, &o, out);
  return {out, out + 5};
}

// Each case runs a form on an instruction it was never meant for and expects a report, the first
// word asmout produced and a fifth word cleared to 0.
TEST(Encode, UnreachableFormsReport) {
  struct Case {
    int form;
    Ins ins;
    const char* format;
    uint32_t o1;
  };
  const Case cases[] = {
      {13, I(MOVB, R(3), R(4)), "internal: bad mov[bhw]z\n%v", 0},
      {14, I(ADD, R(5), REG_R3, C(-1), R(4)), "unexpected op in rldc case\n%v", 0x7c642a14},
      {25, I(ADD, C(3), R(4)), "unexpected op in sldi case\n%v", 0x00841800},
      {29, I(ADD, C(3), REG_R3, C(-1), R(4)), "unexpected op in rldic case\n%v", 0x38641800},
      {18, I(obj::JMP, None(), R(3)), "bad optab entry (18): %d\n%v", 0},
      {77, I(SYSCALL, M(3), None()), "illegal syscall: %v", 0x7fe00008},
      {21, I(ADD, R(3), R(4)), "unknown type %d", 0},
      {72, I(ADD, R(3), R(4)), "unknown type %d", 0},
  };
  for (const Case& k : cases) {
    Context c;
    obj::LSym* s = function(c, {k.ins});
    obj::Prog* p = s->Text->Link;
    oplook(&c.ctxt, p);  // caches the classes the forms read
    // Drops whatever oplook reported, so back() is asmout's own report.
    c.diags.clear();
    std::vector<uint32_t> out = encodeForm(c, p, k.form);
    EXPECT_EQ(out[0], k.o1) << k.form;
    EXPECT_EQ(out[4], 0u) << k.form;  // every word is written
    ASSERT_FALSE(c.diags.empty()) << k.form;
    // Only the last report is checked; earlier ones may come from the same call.
    EXPECT_EQ(c.diags.back().format, k.format) << k.form;
  }

  // Form 17 encodes as form 16; out-of-reach and odd targets are reported.
  Context c;
  // The MOVD at index 0 is both branches' target; span9 never runs, so the MOVD's pc stays 0 and
  // the branches' pcs are set by hand below.
  obj::LSym* s = function(c, {I(MOVD, R(3), R(4)), J(BC, 0, C(12), REG_R2), J(obj::JMP, 0)});
  obj::Prog* bc = s->Text->Link->Link;
  obj::Prog* jmp = bc->Link;
  oplook(&c.ctxt, bc);
  oplook(&c.ctxt, jmp);
  // From 0x7ffc back to 0 is -32764, inside the signed 16-bit reach, so forms 17 and 16 give the
  // same word and no report.
  bc->Pc = 0x7ffc;
  EXPECT_EQ(encodeForm(c, bc, 17)[0], 0x41828004u);
  EXPECT_EQ(encodeForm(c, bc, 16)[0], 0x41828004u);
  EXPECT_TRUE(c.diags.empty());
  // -32772 is past -32768: the first branch too far report, after which a word is still written.
  bc->Pc = 0x8004;
  encodeForm(c, bc, 16);
  // 0x2000004 bytes back is past an unconditional branch's reach: the second branch too far, with
  // a word still written.
  jmp->Pc = 0x2000004;
  EXPECT_EQ(encodeForm(c, jmp, 11)[0], 0x49fffffcu);
  // An odd pc makes the displacement -0x7ffd odd, which is reported.
  bc->Pc = 0x7ffd;
  EXPECT_EQ(encodeForm(c, bc, 16)[0], 0x41828000u);
  EXPECT_EQ(c.formats(), (std::vector<std::string>{"branch too far\n%v", "branch too far\n%v",
                                                   "odd branch target address\n%v"}));
}

TEST(Encode, MissingThirdOperandReadsAsEmpty) {
  // Rows that read From3 reached without one: no crash, the field is 0.
  for (int form : {14, 27, 28, 29, 30, 34, 41, 42, 62, 63, 64, 69}) {
    Context c;
    obj::LSym* s = function(c, {I(RLDCL, C(8), REG_R3, R(4))});
    obj::Prog* p = s->Text->Link;
    ASSERT_EQ(p->From3, nullptr);
    encodeForm(c, p, form);
  }
  // Through the table: the lookup reports, and assembly goes on.
  Context c;
  // A register shift with no mask operand matches no row: the lookup reports first and assembly
  // carries on.
  assemble(c, {I(RLDCL, R(5), REG_R3, R(4))});
  ASSERT_FALSE(c.diags.empty());
  EXPECT_EQ(c.diags[0].format, "illegal combination %v %v %v %v %v");
}

// 0x8000 is one past the largest signed 16-bit immediate; the encoder ends the process with exit
// code 1 and this text, so the test runs it in a child process.
TEST(EncodeDeath, MishandledImmediateStops) {
  EXPECT_EXIT(
      {
        Context c;
        assemble(c, {I(MULLW, C(0x8000), R(3))});
      },
      ::testing::ExitedWithCode(1), "mishandled instruction");
}

// ---- Assembly driver ----

std::vector<Ins> fillers(int n) { return std::vector<Ins>(size_t(n), I(MOVD, R(3), R(4))); }

TEST(Span, SizesPaddingAndByteOrder) {
  {
    Context c;
    // No instructions: only the TEXT, giving size 0 and no bytes.
    obj::LSym* s = function(c, {});
    span9(&c.ctxt, s);
    EXPECT_EQ(s->Size, 0);
    EXPECT_TRUE(s->P.empty());
  }
  for (obj::LinkArch* arch : {&Linkppc64, &Linkppc64le}) {
    Context c(arch);
    obj::LSym* s;
    std::vector<Ins> ins = fillers(3);
    obj::Addr pc;
    pc.Type = obj::TYPE_CONST;
    // The PCDATA directive sits after the first MOVD and takes no space: three MOVDs make 12
    // bytes, padded to 16.
    ins.insert(ins.begin() + 1, I(obj::PCDATA, C(0), C(1)));
    assemble(c, ins, &s);
    EXPECT_EQ(s->Size, 16);
    ASSERT_EQ(s->P.size(), 16u);
    const std::vector<uint8_t> be = {0x7c, 0x64, 0x1b, 0x78}, le = {0x78, 0x1b, 0x64, 0x7c};
    // The word 0x7c641b78 for MOVD R3, R4, laid out in memory in each descriptor's byte order.
    EXPECT_EQ(std::vector<uint8_t>(s->P.begin(), s->P.begin() + 4), arch == &Linkppc64 ? be : le);
    // The last four bytes are the padding and must be zero.
    EXPECT_EQ(std::vector<uint8_t>(s->P.begin() + 12, s->P.end()), std::vector<uint8_t>(4, 0));
    // Pcs are byte offsets; the directive takes none.
    std::vector<int64_t> pcs;
    for (obj::Prog* p = s->Text; p; p = p->Link) pcs.push_back(p->Pc);
    // The TEXT shares pc 0 with the first MOVD; the PCDATA shares 4 with the next.
    EXPECT_EQ(pcs, (std::vector<int64_t>{0, 0, 4, 4, 8}));
    EXPECT_TRUE(c.diags.empty());
    // span9 also sets up the thread-local symbol, checked here by name.
    ASSERT_NE(c.ctxt.Tlsg, nullptr);
    EXPECT_EQ(c.ctxt.Tlsg->Name, "runtime.tlsg");
  }
}

TEST(Span, ZeroWidthRowsAreReportedEveryPass) {
  Context c;
  assemble(c, {I(obj::USEFIELD, S(&syms.x), None()), I(MOVD, R(3), R(4))});
  // One zero-width row, reported twice: the report is repeated rather than made once.
  EXPECT_EQ(c.formats(), (std::vector<std::string>{"zero-width instruction\n%v", "zero-width instruction\n%v"}));
}

// A BEQ d bytes from its target, forward or back, with fillers around it.
struct Reach {
  std::vector<uint32_t> w;
  obj::LSym* s;
};
// n = |d| / 4, so d should be a multiple of 4. Forward: the BEQ at byte 0 targets index n, the
// last filler, at byte 4n = d. Backward: n fillers, then the BEQ targets index 0 from byte 4n;
// trailing adds a MOVD after it.
Reach branchAt(Context& c, int d, bool trailing = true) {
  int n = (d < 0 ? -d : d) / 4;
  std::vector<Ins> ins;
  if (d > 0) {
    ins.push_back(J(BEQ, n));
    auto f = fillers(n);
    ins.insert(ins.end(), f.begin(), f.end());
  } else {
    ins = fillers(n);
    ins.push_back(J(BEQ, 0));
    if (trailing) ins.push_back(I(MOVD, R(3), R(4)));
  }
  Reach r;
  r.w = assemble(c, ins, &r.s);
  return r;
}

// A displacement of 32756 stays one conditional branch; 32760 does not, forward or back.
TEST(Span, FarConditionalBranchesAreLengthened) {
  {
    Context c;
    // One BEQ and 8189 fillers: 32760 bytes, already a multiple of 8.
    Reach r = branchAt(c, 32756);
    EXPECT_EQ(r.w[0], 0x41827ff4u);
    EXPECT_EQ(r.s->Size, 32760);
  }
  {
    Context c;
    // 8190 fillers put the target 32760 ahead; the BEQ becomes three words, pushing the target to
    // 32768.
    Reach r = branchAt(c, 32760);
    // BEQ over the next jump to a jump to the target, which moved 8 ahead.
    EXPECT_EQ(r.w[0], 0x41820008u);
    EXPECT_EQ(r.w[1], 0x48000008u);
    EXPECT_EQ(r.w[2], 0x48007ff8u);
    EXPECT_EQ(r.s->Size, 32776);  // grown by 8 from 32764, then padded
  }
  {
    Context c;
    // Backward by 32756: one word still, at index 8189 after the fillers.
    Reach r = branchAt(c, -32756);
    EXPECT_EQ(r.w[32756 / 4], 0x4182800cu);
  }
  {
    Context c;
    // Taken, the BEQ lands on the far jump at i + 2; not taken, the jump at i + 1 skips it to i +
    // 3, the trailing MOVD. The far jump sits at byte 32768, so it reaches back -32768 to the
    // first filler.
    Reach r = branchAt(c, -32760);
    size_t i = 32760 / 4;
    EXPECT_EQ(r.w[i], 0x41820008u);
    EXPECT_EQ(r.w[i + 1], 0x48000008u);
    EXPECT_EQ(r.w[i + 2], 0x48000000u | (uint32_t(-32768) & 0x03fffffc));
    EXPECT_EQ(r.w[i + 3], 0x7c641b78u);
    EXPECT_TRUE(c.diags.empty());
  }
  {
    // The branch ends the function: the skip lands just past the far jump,
    // not on itself.
    Context c;
    Reach r = branchAt(c, -32760, false);
    size_t i = 32760 / 4;
    EXPECT_EQ(r.w[i], 0x41820008u);
    EXPECT_EQ(r.w[i + 1], 0x48000008u);
    EXPECT_EQ(r.w[i + 2], 0x48000000u | (uint32_t(-32768) & 0x03fffffc));
    // 8190 fillers and the three branch words make 32772 bytes, padded to 32776.
    EXPECT_EQ(r.s->Size, 32776);
    EXPECT_TRUE(c.diags.empty());
  }
}

}  // namespace
}  // namespace ppc64
