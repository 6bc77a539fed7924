#include "loomer/prog.h"

namespace loomer {

void Prog::debug() {}

}  // namespace loomer
