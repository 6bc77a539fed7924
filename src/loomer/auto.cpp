#include "loomer/prog.h"

namespace loomer {

std::unordered_set<std::string> linkerDefined;

void initLinkerDefined() {}

bool Prog::isAuto(const zuobj::SymID&) const { return false; }
void Prog::autoData() {}
void Prog::autoConst() {}
void Prog::defineConst(const std::string&, Addr) {}

}  // namespace loomer
