// Instruction and operand printers.
#include "obj/list.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/fmt.h"

namespace obj {

// Entry i names generic opcode i. The order must follow the opcode enumeration from XXX to
// VARKILL, because Aconv indexes this table directly for any opcode below A_ARCHSPECIFIC.
const char* const Anames[A_ARCHSPECIFIC] = {
    "XXX", "CALL",  "CHECKNIL", "DATA",   "DUFFCOPY", "DUFFZERO", "END",      "FUNCDATA", "GLOBL",   "JMP",
    "NOP", "PCDATA", "RET",     "TEXT",   "TYPE",     "UNDEF",    "USEFIELD", "VARDEF",   "VARKILL",
};

namespace {

// A half-open range of register numbers, lo <= r < hi, and the printer for it. Rconv tries the
// ranges in the order they were registered, so if two ranges overlap, the earlier one prints the
// register.
struct regSet {
  int32_t lo, hi;
  RegPrinter Rconv;
};
// names[i] is the name of opcode lo + i. A null entry prints as an empty name.
struct opSet {
  int32_t lo;
  std::span<const char* const> names;
};

// Filled at start-up by the back ends, read-only afterwards.
std::vector<regSet>& regSpace() {
  // This is a function-local static, so it is built on first use. A back end's start-up
  // registration therefore never finds the vector unconstructed.
  static std::vector<regSet> v;
  return v;
}
std::vector<opSet>& aSpace() {
  static std::vector<opSet> v;
  return v;
}

// Indexed by (Scond & 15) ^ 14.
const char* const armCondCode[16] = {
    ".EQ", ".NE", ".CS", ".CC", ".MI", ".PL", ".VS", ".VC",
    ".HI", ".LS", ".GE", ".LT", ".GT", ".LE", "",    ".NV",
};

// Four two-character operators, picked by bits 5 and 6 of a shift operand: 0 gives "<<", 1 gives
// ">>", 2 gives "->" and 3 gives "@>".
constexpr char kShiftOps[] = "<<>>->@>";

std::string symName(const Addr* a) { return a->Sym ? a->Sym->Name : std::string(); }

// %.17g gives enough digits to read the same double back. A result with neither '.' nor 'e' then
// gets ".0", so 2 prints as "2.0" while 1e+20 keeps its exponent form.
std::string floatText(double f) {
  std::string s;
  if (std::isinf(f)) {
    s = f > 0 ? "+Inf" : "-Inf";
  } else if (std::isnan(f)) {
    s = "NaN";
  } else {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", f);
    s = buf;
  }
  if (s.find('.') == std::string::npos && s.find('e') == std::string::npos) s += ".0";
  return s;
}

// Offset packs the shift. Bits 0-3 hold the shifted register and bits 5-6 the operator. When bit 4
// is set, bits 8-11 hold a count register; otherwise bits 7-11 hold an immediate count. Example:
// 547 = 3 + (1<<5) + (4<<7) prints "R3>>4".
std::string shiftText(const Addr* a) {
  uint32_t v = uint32_t(a->Offset);
  const char* op = &kShiftOps[((v >> 5) & 3) * 2];
  std::string s;
  if (v & (1 << 4))
    s = base::Sprintf("R%d%c%cR%d", v & 15, op[0], op[1], (v >> 8) & 15);
  else
    s = base::Sprintf("R%d%c%c%d", v & 15, op[0], op[1], (v >> 7) & 31);
  if (a->Reg != 0) base::Appendf(s, "(%v)", Rconv(a->Reg));
  return s;
}

}  // namespace

// Appends without checking for overlap with earlier ranges.
void AddRegSpace(int32_t lo, int32_t hi, RegPrinter rconv) { regSpace().push_back({lo, hi, rconv}); }

void AddOpSpace(int32_t lo, std::span<const char* const> names) { aSpace().push_back({lo, names}); }

std::string Rconv(int32_t r) {
  // Register 0 is answered here, before the ranges are searched, so no registered printer ever
  // sees 0.
  if (r == 0) return "NONE";
  for (const regSet& rs : regSpace())
    if (rs.lo <= r && r < rs.hi) return rs.Rconv(r);
  return base::Sprintf("R???%d", r);
}

std::string Aconv(int32_t a) {
  if (a >= 0 && a < A_ARCHSPECIFIC) return Anames[a];
  for (const opSet& os : aSpace())
    if (os.lo <= a && int64_t(a) < int64_t(os.lo) + int64_t(os.names.size())) {
      const char* n = os.names[size_t(a - os.lo)];
      return n ? n : "";
    }
  return base::Sprintf("A???%d", a);
}

// Bit i of the mask prints as Ri, except bit 10, which prints as "g". Example: 0x403 gives
// "[R0,R1,g]", and an empty mask gives "[]".
std::string regListConv(int32_t list) {
  std::string s;
  for (int i = 0; i < 16; i++) {
    if (!(list & (1 << i))) continue;
    s += s.empty() ? "[" : ",";
    if (i == 10)
      s += "g";
    else
      base::Appendf(s, "R%d", i);
  }
  if (s.empty()) s = "[";
  s += "]";
  return s;
}

std::string offConv(int64_t off) {
  if (off == 0) return "";
  // The sign is always shown, so an offset of 8 follows a symbol name as "x+8(SB)".
  return base::Sprintf("%+d", off);
}

// For a plain operand, the offset and the register stand alone; every other name class prints the
// symbol, the offset and a pseudo-register. Example: global x at offset 8 gives "x+8(SB)". An
// unknown class prints its number.
std::string Mconv(const Addr* a) {
  switch (a->Name) {
    case NAME_PLAIN:
      if (a->Reg == 0) return base::Sprintf("%d", a->Offset);
      if (a->Offset == 0) return base::Sprintf("(%v)", Rconv(a->Reg));
      return base::Sprintf("%d(%v)", a->Offset, Rconv(a->Reg));
    case NAME_GLOBAL:
      return base::Sprintf("%s%s(SB)", symName(a), offConv(a->Offset));
    case NAME_FILELOCAL:
      return base::Sprintf("%s<>%s(SB)", symName(a), offConv(a->Offset));
    case NAME_LOCAL:
      if (a->Sym) return base::Sprintf("%s%s(SP)", a->Sym->Name, offConv(a->Offset));
      return base::Sprintf("%s(SP)", offConv(a->Offset));
    case NAME_ARGUMENT:
      if (a->Sym) return base::Sprintf("%s%s(FP)", a->Sym->Name, offConv(a->Offset));
      return base::Sprintf("%s(FP)", offConv(a->Offset));
    case NAME_GOTENTRY:
      return base::Sprintf("%s%s@GOT(SB)", symName(a), offConv(a->Offset));
  }
  return base::Sprintf("name=%d", a->Name);
}

std::string Dconv(const Prog* p, const Addr* a) {
  switch (a->Type) {
    case TYPE_EMPTY:
      // An empty operand that still carries a name, register or symbol is printed with a "(NONE)"
      // marker, so the stray fields show up.
      if (a->Name != 0 || a->Reg != 0 || a->Sym) return base::Sprintf("%v(%v)(NONE)", Mconv(a), Rconv(a->Reg));
      return "";
    case TYPE_TARGET:
      // A branch target is printed from the first source available, in this order: a symbol, the
      // instruction's resolved Pcond, the target Prog in Val, and finally a relative offset.
      if (a->Sym) return base::Sprintf("%s(SB)", a->Sym->Name);
      if (p && p->Pcond) return base::Sprintf("%d", p->Pcond->Pc);
      if (Prog* q = a->target()) return base::Sprintf("%d", q->Pc);
      return base::Sprintf("%d(PC)", a->Offset);
    case TYPE_FRAMESIZE: {
      const int32_t* args = a->argsize();
      // Example: Offset 16 with argument size 8 prints "$16-8". A missing or unknown argument size
      // drops the "-8" part.
      if (!args || *args == ARGSIZE_UNKNOWN) return base::Sprintf("$%d", a->Offset);
      return base::Sprintf("$%d-%d", a->Offset, *args);
    }
    case TYPE_MEMORY: {
      std::string s = Mconv(a);
      if (a->Index != 0) base::Appendf(s, "(%v*%d)", Rconv(a->Index), a->Scale);
      return s;
    }
    case TYPE_CONST:
      if (a->Reg != 0) return base::Sprintf("$%v(%v)", Mconv(a), Rconv(a->Reg));
      return base::Sprintf("$%v", Mconv(a));
    case TYPE_FLOAT: {
      const double* f = a->floatVal();
      return base::Sprintf("$(%s)", floatText(f ? *f : 0));
    }
    case TYPE_STRING: {
      const std::string* s = a->stringVal();
      return "$" + base::Quote(s ? *s : std::string());
    }
    case TYPE_REGISTER:
      if (a->Offset != 0) return base::Sprintf("$%d,%v", a->Offset, Rconv(a->Reg));
      // A register operand that also names a symbol or name class is tagged "(REG)", so the extra
      // fields are visible.
      if (a->Name != 0 || a->Sym) return base::Sprintf("%v(%v)(REG)", Mconv(a), Rconv(a->Reg));
      return Rconv(a->Reg);
    case TYPE_ADDR:
      return base::Sprintf("$%s", Mconv(a));
    case TYPE_SHIFTREG:
      return shiftText(a);
    case TYPE_REGPAIR:
      // A register pair keeps its second register number in Offset.
      return base::Sprintf("(%v, %v)", Rconv(a->Reg), Rconv(int32_t(a->Offset)));
    case TYPE_REGPAIR2:
      return base::Sprintf("%v, %v", Rconv(a->Reg), Rconv(int32_t(a->Offset)));
    case TYPE_INDIRECT:
      return base::Sprintf("*%s", Mconv(a));
    case TYPE_REGSET:
      return regListConv(int32_t(a->Offset));
  }
  return base::Sprintf("type=%d", a->Type);
}

std::string Link::Dconv(const Addr* a) { return obj::Dconv(nullptr, a); }

std::string Prog::String() const {
  if (!Ctxt) return "<Prog without ctxt>";
  std::string sc;
  if (Scond != 0) {
    // Example: a low nibble of 0 selects index 14, the empty suffix; a low nibble of 14 selects
    // index 0, ".EQ".
    sc = armCondCode[(Scond & 15) ^ 14];
    if (Scond & 0x10) sc += ".S";
    if (Scond & 0x20) sc += ".P";
    if (Scond & 0x40) sc += ".W";
    if (Scond & 0x80) sc += ".U";
  }
  std::string s = base::Sprintf("%.5d (%v)\t%v%s", Pc, Line(), Aconv(As), sc);
  // The first operand follows a tab, and each later one follows ", ".
  const char* sep = "\t";
  auto put = [&](const std::string& t) {
    s += sep;
    s += t;
    sep = ", ";
  };
  if (From.Type != TYPE_EMPTY) put(obj::Dconv(this, &From));
  if (Reg != 0) put(Rconv(Reg));
  if (From3 && From3->Type != TYPE_EMPTY) {
    // For DATA, TEXT and GLOBL, a constant third operand is printed as a bare number rather than
    // as "$n".
    if (From3->Type == TYPE_CONST && (As == DATA || As == TEXT || As == GLOBL))
      put(base::Sprintf("%d", From3->Offset));
    else
      put(obj::Dconv(this, From3));
  }
  if (To.Type != TYPE_EMPTY) put(obj::Dconv(this, &To));
  if (RegTo2 != 0) put(Rconv(RegTo2));
  return s;
}

}  // namespace obj
