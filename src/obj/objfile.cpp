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

void Writeobjdirect(Link* ctxt, Biobuf* b) {
  LSym *text = nullptr, *etext = nullptr, *data = nullptr, *edata = nullptr;
  LSym* curtext = nullptr;
  const bool trace = ctxt->Debugasm != 0 && ctxt->Debugvlog != 0;
  // Per function, in list order: it names its own argument map. Noted here,
  // while each instruction passes by anyway.
  std::vector<bool> hasArgmap;

  // Collect functions and data symbols.
  for (Plist* pl = ctxt->Plist; pl; pl = pl->Link) {
    Prog* plink;
    for (Prog* p = pl->Firstpc; p; p = plink) {
      if (trace) base::Printf("obj: %v\n", p);
      plink = p->Link;
      p->Link = nullptr;

      switch (p->As) {
        case END:
          continue;

        case TYPE: {
          if (!curtext) continue;
          Auto* a = &ctxt->autos.emplace_back();
          a->Asym = p->From.Sym;
          a->Aoffset = int32_t(p->From.Offset);
          a->Name = p->From.Name;
          a->Zutype = p->From.Zutype;
          a->Link = curtext->Autom;
          curtext->Autom = a;
          continue;
        }

        case GLOBL: {
          LSym* s = p->From.Sym;
          if (!s) {
            ctxt->Diag("missing symbol in %v", p);
            continue;
          }
          if (s->Seenglobl++ != 0) base::Printf("duplicate %v\n", p);
          if (s->Onlist) base::Fatalf("symbol %s listed multiple times", s->Name);
          s->Onlist = 1;
          if (!data)
            data = s;
          else
            edata->Next = s;
          s->Next = nullptr;
          edata = s;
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
            ctxt->Diag("missing symbol in %v", p);
            continue;
          }
          savedata(ctxt, p->From.Sym, p, "<input>");
          continue;

        case TEXT: {
          LSym* s = p->From.Sym;
          if (!s) {
            // The instructions up to the next TEXT belong to no function.
            ctxt->Diag("missing symbol in %v", p);
            curtext = nullptr;
            continue;
          }
          if (s->Text) base::Fatalf("duplicate TEXT for %s", s->Name);
          if (s->Onlist) base::Fatalf("symbol %s listed multiple times", s->Name);
          s->Onlist = 1;
          if (!text)
            text = s;
          else
            etext->Next = s;
          etext = s;
          int32_t flag = int32_t(p->From3Offset());
          if (flag & FLAG_DUPOK) s->Dupok = 1;
          if (flag & FLAG_NOSPLIT) s->Nosplit = 1;
          s->Next = nullptr;
          s->Type = STEXT;
          s->Text = p;
          s->Etext = p;
          curtext = s;
          hasArgmap.push_back(false);
          continue;
        }

        case FUNCDATA:
          if (curtext && p->To.Sym && p->To.Sym->Name == "zu_args_stackmap") {
            if (p->From.Type != TYPE_CONST || p->From.Offset != 0)
              ctxt->Diag("FUNCDATA use of zu_args_stackmap(SB) without FUNCDATA_ArgsPointerMaps");
            p->To.Sym = ctxt->LookupSym(curtext->Name + ".args_stackmap", curtext->Version);
          }
          break;
      }

      if (!curtext) continue;
      if (p->As == FUNCDATA && p->From.Type == TYPE_CONST && p->From.Offset == 0) hasArgmap.back() = true;
      curtext->Etext->Link = p;
      curtext->Etext = p;
    }
  }

  // Functions of the current package get an argument map unless they name one.
  size_t fn = 0;
  for (LSym* s = text; s; s = s->Next, fn++) {
    if (!s->Name.starts_with("\"\".") || hasArgmap[fn]) continue;
    Prog* p = ctxt->AppendProg(s->Text);
    p->As = FUNCDATA;
    p->From.Type = TYPE_CONST;
    p->From.Offset = 0;
    p->To.Type = TYPE_MEMORY;
    p->To.Name = NAME_GLOBAL;
    p->To.Sym = ctxt->LookupSym(s->Name + ".args_stackmap", s->Version);
  }

  // Per-function passes and the architecture's hooks.
  LinkArch* arch = ctxt->Arch;
  for (LSym* s = text; s; s = s->Next) {
    mkfwd(s);
    linkpatch(ctxt, s);
    if (arch->Follow) arch->Follow(ctxt, s);
    if (arch->Preprocess) arch->Preprocess(ctxt, s);
    if (arch->Assemble) arch->Assemble(ctxt, s);
    linkpcln(ctxt, s);
  }

  // The body.
  Bputc(b, 0);
  Bputc(b, 0);
  b->Write(kMagic);
  Bputc(b, 1);
  for (const std::string& imp : ctxt->Imports) wrstring(b, imp);
  wrstring(b, "");
  for (LSym* s = text; s; s = s->Next) writesym(ctxt, b, s);
  for (LSym* s = data; s; s = s->Next) writesym(ctxt, b, s);
  Bputc(b, 0xff);
  Bputc(b, 0xff);
  b->Write(kMagic);
}

}  // namespace obj
