// The grammar's actions and the emitter: what each statement form becomes
// as instruction records (parsed in-process, in a child, as the driver runs
// the two passes), and the reports of bad statements from the whole program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "asm/asm.h"
#include "base/fmt.h"
#include "base/io.h"
#include "obj/list.h"
#include "obj/ppc64/aout.h"
#include "obj/util.h"
#include "obj/zu.h"
#include "scrivet/a.h"
#include "scrivet/lex.h"
#include "testutil/child.h"
#include "testutil/files.h"

namespace {

namespace fs = std::filesystem;

using testutil::TempDir;

// ---- Records ----------------------------------------------------------------

std::string reg(int r) {
  // Zero means no register and prints as a dash. Values below REG_R0, such as the 4 of BC 4 or the
  // 3 that MTFSB0 keeps in Reg, print as plain numbers.
  if (r == 0) return "-";
  return r >= ppc64::REG_R0 ? obj::Rconv(r) : std::to_string(r);
}

// An operand with the fields that are set: reg:R1, con:7, mem{r=R1 s=R2 o=8},
// mem{n=1 sym=x o=8}, addr{...}, tgt:3, frame:16/8, flt:1.5, str:"ab". With
// a pc, a target is shown relative to it: tgt:.+2.
std::string addr(const obj::Addr& a, const int64_t* pc = nullptr) {
  // With a pc, a target shows its distance from it: Offset 5 at pc 3 prints as tgt:.+2.
  if (a.Type == obj::TYPE_TARGET && pc) return base::Sprintf("tgt:.%+d", a.Offset - *pc);
  switch (a.Type) {
    case obj::TYPE_EMPTY: return "_";
    case obj::TYPE_REGISTER: return "reg:" + reg(a.Reg);
    case obj::TYPE_CONST: return base::Sprintf("con:%d", a.Offset);
    case obj::TYPE_TARGET: return base::Sprintf("tgt:%d", a.Offset);
    case obj::TYPE_FLOAT: return base::Sprintf("flt:%v", *a.floatVal());
    case obj::TYPE_STRING: return "str:" + base::Quote(*a.stringVal());
    case obj::TYPE_FRAMESIZE: {
      int32_t args = *a.argsize();
      // An unknown argument size prints as ?, so TEXT k(SB), 7, $-8 records frame:-8/?.
      return base::Sprintf("frame:%d/%s", a.Offset, args == obj::ARGSIZE_UNKNOWN ? "?" : std::to_string(args));
    }
  }
  // Memory, address and any type the switch does not name fall through to a list of only the
  // fields that are set: Reg R1 with Offset 8 gives mem{r=R1 o=8}.
  std::string s = a.Type == obj::TYPE_MEMORY ? "mem{" : a.Type == obj::TYPE_ADDR ? "addr{" : base::Sprintf("T%d{", a.Type);
  std::vector<std::string> f;
  if (a.Reg) f.push_back("r=" + reg(a.Reg));
  if (a.Scale) f.push_back("s=" + reg(a.Scale));
  if (a.Name) f.push_back(base::Sprintf("n=%d", a.Name));
  // A nonzero symbol version is shown, so a static x<> prints as x<1>.
  if (a.Sym) f.push_back("sym=" + a.Sym->Name + (a.Sym->Version ? base::Sprintf("<%d>", a.Sym->Version) : ""));
  if (a.Offset) f.push_back(base::Sprintf("o=%d", a.Offset));
  // Fields are joined by single spaces in the fixed order r, s, n, sym, o.
  for (size_t i = 0; i < f.size(); i++) s += (i ? " " : "") + f[i];
  return s + "}";
}

// One record: "AS from | reg | from3 | to", from3 "none" when absent.
std::string record(const obj::Prog* p, bool relative = false) {
  // Only To is ever shown relative, and only when asked, as its distance from this record's own
  // Pc.
  return base::Sprintf("%s %s | %s | %s | %s", obj::Aconv(p->As), addr(p->From), reg(p->Reg),
                       p->From3 ? addr(*p->From3) : "none", addr(p->To, relative ? &p->Pc : nullptr));
}

// In a child: the start-up of the program, then both passes over src as the
// driver runs them. Prints every record of the instruction list, one a line,
// "pc line mark " in front when positions is set. Exit status 3 when errors
// were reported.
testutil::ChildResult parse(const std::string& src, bool positions = false, bool relative = false) {
  TempDir d;
  d.write("a.s", src);
  // A child keeps the assembler's globals, such as Pass, nerrors and Ctxt, from carrying over into
  // the next test, and _exit ends it with the status the caller reads.
  return testutil::runChild([&] {
    // a.s and the include path "." resolve against the temp directory; status 127 means the chdir
    // failed.
    if (chdir(d.path().c_str()) != 0) _exit(127);
    // Start-up order: the object and assembler tables, then the ppc64 tables and the hooks, then
    // the context, and only then cinit and the include path.
    obj::init();
    asm_::init();
    ppc64::init();
    scrivet::installHooks();
    asm_::Ctxt = obj::Linknew(&ppc64::Linkppc64);
    asm_::Ctxt->Diag = [](std::string_view f, base::ArgList a) { asm_::Yyerror(f, a); };
    asm_::cinit();
    asm_::setinclude(".");
    // Pass 2 runs only when pass 1 reported no errors, and each pass calls pinit, Yyparse and
    // Cclean in that order on the same file.
    for (asm_::Pass = 1; asm_::Pass <= 2 && asm_::nerrors == 0; asm_::Pass++) {
      asm_::pinit("a.s");
      asm_::Yyparse();
      asm_::Cclean();
    }
    std::string out;
    // Every plist is walked, so records from all of them print in list order.
    for (obj::Plist* pl = asm_::Ctxt->Plist; pl; pl = pl->Link)
      for (obj::Prog* p = pl->Firstpc; p; p = p->Link) {
        // Pc, Lineno and Mark come before the record, with Mark in hex so the no-scheduling bit
        // reads as 0x200.
        if (positions) out += base::Sprintf("%d %d %#x ", p->Pc, p->Lineno, p->Mark);
        out += record(p, relative) + "\n";
      }
    base::WriteStdout(out);
    _exit(asm_::nerrors ? 3 : 0);
  });
}

// Splits on newlines; a final newline adds no empty entry.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// A statement and the record it must produce.
struct Form {
  const char* src;
  const char* rec;
};

// Each statement is one line of a function; its record follows TEXT's.
TEST(Actions, InstructionForms) {
  // Rows worth noting: an indexed operand such as (R3+R6) also puts its index register in the
  // middle slot, and NEG R3 uses its one register as both operands. BC 4 keeps 4 in the middle
  // slot, while BC 12, 2 records con:12 and R2. Rotate masks number bits from the top and wrap: 8,
  // 15 gives 0xff0000, 31, 0 gives 0x80000001, and a start of 4294967296+3 acts as 3, giving
  // 0x10000000.
  const Form forms[] = {
      // Moves, loads and stores.
      {"MOVW R1, R2", "MOVW reg:R1 | - | none | reg:R2"},
      {"MOVD 8(R1), R3", "MOVD mem{r=R1 o=8} | - | none | reg:R3"},
      {"MOVD -8(R1), R3", "MOVD mem{r=R1 o=-8} | - | none | reg:R3"},
      {"MOVD (R3+R6), R7", "MOVD mem{r=R3 s=R6} | R6 | none | reg:R7"},
      {"MOVW R1, (R2+R3)", "MOVW reg:R1 | R3 | none | mem{r=R2 s=R3}"},
      {"MOVB x+8(SB), R1", "MOVB mem{n=1 sym=x o=8} | - | none | reg:R1"},
      {"MOVH R1, x<>-4(SB)", "MOVH reg:R1 | - | none | mem{n=2 sym=x<1> o=-4}"},
      {"MOVD a+8(FP), R1", "MOVD mem{n=4 sym=a o=8} | - | none | reg:R1"},
      {"MOVD R1, 16(SP)", "MOVD reg:R1 | - | none | mem{n=3 o=16}"},
      {"MOVBZ (R4), R5", "MOVBZ mem{r=R4} | - | none | reg:R5"},
      {"MOVD $-1, R3", "MOVD con:-1 | - | none | reg:R3"},
      {"MOVD $x(SB), R3", "MOVD addr{n=1 sym=x} | - | none | reg:R3"},
      {"MOVD $8(R1), R3", "MOVD addr{r=R1 o=8} | - | none | reg:R3"},
      {"MOVW $\"ab\", R3", "MOVW str:\"ab\" | - | none | reg:R3"},
      {"MOVD R(31), R(0)", "MOVD reg:R31 | - | none | reg:R0"},
      {"MOVD g, R3", "MOVD reg:g | - | none | reg:R3"},
      {"MOVMW 8(R1), R20", "MOVMW mem{r=R1 o=8} | - | none | reg:R20"},
      {"MOVMW R20, 8(R1)", "MOVMW reg:R20 | - | none | mem{r=R1 o=8}"},
      // Floating point.
      {"FMOVD $1.5, F1", "FMOVD flt:1.5 | - | none | reg:F1"},
      {"FMOVS $-0.25, F(3)", "FMOVS flt:-0.25 | - | none | reg:F3"},
      {"FMOVD F1, 8(R1)", "FMOVD reg:F1 | - | none | mem{r=R1 o=8}"},
      {"FMOVD (R1+R2), F1", "FMOVD mem{r=R1 s=R2} | R2 | none | reg:F1"},
      {"FNEG F1, F2", "FNEG reg:F1 | - | none | reg:F2"},
      {"FADD F1, F2", "FADD reg:F1 | - | none | reg:F2"},
      {"FSUB F1, F2, F3", "FSUB reg:F1 | F2 | none | reg:F3"},
      {"FMADD F1, F2, F3, F4", "FMADD reg:F1 | F2 | reg:F3 | reg:F4"},
      {"FCMPU F1, F2", "FCMPU reg:F1 | - | none | reg:F2"},
      {"FCMPU F1, F2, CR3", "FCMPU reg:F1 | CR3 | none | reg:F2"},
      // Status and special registers.
      {"MOVW FPSCR, F1", "MOVW reg:FPSCR | - | none | reg:F1"},
      {"MOVW F1, FPSCR", "MOVW reg:F1 | - | none | reg:FPSCR"},
      {"MOVW F1, $255, FPSCR", "MOVW reg:F1 | - | con:255 | reg:FPSCR"},
      {"MOVW FPSCR, CR1", "MOVW reg:FPSCR | - | none | reg:CR1"},
      {"MTFSB0 $1, 3", "MTFSB0 con:1 | 3 | none | _"},
      {"MOVW R1, $0xff, CR", "MOVW reg:R1 | - | con:255 | reg:CR"},
      {"MOVW R1, CR2", "MOVW reg:R1 | - | none | reg:CR2"},
      {"MOVW R1, CR", "MOVW reg:R1 | - | none | reg:CR"},
      {"MOVFL CR1, CR(2)", "MOVFL reg:CR1 | - | none | reg:CR2"},
      {"MOVW SPR(1), CR1", "MOVW reg:XER | - | none | reg:CR1"},
      {"MOVW CR, R1", "MOVW reg:CR | - | none | reg:R1"},
      {"MOVD XER, R1", "MOVD reg:XER | - | none | reg:R1"},
      {"MOVD MSR, R1", "MOVD reg:MSR | - | none | reg:R1"},
      {"MOVD LR, R1", "MOVD reg:LR | - | none | reg:R1"},
      {"MOVD R1, CTR", "MOVD reg:R1 | - | none | reg:CTR"},
      {"MOVW CR1, SPR(9)", "MOVW reg:CR1 | - | none | reg:CTR"},
      {"MOVD R1, SPR(1023)", "MOVD reg:R1 | - | none | reg:SPR(1023)"},
      {"MOVD DCR(5), R1", "MOVD reg:DCR(5) | - | none | reg:R1"},
      // Arithmetic, logic and shifts.
      {"ADD R1, R2, R3", "ADD reg:R1 | R2 | none | reg:R3"},
      {"ADD $4, R1, R2", "ADD con:4 | R1 | none | reg:R2"},
      {"ADD R1, $4, R2", "ADD reg:R1 | - | con:4 | reg:R2"},
      {"ADD R1, R2", "ADD reg:R1 | - | none | reg:R2"},
      {"ADD $4, R2", "ADD con:4 | - | none | reg:R2"},
      {"ANDN R1, R2, R3", "ANDN reg:R1 | R2 | none | reg:R3"},
      {"NOR R1, R2", "NOR reg:R1 | - | none | reg:R2"},
      {"SLD R1, R2, R3", "SLD reg:R1 | R2 | none | reg:R3"},
      {"SRAW $3, R2, R3", "SRAW con:3 | R2 | none | reg:R3"},
      {"SRD R1, R2", "SRD reg:R1 | - | none | reg:R2"},
      {"SLW $3, R2", "SLW con:3 | - | none | reg:R2"},
      {"NEG R1, R2", "NEG reg:R1 | - | none | reg:R2"},
      {"NEG R3", "NEG reg:R3 | - | none | reg:R3"},
      {"CMP R1, R2", "CMP reg:R1 | - | none | reg:R2"},
      {"CMPU R1, $4", "CMPU reg:R1 | - | none | con:4"},
      {"CMP R1, R2, CR3", "CMP reg:R1 | CR3 | none | reg:R2"},
      {"CMPW R1, $4, CR2", "CMPW reg:R1 | CR2 | none | con:4"},
      {"CRAND 1, 2", "CRAND reg:1 | 2 | none | reg:2"},
      {"CRXOR 1, 2, 3", "CRXOR reg:1 | 2 | none | reg:3"},
      // Rotates with masks.
      {"RLWNM $3, R1, $0xff, R2", "RLWNM con:3 | R1 | con:255 | reg:R2"},
      {"RLWMI $3, R1, 8, 15, R2", "RLWMI con:3 | R1 | con:16711680 | reg:R2"},
      {"RLWNM R3, R1, 31, 0, R2", "RLWNM reg:R3 | R1 | con:2147483649 | reg:R2"},
      {"RLWNM R3, R1, 30, 1, R2", "RLWNM reg:R3 | R1 | con:3221225475 | reg:R2"},
      {"RLWNM R3, R1, 0, 31, R2", "RLWNM reg:R3 | R1 | con:4294967295 | reg:R2"},
      {"RLWNM R3, R1, (4294967296+3), 3, R2", "RLWNM reg:R3 | R1 | con:268435456 | reg:R2"},
      {"RLDCL R3, R1, $63, R2", "RLDCL reg:R3 | R1 | con:63 | reg:R2"},
      // Reservations, indexed forms and cache operations.
      {"LDAR (R1), R2", "LDAR mem{r=R1} | - | none | reg:R2"},
      {"LSW (R1), $8, R2", "LSW mem{r=R1} | - | con:8 | reg:R2"},
      {"STDCCC R1, (R2+R3)", "STDCCC reg:R1 | R3 | none | mem{r=R2 s=R3}"},
      {"STSW R1, $8, (R2)", "STSW reg:R1 | - | con:8 | mem{r=R2}"},
      {"MOVWBR (R1+R2), R3", "MOVWBR mem{r=R1 s=R2} | R2 | none | reg:R3"},
      {"MOVHBR R3, (R1)", "MOVHBR reg:R3 | - | none | mem{r=R1}"},
      {"DCBF (R1+R2)", "DCBF mem{r=R1 s=R2} | R2 | none | _"},
      // Branches.
      {"BR 2(PC)", "JMP _ | - | none | tgt:.+2"},
      {"BR -1(PC)", "JMP _ | - | none | tgt:.-1"},
      {"BR x(SB)", "JMP _ | - | none | mem{n=1 sym=x}"},
      {"BR (CTR)", "JMP _ | - | none | reg:CTR"},
      {"BL ,(LR)", "CALL _ | - | none | reg:LR"},
      {"BL ,x(SB)", "CALL _ | - | none | mem{n=1 sym=x}"},
      {"BR ,1(PC)", "JMP _ | - | none | tgt:.+1"},
      {"BEQ CR1, 2(PC)", "BEQ reg:CR1 | - | none | tgt:.+2"},
      {"BNE CR2, 8(R3)", "BNE reg:CR2 | - | none | mem{r=R3 o=8}"},
      {"BLT CR0, (LR)", "BLT reg:CR0 | - | none | reg:LR"},
      {"BC 4, 1(PC)", "BC _ | 4 | none | tgt:.+1"},
      {"BC 4, x(SB)", "BC _ | 4 | none | mem{n=1 sym=x}"},
      {"BC 4, (CTR)", "BC _ | 4 | none | reg:CTR"},
      {"BC 12, 2, 1(PC)", "BC con:12 | R2 | none | tgt:.+1"},
      {"BC 12, 2, x(SB)", "BC con:12 | R2 | none | mem{n=1 sym=x}"},
      {"BCL 20, 31, (LR)", "BCL con:20 | R31 | none | reg:LR"},
      // One or no operand.
      {"NOP", "NOP _ | - | none | _"},
      {"NOP ,", "NOP _ | - | none | _"},
      {"NOP R3", "NOP reg:R3 | - | none | _"},
      {"NOP F1,", "NOP reg:F1 | - | none | _"},
      {"NOP ,R3", "NOP _ | - | none | reg:R3"},
      {"NOP ,F2", "NOP _ | - | none | reg:F2"},
      {"NOP $4", "NOP con:4 | - | none | _"},
      {"SYSCALL", "SYSCALL _ | - | none | _"},
      {"WORD $0x12345678", "WORD con:305419896 | - | none | _"},
      {"WORD $x(SB),", "WORD addr{n=1 sym=x} | - | none | _"},
      {"RET", "RET _ | - | none | _"},
      {"RETURN ,", "RET _ | - | none | _"},
      {"SYNC", "SYNC _ | - | none | _"},
      {"PCDATA $1, $2", "PCDATA con:1 | - | none | con:2"},
      {"FUNCDATA $0, x<>(SB)", "FUNCDATA con:0 | - | none | mem{n=2 sym=x<1>}"},
      {"FUNCDATA $1, 0(SB)", "FUNCDATA con:1 | - | none | mem{n=1}"},
      {"END", "END _ | - | none | _"},
  };
  // Every form follows one TEXT line, so got[0] is TEXT's record and form i is got[i+1]. Relative
  // targets make BR 2(PC) read tgt:.+2 wherever it lands.
  std::string src = "TEXT f(SB), $0\n";
  for (const Form& f : forms) src += std::string(f.src) + "\n";
  testutil::ChildResult r = parse(src, false, true);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<std::string> got = lines(r.out);
  // There are two extra records: TEXT's at the front, and an END the parser adds at the end of
  // input, after the END form's own.
  ASSERT_EQ(got.size(), std::size(forms) + 2) << r.out;
  for (size_t i = 0; i < std::size(forms); i++) EXPECT_EQ(got[i + 1], forms[i].rec) << forms[i].src;
  EXPECT_EQ(got.back(), "END _ | - | none | _");
}

// Constant expressions: precedence from '|' (lowest) up to '*' '/' '%',
// unary operators and parentheses tightest; 64-bit arithmetic that wraps.
TEST(Actions, ConstantExpressions) {
  struct Case {
    const char* expr;
    int64_t value;
  };
  // Each row becomes MOVD $expr, R1 and must record exactly that constant. (1<<2+3) is 32 since +
  // binds tighter than <<, and (1|2^3&4) is 3 as 3&4 is 0, 2^0 is 2 and 1|2 is 3. Division
  // truncates toward zero, so 7/-2 is -3 and 7%-2 is 1. A left shift by 64 or by -1 gives 0, a
  // right shift by 70 keeps the sign, and a count of 4294967296+1 acts as 1.
  const Case cases[] = {
      {"(1+2*3)", 7},
      {"(1-2-3)", -4},
      {"(1<<2+3)", 32},
      {"(1|2^3&4)", 3},
      {"(2*3<<1)", 12},
      {"(-(1+2)*3)", -9},
      {"(6/3*2)", 4},
      {"(7/-2)", -3},
      {"(7%-2)", 1},
      {"(-7%2)", -1},
      {"(~0&0xff)", 0xff},
      {"-~+1", 2},
      {"(1 < < 3)", 8},
      {"(-8>>1)", -4},
      {"(1<<63>>63)", -1},
      {"(1<<64)", 0},
      {"(1<<-1)", 0},
      {"(-1>>70)", -1},
      {"(5>>64)", 0},
      {"(1<<(4294967296+1))", 2},
      {"(0x7fffffffffffffff+1)", INT64_MIN},
      {"((-0x7fffffffffffffff-1)/-1)", INT64_MIN},
      {"((-0x7fffffffffffffff-1)%-1)", 0},
      {"(-(-0x7fffffffffffffff-1))", INT64_MIN},
      {"(0x4000000000000001*4)", 4},
      {"'a'", 97},
      {"x", 4},
      {"(x*x-1)", 15},
  };
  // x = 4 comes first so the last two rows can use it: x*x-1 is 15.
  std::string src = "x = 4\nTEXT f(SB), $0\n";
  for (const Case& c : cases) src += base::Sprintf("MOVD $%s, R1\n", c.expr);
  testutil::ChildResult r = parse(src);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<std::string> got = lines(r.out);
  // One extra line each for TEXT and for the END added at the end of input.
  ASSERT_EQ(got.size(), std::size(cases) + 2) << r.out;
  for (size_t i = 0; i < std::size(cases); i++)
    EXPECT_EQ(got[i + 1], base::Sprintf("MOVD con:%d | - | none | reg:R1", cases[i].value)) << cases[i].expr;
}

// Instruction ordinals, statement lines, the no-scheduling mark and the
// directives' third operands.
TEST(Actions, DirectivesOrdinalsAndMarks) {
  // With positions on, each line starts with Pc, line and mark. Pc counts instructions, and GLOBL
  // and DATA do not advance it, so both share 4 with the JMP after them.
  testutil::ChildResult r = parse(
      "TEXT f(SB), $16-8\n"                  // 1
      "\tMOVD R1, R2; MOVD R2, R3\n"         // 2
      "NOSCHED\n"                            // 3
      "/* a\n comment */ a: b: MOVD R3, R4\n"  // 4, 5
      "GLOBL x(SB), $8\n"                    // 6
      "DATA x+4(SB)/4, $(3*4)\n"             // 7
      "SCHED\n"                              // 8
      "\tBR -1(PC)\n"                        // 9
      "TEXT k(SB), 7, $-8\n"                 // 10
      "GLOBL y(SB), 8, $16\n"                // 11
      "DATA y+0(SB)/8, $y(SB)\n"             // 12
      "DATA y+8(SB)/8, $-2.5\n"              // 13
      "TEXT h<>(SB), $0\n"                   // 14
      "NOSCHED\n",                           // 15
      true);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "0 1 0x0 TEXT mem{n=1 sym=f} | - | _ | frame:16/8\n"
            "1 2 0x0 MOVD reg:R1 | - | none | reg:R2\n"
            "2 2 0x0 MOVD reg:R2 | - | none | reg:R3\n"
            "3 5 0x200 MOVD reg:R3 | - | none | reg:R4\n"
            "4 6 0x200 GLOBL mem{n=1 sym=x} | - | _ | con:8\n"
            "4 7 0x200 DATA mem{n=1 sym=x o=4} | - | con:4 | con:12\n"
            "4 9 0x0 JMP _ | - | none | tgt:3\n"
            "5 10 0x0 TEXT mem{n=1 sym=k} | 7 | con:7 | frame:-8/?\n"
            "6 11 0x0 GLOBL mem{n=1 sym=y} | - | con:8 | con:16\n"
            "6 12 0x0 DATA mem{n=1 sym=y} | - | con:8 | addr{n=1 sym=y}\n"
            "6 13 0x0 DATA mem{n=1 sym=y o=8} | - | con:8 | flt:-2.5\n"
            "6 14 0x0 TEXT mem{n=2 sym=h<1>} | - | _ | frame:0/?\n"
            "7 15 0x200 END _ | - | none | _\n");
}

// Labels take the ordinal of the next counted instruction, are scoped by the
// last TEXT or GLOBL, and resolve forward and backward; assembler variables
// work wherever a constant term does.
TEST(Actions, LabelsAndVariables) {
  testutil::ChildResult r = parse(
      "n = 2\n"
      "TEXT f(SB), $0\n"
      "loop: MOVD R1, R2\n"
      "\tBR loop\n"
      "\tBEQ done+1\n"
      "\tBR n(PC)\n"
      "done:\n"
      "DATA x+0(SB)/8, $n\n"
      "\tRET\n"
      "n = 2\n"
      "TEXT k(SB), $0\n"
      "loop: BR loop\n"
      "GLOBL z(SB), $n\n"
      "in: RET\n",
      true);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "0 2 0x0 TEXT mem{n=1 sym=f} | - | _ | frame:0/?\n"
            "1 3 0x0 MOVD reg:R1 | - | none | reg:R2\n"
            "2 4 0x0 JMP _ | - | none | tgt:1\n"
            "3 5 0x0 BEQ _ | - | none | tgt:6\n"
            "4 6 0x0 JMP _ | - | none | tgt:6\n"
            "5 8 0x0 DATA mem{n=1 sym=x} | - | con:8 | con:2\n"
            "5 9 0x0 RET _ | - | none | _\n"
            "6 11 0x0 TEXT mem{n=1 sym=k} | - | _ | frame:0/?\n"
            "7 12 0x0 JMP _ | - | none | tgt:7\n"
            "8 13 0x0 GLOBL mem{n=1 sym=z} | - | _ | con:2\n"
            "8 14 0x0 RET _ | - | none | _\n"
            "9 14 0x0 END _ | - | none | _\n");
}

// The emitter's check of indexed operands, which no statement form can
// combine: reported in pass 2 only, and the record is built all the same.
TEST(Actions, IndexedOperandWithMiddleRegister) {
  // Calls the emitter directly to combine a middle register with an indexed operand, which the
  // grammar cannot produce.
  testutil::ChildResult r = testutil::runChild([] {
    obj::init();
    asm_::init();
    ppc64::init();
    scrivet::installHooks();
    asm_::Ctxt = obj::Linknew(&ppc64::Linkppc64);
    obj::Addr ind;
    ind.Type = obj::TYPE_MEMORY;
    ind.Reg = ppc64::REG_R1;
    ind.Scale = ppc64::REG_R2;
    obj::Addr r3;
    r3.Type = obj::TYPE_REGISTER;
    r3.Reg = ppc64::REG_R3;
    // PC restarts at 0 in each pass so both passes number the instructions alike.
    for (asm_::Pass = 1; asm_::Pass <= 2; asm_::Pass++) {
      asm_::PC = 0;
      scrivet::outcode(ppc64::MOVD, ind, ppc64::REG_R5, r3);
      scrivet::outcode(ppc64::MOVD, ind, 0, ind);
      scrivet::outcode(ppc64::MOVD, r3, ppc64::REG_R5, ind);
      scrivet::outgcode(ppc64::MOVD, ind, ppc64::REG_R5, scrivet::nullgen, r3);
    }
    std::string out = base::Sprintf("errors %d pc %d\n", asm_::nerrors, asm_::PC);
    for (obj::Prog* p = asm_::Ctxt->Plist->Firstpc; p; p = p->Link) out += record(p) + "\n";
    base::WriteStdout(out);
    _exit(0);
  });
  // Three reports arrive in all, on standard output ahead of the summary, and the list holds only
  // four records, one per call. Where outcode got an indexed operand, its index register R2 takes
  // the middle slot even over R5, while the outgcode record keeps R5.
  EXPECT_EQ(r.out,
            "<unknown line number> bad addressing modes\n"
            "<unknown line number> bad addressing modes\n"
            "<unknown line number> bad addressing modes\n"
            "errors 3 pc 4\n"
            "MOVD mem{r=R1 s=R2} | R2 | none | reg:R3\n"
            "MOVD mem{r=R1 s=R2} | R2 | none | mem{r=R1 s=R2}\n"
            "MOVD reg:R3 | R2 | none | mem{r=R1 s=R2}\n"
            "MOVD mem{r=R1 s=R2} | R5 | none | reg:R3\n");
}

// ---- Reports of the whole program -------------------------------------------

struct Report {
  const char* src;
  const char* out;  // standard output: position and message per report
};

// Each source fails with exactly these reports, status 2 and no object file.
TEST(Actions, Reports) {
  const Report reports[] = {
      {"TEXT f(SB), $0\na: NOP\n\tNOP\na: RET\n", "a.s:4 redeclaration of a\n"},
      {"TEXT f(SB), $0\na: NOP\nTEXT k(SB), $0\nNOP\na: RET\nTEXT f(SB), $0\nNOP\na: RET\n",
       "a.s:8 redeclaration of a\n"},
      // An assignment is reduced once its line's newline has been read.
      {"x = 4\nx = 4\nx = 5\n", "a.s:4 redeclaration of x\n"},
      // The target ends its line: the report comes after the newline is read.
      {"TEXT f(SB), $0\n\tBR nowhere\n\tRET\n", "a.s:3 undefined label: nowhere\n"},
      {"TEXT f(SB), $0\n\tBR nowhere; RET\n", "a.s:2 undefined label: nowhere\n"},
      {"TEXT f(SB), $0\nloop: RET\nGLOBL x(SB), $8\n\tBR loop+1\n", "a.s:5 undefined label: loop\n"},
      {"TEXT f(SB), $0\nFUNCDATA $0, x(SP)\nFUNCDATA $0, 8(R1)\nFUNCDATA $0, x+8(FP)\n",
       "a.s:2 value for FUNCDATA must be symbol reference\n"
       "a.s:3 value for FUNCDATA must be symbol reference\n"
       "a.s:4 value for FUNCDATA must be symbol reference\n"},
      {"TEXT f(SB), $0\nMOVD SPR(1024), R1\nMOVD R1, SPR(-1)\nMOVD DCR(2000), R1\n",
       "a.s:2 SPR/DCR out of range\na.s:3 SPR/DCR out of range\na.s:4 SPR/DCR out of range\n"},
      {"TEXT f(SB), $0\nRLWNM $3, R1, 32, 0, R2\nRLWNM $3, R1, -1, 5, R2\nRLWMI $3, R1, 0, (1<<31), R2\n",
       "a.s:2 illegal mask start/end value(s)\na.s:3 illegal mask start/end value(s)\n"
       "a.s:4 illegal mask start/end value(s)\n"},
      {"TEXT f(SB), $0\nMOVD $(1/0), R1\nMOVD $(1%(2-2)), R1\n",
       "a.s:2 division by zero\na.s:3 division by zero\n"},
      {"TEXT f(SB), $0\nMOVD R(32), R1\nMOVD R1, R(-1)\nFMOVD F(32), F1\nMOVFL CR(8), CR1\n",
       "a.s:2 register value out of range\na.s:3 register value out of range\n"
       "a.s:4 register value out of range\na.s:5 register value out of range\n"},
  };
  // Rows also fix the limits: SPR(1023) passes while 1024 and -1 fail, R and F accept 31 but not
  // 32, CR(8) is refused, mask bits of 32, -1 or 1<<31 are illegal, and / or % by zero is
  // reported.
  const std::string scrivet = SCRIVET_PATH;
  // A fresh directory for each row keeps one run's files out of the next row's check.
  for (const Report& rep : reports) {
    TempDir d;
    d.write("a.s", rep.src);
    testutil::ChildResult r =
        testutil::run({scrivet, "a.s"}, {.dir = d.path(), .env = {{"ZUARCH", "ppc64"}, {"ZUOS", "linux"}}});
    EXPECT_EQ(r.out, rep.out) << rep.src;
    EXPECT_EQ(r.err, "") << rep.src;
    EXPECT_EQ(r.status, 2) << rep.src;
    EXPECT_FALSE(fs::exists(d / "a.9")) << rep.src;
  }
}

}  // namespace
