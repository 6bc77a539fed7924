// Whole functions through the object writer: the passes, the encoder and the
// pc-value tables together, in both byte orders.
#include <sstream>
#include <string>
#include <vector>

#include "llvm_mc.h"
#include "obj9_fixture.h"

namespace ppc64::testing {
namespace {

// One expected machine word, held as a number; the test lays it out in the descriptor's byte order
// before comparing.
struct Word {
  uint32_t w;
  const char* text;  // as an independent disassembler prints it
};

// One expected relocation, where off is a byte offset into the code; siz and type default to a
// 4-byte branch relocation, and the two literal loads override them with 8 and RELOC_ADDRESS_PAIR.
struct Rel {
  int32_t off;
  const char* sym;
  uint8_t siz = 4;
  int32_t type = obj::RELOC_BRANCH26;
};

// Selects the body that Writer::Assemble emits between TEXT and RET.
enum Body {
  kCall,   // BL g(SB); RET
  kStore,  // MOVD R3, 8(R1); RET
  kLoop,   // L: BEQ D; SUB $1, R3; JMP L; D: FMOVD $1.0, F1; MOVD $0x80000000, R4; RET
};

// One function: its TEXT operands (frame, args, flags), its body, and what the writer must
// produce. size may exceed four bytes per word in code, and the bytes beyond are expected to be
// zero; the first case has 13 words (52 bytes) but size 56.
struct FuncCase {
  const char* name;
  int64_t frame;
  int32_t args;
  int64_t flags;
  Body body;
  std::vector<Word> code;
  std::vector<Rel> rels;
  int64_t size;
  uint8_t leaf;
  std::vector<uint8_t> pcsp;
};

// The stack check of a small frame, branching to the prologue at 24.
#define SMALL_CHECK                                                                                      \
  {0xe87e0010, "ld 3, 16(30)"}, {0x7c230840, "cmpld 3, 1"}, {0x41800010, "bt 0, .+16"}, {0x7ca802a6, "mflr 5"}, \
      {0x48000001, "bl .+0"}, {0x4bffffec, "b .-20"}

// Each case runs in both byte orders. In the first case the bl inside SMALL_CHECK is word 4, at
// offset 16, and the call to g is word 8, at offset 32, which matches its relocations.
const FuncCase kCases[] = {
    {"caller without frame",
     0,
     8,
     0,
     kCall,
     {SMALL_CHECK,
      {0x7fe802a6, "mflr 31"},
      {0xfbe1fff9, "stdu 31, -8(1)"},
      {0x48000001, "bl .+0"},
      {0xebe10000, "ld 31, 0(1)"},
      {0x7fe803a6, "mtlr 31"},
      {0x38210008, "addi 1, 1, 8"},
      {0x4e800020, "blr"}},
     {{16, "runtime.morestack_noctxt"}, {32, "g"}},
     56,
     0,
     // sp 0 up to 32, 8 up to 48, 0 for the blr, the rest at 8 again
     {0x02, 0x08, 0x10, 0x04, 0x0f, 0x02, 0x00}},
    {"caller needing its context",
     0,
     0,
     obj::FLAG_NEEDCTXT,
     kCall,
     {SMALL_CHECK,
      {0x7fe802a6, "mflr 31"},
      {0xfbe1fff9, "stdu 31, -8(1)"},
      {0x48000001, "bl .+0"},
      {0xebe10000, "ld 31, 0(1)"},
      {0x7fe803a6, "mtlr 31"},
      {0x38210008, "addi 1, 1, 8"},
      {0x4e800020, "blr"}},
     {{16, "runtime.morestack"}, {32, "g"}},
     56,
     0,
     {0x02, 0x08, 0x10, 0x04, 0x0f, 0x02, 0x00}},
    {"leaf without split check, frame 8",
     8,
     0,
     obj::FLAG_NOSPLIT,
     kStore,
     {{0x3821fff0, "addi 1, 1, -16"},
      {0xf8610008, "std 3, 8(1)"},
      {0x38210010, "addi 1, 1, 16"},
      {0x4e800020, "blr"}},
     {},
     16,
     1,
     {0x02, 0x01, 0x20, 0x02, 0x1f, 0x01, 0x00}},
    {"wrapper",
     0,
     0,
     obj::FLAG_WRAPPER,
     kCall,
     {SMALL_CHECK,
      {0x7fe802a6, "mflr 31"},
      {0xfbe1fff9, "stdu 31, -8(1)"},
      {0xe87e0020, "ld 3, 32(30)"},
      {0x7c201800, "cmpd 0, 3"},
      {0x4182001c, "bt 2, .+28"},
      {0xe8830000, "ld 4, 0(3)"},
      {0x38a10010, "addi 5, 1, 16"},
      {0x7c242800, "cmpd 4, 5"},
      {0x4082000c, "bf 2, .+12"},
      {0x38c10008, "addi 6, 1, 8"},
      {0xf8c30000, "std 6, 0(3)"},
      {0x48000001, "bl .+0"},
      {0xebe10000, "ld 31, 0(1)"},
      {0x7fe803a6, "mtlr 31"},
      {0x38210008, "addi 1, 1, 8"},
      {0x4e800020, "blr"}},
     {{16, "runtime.morestack_noctxt"}, {68, "g"}},
     88,
     0,
     {0x02, 0x08, 0x10, 0x0d, 0x0f, 0x01, 0x00}},
    {"frame beyond the store's reach",
     40000,
     0,
     0,
     kCall,
     {{0xe87e0010, "ld 3, 16(30)"},
      {0x2c23fade, "cmpdi 3, -1314"},
      {0x4182001c, "bt 2, .+28"},
      {0x38810280, "addi 4, 1, 640"},
      {0x7c832050, "sub 4, 4, 3"},
      {0x641f0000, "oris 31, 0, 0"},
      {0x63ff9e48, "ori 31, 31, 40520"},
      {0x7c3f2040, "cmpld 31, 4"},
      {0x41800010, "bt 0, .+16"},
      {0x7ca802a6, "mflr 5"},
      {0x48000001, "bl .+0"},
      {0x4bffffd4, "b .-44"},
      {0x3fe0ffff, "lis 31, -1"},
      {0x63ff63b8, "ori 31, 31, 25528"},
      {0x7c3f0a14, "add 1, 31, 1"},
      {0x7fe802a6, "mflr 31"},
      {0xfbe10000, "std 31, 0(1)"},
      {0x48000001, "bl .+0"},
      {0xebe10000, "ld 31, 0(1)"},
      {0x7fe803a6, "mtlr 31"},
      {0x641f0000, "oris 31, 0, 0"},
      {0x63ff9c48, "ori 31, 31, 40008"},
      {0x7c3f0a14, "add 1, 31, 1"},
      {0x4e800020, "blr"}},
     {{40, "runtime.morestack_noctxt"}, {68, "g"}},
     96,
     0,
     // 40008 from 60 (after the three-word allocation) up to the blr
     {0x02, 0x0f, 0x90, 0xf1, 0x04, 0x08, 0x8f, 0xf1, 0x04, 0x01, 0x00}},
    // The loop test is copied below the body and inverted; the subtraction
    // is an addition; the constants load from their literal symbols.
    {"loop with literals",
     0,
     0,
     obj::FLAG_NOSPLIT,
     kLoop,
     {{0x4182000c, "bt 2, .+12"},
      {0x3863ffff, "addi 3, 3, -1"},
      {0x4082fffc, "bf 2, .-4"},
      {0x3fe00000, "lis 31, 0"},
      {0xc83f0000, "lfd 1, 0(31)"},
      {0x3fe00000, "lis 31, 0"},
      {0xe89f0000, "ld 4, 0(31)"},
      {0x4e800020, "blr"}},
     {{12, "$f64.3ff0000000000000", 8, obj::RELOC_ADDRESS_PAIR},
      {20, "$i64.0000000080000000", 8, obj::RELOC_ADDRESS_PAIR}},
     32,
     1,
     {0x02, 0x08, 0x00}},
};

// Assembles one whole function through Writeobjdirect instead of calling the passes one at a time.
class Writer : public Fn {
 protected:
  // Builds the case's function as the front end would and writes the object.
  void Assemble(const FuncCase& c, obj::LinkArch* arch) {
    // Open replaces the context and clears the diagnostics and ordinals, so each case and byte
    // order starts fresh.
    Open(arch);
    obj::Plist* pl = ctxt->NewPlist();
    // Text starts function f and sets s, so the plist begins at that TEXT.
    pl->Firstpc = Text(c.frame, c.flags, c.args);
    switch (c.body) {
      case kCall:
        Op(obj::CALL, {}, Sym("g"));
        break;
      case kStore:
        Op(MOVD, Reg(REG_R3), MemAt(8, REG_R1));
        break;
      case kLoop:
        // Target takes ordinals: TEXT is 0, this BEQ is 1 and the FMOVD is 4, so the JMP to 1
        // closes the loop.
        Op(BEQ, {}, Target(4));
        Op(SUB, Const(1), Reg(REG_R3));
        Op(obj::JMP, {}, Target(1));
        Op(FMOVD, Float(1.0), Reg(REG_F1));
        // 0x80000000 is one past the largest signed 32-bit immediate, so progedit turns it into
        // the literal load behind the case's second ADDRESS_PAIR relocation.
        Op(MOVD, Const(0x80000000LL), Reg(REG_R4));
        break;
    }
    Op(obj::RET);
    s->Text = s->Etext = nullptr;  // the writer collects the function itself
    std::string out;
    // The object bytes go into out and are not examined; the checks read the symbol s that the
    // writer filled.
    obj::Biobuf b(&out);
    obj::Writeobjdirect(ctxt, &b);
  }
};

TEST_F(Writer, Functions) {
  for (obj::LinkArch* arch : {&Linkppc64, &Linkppc64le}) {
    for (const FuncCase& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + " " + arch->Name);
      Assemble(c, arch);
      EXPECT_TRUE(diags.empty()) << diags[0];
      std::vector<uint8_t> want(size_t(c.size), 0);
      // want starts zeroed, so any bytes past the listed words stay zero, as in the 56-byte case.
      for (size_t i = 0; i < c.code.size(); i++) arch->ByteOrder.PutUint32(&want[4 * i], c.code[i].w);
      EXPECT_EQ(s->P, want);
      EXPECT_EQ(s->Size, c.size);
      ASSERT_EQ(s->R.size(), c.rels.size());
      for (size_t i = 0; i < c.rels.size(); i++) {
        const obj::Reloc& r = s->R[i];
        EXPECT_EQ(r.Off, c.rels[i].off);
        EXPECT_EQ(r.Siz, c.rels[i].siz);
        EXPECT_EQ(r.Type, c.rels[i].type);
        // Only branch relocations are checked for a zero addend; the addend of a literal pair is
        // not checked.
        if (r.Type == obj::RELOC_BRANCH26) {
          EXPECT_EQ(r.Add, 0);
        }
        ASSERT_NE(r.Sym, nullptr);
        EXPECT_EQ(r.Sym->Name, c.rels[i].sym);
      }
      EXPECT_EQ(s->Args, c.args);
      // Locals keeps the frame as written in TEXT, e.g. 8 for the leaf even though it allocates
      // 16.
      EXPECT_EQ(s->Locals, c.frame);
      EXPECT_EQ(s->Leaf, c.leaf);
      ASSERT_NE(s->Pcln, nullptr);
      // The pcsp bytes must match exactly, so any shift in where a stack adjustment lands shows up
      // here.
      EXPECT_EQ(s->Pcln->Pcsp.P, c.pcsp);
    }
  }
}

// The expected words above, decoded by an independent disassembler.
TEST(WriterWords, DecodeAsExpected) {
  // Skips rather than fails when no executable llvm-mc exists at the build's path.
  if (llvmMcPath().empty()) GTEST_SKIP() << "llvm-mc is not installed";
  for (const FuncCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> words;
    std::vector<std::string> want;
    for (const Word& w : c.code) {
      words.push_back(w.w);
      want.push_back(w.text);
    }
    // Big-endian order is enough here, because the expected text does not depend on byte order.
    std::vector<std::string> got = disassemble(words, false);
    for (std::string& line : got) {
      std::istringstream ls(line);
      std::string t, norm;
      while (ls >> t) norm += (norm.empty() ? "" : " ") + t;
      line = norm;
    }
    EXPECT_EQ(got, want);
  }
}

}  // namespace
}  // namespace ppc64::testing
