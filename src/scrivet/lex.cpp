// The PowerPC 64 assembler program: keyword table, token codes and the
// entry point that fills the driver's hooks.
#include "scrivet/lex.h"

#include <iterator>

#include "asm/asm.h"
#include "obj/ppc64/aout.h"
#include "obj/zu.h"
#include "scrivet/y.h"
#include "scrivet/ytab.h"

namespace scrivet {

namespace {

using asm_::Lextab;

// The codes are fixed; the grammar must number its tokens the same way.
#define SAME(t) static_assert(int(tok::t) == int(scrivet::t));
SAME(LMOVW) SAME(LMOVB) SAME(LABS) SAME(LLOGW) SAME(LSHW) SAME(LADDW) SAME(LCMP) SAME(LCROP)
SAME(LBRA) SAME(LFMOV) SAME(LFCONV) SAME(LFCMP) SAME(LFADD) SAME(LFMA) SAME(LTRAP) SAME(LXORW)
SAME(LNOP) SAME(LEND) SAME(LRETT) SAME(LWORD) SAME(LTEXT) SAME(LDATA) SAME(LGLOBL) SAME(LRETRN)
SAME(LCONST) SAME(LSP) SAME(LSB) SAME(LFP) SAME(LPC) SAME(LCREG) SAME(LFLUSH) SAME(LREG)
SAME(LFREG) SAME(LR) SAME(LCR) SAME(LF) SAME(LFPSCR) SAME(LLR) SAME(LCTR) SAME(LSPR)
SAME(LSPREG) SAME(LSEG) SAME(LMSR) SAME(LPCDAT) SAME(LFUNCDAT) SAME(LSCHED) SAME(LXLD) SAME(LXST)
SAME(LXOP) SAME(LXMV) SAME(LRLWM) SAME(LMOVMW) SAME(LMOVEM) SAME(LMOVFL) SAME(LMTFSB) SAME(LMA)
SAME(LFCONST) SAME(LSCONST) SAME(LNAME) SAME(LLAB) SAME(LVAR)
#undef SAME

// An instruction keyword valued by the PowerPC opcode of its name.
#define K(name, t) {#name, t, ppc64::name}
#define REG(n) {"R" #n, LREG, ppc64::REG_R0 + n}
#define FREG(n) {"F" #n, LFREG, ppc64::REG_F0 + n}
#define CREG(n) {"CR" #n, LCREG, ppc64::REG_CR0 + n}

constexpr Lextab kLexinit[] = {
    {"SP", LSP, obj::NAME_LOCAL},
    {"SB", LSB, obj::NAME_GLOBAL},
    {"FP", LFP, obj::NAME_ARGUMENT},
    {"PC", LPC, obj::TYPE_TARGET},

    REG(0), REG(1), REG(2), REG(3), REG(4), REG(5), REG(6), REG(7),
    REG(8), REG(9), REG(10), REG(11), REG(12), REG(13), REG(14), REG(15),
    REG(16), REG(17), REG(18), REG(19), REG(20), REG(21), REG(22), REG(23),
    REG(24), REG(25), REG(26), REG(27), REG(28), REG(29),
    {"g", LREG, ppc64::REG_R30},  // register 30 is only ever written g
    REG(31),
    {"R", LR, 0},

    FREG(0), FREG(1), FREG(2), FREG(3), FREG(4), FREG(5), FREG(6), FREG(7),
    FREG(8), FREG(9), FREG(10), FREG(11), FREG(12), FREG(13), FREG(14), FREG(15),
    FREG(16), FREG(17), FREG(18), FREG(19), FREG(20), FREG(21), FREG(22), FREG(23),
    FREG(24), FREG(25), FREG(26), FREG(27), FREG(28), FREG(29), FREG(30), FREG(31),
    {"F", LF, 0},

    CREG(0), CREG(1), CREG(2), CREG(3), CREG(4), CREG(5), CREG(6), CREG(7),
    {"CR", LCR, ppc64::REG_CR},
    {"MSR", LMSR, ppc64::REG_MSR},
    {"FPSCR", LFPSCR, ppc64::REG_FPSCR},
    {"LR", LLR, ppc64::REG_LR},
    {"CTR", LCTR, ppc64::REG_CTR},
    {"XER", LSPREG, ppc64::REG_XER},
    {"SPR", LSPR, ppc64::REG_SPECIAL},
    {"DCR", LSPR, ppc64::REG_DCR0},
    {"SCHED", LSCHED, 0},
    {"NOSCHED", LSCHED, 0x80},

    K(MOVW, LMOVW), K(MOVWU, LMOVW), K(MOVFL, LMOVW), K(MOVD, LMOVW),
    K(MOVDU, LMOVW), K(MOVWZ, LMOVW), K(MOVWZU, LMOVW),

    K(MOVB, LMOVB), K(MOVBZ, LMOVB), K(MOVBU, LMOVB), K(MOVBZU, LMOVB),
    K(MOVH, LMOVB), K(MOVHZ, LMOVB), K(MOVHU, LMOVB), K(MOVHZU, LMOVB),

    K(ADDME, LABS), K(ADDMEV, LABS), K(ADDMECC, LABS), K(ADDMEVCC, LABS),
    K(ADDZE, LABS), K(ADDZEV, LABS), K(ADDZECC, LABS), K(ADDZEVCC, LABS),
    K(SUBME, LABS), K(SUBMEV, LABS), K(SUBMECC, LABS), K(SUBMEVCC, LABS),
    K(SUBZE, LABS), K(SUBZEV, LABS), K(SUBZECC, LABS), K(SUBZEVCC, LABS),
    K(EXTSB, LABS), K(EXTSBCC, LABS), K(EXTSH, LABS), K(EXTSHCC, LABS),
    K(CNTLZW, LABS), K(CNTLZWCC, LABS), K(NEG, LABS), K(NEGV, LABS),
    K(NEGCC, LABS), K(NEGVCC, LABS), K(CNTLZD, LABS), K(CNTLZDCC, LABS),
    K(EXTSW, LABS), K(EXTSWCC, LABS), K(SLBMFEE, LABS), K(SLBMFEV, LABS),
    K(SLBMTE, LABS),

    K(ADDE, LLOGW), K(ADDEV, LLOGW), K(ADDECC, LLOGW), K(ADDEVCC, LLOGW),
    K(SUBE, LLOGW), K(SUBECC, LLOGW), K(SUBEV, LLOGW), K(SUBEVCC, LLOGW),
    K(ANDN, LLOGW), K(ANDNCC, LLOGW), K(EQV, LLOGW), K(EQVCC, LLOGW),
    K(NAND, LLOGW), K(NANDCC, LLOGW), K(NOR, LLOGW), K(NORCC, LLOGW),
    K(ORN, LLOGW), K(ORNCC, LLOGW), K(XORCC, LLOGW),
    K(DIVW, LLOGW), K(DIVWV, LLOGW), K(DIVWCC, LLOGW), K(DIVWVCC, LLOGW),
    K(DIVWU, LLOGW), K(DIVWUV, LLOGW), K(DIVWUCC, LLOGW), K(DIVWUVCC, LLOGW),
    K(MULLWV, LLOGW), K(MULLWCC, LLOGW), K(MULLWVCC, LLOGW),
    K(MULHW, LLOGW), K(MULHWCC, LLOGW), K(MULHWU, LLOGW), K(MULHWUCC, LLOGW),
    K(DIVD, LLOGW), K(DIVDCC, LLOGW), K(DIVDVCC, LLOGW), K(DIVDV, LLOGW),
    K(DIVDU, LLOGW), K(DIVDUCC, LLOGW), K(DIVDUVCC, LLOGW), K(DIVDUV, LLOGW),
    K(MULHD, LLOGW), K(MULHDCC, LLOGW), K(MULHDU, LLOGW), K(MULHDUCC, LLOGW),
    K(MULLDCC, LLOGW), K(MULLDVCC, LLOGW), K(MULLDV, LLOGW),
    K(REM, LLOGW), K(REMCC, LLOGW), K(REMV, LLOGW), K(REMVCC, LLOGW),
    K(REMU, LLOGW), K(REMUCC, LLOGW), K(REMUV, LLOGW), K(REMUVCC, LLOGW),
    K(REMD, LLOGW), K(REMDCC, LLOGW), K(REMDV, LLOGW), K(REMDVCC, LLOGW),
    K(REMDU, LLOGW), K(REMDUCC, LLOGW), K(REMDUV, LLOGW), K(REMDUVCC, LLOGW),

    K(SLW, LSHW), K(SLWCC, LSHW), K(SRW, LSHW), K(SRWCC, LSHW),
    K(SRAW, LSHW), K(SRAWCC, LSHW), K(SLD, LSHW), K(SLDCC, LSHW),
    K(SRD, LSHW), K(SRAD, LSHW), K(SRADCC, LSHW), K(SRDCC, LSHW),

    K(ADD, LADDW), K(ADDV, LADDW), K(ADDCC, LADDW), K(ADDVCC, LADDW),
    K(ADDC, LADDW), K(ADDCV, LADDW), K(ADDCCC, LADDW), K(ADDCVCC, LADDW),
    K(SUB, LADDW), K(SUBV, LADDW), K(SUBCC, LADDW), K(SUBVCC, LADDW),
    K(SUBC, LADDW), K(SUBCCC, LADDW), K(SUBCV, LADDW), K(SUBCVCC, LADDW),
    K(AND, LADDW), K(ANDCC, LADDW), K(OR, LADDW), K(ORCC, LADDW),
    K(XOR, LADDW), K(MULLW, LADDW), K(MULLD, LADDW), K(TD, LADDW),

    K(CMP, LCMP), K(CMPU, LCMP), K(CMPW, LCMP), K(CMPWU, LCMP),

    K(CREQV, LCROP), K(CRXOR, LCROP), K(CRAND, LCROP), K(CROR, LCROP),
    K(CRANDN, LCROP), K(CRORN, LCROP), K(CRNAND, LCROP), K(CRNOR, LCROP),

    {"BR", LBRA, obj::JMP}, K(BC, LBRA), K(BCL, LBRA), {"BL", LBRA, obj::CALL},
    K(BEQ, LBRA), K(BNE, LBRA), K(BGT, LBRA), K(BGE, LBRA),
    K(BLT, LBRA), K(BLE, LBRA), K(BVC, LBRA), K(BVS, LBRA),

    K(FMOVD, LFMOV), K(FMOVS, LFMOV),

    K(FABS, LFCONV), K(FABSCC, LFCONV), K(FNEG, LFCONV), K(FNEGCC, LFCONV),
    K(FNABS, LFCONV), K(FNABSCC, LFCONV), K(FRSP, LFCONV), K(FRSPCC, LFCONV),
    K(FCTIW, LFCONV), K(FCTIWCC, LFCONV), K(FCTIWZ, LFCONV), K(FCTIWZCC, LFCONV),
    K(FMOVDCC, LFCONV), K(FCTID, LFCONV), K(FCTIDCC, LFCONV), K(FCTIDZ, LFCONV),
    K(FCTIDZCC, LFCONV), K(FCFID, LFCONV), K(FCFIDCC, LFCONV),

    K(FCMPU, LFCMP), K(FCMPO, LFCMP),

    K(FADD, LFADD), K(FADDCC, LFADD), K(FSUB, LFADD), K(FSUBCC, LFADD),
    K(FMUL, LFADD), K(FMULCC, LFADD), K(FDIV, LFADD), K(FDIVCC, LFADD),

    K(FMADD, LFMA), K(FMADDCC, LFMA), K(FMSUB, LFMA), K(FMSUBCC, LFMA),
    K(FNMADD, LFMA), K(FNMADDCC, LFMA), K(FNMSUB, LFMA), K(FNMSUBCC, LFMA),
    K(FMADDS, LFMA), K(FMADDSCC, LFMA), K(FMSUBS, LFMA), K(FMSUBSCC, LFMA),
    K(FNMADDS, LFMA), K(FNMADDSCC, LFMA), K(FNMSUBS, LFMA), K(FNMSUBSCC, LFMA),

    {"NOP", LNOP, obj::NOP}, K(SYSCALL, LNOP), {"UNDEF", LNOP, obj::UNDEF},
    K(SLBIA, LNOP), K(SLBIE, LNOP), K(TLBIE, LNOP), K(TLBIEL, LNOP),

    {"END", LEND, obj::END},

    K(WORD, LWORD), K(DWORD, LWORD),

    {"TEXT", LTEXT, obj::TEXT},
    {"DATA", LDATA, obj::DATA},
    {"GLOBL", LGLOBL, obj::GLOBL},

    {"RET", LRETRN, obj::RET}, {"RETURN", LRETRN, obj::RET},
    K(RFI, LRETRN), K(RFCI, LRETRN), K(RFID, LRETRN), K(HRFID, LRETRN),
    K(EIEIO, LRETRN), K(ISYNC, LRETRN), K(SYNC, LRETRN), K(TLBSYNC, LRETRN),
    K(PTESYNC, LRETRN),

    {"PCDATA", LPCDAT, obj::PCDATA},
    {"FUNCDATA", LFUNCDAT, obj::FUNCDATA},

    K(LDAR, LXLD), K(ECIWX, LXLD), K(LWAR, LXLD), K(LSW, LXLD),
    K(STDCCC, LXST), K(ECOWX, LXST), K(STWCCC, LXST), K(STSW, LXST),
    K(DCBF, LXOP), K(DCBI, LXOP), K(DCBST, LXOP), K(DCBT, LXOP),
    K(DCBTST, LXOP), K(DCBZ, LXOP), K(ICBI, LXOP),
    K(MOVHBR, LXMV), K(MOVWBR, LXMV),

    K(RLWMI, LRLWM), K(RLWMICC, LRLWM), K(RLWNM, LRLWM), K(RLWNMCC, LRLWM),
    K(RLDMI, LRLWM), K(RLDMICC, LRLWM), K(RLDC, LRLWM), K(RLDCCC, LRLWM),
    K(RLDCR, LRLWM), K(RLDCRCC, LRLWM), K(RLDCL, LRLWM), K(RLDCLCC, LRLWM),

    K(MOVMW, LMOVMW),
    K(MTFSB0, LMTFSB), K(MTFSB1, LMTFSB),
};

#undef K
#undef REG
#undef FREG
#undef CREG

static_assert(std::size(kLexinit) == 366);

// The parser's view of the tokenizer.
struct Lexer final : yyLexer {
  asm_::Yylval y;
  int Lex(yySymType& v) override {
    y.Sym = nullptr;
    y.Lval = 0;
    y.Sval.clear();
    y.Dval = 0;
    int c = asm_::Yylex(y);
    v.sym = y.Sym;
    v.lval = y.Lval;
    v.sval = y.Sval;
    v.dval = y.Dval;
    return c;
  }
  void Error(const std::string& msg) override { asm_::Yyerror("%s", msg); }
};

// Until the grammar's actions exist, a pass parses the whole input, reports
// syntax errors and builds nothing.
void noaction(void*, int, yySymType*, yySymType&) {}

void yyparse() {
  Lexer lexer;
  yyParse(lexer, noaction, nullptr);
}

void cclean() {}

}  // namespace

const std::span<const Lextab> lexinit(kLexinit);

void installHooks() {
  asm_::LSCONST = LSCONST;
  asm_::LCONST = LCONST;
  asm_::LFCONST = LFCONST;
  asm_::LNAME = LNAME;
  asm_::LVAR = LVAR;
  asm_::LLAB = LLAB;
  asm_::Lexinit = lexinit;
  asm_::Cclean = cclean;
  asm_::Yyparse = yyparse;
  asm_::Thechar = '9';
  asm_::Thestring = "ppc64";
  asm_::Thelinkarch = &ppc64::Linkppc64;
  asm_::Arches = {{"ppc64le", &ppc64::Linkppc64le}};
}

}  // namespace scrivet

#ifndef SCRIVET_NO_MAIN
int main(int argc, char** argv) {
  obj::init();
  asm_::init();
  ppc64::init();
  scrivet::installHooks();
  asm_::Main(argc, argv);
  return 0;
}
#endif
