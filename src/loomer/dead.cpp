#include "loomer/prog.h"

namespace loomer {

void Prog::dead() {}
void Prog::walkDead(const zuobj::SymID&, SymSet&) {}
void removeDead(std::vector<Sym*>&, const SymSet&) {}

}  // namespace loomer
