/*
 * Adds runtime.pclntab and two empty read-only symbols, runtime.gcdata and runtime.gcbss.
 */
#include "loomer/prog.h"

namespace loomer {

void Prog::runtime() {
  pclntab();
  addSym(makeSym(zuobj::SymID{"runtime.gcdata", 0}, zuobj::SRODATA, 0));
  addSym(makeSym(zuobj::SymID{"runtime.gcbss", 0}, zuobj::SRODATA, 0));
}

}  // namespace loomer
