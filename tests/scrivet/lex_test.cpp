// The tokenizer and the keyword table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "front.h"
#include "obj/link.h"
#include "obj/list.h"

namespace scrivet_test {
namespace {

struct LexCase {
  std::string src;
  std::string out;  // errors, then the tokens
  int status = 0;   // 0 clean, 3 errors counted, 2 error exit
};

void runCases(const std::vector<LexCase>& cases) {
  for (const LexCase& c : cases) {
    TempDir d;
    d.write("t.s", c.src);
    auto r = lexFile(d.path(), "t.s");
    EXPECT_EQ(r.out, c.out) << base::Quote(c.src);
    EXPECT_EQ(r.status, c.status) << base::Quote(c.src);
  }
}

TEST(Lex, NamesAndPunctuation) {
  runCases({
      {"foo.bar a$b $a @x x@y", "n:foo n:.bar n:a$b $ n:a n:@x n:x n:@y\n"},
      {"_x1 a.5 . ( ", "n:_x1 n:a f:0.5 . (\n"},
      {"a\nb;c\r\n", "n:a ; n:b ; n:c ;\n"},
      {"R1 R30 g add MOVW", "k:R1 n:R30 k:g n:add k:MOVW\n"},
      // Middle dot and division slash are rewritten in the table's key.
      {"\xc2\xb7" "f a\xc2\xb7" "b p\xe2\x88\x95q\xc2\xb7r", "n:\"\".f n:a.b n:p/q.r\n"},
      {"|^&<>+-*%:=,()~!", "| ^ & < > + - * % : = , ( ) ~ !\n"},
      {"\f\v\x01\x7f", "\\x0c \\x0b \\x01 \\x7f\n"},
      // Names are keyed a word at a time: they differ past the first eight
      // bytes, or a high byte lies there.
      {"abcdefgh abcdefghi abcdefghij1 abcdefghij2 abcdefgh", "n:abcdefgh n:abcdefghi n:abcdefghij1 n:abcdefghij2 n:abcdefgh\n"},
      {"FUNCDATA FUNCDATAX FUNCDAT abcdefghi\xc2\xb7x", "k:FUNCDATA n:FUNCDATAX n:FUNCDAT n:abcdefghi.x\n"},
  });
}

// A NUL byte is no token and no end of input: each one is a syntax error
// where it stands, counted (so a source of nothing else reaches the error
// limit), and passed over. In a literal or a comment it is a byte like any
// other.
TEST(Lex, NulBytes) {
  std::string eleven;
  for (int i = 0; i < 11; i++) eleven += "t.s:1 syntax error, last name: \n";
  runCases({
      {std::string("a\0b\n\0\0c", 7),
       "t.s:1 syntax error, last name: a\nt.s:2 syntax error, last name: b\nt.s:2 syntax error, last name: b\n"
       "n:a n:b ; n:c\n",
       3},
      {std::string("\"\0\" '\0' // \0\n/* \0 */ x", 22), "s:\"\\x00\" c:0 ; n:x\n"},
      {std::string(100, '\0'), eleven + "too many errors\n", 2},
  });
}

TEST(Lex, Numbers) {
  runCases({
      {"0x1F 0X1f 0xz 017 018 08 0 00.5", "c:31 c:31 c:0 n:z c:15 c:1 c:8 c:8 c:0 c:0 f:0.5\n"},
      {"10UL 10u 10LLu 0x10ul 7Lx", "c:10 c:10 c:10 c:16 c:7 n:x\n"},
      // Whatever fits in 64 bits is that bit pattern, in every base.
      {"9223372036854775807 9223372036854775808 18446744073709551615 09999999999999999999",
       "c:9223372036854775807 c:-9223372036854775808 c:-1 c:-8446744073709551617\n"},
      {"999999999999999999 1000000000000000000 000000000000000000000000000017",
       "c:999999999999999999 c:1000000000000000000 c:15\n"},
      {"0x8000000000000000 0x00000000000000000000ffffffffffffffff 01777777777777777777777",
       "c:-9223372036854775808 c:-1 c:-1\n"},
      // More is reported where it stands.
      {"18446744073709551616\n0x10000000000000000 1\n020000000000000000000000 099999999999999999999\n",
       "t.s:1 integer constant out of range\nt.s:2 integer constant out of range\n"
       "t.s:3 integer constant out of range\nt.s:3 integer constant out of range\n"
       "c:0 ; c:0 c:1 ; c:0 c:0 ;\n",
       3},
      {"1.5 .5 1. 1e3 1E3 1.5e+2 2e-1", "f:1.5 f:0.5 f:1 f:1000 f:1000 f:150 f:0.2\n"},
      // Malformed or too small reads as 0; too large is reported.
      {"1.5e 1e+ 1e-400 1.5U 1.7976931348623157e308", "f:0 f:0 f:0 f:1.5 n:U f:1.7976931348623157e+308\n"},
      {"1e400 1.8e308\n1" + std::string(309, '0') + ".\n", "t.s:1 floating constant out of range\n"
       "t.s:1 floating constant out of range\nt.s:2 floating constant out of range\nf:0 f:0 ; f:0 ;\n", 3},
      {"10e 10eax 10abc 0x10e5", "f:0 f:0 n:ax c:10 n:abc c:4325\n"},
  });
}

TEST(Lex, CharactersAndStrings) {
  runCases({
      {"'a' '\\n' '\\101' '\\777' ''' '\\''", "c:97 c:10 c:65 c:511 c:39 c:39\n"},
      {"''x", "t.s:1 missing '\nc:39\n", 3},
      {"'ab'''", "t.s:1 missing '\nc:97 c:39\n", 3},
      {"\"\\101\\777\\z\\q\\\\\\\"\" \"\"", "s:\"A\\xff\\x00q\\\\\\\"\" s:\"\"\n"},
      {"\"a\\\nb\" x", "s:\"ab\" n:x\n"},
      // The newline that ends a short octal escape is read again, counted once.
      {"\"\\12\n;", "t.s:2 newline in string\ns:\"\\n\" ;\n", 3},
      {"'\n'", "t.s:2 newline in string\nc:39\n", 3},
      // At the end of all input no file covers the line any more.
      {"\"abc", "<unknown line number> End of file\n", 2},
  });
}

TEST(Lex, Comments) {
  runCases({
      {"a // c\nb", "n:a ; n:b\n"},
      {"a /* x\ny */ b /**/c/***/d/* ** */e", "n:a n:b n:c n:d n:e\n"},
      // Only a '/' right after asterisks closes the comment.
      {"a /* 1/2 */ b /*/ */c", "n:a n:b n:c\n"},
      {"a /* x", "<unknown line number> eof in comment\n", 2},
      {"a // x", "<unknown line number> eof in comment\n", 2},
  });
}

// Tokens report the line they stand on, through comments, escapes and a
// source far larger than one read.
TEST(Lex, LineCounting) {
  TempDir d;
  std::string src = "a\n/* 1\n2 */ b \"x\\\ny\" c '\\\nx' d\n";
  std::string want = "n:a@t.s:1 n:b@t.s:3 s:\"xy\"@t.s:4 n:c@t.s:4 c:120@t.s:5 n:d@t.s:5";
  for (int i = 0; i < 40000; i++) {
    std::string name = "n" + std::to_string(i);
    src += name + "\t" + std::to_string(i) + "\n";
    want += " n:" + name + "@t.s:" + std::to_string(i + 6) + " c:" + std::to_string(i) + "@t.s:" +
            std::to_string(i + 6);
  }
  d.write("t.s", src);
  auto r = lexFile(d.path(), "t.s", {.positions = true});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out == want + "\n") << r.out.substr(0, 400);
}

// A name or number cut by the end of a read (the source is read in 64 KiB
// blocks) reads as it does anywhere else, wherever the cut falls.
TEST(Lex, TokensAcrossReads) {
  const std::string tokens[] = {
      "MOVD", "abcdefghij", "x$1", ".x1", "\xc2\xb7" "f\xe2\x88\x95g", "1234567", "0x1f", "09", "12.5e3",
      "18446744073709551615",
  };
  for (const std::string& t : tokens) {
    TempDir d;
    d.write("one.s", t + " R1\n");
    const std::string want = lexFile(d.path(), "one.s").out;
    for (size_t k = 1; k <= t.size(); k++) {
      d.write("t.s", std::string((1 << 16) - k, ' ') + t + " R1\n");
      EXPECT_EQ(lexFile(d.path(), "t.s").out, want) << base::Quote(t) << ", " << k << " bytes before the cut";
    }
  }
}

TEST(Lex, Keywords) {
  using namespace scrivet::tok;
  startFrontEnd();
  struct Case {
    const char* name;
    int type;
    int64_t value;
  };
  const Case cases[] = {
      {"SP", LSP, obj::NAME_LOCAL},         {"SB", LSB, obj::NAME_GLOBAL},
      {"FP", LFP, obj::NAME_ARGUMENT},      {"PC", LPC, obj::TYPE_TARGET},
      {"R0", LREG, 0x1000},                 {"R29", LREG, 0x101d},
      {"g", LREG, 0x101e},                  {"R31", LREG, 0x101f},
      {"R", LR, 0},                         {"F0", LFREG, 0x1020},
      {"F31", LFREG, 0x103f},               {"F", LF, 0},
      {"CR0", LCREG, 0x1040},               {"CR7", LCREG, 0x1047},
      {"CR", LCR, 0x104a},                  {"MSR", LMSR, 0x1048},
      {"FPSCR", LFPSCR, 0x1049},            {"LR", LLR, 0x1408},
      {"CTR", LCTR, 0x1409},                {"XER", LSPREG, 0x1401},
      {"SPR", LSPR, 0x1400},                {"DCR", LSPR, 0x1800},
      {"SCHED", LSCHED, 0},                 {"NOSCHED", LSCHED, 0x80},
      {"BR", LBRA, obj::JMP},               {"BL", LBRA, obj::CALL},
      {"RETURN", LRETRN, obj::RET},         {"RET", LRETRN, obj::RET},
      {"BC", LBRA, 0x402b},                 {"BCL", LBRA, 0x402c},
      {"ADD", LADDW, 0x4013},               {"HRFID", LRETRN, 0x4134},
      {"XOR", LADDW, ppc64::XOR},           {"XORCC", LLOGW, ppc64::XORCC},
      {"MULLW", LADDW, ppc64::MULLW},       {"MULLWCC", LLOGW, ppc64::MULLWCC},
      {"TD", LADDW, ppc64::TD},             {"FMOVDCC", LFCONV, ppc64::FMOVDCC},
      {"FMOVD", LFMOV, ppc64::FMOVD},       {"MOVFL", LMOVW, ppc64::MOVFL},
      {"SLBMTE", LABS, ppc64::SLBMTE},      {"SYSCALL", LNOP, ppc64::SYSCALL},
      {"UNDEF", LNOP, obj::UNDEF},          {"NOP", LNOP, obj::NOP},
      {"PTESYNC", LRETRN, ppc64::PTESYNC},  {"END", LEND, obj::END},
      {"TEXT", LTEXT, obj::TEXT},           {"DATA", LDATA, obj::DATA},
      {"GLOBL", LGLOBL, obj::GLOBL},        {"WORD", LWORD, ppc64::WORD},
      {"DWORD", LWORD, ppc64::DWORD},       {"PCDATA", LPCDAT, obj::PCDATA},
      {"FUNCDATA", LFUNCDAT, obj::FUNCDATA}, {"LSW", LXLD, ppc64::LSW},
      {"STSW", LXST, ppc64::STSW},          {"ICBI", LXOP, ppc64::ICBI},
      {"MOVWBR", LXMV, ppc64::MOVWBR},      {"RLDCLCC", LRLWM, ppc64::RLDCLCC},
      {"MOVMW", LMOVMW, ppc64::MOVMW},      {"MTFSB1", LMTFSB, ppc64::MTFSB1},
      // Not keywords.
      {"R30", LNAME, 0},                    {"add", LNAME, 0},
      {"r1", LNAME, 0},                     {"sb", LNAME, 0},
      {"TW", LNAME, 0},                     {"FSQRT", LNAME, 0},
  };
  for (const Case& c : cases) {
    asm_::Sym* s = asm_::Lookup(c.name);
    EXPECT_EQ(s->Type, c.type) << c.name;
    EXPECT_EQ(s->Value, c.value) << c.name;
  }
  // Every keyword names an opcode of its own value, except the three that
  // borrow a generic one.
  for (const asm_::Lextab& k : scrivet::lexinit) {
    if (k.Type < LMOVW || k.Type > LMTFSB || k.Type == LSCHED) continue;
    if (k.Type >= LCONST && k.Type <= LMSR) continue;
    std::string name = k.Name;
    if (name == "BR" || name == "BL" || name == "RETURN") continue;
    EXPECT_EQ(obj::Aconv(int32_t(k.Value)), name);
  }
}

// The mnemonics come from the opcode list: every opcode is the keyword of its
// name, valued by itself, except those the grammar has no statement for; and
// no name is entered twice.
TEST(Lex, EveryOpcodeIsAKeyword) {
  startFrontEnd();
  const std::set<std::string> notKeywords = {
      "FADDS", "FADDSCC", "FDIVS", "FDIVSCC", "FMULS", "FMULSCC", "FSUBS", "FSUBSCC",
      "FMOVDU", "FMOVSU", "MOVCRFS", "MTFSB0CC", "MTFSB1CC", "TW",
      "FRES", "FRESCC", "FRSQRTE", "FRSQRTECC", "FSEL", "FSELCC",
      "FSQRT", "FSQRTCC", "FSQRTS", "FSQRTSCC",
  };

  for (int a = ppc64::ADD; a < ppc64::LAST; a++) {
    std::string name = obj::Aconv(a);
    asm_::Sym* s = asm_::Lookup(name);
    if (notKeywords.count(name)) {
      EXPECT_EQ(s->Type, scrivet::tok::LNAME) << name;
      continue;
    }
    EXPECT_NE(s->Type, scrivet::tok::LNAME) << name;
    EXPECT_EQ(s->Value, a) << name;
  }
  std::set<std::string> names;
  for (const asm_::Lextab& k : scrivet::lexinit) EXPECT_TRUE(names.insert(k.Name).second) << k.Name;
}

}  // namespace
}  // namespace scrivet_test
