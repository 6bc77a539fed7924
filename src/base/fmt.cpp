/*
 * Formats a printf-style template and a typed argument list into a std::string. Vappendf builds a
 * Printer over the output string. doPrintf scans the template, reads each directive's flags, width
 * and precision into Flags, and sends each argument by kind to the integer, float, string or
 * pointer routines. Errors never throw; they are written inline as %!verb(type=value),
 * %!(MISSING), %!(NOVERB), %!(BADWIDTH), %!(BADPREC) and a trailing %!(EXTRA ...). Widths count
 * runes with a local UTF-8 decoder, and quoting escapes every rune that isPrint rejects, using the
 * range tables of isprint.h.
 */
#include "base/fmt.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "base/isprint.h"

namespace base {

namespace {

// The 17th character is the 'x' or 'X' that follows "0" in the %#x prefix; callers reach it as
// digits[16].
constexpr char kLowerHex[] = "0123456789abcdefx";
constexpr char kUpperHex[] = "0123456789ABCDEFX";
constexpr uint32_t kRuneError = 0xFFFD;
constexpr uint32_t kMaxRune = 0x10FFFF;

// Decodes the rune at s[i]. Malformed input (bad lead or continuation byte,
// overlong form, surrogate, past U+10FFFF, cut short) gives U+FFFD of width 1.
int decodeRune(std::string_view s, size_t i, uint32_t* r) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[i + k]); };
  // n is the number of bytes left from i; callers must pass i < s.size().
  const size_t n = s.size() - i;
  const uint8_t c = b(0);
  if (c < 0x80) {
    *r = c;
    return 1;
  }
  *r = kRuneError;
  int size;
  // lo and hi bound the second byte. E0 needs A0 or more to reject overlong 3-byte forms, ED stops
  // at 9F to exclude surrogates D800-DFFF, F0 needs 90 or more to reject overlong 4-byte forms,
  // and F4 stops at 8F so nothing passes U+10FFFF.
  uint8_t lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    size = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    size = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    size = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    // C0, C1, F5-FF and a lone continuation byte are never valid leads.
    return 1;
  }
  if (n < size_t(size) || b(1) < lo || b(1) > hi) return 1;
  // Keeps the payload bits of the lead byte: 0x7F>>2 = 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
  // For example C3 A9 gives (0x03<<6)|0x29 = 0xE9.
  uint32_t v = c & (0x7F >> size);
  v = v << 6 | (b(1) & 0x3F);
  for (int k = 2; k < size; k++) {
    if (b(k) < 0x80 || b(k) > 0xBF) return 1;
    v = v << 6 | (b(k) & 0x3F);
  }
  *r = v;
  return size;
}

// Each malformed byte counts as one rune, so padding widths measure runes, not bytes.
size_t runeCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); n++) {
    if (static_cast<uint8_t>(s[i]) < 0x80) {
      i++;
    } else {
      uint32_t r;
      i += decodeRune(s, i, &r);
    }
  }
  return n;
}

// Surrogates and values past U+10FFFF encode as U+FFFD.
void appendRune(std::string& out, uint32_t r) {
  if (r < 0x80) {
    out += char(r);
    return;
  }
  if (r > kMaxRune || (r >= 0xD800 && r <= 0xDFFF)) r = kRuneError;
  char b[4];
  int n;
  // The encoded length follows the code point: two bytes below 0x800, three below 0x10000,
  // otherwise four; the last continuation byte is written after the branch.
  if (r < 0x800) {
    b[0] = char(0xC0 | r >> 6);
    n = 2;
  } else if (r < 0x10000) {
    b[0] = char(0xE0 | r >> 12);
    b[1] = char(0x80 | (r >> 6 & 0x3F));
    n = 3;
  } else {
    b[0] = char(0xF0 | r >> 18);
    b[1] = char(0x80 | (r >> 12 & 0x3F));
    b[2] = char(0x80 | (r >> 6 & 0x3F));
    n = 4;
  }
  b[n - 1] = char(0x80 | (r & 0x3F));
  out.append(b, n);
}

// Printable: letters, marks, numbers, punctuation, symbols and the ASCII
// space; controls, format characters, separators, surrogates, private use
// and unassigned code points are not.
bool isPrint(uint32_t r) {
  // ASCII is decided directly: only 0x20 through 0x7E are printable.
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  const auto in = [r](const auto& table) {
    // The tables hold sorted [low, high] pairs; upper_bound finds the first range that starts past
    // r, so r is printable only when the range just before it reaches r.
    auto it = std::upper_bound(std::begin(table), std::end(table), r,
                               [](uint32_t x, const auto& range) { return x < range[0]; });
    return it != std::begin(table) && r <= std::prev(it)[0][1];
  };
  return r < 0x10000 ? in(kPrint16) : in(kPrint32);
}

void appendEscapedRune(std::string& out, uint32_t r, char quote, bool asciiOnly) {
  // The quote character and the backslash are always escaped with a backslash, even though they
  // are printable.
  if (r == uint32_t(quote) || r == '\\') {
    out += '\\';
    out += char(r);
    return;
  }
  if (asciiOnly) {
    if (r < 0x80 && isPrint(r)) {
      out += char(r);
      return;
    }
  } else if (isPrint(r)) {
    appendRune(out, r);
    return;
  }
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
  }
  // Any other control below space takes two hex digits, e.g. 0x1B gives \x1b.
  if (r < ' ') {
    out += "\\x";
    out += kLowerHex[r >> 4];
    out += kLowerHex[r & 0xF];
    return;
  }
  if (r > kMaxRune || (r >= 0xD800 && r <= 0xDFFF)) r = kRuneError;
  int digits = r < 0x10000 ? 4 : 8;
  out += digits == 4 ? "\\u" : "\\U";
  for (int s = (digits - 1) * 4; s >= 0; s -= 4) out += kLowerHex[r >> s & 0xF];
}

void appendQuoted(std::string& out, std::string_view s, char quote, bool asciiOnly) {
  out += quote;
  for (size_t i = 0; i < s.size();) {
    uint32_t r = static_cast<uint8_t>(s[i]);
    int w = 1;
    if (r >= 0x80) w = decodeRune(s, i, &r);
    // A width-1 U+FFFD marks an undecodable byte, which is written as \x plus its value so the
    // byte stays visible; a real U+FFFD in the input decodes with width 3 and goes to
    // appendEscapedRune instead.
    if (w == 1 && r == kRuneError) {
      const auto c = static_cast<uint8_t>(s[i]);
      out += "\\x";
      out += kLowerHex[c >> 4];
      out += kLowerHex[c & 0xF];
    } else {
      appendEscapedRune(out, r, quote, asciiOnly);
    }
    i += size_t(w);
  }
  out += quote;
}

// Whether s can stand unchanged between backquotes.
bool canBackquote(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    uint32_t r;
    int w = decodeRune(s, i, &r);
    i += size_t(w);
    // Multi-byte runes are accepted, except the byte-order mark U+FEFF.
    if (w > 1) {
      if (r == 0xFEFF) return false;
      continue;
    }
    // Invalid bytes, controls other than tab, the backquote and DEL cannot appear between
    // backquotes.
    if (r == kRuneError || (r < ' ' && r != '\t') || r == '`' || r == 0x7F) return false;
  }
  return true;
}

constexpr int kMaxNum = 1000000;  // widths and precisions past this are refused
bool tooLarge(int64_t x) { return x > kMaxNum || x < -kMaxNum; }

// Decimal digits of a finite non-negative float: value = 0.d[0..nd) * 10^dp,
// without trailing zeros; zero has nd == 0.
struct Digits {
  char d[800];  // a double's exact expansion has at most 767 significant digits
  int nd;
  int dp;
};

// Reads the "d[.ddd]e±xx" form of std::to_chars.
void parseScientific(const char* p, const char* end, Digits& dg) {
  // Copies the digits and skips the '.', so "1.2300e-05" gives d = "12300"; trailing zeros are
  // then dropped to "123", and dp = -5 + 1 = -4, i.e. 0.123 × 10^-4.
  dg.nd = 0;
  for (; p < end && *p != 'e'; p++)
    if (*p != '.') dg.d[dg.nd++] = *p;
  int exp = 0;
  bool neg = false;
  if (p < end) {
    p++;
    // The sign character after 'e' is read and skipped, whether it is '+' or '-'.
    neg = *p == '-';
    for (p++; p < end; p++) exp = exp * 10 + (*p - '0');
  }
  while (dg.nd > 0 && dg.d[dg.nd - 1] == '0') dg.nd--;
  // The +1 turns d.ddd × 10^exp into 0.dddd × 10^(exp+1); zero gets dp 0.
  dg.dp = dg.nd == 0 ? 0 : (neg ? -exp : exp) + 1;
}

// State for one directive, reset at every '%'. wid and prec hold the parsed numbers, and the
// *Present fields say whether they were given. plusV and sharpV hold the + and # of a %v after
// doPrintf moves them off plus and sharp.
struct Flags {
  int wid, prec;
  bool widPresent, precPresent, minus, plus, sharp, space, zero, plusV, sharpV;
};

class Printer {
 public:
  explicit Printer(std::string& out) : out_(out) {}
  void doPrintf(std::string_view format, ArgList args);

 private:
  void writePadding(int64_t n) {
    // Pads with '0' or ' ' according to the zero flag; callers clear zero for a moment when zeros
    // would be wrong.
    if (n > 0) out_.append(size_t(n), f_.zero ? '0' : ' ');
  }
  // Pads what was written since start to the width.
  void padFrom(size_t start) {
    if (!f_.widPresent || f_.wid == 0) return;
    // Pads after the fact: it counts the runes written since start, then inserts the padding
    // before them, or appends it after them when left-justified.
    int64_t n = f_.wid - int64_t(runeCount(std::string_view(out_).substr(start)));
    if (n <= 0) return;
    if (f_.minus) writePadding(n);
    else out_.insert(start, size_t(n), f_.zero ? '0' : ' ');
  }
  void padString(std::string_view s) {
    if (!f_.widPresent || f_.wid == 0) {
      out_ += s;
      return;
    }
    int64_t n = f_.wid - int64_t(runeCount(s));
    if (!f_.minus) writePadding(n);
    out_ += s;
    if (f_.minus) writePadding(n);
  }

  void printArg(const Arg& a, uint32_t verb);
  void badVerb(const Arg& a, uint32_t verb);
  void writeTypeName(const Arg& a);

  void fmtInteger(uint64_t u, int base, bool isSigned, const char* digits);
  // Formats as hex with the "0x" prefix forced on or off by leading0x, then restores the caller's
  // # flag.
  void fmt0x64(uint64_t u, bool leading0x) {
    bool sharp = f_.sharp;
    f_.sharp = leading0x;
    fmtInteger(u, 16, false, kLowerHex);
    f_.sharp = sharp;
  }
  void printInteger(uint64_t u, bool isSigned, const Arg& a, uint32_t verb);
  void fmtC(uint64_t c);
  void fmtQc(uint64_t c);

  void printFloat(double v, int size, const Arg& a, uint32_t verb);
  void fmtFloat(double v, int size, char verb, int prec);
  void fmtE(const Digits& dg, int prec, char e);
  void fmtF(const Digits& dg, int prec);
  void sharpFloat(size_t start, char verb, int prec);

  void printString(std::string_view s, const Arg& a, uint32_t verb);
  std::string_view truncate(std::string_view s) const;
  void fmtSx(std::string_view s, const char* digits);
  void fmtQ(std::string_view s);

  std::string& out_;
  Flags f_{};
  // Set while badVerb prints the argument as %v inside its error form.
  bool erroring_ = false;
};

void Printer::fmtInteger(uint64_t u, int base, bool isSigned, const char* digits) {
  // A negative signed value is made positive by unsigned negation, which also covers INT64_MIN:
  // its bit pattern stays the same and reads as 2^63.
  const bool negative = isSigned && int64_t(u) < 0;
  if (negative) u = 0 - u;
  int64_t prec = 0;
  if (f_.precPresent) {
    prec = f_.prec;
    // Precision 0 and value 0 print nothing but the padding.
    if (prec == 0 && u == 0) {
      bool zero = f_.zero;
      f_.zero = false;
      writePadding(f_.wid);
      f_.zero = zero;
      return;
    }
  } else if (f_.zero && f_.widPresent) {
    // %08d is %.8d with room left for the sign.
    prec = f_.wid;
    // For example %08d of -42: prec is 7 and the digits are "42", so 5 zeros follow the sign,
    // giving "-0000042" of width 8.
    if (negative || f_.plus || f_.space) prec--;
  }
  // 24 bytes hold the longest case, the 22 octal digits of 2^64-1.
  char buf[24];
  int i = sizeof buf;
  if (base == 10) {
    for (; u >= 10; u /= 10) buf[--i] = char('0' + u % 10);
  } else {
    const int shift = base == 16 ? 4 : 3;
    // Bases 8 and 16 are powers of two, so their digits come from masking and shifting.
    for (; u >= uint64_t(base); u >>= shift) buf[--i] = digits[u & uint64_t(base - 1)];
  }
  buf[--i] = digits[u];
  const int nd = int(sizeof buf) - i;
  const int64_t zeros = prec > nd ? prec - nd : 0;

  char prefix[3];
  int np = 0;
  if (negative) prefix[np++] = '-';
  else if (f_.plus) prefix[np++] = '+';
  else if (f_.space) prefix[np++] = ' ';
  if (f_.sharp) {
    if (base == 16) {
      prefix[np++] = '0';
      prefix[np++] = digits[16];
    } else if (base == 8 && zeros == 0 && buf[i] != '0') {
      prefix[np++] = '0';
    }
  }
  // Zero padding was turned into precision above, so pad with spaces.
  const int64_t n = f_.widPresent ? f_.wid - (np + zeros + nd) : 0;
  bool zero = f_.zero;
  f_.zero = false;
  if (!f_.minus) writePadding(n);
  out_.append(prefix, size_t(np));
  out_.append(size_t(zeros), '0');
  out_.append(buf + i, size_t(nd));
  if (f_.minus) writePadding(n);
  f_.zero = zero;
}

void Printer::fmtC(uint64_t c) {
  size_t start = out_.size();
  // Values past U+10FFFF print as U+FFFD; appendRune replaces surrogates the same way.
  appendRune(out_, c > kMaxRune ? kRuneError : uint32_t(c));
  padFrom(start);
}

void Printer::fmtQc(uint64_t c) {
  uint32_t r = c > kMaxRune || (c >= 0xD800 && c <= 0xDFFF) ? kRuneError : uint32_t(c);
  size_t start = out_.size();
  out_ += '\'';
  // The + flag (%+q) escapes non-ASCII runes.
  appendEscapedRune(out_, r, '\'', f_.plus);
  out_ += '\'';
  padFrom(start);
}

void Printer::printInteger(uint64_t u, bool isSigned, const Arg& a, uint32_t verb) {
  switch (verb) {
    case 'v':
      // %#v prints an unsigned value as 0x-prefixed hex; signed values stay decimal.
      if (f_.sharpV && !isSigned) fmt0x64(u, true);
      else fmtInteger(u, 10, isSigned, kLowerHex);
      return;
    case 'd': fmtInteger(u, 10, isSigned, kLowerHex); return;
    case 'o': fmtInteger(u, 8, isSigned, kLowerHex); return;
    case 'x': fmtInteger(u, 16, isSigned, kLowerHex); return;
    case 'X': fmtInteger(u, 16, isSigned, kUpperHex); return;
    case 'c': fmtC(u); return;
    case 'q': fmtQc(u); return;
  }
  badVerb(a, verb);
}

// Writes d.ddd followed by e±dd, with prec digits after the point, padded with zeros when nd is
// shorter; the exponent has at least two digits. For example dg "123", dp 3, prec 4 gives
// 1.2300e+02.
void Printer::fmtE(const Digits& dg, int prec, char e) {
  out_ += dg.nd != 0 ? dg.d[0] : '0';
  if (prec > 0) {
    out_ += '.';
    int m = std::min(dg.nd, prec + 1);
    if (m > 1) out_.append(dg.d + 1, size_t(m - 1));
    out_.append(size_t(prec + 1 - std::max(m, 1)), '0');
  }
  out_ += e;
  int exp = dg.nd == 0 ? 0 : dg.dp - 1;
  out_ += exp < 0 ? '-' : '+';
  if (exp < 0) exp = -exp;
  if (exp >= 100) out_ += char('0' + exp / 100);
  out_ += char('0' + exp / 10 % 10);
  out_ += char('0' + exp % 10);
}

// The integer part is the first dp digits, plus zeros when the value has fewer digits than dp;
// fraction digit i comes from d[dp+i-1], or '0' outside the digits. For example dg "123", dp 1,
// prec 3 gives 1.230.
void Printer::fmtF(const Digits& dg, int prec) {
  if (dg.dp > 0) {
    int m = std::min(dg.nd, dg.dp);
    out_.append(dg.d, size_t(m));
    out_.append(size_t(dg.dp - m), '0');
  } else {
    out_ += '0';
  }
  if (prec > 0) {
    out_ += '.';
    for (int i = 1; i <= prec; i++) {
      int j = dg.dp + i - 1;
      out_ += j >= 0 && j < dg.nd ? dg.d[j] : '0';
    }
  }
}

// %#e %#f %#g: always a decimal point; %#g keeps its trailing zeros.
void Printer::sharpFloat(size_t start, char verb, int prec) {
  // digits is how many significant digits %#g still needs: each digit from the first nonzero one
  // on lowers it, and the remainder becomes trailing zeros. For %#e and %#f it starts at 0, so
  // only a point is added.
  int digits = 0;
  if (verb == 'g' || verb == 'G') digits = prec == -1 ? 6 : prec;
  char tail[8];
  size_t nt = 0;
  bool hasPoint = false, sawNonzero = false;
  for (size_t i = start; i < out_.size(); i++) {
    char c = out_[i];
    if (c == '.') {
      hasPoint = true;
    } else if (c == 'e' || c == 'E') {
      // The exponent part is cut off and put back after the added point and zeros.
      nt = out_.size() - i;
      std::memcpy(tail, out_.data() + i, nt);
      out_.resize(i);
      break;
    } else {
      if (c != '0') sawNonzero = true;
      if (sawNonzero) digits--;
    }
  }
  if (!hasPoint) {
    // A bare "0" counts as one digit, so %#g of 0 gives 0.00000.
    if (out_.size() - start == 1 && out_[start] == '0') digits--;
    out_ += '.';
  }
  if (digits > 0) out_.append(size_t(digits), '0');
  out_.append(tail, nt);
}

// verb is one of e E f g G; prec -1 asks for the shortest representation
// that reads back to the same value of the argument's size.
void Printer::fmtFloat(double v, int size, char verb, int prec) {
  if (f_.precPresent) prec = f_.prec;
  // signbit keeps the sign of -0.0, so %f of -0.0 prints -0.000000.
  char sign = std::signbit(v) ? '-' : '+';
  const size_t start = out_.size();

  if (std::isnan(v) || std::isinf(v)) {
    // They are not numbers, so never zero padded.
    const bool nan = std::isnan(v);
    if (nan) sign = '+';
    if (f_.space && sign == '+' && !f_.plus) sign = ' ';
    // Infinity always carries a sign character, so +Inf shows its '+'; NaN gets one only under +
    // or space, because its sign was forced to '+'.
    if (!nan || f_.space || f_.plus) out_ += sign;
    out_ += nan ? "NaN" : "Inf";
    bool zero = f_.zero;
    f_.zero = false;
    padFrom(start);
    f_.zero = zero;
    return;
  }
  if (f_.space && sign == '+' && !f_.plus) sign = ' ';

  // Digits come from the magnitude; the sign is inserted afterwards.
  const double x = std::fabs(v);
  const bool upper = verb == 'E' || verb == 'G';
  if (verb == 'f' && prec >= 0) {
    // Past 1100 places the expansion of any double is exact, so the rest are zeros.
    char buf[1500];
    int p = std::min(prec, 1100);
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, p);
    out_.append(buf, size_t(r.ptr - buf));
    out_.append(size_t(prec - p), '0');
  } else {
    Digits dg;
    char buf[832];
    const bool shortest = prec < 0;
    std::to_chars_result r;
    if (shortest) {
      // Shortest round-trip digits; for size 32 they are the float's shortest form, so 0.1f prints
      // 0.1 rather than the double's longer expansion.
      r = size == 32 ? std::to_chars(buf, buf + sizeof buf, float(x), std::chars_format::scientific)
                     : std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    } else {
      // %e wants prec digits after the point, which is prec+1 significant digits, while %g's prec
      // is the significant count, at least 1. to_chars counts digits after its own point, hence
      // the -1; the cap of 800 fits Digits.
      int sig = verb == 'e' || verb == 'E' ? prec + 1 : std::max(prec, 1);
      r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, std::min(sig, 800) - 1);
    }
    parseScientific(buf, r.ptr, dg);
    if (verb == 'e' || verb == 'E') {
      fmtE(dg, shortest ? std::max(dg.nd - 1, 0) : prec, upper ? 'E' : 'e');
    } else if (verb == 'f') {
      // Shortest %f: just enough fraction digits to show all of dg.
      fmtF(dg, std::max(dg.nd - dg.dp, 0));
    } else {
      // p is the number of significant digits and eprec the exponent at or above which %g switches
      // to exponent form.
      int p = shortest ? dg.nd : std::max(prec, 1);
      int eprec = p;
      if (eprec > dg.nd && dg.nd >= dg.dp) eprec = dg.nd;
      // Shortest form: exponent notation only for very large or small values.
      if (shortest) eprec = 6;
      int exp = dg.dp - 1;
      // For example shortest %v of 1e21: dp is 22, so exp 21 >= 6 gives 1e+21, while 123456.0 has
      // exp 5 and prints as 123456.
      if (exp < -4 || exp >= eprec) {
        fmtE(dg, std::min(p, dg.nd) - 1, upper ? 'E' : 'e');
      } else {
        // When p reaches past the integer part, it falls back to the digit count, so fmtF shows
        // only the digits present. For example %.3g of 1.5: nd 2, dp 1, and p 3 becomes 2, giving
        // 1.5.
        if (p > dg.dp) p = dg.nd;
        fmtF(dg, std::max(p - dg.dp, 0));
      }
    }
  }
  if (f_.sharp) sharpFloat(start, verb, prec);

  // A sign is written only when negative, spaced, or forced by +; len already counts that sign.
  if (f_.plus || sign != '+') {
    const int64_t len = int64_t(out_.size() - start) + 1;
    if (f_.zero && f_.widPresent && f_.wid > len) {
      // Zero padding goes between the sign and the digits.
      out_.insert(start, size_t(f_.wid - len + 1), '0');
      out_[start] = sign;
      return;
    }
    out_.insert(start, 1, sign);
  }
  padFrom(start);
}

void Printer::printFloat(double v, int size, const Arg& a, uint32_t verb) {
  switch (verb) {
    // %v and %g use the shortest form, %e and %f default to 6 places, and %F is treated as %f.
    case 'v': fmtFloat(v, size, 'g', -1); return;
    case 'g': case 'G': fmtFloat(v, size, char(verb), -1); return;
    case 'e': case 'E': case 'f': fmtFloat(v, size, char(verb), 6); return;
    case 'F': fmtFloat(v, size, 'f', 6); return;
  }
  badVerb(a, verb);
}

// Precision counts runes.
std::string_view Printer::truncate(std::string_view s) const {
  if (!f_.precPresent) return s;
  // Precision counts runes, so %.2s of "héllo" keeps "hé", which is 3 bytes.
  int n = f_.prec;
  for (size_t i = 0; i < s.size(); n--) {
    if (n <= 0) return s.substr(0, i);
    uint32_t r;
    i += static_cast<uint8_t>(s[i]) < 0x80 ? 1 : size_t(decodeRune(s, i, &r));
  }
  return s;
}

// Hex bytes; "% x" separates them and "%# x" prefixes each.
void Printer::fmtSx(std::string_view s, const char* digits) {
  size_t length = s.size();
  // For hex output the precision limits bytes, not runes.
  if (f_.precPresent && size_t(f_.prec) < length) length = size_t(f_.prec);
  // width is the output length before padding: 2 hex digits per byte, doubled under %# x since
  // each byte gets its own 0x, plus length-1 spaces; plain %#x adds a single 0x.
  int64_t width = 2 * int64_t(length);
  if (width > 0) {
    if (f_.space) {
      if (f_.sharp) width *= 2;
      width += int64_t(length) - 1;
    } else if (f_.sharp) {
      width += 2;
    }
  } else {
    // Empty input prints only the padding for the width.
    if (f_.widPresent) writePadding(f_.wid);
    return;
  }
  if (f_.widPresent && f_.wid > width && !f_.minus) writePadding(f_.wid - width);
  if (f_.sharp) {
    out_ += '0';
    out_ += digits[16];
  }
  for (size_t i = 0; i < length; i++) {
    if (f_.space && i > 0) {
      out_ += ' ';
      if (f_.sharp) {
        out_ += '0';
        out_ += digits[16];
      }
    }
    const auto c = static_cast<uint8_t>(s[i]);
    out_ += digits[c >> 4];
    out_ += digits[c & 0xF];
  }
  if (f_.widPresent && f_.wid > width && f_.minus) writePadding(f_.wid - width);
}

void Printer::fmtQ(std::string_view s) {
  s = truncate(s);
  const size_t start = out_.size();
  // %#q uses backquotes when the text can stand in them unchanged; otherwise it is double-quoted
  // with escapes, and ASCII-only under +.
  if (f_.sharp && canBackquote(s)) {
    out_ += '`';
    out_ += s;
    out_ += '`';
  } else {
    appendQuoted(out_, s, '"', f_.plus);
  }
  padFrom(start);
}

void Printer::printString(std::string_view s, const Arg& a, uint32_t verb) {
  switch (verb) {
    case 'v':
      // %#v prints strings quoted.
      if (f_.sharpV) fmtQ(s);
      else padString(truncate(s));
      return;
    case 's': padString(truncate(s)); return;
    case 'x': fmtSx(s, kLowerHex); return;
    case 'X': fmtSx(s, kUpperHex); return;
    case 'q': fmtQ(s); return;
  }
  badVerb(a, verb);
}

void Printer::writeTypeName(const Arg& a) {
  static constexpr const char* kInts[] = {"int8", "int16", "int", "int64"};
  static constexpr const char* kUints[] = {"uint8", "uint16", "uint", "uint64"};
  // Any size other than 8, 16 or 32 bits is named as 64-bit; a 32-bit integer is named "int" or
  // "uint".
  const int k = a.bits() == 8 ? 0 : a.bits() == 16 ? 1 : a.bits() == 32 ? 2 : 3;
  switch (a.kind()) {
    case Arg::Int: out_ += kInts[k]; break;
    case Arg::Uint: out_ += kUints[k]; break;
    case Arg::Float: out_ += a.bits() == 32 ? "float32" : "float64"; break;
    case Arg::Bool: out_ += "bool"; break;
    case Arg::Str: out_ += "string"; break;
    case Arg::Ptr: case Arg::Stringer: out_ += a.typeName(); break;
    case Arg::Nil: break;
  }
}

void Printer::badVerb(const Arg& a, uint32_t verb) {
  erroring_ = true;
  out_ += "%!";
  // The error form is %!verb(type=value); for example %d of a bool gives %!d(bool=true).
  appendRune(out_, verb);
  out_ += '(';
  if (a.kind() == Arg::Nil) {
    out_ += "<nil>";
  } else {
    writeTypeName(a);
    out_ += '=';
    printArg(a, 'v');
  }
  out_ += ')';
  erroring_ = false;
}

void Printer::printArg(const Arg& a, uint32_t verb) {
  if (a.kind() == Arg::Nil) {
    if (verb == 'v') padString("<nil>");
    else badVerb(a, verb);
    return;
  }
  if (verb == 'p') {
    // %p of a pointer prints 0x-prefixed hex, unless # is set, which drops the prefix.
    if (a.kind() == Arg::Ptr) fmt0x64(reinterpret_cast<uintptr_t>(a.ptr()), !f_.sharp);
    else badVerb(a, verb);
    return;
  }
  switch (a.kind()) {
    case Arg::Bool:
      if (verb == 't' || verb == 'v') padString(a.b() ? "true" : "false");
      else badVerb(a, verb);
      return;
    case Arg::Int: printInteger(a.u(), true, a, verb); return;
    case Arg::Uint: printInteger(a.u(), false, a, verb); return;
    case Arg::Float: printFloat(a.f(), a.bits(), a, verb); return;
    case Arg::Str: printString(a.str(), a, verb); return;
    case Arg::Stringer:
      // A Stringer's text is fetched only for the string verbs; any other verb is reported through
      // badVerb.
      if (erroring_ || verb == 'v' || verb == 's' || verb == 'x' || verb == 'X' || verb == 'q') {
        if (a.ptr() == nullptr) {
          padString("<nil>");  // a null pointer has no text to format
          return;
        }
        std::string text = a.text();
        printString(text, a, verb);
      } else {
        badVerb(a, verb);
      }
      return;
    case Arg::Ptr: {
      uint64_t u = reinterpret_cast<uintptr_t>(a.ptr());
      switch (verb) {
        case 'v':
          // A null pointer under %v shows <nil>; %d, %o, %x and %X print the address as an
          // unsigned integer.
          if (u == 0) padString("<nil>");
          else fmt0x64(u, !f_.sharp);
          return;
        case 'd': case 'o': case 'x': case 'X':
          printInteger(u, false, a, verb);
          return;
      }
      badVerb(a, verb);
      return;
    }
    case Arg::Nil: return;
  }
}

// A '*' width or precision: an integer argument within bounds.
bool intFromArg(ArgList args, size_t& argNum, int& num) {
  // A signed argument is taken as it is, an unsigned one only up to kMaxNum, and any other kind
  // fails; num is 0 on failure.
  num = 0;
  if (argNum >= args.size()) return false;
  const Arg& a = args[argNum++];
  int64_t v;
  if (a.kind() == Arg::Int) v = a.i();
  else if (a.kind() == Arg::Uint && a.u() <= uint64_t(kMaxNum)) v = int64_t(a.u());
  else return false;
  if (tooLarge(v)) return false;
  num = int(v);
  return true;
}

// Digits at format[i...]; false when there are none or they run past the bound.
bool parseNum(std::string_view format, size_t& i, int& num) {
  num = 0;
  bool isnum = false;
  for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; i++) {
    // The bound is checked before each added digit; a run past it consumes the rest of the format
    // and returns false, which ends in %!(NOVERB).
    if (tooLarge(num)) {
      num = 0;
      i = format.size();
      return false;
    }
    num = num * 10 + (format[i] - '0');
    isnum = true;
  }
  return isnum;
}

void Printer::doPrintf(std::string_view format, ArgList args) {
  const size_t end = format.size();
  size_t argNum = 0;
  for (size_t i = 0; i < end;) {
    size_t lasti = i;
    while (i < end && format[i] != '%') i++;
    if (i > lasti) out_.append(format.data() + lasti, i - lasti);
    if (i >= end) break;
    i++;  // the '%'

    f_ = Flags{};
    for (; i < end; i++) {
      char c = format[i];
      if (c == '#') f_.sharp = true;
      else if (c == '0') f_.zero = !f_.minus;  // zero padding only to the left
      else if (c == '+') f_.plus = true;
      else if (c == '-') f_.minus = true, f_.zero = false;
      else if (c == ' ') f_.space = true;
      else break;
    }

    if (i < end && format[i] == '*') {
      i++;
      // A '*' takes the next argument as the width; a negative value means left-justify with its
      // magnitude, e.g. %*d with -5.
      f_.widPresent = intFromArg(args, argNum, f_.wid);
      if (!f_.widPresent) out_ += "%!(BADWIDTH)";
      if (f_.wid < 0) {
        f_.wid = -f_.wid;
        f_.minus = true;
        f_.zero = false;
      }
    } else {
      f_.widPresent = parseNum(format, i, f_.wid);
    }

    // A '.' counts only when something follows it, so in a format ending with "%5." the '.' itself
    // is read as the verb.
    if (i + 1 < end && format[i] == '.') {
      i++;
      if (i < end && format[i] == '*') {
        i++;
        f_.precPresent = intFromArg(args, argNum, f_.prec);
        // A negative '*' precision counts as absent and also writes %!(BADPREC).
        if (f_.prec < 0) {
          f_.prec = 0;
          f_.precPresent = false;
        }
        if (!f_.precPresent) out_ += "%!(BADPREC)";
      } else {
        parseNum(format, i, f_.prec);
        f_.precPresent = true;  // "%.d" is precision 0
      }
    }

    if (i >= end) {
      out_ += "%!(NOVERB)";
      break;
    }

    uint32_t verb = static_cast<uint8_t>(format[i]);
    // A non-ASCII verb is decoded as one UTF-8 rune, so a bad verb is echoed whole.
    i += verb < 0x80 ? 1 : size_t(decodeRune(format, i, &verb));

    if (verb == '%') {
      out_ += '%';  // takes no argument, ignores width and precision
    } else if (argNum >= args.size()) {
      out_ += "%!";
      appendRune(out_, verb);
      out_ += "(MISSING)";
    } else {
      if (verb == 'v') {
        // %#v and %+v are their own forms, not flags on the value.
        f_.sharpV = f_.sharp;
        f_.sharp = false;
        f_.plusV = f_.plus;
        f_.plus = false;
      }
      printArg(args[argNum++], verb);
    }
  }

  // Unused arguments are listed as %!(EXTRA type=value, ...), with the flags reset first.
  if (argNum < args.size()) {
    f_ = Flags{};
    out_ += "%!(EXTRA ";
    for (size_t k = argNum; k < args.size(); k++) {
      if (k > argNum) out_ += ", ";
      const Arg& a = args[k];
      if (a.kind() == Arg::Nil) {
        out_ += "<nil>";
      } else {
        writeTypeName(a);
        out_ += '=';
        printArg(a, 'v');
      }
    }
    out_ += ')';
  }
}

}  // namespace

void Vappendf(std::string& out, std::string_view format, ArgList args) {
  Printer(out).doPrintf(format, args);
}

std::string Vsprintf(std::string_view format, ArgList args) {
  std::string s;
  // Reserves the format length plus 16 bytes per argument as a guess.
  s.reserve(format.size() + 16 * args.size());
  Vappendf(s, format, args);
  return s;
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  // Double-quotes the text with escapes and keeps printable non-ASCII runes as they are.
  appendQuoted(out, s, '"', false);
  return out;
}

}  // namespace base
