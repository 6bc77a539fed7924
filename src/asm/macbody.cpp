// The C-like preprocessor.
#include "asm/asm.h"

namespace asm_ {

void macend() {
  for (;;)
    if (getnsc() == '\n') return;
}

void domacro() { macend(); }

void dodefine(const std::string&) {}

std::string macexpand(Sym*) { return std::string(); }

}  // namespace asm_
