// Pc-value tables: stack adjustment, file, line and PCDATA values over the
// bytes of a function's code.
#include <algorithm>

#include "base/io.h"
#include "base/wrap.h"
#include "obj/list.h"
#include "obj/obj.h"

namespace obj {

namespace {

// Indexes beyond this have no plausible use and would only size the tables.
constexpr int64_t kMaxTableIndex = 1 << 16;

bool validIndex(Link* ctxt, Prog* p) {
  int64_t i = p->From.Offset;
  if (i >= 0 && i < kMaxTableIndex) return true;
  ctxt->Diag("%v index out of range (%d)\n%v", Aconv(p->As), i, p);
  return false;
}

}  // namespace

void addvarint(Link*, Pcdata* d, uint32_t v) {
  for (; v >= 0x80; v >>= 7) d->P.push_back(uint8_t(v | 0x80));
  d->P.push_back(uint8_t(v));
}

namespace {

// A table is written into room kept for the worst case (two varints per
// instruction), so the walk checks no capacity byte by byte; the table then
// takes an exact copy. The room is kept from table to table.
class VarintBuf {
 public:
  static constexpr size_t kPerStep = 2 * 5;

  void clear() { n_ = 0; }
  void room() {
    if (b_.size() - n_ < kPerStep) b_.resize(std::max(2 * b_.size(), size_t(4096)));
  }
  void put(uint32_t v) {
    uint8_t* p = b_.data() + n_;
    for (; v >= 0x80; v >>= 7) *p++ = uint8_t(v | 0x80);
    *p++ = uint8_t(v);
    n_ = size_t(p - b_.data());
  }
  void moveTo(Pcdata* dst) const { dst->P.assign(b_.begin(), b_.begin() + std::ptrdiff_t(n_)); }

 private:
  std::vector<uint8_t> b_;
  size_t n_ = 0;
};

VarintBuf tableBuf;

// The table walk, over the value function's own type so that linkpcln's
// calls of the known functions are made in line.
template <class ValFunc>
void pctab(Link* ctxt, Pcdata* dst, LSym* func, std::string_view desc, ValFunc valfunc, void* arg) {
  const bool dbg = ctxt->Debugpcln != 0;
  dst->P.clear();
  if (dbg) Fprintf(ctxt->Bso, "funcpctab %s [valfunc=%s]\n", func->Name, desc);

  int32_t val = -1, oldval = -1;
  if (!func->Text) return;
  int64_t pc = func->Text->Pc;
  const int64_t minlc = ctxt->Arch->Minlc;
  if (dbg) Fprintf(ctxt->Bso, "%6x %6d %v\n", uint64_t(pc), val, func->Text);

  VarintBuf& out = tableBuf;
  out.clear();
  bool started = false;
  for (Prog* p = func->Text; p; p = p->Link) {
    val = valfunc(ctxt, func, val, p, 0, arg);
    if ((started && val == oldval) || (p->Link && p->Link->Pc == p->Pc)) {
      if (dbg) Fprintf(ctxt->Bso, "%6x %6s %v\n", uint64_t(p->Pc), "", p);
      val = valfunc(ctxt, func, val, p, 1, arg);
      continue;
    }
    if (dbg) Fprintf(ctxt->Bso, "%6x %6d %v\n", uint64_t(p->Pc), val, p);
    out.room();
    if (started) {
      out.put(uint32_t(base::wrap_div(base::wrap_sub(p->Pc, pc), minlc)));
      pc = p->Pc;
    }
    int32_t delta = base::wrap_sub(val, oldval);
    out.put(uint32_t(base::wrap_shl(delta, 1) ^ (delta >> 31)));
    oldval = val;
    started = true;
    val = valfunc(ctxt, func, val, p, 1, arg);
  }

  if (started) {
    if (dbg) Fprintf(ctxt->Bso, "%6x done\n", uint64_t(base::wrap_add(func->Text->Pc, func->Size)));
    int64_t end = base::wrap_add(func->Value, func->Size);
    out.room();
    out.put(uint32_t(base::wrap_div(base::wrap_sub(end, pc), minlc)));
    out.put(0);
  }
  out.moveTo(dst);

  if (dbg) {
    Fprintf(ctxt->Bso, "wrote %d bytes to %p\n", dst->P.size(), static_cast<const void*>(dst));
    for (uint8_t c : dst->P) Fprintf(ctxt->Bso, " %02x", c);
    Fprintf(ctxt->Bso, "\n");
  }
}

}  // namespace

void funcpctab(Link* ctxt, Pcdata* dst, LSym* func, std::string_view desc, PcValueFunc valfunc, void* arg) {
  pctab(ctxt, dst, func, desc, valfunc, arg);
}

// The running sum of Spadj; an instruction's own adjustment counts after it.
int32_t pctospadj(Link* ctxt, LSym*, int32_t oldval, Prog* p, int32_t phase, void*) {
  if (oldval == -1) oldval = 0;
  if (phase == 0) return oldval;
  int32_t s = base::wrap_add(oldval, p->Spadj);
  if (s < -10000 || s > 1100000000) {
    ctxt->Diag("overflow in spadj: %d + %d = %d", oldval, p->Spadj, s);
    base::Fatal("bad code");
  }
  return s;
}

namespace {

// The body of pctofileline, in line for linkpcln's walks, which ask through
// a span: a function's lines nearly always lie in one. Only phase 0 looks
// anything up.
inline int32_t fileLineValue(Link* ctxt, int32_t oldval, Prog* p, Pcln* pcln, LineSpan* span) {
  if (p->As == TEXT || p->As == NOP || p->As == USEFIELD || p->Lineno == 0) return oldval;
  LSym* f;
  int32_t l;
  linkgetline(ctxt, p->Lineno, span, &f, &l);
  if (!pcln) return l;

  if (f == pcln->Lastfile) return pcln->Lastindex;
  int32_t i = 0;
  for (; i < int32_t(pcln->File.size()); i++)
    if (pcln->File[size_t(i)] == f) break;
  if (i == int32_t(pcln->File.size())) pcln->File.push_back(f);
  pcln->Lastfile = f;
  pcln->Lastindex = i;
  return i;
}

}  // namespace

// The line within its file, or with a Pcln argument the file's position in
// the function's file list.
int32_t pctofileline(Link* ctxt, LSym*, int32_t oldval, Prog* p, int32_t phase, void* arg) {
  if (phase == 1) return oldval;
  LineSpan span;
  return fileLineValue(ctxt, oldval, p, static_cast<Pcln*>(arg), &span);
}

// The value of the last PCDATA of index *arg, from the instruction after it.
int32_t pctopcdata(Link* ctxt, LSym*, int32_t oldval, Prog* p, int32_t phase, void* arg) {
  if (phase == 0 || p->As != PCDATA || p->From.Offset != int64_t(*static_cast<uint32_t*>(arg))) return oldval;
  if (p->To.Offset != int64_t(int32_t(p->To.Offset))) {
    ctxt->Diag("overflow in PCDATA instruction: %v", p);
    base::Fatal("bad code");
  }
  return int32_t(p->To.Offset);
}

void linkpcln(Link* ctxt, LSym* cursym) {
  ctxt->Cursym = cursym;
  Pcln* pcln = &ctxt->pclns.emplace_back();
  cursym->Pcln = pcln;

  int64_t npcdata = 0, nfuncdata = 0;
  for (Prog* p = cursym->Text; p; p = p->Link) {
    if (p->As == PCDATA && validIndex(ctxt, p) && p->From.Offset >= npcdata) npcdata = p->From.Offset + 1;
    if (p->As == FUNCDATA && validIndex(ctxt, p) && p->From.Offset >= nfuncdata) nfuncdata = p->From.Offset + 1;
  }
  auto inRange = [](Prog* p) { return p->From.Offset >= 0 && p->From.Offset < kMaxTableIndex; };

  pcln->Pcdata.resize(size_t(npcdata));
  pcln->Funcdata.assign(size_t(nfuncdata), nullptr);
  pcln->Funcdataoff.assign(size_t(nfuncdata), 0);

  auto spadj = [](Link* c, LSym* f, int32_t v, Prog* p, int32_t ph, void* a) { return pctospadj(c, f, v, p, ph, a); };
  // The line history does not change while a function is finished.
  LineSpan span;
  auto fileline = [&span](Link* c, LSym*, int32_t v, Prog* p, int32_t ph, void* a) {
    return ph == 1 ? v : fileLineValue(c, v, p, static_cast<Pcln*>(a), &span);
  };
  pctab(ctxt, &pcln->Pcsp, cursym, "pctospadj", spadj, nullptr);
  pctab(ctxt, &pcln->Pcfile, cursym, "pctofile", fileline, pcln);
  pctab(ctxt, &pcln->Pcline, cursym, "pctoline", fileline, nullptr);

  std::vector<uint32_t> havepc(size_t(npcdata + 31) / 32), havefunc(size_t(nfuncdata + 31) / 32);
  for (Prog* p = cursym->Text; p; p = p->Link) {
    if (!inRange(p)) continue;
    size_t i = size_t(p->From.Offset);
    if (p->As == FUNCDATA) {
      if (havefunc[i / 32] & (1u << (i % 32))) ctxt->Diag("multiple definitions for FUNCDATA $%d", i);
      havefunc[i / 32] |= 1u << (i % 32);
    }
    if (p->As == PCDATA) havepc[i / 32] |= 1u << (i % 32);
  }

  for (uint32_t i = 0; i < uint32_t(npcdata); i++) {
    if (!(havepc[i / 32] & (1u << (i % 32)))) continue;
    funcpctab(ctxt, &pcln->Pcdata[i], cursym, "pctopcdata", pctopcdata, &i);
  }

  if (nfuncdata > 0) {
    for (Prog* p = cursym->Text; p; p = p->Link) {
      if (p->As != FUNCDATA || !inRange(p)) continue;
      size_t i = size_t(p->From.Offset);
      pcln->Funcdataoff[i] = p->To.Offset;
      if (p->To.Type != TYPE_CONST) pcln->Funcdata[i] = p->To.Sym;
    }
  }
}

}  // namespace obj
