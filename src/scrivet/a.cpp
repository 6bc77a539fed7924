// The actions of the assembler's grammar (a.y) and the statement emitter.
#include "scrivet/a.h"

#include "asm/asm.h"
#include "base/wrap.h"
#include "obj/obj.h"
#include "obj/ppc64/aout.h"
#include "scrivet/ytab.h"

namespace scrivet {

obj::Prog* lastpc = nullptr;
int32_t stmtline = 0;
int nosched = 0;
const obj::Addr nullgen;

// ---- Emitter ---------------------------------------------------------------

namespace {

obj::Prog* newprog(int a, const obj::Addr& g1, int reg, const obj::Addr& g3) {
  // Each function is finished when the next starts; its records then serve
  // the next ones, so the list starts anew.
  if (a == obj::TEXT && lastpc && asm_::writer && asm_::nerrors == 0 && asm_::aheadSettled() &&
      asm_::writer->Flush(asm_::Lineno))
    lastpc = nullptr;
  obj::Prog* p = asm_::Ctxt->NewProg();
  p->As = int16_t(a);
  p->Lineno = stmtline;
  if (nosched) p->Mark |= obj::MarkNoSched;
  p->From = g1;
  p->Reg = int16_t(reg);
  p->To = g3;
  p->Pc = asm_::PC;
  if (!lastpc)
    asm_::Ctxt->NewPlist()->Firstpc = p;
  else
    lastpc->Link = p;
  lastpc = p;
  if (asm_::ahead) asm_::takeTarget(p->To.Type == obj::TYPE_TARGET ? &p->To : nullptr);
  return p;
}

// Whether statements become records now: in the second pass, or in the
// first while it runs ahead.
bool makesRecords() { return asm_::Pass != 1 || asm_::ahead; }

// The first pass tells the writer which symbols DATA writes into.
void noteData(int a, const obj::Addr& g1) {
  if (a != obj::DATA || !g1.Sym || !asm_::writer) return;
  // A function finished already cannot take the data in its place.
  if (asm_::ahead && g1.Sym->Text) asm_::dropAhead();
  asm_::writer->NoteData(g1.Sym);
}

// GLOBL and DATA take no instruction ordinal.
void count(int a) {
  if (a != obj::GLOBL && a != obj::DATA) asm_::PC = base::wrap_add<int32_t>(asm_::PC, 1);
}

}  // namespace

void outcode(int a, const obj::Addr& g1, int reg, const obj::Addr& g2) {
  if (asm_::Pass == 1) noteData(a, g1);
  if (makesRecords()) {
    if (g1.Scale != 0) {
      if (reg != 0 || g2.Scale != 0) asm_::Yyerror2("bad addressing modes");
      reg = g1.Scale;
    } else if (g2.Scale != 0) {
      if (reg != 0) asm_::Yyerror2("bad addressing modes");
      reg = g2.Scale;
    }
    newprog(a, g1, reg, g2);
  }
  count(a);
}

void outgcode(int a, const obj::Addr& g1, int reg, const obj::Addr& g2, const obj::Addr& g3) {
  if (makesRecords()) {
    obj::Prog* p = newprog(a, g1, reg, g3);
    if (g2.Type != obj::TYPE_EMPTY) p->From3 = asm_::Ctxt->NewAddr(g2);
  }
  count(a);
}

void cclean() { outcode(obj::END, nullgen, 0, nullgen); }

void yy::Error(const std::string& msg) { asm_::Yyerror("%s", msg); }

void yyparse() {
  nosched = 0;
  lastpc = nullptr;
  yy lexer;
  yyParse(lexer);
}

// ---- Actions ---------------------------------------------------------------

namespace {

using namespace rule;

// A register number travels as an int; the record keeps its low 16 bits.
int regnum(int64_t v) { return int32_t(uint64_t(v)); }

// Operands are made where they are kept (a rule's value record): one built
// aside and copied there would be read back right after its fields were
// written, which stalls.
void setReg(obj::Addr& a, int64_t r) {
  a = obj::Addr();
  a.Type = obj::TYPE_REGISTER;
  a.Reg = int16_t(r);
}

void setCon(obj::Addr& a, int64_t v) {
  a = obj::Addr();
  a.Type = obj::TYPE_CONST;
  a.Offset = v;
}

void setFrame(obj::Addr& a, int64_t size, int32_t args) {
  a = obj::Addr();
  a.Type = obj::TYPE_FRAMESIZE;
  a.Offset = size;
  a.Val = args;
}

obj::Addr con(int64_t v) {
  obj::Addr a;
  setCon(a, v);
  return a;
}

// General, floating and condition registers are numbered from a base; a
// number past the last one would silently name a register of the next file.
int64_t regInFile(int64_t base, int64_t n, int64_t count) {
  if (n < 0 || n >= count) asm_::Yyerror("register value out of range");
  return base::wrap_add(base, n);
}

// The 32-bit rotate mask with ones from bit mb to bit me (bit 0 is the most
// significant); it wraps around when mb > me.
uint32_t mask(int64_t v1, int64_t v2) {
  int32_t mb = int32_t(uint64_t(v1)), me = int32_t(uint64_t(v2));
  if (mb < 0 || mb > 31 || me < 0 || me > 31) {
    asm_::Yyerror("illegal mask start/end value(s)");
    mb = me = 0;
  }
  uint32_t from = ~uint32_t(0) >> mb;          // bits mb..31
  uint32_t to = ~uint32_t(0) << (31 - me);     // bits 0..me
  return mb <= me ? from & to : from | to;
}

int64_t divide(int64_t a, int64_t b, bool rem) {
  if (b == 0) {
    asm_::Yyerror("division by zero");
    return 0;
  }
  return rem ? base::wrap_rem(a, b) : base::wrap_div(a, b);
}

// The shift count is the right operand's low 32 bits, unsigned.
uint64_t shiftCount(int64_t n) { return uint32_t(uint64_t(n)); }

// After TEXT or GLOBL the record gets its flag, after DATA its size.
void attachFrom3(bool flag, int64_t v) {
  if (makesRecords()) lastpc->From3 = asm_::Ctxt->NewAddr(flag ? con(v) : obj::Addr());
}

}  // namespace

void runAction(void*, int r, yySymType* dol, yySymType& val) {
  // The opcode of an instruction rule, and its operands by position.
  auto op = [&] { return int(dol[1].lval); };
  auto A = [&](int k) -> const obj::Addr& { return dol[k].addr; };
  auto L = [&](int k) { return dol[k].lval; };

  switch (static_cast<Id>(r)) {
    // Lines and statements.
    case StmtStart:
      stmtline = asm_::Lineno;
      break;
    case LabelDef: {
      // The label is the name before the ':' just read. Outside a function
      // it is not local to one: no running ahead (see asm.h); nor when its
      // name was read before it became a label.
      if (asm_::ahead && !asm_::thetext) asm_::dropAhead();
      asm_::Sym* s = asm_::LabelLookup(dol[-1].sym);
      if (asm_::ahead && s->Type != LLAB && s->Reads > 0) asm_::dropAhead();
      int64_t pc = asm_::PC;
      if (s->Type == LLAB && s->Value != pc) asm_::Yyerror("redeclaration of %s", s->Labelname);
      s->Type = LLAB;
      s->Value = pc;
      break;
    }
    case LineAssign:
      // Read before (not only here), the name would be read as a variable
      // by a second pass.
      if (asm_::ahead && dol[1].sym->Reads > 1) asm_::dropAhead();
      dol[1].sym->Type = LVAR;
      dol[1].sym->Value = L(3);
      break;
    case LineReassign:
      if (dol[1].sym->Value != L(3)) asm_::Yyerror("redeclaration of %s", dol[1].sym->Name);
      dol[1].sym->Value = L(3);
      break;
    case LineSched:
      nosched = int32_t(uint64_t(L(1)));
      break;

    // Two operands: op1 to op2.
    case MovwGprGpr: case MovwMemGpr: case MovwIndGpr:
    case MovbGprGpr: case MovbMemGpr: case MovbIndGpr:
    case FmovMemFpr: case FmovIndFpr: case FmovFimmFpr: case FmovFprFpr: case FmovFprMem: case FmovFprInd:
    case MovwGprMem: case MovwGprInd: case MovbGprMem: case MovbGprInd:
    case MovwFprMem: case MovwFprInd: case MovwFpscrFpr: case MovwFprFpscr: case MovwFpscrCrf:
    case MovwGprCrf: case MovwGprCr:
    case AddwGprGpr: case AddwImmGpr: case LogwGprGpr: case ShwGprGpr: case ShwImmGpr: case AbsGprGpr:
    case MovwImmGpr: case MovwAddrGpr:
    case MovwCrfCrf: case MovwSprCrf: case MovwCrGpr: case MovwSprGpr: case MovwLrGpr: case MovwGprLr:
    case MovwCrfSpr: case MovwGprSpr:
    case BraCrfRel: case BraCrfMem:
    case FconvFprFpr: case FaddFprFpr: case FcmpFprFpr: case CmpGprGpr: case CmpGprImm:
    case MovmwMemGpr: case MovmwGprMem:
    case XldIndGpr: case XstGprInd: case XmvIndGpr: case XmvGprInd:
    case Pcdata:
      outcode(op(), A(2), 0, A(4));
      break;
    // op1 to op3 through a third source operand op2.
    case MovwFprImmFpscr: case MovwGprImmCr: case AddwGprImmGpr:
    case XldIndImmGpr: case XstGprImmInd:
      outgcode(op(), A(2), 0, A(4), A(6));
      break;
    // op1, middle register the value of op2, to op3.
    case AddwGprRegGpr: case AddwImmRegGpr: case LogwGprRegGpr: case ShwGprRegGpr: case ShwImmRegGpr:
    case MaGprRegGpr: case CropBitConBit:
      outcode(op(), A(2), regnum(L(4)), A(6));
      break;
    case MtfsbImmCon: case TrapGprReg: case TrapImmReg:
      outcode(op(), A(2), regnum(L(4)), nullgen);
      break;
    case AbsGpr:
      outcode(op(), A(2), 0, A(2));
      break;
    case CropBitBit:
      outcode(op(), A(2), A(4).Reg, A(4));
      break;

    // Branches.
    case BraRel: case BraMem: case BraCommaRel: case BraCommaMem:
      outcode(op(), nullgen, 0, A(r == BraRel || r == BraMem ? 2 : 3));
      break;
    case BraLr:
      outcode(op(), nullgen, 0, A(3));
      break;
    case BraCommaLr:
      outcode(op(), nullgen, 0, A(4));
      break;
    case BraCrfLr:
      outcode(op(), A(2), 0, A(5));
      break;
    case BraConRel: case BraConMem:
      outcode(op(), nullgen, regnum(L(2)), A(4));
      break;
    case BraConLr:
      outcode(op(), nullgen, regnum(L(2)), A(5));
      break;
    case BraConConRel: case BraConConMem: case BraConConLr:
      // BO travels as a constant source, BI as a general register number.
      outcode(op(), con(L(2)), regnum(base::wrap_add<int64_t>(ppc64::REG_R0, L(4))),
              A(r == BraConConLr ? 7 : 6));
      break;

    // One optional operand.
    case TrapGpr: case NopGpr: case NopFpr: case NopImm: case WordImm: case WordAddr:
      outcode(op(), A(2), 0, nullgen);
      break;
    case Trap: case Nop: case End: case Retrn:
      outcode(op(), nullgen, 0, nullgen);
      break;
    case NopCommaGpr: case NopCommaFpr:
      outcode(op(), nullgen, 0, A(3));
      break;
    case XopInd:
      outcode(op(), A(2), 0, nullgen);
      break;

    // Floating point and compares with a middle register.
    case FaddFprFprFpr:
      outcode(op(), A(2), A(4).Reg, A(6));
      break;
    case FmaFprFprFprFpr:
      outgcode(op(), A(2), A(4).Reg, A(6), A(8));
      break;
    case FcmpFprFprCrf: case CmpGprGprCrf: case CmpGprImmCrf:
      outcode(op(), A(2), A(6).Reg, A(4));
      break;
    case RlwmImmGprImmGpr: case RlwmImmGprMaskGpr: case RlwmGprGprImmGpr: case RlwmGprGprMaskGpr:
      outgcode(op(), A(2), A(4).Reg, A(6), A(8));
      break;

    // Directives.
    case Funcdata:
      if (A(4).Name != obj::NAME_GLOBAL && A(4).Name != obj::NAME_FILELOCAL)
        asm_::Yyerror("value for FUNCDATA must be symbol reference");
      outcode(op(), A(2), 0, A(4));
      break;
    case Text:
      asm_::thetext = A(2).Sym;
      outcode(op(), A(2), 0, A(5));
      attachFrom3(false, 0);
      break;
    case TextFlag:
      asm_::thetext = A(2).Sym;
      outcode(op(), A(2), regnum(L(4)), A(7));
      attachFrom3(true, L(4));
      break;
    case Globl:
      asm_::thetext = A(2).Sym;
      outcode(op(), A(2), 0, A(4));
      attachFrom3(false, 0);
      break;
    case GloblFlag:
      asm_::thetext = A(2).Sym;
      outcode(op(), A(2), 0, A(6));
      attachFrom3(true, L(4));
      break;
    case DataImm: case DataAddr: case DataFimm:
      outcode(op(), A(2), 0, A(6));
      attachFrom3(true, L(4));
      break;

    // Branch targets.
    case RelPC:
      val.addr = nullgen;
      val.addr.Type = obj::TYPE_TARGET;
      val.addr.Offset = base::wrap_add<int64_t>(L(1), asm_::PC);
      break;
    case RelLabel: {
      if (asm_::ahead && !asm_::thetext) asm_::dropAhead();
      asm_::Sym* s = asm_::LabelLookup(dol[1].sym);
      if (asm_::Pass == 2 && s->Type != LLAB) asm_::Yyerror("undefined label: %s", s->Labelname);
      val.addr = nullgen;
      val.addr.Type = obj::TYPE_TARGET;
      val.addr.Offset = base::wrap_add(s->Value, L(2));
      // A label further on is settled when it is defined.
      if (asm_::ahead && s->Type != LLAB) asm_::holdTarget(s, dol[1].sym, L(2));
      break;
    }

    // Registers.
    case GprReg:
    case Lr: case Cr: case Ctr: case Msr: case SprXer: case Fpscr: case FprReg: case CrfReg:
    case CondBit:
      setReg(val.addr, L(1));
      break;
    case SprNum:
      if (L(3) < 0 || L(3) >= 1024) asm_::Yyerror("SPR/DCR out of range");
      setReg(val.addr, base::wrap_add(L(1), L(3)));
      break;
    case FprNum:
      setReg(val.addr, regInFile(ppc64::REG_F0, L(3), 32));
      break;
    case CrfNum:
      setReg(val.addr, regInFile(ppc64::REG_CR0, L(3), 8));
      break;
    case GprNumR:
      val.lval = regInFile(ppc64::REG_R0, L(3), 32);
      break;

    // Masks and frame sizes.
    case Mask:
      setCon(val.addr, mask(L(1), L(3)));
      break;
    case FrameSize:
      setFrame(val.addr, L(1), obj::ARGSIZE_UNKNOWN);
      break;
    case FrameSizeNeg:
      setFrame(val.addr, base::wrap_neg(L(2)), obj::ARGSIZE_UNKNOWN);
      break;
    case FrameSizeArgs:
      setFrame(val.addr, L(1), int32_t(uint64_t(L(3))));
      break;
    case FrameSizeNegArgs:
      setFrame(val.addr, base::wrap_neg(L(2)), int32_t(uint64_t(L(4))));
      break;

    // Immediates.
    case AddrImmMem:
      val.addr = A(2);
      val.addr.Type = obj::TYPE_ADDR;
      break;
    case AddrImmString:
      val.addr = nullgen;
      val.addr.Type = obj::TYPE_STRING;
      val.addr.Val = asm_::Ctxt->SaveString(dol[2].sval);
      break;
    case FloatImm:
    case FloatImmNeg: {
      double d = r == FloatImm ? dol[2].dval : -dol[3].dval;
      val.addr = nullgen;
      val.addr.Type = obj::TYPE_FLOAT;
      val.addr.Val = d;
      break;
    }
    case IntImm:
      setCon(val.addr, L(2));
      break;

    // Memory and symbol references.
    case RegInd:
    case RegIndIndex:
      val.addr = nullgen;
      val.addr.Type = obj::TYPE_MEMORY;
      val.addr.Reg = int16_t(L(2));
      if (r == RegIndIndex) val.addr.Scale = int16_t(L(4));
      break;
    case MemReg:
      val.addr = nullgen;
      val.addr.Type = obj::TYPE_MEMORY;
      val.addr.Reg = int16_t(L(3));
      val.addr.Offset = L(1);
      break;
    case SymPseudo:
      val.addr = nullgen;
      val.addr.Type = obj::TYPE_MEMORY;
      val.addr.Name = int8_t(L(3));
      val.addr.Offset = L(1);
      break;
    case SymName:
      val.addr = nullgen;
      val.addr.Type = obj::TYPE_MEMORY;
      val.addr.Name = int8_t(L(4));
      val.addr.Sym = asm_::Ctxt->LookupSym(dol[1].sym->Name, 0);
      val.addr.Offset = L(2);
      break;
    case SymStatic:
      val.addr = nullgen;
      val.addr.Type = obj::TYPE_MEMORY;
      val.addr.Name = obj::NAME_FILELOCAL;
      val.addr.Sym = asm_::Ctxt->LookupSym(dol[1].sym->Name, obj::VERSION_LOCAL);
      val.addr.Offset = L(4);
      break;
    case OffsetEmpty:
      val.lval = 0;
      break;
    case OffsetPlus:
      val.lval = L(2);
      break;
    case OffsetMinus:
      val.lval = base::wrap_neg(L(2));
      break;

    // Constant terms and expressions: 64-bit two's complement, wrapping.
    case ConVar:
      val.lval = dol[1].sym->Value;
      break;
    case ConNeg:
      val.lval = base::wrap_neg(L(2));
      break;
    case ConPlus:
      val.lval = L(2);
      break;
    case ConCom:
      val.lval = ~L(2);
      break;
    case ConParen:
      val.lval = L(2);
      break;
    case ExprAdd:
      val.lval = base::wrap_add(L(1), L(3));
      break;
    case ExprSub:
      val.lval = base::wrap_sub(L(1), L(3));
      break;
    case ExprMul:
      val.lval = base::wrap_mul(L(1), L(3));
      break;
    case ExprDiv:
      val.lval = divide(L(1), L(3), false);
      break;
    case ExprMod:
      val.lval = divide(L(1), L(3), true);
      break;
    case ExprShl:
      val.lval = base::wrap_shl(L(1), shiftCount(L(4)));
      break;
    case ExprShr:
      val.lval = base::shr(L(1), shiftCount(L(4)));
      break;
    case ExprAnd:
      val.lval = L(1) & L(3);
      break;
    case ExprXor:
      val.lval = L(1) ^ L(3);
      break;
    case ExprOr:
      val.lval = L(1) | L(3);
      break;

    // The rest keep their first symbol's value or have none. A plain rule
    // given an action here must leave the list (else its case is doubled).
#define SCRIVET_PLAIN(r) case r:
    SCRIVET_PLAIN_RULES(SCRIVET_PLAIN)
#undef SCRIVET_PLAIN
    default:
      break;
  }
}

}  // namespace scrivet
