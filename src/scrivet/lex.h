// The assembler program's token codes and keyword table.
#pragma once

#include <span>

#include "asm/asm.h"

namespace scrivet {

// Token codes of the named tokens; single characters are their own codes.
namespace tok {
enum : int {
  LMOVW = 57346, LMOVB, LABS, LLOGW, LSHW, LADDW, LCMP, LCROP, LBRA, LFMOV,
  LFCONV, LFCMP, LFADD, LFMA, LTRAP, LXORW, LNOP, LEND, LRETT, LWORD,
  LTEXT, LDATA, LGLOBL, LRETRN, LCONST, LSP, LSB, LFP, LPC, LCREG,
  LFLUSH, LREG, LFREG, LR, LCR, LF, LFPSCR, LLR, LCTR, LSPR,
  LSPREG, LSEG, LMSR, LPCDAT, LFUNCDAT, LSCHED, LXLD, LXST, LXOP, LXMV,
  LRLWM, LMOVMW, LMOVEM, LMOVFL, LMTFSB, LMA, LFCONST, LSCONST, LNAME, LLAB,
  LVAR,
};
static_assert(LCONST == 57370 && LFCONST == 57402 && LVAR == 57406);
}  // namespace tok

// Registers, pseudo-registers, mnemonics and directives.
extern const std::span<const asm_::Lextab> lexinit;

// Installs the token codes, keywords, hooks and architecture into the driver.
void installHooks();

}  // namespace scrivet
