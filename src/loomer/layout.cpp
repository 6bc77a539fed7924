#include "loomer/prog.h"

namespace loomer {

void initLayout() {}

void Prog::layout() {}

}  // namespace loomer
