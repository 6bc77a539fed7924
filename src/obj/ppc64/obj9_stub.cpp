// Placeholders until the passes land; they leave the function untouched.
#include "obj/ppc64/obj9.h"

namespace ppc64 {

__attribute__((weak)) void progedit(obj::Link*, obj::Prog*) {}
__attribute__((weak)) void follow(obj::Link*, obj::LSym*) {}
__attribute__((weak)) void preprocess(obj::Link*, obj::LSym*) {}

}  // namespace ppc64
