// The PowerPC 64 assembler's keyword table and token codes, and the hooks
// that fill the driver with them.
#include "scrivet/lex.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "asm/asm.h"
#include "obj/ppc64/aout.h"
#include "scrivet/a.h"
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

#define REG(n) {"R" #n, LREG, ppc64::REG_R0 + n}
#define FREG(n) {"F" #n, LFREG, ppc64::REG_F0 + n}
#define CREG(n) {"CR" #n, LCREG, ppc64::REG_CR0 + n}

// Registers, pseudo-registers, directives and the mnemonics of generic
// opcodes; the PowerPC mnemonics follow from the opcode list.
constexpr Lextab kFixed[] = {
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

    {"BR", LBRA, obj::JMP},
    {"BL", LBRA, obj::CALL},
    {"NOP", LNOP, obj::NOP},
    {"UNDEF", LNOP, obj::UNDEF},
    {"END", LEND, obj::END},
    {"TEXT", LTEXT, obj::TEXT},
    {"DATA", LDATA, obj::DATA},
    {"GLOBL", LGLOBL, obj::GLOBL},
    {"RET", LRETRN, obj::RET},
    {"RETURN", LRETRN, obj::RET},
    {"PCDATA", LPCDAT, obj::PCDATA},
    {"FUNCDATA", LFUNCDAT, obj::FUNCDATA},
};

#undef REG
#undef FREG
#undef CREG

// The keyword column of the opcode list names token codes; _ is no keyword.
namespace keyword {
using namespace tok;
constexpr int _ = 0;
}  // namespace keyword

// One row per opcode, valued by the opcode; type 0 for the opcodes that are
// no keyword.
constexpr Lextab kOpcodes[] = {
#define PPC64_KEYWORD(name, kw, ...) {#name, keyword::kw, ppc64::name},
    PPC64_OPCODES(PPC64_KEYWORD)
#undef PPC64_KEYWORD
};

constexpr bool isKeyword(const Lextab& k) { return k.Type != 0; }

constexpr size_t kKeywords = std::size(kFixed) + size_t(std::ranges::count_if(kOpcodes, isKeyword));

constexpr std::array<Lextab, kKeywords> kLexinit = [] {
  std::array<Lextab, kKeywords> t{};
  auto rest = std::copy(std::begin(kFixed), std::end(kFixed), t.begin());
  std::ranges::copy_if(kOpcodes, rest, isKeyword);
  return t;
}();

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
