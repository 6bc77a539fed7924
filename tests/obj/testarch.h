// A small architecture for exercising the object code core without a real
// back end, instruction-list builders as the front end would build them, and
// a checked reader of the object body.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/fmt.h"
#include "obj/link.h"
#include "obj/list.h"
#include "obj/obj.h"
#include "obj/util.h"
#include "operands.h"

namespace objtest {

using namespace obj;

// Opcodes and registers of the test architecture.
enum : int16_t { AMOVW = 0x7000, AADDW, ABEQ };
// Entry i names opcode AMOVW+i, so the order of names must follow the enum.
inline constexpr const char* kTestAnames[] = {"MOVW", "ADDW", "BEQ"};
inline constexpr int16_t REG_W0 = 0x100;

// Prints a register by its distance from REG_W0, so register 0x105 prints as W5.
inline std::string testRconv(int32_t r) { return base::Sprintf("W%d", r - REG_W0); }

inline void registerTestArch() {
  // Every Ctx calls this, and the flag makes the spaces get added only once per process.
  static bool done = false;
  if (done) return;
  done = true;
  AddRegSpace(REG_W0, REG_W0 + 32, testRconv);
  AddOpSpace(AMOVW, kTestAnames);
}

// TEXT, FUNCDATA and PCDATA occupy no bytes, every other instruction one
// 4-byte word holding its opcode and line.
inline bool zeroWidth(const Prog* p) { return p->As == TEXT || p->As == FUNCDATA || p->As == PCDATA; }

// Walks the chain twice: the first walk gives each instruction its Pc, and the second writes the
// words. For TEXT, MOVW, PCDATA, ADDW the Pcs are 0, 0, 4, 4 and Size is 8, because zero-width
// instructions share the Pc of the next word.
inline void testAssemble(Link* ctxt, LSym* s) {
  int64_t pc = 0;
  for (Prog* p = s->Text; p; p = p->Link) {
    p->Pc = pc;
    if (!zeroWidth(p)) pc += 4;
  }
  s->Size = pc;
  // P must reach its full size before the second walk indexes it at each Pc.
  Symgrow(ctxt, s, pc);
  for (Prog* p = s->Text; p; p = p->Link)
    if (!zeroWidth(p)) ctxt->Arch->ByteOrder.PutUint32(&s->P[size_t(p->Pc)], uint32_t(uint16_t(p->As)) << 16 | uint16_t(p->Lineno));
}

inline LinkArch makeArch(bool big) {
  LinkArch a;
  a.ByteOrder = base::ByteOrder{big};
  a.Name = big ? "test9" : "test9le";
  a.Thechar = '9';
  a.Assemble = testAssemble;
  a.Minlc = 4;
  a.Ptrsize = 8;
  a.Regsize = 8;
  return a;
}

// Ctx uses the big-endian one unless it is given another.
inline LinkArch testArch = makeArch(true);
inline LinkArch testArchLE = makeArch(false);

// A context whose Diag collects the formatted messages.
struct Ctx {
  std::unique_ptr<Link> ctxt;
  std::vector<std::string> diags;
  // Tail of the chain that emit appends to; it is null until the first emit, which opens the
  // context's plist.
  Prog* last = nullptr;

  explicit Ctx(LinkArch* arch = &testArch) : ctxt(Linknew(arch)) {
    registerTestArch();
    // The lambda keeps this, so messages land in this object's diags, and the Ctx must stay at its
    // address while the Link may still report.
    ctxt->Diag = [this](std::string_view f, base::ArgList a) { diags.push_back(base::Vsprintf(f, a)); };
  }
  Link* operator->() { return ctxt.get(); }
  Link* get() { return ctxt.get(); }

  // Appends an instruction to the context's one list, as the front end does.
  Prog* emit(int16_t as, const Addr& from = {}, const Addr& to = {}, int64_t pc = 0, int32_t line = 0) {
    Prog* p = ctxt->NewProg();
    p->As = as;
    p->From = from;
    p->To = to;
    p->Pc = pc;
    p->Lineno = line;
    // All of this Ctx's instructions form one chain in the single plist opened here.
    if (!last)
      ctxt->NewPlist()->Firstpc = p;
    else
      last->Link = p;
    last = p;
    return p;
  }
  Prog* emit3(int16_t as, const Addr& from, const Addr& from3, const Addr& to, int64_t pc = 0, int32_t line = 0) {
    Prog* p = emit(as, from, to, pc, line);
    // From3 is a pointer, so the third operand gets its own Addr from the context.
    p->From3 = ctxt->NewAddr(from3);
    return p;
  }
  LSym* sym(std::string_view name, int version = 0) { return ctxt->LookupSym(name, version); }
};

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Reads the object body back, checking every length against what remains.
struct DecodedRef {
  std::string name;
  int64_t version = 0;
  bool operator==(const DecodedRef&) const = default;
};
struct DecodedReloc {
  int64_t off, siz, type, add, add2;
  DecodedRef sym, sym2;
};
struct DecodedAuto {
  DecodedRef sym;
  int64_t off, kind;
  DecodedRef type;
};
struct DecodedSym {
  int64_t kind = 0, version = 0, flags = 0, size = 0;
  std::string name;
  DecodedRef type;
  Bytes data;
  std::vector<DecodedReloc> relocs;
  // Functions only.
  int64_t args = 0, locals = 0, nosplit = 0, fflags = 0;
  std::vector<DecodedAuto> autos;
  Bytes pcsp, pcfile, pcline;
  std::vector<Bytes> pcdata;
  std::vector<DecodedRef> funcdata;
  std::vector<int64_t> funcdataoff;
  std::vector<DecodedRef> files;
};
struct DecodedObj {
  std::vector<std::string> imports;
  std::vector<DecodedSym> syms;
};

// Keeps a reference to the body, which must outlive the reader; every read throws
// std::runtime_error rather than go past the end.
class BodyReader {
 public:
  explicit BodyReader(const std::string& b) : b_(b) {}

  DecodedObj read() {
    DecodedObj o;
    // The header is built with an explicit length because it starts with NUL bytes, which would
    // end a plain literal.
    expect(std::string("\0\0zu13ld\1", 9));
    for (std::string s; !(s = str()).empty();) o.imports.push_back(s);
    for (;;) {
      uint8_t c = byte();
      // 0xfe starts a symbol record, 0xff ends the list, and any other byte is refused.
      if (c == 0xff) break;
      if (c != 0xfe) throw std::runtime_error(base::Sprintf("bad record marker %#x at %d", c, pos_ - 1));
      o.syms.push_back(sym());
    }
    // The 0xff read by the loop is followed by this trailer, which itself starts with a second
    // 0xff.
    expect("\xffzu13ld");
    if (pos_ != b_.size()) throw std::runtime_error("trailing bytes");
    return o;
  }

 private:
  uint8_t byte() {
    if (pos_ >= b_.size()) throw std::runtime_error("unexpected end of body");
    return uint8_t(b_[pos_++]);
  }
  void expect(std::string_view s) {
    for (char c : s)
      if (byte() != uint8_t(c)) throw std::runtime_error(base::Sprintf("bad magic at %d", pos_ - 1));
  }
  // Reads a zigzag varint: 7 bits a byte, low group first, with the high bit set while more bytes
  // follow; the low bit of the result then gives the sign. Byte 0x04 gives 2 and 0x03 gives -2. At
  // most ten bytes are read, and an eleventh is refused.
  int64_t num() {
    uint64_t u = 0;
    for (int shift = 0;; shift += 7) {
      if (shift >= 70) throw std::runtime_error("varint too long");
      uint8_t c = byte();
      u |= uint64_t(c & 0x7f) << (shift < 64 ? shift : 63);
      if (!(c & 0x80)) break;
    }
    return int64_t(u >> 1) ^ -int64_t(u & 1);
  }
  Bytes block() {
    int64_t n = num();
    // Negative lengths and lengths beyond the unread bytes are refused before any copy.
    if (n < 0 || uint64_t(n) > b_.size() - pos_) throw std::runtime_error("block length beyond body");
    Bytes v(b_.begin() + std::ptrdiff_t(pos_), b_.begin() + std::ptrdiff_t(pos_ + size_t(n)));
    pos_ += size_t(n);
    return v;
  }
  std::string str() {
    Bytes v = block();
    return std::string(v.begin(), v.end());
  }
  DecodedRef ref() {
    DecodedRef r;
    r.name = str();
    r.version = num();
    return r;
  }
  // Each entry needs at least one byte, so a count above the unread bytes fails at once instead of
  // looping until the body runs out.
  int64_t count() {
    int64_t n = num();
    if (n < 0 || uint64_t(n) > b_.size() - pos_) throw std::runtime_error("count beyond body");
    return n;
  }
  DecodedSym sym() {
    DecodedSym s;
    s.kind = num();
    s.name = str();
    s.version = num();
    s.flags = num();
    s.size = num();
    s.type = ref();
    s.data = block();
    for (int64_t n = count(); n > 0; n--) {
      DecodedReloc r;
      r.off = num();
      r.siz = num();
      r.type = num();
      r.add = num();
      r.add2 = num();
      r.sym = ref();
      r.sym2 = ref();
      s.relocs.push_back(r);
    }
    // Only STEXT records carry the function part that follows.
    if (s.kind != STEXT) return s;
    s.args = num();
    s.locals = num();
    s.nosplit = num();
    s.fflags = num();
    for (int64_t n = count(); n > 0; n--) {
      DecodedAuto a;
      a.sym = ref();
      a.off = num();
      a.kind = num();
      a.type = ref();
      s.autos.push_back(a);
    }
    s.pcsp = block();
    s.pcfile = block();
    s.pcline = block();
    for (int64_t n = count(); n > 0; n--) s.pcdata.push_back(block());
    // Stored as one count, then all the refs, then as many offsets.
    int64_t nfd = count();
    for (int64_t i = 0; i < nfd; i++) s.funcdata.push_back(ref());
    for (int64_t i = 0; i < nfd; i++) s.funcdataoff.push_back(num());
    for (int64_t n = count(); n > 0; n--) s.files.push_back(ref());
    return s;
  }

  const std::string& b_;
  size_t pos_ = 0;
};

// Writes the body of the context into a string.
inline std::string writeBody(Link* ctxt) {
  std::string out;
  {
    Biobuf b(&out);
    Writeobjdirect(ctxt, &b);
    b.Flush();
  }
  return out;
}

}  // namespace objtest
