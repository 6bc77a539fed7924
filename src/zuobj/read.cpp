#include "zuobj/read.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <unordered_set>

#include "base/fmt.h"
#include "obj/zu.h"

namespace zuobj {

void init() { obj::init(); }

// ---------------------------------------------------------------------------
// Inputs

int64_t MemReader::Read(uint8_t* p, int64_t n, Error&) {
  int64_t size = int64_t(b_.size());
  if (n <= 0 || pos_ >= size) return 0;
  int64_t m = std::min(n, size - pos_);
  std::memcpy(p, b_.data() + pos_, size_t(m));
  pos_ += m;
  return m;
}

int64_t MemReader::Seek(int64_t off, Whence whence, Error& err) {
  int64_t base = whence == SeekStart ? 0 : whence == SeekCurrent ? pos_ : int64_t(b_.size());
  if (off > INT64_MAX - base || base + off < 0) {
    err = Error("seek: invalid offset");
    return -1;
  }
  pos_ = base + off;
  return pos_;
}

int64_t FileReader::Read(uint8_t* p, int64_t n, Error& err) {
  while (true) {
    ssize_t m = ::read(fd_, p, size_t(n));
    if (m >= 0) return m;
    if (errno == EINTR) continue;
    err = Error(base::Sprintf("read %s: %s", name_, std::strerror(errno)));
    return 0;
  }
}

int64_t FileReader::Seek(int64_t off, Whence whence, Error& err) {
  int w = whence == SeekStart ? SEEK_SET : whence == SeekCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fd_, off_t(off), w);
  if (r < 0) {
    err = Error(base::Sprintf("seek %s: %s", name_, std::strerror(errno)));
    return -1;
  }
  return r;
}

// ---------------------------------------------------------------------------
// Records

std::string SymID::String() const {
  if (Version == 0) return std::string(Name);
  return base::Sprintf("%s<%d>", Name, Version);
}

bool Func::operator==(const Func& o) const {
  auto same = [](auto a, auto b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); };
  return Args == o.Args && Frame == o.Frame && Leaf == o.Leaf && NoSplit == o.NoSplit && same(Var, o.Var) &&
         PCSP == o.PCSP && PCFile == o.PCFile && PCLine == o.PCLine && same(PCData, o.PCData) &&
         same(FuncData, o.FuncData) && same(File, o.File);
}

std::string SymKind::String() const {
  if (v >= 0 && size_t(v) < obj::SymKindNames.size()) return std::string(obj::SymKindNames[size_t(v)]);
  return base::Sprintf("SymKind(%d)", v);
}

std::string importPathToPrefix(std::string_view s) {
  size_t slash = s.rfind('/');
  auto escaped = [&](size_t i) {
    uint8_t c = uint8_t(s[i]);
    return c <= ' ' || c == '%' || c == '"' || c >= 0x7F || (c == '.' && (slash == std::string_view::npos || i > slash));
  };
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i++) n += escaped(i);
  if (n == 0) return std::string(s);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + 2 * n);
  for (size_t i = 0; i < s.size(); i++) {
    uint8_t c = uint8_t(s[i]);
    if (escaped(i)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// The reader

namespace {

constexpr uint8_t archiveHeader[8] = {'!', '<', 'a', 'r', 'c', 'h', '>', '\n'};
constexpr uint8_t zuobjHeader[8] = {'z', 'u', ' ', 'o', 'b', 'j', 'e', 'c'};
constexpr uint8_t startMagic[8] = {0, 0, 'z', 'u', '1', '3', 'l', 'd'};
constexpr uint8_t endMagic[7] = {0xff, 'z', 'u', '1', '3', 'l', 'd'};
constexpr uint8_t archiveMagic[2] = {'`', '\n'};
constexpr int archiveHeaderLen = 60;

class objReader {
 public:
  objReader(Reader& f, Package* p) : p_(p), f_(f) {
    Error ignored;
    offset = std::max<int64_t>(f_.Seek(0, Reader::SeekCurrent, ignored), 0);
    limit = std::max<int64_t>(f_.Seek(0, Reader::SeekEnd, ignored), 0);
    f_.Seek(offset, Reader::SeekStart, ignored);
    end_ = limit;
    pkgprefix_ = importPathToPrefix(p->ImportPath) + ".";
  }

  Error parse();

 private:
  Error error(const Error& e) {
    if (!err_) err_ = e;
    failed_ = bool(err_);
    return err_;
  }

  // Bytes that can still be read: before the limit and before the end of
  // the input, which an archive member's declared size may run past.
  int64_t left() const { return std::min(limit, end_) - offset; }

  // Fills the buffer from f; false when nothing could be read (and the
  // cause is recorded).
  bool fill() {
    Error e;
    int64_t m = f_.Read(buf_.get(), bufSize, e);
    if (e) {
      error(e);
      return false;
    }
    if (m == 0) {
      error(ErrUnexpectedEOF);
      return false;
    }
    r_ = 0;
    w_ = int(m);
    return true;
  }

  uint8_t readByte() {
    if (err_) return 0;
    if (offset >= limit) {
      error(ErrUnexpectedEOF);
      return 0;
    }
    if (r_ == w_ && !fill()) return 0;
    offset++;
    return buf_[r_++];
  }

  Error readFull(uint8_t* dst, int64_t n) {
    if (err_) return err_;
    if (n > limit - offset) return error(ErrUnexpectedEOF);
    while (n > 0) {
      if (r_ < w_) {
        int64_t m = std::min<int64_t>(n, w_ - r_);
        std::memcpy(dst, buf_.get() + r_, size_t(m));
        r_ += int(m);
        dst += m, n -= m, offset += m;
      } else if (n >= bufSize) {
        // Large reads bypass the buffer, as a buffered reader would.
        Error e;
        int64_t m = f_.Read(dst, n, e);
        if (e) return error(e);
        if (m == 0) return error(ErrUnexpectedEOF);
        dst += m, n -= m, offset += m;
      } else if (!fill()) {
        return err_;
      }
    }
    return Error();
  }

  int32_t readInt() {
    // Most integers take one byte: read in place, the rest out of line.
    if (r_ < w_ && offset < limit && !failed_) {
      uint8_t c = buf_[r_];
      if (c < 0x80) {
        r_++;
        offset++;
        return int32_t(c >> 1) ^ -int32_t(c & 1);
      }
    }
    return readLongInt();
  }

  [[gnu::noinline]] int32_t readLongInt() {
    uint64_t u = 0;
    if (w_ - r_ >= maxIntLen && limit - offset >= maxIntLen && !err_) {
      // The longest form is at hand: decode it in the buffer, without the
      // checks of reading byte by byte.
      int k = 0;
      for (uint8_t c = 0x80; c & 0x80; k++) {
        if (k == maxIntLen) return corruptInt();
        c = buf_[r_ + k];
        u |= uint64_t(c & 0x7f) << (7 * k);
      }
      r_ += k;
      offset += k;
    } else {
      u = readUvarint();
    }
    int64_t v = int64_t((u >> 1) ^ (0 - (u & 1)));
    if (v < INT32_MIN || v > INT32_MAX) return corruptInt();
    return int32_t(v);
  }

  static constexpr int maxIntLen = 10;

  // The bits of an integer read byte by byte.
  uint64_t readUvarint() {
    uint64_t u = 0;
    for (int k = 0;; k++) {
      if (k == maxIntLen) return corruptInt();
      uint8_t c = readByte();
      u |= uint64_t(c & 0x7f) << (7 * k);
      if ((c & 0x80) == 0) return u;
    }
  }

  int32_t corruptInt() {
    error(errCorruptObject);
    return 0;
  }

  // A length or count: negative is corrupt, one beyond the remaining bytes
  // cannot be satisfied (every element takes at least one byte), so it fails
  // before anything is set aside for it. Returns -1 on failure.
  int64_t readCount() {
    int32_t n = readInt();
    if (err_) return -1;
    if (n < 0) {
      error(errCorruptObject);
      return -1;
    }
    if (n > left()) {
      error(ErrUnexpectedEOF);
      return -1;
    }
    return n;
  }

  // A list of n elements, each read by next and taking at least minBytes
  // bytes in the file. Room is set aside for no more than the remaining
  // input could hold: a corrupt count sets aside no more than a genuine file
  // of that size would use (and only what is read is written to), and
  // reading runs out of input before it runs out of room.
  template <class T, class Next>
  std::span<T> readList(int64_t n, int64_t minBytes, Next next) {
    if (n <= 0) return {};
    size_t cap = size_t(std::min(n, std::max<int64_t>(left(), 0) / minBytes));
    T* room = p_->pool.room<T>(cap);
    size_t k = 0;
    for (int64_t i = 0; i < n && !err_; i++) {
      T v = next();
      if (err_) break;
      // Only an input that grew while being read gets here.
      if (k == cap) return error(ErrUnexpectedEOF), std::span<T>();
      new (room + k++) T(v);
    }
    return {room, k};
  }

  // The file list of a function: the previous function's list when it is
  // the same, else a new one of names kept once per package.
  std::span<const std::string_view> readFiles(int64_t n) {
    files_.clear();
    if (n > 0) files_.reserve(size_t(std::min(n, std::max<int64_t>(left(), 0) / 2)));
    bool same = true;
    for (int64_t i = 0; i < n && !err_; i++) {
      // The name is a view of the input: kept before the version is read.
      std::string_view name = readName();
      if (err_) break;
      if (size_t(i) < prevFiles_.size() && prevFiles_[size_t(i)] == name) {
        files_.push_back(prevFiles_[size_t(i)]);
      } else {
        same = false;
        auto it = fileNames_.find(name);
        if (it == fileNames_.end()) it = fileNames_.insert(p_->pool.str(name)).first;
        files_.push_back(*it);
      }
      readInt();
    }
    if (err_) return {};
    if (!same || files_.size() != prevFiles_.size())
      prevFiles_ = p_->pool.copy(std::span<const std::string_view>(files_));
    return prevFiles_;
  }

  // The next n bytes: a view of the read-ahead buffer when they are all in
  // it, else of scratch_. Valid until the next read.
  std::string_view readBytes(int64_t n) {
    if (n <= w_ - r_ && n <= limit - offset) {
      std::string_view v(reinterpret_cast<const char*>(buf_.get() + r_), size_t(n));
      r_ += int(n);
      offset += n;
      return v;
    }
    scratch_.resize(size_t(n));
    if (readFull(reinterpret_cast<uint8_t*>(scratch_.data()), n)) return {};
    return scratch_;
  }

  // A string as a view valid until the next read.
  std::string_view readStringView() {
    int64_t n = readCount();
    if (n <= 0) return {};
    return readBytes(n);
  }

  // A symbol reference read and dropped: the name is passed over, as
  // readStringView would read it, without being kept.
  void skipSymID() {
    int64_t n = readCount();
    if (n > 0 && n <= w_ - r_) {
      r_ += int(n);
      offset += n;
    } else {
      for (int64_t m; n > 0 && !err_; n -= m) {
        m = std::min<int64_t>(n, sizeof tmp_);
        readFull(tmp_, m);
      }
    }
    readInt();
  }

  // A symbol name with the package placeholder replaced, as a view valid
  // until the next read.
  std::string_view readName() {
    std::string_view name = readStringView();
    static constexpr std::string_view placeholder = "\"\".";
    if (name.find(placeholder) == std::string_view::npos) return name;
    expanded_.clear();
    for (size_t i; (i = name.find(placeholder)) != std::string_view::npos;) {
      expanded_ += name.substr(0, i);
      expanded_ += pkgprefix_;
      name.remove_prefix(i + placeholder.size());
    }
    expanded_ += name;
    return expanded_;
  }

  SymID readSymID() {
    SymID id;
    id.Name = p_->pool.str(readName());
    id.Version = readInt();
    if (id.Version != 0) id.Version = p_->MaxVersion;
    return id;
  }

  Data readData() {
    int32_t n = readInt();
    if (n < 0) {
      error(errCorruptObject);
      n = 0;
    }
    if (err_) return Data{offset, 0};
    Data d{offset, n};
    skip(n);
    return d;
  }

  void skip(int64_t n) {
    if (n < 0) {
      error(Error("debug/zuobj: internal error: misuse of skip"));
      return;
    }
    if (err_) return;
    if (n <= w_ - r_ && n <= limit - offset) {
      r_ += int(n);
      offset += n;
      return;
    }
    if (n < int64_t(sizeof tmp_)) {
      readFull(tmp_, n);
      return;
    }
    if (n <= w_ - r_) {
      for (; n > int64_t(sizeof tmp_); n -= sizeof tmp_) readFull(tmp_, sizeof tmp_);
      readFull(tmp_, n);
      return;
    }
    // Long spans not yet buffered: reposition instead of reading through.
    Error e;
    f_.Seek(offset + n, Reader::SeekStart, e);
    if (e) error(e);
    offset += n;
    r_ = w_ = 0;
  }

  Error parseObject();
  void readSym();
  Error parseArchive();

  Package* p_;
  Reader& f_;
  Error err_;
  bool failed_ = false;  // err_ is set
  int64_t offset = 0;
  int64_t limit = 0;
  int64_t end_ = 0;
  uint8_t tmp_[256];
  std::string pkgprefix_;
  std::string scratch_, expanded_;
  // File names met so far, and the last function's list.
  std::unordered_set<std::string_view> fileNames_;
  std::vector<std::string_view> files_;
  std::span<const std::string_view> prevFiles_;
  // Read ahead in large blocks: a package file is read once, front to back.
  static constexpr int64_t bufSize = 64 << 10;
  std::unique_ptr<uint8_t[]> buf_ = std::make_unique_for_overwrite<uint8_t[]>(bufSize);
  int r_ = 0, w_ = 0;
};

Error objReader::parse() {
  if (Error e = readFull(tmp_, 8)) return e;
  if (std::memcmp(tmp_, archiveHeader, 8) == 0) return parseArchive();
  if (std::memcmp(tmp_, zuobjHeader, 8) == 0) return parseObject();
  return Error(errNotObject);
}

Error objReader::parseObject() {
  p_->MaxVersion++;

  // The text header runs to "\n!\n"; it is not examined.
  uint8_t c1 = 0, c2 = 0, c3 = 0;  // the last three bytes read; 0 until read
  do {
    c1 = c2, c2 = c3, c3 = readByte();
    if (c3 == 0) return Error(errCorruptObject);
  } while (c1 != '\n' || c2 != '!' || c3 != '\n');

  if (readFull(tmp_, 8) || std::memcmp(tmp_, startMagic, 8) != 0) return error(errCorruptObject);
  if (readByte() != 1) return error(errCorruptObject);

  while (true) {
    std::string_view s = readStringView();
    if (s.empty()) break;
    p_->Imports.emplace_back(s);
  }

  // Room for the most records the rest of the input could hold (ten bytes
  // each at least), so the list is not copied as it grows: room never
  // written to costs nothing.
  size_t most = size_t(std::max<int64_t>(left(), 0) / 10);
  if (p_->Syms.capacity() - p_->Syms.size() < most)
    p_->Syms.reserve(std::max(p_->Syms.size() + most, 2 * p_->Syms.capacity()));
  while (true) {
    uint8_t c = readByte();
    if (c == 0xff) break;
    if (c != 0xfe) return error(errCorruptObject);
    readSym();
  }

  if (readFull(tmp_, 7) || std::memcmp(tmp_, endMagic, 7) != 0) return error(errCorruptObject);
  return Error();
}

void objReader::readSym() {
  SymKind kind = readInt();
  Sym& s = *p_->records.make<Sym>();
  static_cast<SymID&>(s) = readSymID();
  s.Kind = kind;
  p_->Syms.push_back(&s);

  s.DupOK = (readInt() & 1) != 0;
  s.Size = readInt();
  s.Type = readSymID();
  s.Data = readData();

  // Five integers and two symbol references of two bytes or more.
  s.Reloc = readList<Reloc>(readCount(), 9, [&] {
    Reloc r;
    r.Offset = readInt();
    r.Size = readInt();
    r.Type = readInt();
    r.Add = readInt();
    readInt();
    r.Sym = readSymID();
    skipSymID();
    return r;
  });

  if (kind != STEXT) return;
  Func& fn = *p_->pool.make<Func>();
  s.Func = &fn;
  fn.Args = readInt();
  fn.Frame = readInt();
  fn.NoSplit = readInt() != 0;
  fn.Leaf = (readInt() & 1) != 0;

  fn.Var = readList<Var>(readCount(), 6, [&] {
    Var v;
    v.Name = p_->pool.str(readName());
    readInt();
    v.Offset = readInt();
    v.Kind = readInt();
    v.Type = readSymID();
    return v;
  });

  fn.PCSP = readData();
  fn.PCFile = readData();
  fn.PCLine = readData();

  fn.PCData = readList<Data>(readCount(), 1, [&] { return readData(); });

  // The symbols first, then their offsets.
  fn.FuncData = readList<FuncData>(readCount(), 2, [&] { return FuncData{readSymID(), 0}; });
  for (FuncData& fd : fn.FuncData) fd.Offset = readInt();

  fn.File = readFiles(readCount());
}

std::string trimSpace(const uint8_t* b, size_t n) {
  while (n > 0 && b[n - 1] == ' ') n--;
  return std::string(reinterpret_cast<const char*>(b), n);
}

// A signed decimal: an optional sign and one or more digits, in range.
bool parseSize(const std::string& s, int64_t* out) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i == s.size()) return false;
  uint64_t v = 0;
  for (; i < s.size(); i++) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + uint64_t(s[i] - '0');
    if (v > uint64_t(INT64_MAX) + neg) return false;
  }
  *out = neg ? int64_t(0 - v) : int64_t(v);
  return true;
}

Error objReader::parseArchive() {
  while (offset < limit) {
    if (Error e = readFull(tmp_, archiveHeaderLen)) return e;
    if (std::memcmp(tmp_ + 58, archiveMagic, 2) != 0) return Error(errCorruptArchive);
    std::string name = trimSpace(tmp_, 16);
    int64_t size;
    if (!parseSize(trimSpace(tmp_ + 48, 10), &size) || size < 0) return Error(errCorruptArchive);

    if (name == "__.PKGDEF" || name == "__.SYMDEF" || name == "__.ZUSYMDEF") {
      skip(size);
    } else {
      int64_t oldLimit = limit;
      limit = offset + size;
      if (Error e = parseObject()) return Error(base::Sprintf("parsing archive member %q: %v", name, e));
      skip(limit - offset);
      limit = oldLimit;
    }
    if (size & 1) skip(1);
  }
  return Error();
}

}  // namespace

ParseResult Parse(Reader& r, std::string_view importPath) {
  auto p = std::make_unique<Package>();
  p->ImportPath = importPath.empty() ? std::string("\"\"") : std::string(importPath);
  objReader rd(r, p.get());
  if (Error e = rd.parse()) return {nullptr, std::move(e)};
  return {std::move(p), Error()};
}

}  // namespace zuobj
