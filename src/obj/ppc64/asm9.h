// Operand classes, the instruction table and the encoder of the PowerPC 64
// back end.
#pragma once

#include <cstdint>

#include "obj/link.h"
#include "obj/ppc64/aout.h"

namespace ppc64 {

// The Assemble hook: lays out and encodes one function.
void span9(obj::Link* ctxt, obj::LSym* cursym);

}  // namespace ppc64
