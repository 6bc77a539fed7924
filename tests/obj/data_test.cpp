/*
 * Checks how savedata writes one DATA instruction's value into a symbol's byte contents, and how
 * Symgrow resizes those contents. The helpers build float, string and address operands. store runs
 * a single DATA in a fresh context and returns the bytes with the diagnostics. Values runs each
 * case on both byte orders. Relocations checks that address operands record relocations over zero
 * bytes, and OrderAndOffsets checks order enforcement and offset truncation. Limits that end the
 * process run in a child.
 */
#include <gtest/gtest.h>

#include <deque>

#include "testarch.h"
#include "testutil/child.h"

namespace objtest {
namespace {

// The double travels in Val; for a 4-byte store savedata narrows it to single precision, so 1e300
// becomes infinity.
Addr flt(double f) {
  Addr a;
  a.Type = TYPE_FLOAT;
  a.Val = f;
  return a;
}
Addr str(std::string s) {
  // A deque never moves its elements on emplace_back, so the pointer placed in Val stays valid
  // after later str calls, for the whole test run.
  static std::deque<std::string> texts;  // kept as a context keeps them
  Addr a;
  a.Type = TYPE_STRING;
  a.Val = &texts.emplace_back(std::move(s));
  return a;
}
// Mem supplies the symbol and offset. The TYPE_ADDR retype makes savedata record a relocation
// instead of writing bytes, so addr(t, 16) becomes a relocation with Add 16.
Addr addr(LSym* s, int64_t off) {
  Addr a = Mem(s, off);
  a.Type = TYPE_ADDR;
  return a;
}

struct Stored {
  Bytes p;
  std::vector<std::string> diags;
};

// Stores one value of siz bytes at off into an empty symbol.
Stored store(LinkArch* arch, int64_t off, int64_t siz, const Addr& value) {
  // Each store gets a new context, so diags holds only the messages from this one DATA.
  Ctx c(arch);
  LSym* s = c.sym("s");
  // "<input>" is the name that shows up in the fatal "mangled input file" message.
  savedata(c.get(), s, c.emit3(DATA, Mem(s, off), Const(siz), value), "<input>");
  return {s->P, c.diags};
}

TEST(Savedata, Values) {
  struct Case {
    const char* name;
    int64_t off, siz;
    Addr value;
    Bytes big, little;
    const char* diag;
  };
  // Sixteen zeros then 9: a store at offset 16 grows the symbol to 17 bytes, and the gap is
  // zero-filled.
  Bytes at16(16, 0);
  at16.push_back(9);
  // Rejected sizes still grow the symbol to off+siz zeros before the diagnostic ({0,0,0} for 3
  // bytes, {0,0} for offset 2 size 0). Strings are zero-padded or cut to siz, and a register
  // operand is reported with the instruction's listing.
  const Case cases[] = {
      {"int8 truncated", 0, 1, Const(0x1234), {0x34}, {0x34}, nullptr},
      {"int16 -1", 0, 2, Const(-1), {0xff, 0xff}, {0xff, 0xff}, nullptr},
      {"int32", 0, 4, Const(0x01020304), {1, 2, 3, 4}, {4, 3, 2, 1}, nullptr},
      {"int64", 0, 8, Const(0x0102030405060708), {1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1}, nullptr},
      {"int at offset", 16, 1, Const(9), at16, at16, nullptr},
      {"int 3 bytes", 0, 3, Const(1), {0, 0, 0}, {0, 0, 0}, "unexpected 3-byte integer constant"},
      {"int 0 bytes", 2, 0, Const(1), {0, 0}, {0, 0}, "unexpected 0-byte integer constant"},
      {"float32", 0, 4, flt(0.1), {0x3d, 0xcc, 0xcc, 0xcd}, {0xcd, 0xcc, 0xcc, 0x3d}, nullptr},
      {"float64", 0, 8, flt(0.1), {0x3f, 0xb9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9a},
       {0x9a, 0x99, 0x99, 0x99, 0x99, 0x99, 0xb9, 0x3f}, nullptr},
      {"float32 overflow", 0, 4, flt(1e300), {0x7f, 0x80, 0, 0}, {0, 0, 0x80, 0x7f}, nullptr},
      {"float32 -overflow", 0, 4, flt(-1e300), {0xff, 0x80, 0, 0}, {0, 0, 0x80, 0xff}, nullptr},
      {"float32 max", 0, 4, flt(3.4028235e38), {0x7f, 0x7f, 0xff, 0xff}, {0xff, 0xff, 0x7f, 0x7f}, nullptr},
      {"float 2 bytes", 0, 2, flt(0.1), {0, 0}, {0, 0}, "unexpected 2-byte floating point constant"},
      {"short string", 0, 8, str("hello"), bytesOf(std::string("hello\0\0\0", 8)),
       bytesOf(std::string("hello\0\0\0", 8)), nullptr},
      {"long string", 0, 8, str("hello, world"), bytesOf("hello, w"), bytesOf("hello, w"), nullptr},
      {"empty string", 4, 0, str(""), {0, 0, 0, 0}, {0, 0, 0, 0}, nullptr},
      {"register", 0, 4, Reg(REG_W0), {0, 0, 0, 0}, {0, 0, 0, 0}, "bad data: 00000 (<unknown line number>)\tDATA\ts(SB), 4, W0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Stored b = store(&testArch, k.off, k.siz, k.value);
    Stored l = store(&testArchLE, k.off, k.siz, k.value);
    EXPECT_EQ(b.p, k.big);
    EXPECT_EQ(l.p, k.little);
    std::vector<std::string> want;
    if (k.diag) want.push_back(k.diag);
    // Only the big-endian run's diagnostics are compared; the little-endian run is checked for
    // bytes alone.
    EXPECT_EQ(b.diags, want);
  }
}

TEST(Savedata, Relocations) {
  Ctx c;
  LSym* s = c.sym("s");
  LSym* t = c.sym("t");
  // An 8-byte address at 0, then a 3-byte one with no symbol at 8.
  savedata(c.get(), s, c.emit3(DATA, Mem(s, 0), Const(8), addr(t, 16)), "<input>");
  savedata(c.get(), s, c.emit3(DATA, Mem(s, 8), Const(3), addr(nullptr, -4)), "<input>");
  Addr constSym = Const(5);
  constSym.Sym = t;
  // A constant that carries a symbol also becomes a relocation, here with size 0 and Add taken
  // from the constant's value, 5.
  savedata(c.get(), s, c.emit3(DATA, Mem(s, 11), Const(0), constSym), "<input>");
  // Relocated bytes are zero-filled up to off+siz, which is 8+3 = 11; the size-0 relocation at 11
  // adds nothing.
  EXPECT_EQ(s->P, Bytes(11, 0));
  ASSERT_EQ(s->R.size(), 3u);
  struct Want {
    int32_t off;
    uint8_t siz;
    int64_t add;
    LSym* sym;
  };
  const Want want[] = {{0, 8, 16, t}, {8, 3, -4, nullptr}, {11, 0, 5, t}};
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(s->R[i].Off, want[i].off);
    EXPECT_EQ(s->R[i].Siz, want[i].siz);
    EXPECT_EQ(s->R[i].Type, RELOC_ADDRESS);
    EXPECT_EQ(s->R[i].Add, want[i].add);
    EXPECT_EQ(s->R[i].Sym, want[i].sym);
  }
  EXPECT_TRUE(c.diags.empty());
}

TEST(Savedata, OrderAndOffsets) {
  Ctx c;
  c->Enforce_data_order = 1;
  LSym* s = c.sym("s");
  savedata(c.get(), s, c.emit3(DATA, Mem(s, 0), Const(8), Const(-1)), "<input>");
  // Offset 4 lies before the 8 bytes already written. The diagnostic names that end, and the
  // expected bytes show that the zeros are still stored over bytes 4 to 7.
  Prog* back = c.emit3(DATA, Mem(s, 4), Const(4), Const(0));
  savedata(c.get(), s, back, "<input>");
  savedata(c.get(), s, c.emit3(DATA, Mem(s, 8), Const(1), Const(1)), "<input>");
  // The offset is the low 32 bits of the operand.
  savedata(c.get(), s, c.emit3(DATA, Mem(s, (int64_t(1) << 32) + 9), Const(1), Const(2)), "<input>");
  EXPECT_EQ(s->P, (Bytes{0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 1, 2}));
  EXPECT_EQ(c.diags, (std::vector<std::string>{
                         "data out of order (already have 8)\n00000 (<unknown line number>)\tDATA\ts+4(SB), 4, $0"}));

  c->Enforce_data_order = 0;
  c.diags.clear();
  // With enforcement off, going back to offset 0 overwrites silently.
  savedata(c.get(), s, c.emit3(DATA, Mem(s, 0), Const(1), Const(7)), "<input>");
  EXPECT_EQ(s->P[0], 7);
  EXPECT_TRUE(c.diags.empty());

  // The largest offset and size are accepted.
  LSym* big = c.sym("big");
  // Offset 1073741823 with size 99 is the largest accepted pair: the symbol grows to 1073741922
  // bytes and "x" is zero-padded.
  savedata(c.get(), big, c.emit3(DATA, Mem(big, 1073741823), Const(99), str("x")), "<input>");
  EXPECT_EQ(big->P.size(), 1073741823u + 99);
  EXPECT_EQ(big->P[1073741823], 'x');
}

// Requests at or below the current length, including negative ones, leave the contents unchanged.
TEST(Symgrow, GrowsNeverShrinks) {
  Ctx c;
  LSym* s = c.sym("s");
  Symgrow(c.get(), s, 3);
  EXPECT_EQ(s->P, Bytes(3, 0));
  s->P[2] = 5;
  Symgrow(c.get(), s, 2);
  Symgrow(c.get(), s, -1);
  EXPECT_EQ(s->P, (Bytes{0, 0, 5}));
  Symgrow(c.get(), s, 5);
  EXPECT_EQ(s->P, (Bytes{0, 0, 5, 0, 0}));
}

TEST(SavedataFatal, Limits) {
  struct Case {
    int64_t off, siz;
  };
  // Each case goes one past a limit: offset 1<<30, size 100, a negative offset or size, and an
  // offset whose low 32 bits are negative.
  const Case cases[] = {{1073741824, 1}, {0, 100}, {-1, 1}, {0, -1}, {int64_t(0x80000000), 1}};
  for (const Case& k : cases) {
    // The fatal error exits the process, so each store runs in a child and its status and stderr
    // are inspected.
    testutil::ChildResult r = testutil::runChild([&] { store(&testArch, k.off, k.siz, Const(0)); });
    EXPECT_EQ(r.status, 1) << k.off << " " << k.siz;
    EXPECT_TRUE(testutil::hasDatePrefix(r.err));
    // The first 20 characters are the date prefix that hasDatePrefix checks; the rest must be
    // exactly the message.
    EXPECT_EQ(r.err.substr(std::min<size_t>(20, r.err.size())), "<input>: mangled input file\n");
  }
  testutil::ChildResult r = testutil::runChild([] {
    Ctx c;
    // 2147483648 is 2^31, and the message echoes it in decimal.
    Symgrow(c.get(), c.sym("s"), 2147483648);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(testutil::hasDatePrefix(r.err));
  EXPECT_EQ(r.err.substr(std::min<size_t>(20, r.err.size())), "Symgrow size 2147483648 too long\n");
}

}  // namespace
}  // namespace objtest
