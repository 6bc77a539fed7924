/*
 * Tests for the wrapping integer helpers, the float-to-int conversion and the byte-order helpers.
 * Each arithmetic case puts its operand through rt so that the helper runs on a value known only
 * at run time. The expected results are what two's-complement wrapping gives, plus fixed answers
 * for shifts, division and conversions that plain C++ leaves undefined.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/endian.h"
#include "base/wrap.h"

namespace {

// Limits used as the edges where wrapping shows.
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();

// Run time values, so the sanitizers see the arithmetic rather than the compiler folding it.
template <class T>
T rt(T v) {
  // Reading through a volatile stops the value from being known at compile time.
  volatile T x = v;
  return x;
}

TEST(Wrap, Arithmetic) {
  using namespace base;
  // INT64_MAX + 1 wraps round to INT64_MIN.
  EXPECT_EQ(wrap_add(rt(kMax64), int64_t(1)), kMin64);
  EXPECT_EQ(wrap_sub(rt(kMin32), int32_t(1)), kMax32);
  // INT64_MIN * -1 has no positive result and wraps back to INT64_MIN.
  EXPECT_EQ(wrap_mul(rt(kMin64), int64_t(-1)), kMin64);
  // INT32_MAX * 2 is 0xFFFFFFFE, which is -2 as an int32_t.
  EXPECT_EQ(wrap_mul(rt(kMax32), int32_t(2)), -2);
  // Narrow operands promote to int; the product must not overflow there.
  EXPECT_EQ(wrap_mul(rt<uint16_t>(0xFFFF), uint16_t(0xFFFF)), 1);
  // (-32768)^2 is 2^30, whose low 16 bits are all zero.
  EXPECT_EQ(wrap_mul(rt<int16_t>(-32768), int16_t(-32768)), 0);
  EXPECT_EQ(wrap_neg(rt(kMin64)), kMin64);
  // Negating unsigned 1 gives the type's maximum.
  EXPECT_EQ(wrap_neg(rt<uint32_t>(1)), 0xFFFFFFFFu);

  // Shifting 1 left into the sign bit gives INT64_MIN.
  EXPECT_EQ(wrap_shl(rt<int64_t>(1), 63), kMin64);
  // A shift count as wide as the type gives 0 rather than undefined behaviour.
  EXPECT_EQ(wrap_shl(rt<int64_t>(-1), 64), 0);
  // Only bit 0 of 0xFFFF lands inside 16 bits, at bit 15, so the result is 0x8000.
  EXPECT_EQ(wrap_shl(rt<uint16_t>(0xFFFF), 15), 0x8000);
  // Right shifts of signed values keep the sign: -8 gives -4.
  EXPECT_EQ(shr(rt<int64_t>(-8), 1), -4);
  // A count at or beyond the width leaves only the sign: -1 for negatives, 0 for the others and
  // for unsigned values.
  EXPECT_EQ(shr(rt<int64_t>(-8), 200), -1);
  EXPECT_EQ(shr(rt<int64_t>(8), 64), 0);
  EXPECT_EQ(shr(rt<uint64_t>(~0ull), 64), 0u);
  EXPECT_EQ(shr(rt<uint64_t>(~0ull), 63), 1u);

  // INT64_MIN / -1 wraps to INT64_MIN, and division by zero gives 0 instead of trapping.
  EXPECT_EQ(wrap_div(rt(kMin64), int64_t(-1)), kMin64);
  EXPECT_EQ(wrap_div(rt<int64_t>(7), int64_t(0)), 0);
  // Quotients truncate toward zero (-7/2 is -3), and the remainder takes the dividend's sign (-1).
  EXPECT_EQ(wrap_div(rt<int64_t>(-7), int64_t(2)), -3);
  EXPECT_EQ(wrap_rem(rt(kMin64), int64_t(-1)), 0);
  EXPECT_EQ(wrap_rem(rt<int64_t>(-7), int64_t(2)), -1);
  EXPECT_EQ(wrap_rem(rt<uint64_t>(7), uint64_t(0)), 0u);
}

// float_to_int64 truncates toward zero. Every value outside the int64 range, NaN and both
// infinities give INT64_MIN.
TEST(Wrap, FloatToInt) {
  EXPECT_EQ(base::float_to_int64(-1.9), -1);
  EXPECT_EQ(base::float_to_int64(1e18), 1000000000000000000);
  EXPECT_EQ(base::float_to_int64(-9223372036854775808.0), kMin64);
  // 2^63 is one past INT64_MAX, so it is out of range as well.
  EXPECT_EQ(base::float_to_int64(9223372036854775808.0), kMin64);
  EXPECT_EQ(base::float_to_int64(std::nan("")), kMin64);
  EXPECT_EQ(base::float_to_int64(-INFINITY), kMin64);
}

TEST(Endian, Layouts) {
  uint8_t b[8];
  base::put16be(b, 0x0102);
  EXPECT_EQ((std::vector<uint8_t>(b, b + 2)), (std::vector<uint8_t>{1, 2}));
  base::put16le(b, 0x0102);
  EXPECT_EQ((std::vector<uint8_t>(b, b + 2)), (std::vector<uint8_t>{2, 1}));
  base::put32be(b, 0x01020304);
  EXPECT_EQ((std::vector<uint8_t>(b, b + 4)), (std::vector<uint8_t>{1, 2, 3, 4}));
  base::put32le(b, 0x01020304);
  EXPECT_EQ((std::vector<uint8_t>(b, b + 4)), (std::vector<uint8_t>{4, 3, 2, 1}));
  base::put64be(b, 0x0102030405060708);
  EXPECT_EQ((std::vector<uint8_t>(b, b + 8)), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  base::put64le(b, 0x0102030405060708);
  EXPECT_EQ((std::vector<uint8_t>(b, b + 8)), (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));

  // High bits set in every byte: sign extension or lost bytes would show.
  const uint8_t h[8] = {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8};
  EXPECT_EQ(base::get16be(h), 0xF1F2);
  EXPECT_EQ(base::get16le(h), 0xF2F1);
  EXPECT_EQ(base::get32be(h), 0xF1F2F3F4u);
  EXPECT_EQ(base::get32le(h), 0xF4F3F2F1u);
  EXPECT_EQ(base::get64be(h), 0xF1F2F3F4F5F6F7F8ull);
  EXPECT_EQ(base::get64le(h), 0xF8F7F6F5F4F3F2F1ull);

  // Each ByteOrder object writes and then reads back the same value.
  for (const base::ByteOrder& o : {base::BigEndian, base::LittleEndian}) {
    o.PutUint16(b, 0xBEEF);
    EXPECT_EQ(o.Uint16(b), 0xBEEF);
    o.PutUint32(b, 0xDEADBEEF);
    EXPECT_EQ(o.Uint32(b), 0xDEADBEEFu);
    // Byte 0 shows which end comes first: the most significant byte for big-endian, the least
    // significant for little-endian.
    EXPECT_EQ(b[0], o.big ? 0xDE : 0xEF);
    o.PutUint64(b, 0x8877665544332211);
    EXPECT_EQ(o.Uint64(b), 0x8877665544332211ull);
    EXPECT_EQ(b[0], o.big ? 0x88 : 0x11);
  }
}

}  // namespace
