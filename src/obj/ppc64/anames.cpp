#include "obj/ppc64/aout.h"

namespace ppc64 {

#define PPC64_NAME(name) #name,
const char* const Anames[NAnames] = {
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    PPC64_OPCODES(PPC64_NAME)
    "LAST",
};
#undef PPC64_NAME

}  // namespace ppc64
