// Operand validation and branch resolution of one function.
#include <vector>

#include "obj/obj.h"

namespace obj {

namespace {
bool hasVal(const Addr* a) { return !std::holds_alternative<std::monostate>(a->Val); }
}  // namespace

// Follows a chain of resolved jumps to its end; none for a chain of 5000 or
// more, which is how a jump cycle ends.
Prog* brloop(Link*, Prog* p) {
  int c = 0;
  for (Prog* q = p; q; q = q->Pcond) {
    if (q->As != JMP || !q->Pcond) return q;
    if (++c >= 5000) return nullptr;
  }
  return nullptr;
}

void checkaddr(Link* ctxt, Prog* p, const Addr* a) {
  switch (a->Type) {
    case TYPE_EMPTY:
    case TYPE_MEMORY:
    case TYPE_REGPAIR2:
    case TYPE_REGSET:
      return;

    case TYPE_TARGET:
    case TYPE_FRAMESIZE:
      if (a->Reg != 0 || a->Index != 0 || a->Scale != 0 || a->Name != 0) break;
      return;

    case TYPE_CONST:
      if (a->Name != 0 || a->Sym || a->Reg != 0) {
        ctxt->Diag("argument is TYPE_CONST, should be TYPE_ADDR, in %v", p);
        return;
      }
      if (a->Scale != 0 || hasVal(a)) break;
      return;

    case TYPE_FLOAT:
    case TYPE_STRING:
      if (a->Reg != 0 || a->Index != 0 || a->Scale != 0 || a->Name != 0 || a->Offset != 0 || a->Sym) break;
      return;

    case TYPE_REGISTER:
      if (a->Scale != 0 || a->Name != 0 || a->Sym) break;
      return;

    case TYPE_ADDR:
      if (hasVal(a)) break;
      if (a->Reg == 0 && a->Index == 0 && a->Scale == 0 && a->Name == 0 && !a->Sym)
        ctxt->Diag("argument is TYPE_ADDR, should be TYPE_CONST, in %v", p);
      return;

    case TYPE_SHIFTREG:
    case TYPE_REGPAIR:
      if (a->Index != 0 || a->Scale != 0 || a->Name != 0 || a->Sym || hasVal(a)) break;
      return;

    case TYPE_INDIRECT:
      // An indirect operand needs a name class and a symbol.
      if (a->Reg != 0 || a->Index != 0 || a->Scale != 0 || a->Offset != 0 || hasVal(a) || a->Name == 0 || !a->Sym)
        break;
      return;
  }
  ctxt->Diag("invalid encoding for argument %v", p);
}

void linkpatch(Link* ctxt, LSym* sym) {
  ctxt->Cursym = sym;
  if (!sym->Text) return;

  // The search's first level, from the TEXT along its forward pointers, kept
  // as an array: every search crosses it up to the target's 3125-instruction
  // span, and on a long function that would be a cold pointer per span.
  // The ordinals it copies are not changed by the edit hook.
  struct Node {
    int64_t pc;
    Prog* p;
  };
  std::vector<Node> top;
  for (Prog* q = sym->Text; q; q = q->Forwd) top.push_back({q->Pc, q});

  for (Prog* p = sym->Text; p; p = p->Link) {
    checkaddr(ctxt, p, &p->From);
    if (p->From3) checkaddr(ctxt, p, p->From3);
    checkaddr(ctxt, p, &p->To);

    if (ctxt->Arch->Progedit) ctxt->Arch->Progedit(ctxt, p);
    if (p->To.Type != TYPE_TARGET) continue;
    if (Prog* t = p->To.target()) {
      p->Pcond = t;
      continue;
    }
    if (p->To.Sym) continue;

    int32_t c = int32_t(uint32_t(p->To.Offset));
    Prog* q = nullptr;
    size_t k = 0;
    for (;; k++) {
      if (top[k].pc == c) {
        q = top[k].p;
        break;
      }
      if (k + 1 == top.size() || c < top[k + 1].pc) {
        q = top[k].p->Link;
        break;
      }
    }
    while (q) {
      if (q->Pc == c) break;
      if (q->Forwd && c >= q->Forwd->Pc)
        q = q->Forwd;
      else
        q = q->Link;
    }
    if (!q) {
      ctxt->Diag("branch out of range (%#x)\n%v [%s]", uint32_t(c), p, "<nil>");
      p->To.Type = TYPE_EMPTY;
    }
    p->To.Val = q;
    p->Pcond = q;
  }

  for (Prog* p = sym->Text; p; p = p->Link) {
    p->Mark = 0;
    if (p->Pcond) {
      p->Pcond = brloop(ctxt, p->Pcond);
      if (p->Pcond && p->To.Type == TYPE_TARGET) p->To.Offset = p->Pcond->Pc;
    }
  }
}

}  // namespace obj
