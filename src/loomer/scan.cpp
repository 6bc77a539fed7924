#include "loomer/prog.h"

namespace loomer {

void Prog::scan(const std::string&) {}
void Prog::initScan() {}
void Prog::scanFile(const std::string&, const std::string&) {}
void Prog::scanImport(const std::string&) {}

}  // namespace loomer
