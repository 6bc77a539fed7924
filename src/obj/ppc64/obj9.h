// The back-end passes the descriptors install as hooks.
#pragma once

#include "obj/link.h"

namespace ppc64 {

// Rewrites one instruction before branch targets are resolved.
void progedit(obj::Link* ctxt, obj::Prog* p);
// Lays a function out in branch-following order.
void follow(obj::Link* ctxt, obj::LSym* s);
// Prologue, epilogue, marks and leaf analysis of a function.
void preprocess(obj::Link* ctxt, obj::LSym* s);

}  // namespace ppc64
