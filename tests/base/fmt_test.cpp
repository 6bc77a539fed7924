/*
 * Checks base::Sprintf and base::Appendf against tables of format strings and the exact text each
 * should produce. The tables cover integers, runes, floats, infinities and NaN, strings, quoting,
 * pointers, types with a String method, malformed formats and star arguments. The F macro expands
 * to two initializers, so each Case holds the format beside the result computed when the table is
 * built. check compares every result with its wanted text and names the format on failure.
 */
#include "base/fmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace fmttest {

// A type with a String method: %v, %s, %q and %x are expected to format its String text, while %d
// reports a bad verb naming the type and that text.
struct Reg {
  int n;
  std::string String() const { return "R" + std::to_string(n); }
};

enum class Color : uint8_t { Red = 1 };

struct Case {
  const char* format;
  std::string got;
  const char* want;
};

// F keeps the format beside the result so a failure names its case.
#define F(format, ...) format, base::Sprintf(format, __VA_ARGS__)
// For formats without arguments, where F would leave a trailing comma in the call.
#define F0(format) format, base::Sprintf(format)

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << "format " << c.format;
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Precision sets a minimum digit count and turns zero padding off: in "%08.3d" of 7 the digits
// become 007 and width 8 adds five spaces. Negative signed values print a minus and the magnitude
// in hex, and a char prints as its number.
TEST(Sprintf, Integers) {
  check({
      {F("%d|%v", 12345, -12345), "12345|-12345"},
      {F("%d", int64_t(INT64_MIN)), "-9223372036854775808"},
      {F("%d", UINT64_MAX), "18446744073709551615"},
      {F("%5d|%-5d|", 42, 42), "   42|42   |"},
      {F("%05d|%05d", -42, 42), "-0042|00042"},
      {F("%+d|% d|% d|%+d", 42, 42, -42, 0), "+42| 42|-42|+0"},
      {F("%-05d|", 42), "42   |"},   // '-' beats '0'
      {F("%08.3d|", 7), "     007|"},  // precision turns zero padding off
      {F("%+.3d", 7), "+007"},
      {F("%.0d|%3.0d|", 0, 0), "|   |"},
      {F("%x|%X|%o", 255, 255, 8), "ff|FF|10"},
      {F("%x|%x", -31, int8_t(-128)), "-1f|-80"},
      {F("%x|%d", uint8_t(255), uint16_t(65535)), "ff|65535"},
      {F("%#x|%#x|%#X", 0, 255, 255), "0x0|0xff|0XFF"},
      {F("%#04x|%#8x|%#-8x|", 4, 255, 255), "0x0004|    0xff|0xff    |"},
      {F("%#o|%#o|%#.3o", 8, 0, 8), "010|0|010"},
      {F("%d", Color::Red), "1"},
      {F("%v", 'a'), "97"},
      {F("%#v|%#v", 255u, -1), "0xff|-1"},
  });
}

// Code points that are negative, past 0x10FFFF or surrogates print as U+FFFD.
TEST(Sprintf, Runes) {
  check({
      {F("%c|%c|%c", 'A', 0x4E16, 0x1F600), "A|\u4E16|\U0001F600"},
      {F("%c|%c|%c", -1, 0x110000, 0xD800), "\uFFFD|\uFFFD|\uFFFD"},
      {F("%3c|%-3c|", 0x4E16, 'x'), "  \u4E16|x  |"},  // width counts runes
      {F("%q|%q|%q|%q", 'x', '\'', '"', '\n'), R"('x'|'\''|'"'|'\n')"},
      {F("%q|%+q", 0x263A, 0x263A), "'\u263A'|'\\u263a'"},
      {F("%q|%q|%q|%q", 0, 0x7f, 0x10FFFF, 0x110000), "'\\x00'|'\\u007f'|'\\U0010ffff'|'\uFFFD'"},
  });
}

// %v prints the shortest text that reads back as the same value, using exponent form from 1e6 up
// and below 1e-4. %.0f of 2.5 and 3.5 gives 2 and 4, rounding halves to even.
TEST(Sprintf, Floats) {
  check({
      {F("%v|%v|%v|%v", 1.0, 0.1, 123456.0, 1e6), "1|0.1|123456|1e+06"},
      {F("%v|%v|%v|%v", 0.0001, 1e-5, 1e21, 3e100), "0.0001|1e-05|1e+21|3e+100"},
      {F("%v|%v", 1.0 / 3, -0.0), "0.3333333333333333|-0"},
      // A float32 prints its own shortest form, not its double's.
      {F("%v|%v|%g", 0.1f, double(0.1f), 16777216.0f), "0.1|0.10000000149011612|1.6777216e+07"},
      {F("%e|%E|%.2e", 1.0, 1234.5678, 0.0), "1.000000e+00|1.234568E+03|0.00e+00"},
      {F("%e|%.3e|%e", 1e-300, 1234.5678, 5e-324), "1.000000e-300|1.235e+03|4.940656e-324"},
      {F("%f|%.2f|%.0f|%.0f", 3.14159, 2.675, 2.5, 3.5), "3.141590|2.67|2|4"},
      {F("%f", 1e20), "100000000000000000000.000000"},
      {F("%.30f", 0.1), "0.100000000000000005551115123126"},
      {F("%5.2f|%-8.2f|%08.3f|%08.3f", 3.14159, 1.5, 3.14159, -3.14159),
       " 3.14|1.50    |0003.142|-003.142"},
      {F("%+.1f|% .1f|%+08.2f|% 08.2f", 1.0, 1.0, 1.5, 1.5), "+1.0| 1.0|+0001.50| 0001.50"},
      {F("%g|%g|%g|%G", 100000.0, 1000000.0, 1e-7, 1e-10), "100000|1e+06|1e-07|1E-10"},
      {F("%.3g|%.3g|%.2g|%.3g|%.0g", 1234.0, 100.0, 100.0, 0.0, 2.5), "1.23e+03|100|1e+02|0|2"},
      {F("%.17g|%.3g", 0.1, 9.999), "0.10000000000000001|10"},
      {F("%#g|%#.3g|%#g|%#g", 1.0, 1.0, 1e6, 0.0), "1.00000|1.00|1.00000e+06|0.00000"},
      {F("%#.0f|%#.0e|%#e", 1.0, 1.0, 1.0), "1.|1.e+00|1.000000e+00"},
      {F("%.3v|%10.4v|", 3.14159, 3.14159), "3.14|     3.142|"},
  });
  // Precision past a double's exact expansion keeps printing zeros.
  std::string s = base::Sprintf("%.1100f", 5e-324);
  // 5e-324 is 2^-1074, whose exact expansion has 1074 decimal places ending in 5; "0." plus 1100
  // digits is 1102 bytes, the last 26 of them zeros.
  ASSERT_EQ(s.size(), 1102u);
  EXPECT_EQ(s.substr(s.size() - 30), "562500000000000000000000000000");
  // "1.", 1000 digits and "e+00" make 1006 bytes.
  EXPECT_EQ(base::Sprintf("%.1000e", 1.0).size(), 1006u);
}

// Precision does not apply to infinities and NaN, positive infinity gets a plus sign, and a space
// flag replaces that sign.
TEST(Sprintf, InfNaN) {
  check({
      {F("%v|%v|%v", kInf, -kInf, kNaN), "+Inf|-Inf|NaN"},
      {F("%.17g|%f|%e|%g", kInf, -kInf, kInf, kNaN), "+Inf|-Inf|+Inf|NaN"},
      {F("%+f|% f|% f|%+f", kNaN, kNaN, kInf, -kInf), "+NaN| NaN| Inf|-Inf"},
      // Not numbers, so never zero padded.
      {F("%06f|%-6v|%6v|", kInf, kNaN, -kInf), "  +Inf|NaN   |  -Inf|"},
      {F("%v", float(kInf)), "+Inf"},
  });
}

// Width and precision count runes, not bytes. %x encodes each byte in hex, the space flag
// separates bytes, and precision limits the input bytes, so "%.1x" of "ab" is 61.
TEST(Sprintf, Strings) {
  check({
      {F("%s|%v", "abc", std::string("def")), "abc|def"},
      {F("%5s|%-5s|%05s|", "abc", "abc", "abc"), "  abc|abc  |00abc|"},
      {F("%.2s|%.1s|%.5s", "abc", "\u65E5\u672C", "ab"), "ab|\u65E5|ab"},
      {F("%4s|%-4s|", "\u65E5\u672C", "\u65E5\u672C"), "  \u65E5\u672C|\u65E5\u672C  |"},  // runes, not bytes
      {F("%x|%X|% x|%#x|%# x|%.1x", "hi", "\xff", "abc", "ab", "ab", "ab"),
       "6869|FF|61 62 63|0x6162|0x61 0x62|61"},
      {F("%6x|%-6x|%4x|", "ab", "ab", ""), "  6162|6162  |    |"},
      {F("%t|%v|%5t|", true, false, true), "true|false| true|"},
  });
}

TEST(Sprintf, Quote) {
  check({
      {F("%q", "abc"), R"("abc")"},
      // Only bytes below 0x20 take \x; DEL is an ordinary non-printable character.
      {F("%q", "a\"b\\c\n\t\a\b\f\r\v\x01\x1f\x7f'"), R"("a\"b\\c\n\t\a\b\f\r\v\x01\x1f\u007f'")"},
      {F("%q|%+q", "\u65E5\u672C", "\u65E5\u672C"), "\"\u65E5\u672C\"|\"\\u65e5\\u672c\""},
      {F("%q|%q|%q", "\xff", "a\xe6\x97", "\xed\xa0\x80"), R"("\xff"|"a\xe6\x97"|"\xed\xa0\x80")"},
      {F("%q|%q|%q", "\u00AD", "\u2028", "\uFEFF"), R"("\u00ad"|"\u2028"|"\ufeff")"},
      {F("%q|%q", "\U0001F600", "\U000F0000"), "\"\U0001F600\"|\"\\U000f0000\""},
      // Unassigned code points are not printable; their neighbours are.
      {F("%q|%q|%q|%q", "\u0377\u0378", "\u2064\u2065", "\U0002A6DF\U0002A6E0", 0x0378),
       "\"\u0377\\u0378\"|\"\\u2064\\u2065\"|\"\U0002A6DF\\U0002a6e0\"|'\\u0378'"},
      {F("%#q|%#q|%#q", "abc", "a`b", "a\nb"), "`abc`|\"a`b\"|\"a\\nb\""},
      {F("%8q|%-8q|%.1q", "ab", "ab", "abc"), R"(    "ab"|"ab"    |"a")"},
      {F("%#v", "a\n"), R"("a\n")"},
  });
  EXPECT_EQ(base::Quote("tab\there \u263A \x80"), R"("tab\there )" "\u263A" R"( \x80")");
  EXPECT_EQ(base::Quote(""), R"("")");
}

// 0x1234 is 4660, the %d form. A null pointer prints 0x0 under %p and <nil> under %v, and a null
// pointer to a type with a String method prints <nil> with no width padding.
TEST(Sprintf, PointersNilStringers) {
  const void* p = reinterpret_cast<const void*>(uintptr_t(0x1234));
  const int* np = nullptr;
  Reg r{3};
  const Reg* nr = nullptr;
  check({
      {F("%p|%v|%#p|%x|%d", p, p, p, p, p), "0x1234|0x1234|1234|1234|4660"},
      {F("%p|%v", np, np), "0x0|<nil>"},
      {F("%v|%d|%s", nullptr, nullptr, static_cast<const char*>(nullptr)), "<nil>|%!d(<nil>)|%!s(<nil>)"},
      {F("%v|%s|%q|%x|%5s|", r, r, r, r, r), "R3|R3|\"R3\"|5233|   R3|"},
      {F("%v|%s|%v|%5s|", &r, nr, nr, nr), "R3|<nil>|<nil>|<nil>|"},
      {F("%d", nr), "%!d(*fmttest::Reg=<nil>)"},
      {F("%d", r), "%!d(fmttest::Reg=R3)"},
      {F("%s", p), "%!s(*void=0x1234)"},
      {F("%p", 3), "%!p(int=3)"},
  });
}

// A verb the argument cannot take prints %!verb(type=value), with width applied to the value. A
// missing argument prints MISSING, and unused arguments are listed after EXTRA.
TEST(Sprintf, Errors) {
  check({
      {F0("%d"), "%!d(MISSING)"},
      {F("%d %s", 1), "1 %!s(MISSING)"},
      {F("%d", 1, 3, "x"), "1%!(EXTRA int=3, string=x)"},
      {F("x", int64_t(2), uint8_t(7), 1.5, true, nullptr, Reg{4}),
       "x%!(EXTRA int64=2, uint8=7, float64=1.5, bool=true, <nil>, fmttest::Reg=R4)"},
      {F("%z|%d|%s|%d", 3, "abc", 3, 1.5), "%!z(int=3)|%!d(string=abc)|%!s(int=3)|%!d(float64=1.5)"},
      {F("%d|%x|%s|%c", 1.5f, true, uint8_t(7), "c"), "%!d(float32=1.5)|%!x(bool=true)|%!s(uint8=7)|%!c(string=c)"},
      {F("%5z|%\u00E4", 3, 3), "%!z(int=    3)|%!\u00E4(int=3)"},
      {F0("abc%"), "abc%!(NOVERB)"},
      {F0("%-"), "%!(NOVERB)"},
      {F("%5.", 3), "%!.(int=    3)"},
      {F("%%|%5%|%d%%", 5), "%|%|5%"},
  });
}

// A negative star width left-justifies. A width that is not an integer, or is too large, prints
// BADWIDTH, and a negative precision prints BADPREC.
TEST(Sprintf, StarArguments) {
  check({
      {F("%*d|%-*d|%*d|", 5, 42, 5, 42, -5, 42), "   42|42   |42   |"},
      {F("%.*f|%*.*f", 2, 3.14159, 6, 1, 3.14159), "3.14|   3.1"},
      {F("%*d|%.*d", "x", 42, -1, 42), "%!(BADWIDTH)42|%!(BADPREC)42"},
      {F("%*d", 10000000, 1), "%!(BADWIDTH)1"},
      {F0("%*d"), "%!(BADWIDTH)%!d(MISSING)"},
      {F("%*d", uint8_t(3), 1), "  1"},
  });
}

// A string_view with an embedded NUL keeps all three bytes, and a width pads a one-byte NUL string
// to five.
TEST(Sprintf, Appendf) {
  std::string s = "x=";
  base::Appendf(s, "%d", 1);
  base::Appendf(s, ",%s", "y");
  EXPECT_EQ(s, "x=1,y");
  EXPECT_EQ(base::Sprintf("no verbs"), "no verbs");
  EXPECT_EQ(base::Sprintf("%s|%5s", std::string_view("a\0b", 3), std::string(1, '\0')), std::string("a\0b|    \0", 9));
}

#undef F
#undef F0

}  // namespace fmttest
