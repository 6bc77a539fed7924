/*
 * Checks the object writer. wrint writes zigzag varints, and the string, symbol and path encoders
 * are built on it. writeBody runs the architecture hooks on each function and then serializes the
 * whole context; the tests parse its output back with BodyReader into a DecodedObj and compare
 * that with the context's own pc tables and symbols. Other cases pin the fixed framing of an empty
 * body, which instructions are kept or dropped, the hook order, the Debugasm listings writesym
 * prints, and the fatal diagnostics, which run in a child.
 */
#include <gtest/gtest.h>

#include <climits>

#include "base/io.h"
#include "testutil/child.h"

#include "testarch.h"

namespace objtest {
namespace {

// Bytes stay in the Biobuf until Flush, so the string is complete only after it.
std::string encode(void (*f)(Biobuf*, int64_t), int64_t v) {
  std::string out;
  Biobuf b(&out);
  f(&b, v);
  b.Flush();
  return out;
}

TEST(Wrint, ZigZagVarints) {
  struct Case {
    int64_t v;
    Bytes want;
  };
  // Zigzag maps n >= 0 to 2n and n < 0 to -2n-1, then writes 7-bit groups low first, setting the
  // high bit on every group but the last. For 300: 600 is 0x258, giving 0x58|0x80 = 0xd8 and then
  // 600>>7 = 4.
  const Case cases[] = {
      {0, {0x00}},
      {-1, {0x01}},
      {1, {0x02}},
      {-2, {0x03}},
      {63, {0x7e}},
      {-64, {0x7f}},
      {64, {0x80, 0x01}},
      {-65, {0x81, 0x01}},
      {300, {0xd8, 0x04}},
      {INT32_MIN, {0xff, 0xff, 0xff, 0xff, 0x0f}},
      {INT64_MAX, {0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}},
      {INT64_MIN, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}},
  };
  for (const Case& c : cases) EXPECT_EQ(bytesOf(encode(wrint, c.v)), c.want) << c.v;
}

TEST(Wrint, StringsSymbolsAndPaths) {
  std::string out;
  Biobuf b(&out);
  Ctx c;
  wrstring(&b, "abc");
  wrsym(&b, nullptr);
  wrsym(&b, c.sym("", 0));
  wrsym(&b, c.sym("x", 1));
  wrpathsym(c.get(), &b, c.sym("/a/b.s", 1));
  b.Flush();
  // wrstring writes its length zigzagged (3 becomes 0x06) and then the bytes. A symbol writes its
  // name and then its version, so a null symbol gives the same two zero bytes as an empty name at
  // version 0, and "x" at version 1 gives 0x02 'x' 0x02. The 19 bytes are 4+2+2+3+8.
  EXPECT_EQ(out, std::string("\x06" "abc" "\0\0" "\0\0" "\x02x\x02" "\x0c/a/b.s\x02", 19));
}

TEST(Writeobjdirect, EmptyContext) {
  Ctx c;
  // An empty context gives 18 fixed bytes, with a zero byte ending the empty import list.
  EXPECT_EQ(writeBody(c.get()), std::string("\0\0zu13ld\1\0\xff\xffzu13ld", 18));

  Ctx d;
  d->AddImport("fmt");
  d->AddImport("a/b");
  // Each import adds its wrstring form ahead of that zero byte.
  EXPECT_EQ(writeBody(d.get()), std::string("\0\0zu13ld\1\x06" "fmt\x06" "a/b\0\xff\xffzu13ld", 26));
}

TEST(Writeobjdirect, DataRecordBothByteOrders) {
  for (bool big : {true, false}) {
    Ctx c(big ? &testArch : &testArchLE);
    LSym* x = c.sym("x");
    c.emit3(GLOBL, Mem(x), Const(0), Const(8));
    c.emit3(DATA, Mem(x), Const(8), Const(0x0102030405060708));
    std::string body = writeBody(c.get());
    Bytes value = big ? Bytes{1, 2, 3, 4, 5, 6, 7, 8} : Bytes{8, 7, 6, 5, 4, 3, 2, 1};
    Bytes want = {0xfe, 0x2c, 0x02, 'x', 0x00, 0x00, 0x10, 0x00, 0x00, 0x10};
    want.insert(want.end(), value.begin(), value.end());
    // Only the eight value bytes differ between the two byte orders; the rest of the record is the
    // same for both.
    want.push_back(0x00);
    // Ten header bytes come before the symbol record and eight framing bytes follow it, hence 18
    // plus the record.
    ASSERT_EQ(body.size(), 18 + want.size());
    EXPECT_EQ(bytesOf(body.substr(10, want.size())), want) << (big ? "big" : "little");
    EXPECT_TRUE(c.diags.empty());
  }
}

TEST(Writeobjdirect, GloblKindsAndOrder) {
  struct Case {
    const char* name;
    int64_t flags;
    int64_t kind, symflags;
  };
  // Read-only wins over no-pointers for the symbol kind, and only DUPOK sets the symbol's flags.
  const Case cases[] = {
      {"plain", 0, SBSS, 0},      {"rodata", FLAG_RODATA, SRODATA, 0},
      {"noptr", FLAG_NOPTR, SNOPTRBSS, 0}, {"both", FLAG_RODATA | FLAG_NOPTR, SRODATA, 0},
      {"dupok", FLAG_DUPOK, SBSS, 1},
  };
  Ctx c;
  // Data declared before, between and after the functions: functions first.
  c.emit3(GLOBL, Mem(c.sym(cases[0].name)), Const(cases[0].flags), Const(4));
  c.emit3(TEXT, Mem(c.sym("f")), Const(0), Frame(0));
  c.emit(AMOVW, Reg(REG_W0), Reg(REG_W0 + 1));
  for (size_t i = 1; i < std::size(cases); i++)
    c.emit3(GLOBL, Mem(c.sym(cases[i].name)), Const(cases[i].flags), Const(4));
  c.emit(TEXT, Mem(c.sym("g")), Frame(0));  // no third operand: no flags
  c.emit(AADDW, Reg(REG_W0), Reg(REG_W0 + 1));

  DecodedObj o = BodyReader(writeBody(c.get())).read();
  ASSERT_EQ(o.syms.size(), 2 + std::size(cases));
  // Functions come first, in source order, although data was declared before, between and after
  // them.
  EXPECT_EQ(o.syms[0].name, "f");
  EXPECT_EQ(o.syms[1].name, "g");
  EXPECT_EQ(o.syms[1].flags, 0);
  EXPECT_EQ(o.syms[1].nosplit, 0);
  for (size_t i = 0; i < std::size(cases); i++) {
    const DecodedSym& s = o.syms[2 + i];
    EXPECT_EQ(s.name, cases[i].name);
    EXPECT_EQ(s.kind, cases[i].kind) << s.name;
    EXPECT_EQ(s.flags, cases[i].symflags) << s.name;
    EXPECT_EQ(s.size, 4);
  }
}

// A function laid out by the test architecture as the pc-table example:
// TEXT, FUNCDATA, frame allocation, an instruction, PCDATA, a call from an
// included file, the frame release from it, RET.
struct Example {
  Ctx c;
  LSym* f;
  LSym* S;

  Example() {
    c->LineHist.Dir = "/src";
    c->LineHist.Push(1, "a.s");
    c->LineHist.Push(13, "b.h");  // a.s:12 includes b.h; b.h:3 is line 15
    c->LineHist.Pop(16);          // back in a.s at line 13
    f = c.sym("f");
    S = c.sym("S");
    // The last two arguments of emit and emit3 are the Pc and the global line, as the listing
    // tests show.
    c.emit3(TEXT, Mem(f), Const(FLAG_NOSPLIT), Frame(32, 8), 0, 10);
    c.emit(FUNCDATA, Const(0), Mem(S), 1, 10);
    c.emit(AADDW, Const(-32), Reg(REG_W0 + 1), 2, 10)->Spadj = 32;
    c.emit(AMOVW, Reg(REG_W0), Reg(REG_W0 + 3), 3, 11);
    c.emit(PCDATA, Const(0), Const(1), 4, 12);
    Addr call;
    call.Type = TYPE_TARGET;
    call.Sym = c.sym("g");
    c.emit(CALL, {}, call, 5, 15);
    c.emit(AADDW, Const(32), Reg(REG_W0 + 1), 6, 15)->Spadj = -32;
    c.emit(RET, {}, {}, 7, 16);
  }
};

TEST(Writeobjdirect, PcTablesOfExampleRoundTrip) {
  Example e;
  std::string body = writeBody(e.c.get());
  // The streamed message is evaluated only on failure, so diags[0] is read only when a diagnostic
  // exists.
  EXPECT_TRUE(e.c.diags.empty()) << e.c.diags[0];

  const Pcln* pc = e.f->Pcln;
  ASSERT_NE(pc, nullptr);
  EXPECT_EQ(pc->Pcsp.P, (Bytes{0x02, 0x01, 0x40, 0x03, 0x3f, 0x01, 0x00}));
  EXPECT_EQ(pc->Pcfile.P, (Bytes{0x02, 0x02, 0x02, 0x02, 0x01, 0x01, 0x00}));
  EXPECT_EQ(pc->Pcline.P, (Bytes{0x16, 0x01, 0x02, 0x01, 0x0f, 0x02, 0x14, 0x01, 0x00}));
  ASSERT_EQ(pc->Pcdata.size(), 1u);
  EXPECT_EQ(pc->Pcdata[0].P, (Bytes{0x00, 0x02, 0x04, 0x03, 0x00}));
  ASSERT_EQ(pc->File.size(), 2u);
  EXPECT_EQ(pc->File[0]->Name, "/src/a.s");
  EXPECT_EQ(pc->File[1]->Name, "/src/b.h");

  DecodedObj o = BodyReader(body).read();
  ASSERT_EQ(o.syms.size(), 1u);
  const DecodedSym& s = o.syms[0];
  EXPECT_EQ(s.kind, STEXT);
  EXPECT_EQ(s.name, "f");
  // Five 4-byte instructions take 20 bytes: both ADDWs, MOVW, CALL and RET. TEXT, FUNCDATA and
  // PCDATA add no bytes.
  EXPECT_EQ(s.size, 20);
  EXPECT_EQ(s.data, e.f->P);
  EXPECT_EQ(s.nosplit, 1);
  EXPECT_EQ(s.pcsp, pc->Pcsp.P);
  EXPECT_EQ(s.pcfile, pc->Pcfile.P);
  EXPECT_EQ(s.pcline, pc->Pcline.P);
  ASSERT_EQ(s.pcdata.size(), 1u);
  EXPECT_EQ(s.pcdata[0], pc->Pcdata[0].P);
  EXPECT_EQ(s.funcdata, (std::vector<DecodedRef>{{"S", 0}}));
  EXPECT_EQ(s.funcdataoff, (std::vector<int64_t>{0}));
  // File names are joined with the line history's Dir and referenced at version 1, while
  // funcdata's S is at version 0.
  EXPECT_EQ(s.files, (std::vector<DecodedRef>{{"/src/a.s", 1}, {"/src/b.h", 1}}));
}

TEST(Writeobjdirect, CollectionRules) {
  Ctx c;
  LSym* f = c.sym("\"\".f");
  LSym* d = c.sym("d");
  // Nothing is collected before the first TEXT, and the TYPE after it is not recorded as a local
  // of f.
  c.emit(AMOVW, Reg(REG_W0), Reg(REG_W0 + 1));  // before any TEXT: dropped
  c.emit(TYPE, Mem(c.sym("early"), 0, NAME_LOCAL));
  c.emit3(GLOBL, Mem(d), Const(0), Const(8));
  c.emit3(TEXT, Mem(f), Const(FLAG_DUPOK), Frame(0));
  c.emit(TYPE, Mem(c.sym("a"), -8, NAME_LOCAL));
  c.emit(AMOVW, Reg(REG_W0), Reg(REG_W0 + 1), 0, 1);
  // DATA and GLOBL inside a function body still fill data symbols, and they add nothing to the
  // function's size.
  c.emit3(DATA, Mem(d), Const(4), Const(7));  // data inside a function
  c.emit(TYPE, Mem(c.sym("b"), 8, NAME_ARGUMENT));
  c.emit(FUNCDATA, Const(1), Mem(c.sym("zu_args_stackmap")));
  c.emit(END);
  // END does not close the function: this ADDW is still counted in f's 8 bytes.
  c.emit(AADDW, Reg(REG_W0), Reg(REG_W0 + 1), 0, 2);
  c.emit(TEXT, Mem(nullptr), Frame(0));  // no symbol: reported, body dropped
  c.emit(AMOVW, Reg(REG_W0), Reg(REG_W0 + 1));
  c.emit3(DATA, Mem(nullptr), Const(4), Const(7));
  c.emit3(GLOBL, Mem(nullptr), Const(0), Const(8));

  DecodedObj o = BodyReader(writeBody(c.get())).read();
  ASSERT_EQ(o.syms.size(), 2u);
  const DecodedSym& s = o.syms[0];
  EXPECT_EQ(s.name, "\"\".f");
  EXPECT_EQ(s.flags, 1);
  // Two words: the MOVW and the ADDW; GLOBL, DATA, TYPE and END are not kept.
  EXPECT_EQ(s.size, 8);
  // The autos come out in reverse of their declaration order. Local gives kind 1 and argument
  // gives kind 2, each with its offset.
  ASSERT_EQ(s.autos.size(), 2u);
  EXPECT_EQ(s.autos[0].sym.name, "b");
  EXPECT_EQ(s.autos[0].kind, 2);
  EXPECT_EQ(s.autos[0].off, 8);
  EXPECT_EQ(s.autos[1].sym.name, "a");
  EXPECT_EQ(s.autos[1].kind, 1);
  EXPECT_EQ(s.autos[1].off, -8);
  // The placeholder function gets an argument map at index 0; the index-1
  // reference to the generic map is redirected to its own.
  const DecodedRef argmap{"\"\".f.args_stackmap", 0};
  EXPECT_EQ(s.funcdata, (std::vector<DecodedRef>{argmap, argmap}));
  // The inserted map comes directly after f's TEXT.
  EXPECT_EQ(f->Text->Link->As, FUNCDATA);

  EXPECT_EQ(o.syms[1].name, "d");
  EXPECT_EQ(o.syms[1].data, (Bytes{0, 0, 0, 7}));
  EXPECT_EQ(c.diags, (std::vector<std::string>{
                         "FUNCDATA use of zu_args_stackmap(SB) without FUNCDATA_ArgsPointerMaps",
                         "missing symbol in 00000 (<unknown line number>)\tTEXT\t(SB), $0",
                         "missing symbol in 00000 (<unknown line number>)\tDATA\t(SB), 4, $7",
                         "missing symbol in 00000 (<unknown line number>)\tGLOBL\t(SB), 0, $8",
                     }));
}

TEST(Writeobjdirect, ExistingArgumentMapKept) {
  Ctx c;
  LSym* f = c.sym("\"\".f");
  c.emit(TEXT, Mem(f), Frame(0));
  c.emit(AMOVW, Reg(REG_W0), Reg(REG_W0 + 1));
  c.emit(FUNCDATA, Const(0), Mem(c.sym("mine")));
  c.emit(TEXT, Mem(c.sym("g")), Frame(0));
  writeBody(c.get());
  // An index-0 FUNCDATA written in the source is kept as is, and g, which has no such quoted name,
  // gets no map inserted.
  EXPECT_EQ(f->Pcln->Funcdata, (std::vector<LSym*>{c.sym("mine")}));
  EXPECT_TRUE(c.sym("g")->Pcln->Funcdata.empty());
}

TEST(Writeobjdirect, HooksRunInOrderPerFunction) {
  // Static so that the capture-less lambdas stored as hooks can reach the event list.
  static std::vector<std::string>* log;
  std::vector<std::string> events;
  log = &events;
  LinkArch arch = testArch;
  arch.Progedit = [](Link* ctxt, Prog* p) { log->push_back("edit " + ctxt->Cursym->Name + " " + Aconv(p->As)); };
  arch.Follow = [](Link*, LSym* s) { log->push_back("follow " + s->Name); };
  arch.Preprocess = [](Link*, LSym* s) { log->push_back("preprocess " + s->Name); };
  arch.Assemble = [](Link* ctxt, LSym* s) {
    log->push_back("assemble " + s->Name + (s->Pcln ? " with tables" : ""));
    testAssemble(ctxt, s);
  };
  Ctx c(&arch);
  c.emit(TEXT, Mem(c.sym("f")), Frame(0));
  c.emit(RET);
  c.emit(TEXT, Mem(c.sym("g")), Frame(0));
  writeBody(c.get());
  // Progedit sees every instruction of a function, TEXT included, before Follow, Preprocess and
  // Assemble run for it, and one function is finished before the next begins. Pcln is not yet set
  // when Assemble is called.
  EXPECT_EQ(events, (std::vector<std::string>{"edit f TEXT", "edit f RET", "follow f", "preprocess f", "assemble f",
                                              "edit g TEXT", "follow g", "preprocess g", "assemble g"}));
  EXPECT_NE(c.sym("f")->Pcln, nullptr);
}

TEST(Writesym, Listing) {
  Ctx c;
  c->LineHist.Push(1, "x.s");
  std::string list;
  Biobuf bso(&list);
  c->Bso = &bso;
  c->Debugasm = 1;

  LSym* f = c.sym("f");
  c.emit3(TEXT, Mem(f), Const(FLAG_DUPOK | FLAG_NOSPLIT), Frame(16), 0, 3);
  c.emit(AMOVW, Const(1), Reg(REG_W0 + 3), 1, 4);
  LSym* x = c.sym("x", 1);
  c.emit3(GLOBL, Mem(x, 0, NAME_FILELOCAL), Const(0), Const(20));
  c.emit3(DATA, Mem(x, 0, NAME_FILELOCAL), Const(8), Const(0x68656c6c6f2c2077));
  Addr str;
  str.Type = TYPE_STRING;
  str.Val = c->SaveString("orld\n\x01\x7f~ !");
  c.emit3(DATA, Mem(x, 8, NAME_FILELOCAL), Const(11), str);
  Addr addr = Mem(f, -8);
  addr.Type = TYPE_ADDR;
  c.emit3(DATA, Mem(x, 19, NAME_FILELOCAL), Const(1), addr);
  writeBody(c.get());
  // ARGSIZE_UNKNOWN prints sign-extended, as 0xffffffff80000000.
  f->Args = ARGSIZE_UNKNOWN;
  f->Locals = 16;
  f->Leaf = 1;
  std::string rec;
  Biobuf out(&rec);
  // The listing goes to Bso, not to out; the second call shows the changed sizes and the "leaf"
  // mark.
  writesym(c.get(), &out, f);  // listed again with the sizes a back end sets
  bso.Flush();

  // Thirty-six spaces: three columns for each of the 12 bytes missing from a 4-byte line.
  const std::string pad12(36, ' ');
  const std::string code = "\t0x0000 70 00 00 04" + pad12 + "  p...\n";
  const std::string insts =
      "\t0x0000 00000 (x.s:3)\tTEXT\tf(SB), 6, $16\n"
      "\t0x0000 00000 (x.s:4)\tMOVW\t$1, W3\n";
  const std::string fn0 = "f t=1 dupok nosplit size=4 value=0 args=0x0 locals=0x0\n" + insts + code;
  // Data is dumped 16 bytes to a line, with bytes that are not printable shown as '.' in the text
  // column. On this architecture the relocation addend prints as 64-bit hex after the symbol.
  const std::string data = "x v=1 t=22 size=20 value=0\n"
                           "\t0x0000 68 65 6c 6c 6f 2c 20 77 6f 72 6c 64 0a 01 7f 7e  hello, world...~\n"
                           "\t0x0010 20 21 00 00" + pad12 + "   !..\n"
                           "\trel 19+1 t=1 f+fffffffffffffff8\n";
  const std::string fn1 =
      "f t=1 dupok nosplit size=4 value=0 args=0xffffffff80000000 locals=0x10 leaf\n" + insts + code;
  EXPECT_EQ(list, fn0 + data + fn1);
}

TEST(Writesym, RelocationAddendDecimalOnOtherArchitectures) {
  LinkArch arch = testArch;
  // With character '6' the addend prints as signed decimal, and the empty target symbol leaves
  // "+-8".
  arch.Thechar = '6';
  Ctx c(&arch);
  std::string list;
  Biobuf bso(&list);
  c->Bso = &bso;
  c->Debugasm = 1;
  LSym* s = c.sym("s");
  Reloc& r = s->AddReloc();
  r.Off = 4;
  r.Siz = 8;
  r.Type = RELOC_ADDRESS;
  r.Add = -8;
  std::string body;
  Biobuf b(&body);
  writesym(c.get(), &b, s);
  bso.Flush();
  EXPECT_EQ(list, "s size=0 value=0\n\trel 4+8 t=1 +-8\n");
}

// Runs build and the writer in a child whose Diag prints on standard error;
// the fatal line's date prefix is checked and cut off.
struct Fatal {
  std::string out, err;
  int status;
};
Fatal runFatal(void (*build)(Ctx&)) {
  testutil::ChildResult r = testutil::runChild([build] {
    Ctx c;
    // Diagnostics go to stderr, so they land in err ahead of the fatal line.
    c->Diag = [](std::string_view f, base::ArgList a) { base::WriteStderr(base::Vsprintf(f, a) + "\n"); };
    build(c);
    writeBody(c.get());
  });
  // The search starts two characters before the end to skip the trailing newline, which finds the
  // start of the last line, the only one with a date prefix.
  size_t nl = r.err.rfind('\n', r.err.size() >= 2 ? r.err.size() - 2 : 0);
  size_t last = nl == std::string::npos ? 0 : nl + 1;
  EXPECT_TRUE(testutil::hasDatePrefix(r.err.substr(last))) << r.err;
  // Removes just that prefix and keeps the earlier diagnostic lines.
  std::string err = r.err.substr(0, last) + (r.err.size() >= last + 20 ? r.err.substr(last + 20) : "");
  return {r.out, err, r.status};
}

TEST(WriteobjdirectFatal, ExactTexts) {
  struct Case {
    const char* name;
    void (*build)(Ctx&);
    const char* out;
    const char* err;
  };
  // Reusing a symbol fails whether it was defined by GLOBL or by TEXT; only the duplicate GLOBL
  // also prints the repeated instruction on stdout. Overflows in spadj or PCDATA are followed by
  // "bad code".
  const Case cases[] = {
      {"two GLOBL",
       [](Ctx& c) {
         c.emit3(GLOBL, Mem(c.sym("x")), Const(0), Const(8));
         c.emit3(GLOBL, Mem(c.sym("x")), Const(0), Const(8));
       },
       "duplicate 00000 (<unknown line number>)\tGLOBL\tx(SB), 0, $8\n", "symbol x listed multiple times\n"},
      {"GLOBL of a function",
       [](Ctx& c) {
         c.emit(TEXT, Mem(c.sym("f")), Frame(0));
         c.emit3(GLOBL, Mem(c.sym("f")), Const(0), Const(8));
       },
       "", "symbol f listed multiple times\n"},
      {"TEXT of data",
       [](Ctx& c) {
         c.emit3(GLOBL, Mem(c.sym("f")), Const(0), Const(8));
         c.emit(TEXT, Mem(c.sym("f")), Frame(0));
       },
       "", "symbol f listed multiple times\n"},
      {"two TEXT",
       [](Ctx& c) {
         c.emit(TEXT, Mem(c.sym("f")), Frame(0));
         c.emit(TEXT, Mem(c.sym("f")), Frame(0));
       },
       "", "duplicate TEXT for f\n"},
      {"bad local variable class",
       [](Ctx& c) {
         c.emit(TEXT, Mem(c.sym("f")), Frame(0));
         c.emit(TYPE, Mem(c.sym("v"), 0, NAME_GLOBAL));
       },
       "", "f: invalid local variable type 1\n"},
      {"spadj overflow",
       [](Ctx& c) {
         c.emit(TEXT, Mem(c.sym("f")), Frame(0));
         c.emit(AADDW, Const(1), Reg(REG_W0 + 1))->Spadj = 1100000000;
         c.emit(AADDW, Const(1), Reg(REG_W0 + 1))->Spadj = 1;
       },
       "", "overflow in spadj: 1100000000 + 1 = 1100000001\nbad code\n"},
      {"spadj underflow",
       [](Ctx& c) {
         c.emit(TEXT, Mem(c.sym("f")), Frame(0));
         c.emit(AADDW, Const(1), Reg(REG_W0 + 1))->Spadj = -10001;
       },
       "", "overflow in spadj: 0 + -10001 = -10001\nbad code\n"},
      {"PCDATA overflow",
       [](Ctx& c) {
         c.emit(TEXT, Mem(c.sym("f")), Frame(0));
         c.emit(PCDATA, Const(0), Const(2147483648));
         c.emit(RET);
       },
       "", "overflow in PCDATA instruction: 00000 (<unknown line number>)\tPCDATA\t$0, $2147483648\nbad code\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Fatal f = runFatal(k.build);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.out, k.out);
    EXPECT_EQ(f.err, k.err);
  }
}

TEST(WriteobjdirectFatal, StackAdjustmentLimitsAccepted) {
  // The bounds themselves, -10000 and 1100000000, pass with no diagnostic; one past either is
  // fatal.
  for (int32_t adj : {-10000, 1100000000}) {
    Ctx c;
    c.emit(TEXT, Mem(c.sym("f")), Frame(0));
    c.emit(AADDW, Const(1), Reg(REG_W0 + 1))->Spadj = adj;
    c.emit(RET);
    writeBody(c.get());
    EXPECT_TRUE(c.diags.empty());
  }
}

}  // namespace
}  // namespace objtest
