// The context, its symbol table and the operating-system table.
#include <unistd.h>

#include <climits>

#include "base/fmt.h"
#include "base/io.h"
#include "base/env.h"
#include "base/path.h"
#include "obj/link.h"
#include "obj/util.h"

namespace obj {

namespace {
// Operating-system names and their header-type numbers; names may share a number.
struct Header {
  const char* name;
  int val;
};
const Header headers[] = {
    {"darwin", 1}, {"dragonfly", 2}, {"elf", 3},   {"freebsd", 4}, {"linux", 5},
    {"tarvos", 5}, {"vesk", 6},      {"netbsd", 7}, {"openbsd", 8}, {"plan9", 9},
    {"solaris", 10}, {"windows", 11}, {"windowsgui", 11},
};
}  // namespace

// Exact name match; -1 lets the caller report an unknown name.
int headtype(std::string_view name) {
  for (const Header& h : headers)
    if (name == h.name) return h.val;
  return -1;
}

// The first entry with that number wins, so 5 gives "linux" and 11 gives "windows"; an unlisted
// number prints in decimal.
std::string Headstr(int v) {
  for (const Header& h : headers)
    if (v == h.val) return h.name;
  return base::Sprintf("%d", v);
}

Link* Linknew(LinkArch* arch) {
  Link* ctxt = new Link;
  ctxt->Arch = arch;
  ctxt->Version = VERSION_LOCAL;
  ctxt->Zuroot = Getzuroot();
  ctxt->Zuroot_final = base::getenv("ZUROOT_FINAL");
  ctxt->Windows = 1;

  char buf[PATH_MAX];
  std::string cwd;
  if (::getcwd(buf, sizeof buf)) cwd = buf;
  if (cwd.empty()) cwd = "/???";
  ctxt->Pathname = base::ToSlash(cwd);

  ctxt->LineHist.ZUROOT = ctxt->Zuroot;
  ctxt->LineHist.ZUROOT_FINAL = ctxt->Zuroot_final;
  ctxt->LineHist.Dir = ctxt->Pathname;

  ctxt->Headtype = headtype(Getzuos());
  if (ctxt->Headtype < 0) base::Fatalf("unknown zuos %s", Getzuos());

  // The cases use the numbers from the table above; a number with no case, such as 3 ("elf"), ends
  // in Fatalf.
  switch (ctxt->Headtype) {
    case 9:
    case 11:
      ctxt->Tlsoffset = 0;
      break;
    case 2:
    case 4:
    case 5:
    case 7:
    case 8:
    case 10:
      ctxt->Tlsoffset = -arch->Ptrsize;
      break;
    case 6:
      switch (arch->Thechar) {
        case '5':
        case '6':
          ctxt->Tlsoffset = 0;
          break;
        case '8':
          ctxt->Tlsoffset = -8;
          break;
        default:
          base::Fatalf("unknown thread-local storage offset for vesk/%s", arch->Name);
      }
      break;
    case 1:
      switch (arch->Thechar) {
        case '5':
        case '7':
          ctxt->Tlsoffset = 0;
          break;
        case '6':
          ctxt->Tlsoffset = 0x8a0;
          break;
        case '8':
          ctxt->Tlsoffset = 0x468;
          break;
        default:
          base::Fatalf("unknown thread-local storage offset for darwin/%s", arch->Name);
      }
      break;
    default:
      base::Fatalf("unknown thread-local storage offset for %s", Headstr(ctxt->Headtype));
  }

  // Only Thechar '5' reads ZUARM, which Getzuarm requires to be 5, 6 or 7.
  if (arch->Thechar == '5') ctxt->Zuarm = Atoi(Getzuarm());
  return ctxt;
}

namespace {

// The version, multiplied by a fixed constant, is XORed in so that it changes the hash along with
// the name.
uint64_t symHash(std::string_view name, int version) {
  return std::hash<std::string_view>()(name) ^ uint64_t(uint32_t(version)) * 0x9e3779b97f4a7c15ull;
}

// Sizes start at 1024 and double, staying powers of two so masking the stored hash picks a slot;
// entries move by linear probing without rehashing names.
void growSymTable(SymTable& t) {
  std::vector<SymTable::Slot> old(t.slots.empty() ? 1024 : t.slots.size() * 2);
  old.swap(t.slots);
  const size_t mask = t.slots.size() - 1;
  for (const SymTable::Slot& e : old) {
    if (!e.s) continue;
    size_t i = e.h & mask;
    while (t.slots[i].s) i = (i + 1) & mask;
    t.slots[i] = e;
  }
}

}  // namespace

// Linear probing stops at the first empty slot, which takes the new symbol when no entry matches
// hash, version (as int16_t) and name.
LSym* Link::LookupSym(std::string_view name, int version) {
  if (Hash.slots.empty()) growSymTable(Hash);
  const uint64_t h = symHash(name, version);
  const size_t mask = Hash.slots.size() - 1;
  size_t i = h & mask;
  for (; Hash.slots[i].s; i = (i + 1) & mask) {
    const SymTable::Slot& e = Hash.slots[i];
    if (e.h == h && e.s->Version == int16_t(version) && e.s->Name == name) return e.s;
  }
  LSym* s = &syms.emplace_back();
  s->Name = name;
  s->Version = int16_t(version);
  Hash.slots[i] = {h, s};
  // Growing past half full keeps an empty slot for every probe: with 1024 slots the 513th symbol
  // grows the table to 2048.
  if (++Hash.used * 2 > Hash.slots.size()) growSymTable(Hash);
  return s;
}

// Plist to Plast stays in creation order.
obj::Plist* Link::NewPlist() {
  obj::Plist* pl = &plists.emplace_back();
  if (!Plist)
    Plist = pl;
  else
    Plast->Link = pl;
  Plast = pl;
  return pl;
}

Prog* Link::NewProg() {
  Prog* p = &progs.emplace_back();
  p->Ctxt = this;
  return p;
}

// Splices the new Prog after q, inheriting q's line and mode.
Prog* Link::AppendProg(Prog* q) {
  Prog* p = NewProg();
  p->Link = q->Link;
  q->Link = p;
  p->Lineno = q->Lineno;
  p->Mode = q->Mode;
  return p;
}

Addr* Link::NewAddr(const Addr& a) { return &addrs.emplace_back(a); }

std::string Link::Line(int32_t n) { return LineHist.LineString(n); }

std::string Prog::Line() const { return Ctxt->LineHist.LineString(Lineno); }

}  // namespace obj
