// The object file: the writer that cuts the instruction lists into symbols,
// and the encoding of the body.
#include "base/io.h"
#include "obj/list.h"
#include "obj/obj.h"

namespace obj {

namespace {

constexpr std::string_view kMagic = "zu13ld";

enum { VARKIND_AUTO = 1, VARKIND_PARAM = 2 };

void hexPad4(std::string& out, uint64_t v) {
  char buf[24];
  int n = 0;
  do {
    buf[n++] = "0123456789abcdef"[v & 15];
    v >>= 4;
  } while (v != 0);
  while (n < 4) buf[n++] = '0';
  out += "0x";
  while (n > 0) out += buf[--n];
}

void listsym(Link* ctxt, LSym* s) {
  std::string out = base::Sprintf("%s ", s->Name);
  if (s->Version != 0) base::Appendf(out, "v=%d ", s->Version);
  if (s->Type != 0) base::Appendf(out, "t=%d ", s->Type);
  if (s->Dupok) out += "dupok ";
  if (s->Cfunc) out += "cfunc ";
  if (s->Nosplit) out += "nosplit ";
  base::Appendf(out, "size=%d value=%d", s->Size, s->Value);
  if (s->Type == STEXT) {
    base::Appendf(out, " args=%#x locals=%#x", uint64_t(int64_t(s->Args)), uint64_t(int64_t(s->Locals)));
    if (s->Leaf) out += " leaf";
  }
  out += "\n";
  ctxt->Bso->Write(out);

  for (Prog* p = s->Text; p; p = p->Link) {
    out = "\t";
    hexPad4(out, uint64_t(p->Pc));
    out += ' ';
    out += p->String();
    out += '\n';
    ctxt->Bso->Write(out);
  }

  const size_t n = s->P.size();
  for (size_t i = 0; i < n; i += 16) {
    out = "\t";
    hexPad4(out, i);
    size_t j = i;
    for (; j < i + 16 && j < n; j++) {
      out += ' ';
      out += "0123456789abcdef"[s->P[j] >> 4];
      out += "0123456789abcdef"[s->P[j] & 15];
    }
    for (; j < i + 16; j++) out += "   ";
    out += "  ";
    for (j = i; j < i + 16 && j < n; j++) {
      uint8_t c = s->P[j];
      out += (c >= 0x20 && c <= 0x7e) ? char(c) : '.';
    }
    out += '\n';
    ctxt->Bso->Write(out);
  }

  const bool hexAdd = ctxt->Arch->Thechar == '5' || ctxt->Arch->Thechar == '9';
  for (const Reloc& r : s->R) {
    std::string name = r.Sym ? r.Sym->Name : std::string();
    if (hexAdd)
      Fprintf(ctxt->Bso, "\trel %d+%d t=%d %s+%x\n", r.Off, r.Siz, r.Type, name, uint64_t(r.Add));
    else
      Fprintf(ctxt->Bso, "\trel %d+%d t=%d %s+%d\n", r.Off, r.Siz, r.Type, name, r.Add);
  }
}

}  // namespace

void wrint(Biobuf* b, int64_t sval) {
  uint8_t buf[10];
  uint64_t v = (uint64_t(sval) << 1) ^ uint64_t(sval >> 63);
  size_t n = 0;
  for (; v >= 0x80; v >>= 7) buf[n++] = uint8_t(v | 0x80);
  buf[n++] = uint8_t(v);
  b->Write(buf, n);
}

void wrstring(Biobuf* b, std::string_view s) {
  wrint(b, int64_t(s.size()));
  b->Write(s);
}

void wrdata(Biobuf* b, std::span<const uint8_t> v) {
  wrint(b, int64_t(v.size()));
  b->Write(v.data(), v.size());
}

void wrsym(Biobuf* b, const LSym* s) {
  if (!s) {
    wrint(b, 0);
    wrint(b, 0);
    return;
  }
  wrstring(b, s->Name);
  wrint(b, s->Version);
}

// The host's separator is already '/'.
void wrpath(Link*, Biobuf* b, std::string_view p) { wrstring(b, p); }

void wrpathsym(Link* ctxt, Biobuf* b, const LSym* s) {
  if (!s) {
    wrint(b, 0);
    wrint(b, 0);
    return;
  }
  wrpath(ctxt, b, s->Name);
  wrint(b, s->Version);
}

void writesym(Link* ctxt, Biobuf* b, LSym* s) {
  if (ctxt->Debugasm != 0) listsym(ctxt, s);

  Bputc(b, 0xfe);
  wrint(b, s->Type);
  wrstring(b, s->Name);
  wrint(b, s->Version);
  wrint(b, int64_t(s->Dupok != 0) | int64_t(s->Local) << 1);
  wrint(b, s->Size);
  wrsym(b, s->Zutype);
  wrdata(b, s->P);

  wrint(b, int64_t(s->R.size()));
  for (const Reloc& r : s->R) {
    wrint(b, r.Off);
    wrint(b, r.Siz);
    wrint(b, r.Type);
    wrint(b, r.Add);
    wrint(b, 0);  // second addend
    wrsym(b, r.Sym);
    wrsym(b, nullptr);  // second target
  }

  if (s->Type != STEXT) return;

  wrint(b, s->Args);
  wrint(b, s->Locals);
  wrint(b, s->Nosplit);
  wrint(b, int64_t(s->Leaf != 0) | int64_t(s->Cfunc != 0) << 1);
  int64_t n = 0;
  for (Auto* a = s->Autom; a; a = a->Link) n++;
  wrint(b, n);
  for (Auto* a = s->Autom; a; a = a->Link) {
    wrsym(b, a->Asym);
    wrint(b, a->Aoffset);
    if (a->Name == NAME_LOCAL)
      wrint(b, VARKIND_AUTO);
    else if (a->Name == NAME_ARGUMENT)
      wrint(b, VARKIND_PARAM);
    else
      base::Fatalf("%s: invalid local variable type %d", s->Name, a->Name);
    wrsym(b, a->Zutype);
  }

  static const Pcln empty;
  const Pcln* pc = s->Pcln ? s->Pcln : &empty;
  wrdata(b, pc->Pcsp.P);
  wrdata(b, pc->Pcfile.P);
  wrdata(b, pc->Pcline.P);
  wrint(b, int64_t(pc->Pcdata.size()));
  for (const Pcdata& d : pc->Pcdata) wrdata(b, d.P);
  wrint(b, int64_t(pc->Funcdataoff.size()));
  for (size_t i = 0; i < pc->Funcdataoff.size(); i++) wrsym(b, i < pc->Funcdata.size() ? pc->Funcdata[i] : nullptr);
  for (int64_t off : pc->Funcdataoff) wrint(b, off);
  wrint(b, int64_t(pc->File.size()));
  for (const LSym* f : pc->File) wrpathsym(ctxt, b, f);
}

Objwriter::Objwriter(Link* ctxt, bool stream) : ctxt_(ctxt), stream_(stream) {
  progMark_ = ctxt->progs.size();
  addrMark_ = ctxt->addrs.size();
  plistMark_ = ctxt->plists.size();
}

void Objwriter::NoteData(LSym* s) {
  if (stream_) dataTargets_.insert(s);
}

namespace {

// Where collecting p would end the process. Early, the list stops there and
// the rest waits for the final pass, which stops for real.
bool wouldStop(const Prog* p) {
  const LSym* s = p->From.Sym;
  switch (p->As) {
    case GLOBL:
      return s && s->Onlist;
    case TEXT:
      return s && (s->Text || s->Onlist);
    case DATA: {
      if (!s) return false;
      int32_t off = int32_t(uint32_t(p->From.Offset));
      int32_t siz = int32_t(uint32_t(p->From3Offset()));
      return off < 0 || siz < 0 || off >= 1 << 30 || siz >= 100;
    }
  }
  return false;
}

}  // namespace

Prog* Objwriter::collect(Prog* first) {
  const bool trace = ctxt_->Debugasm != 0 && ctxt_->Debugvlog != 0;
  Prog* plink;
  for (Prog* p = first; p; p = plink) {
    if (early_ && wouldStop(p)) return p;
    if (trace) base::Printf("obj: %v\n", p);
    plink = p->Link;
    p->Link = nullptr;

    switch (p->As) {
      case END:
        continue;

      case TYPE: {
        if (!curtext_) continue;
        Auto* a = &ctxt_->autos.emplace_back();
        a->Asym = p->From.Sym;
        a->Aoffset = int32_t(p->From.Offset);
        a->Name = p->From.Name;
        a->Zutype = p->From.Zutype;
        a->Link = curtext_->Autom;
        curtext_->Autom = a;
        continue;
      }

      case GLOBL: {
        LSym* s = p->From.Sym;
        if (!s) {
          ctxt_->Diag("missing symbol in %v", p);
          continue;
        }
        if (s->Seenglobl++ != 0) base::Printf("duplicate %v\n", p);
        if (s->Onlist) base::Fatalf("symbol %s listed multiple times", s->Name);
        s->Onlist = 1;
        if (!data_)
          data_ = s;
        else
          edata_->Next = s;
        s->Next = nullptr;
        edata_ = s;
        s->Size = p->To.Offset;
        if (s->Type == 0 || s->Type == SXREF) s->Type = SBSS;
        int32_t flag = int32_t(p->From3Offset());
        if (flag & FLAG_DUPOK) s->Dupok = 1;
        if (flag & FLAG_RODATA)
          s->Type = SRODATA;
        else if (flag & FLAG_NOPTR)
          s->Type = SNOPTRBSS;
        continue;
      }

      case DATA:
        if (!p->From.Sym) {
          ctxt_->Diag("missing symbol in %v", p);
          continue;
        }
        savedata(ctxt_, p->From.Sym, p, "<input>");
        continue;

      case TEXT: {
        LSym* s = p->From.Sym;
        if (!s) {
          // The instructions up to the next TEXT belong to no function.
          ctxt_->Diag("missing symbol in %v", p);
          curtext_ = nullptr;
          continue;
        }
        if (s->Text) base::Fatalf("duplicate TEXT for %s", s->Name);
        if (s->Onlist) base::Fatalf("symbol %s listed multiple times", s->Name);
        s->Onlist = 1;
        if (!text_)
          text_ = s;
        else
          etext_->Next = s;
        etext_ = s;
        int32_t flag = int32_t(p->From3Offset());
        if (flag & FLAG_DUPOK) s->Dupok = 1;
        if (flag & FLAG_NOSPLIT) s->Nosplit = 1;
        s->Next = nullptr;
        s->Type = STEXT;
        s->Text = p;
        s->Etext = p;
        curtext_ = s;
        fns_.push_back({s, false, p->Lineno});
        continue;
      }

      case FUNCDATA:
        if (curtext_ && p->To.Sym && p->To.Sym->Name == "zu_args_stackmap") {
          if (p->From.Type != TYPE_CONST || p->From.Offset != 0)
            ctxt_->Diag("FUNCDATA use of zu_args_stackmap(SB) without FUNCDATA_ArgsPointerMaps");
          p->To.Sym = ctxt_->LookupSym(curtext_->Name + ".args_stackmap", curtext_->Version);
        }
        break;
    }

    if (!curtext_) continue;
    Fn& f = fns_.back();
    if (p->As == FUNCDATA && p->From.Type == TYPE_CONST && p->From.Offset == 0) f.hasArgmap = true;
    if (p->Lineno > f.lastLine) f.lastLine = p->Lineno;
    curtext_->Etext->Link = p;
    curtext_->Etext = p;
  }
  return nullptr;
}

void Objwriter::argmap(const Fn& f) {
  // Functions of the current package get an argument map unless they name one.
  LSym* s = f.s;
  if (!s->Name.starts_with("\"\".") || f.hasArgmap) return;
  Prog* p = ctxt_->AppendProg(s->Text);
  p->As = FUNCDATA;
  p->From.Type = TYPE_CONST;
  p->From.Offset = 0;
  p->To.Type = TYPE_MEMORY;
  p->To.Name = NAME_GLOBAL;
  p->To.Sym = ctxt_->LookupSym(s->Name + ".args_stackmap", s->Version);
}

void Objwriter::passes(LSym* s) {
  LinkArch* arch = ctxt_->Arch;
  mkfwd(s);
  linkpatch(ctxt_, s);
  if (arch->Follow) arch->Follow(ctxt_, s);
  if (arch->Preprocess) arch->Preprocess(ctxt_, s);
  if (arch->Assemble) arch->Assemble(ctxt_, s);
  linkpcln(ctxt_, s);
}

namespace {

// A fatal stop met by early work, carried out of it.
struct HeldFatal {
  std::string msg;
};

// The writer doing early work, for the standard output's handler.
Objwriter* current = nullptr;

}  // namespace

bool Objwriter::Flush(int32_t lineno) {
  if (!stream_ || stopped_) return false;
  early_ = true;
  // Early work prints only into the held messages: the encoder prints a
  // record's line after some of its messages.
  current = this;
  bool (*out)(std::string_view) = base::StdoutHandler;
  base::StdoutHandler = [](std::string_view text) {
    current->held_.push_back({true, std::string(text)});
    return true;
  };
  auto diag = std::move(ctxt_->Diag.fn);
  ctxt_->Diag.fn = [this](std::string_view format, base::ArgList args) {
    Held h{false, {}};
    base::Vappendf(h.text, format, args);
    held_.push_back(std::move(h));
  };
  // Cut the lists made since the last call; a list cut short keeps its rest.
  held_.swap(heldCollect_);
  bool taken = true;
  for (Plist* pl = ctxt_->Plist; pl && taken; pl = pl->Link) {
    if (Prog* rest = collect(pl->Firstpc)) {
      pl->Firstpc = rest;
      ctxt_->Plist = pl;
      taken = false;
      stopped_ = true;
    }
  }
  if (taken) ctxt_->Plist = ctxt_->Plast = nullptr;
  held_.swap(heldCollect_);

  // Finish the functions whose lines are all behind the reader: the line
  // table answers for them as it will at the end. A function DATA writes
  // into takes its code last, so it waits, and all after it.
  held_.swap(heldPasses_);
  void (*fatal)(std::string_view) = base::FatalHandler;
  base::FatalHandler = [](std::string_view msg) { throw HeldFatal{std::string(msg)}; };
  size_t done = 0;  // functions finished, or begun and stopped by a fatal one
  while (!stopped_ && done < fns_.size()) {
    Fn& f = fns_[done];
    if (f.lastLine >= lineno || dataTargets_.count(f.s)) {
      stopped_ = true;
      break;
    }
    done++;
    argmap(f);
    try {
      passes(f.s);
    } catch (HeldFatal& e) {
      heldFatal_ = std::move(e.msg);
      stopped_ = true;
    }
  }
  base::FatalHandler = fatal;
  held_.swap(heldPasses_);

  base::StdoutHandler = out;
  ctxt_->Diag.fn = std::move(diag);
  early_ = false;
  if (stopped_) {
    // The final pass takes over from the first function not begun.
    fns_.erase(fns_.begin(), fns_.begin() + std::ptrdiff_t(done));
    return taken;
  }

  // Every record made since the writer started is spent: the functions are
  // reduced to their code, relocations and tables, and the other statements
  // were taken into their symbols. Their storage serves what follows.
  for (const Fn& f : fns_) f.s->Text = f.s->Etext = &spent_;
  fns_.clear();
  ctxt_->progs.truncate(progMark_);
  ctxt_->addrs.truncate(addrMark_);
  ctxt_->plists.truncate(plistMark_);
  return true;
}

void Objwriter::Write(Biobuf* b) {
  // What early work held back comes first, in the order it would have come.
  for (const Held& h : heldCollect_) replay(h);
  for (Plist* pl = ctxt_->Plist; pl; pl = pl->Link) collect(pl->Firstpc);
  for (const Fn& f : fns_) argmap(f);
  for (const Held& h : heldPasses_) replay(h);
  if (heldFatal_) base::Fatal(*heldFatal_);
  for (const Fn& f : fns_) passes(f.s);

  // The body.
  Bputc(b, 0);
  Bputc(b, 0);
  b->Write(kMagic);
  Bputc(b, 1);
  for (const std::string& imp : ctxt_->Imports) wrstring(b, imp);
  wrstring(b, "");
  for (LSym* s = text_; s; s = s->Next) writesym(ctxt_, b, s);
  for (LSym* s = data_; s; s = s->Next) writesym(ctxt_, b, s);
  Bputc(b, 0xff);
  Bputc(b, 0xff);
  b->Write(kMagic);
}

void Objwriter::replay(const Held& h) {
  if (h.print)
    base::WriteStdout(h.text);
  else
    ctxt_->Diag("%s", h.text);
}

void Writeobjdirect(Link* ctxt, Biobuf* b) {
  Objwriter w(ctxt, false);
  w.Write(b);
}

}  // namespace obj
