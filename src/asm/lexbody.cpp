// Input sources, the tokenizer, the name table and error reporting.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "asm/asm.h"
#include "base/arena.h"
#include "base/hugepage.h"
#include "base/io.h"
#include "base/wrap.h"
#include "obj/linehist.h"

namespace asm_ {

// ---- Name table ------------------------------------------------------------

obj::LSym* thetext = nullptr;
int nerrors = 0;
std::string_view last;

namespace {

// Names are interned once in open-addressed tables; entries live in a deque
// and never move. The keywords have a small table of their own, probed
// first, which stays in cache however many labels and symbols the source
// adds to the other.
//
// A name is hashed a word at a time: its bytes in eight-byte words as they
// lie in memory, the last one padded with zeros.
struct Key {
  uint64_t h;   // hash of the name
  uint64_t w0;  // its first word
  bool high;    // whether it holds a byte of 0x80 or above
};

constexpr uint64_t kHighBits = 0x8080808080808080ull;

inline uint64_t hashWord(uint64_t h, uint64_t w) {
  h = (h ^ w) * 0x9e3779b97f4a7c15ull;
  return h ^ (h >> 29);
}

inline uint64_t hashEnd(uint64_t h, size_t n) {
  h = (h ^ n) * 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 32);
}

inline uint64_t load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The first k (1 to 7) bytes of the word w as loaded from memory.
inline uint64_t firstBytes(uint64_t w, size_t k) {
  if constexpr (std::endian::native == std::endian::little)
    return w & (~0ull >> (64 - 8 * k));
  else
    return w & (~0ull << (64 - 8 * k));
}

// The key of the n bytes at p, of which room (at least n) may be read.
inline Key keyOf(const char* p, size_t n, size_t room) {
  uint64_t h = 0x243f6a8885a308d3ull, w0 = 0, any = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = load8(p + i);
    if (i == 0) w0 = w;
    any |= w;
    h = hashWord(h, w);
  }
  if (i < n) {
    uint64_t w = 0;
    if (room - i >= 8)
      w = firstBytes(load8(p + i), n - i);
    else
      std::memcpy(&w, p + i, n - i);
    if (i == 0) w0 = w;
    any |= w;
    h = hashWord(h, w);
  }
  return {hashEnd(h, n), w0, (any & kHighBits) != 0};
}

inline Key keyOf(std::string_view name) { return keyOf(name.data(), name.size(), name.size()); }

// A keyword's slot compares a name of up to eight bytes by itself.
struct KeywordSlot {
  uint64_t h;
  uint64_t w0;
  size_t n;
  Sym* s;

  bool holds(const Key& k, std::string_view name) const {
    return h == k.h && w0 == k.w0 && n == name.size() &&
           (n <= 8 || std::memcmp(s->Name.data() + 8, name.data() + 8, n - 8) == 0);
  }
  static KeywordSlot make(const Key& k, std::string_view name, Sym* s) { return {k.h, k.w0, name.size(), s}; }
};

// Other names' slots stay small: that table grows with every label, and
// whoever looks a name up reads its entry anyway.
struct NameSlot {
  uint64_t h;
  Sym* s;

  bool holds(const Key& k, std::string_view name) const {
    if (h != k.h || s->Name.size() != name.size()) return false;
    const char* a = s->Name.data();
    for (size_t i = 0; i < name.size(); i++)
      if (a[i] != name[i]) return false;
    return true;
  }
  static NameSlot make(const Key& k, std::string_view, Sym* s) { return {k.h, s}; }
};

template <class Slot>
struct Table {
  std::vector<Slot> slots;
  size_t used = 0;

  explicit Table(size_t n) : slots(n, Slot{}) {}

  // The slot holding name, or the empty slot where it goes.
  Slot* find(const Key& k, std::string_view name) {
    const size_t mask = slots.size() - 1;
    for (size_t i = k.h & mask;; i = (i + 1) & mask) {
      Slot* e = &slots[i];
      if (!e->s || e->holds(k, name)) return e;
    }
  }

  void add(Slot* at, const Key& k, std::string_view name, Sym* s) {
    *at = Slot::make(k, name, s);
    if (++used * 2 > slots.size()) grow();
  }

  void grow() {
    std::vector<Slot> old(slots.size() * 2, Slot{});
    old.swap(slots);
    const size_t mask = slots.size() - 1;
    for (const Slot& e : old) {
      if (!e.s) continue;
      size_t i = e.h & mask;
      while (slots[i].s) i = (i + 1) & mask;
      slots[i] = e;
    }
  }
};

std::deque<Sym>* syms;
size_t nkeywords = 0;  // the keywords are the first entries
Table<KeywordSlot>* keywords;
Table<NameSlot>* names;
bool enteringKeywords = false;

// "·" becomes '.', "∕" becomes '/', and a leading "·" names the current
// package, written as two double quotes.
std::string rewrite(std::string_view name) {
  static constexpr std::string_view kDot = "\xc2\xb7", kSlash = "\xe2\x88\x95";
  std::string out;
  out.reserve(name.size() + 2);
  if (name.starts_with(kDot)) out += "\"\"";
  for (size_t i = 0; i < name.size();) {
    if (name.substr(i, 2) == kDot) {
      out += '.';
      i += 2;
    } else if (name.substr(i, 3) == kSlash) {
      out += '/';
      i += 3;
    } else {
      out += name[i++];
    }
  }
  return out;
}

// The rest of intern, past the keywords: k is the keyword slot where name
// would go.
[[gnu::noinline]] Sym* internName(std::string_view name, const Key& key, KeywordSlot* k) {
  NameSlot* n = names->find(key, name);
  if (n->s) return n->s;
  Sym* s = &syms->emplace_back();
  s->Name = name;
  s->Type = LNAME;
  if (enteringKeywords)
    keywords->add(k, key, name, s);
  else
    names->add(n, key, name, s);
  return s;
}

// Keywords are most of the names read: their probe is made in line.
inline Sym* intern(std::string_view name, const Key& key) {
  KeywordSlot* k = keywords->find(key, name);
  return k->s ? k->s : internName(name, key, k);
}

std::string lastCopy;

}  // namespace

void setLast(std::string_view s) {
  lastCopy.assign(s);
  last = lastCopy;
}

namespace {

// The last text may view an input buffer; it is copied before the n bytes
// at p are overwritten.
void keepLast(const char* p, size_t n) {
  const auto at = reinterpret_cast<uintptr_t>(last.data()), lo = reinterpret_cast<uintptr_t>(p);
  if (at >= lo && at - lo < n) setLast(last);
}

}  // namespace

void init() {
  if (names) return;
  syms = new std::deque<Sym>;
  keywords = new Table<KeywordSlot>(1024);
  names = new Table<NameSlot>(4096);
}

Sym* Lookup(std::string_view name) {
  const Key key = keyOf(name);
  if (key.high) {
    std::string r = rewrite(name);
    return intern(r, keyOf(r));
  }
  return intern(name, key);
}

Sym* LabelLookup(Sym* s) {
  if (!thetext) {
    s->Labelname = s->Name;
    return s;
  }
  static std::string name;
  name.assign(thetext->Name).append(1, '.').append(s->Name);
  Sym* l = Lookup(name);
  l->Labelname = s->Name;
  return l;
}

void forEachSym(void (*fn)(Sym*)) {
  for (Sym& s : *syms) fn(&s);
}

void cinit() {
  enteringKeywords = true;
  for (const Lextab& row : Lexinit) {
    Sym* s = Lookup(row.Name);
    if (s->Type != LNAME) Yyerror("double initialization %s", row.Name);
    s->Type = row.Type;
    s->Value = row.Value;
  }
  enteringKeywords = false;
  nkeywords = syms->size();
}

void resetNames() {
  for (size_t i = nkeywords; i < syms->size(); i++) {
    Sym& s = (*syms)[i];
    s.Type = LNAME;
    s.Value = 0;
    s.Reads = 0;
    s.Labelname.clear();
  }
}

void prfile(int32_t line) { obj::Linkprfile(Ctxt, line); }

void Yyerror(std::string_view a, base::ArgList args) {
  // The parser reports every syntax error this way; say where it was.
  if (a == "syntax error" || (a == "%s" && args.size() == 1 && args[0].kind() == base::Arg::Str &&
                              args[0].str() == "syntax error")) {
    Yyerror("syntax error, last name: %s", last);
    return;
  }
  reportError(errorLine(Lineno, Ctxt ? Ctxt->LineHist.Ranges.size() : 0, a, args));
}

std::string errorLine(int32_t lineno, size_t ranges, std::string_view format, base::ArgList args) {
  std::string msg = Ctxt ? Ctxt->LineHist.LineString(lineno, ranges) : std::string("<unknown line number>");
  msg += ' ';
  base::Vappendf(msg, format, args);
  msg += '\n';
  return msg;
}

void reportError(const std::string& line) {
  // The run fails: the second pass's work is not needed.
  if (ahead) dropAhead();
  base::WriteStdout(line);
  nerrors++;
  if (nerrors > 10) {
    base::WriteStdout("too many errors\n");
    errorexit();
  }
}

// ---- Input sources ---------------------------------------------------------

Io* iostack = nullptr;
Io* ionext = nullptr;
Fi fi;
int peekc = NOPEEK;
int32_t Lineno = 1;
int32_t PC = 0;
std::vector<std::string> include;

namespace {

// Large blocks keep the read calls few on big sources.
constexpr size_t kBufSize = 1 << 16;
constexpr int kMaxIo = 1000;

Io* iofree = nullptr;
int ialloc = 0;
std::deque<Io>* iopool;
// The bytes of expansion text on the input stack.
size_t heldText = 0;

// Kept bytes lie in blocks, each taken only when bytes arrive that the
// last one has no room for: the first as large as those bytes, each later
// one twice the one before, up to a limit, and from the size of a large
// page on aligned to and asked for in large pages (a long piped source
// costs few page faults). A read goes straight into the room the last block
// has left; with none left it goes into a scratch buffer and is copied into
// a new block, so a source that gives nothing costs no block. Every block
// but the last is full, and when the source ends the last is cut to what it
// holds: a kept source costs what was read of it.
constexpr size_t kMaxKeptBlock = size_t(8) << 20;

// The sources the first pass kept, in the order it opened them, and the
// next one the pass under way may read again.
std::deque<Kept>* kept;
size_t nextKept = 0;
// Whether a pass has started; whether the pass under way is a later one.
bool started = false;
bool replaying = false;
// Where a read lands that the last block of a kept source has too little
// room for.
std::unique_ptr<char[]> keptScratch;
// The bytes held in the blocks of every kept source.
size_t keptHeld = 0;

// In the first pass, a source that is no regular file (a pipe, a FIFO, a
// terminal) keeps what is read of it: it cannot be read a second time.
void keepIfReadOnce(Io* i) {
  struct stat st;
  if (replaying || (::fstat(i->F, &st) == 0 && S_ISREG(st.st_mode))) return;
  if (!kept) kept = new std::deque<Kept>;
  i->kept = &kept->emplace_back();
  i->kept->name = i->name;
}

ssize_t readSome(int fd, char* p, size_t n) {
  ssize_t got;
  do got = ::read(fd, p, n);
  while (got < 0 && errno == EINTR);
  return got;
}

// Takes a new last block of at least n bytes.
void newKeptBlock(Kept& k, size_t n) {
  size_t size = k.blocks.empty() ? n : std::max(n, std::min(2 * k.size, kMaxKeptBlock));
  const bool large = size >= base::hugePageSize;
  if (large) size = (size + base::hugePageSize - 1) & ~(base::hugePageSize - 1);
  void* b = large ? std::aligned_alloc(base::hugePageSize, size) : std::malloc(size);
  if (!b) throw std::bad_alloc();
  k.blocks.emplace_back(static_cast<char*>(b));
  k.size = size;
  k.used = 0;
  keptHeld += size;
  if (large) base::adviseHugePages(b, size);
}

// At the end of a kept source: its last block shrinks to what it holds.
void trimKept(Kept& k) {
  if (k.blocks.empty() || k.used == k.size) return;
  char* old = k.blocks.back().get();
  // The last text may view the block, which may move.
  keepLast(old, k.size);
  void* b = std::realloc(old, k.used);
  if (!b) return;  // the block stays as it was
  k.blocks.back().release();
  k.blocks.back().reset(static_cast<char*>(b));
  keptHeld -= k.size - k.used;
  k.size = k.used;
  // Its piece, the last, moves with it.
  if (b != old) k.pieces.back() = {static_cast<char*>(b), static_cast<char*>(b) + k.used};
}

// Reads the next bytes of a kept source into its blocks.
ssize_t readKept(Io* i) {
  Kept& k = *i->kept;
  char* p = nullptr;
  ssize_t n;
  if (k.used < k.size) {
    p = k.blocks.back().get() + k.used;
    n = readSome(i->F, p, k.size - k.used);
  } else {
    if (!keptScratch) keptScratch = std::make_unique_for_overwrite<char[]>(kBufSize);
    n = readSome(i->F, keptScratch.get(), kBufSize);
    if (n > 0) {
      newKeptBlock(k, size_t(n));
      p = k.blocks.back().get();
      std::memcpy(p, keptScratch.get(), size_t(n));
    }
  }
  if (n == 0) trimKept(k);
  if (n <= 0) return n;
  // Bytes that follow others in their block lengthen the last piece.
  if (k.used != 0)
    k.pieces.back().e = p + n;
  else
    k.pieces.push_back({p, p + n});
  k.used += size_t(n);
  fi = {p, p + n};
  return n;
}

}  // namespace

size_t keptBytes() { return keptHeld; }

int openSource(const std::string& name, int* err) {
  if (replaying && kept && nextKept < kept->size() && (*kept)[nextKept].name == name) {
    *err = 0;
    return kKeptSource;
  }
  return openRead(name, err);
}

size_t expansionRoom() { return kMaxExpansionText - heldText; }

void expansionTooDeep() {
  Yyerror("macro/io expansion too deep");
  errorexit();
}

void errtext(int err, char* buf, size_t n) {
  if (n == 0) return;
  std::snprintf(buf, n, "%s", std::strerror(err));
  if (buf[0] >= 'A' && buf[0] <= 'Z' && !(buf[1] >= 'A' && buf[1] <= 'Z')) buf[0] = char(buf[0] - 'A' + 'a');
}

std::string errtext(int err) {
  char buf[256];
  errtext(err, buf, sizeof buf);
  return buf;
}

int openRead(const std::string& name, int* err) {
  // A name holding a NUL byte names no file; the system would cut it short.
  if (name.find('\0') != std::string::npos) {
    *err = EINVAL;
    return -1;
  }
  int fd;
  do fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  *err = fd < 0 ? errno : 0;
  return fd;
}

std::string openError(const std::string& name, int err) {
  return base::Sprintf("open %s: %s", name, errtext(err));
}

void setinclude(const std::string& p) {
  if (p.empty()) return;
  for (size_t i = 1; i < include.size(); i++)
    if (include[i] == p) return;
  include.push_back(p);
}

void newio() {
  Io* i;
  if (iofree) {
    i = iofree;
    iofree = i->Link;
  } else {
    if (++ialloc > kMaxIo) expansionTooDeep();
    if (!iopool) iopool = new std::deque<Io>;
    i = &iopool->emplace_back();
  }
  i->F = -1;
  i->P = Fi();
  i->kept = nullptr;
  i->piece = 0;
  ionext = i;
}

void pushio() {
  if (!iostack) {
    Yyerror("botch in pushio");
    errorexit();
  }
  iostack->P = fi;
}

void newfile(const std::string& s, int fd) {
  Io* i = ionext;
  i->Link = iostack;
  iostack = i;
  i->name = s;
  if (fd < 0) {
    int err;
    fd = openSource(s, &err);
    if (fd < 0) {
      Yyerror("scrivet: %s", openError(s, err));
      errorexit();
    }
  }
  if (fd == kKeptSource) {
    i->kept = &(*kept)[nextKept++];
  } else {
    i->F = fd;
    keepIfReadOnce(i);
  }
  fi = Fi();
  Ctxt->LineHist.Push(Lineno, s);
}

int filbuf() {
  for (;;) {
    Io* i = iostack;
    if (!i) return EOF;
    if (i->F >= 0) {
      ssize_t n;
      // Once an error is counted no later pass runs: what is read is no
      // longer kept, so a source that never ends costs no more memory.
      if (i->kept && nerrors == 0) {
        n = readKept(i);
      } else {
        if (!i->B) i->B = std::make_unique<char[]>(kBufSize);
        keepLast(i->B.get(), kBufSize);
        n = readSome(i->F, i->B.get(), kBufSize);
        if (n > 0) {
          fi.p = i->B.get();
          fi.e = fi.p + n;
        }
      }
      if (n > 0) return static_cast<unsigned char>(*fi.p++);
      if (n < 0) {
        // A failed read is no end of file: the rest of the source is lost.
        Yyerror("scrivet: read %s: %s", i->name, errtext(errno));
        errorexit();
      }
      ::close(i->F);
      i->F = -1;
      Ctxt->LineHist.Pop(Lineno);
    } else if (i->kept) {
      // Read again as the first pass read it.
      if (i->piece < i->kept->pieces.size()) {
        fi = i->kept->pieces[i->piece++];
        return static_cast<unsigned char>(*fi.p++);
      }
      Ctxt->LineHist.Pop(Lineno);
    } else {
      // A macro source: its text leaves the stack.
      heldText -= i->text.size();
    }
    iostack = i->Link;
    i->Link = iofree;
    iofree = i;
    fi = Fi();
    if (!iostack) return EOF;
    fi = iostack->P;
    if (fi.p != fi.e) return static_cast<unsigned char>(*fi.p++);
  }
}

int getc() {
  int c = peekc;
  if (c != NOPEEK) {
    peekc = NOPEEK;
    if (c == '\n') Lineno = base::wrap_add(Lineno, 1);
    return c;
  }
  c = GETC();
  if (c == '\n') Lineno = base::wrap_add(Lineno, 1);
  if (c == EOF) {
    Yyerror("End of file");
    errorexit();
  }
  return c;
}

int getnsc() {
  for (;;) {
    int c = getc();
    if (c != ' ' && c != '\t' && c != '\r') return c;
  }
}

namespace {
void clearMacro(Sym* s) { s->Macro.reset(); }
// The string constants of the current pass: the parser's records view them
// until the pass ends.
base::Arena<std::string> strconsts;
}  // namespace

void pinit(const std::string& f, int fd) {
  replaying = started;
  started = true;
  nextKept = 0;
  Lineno = 1;
  newio();
  newfile(f, fd);
  PC = 0;
  peekc = NOPEEK;
  strconsts.clear();
  forEachSym(clearMacro);
}

// ---- Tokenizer -------------------------------------------------------------

namespace {

enum : uint8_t { kLetter = 1, kDigit = 2, kNameRest = 4, kBlank = 8 };

// Character classes: letters and high bytes start names; digits, '_' and '$'
// may continue them.
constexpr auto kClass = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 'a'; c <= 'z'; c++) t[c] = kLetter | kNameRest;
  for (int c = 'A'; c <= 'Z'; c++) t[c] = kLetter | kNameRest;
  for (int c = 0x80; c < 256; c++) t[c] = kLetter | kNameRest;
  for (int c = '0'; c <= '9'; c++) t[c] = kDigit | kNameRest;
  t['_'] = kNameRest;
  t['$'] = kNameRest;
  t[' '] = t['\t'] = t['\r'] = t['\n'] = kBlank;
  return t;
}();

inline bool is(int c, uint8_t cls) { return c >= 0 && (kClass[size_t(c)] & cls) != 0; }
inline bool isdigit(int c) { return c >= '0' && c <= '9'; }

std::string yybuf;

// Makes s's expansion the current input source, followed by the pending
// pushed-back character.
void pushmacro(Sym* s) {
  newio();
  Io* i = ionext;
  keepLast(i->text.data(), i->text.size());
  i->text = macexpand(s);
  pushio();
  i->Link = iostack;
  iostack = i;
  if (peekc != NOPEEK) {
    i->text += char(peekc);
    peekc = NOPEEK;
  }
  if (i->text.size() > expansionRoom()) expansionTooDeep();
  heldText += i->text.size();
  fi.p = i->text.data();
  fi.e = i->text.data() + i->text.size();
}

// A run of bytes as scanned, and the byte after it.
struct Run {
  std::string_view text;
  int c;
};

// Reads the run of bytes of class cls that follows c and returns c and the
// run as one text, and the byte after the run. In place (c is the byte just
// before fi.p, and nothing is gathered before it), a run that ends within
// the read buffer is viewed where it lies; otherwise it is gathered in yybuf,
// after what yybuf holds unless fresh is set. The text lasts until the input
// or yybuf moves on.
Run scanRun(int c, bool inPlace, uint8_t cls, bool fresh) {
  const char* p = fi.p;
  while (p != fi.e && is(static_cast<unsigned char>(*p), cls)) p++;
  if (inPlace && p != fi.e) {
    const std::string_view run(fi.p - 1, size_t(p - fi.p) + 1);
    fi.p = p + 1;
    return {run, static_cast<unsigned char>(*p)};
  }
  if (fresh) yybuf.clear();
  yybuf += char(c);
  for (;;) {
    yybuf.append(fi.p, p);
    fi.p = p;
    if (p != fi.e) return {yybuf, static_cast<unsigned char>(*fi.p++)};
    c = filbuf();
    if (!is(c, cls)) return {yybuf, c};
    yybuf += char(c);
    p = fi.p;
    while (p != fi.e && is(static_cast<unsigned char>(*p), cls)) p++;
  }
}

// A name as scanned: its text and key, and the byte after it.
struct Scanned {
  std::string_view text;
  Key key;
  int c;
};

// Reads a name from c on, as scanRun does (after a '.' in yybuf when dot
// is set). In place, the key reads whole words of the buffer while they
// lie within what was read.
Scanned scanName(int c, bool inPlace, bool dot) {
  if (inPlace && !dot) {
    const char* p = fi.p;
    while (p != fi.e && is(static_cast<unsigned char>(*p), kNameRest)) p++;
    if (p != fi.e) {
      const char* start = fi.p - 1;
      const std::string_view run(start, size_t(p - start));
      fi.p = p + 1;
      return {run, keyOf(start, run.size(), size_t(fi.e - start)), static_cast<unsigned char>(*p)};
    }
  }
  const Run r = scanRun(c, inPlace && !dot, kNameRest, !dot);
  return {r.text, keyOf(r.text), r.c};
}

// Up to 18 decimal digits, which cannot overflow.
int64_t decimal(std::string_view s) {
  int64_t v = 0;
  for (char d : s) v = v * 10 + (d - '0');
  return v;
}

// A decimal constant that may not fit: its value, reported when it needs
// more than 64 bits.
[[gnu::noinline]] int64_t longDecimal(std::string_view s) {
  bool big = false;
  const int64_t v = strtoll(s, 10, &big);
  if (big) Yyerror("integer constant out of range");
  return v;
}

}  // namespace

int64_t strtoll(std::string_view s, int base, bool* big) {
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec == std::errc::result_out_of_range && end == s.data() + s.size()) *big = true;
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  return int64_t(v);
}

double atof(const std::string& s, bool* big) {
  if (s.empty()) return 0;
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return 0;
  // Too small reads as zero; too large has no value.
  if (std::isinf(d)) {
    *big = true;
    return 0;
  }
  return d;
}

int escchar(int e) {
  for (;;) {
    int c = getc();
    if (c == '\n') {
      Yyerror("newline in string");
      return EOF;
    }
    if (c != '\\') return c == e ? EOF : c;
    c = getc();
    if (c >= '0' && c <= '7') {
      int l = c - '0';
      c = getc();
      if (c >= '0' && c <= '7') {
        l = l * 8 + c - '0';
        c = getc();
        if (c >= '0' && c <= '7') return l * 8 + c - '0';
      }
      unget(c);
      return l;
    }
    switch (c) {
      case '\n': continue;
      case 'n': return '\n';
      case 't': return '\t';
      case 'b': return '\b';
      case 'r': return '\r';
      case 'f': return '\f';
      case 'a': return '\a';
      case 'v': return '\v';
      case 'z': return 0;
    }
    return c;
  }
}

int Yylex(Yylval& yylval) {
  int c, c1;
  bool fresh;       // c is the byte just before fi.p, so a run from c can be viewed in place
  bool dot = false;  // yybuf holds the '.' that starts a name
  Sym* s;
  std::string_view text;
  if (peekc != NOPEEK) {
    c = peekc;
    peekc = NOPEEK;
    fresh = false;
  } else {
    c = GETC();
    fresh = true;
  }
l1:
  for (;;) {
    if (c == EOF) {
      peekc = EOF;
      return -1;
    }
    if (is(c, kBlank)) {
      if (c == '\n') {
        Lineno = base::wrap_add(Lineno, 1);
        return ';';
      }
      c = GETC();
      fresh = true;
      continue;
    }
    if (is(c, kLetter) || c == '_' || c == '@') {
      dot = false;
      goto aloop;
    }
    if (isdigit(c)) goto tnum;
    switch (c) {
      case '.':
        c1 = GETC();
        if (is(c1, kLetter)) {
          yybuf.assign(1, '.');
          dot = true;
          c = c1;
          goto aloop;
        }
        if (isdigit(c1)) {
          yybuf.assign(1, '.');
          c = c1;
          goto casedot;
        }
        peekc = c1;
        return '.';

      case '#':
        domacro();
        c = GETC();
        fresh = true;
        continue;

      case '/':
        c1 = GETC();
        if (c1 == '/') {
          for (;;) {
            c = GETC();
            if (c == '\n') break;
            if (c == EOF) {
              Yyerror("eof in comment");
              errorexit();
            }
          }
          fresh = true;
          continue;
        }
        if (c1 == '*') {
          // Only a '/' right after one or more asterisks ends it.
          for (c = GETC();; c = GETC()) {
            if (c == '*') {
              do c = GETC();
              while (c == '*');
              if (c == '/') break;
            }
            if (c == '\n') Lineno = base::wrap_add(Lineno, 1);
            if (c == EOF) {
              Yyerror("eof in comment");
              errorexit();
            }
          }
          c = GETC();
          fresh = true;
          continue;
        }
        peekc = c1;
        return '/';

      case '\'':
        c = escchar('\'');
        if (c == EOF) c = '\'';
        if (escchar('\'') != EOF) Yyerror("missing '");
        yylval.lval = c;
        return LCONST;

      case '"': {
        std::string& str = strconsts.emplace_back();
        while ((c = escchar('"')) != EOF) str += char(c);
        yylval.sval = str;
        return LSCONST;
      }

      case 0:
        // No token and no end of input: a syntax error where it stands,
        // reported and counted for each one, then passed over. The parser
        // would report only the first of a run and drop the rest unseen
        // while it recovers, so an endless source of them (/dev/zero) never
        // reached the error limit.
        Yyerror("syntax error");
        c = GETC();
        fresh = true;
        continue;
    }
    return c;
  }

aloop:
  // An identifier from c on.
  {
    const Scanned name = scanName(c, fresh, dot);
    text = name.text;
    peekc = c = name.c;
    // Lookup, with the last text kept: a name without high bytes is its
    // entry's own name; "·" and "∕" are rewritten.
    if (name.key.high) {
      setLast(text);
      s = Lookup(text);
    } else {
      s = intern(text, name.key);
      last = s->Name;
    }
  }
  if (s->Macro) {
    pushmacro(s);
    // Scan on from the start of the expansion.
    c = GETC();
    fresh = true;
    goto l1;
  }
  if (s->Type == 0) s->Type = LNAME;
  if (s->Type == LNAME || s->Type == LVAR || s->Type == LLAB) {
    if (ahead) s->Reads++;
    yylval.sym = s;
    yylval.sval = text;
    return s->Type;
  }
  yylval.lval = s->Value;
  yylval.sval = text;
  return s->Type;

tnum:
  if (c != '0') {
    const Run r = scanRun(c, fresh, kDigit, true);
    text = r.text;
    c = r.c;
    if (c == '.' || c == 'e' || c == 'E') goto dc;
    // A decimal constant: read in place, its text stays where it lies
    // until the input moves over it (see keepLast).
    if (text.data() == yybuf.data())
      setLast(text);
    else
      last = text;
    yylval.lval = text.size() <= 18 ? decimal(text) : longDecimal(text);
    goto ncu;
  }
  yybuf.assign(1, '0');
  c = GETC();
  {
    int shift = 3;
    if (c == 'x' || c == 'X') {
      shift = 4;
      c = GETC();
    } else if (c < '0' || c > '7') {
      text = yybuf;
      goto dc;
    }
    // Digits shifted out of the top: the value needs more than 64 bits.
    uint64_t v = 0, lost = 0;
    for (;;) {
      int d;
      if (c >= '0' && c <= '9' && (shift == 4 || c <= '7'))
        d = c - '0';
      else if (shift == 4 && c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (shift == 4 && c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        break;
      lost |= v >> (64 - shift);
      v = (v << shift) + uint64_t(d);
      c = GETC();
    }
    if (lost) Yyerror("integer constant out of range");
    yylval.lval = int64_t(v);
    goto ncu;
  }

dc:
  // The digits so far are text; more follow after a 0 that starts no
  // octal or hexadecimal constant.
  if (isdigit(c)) {
    if (text.data() != yybuf.data()) yybuf.assign(text);
    const Run r = scanRun(c, false, kDigit, false);
    text = r.text;
    c = r.c;
  }
  if (c == '.' || c == 'e' || c == 'E') {
    if (text.data() != yybuf.data()) yybuf.assign(text);
    if (c == '.') goto casedot;
    goto casee;
  }
  setLast(text);
  yylval.lval = longDecimal(text);

ncu:
  while (c == 'U' || c == 'u' || c == 'l' || c == 'L') c = GETC();
  peekc = c;
  return LCONST;

casedot:
  do {
    yybuf += char(c);
    c = GETC();
  } while (isdigit(c));
  if (c == 'e' || c == 'E') goto casee;
  goto caseout;

casee:
  yybuf += 'e';
  c = GETC();
  if (c == '+' || c == '-') {
    yybuf += char(c);
    c = GETC();
  }
  while (isdigit(c)) {
    yybuf += char(c);
    c = GETC();
  }

caseout:
  peekc = c;
  setLast(yybuf);
  {
    bool big = false;
    yylval.dval = atof(yybuf, &big);
    if (big) Yyerror("floating constant out of range");
  }
  return LFCONST;
}

}  // namespace asm_
