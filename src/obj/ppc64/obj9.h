// The back-end passes the descriptors install as hooks.
#pragma once

#include <cstdint>

#include "obj/link.h"

namespace ppc64 {

// Rewrites one instruction before branch targets are resolved.
void progedit(obj::Link* ctxt, obj::Prog* p);
// Lays a function out in branch-following order.
void follow(obj::Link* ctxt, obj::LSym* s);
// Prologue, epilogue, marks and leaf analysis of a function.
void preprocess(obj::Link* ctxt, obj::LSym* s);

// The inverse of a conditional branch opcode, 0 when it has none.
int16_t relinv(int16_t as);
// Lays out the code starting at p after *last, moving *last along.
void xfol(obj::Link* ctxt, obj::Prog* p, obj::Prog** last);
// Sets the instruction marks, MarkLeaf on TEXT when the function makes no
// calls, and unlinks every NOP.
void noops(obj::Link* ctxt, obj::LSym* cursym);
// Inserts the stack-limit check for a frame of framesize after p (the TEXT
// of ctxt->Cursym); returns the check's closing NOP.
obj::Prog* stacksplit(obj::Link* ctxt, obj::Prog* p, int32_t framesize);

}  // namespace ppc64
