/*
 * Checks how the PowerPC tables plug into the shared core. Register numbers and opcodes print
 * through obj::Rconv and obj::Aconv, and opcode values follow the Anames list counted from ABase.
 * The two descriptors share every hook and size and differ only in name and byte order. Each test
 * calls init first, and one test shows that a repeated call leaves earlier settings alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "obj/list.h"
#include "obj/ppc64/aout.h"
#include "obj/ppc64/asm9.h"
#include "obj/ppc64/obj9.h"

namespace ppc64 {
namespace {

TEST(Registration, RegistersAndOpcodesPrintThroughTheCore) {
  // init comes first so that the lookups below see the PowerPC names.
  init();
  const struct {
    int32_t r;
    const char* text;
  } regs[] = {
      {0, "NONE"},          {REG_R0 + 3, "R3"},     {REG_R29, "R29"},      {REG_R30, "g"},
      {REG_R31, "R31"},     {REG_F0, "F0"},         {REG_F31, "F31"},      {REG_CR7, "CR7"},
      {REG_CR, "CR"},       {REG_MSR, "MSR"},       {REG_FPSCR, "FPSCR"},  {REG_XER, "XER"},
      {REG_LR, "LR"},       {REG_CTR, "CTR"},       {0x1400, "SPR(0)"},    {0x1402, "SPR(2)"},
      {0x17ff, "SPR(1023)"}, {0x1800, "DCR(0)"},    {0x1bff, "DCR(1023)"}, {0x104b, "Rgok(75)"},
      {0x13ff, "Rgok(1023)"}, {0x1c00, "R???7168"},
  };
  for (const auto& c : regs) EXPECT_EQ(obj::Rconv(c.r), c.text) << c.r;

  const struct {
    int32_t a;
    std::string text;
  } ops[] = {
      {ADD, "ADD"},   {0x4013, "ADD"},   {HRFID, "HRFID"}, {LAST, "LAST"}, {0x4000, ""},
      {0x4012, ""},   {obj::JMP, "JMP"}, {LAST + 1, "A???" + std::to_string(LAST + 1)},
      {ADDMEV, "ADDMEV"}, {SRAW, "SRAW"}, {NEGV, "NEGV"}, {BVS, "BVS"},
  };
  for (const auto& c : ops) EXPECT_EQ(obj::Aconv(c.a), c.text) << c.a;
}

TEST(Registration, OpcodeNumbersFollowTheNameList) {
  init();
  // Every slot below A_ARCHSPECIFIC is empty, so the first PowerPC name sits at ADD - ABase.
  for (int i = 0; i < obj::A_ARCHSPECIFIC; i++) EXPECT_STREQ(Anames[i], "") << i;
  EXPECT_STREQ(Anames[ADD - ABase], "ADD");
  EXPECT_STREQ(Anames[HRFID - ABase], "HRFID");
  EXPECT_STREQ(Anames[LAST - ABase], "LAST");
  // Every opcode has a name, and the registered printer answers it for the
  // whole list.
  for (int a = ADD; a < LAST; a++) {
    EXPECT_STRNE(Anames[a - ABase], "") << a;
    EXPECT_EQ(obj::Aconv(a), Anames[a - ABase]) << a;
  }
  // The numbering follows the list.
  EXPECT_EQ(ADDMECC, 0x401c);
  EXPECT_EQ(ADDMEVCC, 0x401d);
  EXPECT_EQ(SRW, 0x40ba);
  EXPECT_EQ(SRAW, 0x40bb);
  EXPECT_EQ(NEGVCC, 0x40a3);
  const int16_t branches[] = {BC, BCL, BEQ, BGE, BGT, BLE, BLT, BNE, BVC, BVS};
  // The ten conditional branches are consecutive: BC is 0x402b and BVS is 0x402b + 9 = 0x4034.
  for (int i = 0; i < 10; i++) EXPECT_EQ(branches[i], 0x402b + i);
}

TEST(Registration, InitRunsOnceAndDescriptorsDifferOnlyInNameAndOrder) {
  init();
  EXPECT_TRUE(Linkppc64.ByteOrder.big);
  EXPECT_FALSE(Linkppc64le.ByteOrder.big);

  // A second call returns at once: it does not reset what it set before.
  Linkppc64le.ByteOrder = base::BigEndian;
  // If this second init rewrote the descriptors, the big-endian order planted on the little-endian
  // descriptor would be lost.
  init();
  EXPECT_TRUE(Linkppc64le.ByteOrder.big);
  // Restores the order so that later tests see the descriptor as init left it.
  Linkppc64le.ByteOrder = base::LittleEndian;

  for (const obj::LinkArch* a : {&Linkppc64, &Linkppc64le}) {
    EXPECT_EQ(a->Thechar, '9');
    EXPECT_EQ(a->Preprocess, &preprocess);
    EXPECT_EQ(a->Assemble, &span9);
    EXPECT_EQ(a->Follow, &follow);
    EXPECT_EQ(a->Progedit, &progedit);
    EXPECT_EQ(a->UnaryDst, nullptr);
    EXPECT_EQ(a->Minlc, 4);
    EXPECT_EQ(a->Ptrsize, 8);
    EXPECT_EQ(a->Regsize, 8);
  }
  EXPECT_EQ(Linkppc64.Name, "ppc64");
  EXPECT_EQ(Linkppc64le.Name, "ppc64le");
}

}  // namespace
}  // namespace ppc64
