// The assembly context and the records every pass reads and writes:
// symbols (LSym), instructions (Prog), operands (Addr), relocations and the
// per-function tables. Records are made by the context and never move.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/arena.h"
#include "base/endian.h"
#include "base/fmt.h"
#include "obj/kinds.h"
#include "obj/linehist.h"

namespace obj {

struct Link;
struct LSym;
struct Prog;
struct Biobuf;

// Operand kinds (1 to 4 do not exist; operand validation rejects them).
enum : int16_t {
  TYPE_EMPTY = 0,
  TYPE_TARGET = 5,
  TYPE_FRAMESIZE = 6,
  TYPE_MEMORY = 7,
  TYPE_CONST = 8,
  TYPE_FLOAT = 9,
  TYPE_STRING = 10,
  TYPE_REGISTER = 11,
  TYPE_ADDR = 12,
  TYPE_SHIFTREG = 13,
  TYPE_REGPAIR = 14,
  TYPE_REGPAIR2 = 15,
  TYPE_INDIRECT = 16,
  TYPE_REGSET = 17,
};

// Operand name classes.
enum : int8_t {
  NAME_PLAIN = 0,
  NAME_GLOBAL = 1,     // sym(SB)
  NAME_FILELOCAL = 2,  // sym<>(SB)
  NAME_LOCAL = 3,      // sym(SP)
  NAME_ARGUMENT = 4,   // sym(FP)
  NAME_GOTENTRY = 5,   // sym@GOT(SB)
};

// Directive flags (the third operand of TEXT and GLOBL).
enum : int32_t {
  FLAG_DUPOK = 2,
  FLAG_NOSPLIT = 4,
  FLAG_RODATA = 8,
  FLAG_NOPTR = 16,
  FLAG_WRAPPER = 32,
  FLAG_NEEDCTXT = 64,
};

// Symbol kinds and relocation types are in obj/kinds.h.

// Generic opcodes; an architecture's own start at its registered base.
enum : int16_t {
  XXX = 0,
  CALL,
  CHECKNIL,
  DATA,
  DUFFCOPY,
  DUFFZERO,
  END,
  FUNCDATA,
  GLOBL,
  JMP,
  NOP,
  PCDATA,
  RET,
  TEXT,
  TYPE,
  UNDEF,
  USEFIELD,
  VARDEF,
  VARKILL,
  A_ARCHSPECIFIC,
};

inline constexpr int VERSION_LOCAL = 1;
inline constexpr int32_t ARGSIZE_UNKNOWN = INT32_MIN;

// Prog.Mark bits.
enum : uint16_t {
  MarkLabel = 1,
  MarkLeaf = 2,
  MarkFloat = 4,
  MarkBranch = 8,
  MarkFcmp = 0x20,
  MarkSync = 0x40,
  MarkFollowed = 0x100,
  MarkNoSched = 0x200,
};

// What an operand's Val holds, by kind: a float (TYPE_FLOAT), a text
// (TYPE_STRING), an argument size (TYPE_FRAMESIZE), a target (TYPE_TARGET).
// A text is kept by the context (Link::SaveString), so operands stay plain
// values that copy as bytes.
using Value = std::variant<std::monostate, double, const std::string*, int32_t, Prog*>;

struct Addr {
  int16_t Type = 0;
  int16_t Reg = 0;
  int16_t Index = 0;
  int16_t Scale = 0;
  int8_t Name = 0;
  int8_t Class = 0;
  int64_t Offset = 0;
  LSym* Sym = nullptr;
  LSym* Zutype = nullptr;
  Value Val;

  // Typed views of Val; a Val of another type reads as absent.
  const double* floatVal() const { return std::get_if<double>(&Val); }
  const std::string* stringVal() const {
    auto s = std::get_if<const std::string*>(&Val);
    return s ? *s : nullptr;
  }
  const int32_t* argsize() const { return std::get_if<int32_t>(&Val); }
  Prog* target() const {
    auto p = std::get_if<Prog*>(&Val);
    return p ? *p : nullptr;
  }
};

static_assert(std::is_trivially_copyable_v<Addr>);

struct Reloc {
  int32_t Off = 0;
  uint8_t Siz = 0;
  int32_t Type = 0;
  int64_t Add = 0;
  LSym* Sym = nullptr;
};

struct Auto {
  LSym* Asym = nullptr;
  Auto* Link = nullptr;
  int32_t Aoffset = 0;
  int16_t Name = 0;
  LSym* Zutype = nullptr;
};

struct Pcdata {
  std::vector<uint8_t> P;
};

struct Pcln {
  obj::Pcdata Pcsp, Pcfile, Pcline;
  std::vector<obj::Pcdata> Pcdata;
  std::vector<LSym*> Funcdata;
  std::vector<int64_t> Funcdataoff;
  std::vector<LSym*> File;
  LSym* Lastfile = nullptr;
  int Lastindex = 0;
};

struct Prog {
  obj::Link* Ctxt = nullptr;
  Prog* Link = nullptr;
  Addr From;
  Addr* From3 = nullptr;  // optional third operand; none is distinct from TYPE_EMPTY
  Addr To;
  Prog* Forwd = nullptr;
  Prog* Pcond = nullptr;
  int64_t Pc = 0;
  int32_t Lineno = 0;
  int32_t Spadj = 0;
  int16_t As = 0;
  int16_t Reg = 0;
  int16_t RegTo2 = 0;
  uint16_t Mark = 0;
  uint16_t Optab = 0;
  uint8_t Scond = 0;
  int8_t Mode = 0;

  int16_t From3Type() const { return From3 ? From3->Type : int16_t(TYPE_EMPTY); }
  int64_t From3Offset() const { return From3 ? From3->Offset : 0; }
  // The instruction line of listings and messages.
  std::string String() const;
  // The position text of Lineno.
  std::string Line() const;
};

struct LSym {
  std::string Name;
  int16_t Type = 0;
  int16_t Version = 0;
  uint8_t Dupok = 0;
  uint8_t Cfunc = 0;
  uint8_t Nosplit = 0;
  uint8_t Leaf = 0;
  uint8_t Seenglobl = 0;
  uint8_t Onlist = 0;
  bool Local = false;
  int32_t Args = 0;
  int32_t Locals = 0;
  int64_t Value = 0;
  int64_t Size = 0;
  LSym* Next = nullptr;
  LSym* Zutype = nullptr;
  Auto* Autom = nullptr;
  Prog* Text = nullptr;
  Prog* Etext = nullptr;
  obj::Pcln* Pcln = nullptr;
  std::vector<uint8_t> P;
  std::vector<Reloc> R;

  // Appends a zeroed relocation. The reference is valid until the next append
  // to this symbol.
  Reloc& AddReloc() { return R.emplace_back(); }
};

struct Plist {
  LSym* Name = nullptr;
  Prog* Firstpc = nullptr;
  int32_t Recur = 0;
  Plist* Link = nullptr;
};

// The symbol table: open-addressed slots of (hash, symbol), so a lookup
// reads one array slot and, on a hash match, the symbol's name; a node-based
// map would cost an allocation per symbol and a pointer chase per probe.
struct SymTable {
  struct Slot {
    uint64_t h = 0;
    LSym* s = nullptr;
  };
  std::vector<Slot> slots;
  size_t used = 0;
};

// An architecture descriptor; the back end provides them, the core reads them.
struct LinkArch {
  base::ByteOrder ByteOrder{true};
  std::string Name;
  int Thechar = 0;
  void (*Preprocess)(Link*, LSym*) = nullptr;
  void (*Assemble)(Link*, LSym*) = nullptr;
  void (*Follow)(Link*, LSym*) = nullptr;
  void (*Progedit)(Link*, Prog*) = nullptr;
  const std::unordered_map<int, bool>* UnaryDst = nullptr;
  int Minlc = 0;
  int Ptrsize = 0;
  int Regsize = 0;
};

// The error hook: called with a format and its arguments, as in
// ctxt->Diag("bad opcode %v", p).
struct DiagHook {
  std::function<void(std::string_view, base::ArgList)> fn;
  DiagHook& operator=(std::function<void(std::string_view, base::ArgList)> f) {
    fn = std::move(f);
    return *this;
  }
  template <class... T>
  void operator()(std::string_view format, const T&... args) const {
    const base::Arg a[sizeof...(T) + 1] = {base::Arg(args)...};
    fn(format, base::ArgList(a, sizeof...(T)));
  }
};

struct Link {
  int32_t Zuarm = 0;
  int Headtype = 0;
  LinkArch* Arch = nullptr;
  int32_t Debugasm = 0;
  int32_t Debugvlog = 0;
  int32_t Debugzerostack = 0;
  int32_t Debugdivmod = 0;
  int32_t Debugpcln = 0;
  int32_t Flag_shared = 0;
  bool Flag_dynlink = false;
  Biobuf* Bso = nullptr;
  std::string Pathname;
  int32_t Windows = 0;
  std::string Zuroot;
  std::string Zuroot_final;
  int32_t Enforce_data_order = 0;
  SymTable Hash;
  obj::LineHist LineHist;
  std::vector<std::string> Imports;
  obj::Plist* Plist = nullptr;
  obj::Plist* Plast = nullptr;
  LSym* Tlsg = nullptr;
  Prog* Curp = nullptr;
  int64_t Instoffset = 0;
  int32_t Autosize = 0;
  int64_t Pc = 0;
  int Tlsoffset = 0;
  DiagHook Diag;
  int Mode = 0;
  LSym* Cursym = nullptr;
  int Version = 0;

  // Stable storage for every record made in this context.
  base::Arena<LSym> syms;
  base::Arena<Prog> progs;
  base::Arena<Addr> addrs;
  base::Arena<obj::Plist> plists;
  base::Arena<Auto> autos;
  base::Arena<obj::Pcln> pclns;
  base::Arena<std::string> strings;

  LSym* LookupSym(std::string_view name, int version);
  obj::Plist* NewPlist();
  Prog* NewProg();
  Prog* AppendProg(Prog* q);
  // A new operand owned by the context (for From3).
  Addr* NewAddr(const Addr& a = Addr());
  // A copy of s that lives as long as the context (for a TYPE_STRING Val).
  const std::string* SaveString(std::string_view s) { return &strings.emplace_back(s); }
  std::string Line(int32_t n);
  // The text of an operand outside any instruction.
  std::string Dconv(const Addr* a);
  void AddImport(std::string path) { Imports.push_back(std::move(path)); }
};

// The operating-system table.
int headtype(std::string_view name);
std::string Headstr(int v);

// A new context for arch; fatal for an operating system without a rule.
Link* Linknew(LinkArch* arch);

}  // namespace obj
