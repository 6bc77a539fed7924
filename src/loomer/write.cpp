#include "loomer/prog.h"

namespace loomer {

void Prog::write(std::ostream& w) {
  // Scanning and the linker-made symbols guarantee an entry symbol and a
  // format by now; a caller driving the steps by hand gets a report instead.
  auto it = Syms.find(startSym);
  if (it == Syms.end()) {
    errorf("internal error: entry symbol %s not defined", startSym);
    return;
  }
  Entry = it->second->Addr;
  if (formatter == nullptr || formatter->write == nullptr) {
    errorf("internal error: no output format");
    return;
  }
  formatter->write(w, *this);
}

}  // namespace loomer
