// The passes that run on a function before it is encoded: operand rewriting,
// branch-following layout, marks, prologue, epilogue and the stack check.
#include "obj/ppc64/obj9.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/fmt.h"
#include "base/wrap.h"
#include "obj/ppc64/aout.h"
#include "obj/util.h"

namespace ppc64 {

using obj::Addr;
using obj::Link;
using obj::LSym;
using obj::Prog;

namespace {

// Stack-limit check constants; the runtime lays out its guard to match them.
constexpr int32_t StackSmallLimit = 128;
constexpr int32_t StackBigLimit = 4096;
constexpr int32_t StackGuardSlack = 640;
constexpr int64_t StackPreemptMark = -1314;

Addr regOperand(int16_t reg) {
  Addr a;
  a.Type = obj::TYPE_REGISTER;
  a.Reg = reg;
  return a;
}

Addr memOperand(int16_t reg, int64_t off) {
  Addr a;
  a.Type = obj::TYPE_MEMORY;
  a.Reg = reg;
  a.Offset = off;
  return a;
}

Addr constOperand(int64_t c) {
  Addr a;
  a.Type = obj::TYPE_CONST;
  a.Offset = c;
  return a;
}

Addr branchOperand() {
  Addr a;
  a.Type = obj::TYPE_TARGET;
  return a;
}

Prog* appendInst(Link* ctxt, Prog* after, int16_t as, const Addr& from, int16_t reg, const Addr& to) {
  Prog* p = ctxt->AppendProg(after);
  p->As = as;
  p->From = from;
  p->Reg = reg;
  p->To = to;
  return p;
}

// Turns a float immediate or wide constant into a load from its literal symbol.
void useLiteral(Link* ctxt, Prog* p, const std::string& name, int64_t size) {
  LSym* s = ctxt->LookupSym(name, 0);
  s->Size = size;
  p->From.Type = obj::TYPE_MEMORY;
  p->From.Name = obj::NAME_GLOBAL;
  p->From.Sym = s;
  p->From.Offset = 0;
}

// Rounds to single precision. A double beyond the single range becomes an
// infinity, as the hardware rounds, without relying on an out-of-range cast.
float toFloat32(double d) {
  constexpr double kRoundsToInf = 0x1.ffffffp127;  // halfway between FLT_MAX and 2^128
  if (std::isfinite(d) && std::fabs(d) >= kRoundsToInf) return d > 0 ? INFINITY : -INFINITY;
  return float(d);
}

bool isEnding(int16_t as) {
  switch (as) {
    case obj::JMP:
    case obj::RET:
    case RFI:
    case RFCI:
    case RFID:
    case HRFID:
      return true;
  }
  return false;
}

// The layout cursor: the most recently laid-out instruction.
struct Layout {
  Prog* last;
  std::vector<Prog*> pending;  // branch targets to continue with, innermost last

  void place(Prog* x) {
    x->Mark |= obj::MarkFollowed;
    last->Link = x;
    last = x;
  }
};

// Finds the short run of laid-out code starting at p that can be copied in
// place of a jump to p: up to four counted instructions (NOPs are free)
// ending in an ending opcode or an invertible branch whose target is not yet
// laid out. Returns the run's last instruction, or none.
Prog* findRun(const Layout& l, Prog* p) {
  int counted = 0;
  for (Prog* q = p; q && q != l.last; q = q->Link) {
    if (q->As == obj::NOP) continue;
    if (isEnding(q->As)) return q;
    if (q->Pcond && !(q->Pcond->Mark & obj::MarkFollowed) && relinv(q->As) != 0) return q;
    if (++counted == 4) break;
  }
  return nullptr;
}

}  // namespace

void progedit(Link* ctxt, Prog* p) {
  p->From.Class = 0;
  p->To.Class = 0;

  switch (p->As) {
    case obj::CALL:
    case obj::DUFFCOPY:
    case obj::DUFFZERO:
    case obj::JMP:
    case obj::RET:
      if (p->To.Sym) p->To.Type = obj::TYPE_TARGET;
      break;
  }

  switch (p->As) {
    case FMOVS:
      if (p->From.Type == obj::TYPE_FLOAT) {
        const double* d = p->From.floatVal();
        uint32_t bits = std::bit_cast<uint32_t>(toFloat32(d ? *d : 0));
        useLiteral(ctxt, p, base::Sprintf("$f32.%08x", bits), 4);
      }
      break;
    case FMOVD:
      if (p->From.Type == obj::TYPE_FLOAT) {
        const double* d = p->From.floatVal();
        uint64_t bits = std::bit_cast<uint64_t>(d ? *d : 0.0);
        useLiteral(ctxt, p, base::Sprintf("$f64.%016x", bits), 8);
      }
      break;
    case MOVD:
      if (p->From.Type == obj::TYPE_CONST && p->From.Name == obj::NAME_PLAIN && p->From.Reg == 0 &&
          int64_t(int32_t(p->From.Offset)) != p->From.Offset)
        useLiteral(ctxt, p, base::Sprintf("$i64.%016x", uint64_t(p->From.Offset)), 8);
      break;
  }

  if (p->From.Type == obj::TYPE_CONST) {
    int16_t to = 0;
    switch (p->As) {
      case SUB: to = ADD; break;
      case SUBC: to = ADDC; break;
      case SUBCCC: to = ADDCCC; break;
    }
    if (to) {
      p->From.Offset = base::wrap_neg(p->From.Offset);
      p->As = to;
    }
  }
}

int16_t relinv(int16_t as) {
  switch (as) {
    case BEQ: return BNE;
    case BNE: return BEQ;
    case BGE: return BLT;
    case BLT: return BGE;
    case BGT: return BLE;
    case BLE: return BGT;
    case BVC: return BVS;
    case BVS: return BVC;
  }
  return 0;
}

// Lays out the code that starts at p. Where control reaches code that is
// already laid out, a short run of it is copied (its final branch inverted)
// or a jump to it is made. Fall-through code of a conditional branch is laid
// out before its target; the targets still to do wait on an explicit stack
// so that long functions cannot exhaust the call stack.
void xfol(Link* ctxt, Prog* p, Prog** last) {
  Layout l{*last, {}};
  for (;;) {
    if (!p) {
      // Continue with the innermost target whose fall-through is done.
      while (!l.pending.empty() && (l.pending.back()->Mark & obj::MarkFollowed)) l.pending.pop_back();
      if (l.pending.empty()) break;
      p = l.pending.back();
      l.pending.pop_back();
      continue;
    }
    if (p->As == obj::JMP && p->Pcond) {
      // Drop the jump and lay its target out in its place.
      p->Mark |= obj::MarkFollowed;
      p = p->Pcond;
      if (!(p->Mark & obj::MarkFollowed)) continue;
    }
    if (p->Mark & obj::MarkFollowed) {
      if (Prog* q = findRun(l, p)) {
        int16_t inv = isEnding(q->As) ? 0 : relinv(q->As);
        Prog* r = nullptr;
        for (Prog* x = p;; x = x->Link) {
          r = ctxt->NewProg();
          *r = *x;
          l.place(r);
          if (x == q) break;
        }
        if (inv == 0) {
          p = nullptr;
          continue;
        }
        r->As = inv;
        r->Pcond = q->Link;
        r->Link = q->Pcond;
        p = q->Pcond;  // not laid out: findRun chose q for that
        continue;
      }
      Prog* j = ctxt->NewProg();
      j->As = obj::JMP;
      j->Lineno = p->Lineno;
      j->To.Type = obj::TYPE_TARGET;
      j->To.Offset = p->Pc;
      j->Pcond = p;
      p = j;
    }
    l.place(p);
    if (isEnding(p->As)) {
      p = nullptr;
      continue;
    }
    if (p->Pcond && p->As != obj::CALL && p->Link) {
      l.pending.push_back(p->Pcond);
      p = p->Link;
      continue;
    }
    p = p->Link;
  }
  *last = l.last;
}

void follow(Link* ctxt, LSym* s) {
  ctxt->Cursym = s;
  if (!s->Text) return;
  Prog head;
  head.Ctxt = ctxt;
  Prog* last = &head;
  xfol(ctxt, s->Text, &last);
  // Code reached only through a CALL, or through a conditional branch that
  // ends the list, is not on any followed path; lay it out after the rest so
  // that no branch is left with a target outside the function.
  for (Prog* x = head.Link; x; x = x->Link) {
    if (x->Pcond && !(x->Pcond->Mark & obj::MarkFollowed)) xfol(ctxt, x->Pcond, &last);
    if (x == last) break;
  }
  last->Link = nullptr;
  s->Text = head.Link;
}

namespace {

bool isSerialising(int16_t as) {
  switch (as) {
    case LWAR: case STWCCC: case ECIWX: case ECOWX: case EIEIO: case ICBI: case ISYNC:
    case TLBIE: case TLBIEL: case SLBIA: case SLBIE: case SLBMFEE: case SLBMFEV: case SLBMTE:
    case DCBF: case DCBI: case DCBST: case DCBT: case DCBTST: case DCBZ: case SYNC:
    case TLBSYNC: case PTESYNC: case TW: case WORD: case RFI: case RFCI: case RFID: case HRFID:
      return true;
  }
  return false;
}

bool isFloat(int16_t as) {
  switch (as) {
    case FABS: case FABSCC: case FADD: case FADDCC: case FCTIW: case FCTIWCC: case FCTIWZ:
    case FCTIWZCC: case FDIV: case FDIVCC: case FMADD: case FMADDCC: case FMOVD: case FMOVDU:
    case FMOVS: case FMOVSU: case FMSUB: case FMSUBCC: case FMUL: case FMULCC: case FNABS:
    case FNABSCC: case FNEG: case FNEGCC: case FNMADD: case FNMADDCC: case FNMSUB: case FNMSUBCC:
    case FRSP: case FRSPCC: case FSUB: case FSUBCC:
      return true;
  }
  return false;
}

// Moves p's target past NOPs, which are being removed. A target that runs
// off the end of the function is reported rather than left dangling.
void skipNops(Link* ctxt, Prog* p) {
  while (p->Pcond && p->Pcond->As == obj::NOP) p->Pcond = p->Pcond->Link;
  if (!p->Pcond) ctxt->Diag("branch target past the end of the function\n%v", p);
}

void markBranch(Link* ctxt, Prog* p) {
  p->Mark |= obj::MarkBranch;
  if (p->Pcond) skipNops(ctxt, p);
  if (p->Pcond) {
    if (!(p->Pcond->Mark & obj::MarkLeaf)) p->Pcond->Mark |= obj::MarkLabel;
  } else {
    p->Mark |= obj::MarkLabel;
  }
  if (p->Link) p->Link->Mark |= obj::MarkLabel;
}

}  // namespace

// Classifies every instruction in its marks, decides whether the function
// makes calls (MarkLeaf on TEXT) and unlinks every NOP.
void noops(Link* ctxt, LSym* cursym) {
  Prog* text = cursym->Text;
  Prog* q = nullptr;
  for (Prog* p = text; p; p = p->Link) {
    switch (p->As) {
      case obj::TEXT:
        p->Mark |= obj::MarkLabel | obj::MarkLeaf | obj::MarkSync;
        if (p->Link) p->Link->Mark |= obj::MarkLabel;
        break;
      case NOR:
        if (p->To.Type == obj::TYPE_REGISTER && p->To.Reg == REG_R0) p->Mark |= obj::MarkLabel | obj::MarkSync;
        break;
      case MOVW:
      case MOVWZ:
      case MOVD:
        if (p->From.Reg >= RegSpecialBase || p->To.Reg >= RegSpecialBase) p->Mark |= obj::MarkLabel | obj::MarkSync;
        break;
      case FCMPO:
      case FCMPU:
        p->Mark |= obj::MarkFcmp | obj::MarkFloat;
        break;
      case obj::CALL:
      case BCL:
      case obj::DUFFCOPY:
      case obj::DUFFZERO:
        text->Mark &= ~obj::MarkLeaf;
        markBranch(ctxt, p);
        break;
      case obj::JMP:
      case BC:
      case BEQ:
      case BGE:
      case BGT:
      case BLE:
      case BLT:
      case BNE:
      case BVC:
      case BVS:
        markBranch(ctxt, p);
        break;
      case obj::RET:
        if (p->Link) p->Link->Mark |= obj::MarkLabel;
        break;
      case obj::NOP:
        if (q) q->Link = p->Link;
        else cursym->Text = p->Link;
        if (p->Link) p->Link->Mark |= p->Mark;
        continue;  // p stays linked to its successor for branches still to pass it
      default:
        if (isSerialising(p->As)) p->Mark |= obj::MarkLabel | obj::MarkSync;
        else if (isFloat(p->As)) p->Mark |= obj::MarkFloat;
        else if (p->Pcond) skipNops(ctxt, p);
        break;
    }
    q = p;
  }
}

Prog* stacksplit(Link* ctxt, Prog* p, int32_t framesize) {
  int64_t ptrsize = ctxt->Arch->Ptrsize;
  Prog* text = ctxt->Cursym->Text;

  // The guard of the running context record.
  p = appendInst(ctxt, p, MOVD, memOperand(RegG, 2 * ptrsize), 0, regOperand(REG_R3));
  Prog* skipCall = nullptr;  // the branch that bypasses the call when the stack is long enough
  Prog* toCall = nullptr;    // the preemption test of large frames
  if (framesize <= StackSmallLimit) {
    p = appendInst(ctxt, p, CMPU, regOperand(REG_R3), 0, regOperand(REG_R1));
  } else if (framesize <= StackBigLimit) {
    p = appendInst(ctxt, p, ADD, constOperand(-int64_t(framesize)), REG_R1, regOperand(REG_R4));
    p = appendInst(ctxt, p, CMPU, regOperand(REG_R3), 0, regOperand(REG_R4));
  } else {
    // The guard may be the preemption mark, far above any stack; comparing
    // R1 + slack - guard with the frame avoids wrapping below zero.
    p = appendInst(ctxt, p, CMP, regOperand(REG_R3), 0, constOperand(StackPreemptMark));
    p = toCall = appendInst(ctxt, p, BEQ, Addr(), 0, branchOperand());
    p = appendInst(ctxt, p, ADD, constOperand(StackGuardSlack), REG_R1, regOperand(REG_R4));
    p = appendInst(ctxt, p, SUB, regOperand(REG_R3), 0, regOperand(REG_R4));
    p = appendInst(ctxt, p, MOVD, constOperand(int64_t(framesize) + StackGuardSlack - StackSmallLimit), 0,
                   regOperand(RegTmp));
    p = appendInst(ctxt, p, CMPU, regOperand(RegTmp), 0, regOperand(REG_R4));
  }
  p = skipCall = appendInst(ctxt, p, BLT, Addr(), 0, branchOperand());

  p = appendInst(ctxt, p, MOVD, regOperand(REG_LR), 0, regOperand(REG_R5));
  if (toCall) toCall->Pcond = p;
  Addr target = branchOperand();
  target.Sym = ctxt->LookupSym(
      (ctxt->Cursym->Text->From3Offset() & obj::FLAG_NEEDCTXT) ? "runtime.morestack" : "runtime.morestack_noctxt", 0);
  p = appendInst(ctxt, p, obj::CALL, Addr(), 0, target);
  p = appendInst(ctxt, p, obj::JMP, Addr(), 0, branchOperand());
  p->Pcond = text->Link;

  p = appendInst(ctxt, p, obj::NOP, Addr(), 0, Addr());
  skipCall->Pcond = p;
  return p;
}

void preprocess(Link* ctxt, LSym* cursym) {
  ctxt->Cursym = cursym;
  Prog* text = cursym->Text;
  if (!text || !text->Link) return;

  int64_t textstksiz = text->To.Offset;
  const int32_t* args = text->To.argsize();
  cursym->Args = args ? *args : obj::ARGSIZE_UNKNOWN;
  cursym->Locals = int32_t(textstksiz);

  if (ctxt->Bso) {
    if (ctxt->Debugvlog) obj::Fprintf(ctxt->Bso, "%5.2f noops\n", obj::Cputime());
    ctxt->Bso->Flush();
  }

  noops(ctxt, cursym);

  int32_t autosize = 0;
  for (Prog* p = text; p; p = p->Link) {
    switch (p->As) {
      case obj::TEXT: {
        autosize = base::wrap_add(int32_t(textstksiz), int32_t(8));
        if ((p->Mark & obj::MarkLeaf) && autosize <= 8) autosize = 0;
        else if (autosize & 4) autosize = base::wrap_add(autosize, int32_t(4));
        // The save below allocates a small frame with stdu, whose offset must
        // be a multiple of 4. Say so here, where the size was written, and go
        // on with an aligned frame so the save is not reported as well.
        if ((autosize & 3) != 0 && !(text->Mark & obj::MarkLeaf) && autosize >= -32760 && autosize <= 32760) {
          ctxt->Diag("frame size %d is not a multiple of 4\n%v", textstksiz, p);
          autosize = base::wrap_add(autosize, int32_t(-autosize & 7));
        }
        p->To.Offset = int64_t(autosize) - 8;

        int64_t flags = p->From3Offset();
        Prog* q = p;
        if (!(flags & obj::FLAG_NOSPLIT)) p = q = stacksplit(ctxt, p, autosize);

        // A small frame of a function that saves LR is allocated by the
        // store-with-update of the save itself.
        bool single = autosize != 0 && !(text->Mark & obj::MarkLeaf) && autosize >= -32760 && autosize <= 32760;
        if (autosize != 0 && !single) {
          q = appendInst(ctxt, q, ADD, constOperand(-int64_t(autosize)), 0, regOperand(RegSP));
          q->Spadj = autosize;
        }
        if (autosize == 0 && !(text->Mark & obj::MarkLeaf)) text->Mark |= obj::MarkLeaf;
        if (text->Mark & obj::MarkLeaf) {
          cursym->Leaf = 1;
          break;
        }

        q = appendInst(ctxt, q, MOVD, regOperand(REG_LR), 0, regOperand(RegTmp));
        if (single) {
          q = appendInst(ctxt, q, MOVDU, regOperand(RegTmp), 0, memOperand(RegSP, -int64_t(autosize)));
          q->Spadj = autosize;
        } else {
          q = appendInst(ctxt, q, MOVD, regOperand(RegTmp), 0, memOperand(RegSP, 0));
        }

        if (flags & obj::FLAG_WRAPPER) {
          // If the record named at 4*Ptrsize(g) names this function's
          // incoming arguments (R1+autosize+8), make it name R1+8 instead.
          int64_t ptrsize = ctxt->Arch->Ptrsize;
          q = appendInst(ctxt, q, MOVD, memOperand(RegG, 4 * ptrsize), 0, regOperand(REG_R3));
          q = appendInst(ctxt, q, CMP, regOperand(REG_R0), 0, regOperand(REG_R3));
          Prog* beq = q = appendInst(ctxt, q, BEQ, Addr(), 0, branchOperand());
          q = appendInst(ctxt, q, MOVD, memOperand(REG_R3, 0), 0, regOperand(REG_R4));
          q = appendInst(ctxt, q, ADD, constOperand(int64_t(autosize) + 8), REG_R1, regOperand(REG_R5));
          q = appendInst(ctxt, q, CMP, regOperand(REG_R4), 0, regOperand(REG_R5));
          Prog* bne = q = appendInst(ctxt, q, BNE, Addr(), 0, branchOperand());
          q = appendInst(ctxt, q, ADD, constOperand(8), REG_R1, regOperand(REG_R6));
          q = appendInst(ctxt, q, MOVD, regOperand(REG_R6), 0, memOperand(REG_R3, 0));
          q = appendInst(ctxt, q, obj::NOP, Addr(), 0, Addr());
          beq->Pcond = q;
          bne->Pcond = q;
        }
        break;
      }

      case obj::RET: {
        if (p->From.Type == obj::TYPE_CONST) {
          ctxt->Diag("using BECOME (%v) is not supported!", p);
          break;
        }
        if (text->Mark & obj::MarkLeaf) {
          if (autosize == 0) {
            p->As = obj::JMP;
            p->From = Addr();
            p->To = regOperand(REG_LR);
            p->Mark |= obj::MarkBranch;
            break;
          }
          // The RET itself releases the frame, so branches to it do too.
          p->As = ADD;
          p->From = constOperand(autosize);
          p->To = regOperand(RegSP);
          p->Spadj = base::wrap_neg(autosize);
          Prog* q = appendInst(ctxt, p, obj::JMP, Addr(), 0, regOperand(REG_LR));
          q->Mark |= obj::MarkBranch;
          q->Spadj = autosize;
          break;
        }
        p->As = MOVD;
        p->From = memOperand(RegSP, 0);
        p->To = regOperand(RegTmp);
        Prog* q = appendInst(ctxt, p, MOVD, regOperand(RegTmp), 0, regOperand(REG_LR));
        if (autosize != 0) {
          q = appendInst(ctxt, q, ADD, constOperand(autosize), 0, regOperand(RegSP));
          q->Spadj = base::wrap_neg(autosize);
        }
        q = appendInst(ctxt, q, obj::JMP, Addr(), 0, regOperand(REG_LR));
        q->Mark |= obj::MarkBranch;
        // The code after the epilogue still runs inside the frame.
        q->Spadj = autosize;
        break;
      }

      case ADD:
        if (p->To.Type == obj::TYPE_REGISTER && p->To.Reg == RegSP && p->From.Type == obj::TYPE_CONST)
          p->Spadj = int32_t(base::wrap_neg(p->From.Offset));
        break;
    }
  }
}

}  // namespace ppc64
