// The assembler end to end: sources in, object files and listings out,
// checked byte for byte, with llvm-mc's reading of the machine words as a
// second opinion.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/fmt.h"
#include "testutil/child.h"
#include "testutil/files.h"

namespace {

namespace fs = std::filesystem;

using testutil::readFile;
using testutil::TempDir;
using testutil::writeFile;

// Runs scrivet in dir for arch with args; ZUOS is linux.
testutil::ChildResult scrivet(const fs::path& dir, const std::string& arch, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {SCRIVET_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return testutil::run(argv, {.dir = dir.string(), .env = {{"ZUARCH", arch}, {"ZUOS", "linux"}}});
}

// The object body: everything after the header's "!\n" line.
std::string body(const std::string& object) {
  size_t i = object.find("\n!\n");
  return i == std::string::npos ? "" : object.substr(i + 3);
}

// The symbols of an object file, with their contents and relocations.
struct Reloc {
  int64_t off, siz, type, add;
  std::string sym;
};
struct Symbol {
  std::string name;
  int64_t kind = 0;
  std::string contents;
  std::vector<Reloc> relocs;
};

// Reads an object body; every read is checked against the bytes left, and
// the first failure ends the reading with a test failure.
struct BodyReader {
  std::string b;
  size_t i = 0;
  bool bad = false;

  uint8_t byte() {
    if (i >= b.size()) {
      bad = true;
      return 0;
    }
    return uint8_t(b[i++]);
  }
  int64_t varint() {
    uint64_t u = 0;
    for (int k = 0; k < 10 && !bad; k++) {
      uint8_t c = byte();
      u |= uint64_t(c & 0x7f) << (7 * k);
      if (!(c & 0x80)) return int64_t(u >> 1) ^ -int64_t(u & 1);
    }
    bad = true;
    return 0;
  }
  std::string str() {
    int64_t n = varint();
    if (bad || n < 0 || uint64_t(n) > b.size() - i) {
      bad = true;
      return "";
    }
    std::string s = b.substr(i, size_t(n));
    i += size_t(n);
    return s;
  }
  std::string sym() {
    std::string name = str();
    int64_t v = varint();
    return v ? base::Sprintf("%s<%d>", name, v) : name;
  }
};

std::vector<Symbol> symbols(const std::string& object) {
  BodyReader r{body(object)};
  std::vector<Symbol> out;
  if (r.b.compare(0, 9, std::string("\0\0zu13ld\1", 9)) != 0) {
    ADD_FAILURE() << "not an object body";
    return out;
  }
  r.i = 9;
  while (!r.str().empty() && !r.bad) {
  }
  while (!r.bad && r.byte() == 0xfe) {
    Symbol s;
    s.kind = r.varint();
    s.name = r.str();
    r.varint(), r.varint(), r.varint();  // version, flags, size
    r.sym();
    s.contents = r.str();
    for (int64_t n = r.varint(); n > 0 && !r.bad; n--) {
      Reloc x;
      x.off = r.varint(), x.siz = r.varint(), x.type = r.varint(), x.add = r.varint();
      r.varint();
      x.sym = r.sym();
      r.sym();
      s.relocs.push_back(x);
    }
    if (s.kind == 1) {  // function information
      r.varint(), r.varint(), r.varint(), r.varint();
      for (int64_t n = r.varint(); n > 0 && !r.bad; n--) r.sym(), r.varint(), r.varint(), r.sym();
      r.str(), r.str(), r.str();
      for (int64_t n = r.varint(); n > 0 && !r.bad; n--) r.str();
      int64_t n = r.varint();
      for (int64_t k = 0; k < n && !r.bad; k++) r.sym();
      for (int64_t k = 0; k < n && !r.bad; k++) r.varint();
      for (int64_t k = r.varint(); k > 0 && !r.bad; k--) r.sym();
    }
    out.push_back(std::move(s));
  }
  // The loop ended at the first 0xff; the trailer follows.
  if (r.bad || r.b.compare(r.i, std::string::npos, "\xffzu13ld") != 0) ADD_FAILURE() << "bad object body";
  return out;
}

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += char(c);
  return s;
}

// GLOBL x(SB), $8 and DATA x+0(SB)/8, $1: a BSS symbol with its eight bytes
// in the target's byte order.
TEST(EndToEnd, DataObjectBody) {
  const std::string head = bytes({0, 0}) + "zu13ld" + bytes({1}) + bytes({0}) +  // no imports
                           bytes({0xfe, 22 * 2, 1 * 2}) + "x" +                  // SBSS, name
                           bytes({0, 0, 8 * 2, 0, 0, 8 * 2});                     // version, flags, size, no type, 8 bytes
  const std::string tail = bytes({0, 0xff, 0xff}) + "zu13ld";                    // no relocations, the end
  struct Case {
    const char* arch;
    std::string contents;
  } cases[] = {
      {"ppc64", bytes({0, 0, 0, 0, 0, 0, 0, 1})},
      {"ppc64le", bytes({1, 0, 0, 0, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    TempDir d;
    writeFile(d / "x.s", "GLOBL x(SB), $8\nDATA x+0(SB)/8, $1\n");
    testutil::ChildResult r = scrivet(d.path(), c.arch, {"x.s"});
    ASSERT_EQ(r.status, 0) << c.arch << r.out << r.err;
    EXPECT_EQ(r.out + r.err, "") << c.arch;
    std::string obj = readFile(d / "x.9");
    EXPECT_TRUE(obj.starts_with(base::Sprintf("zu object linux %s ", c.arch))) << obj;
    EXPECT_EQ(body(obj), head + c.contents + tail) << c.arch;
  }
}

// Constant expressions in DATA values follow the operator precedences; each
// value fills eight bytes of the symbol, big-endian.
TEST(EndToEnd, DataExpressions) {
  struct Case {
    const char* expr;
    uint64_t value;
  };
  const Case cases[] = {
      {"(1+2*3)", 7},
      {"(1<<2+3)", 32},
      {"(1|2^3&4)", 3},
      {"(-(1+2)*3)", uint64_t(-9)},
      {"(2*3<<1)", 12},
      {"(1-2-3)", uint64_t(-4)},
      {"(100/7%4)", 2},
      {"(-1>>60|0x10)", uint64_t(-1)},
      {"(0xf0&~0x30^1)", 0xc1},
      {"(1<<63)", 0x8000000000000000},
  };
  std::string src = base::Sprintf("GLOBL v(SB), $%d\n", 8 * std::size(cases));
  std::string want;
  for (size_t i = 0; i < std::size(cases); i++) {
    src += base::Sprintf("DATA v+%d(SB)/8, $%s\n", 8 * i, cases[i].expr);
    for (int k = 56; k >= 0; k -= 8) want += char(cases[i].value >> k);
  }
  TempDir d;
  writeFile(d / "v.s", src);
  testutil::ChildResult r = scrivet(d.path(), "ppc64", {"v.s"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<Symbol> syms = symbols(readFile(d / "v.9"));
  ASSERT_EQ(syms.size(), 1u);
  ASSERT_EQ(syms[0].contents.size(), want.size());
  for (size_t i = 0; i < std::size(cases); i++)
    EXPECT_EQ(syms[0].contents.substr(8 * i, 8), want.substr(8 * i, 8)) << cases[i].expr;
}

// Bytes of v in the byte order of arch, the low size bytes.
std::string ordered(uint64_t v, int size, bool littleEndian) {
  std::string b;
  for (int k = 0; k < size; k++) b += char(v >> (8 * (littleEndian ? k : size - 1 - k)));
  return b;
}

// An integer constant is a 64-bit pattern in every base, so every value
// that fits in 64 bits keeps it; a floating constant keeps its value up to
// the largest double, and one too small is zero. So they fill DATA, load
// into registers and come through #define and -D.
TEST(EndToEnd, ConstantsThatFit) {
  struct Case {
    const char* value;
    int size;
    uint64_t bits;
  };
  const Case cases[] = {
      {"18446744073709551615", 8, ~0ull},
      {"9223372036854775808", 8, 0x8000000000000000},
      {"-9223372036854775808", 8, 0x8000000000000000},
      {"(-18446744073709551615)", 8, 1},
      {"09999999999999999999", 8, 9999999999999999999ull},
      {"0x000000000000000000000000fedcba9876543210", 8, 0xfedcba9876543210},
      {"01777777777777777777777", 8, ~0ull},
      {"BIG", 8, ~0ull},
      {"MIN", 8, 0x8000000000000000},
      {"1.7976931348623157e308", 8, 0x7fefffffffffffff},
      {"-1.7976931348623157e308", 8, 0xffefffffffffffff},
      {"4.9e-324", 8, 1},
      {"1e-400", 8, 0},
      // A double beyond the single range is a single infinity, as the
      // hardware rounds it: the way to write one.
      {"1e39", 4, 0x7f800000},
  };
  std::string data;
  int off = 0;
  for (const Case& c : cases) {
    data += base::Sprintf("DATA v+%d(SB)/%d, $%s\n", off, c.size, c.value);
    off += c.size;
  }
  const std::string src = "#define BIG 18446744073709551615\n"
                          "TEXT f(SB), 4, $0\n\tMOVD $BIG, R4\n\tMOVD $MIN, R3\n\tRET\n" +
                          base::Sprintf("GLOBL v(SB), $%d\n", off) + data;
  for (const char* arch : {"ppc64", "ppc64le"}) {
    const bool le = std::string(arch) == "ppc64le";
    TempDir d;
    writeFile(d / "v.s", src);
    testutil::ChildResult r = scrivet(d.path(), arch, {"-D", "MIN=-9223372036854775808", "v.s"});
    ASSERT_EQ(r.status, 0) << arch << r.out << r.err;
    EXPECT_EQ(r.out + r.err, "") << arch;
    std::vector<Symbol> syms = symbols(readFile(d / "v.9"));
    ASSERT_EQ(syms.size(), 2u) << arch;
    // li r4,-1; the most negative value loaded from its literal; blr.
    std::string words;
    for (uint32_t w : {0x3880ffffu, 0x3fe00000u, 0xe87f0000u, 0x4e800020u}) words += ordered(w, 4, le);
    EXPECT_EQ(syms[0].name, "f");
    EXPECT_EQ(syms[0].contents, words) << arch;
    ASSERT_EQ(syms[0].relocs.size(), 1u) << arch;
    EXPECT_EQ(syms[0].relocs[0].sym, "$i64.8000000000000000") << arch;
    ASSERT_EQ(syms[1].contents.size(), size_t(off)) << arch;
    off = 0;
    for (const Case& c : cases) {
      EXPECT_EQ(syms[1].contents.substr(size_t(off), size_t(c.size)), ordered(c.bits, c.size, le))
          << arch << " " << c.value;
      off += c.size;
    }
  }
}

// A constant that does not fit is reported at its line, wherever it stands,
// and the run goes on to its end and fails. The last name of a syntax error
// is still the constant's text.
TEST(EndToEnd, ConstantsOutOfRange) {
  struct Case {
    std::vector<std::string> flags;
    std::string src, out;
  };
  const std::string text = "TEXT f(SB), $0\n";
  const Case cases[] = {
      {{},
       text + "MOVD $99999999999999999999999, R3\nMOVD $0x10000000000000005, R3\n"
              "MOVD $02000000000000000000000, R3\nMOVD $-18446744073709551616, R3\nRET\n",
       "t.s:2 integer constant out of range\nt.s:3 integer constant out of range\n"
       "t.s:4 integer constant out of range\nt.s:5 integer constant out of range\n"},
      {{},
       text + "FMOVD $1e400, F1\nFMOVS $-1e309, F1\nRET\nGLOBL v(SB), $8\nDATA v+0(SB)/8, $1.8e308\n",
       "t.s:2 floating constant out of range\nt.s:3 floating constant out of range\n"
       "t.s:6 floating constant out of range\n"},
      {{},
       "TEXT f(SB), $99999999999999999999-8\nRET\nTEXT k(SB), $0-0x100000000000000000\nRET\n",
       "t.s:1 integer constant out of range\nt.s:3 integer constant out of range\n"},
      {{},
       "GLOBL v(SB), $8\nDATA v+0(SB)/8, $0x1ffffffffffffffff\nDATA v+99999999999999999999(SB)/8, $1\n",
       "t.s:2 integer constant out of range\nt.s:3 integer constant out of range\n"},
      {{}, "#define BIG 18446744073709551616\n" + text + "MOVD $BIG, R3\nRET\n",
       "t.s:3 integer constant out of range\n"},
      {{"-D", "BIG=0x10000000000000000", "-D", "HUGE=1e999"}, text + "MOVD $BIG, R3\nFMOVD $HUGE, F1\nRET\n",
       "t.s:2 integer constant out of range\nt.s:3 floating constant out of range\n"},
      {{}, text + "MOVD $99999999999999999999 )\nRET\n",
       "t.s:2 integer constant out of range\nt.s:2 syntax error, last name: 99999999999999999999\n"},
  };
  for (const Case& c : cases) {
    TempDir d;
    writeFile(d / "t.s", c.src);
    std::vector<std::string> args = c.flags;
    args.push_back("t.s");
    testutil::ChildResult r = scrivet(d.path(), "ppc64", args);
    EXPECT_EQ(r.status, 2) << c.src;
    EXPECT_EQ(r.out, c.out) << c.src;
    EXPECT_EQ(r.err, "") << c.src;
    EXPECT_FALSE(fs::exists(d / "t.9")) << c.src;
  }
}

// llvm-mc, an independent disassembler, when the build found it.
std::string llvmMc() {
#ifdef LLVM_MC
  if (access(LLVM_MC, X_OK) == 0) return LLVM_MC;
#endif
  return "";
}

// llvm-mc's reading of each word, "" where it finds no instruction.
std::vector<std::string> disassemble(const std::vector<uint32_t>& words, bool littleEndian) {
  TempDir d;
  std::string in;
  for (uint32_t w : words) {
    for (int k = 0; k < 4; k++) in += base::Sprintf("0x%02x ", (w >> (littleEndian ? 8 * k : 24 - 8 * k)) & 0xff);
    in += "\n";
  }
  writeFile(d / "in", in);
  testutil::ChildResult r = testutil::run(
      {llvmMc(), "--disassemble", littleEndian ? "-triple=powerpc64le" : "-triple=powerpc64", (d / "in").string()});
  // Rejected words are named by their input line: "FILE:LINE:COL: warning: invalid instruction encoding".
  std::vector<bool> bad(words.size());
  std::istringstream err(r.err);
  for (std::string l; std::getline(err, l);) {
    size_t w = l.find(": warning: invalid instruction encoding");
    if (w == std::string::npos) continue;
    size_t c2 = l.rfind(':', w - 1), c1 = l.rfind(':', c2 - 1);
    size_t line = std::stoul(l.substr(c1 + 1, c2 - c1 - 1));
    if (line >= 1 && line <= words.size()) bad[line - 1] = true;
  }
  std::vector<std::string> out;
  std::istringstream os(r.out);
  std::vector<std::string> lines;
  for (std::string l; std::getline(os, l);) {
    size_t b = l.find_first_not_of(" \t");
    if (b != std::string::npos && l.compare(b, 5, ".text") != 0) lines.push_back(l.substr(b));
  }
  for (size_t i = 0, k = 0; i < words.size(); i++) out.push_back(bad[i] || k >= lines.size() ? "" : lines[k++]);
  return out;
}

// The example program: every function's machine words, each with llvm-mc's
// reading of it, as one text ("name:" then "%08x\t<disassembly>" per word).
std::string text(const std::vector<Symbol>& syms, bool littleEndian, bool withLlvm) {
  std::string out;
  for (const Symbol& s : syms) {
    if (s.kind != 1) continue;
    std::vector<uint32_t> words;
    for (size_t i = 0; i + 4 <= s.contents.size(); i += 4) {
      uint32_t w = 0;
      for (int k = 0; k < 4; k++) {
        uint32_t b = uint8_t(s.contents[i + size_t(k)]);
        w |= b << (littleEndian ? 8 * k : 24 - 8 * k);
      }
      words.push_back(w);
    }
    std::vector<std::string> dis;
    if (withLlvm) dis = disassemble(words, littleEndian);
    out += s.name + ":\n";
    for (size_t i = 0; i < words.size(); i++)
      out += base::Sprintf("%08x%s\n", words[i], withLlvm ? "\t" + (dis.size() > i ? dis[i] : "") : "");
    for (const Reloc& x : s.relocs) out += base::Sprintf("rel %d+%d t=%d %s%+d\n", x.off, x.siz, x.type, x.sym, x.add);
  }
  return out;
}

// With SCRIVET_UPDATE_GOLDEN set, the golden file is rewritten instead.
void golden(const std::string& name, const std::string& got) {
  fs::path p = fs::path(TESTDATA) / name;
  if (getenv("SCRIVET_UPDATE_GOLDEN")) {
    writeFile(p, got);
    return;
  }
  EXPECT_EQ(got, readFile(p)) << name;
}

// Drops the disassembly column of a golden text.
std::string wordsOnly(const std::string& t) {
  std::string out;
  std::istringstream in(t);
  for (std::string l; std::getline(in, l);) out += l.substr(0, l.find('\t')) + "\n";
  return out;
}

// Without a listing, each function is finished as soon as the next one
// starts, and its records are dropped. The object is the one the listing
// run writes (that run keeps every record to the end): calls, literals,
// wide constants, frames, a DATA into a function's own bytes (which holds
// that function back to the end), include files and line directives.
TEST(EndToEnd, FunctionsFinishedEarlyWriteTheSameObject) {
  const std::string src =
      "TEXT a(SB), 4, $0\n\tFMOVD $1.5, F1\n\tMOVD $0x123456789, R3\nloop:\n\tBNE loop\n\tRET\n"
      "DATA c+4(SB)/4, $0x11223344\n"
      "TEXT b(SB), 0, $40-8\n\tBL a(SB)\n#include \"x.h\"\n\tRET\n"
      "GLOBL t(SB), $16\nDATA t+0(SB)/8, $a(SB)\n"
      "TEXT c(SB), 4, $0\n\tMOVD R3, R4\n\tRET\n"
      "TEXT d(SB), 4, $0\n#line 100 \"other.s\"\n\tMOVD R3, R4; RET\n"
      "TEXT e(SB), 4, $0\n\tRET\n";
  for (const char* arch : {"ppc64", "ppc64le"}) {
    TempDir d;
    writeFile(d / "x.s", src);
    writeFile(d / "x.h", "\tMOVD R5, R6\n\tADD R1, R2\n");
    testutil::ChildResult whole = scrivet(d.path(), arch, {"-S", "-o", "whole.9", "x.s"});
    ASSERT_EQ(whole.status, 0) << arch << whole.out << whole.err;
    testutil::ChildResult early = scrivet(d.path(), arch, {"x.s"});
    ASSERT_EQ(early.status, 0) << arch << early.out << early.err;
    EXPECT_EQ(early.out + early.err, "") << arch;
    std::string obj = readFile(d / "x.9");
    EXPECT_EQ(symbols(obj).size(), 6u) << arch;
    EXPECT_EQ(obj, readFile(d / "whole.9")) << arch;
  }
}

// Messages of the passes that run before the input is all read come out
// as they would at the end: after every message of cutting the lists into
// symbols, with the encoder's own lines in place, counted toward "too many
// errors", ahead of a fatal stop, and not at all when the input has errors.
TEST(EndToEnd, EarlyMessagesKeepTheirOrder) {
  const std::string farBranch = "TEXT a(SB), 4, $0\n\tBR 100(PC)\n\tRET\n";
  const std::string hugeFrame = "TEXT big(SB), 4, $1100000000\n\tBL a(SB)\n\tRET\n";
  const std::string outOfOrder = "GLOBL t(SB), $16\nDATA t+8(SB)/8, $1\nDATA t+0(SB)/8, $2\n";
  const std::string farBranchLines =
      "<unknown line number> branch out of range (0x65)\n00001 (x.s:2)\tJMP\t101(PC) [<nil>]\n"
      "<unknown line number> illegal combination JMP NONE NONE NONE NONE\n00000 (x.s:2)\tJMP\n"
      "<unknown line number> zero-width instruction\n00000 (x.s:2)\tJMP\n"
      "<unknown line number> illegal combination JMP NONE NONE NONE NONE\n00000 (x.s:2)\tJMP\n"
      "<unknown line number> zero-width instruction\n00000 (x.s:2)\tJMP\n"
      "<unknown line number> illegal combination JMP NONE NONE NONE NONE\n00000 (x.s:2)\tJMP\n";
  struct Case {
    std::string src, out, err;  // err without the fatal logger's date
    int status;
  };
  const Case cases[] = {
      {farBranch + outOfOrder + "TEXT b(SB), 4, $0\n\tBR 50(PC)\n\tRET\n",
       "<unknown line number> data out of order (already have 16)\n00003 (x.s:6)\tDATA\tt(SB), 8, $2\n" +
           farBranchLines +
           "<unknown line number> branch out of range (0x36)\n00004 (x.s:8)\tJMP\t54(PC) [<nil>]\n"
           "<unknown line number> illegal combination JMP NONE NONE NONE NONE\n00000 (x.s:8)\tJMP\n"
           "<unknown line number> zero-width instruction\n00000 (x.s:8)\tJMP\n"
           "<unknown line number> illegal combination JMP NONE NONE NONE NONE\ntoo many errors\n",
       "", 2},
      {farBranch + hugeFrame + outOfOrder + "TEXT b(SB), 4, $0\n\tRET\n",
       "<unknown line number> data out of order (already have 16)\n00006 (x.s:9)\tDATA\tt(SB), 8, $2\n" +
           farBranchLines + "<unknown line number> overflow in spadj: 0 + 1100000008 = 1100000008\n",
       "bad code\n", 1},
      {farBranch + hugeFrame + outOfOrder + "TEXT b(SB), 4, $0\n\tMOVD ,,R3\n\tRET\n",
       "x.s:11 syntax error, last name: MOVD\n", "", 2},
      {farBranch + outOfOrder + "TEXT b(SB), 4, $0\n\tRET\nTEXT a(SB), 4, $0\n\tRET\n",
       "<unknown line number> data out of order (already have 16)\n00003 (x.s:6)\tDATA\tt(SB), 8, $2\n",
       "duplicate TEXT for a\n", 1},
  };
  for (const Case& c : cases) {
    TempDir d;
    writeFile(d / "x.s", c.src);
    testutil::ChildResult r = scrivet(d.path(), "ppc64", {"x.s"});
    EXPECT_EQ(r.status, c.status) << c.src;
    EXPECT_EQ(r.out, c.out) << c.src;
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "") << c.src;
    } else {
      EXPECT_TRUE(testutil::hasDatePrefix(r.err)) << r.err;
      EXPECT_EQ(r.err.substr(std::min(r.err.size(), size_t(20))), c.err) << c.src;
    }
  }
}

TEST(EndToEnd, HelloProgram) {
  const bool llvm = !llvmMc().empty();
  if (!llvm) std::cerr << "llvm-mc not found: machine words are checked without its second opinion\n";
  for (const char* arch : {"ppc64", "ppc64le"}) {
    const bool le = std::string(arch) == "ppc64le";
    TempDir d;
    fs::copy_file(fs::path(EXAMPLES) / "hello.s", d / "hello.s");
    testutil::ChildResult r = scrivet(d.path(), arch, {"-S", "hello.s"});
    ASSERT_EQ(r.status, 0) << arch << r.out << r.err;
    EXPECT_EQ(r.err, "");
    // The listing shows big-endian bytes for ppc64; the little-endian
    // listing differs only in byte order and is not kept.
    if (!le) golden("hello.listing", r.out);
    std::vector<Symbol> syms = symbols(readFile(d / "hello.9"));
    std::vector<std::string> names;
    for (const Symbol& s : syms) names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"\"\".sum", "\"\".main", "\"\".msg", "\"\".count", "\"\".table"}));
    // The same words in either byte order, and llvm-mc reads them alike.
    if (llvm && !le)
      golden("hello.text", text(syms, le, true));
    else if (llvm)
      EXPECT_EQ(text(syms, le, true), readFile(fs::path(TESTDATA) / "hello.text")) << arch;
    else
      EXPECT_EQ(text(syms, le, false), wordsOnly(readFile(fs::path(TESTDATA) / "hello.text"))) << arch;
  }
}

}  // namespace
