#include "loomer/pclntab.h"

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/hugepage.h"
#include "base/io.h"
#include "base/wrap.h"
#include "loomer/load.h"
#include "obj/kinds.h"

namespace loomer {

bool decodeVarint(std::span<const uint8_t>& b, uint32_t& v) {
  v = 0;
  uint32_t shift = 0;
  for (size_t i = 0; i < b.size(); i++) {
    uint8_t c = b[i];
    // Groups at bit 32 and above fall outside the value.
    v |= base::wrap_shl(uint32_t(c & 0x7f), shift);
    if (!(c & 0x80)) {
      b = b.subspan(i + 1);
      return true;
    }
    if (shift < 32) shift += 7;
  }
  return false;
}

void appendVarint(std::vector<uint8_t>& b, uint32_t v) {
  for (; v >= 0x80; v >>= 7) b.push_back(uint8_t(v) | 0x80);
  b.push_back(uint8_t(v));
}

void SymBuffer::Init(const Prog& p) {
  data_.clear();
  reloc_.clear();
  order_ = p.byteorder;
  ptrsize_ = p.ptrsize;
}

void SymBuffer::SetSize(int32_t n) {
  if (n < 0) base::Fatalf("SymBuffer.SetSize: negative size %d", n);
  data_.resize(size_t(n));
}

uint8_t* SymBuffer::at(int32_t off, int32_t width) {
  if (off < 0 || int64_t(off) + width > int64_t(data_.size()))
    base::Fatalf("SymBuffer: store of %d bytes at %d outside %d bytes", width, off, data_.size());
  return data_.data() + off;
}

int32_t SymBuffer::Uint8(int32_t off, uint8_t v) {
  *at(off, 1) = v;
  return off + 1;
}

int32_t SymBuffer::Uint16(int32_t off, uint16_t v) {
  order_.PutUint16(at(off, 2), v);
  return off + 2;
}

int32_t SymBuffer::Uint32(int32_t off, uint32_t v) {
  order_.PutUint32(at(off, 4), v);
  return off + 4;
}

int32_t SymBuffer::Uint64(int32_t off, uint64_t v) {
  order_.PutUint64(at(off, 8), v);
  return off + 8;
}

int32_t SymBuffer::Uint(int32_t off, uint64_t v, int32_t size) {
  switch (size) {
    case 1: return Uint8(off, uint8_t(v));
    case 2: return Uint16(off, uint16_t(v));
    case 4: return Uint32(off, uint32_t(v));
    case 8: return Uint64(off, v);
  }
  base::Fatal("invalid use of SymBuffer.SetUint");
}

int32_t SymBuffer::Addr(int32_t off, const zuobj::SymID& sym, int64_t symoff) {
  zuobj::Reloc& r = reloc_.emplace_back();
  r.Offset = off;
  r.Size = ptrsize_;
  r.Sym = sym;
  r.Add = int32_t(symoff);
  r.Type = obj::RELOC_ADDRESS;
  return off + ptrsize_;
}

void PCIter::Init(const Prog& p, std::span<const uint8_t> table) {
  p_ = table;
  PC = NextPC = 0;
  Value = -1;
  start_ = true;
  pcquantum_ = uint32_t(p.pcquantum);
  Done = false;
  Corrupt = false;
  Next();
}

void PCIter::Next() {
  PC = NextPC;
  if (Done) return;
  if (p_.empty()) {
    Done = true;
    return;
  }
  uint32_t uv;
  if (!decodeVarint(p_, uv)) {
    Done = Corrupt = true;
    return;
  }
  if (uv == 0 && !start_) {
    Done = true;
    return;
  }
  start_ = false;
  uint32_t delta = (uv >> 1) ^ (0u - (uv & 1));
  Value = int32_t(uint32_t(Value) + delta);
  uint32_t d;
  if (!decodeVarint(p_, d)) {
    Done = Corrupt = true;
    return;
  }
  NextPC = PC + d * pcquantum_;
}

namespace {

const zuobj::Func zerofunc;

// Rounds up; an offset past the 32-bit range saturates, so that the room
// asked for next fails to grow and is reported.
int32_t alignTo(int32_t x, int32_t a) {
  int64_t r = (int64_t(x) + a - 1) / a * a;
  return r > INT32_MAX ? INT32_MAX : int32_t(r);
}

// Room for n more bytes, or false after a report when the table would pass
// the 32-bit offsets it is made of.
bool grow(Prog& p, SymBuffer& b, int64_t n) {
  if (n > INT32_MAX - int64_t(b.Size())) {
    p.errorf("runtime.pclntab: table larger than %d bytes", INT32_MAX);
    return false;
  }
  b.SetSize(b.Size() + int32_t(n));
  return true;
}

int32_t addString(Prog& p, SymBuffer& b, std::string_view s) {
  int32_t off = b.Size();
  if (!grow(p, b, int64_t(s.size()) + 1)) return 0;
  std::copy(s.begin(), s.end(), b.Bytes().begin() + off);
  return off;
}

// Reads one of sym's tables into dst. A file's first failure is reported,
// with the function whose table it failed.
bool readTable(Prog& p, pkgFile& f, const Sym& sym, uint8_t* dst, const zuobj::Data& loc) {
  bool wasFailed = f.failed();
  std::string err;
  if (f.readAt(dst, loc.Size, loc.Offset, err)) return true;
  if (!wasFailed) p.errorf("%v: %v", sym.id(), err);
  return false;
}

int32_t addPCTable(Prog& p, SymBuffer& b, pkgFile& f, const zuobj::Data& loc, const Sym& sym) {
  if (loc.Size == 0) return 0;
  int32_t off = b.Size();
  if (loc.Size < 0 || !grow(p, b, loc.Size)) return 0;
  readTable(p, f, sym, b.Bytes().data() + off, loc);
  return off;
}

// A source-file table that fails to decode is the function's own fault in
// the file scanning read; in a file that has changed since, it is that
// change, reported once for the file, which fails from then on.
void corruptTable(Prog& p, pkgFile& f, const Sym& sym) {
  std::string err;
  if (!f.unchanged(sym.Package->Scanned, err))
    p.errorf("%v", err);
  else
    p.errorf("%s: corrupt pc-file table", sym.id());
}

// Buffers reused from one source-file table to the next, and the file list
// whose numbers global holds: functions that share a list (the reader gives
// equal lists one copy) share its numbering.
struct pcScratch {
  std::vector<uint8_t> in, out;
  std::vector<int32_t> global;
  std::span<const std::string_view> globalFiles;
};

int32_t addPCFileTable(Prog& p, SymBuffer& b, pkgFile& f, const zuobj::Data& loc, const Sym& sym,
                       const zuobj::Func& fn, std::unordered_map<std::string_view, int32_t>& files, pcScratch& sc) {
  if (loc.Size <= 0) return 0;
  int32_t off = b.Size();
  std::vector<uint8_t>& in = sc.in;
  in.resize(size_t(loc.Size));
  if (!readTable(p, f, sym, in.data(), loc)) return 0;

  std::vector<int32_t>& global = sc.global;
  if (fn.File.data() != sc.globalFiles.data() || fn.File.size() != sc.globalFiles.size()) {
    global.resize(fn.File.size());
    for (size_t i = 0; i < fn.File.size(); i++) {
      auto [it, added] = files.try_emplace(fn.File[i], int32_t(files.size()) + 1);
      global[i] = it->second;
    }
    sc.globalFiles = fn.File;
  }

  std::vector<uint8_t>& out = sc.out;
  out.clear();
  int32_t prev = -1;
  PCIter it;
  for (it.Init(p, in); !it.Done; it.Next()) {
    int32_t v = it.Value;
    if (v != -1) {
      if (v < 0 || size_t(v) >= global.size()) {
        corruptTable(p, f, sym);
        break;
      }
      v = global[size_t(v)];
    }
    uint32_t d = uint32_t(v) - uint32_t(prev);
    appendVarint(out, (d << 1) ^ uint32_t(int32_t(d) >> 31));
    prev = v;
    appendVarint(out, (it.NextPC - it.PC) / uint32_t(p.pcquantum));
  }
  if (it.Corrupt) corruptTable(p, f, sym);
  appendVarint(out, 0);

  if (!grow(p, b, int64_t(out.size()))) return 0;
  std::copy(out.begin(), out.end(), b.Bytes().begin() + off);
  return off;
}

}  // namespace

void Prog::pclntab() {
  const int32_t P = ptrsize;
  // The functions. Their records are read once more, function by function,
  // as the table is made: a first pass over them to size the table exactly
  // would cost more than letting it grow from a guess of the header, the
  // index and some bytes a function.
  std::vector<Sym*> funcs;
  funcs.reserve(SymOrder.size());
  for (Sym* s : SymOrder)
    if (s->Obj->Kind == zuobj::STEXT) funcs.push_back(s);
  int32_t N = int32_t(funcs.size());

  SymBuffer b;
  b.Init(*this);
  b.Bytes().reserve(size_t(std::min<int64_t>(8 + 2 * P + 4 + (2 * P + 64) * int64_t(N), INT32_MAX)));
  b.Reloc().reserve(2 * size_t(N) + 1);  // two per function and the end; function data adds more
  base::adviseHugePages(b.Bytes().data(), b.Bytes().capacity());
  base::adviseHugePages(b.Reloc().data(), b.Reloc().capacity() * sizeof(zuobj::Reloc));
  // The entries of the relocation targets, in relocation order: the
  // table's symbol comes with them, so loading needs no lookups for it.
  std::vector<SymTable::Entry*> targets;
  targets.reserve(b.Reloc().capacity());
  auto addr = [&](int32_t off, SymTable::Entry& e, int64_t symoff) {
    targets.push_back(&e);
    return b.Addr(off, e.id(), symoff);
  };
  b.SetSize(8 + P);
  b.Uint32(0, 0xfffffffb);
  b.Uint8(6, uint8_t(pcquantum));
  b.Uint8(7, uint8_t(P));
  b.Uint(8, uint64_t(N), P);
  b.SetSize(8 + P + (2 * N + 1) * P + 4);
  int32_t index = 8 + P;

  // File names are views of their packages' records, which outlive the table.
  std::unordered_map<std::string_view, int32_t> files;
  pcScratch scratch;
  pkgFile f;
  std::string fname;  // the open file's name; empty when none is open
  const Package* fpkg = nullptr;  // the package it was opened for
  // Closes the open file, which must not have changed while it was read.
  auto done = [&] {
    std::string err;
    if (fpkg != nullptr && !f.unchanged(fpkg->Scanned, err)) errorf("%v", err);
    f.close();
  };
  Sym* last = nullptr;
  for (Sym* s : funcs) {
    last = s;
    const zuobj::Func& fn = s->Obj->Func ? *s->Obj->Func : zerofunc;
    if (s->Package->File != fname) {
      done();
      std::string err;
      if (!f.open(s->Package->File, err)) {
        errorf("%v: %v", s->id(), err);
        return;
      }
      fname = s->Package->File;
      fpkg = s->Package;
      if (!f.unchanged(fpkg->Scanned, err)) {
        errorf("%v", err);
        return;
      }
    }

    SymTable::Entry& e = entryOf(s);
    int32_t R = alignTo(b.Size(), P);
    index = addr(index, e, 0);
    index = b.Uint(index, uint64_t(R), P);

    int32_t npcdata = int32_t(fn.PCData.size());
    int32_t nfuncdata = int32_t(fn.FuncData.size());
    int64_t end = int64_t(R) + P + 32 + 4 * int64_t(npcdata) + int64_t(P) * nfuncdata;
    if (nfuncdata > 0) end = (end + P - 1) / P * P;
    if (!grow(*this, b, end - b.Size())) break;
    int32_t E = int32_t(end);

    int32_t off = addr(R, e, 0);
    off = b.Uint32(off, uint32_t(addString(*this, b, s->Obj->Name)));
    off = b.Uint32(off, uint32_t(fn.Args));
    off = b.Uint32(off, uint32_t(fn.Frame) + uint32_t(P));
    off = b.Uint32(off, uint32_t(addPCTable(*this, b, f, fn.PCSP, *s)));
    off = b.Uint32(off, uint32_t(addPCFileTable(*this, b, f, fn.PCFile, *s, fn, files, scratch)));
    off = b.Uint32(off, uint32_t(addPCTable(*this, b, f, fn.PCLine, *s)));
    off = b.Uint32(off, uint32_t(npcdata));
    off = b.Uint32(off, uint32_t(nfuncdata));
    for (const auto& d : fn.PCData) off = b.Uint32(off, uint32_t(addPCTable(*this, b, f, d, *s)));
    if (nfuncdata > 0) {
      off = alignTo(off, P);
      // The function's targets end with those of its named function data.
      auto fdTarget = targetsOf(s).begin() + std::ptrdiff_t(s->Obj->Reloc.size());
      for (const auto& fd : fn.FuncData) {
        if (!fd.Sym.Name.empty())
          off = addr(off, **fdTarget++, fd.Offset);
        else
          off = b.Uint(off, uint64_t(fd.Offset), P);
      }
    }
    if (off != E) {
      errorf("internal error: invalid math in pclntab: off=%#x end=%#x", off, E);
      break;
    }
  }
  done();

  // With no function there is nothing to end at: the end address stays 0.
  if (last != nullptr)
    index = addr(index, entryOf(last), last->Obj->Size);
  else
    index += P;
  int32_t T = alignTo(b.Size(), P);
  b.Uint32(index, uint32_t(T));

  std::vector<std::string_view> names;
  names.reserve(files.size());
  for (const auto& [name, n] : files) names.push_back(name);
  std::sort(names.begin(), names.end());
  int32_t F = int32_t(files.size());
  if (grow(*this, b, int64_t(T) + 4 * (int64_t(F) + 1) - b.Size())) {
    b.Uint32(T, uint32_t(F + 1));
    for (const auto& name : names) b.Uint32(T + 4 * files[name], uint32_t(addString(*this, b, name)));
  }

  Sym* s = makeSym(zuobj::SymID{"runtime.pclntab", 0}, zuobj::SPCLNTAB, b.Size());
  setBytes(s, std::move(b.Bytes()));
  setRelocs(s, std::move(b.Reloc()));
  setTargets(s, std::move(targets));
  addSym(s);
}

}  // namespace loomer
