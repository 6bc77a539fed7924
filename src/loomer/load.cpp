/*
 * Fills each segment's in-memory image with its symbols' contents and applies their relocations,
 * reading package files through pkgFile. Prog::load checks every segment against the 4 GiB limit,
 * allocates each image zeroed, then runs loadPackage for each package in PackageOrder. loadPackage
 * places each symbol with place, copies in its bytes from memory or from the package file, and
 * passes the written window to relocateSym. A package file is checked against its scanned identity
 * before and after its reads.
 */
#include "loomer/load.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/hugepage.h"
#include "loomer/prog.h"
#include "obj/kinds.h"

namespace loomer {

namespace {

// Section offsets in the Mach-O header are 32-bit, so no image can reach past
// 4 GiB; a larger one is refused before anything is allocated.
constexpr Addr maxImageEnd = Addr(1) << 32;

std::span<uint8_t> window(Segment* seg, Addr off, Addr n) { return {seg->Data.data() + off, size_t(n)}; }

// Offset of s in its segment's image, checked to hold n bytes there.
bool place(Prog& p, Sym* s, int64_t n, Addr& off) {
  Segment* seg = s->Section->Segment;
  off = s->Addr - seg->VirtAddr;
  Addr len = seg->Data.size();
  // The test never adds off and n, so nothing can overflow: with len 100 and off 90, n 20 fails
  // because 20 > 100 - 90.
  if (n < 0 || off >= len || Addr(n) > len - off) {
    p.errorf("internal error: allocated space for %s too small: %d bytes for %d+%d (%d)", s->id(), len, off, n,
             s->Obj->Size);
    return false;
  }
  return true;
}

}  // namespace

std::string fileError(const char* op, const std::string& file, int err) {
  return std::string(op) + " " + file + ": " + std::strerror(err);
}

// Device, inode, size and modification time to the nanosecond, so a file rewritten in place at the
// same size still differs.
FileID fileID(const struct stat& st) {
  return FileID{uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size), int64_t(st.st_mtim.tv_sec),
                int64_t(st.st_mtim.tv_nsec)};
}

// Closing first drops any earlier descriptor, window and failure. The name is kept even when
// opening fails, so later messages can name the file.
bool pkgFile::open(const std::string& path, std::string& err) {
  close();
  name_ = path;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    err = fileError("open", path, errno);
    return false;
  }
  return true;
}

void pkgFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  bufLen_ = 0;
  failed_ = false;
}

bool pkgFile::fail(std::string& err, std::string reason) {
  failed_ = true;
  err = std::move(reason);
  return false;
}

bool pkgFile::unchanged(const std::optional<FileID>& scanned, std::string& err) {
  if (!scanned || failed_) return true;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return fail(err, fileError("stat", name_, errno));
  if (fileID(st) != *scanned) return fail(err, name_ + " changed since it was scanned");
  return true;
}

// Up to n bytes at off; fewer only at the end of the file. -1 on failure.
int64_t pkgFile::pread(uint8_t* dst, int64_t n, int64_t off, std::string& err) {
  // Short reads are continued and EINTR is retried. Only end of file, a zero return, stops early,
  // so a result below n means the file ended.
  int64_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd_, dst + got, size_t(n - got), off_t(off + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      fail(err, fileError("read", name_, errno));
      return -1;
    }
    if (r == 0) break;
    got += r;
  }
  return got;
}

bool pkgFile::readAt(uint8_t* dst, int64_t n, int64_t off, std::string& err) {
  if (n <= 0) return true;
  if (failed_) return false;
  if (off < 0) return fail(err, fileError("read", name_, EINVAL));
  // The read is cached when [off, off+n) lies inside the window; subtractions keep the test from
  // overflowing. With the window at 4096 holding 65536 bytes, a read of 100 at 5000 copies from
  // window byte 904.
  bool cached = off >= bufOff_ && off - bufOff_ <= bufLen_ && n <= bufLen_ - (off - bufOff_);
  // A miss smaller than the window refills it from off. Larger reads go straight to dst and leave
  // the window as it was.
  if (!cached && n < window) {
    buf_.resize(size_t(window));
    bufOff_ = off;
    bufLen_ = 0;
    int64_t got = pread(buf_.data(), window, off, err);
    if (got < 0) return false;
    bufLen_ = got;
    cached = true;
  }
  int64_t have;
  if (cached) {
    have = std::min(n, bufLen_ - (off - bufOff_));
    std::memcpy(dst, buf_.data() + (off - bufOff_), size_t(have));
  } else {
    have = pread(dst, n, off, err);
    if (have < 0) return false;
  }
  if (have < n) return fail(err, "read " + name_ + ": unexpected EOF");
  return true;
}

void Prog::load() {
  for (Segment* seg : Segments) {
    // Every segment is checked before any is allocated, without overflow: FileSize 0x1000 at
    // offset 0xFFFFF800 is refused, as 0xFFFFF800 exceeds 2^32 - 0x1000.
    if (seg->FileSize > maxImageEnd || seg->FileOffset > maxImageEnd - seg->FileSize) {
      errorf("%s segment too large: %d bytes at file offset %#x", seg->Name, seg->FileSize, seg->FileOffset);
      return;
    }
  }
  for (Segment* seg : Segments) {
    try {
      // The advice covers the reserved memory before assign writes it. Zero fill leaves every byte
      // no symbol covers as zero.
      seg->Data.reserve(size_t(seg->FileSize));
      base::adviseHugePages(seg->Data.data(), seg->Data.capacity());
      seg->Data.assign(size_t(seg->FileSize), 0);
    } catch (const std::bad_alloc&) {
      errorf("out of memory for the %s segment's %d bytes", seg->Name, seg->FileSize);
      return;
    }
  }
  for (Package* pkg : PackageOrder) loadPackage(*pkg);
}

void Prog::loadPackage(Package& pkg) {
  // A package with no file carries its contents in Bytes. A symbol with none is skipped,
  // relocations included, and Bytes shorter than the object's size leave the rest zero.
  if (pkg.File.empty()) {
    for (Sym* s : pkg.Syms) {
      if (s->Bytes.empty()) continue;
      if (s->Section == nullptr) {
        errorf("internal error: missing section for %s", s->Obj->Name);
        continue;
      }
      Addr off;
      if (!place(*this, s, s->Obj->Size, off)) continue;
      auto w = window(s->Section->Segment, off, Addr(s->Obj->Size));
      std::memcpy(w.data(), s->Bytes.data(), std::min(w.size(), s->Bytes.size()));
      relocateSym(s, w);
    }
    return;
  }

  pkgFile f;
  std::string err;
  if (!f.open(pkg.File, err) || !f.unchanged(pkg.Scanned, err)) {
    errorf("%v", err);
    return;
  }
  for (Sym* s : pkg.Syms) {
    int64_t n = s->Obj->Data.Size;
    if (n == 0) continue;
    if (s->Section == nullptr) {
      errorf("internal error: missing section for %s", s->Obj->Name);
      continue;
    }
    Addr off;
    if (!place(*this, s, n, off)) continue;
    auto w = window(s->Section->Segment, off, Addr(n));
    // Only the file's first read failure is reported; the symbol is relocated either way.
    bool wasFailed = f.failed();
    if (!f.readAt(w.data(), n, s->Obj->Data.Offset, err) && !wasFailed) errorf("%v: %v", s->id(), err);
    relocateSym(s, w);
  }
  // What was read may have changed while it was read.
  if (!f.unchanged(pkg.Scanned, err)) errorf("%v", err);
}

// targetsOf(s) is indexed in step with the object's relocations. Each value is the target's
// address plus the sign-extended addend; a PC-relative one is taken from the field's end. With s
// at 0x1000, a 4-byte field at 0x10 and target 0x2000, this gives 0x2000 - 0x1014 = 0xFEC.
void Prog::relocateSym(Sym* s, std::span<uint8_t> w) {
  std::span<SymTable::Entry* const> targets = targetsOf(s);
  for (size_t i = 0; i < s->Obj->Reloc.size(); i++) {
    const zuobj::Reloc& r = s->Obj->Reloc[i];
    const Sym* t = targets[i]->sym();
    if (t == nullptr) {
      errorf("%v: reference to undefined symbol %v", s->id(), r.Sym);
      continue;
    }
    Addr v = t->Addr + Addr(int64_t(r.Add));
    const obj::RelocType* rt = obj::relocType(r.Type);
    bool known = rt != nullptr && rt->Linked;
    if (!known) {
      // Reported, and still written with the absolute value at an address's widths.
      errorf("%v: unknown relocation type %d", s->id(), r.Type);
      rt = obj::relocType(obj::RELOC_ADDRESS);
    } else if (rt->PCRel) {
      v -= s->Addr + Addr(int64_t(r.Offset) + r.Size);
    }
    if (!rt->fits(r.Size)) {
      errorf("%v: unknown relocation size %d", s->id(), r.Size);
      continue;
    }
    if (r.Offset < 0 || uint64_t(r.Offset) + uint64_t(r.Size) > w.size()) {
      errorf("%v: relocation %d+%d outside symbol (%d bytes)", s->id(), r.Offset, r.Size, w.size());
      continue;
    }
    // A 4-byte field holds a signed displacement, or an absolute address
    // (images end below 4 GiB); cut to its low half the value would be a
    // wrong call or address.
    if (known && r.Size == 4 && (rt->PCRel ? int64_t(v) != int32_t(uint32_t(v)) : v > UINT32_MAX)) {
      errorf("%v: relocation target %v out of range", s->id(), r.Sym);
      continue;
    }
    if (r.Size == 4)
      byteorder.PutUint32(w.data() + r.Offset, uint32_t(v));
    else
      byteorder.PutUint64(w.data() + r.Offset, v);
  }
}

}  // namespace loomer
