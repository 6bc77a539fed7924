#include "loomer/prog.h"

namespace loomer {

void Prog::load() {}

}  // namespace loomer
