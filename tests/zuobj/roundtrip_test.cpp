// An object written by the core's writer reads back through the linker's
// reader with every field equal.
#include <gtest/gtest.h>

#include "obj/testarch.h"
#include "zuobj/read.h"

namespace {

using namespace objtest;

// The test architecture, plus the frame sizes a back end would record and an
// address relocation on every function's second word, so they travel too.
void assembleWithReloc(Link* ctxt, LSym* s) {
  // The test assembler runs first so that the symbol's text, bytes and records exist. Then the
  // TEXT operand's frame is copied: Frame(32, 8) in the test gives Locals 32 and Args 8.
  testAssemble(ctxt, s);
  if (const int32_t* args = s->Text->To.argsize()) s->Args = *args;
  s->Locals = int32_t(s->Text->To.Offset);
  // Every function gets one 4-byte address relocation at offset 4 against "target" version 0. The
  // reader must carry all of its fields through, including the negative addend, which is compared
  // after a cast to int32_t.
  Reloc& r = s->AddReloc();
  r.Off = 4;
  r.Siz = 4;
  r.Type = RELOC_ADDRESS;
  r.Add = -12;
  r.Sym = ctxt->LookupSym("target", 0);
}

// The reader's Data records are offsets into the whole file, header included, so the range is
// checked against the file's length before its bytes are viewed in place.
std::span<const uint8_t> span(const std::string& file, const zuobj::Data& d) {
  EXPECT_GE(d.Offset, 0);
  EXPECT_LE(d.Offset + d.Size, int64_t(file.size()));
  return {reinterpret_cast<const uint8_t*>(file.data()) + d.Offset, size_t(d.Size)};
}

// Copies the range into Bytes so it can be compared with the writer's P vectors by value.
Bytes bytesAt(const std::string& file, const zuobj::Data& d) {
  auto s = span(file, d);
  return Bytes(s.begin(), s.end());
}

// Each check compares what the linker's reader parses from the written bytes with the writer's own
// records on the same symbols, so every field is compared with what produced it rather than with
// hand-written values.
TEST(RoundTrip, WriterOutputReadsBackFieldForField) {
  LinkArch arch = testArch;
  arch.Assemble = assembleWithReloc;
  Ctx c(&arch);
  c->LineHist.Dir = "/src";
  c->LineHist.Push(1, "a.s");
  c->LineHist.Push(13, "b.h");
  c->LineHist.Pop(16);
  c->Imports = {"fmt", "x/y"};

  // loc is made with the local version, which the reader must report as version 1. main.f and
  // main.d read back as version 0.
  LSym* f = c.sym("main.f");
  LSym* loc = c.sym("loc", VERSION_LOCAL);
  LSym* d = c.sym("main.d");
  // NOSPLIT and DUPOK on f must reach Func.NoSplit and Sym.DupOK. loc has neither flag, and its
  // dupok is expected false.
  c.emit3(TEXT, Mem(f), Const(FLAG_NOSPLIT | FLAG_DUPOK), Frame(32, 8), 0, 10);
  // A local variable v at offset -8 with no type symbol; it reads back as Var{"v", 1, -8, no
  // type}.
  c.emit(TYPE, Mem(c.sym("v"), -8, NAME_LOCAL), {}, 0, 10);
  // FUNCDATA indices 0 and 2 leave slot 1 unset, so the reader must report three entries, the
  // middle one with an empty symbol name.
  c.emit(FUNCDATA, Const(0), Mem(c.sym("main.f.args")), 1, 10);
  c.emit(FUNCDATA, Const(2), Mem(c.sym("main.f.locals"), 16), 1, 10);
  // The opposing stack adjustments of +32 and -32 shape the PCSP table that is compared byte for
  // byte.
  c.emit(AADDW, Const(-32), Reg(REG_W0 + 1), 2, 10)->Spadj = 32;
  c.emit(AMOVW, Reg(REG_W0), Reg(REG_W0 + 3), 3, 11);
  // A PCDATA at index 1 yields two PCData tables, index 0 included.
  c.emit(PCDATA, Const(1), Const(5), 4, 12);
  c.emit(AMOVW, Reg(REG_W0), Reg(REG_W0 + 4), 5, 15);
  c.emit(AADDW, Const(32), Reg(REG_W0 + 1), 6, 15)->Spadj = -32;
  c.emit3(TEXT, Mem(loc, 0, NAME_FILELOCAL), Const(0), Frame(0), 7, 17);
  c.emit(AMOVW, Reg(REG_W0), Reg(REG_W0 + 1), 8, 18);
  c.emit3(GLOBL, Mem(d), Const(FLAG_NOPTR), Const(16), 0, 19);
  // An 8-byte address of main.f plus 4 at offset 0 of main.d. It becomes the data symbol's only
  // relocation, Reloc{0, 8, main.f, 4, RELOC_ADDRESS}.
  Addr addr = Mem(f, 4);
  addr.Type = TYPE_ADDR;
  c.emit3(DATA, Mem(d), Const(8), addr, 0, 20);
  c.emit3(DATA, Mem(d, 8), Const(4), Const(0x01020304), 0, 21);

  // The header text comes before the body, so every offset the reader returns already counts these
  // bytes.
  std::string file = "zu object linux ppc64 devel\n!\n";
  file += writeBody(c.get());
  ASSERT_TRUE(c.diags.empty()) << c.diags[0];

  auto bytes = bytesOf(file);
  zuobj::MemReader r(bytes);
  auto [pkg, err] = zuobj::Parse(r, "main");
  ASSERT_TRUE(err.msg.empty()) << err.msg;
  EXPECT_EQ(pkg->Imports, (std::vector<std::string>{"fmt", "x/y"}));
  // Three symbols only: the relocation target "target" is referenced but never defined, so it is
  // not among them.
  ASSERT_EQ(pkg->Syms.size(), 3u);

  // Functions in source order, then data.
  struct Want {
    LSym* s;
    int32_t version, kind;
    bool dupok;
  };
  // Expected order and identity: the two functions in the order they were emitted, then the data
  // symbol.
  const Want wants[] = {{f, 0, zuobj::STEXT, true}, {loc, 1, zuobj::STEXT, false}, {d, 0, zuobj::SNOPTRBSS, false}};
  for (size_t i = 0; i < std::size(wants); i++) {
    const Want& w = wants[i];
    const zuobj::Sym& s = *pkg->Syms[i];
    SCOPED_TRACE(w.s->Name);
    EXPECT_EQ(s.Name, w.s->Name);
    EXPECT_EQ(s.Version, w.version);
    EXPECT_EQ(int32_t(s.Kind), w.kind);
    EXPECT_EQ(s.DupOK, w.dupok);
    EXPECT_EQ(s.Size, w.s->Size);
    EXPECT_EQ(s.Type, zuobj::SymID{});
    EXPECT_EQ(bytesAt(file, s.Data), w.s->P);
    ASSERT_EQ(s.Reloc.size(), w.s->R.size());
    for (size_t k = 0; k < s.Reloc.size(); k++) {
      const obj::Reloc& wr = w.s->R[k];
      // The writer's relocation is rebuilt in the reader's form, with the symbol as name plus
      // version and the addend narrowed to 32 bits.
      EXPECT_EQ(s.Reloc[k], (zuobj::Reloc{wr.Off, wr.Siz, zuobj::SymID{wr.Sym->Name, wr.Sym->Version}, int32_t(wr.Add),
                                          wr.Type}));
    }
    // Only text symbols carry a Func record, so data symbols skip the function checks.
    EXPECT_EQ(bool(s.Func), w.kind == zuobj::STEXT);
    if (!s.Func) continue;
    const zuobj::Func& fn = *s.Func;
    const obj::Pcln& pc = *w.s->Pcln;
    EXPECT_EQ(fn.Args, w.s->Args);
    EXPECT_EQ(fn.Frame, w.s->Locals);
    EXPECT_EQ(fn.Leaf, bool(w.s->Leaf));
    EXPECT_EQ(fn.NoSplit, bool(w.s->Nosplit));
    EXPECT_EQ(bytesAt(file, fn.PCSP), pc.Pcsp.P);
    EXPECT_EQ(bytesAt(file, fn.PCFile), pc.Pcfile.P);
    EXPECT_EQ(bytesAt(file, fn.PCLine), pc.Pcline.P);
    ASSERT_EQ(fn.PCData.size(), pc.Pcdata.size());
    for (size_t k = 0; k < fn.PCData.size(); k++) EXPECT_EQ(bytesAt(file, fn.PCData[k]), pc.Pcdata[k].P);
    ASSERT_EQ(fn.FuncData.size(), pc.Funcdata.size());
    for (size_t k = 0; k < fn.FuncData.size(); k++) {
      const LSym* fs = pc.Funcdata[k];
      // An unset FUNCDATA slot has a null symbol on the writer's side and an empty name on the
      // reader's side.
      EXPECT_EQ(fn.FuncData[k].Sym.Name, fs ? fs->Name : "");
      EXPECT_EQ(fn.FuncData[k].Offset, pc.Funcdataoff[k]);
    }
    ASSERT_EQ(fn.File.size(), pc.File.size());
    for (size_t k = 0; k < fn.File.size(); k++) EXPECT_EQ(fn.File[k], pc.File[k]->Name);
  }

  // The details the loops above take from the writer's own records.
  const zuobj::Func& fn = *pkg->Syms[0]->Func;
  EXPECT_EQ(fn.Args, 8);
  EXPECT_EQ(fn.Frame, 32);
  ASSERT_EQ(fn.Var.size(), 1u);
  EXPECT_EQ(fn.Var[0], (zuobj::Var{"v", 1, -8, zuobj::SymID{}}));
  ASSERT_EQ(fn.FuncData.size(), 3u);
  EXPECT_EQ(fn.FuncData[2], (zuobj::FuncData{zuobj::SymID{"main.f.locals", 0}, 16}));
  EXPECT_EQ(fn.PCData.size(), 2u);
  EXPECT_EQ(std::vector<std::string_view>(fn.File.begin(), fn.File.end()),
            (std::vector<std::string_view>{"/src/a.s", "/src/b.h"}));
  const zuobj::Sym& data = *pkg->Syms[2];
  EXPECT_EQ(data.Size, 16);
  ASSERT_EQ(data.Reloc.size(), 1u);
  EXPECT_EQ(data.Reloc[0], (zuobj::Reloc{0, 8, zuobj::SymID{"main.f", 0}, 4, obj::RELOC_ADDRESS}));
}

}  // namespace
