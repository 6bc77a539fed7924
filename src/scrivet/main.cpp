// The PowerPC 64 assembler program.
#include "asm/asm.h"
#include "obj/ppc64/aout.h"
#include "obj/zu.h"
#include "scrivet/lex.h"

int main(int argc, char** argv) {
  obj::init();
  asm_::init();
  ppc64::init();
  // The token codes, keyword table and parse hooks are installed before the driver's main runs.
  scrivet::installHooks();
  asm_::Main(argc, argv);
  return 0;
}
