#include "loomer/prog.h"

namespace loomer {

void Prog::pclntab() {}

}  // namespace loomer
