#include "obj/ppc64/asm9.h"

namespace ppc64 {

void span9(obj::Link*, obj::LSym*) {}

}  // namespace ppc64
