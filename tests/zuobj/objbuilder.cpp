/*
 * Serialises test objects and archives. The put helpers append zig-zag varints, length-prefixed
 * strings and blocks, and name-then-version references. SymBuilder::encode writes one record with
 * these helpers. ObjBuilder::bytes writes the header, start marker, format byte and imports, then
 * each added symbol or raw chunk in order, then the end marker and trailer. ArchiveBuilder appends
 * space-padded member headers and data to a buffer that starts with the archive magic.
 */
#include "objbuilder.h"

namespace objtest {

void putVarint(Bytes& b, int64_t v) {
  // Zig-zag, then 7-bit groups low first; written out long-hand on purpose.
  uint64_t u = v < 0 ? ~(uint64_t(v) << 1) : uint64_t(v) << 1;
  do {
    uint8_t c = u % 128;
    u /= 128;
    b.push_back(u ? uint8_t(c | 0x80) : c);
  } while (u);
}

void putRaw(Bytes& b, const Bytes& data) { b.insert(b.end(), data.begin(), data.end()); }

void putString(Bytes& b, const std::string& s) {
  putVarint(b, int64_t(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

void putBytes(Bytes& b, const Bytes& data) {
  putVarint(b, int64_t(data.size()));
  putRaw(b, data);
}

void putSymRef(Bytes& b, const SymRef& s) {
  putString(b, s.name);
  putVarint(b, s.version);
}

void SymBuilder::encode(Bytes& b) const {
  b.push_back(0xfe);
  putVarint(b, kind_);
  putString(b, name_);
  putVarint(b, version_);
  putVarint(b, flags_);
  // An explicit size may differ from the contents, as for a BSS symbol of size 8 with no data.
  putVarint(b, size_ ? *size_ : int64_t(data_.size()));
  putSymRef(b, type_);
  putBytes(b, data_);
  putVarint(b, int64_t(relocs_.size()));
  for (const RelocInfo& r : relocs_) {
    putVarint(b, r.off);
    putVarint(b, r.siz);
    putVarint(b, r.type);
    putVarint(b, r.add);
    putVarint(b, 0);
    putSymRef(b, r.sym);
    putSymRef(b, SymRef());
  }
  // Kind 1 gets function information even without func(), taken from a zero FuncInfo.
  if (kind_ != 1 && !func_) return;
  FuncInfo none;
  const FuncInfo& f = func_ ? *func_ : none;
  putVarint(b, f.args);
  putVarint(b, f.frame);
  putVarint(b, f.nosplit);
  putVarint(b, f.flags);
  putVarint(b, int64_t(f.vars.size()));
  for (const VarInfo& v : f.vars) {
    putSymRef(b, v.sym);
    putVarint(b, v.offset);
    putVarint(b, v.kind);
    putSymRef(b, v.type);
  }
  putBytes(b, f.pcsp);
  putBytes(b, f.pcfile);
  putBytes(b, f.pcline);
  putVarint(b, int64_t(f.pcdata.size()));
  for (const Bytes& t : f.pcdata) putBytes(b, t);
  putVarint(b, int64_t(f.funcdata.size()));
  // All funcdata symbols come first, then all their offsets.
  for (const FuncDataInfo& d : f.funcdata) putSymRef(b, d.sym);
  for (const FuncDataInfo& d : f.funcdata) putVarint(b, d.offset);
  putVarint(b, int64_t(f.files.size()));
  for (const std::string& file : f.files) putSymRef(b, SymRef(file, 1));
}

SymBuilder& ObjBuilder::sym(std::string name, int64_t kind) {
  // A deque keeps earlier SymBuilder references valid as more are added, so items_ can hold
  // pointers to them.
  SymBuilder& s = syms_.emplace_back(std::move(name), kind);
  items_.push_back({&s, {}});
  return s;
}

ObjBuilder& ObjBuilder::raw(Bytes b) {
  items_.push_back({nullptr, std::move(b)});
  return *this;
}

Bytes ObjBuilder::bytes() const {
  Bytes b(header_.begin(), header_.end());
  putRaw(b, start_);
  b.push_back(version_);
  for (const std::string& imp : imports_) putString(b, imp);
  // An empty string ends the import list.
  putString(b, "");
  for (const Item& it : items_) {
    if (it.sym) it.sym->encode(b);
    else putRaw(b, it.raw);
  }
  putRaw(b, end_);
  putRaw(b, trailer_);
  return b;
}

namespace {
void putField(Bytes& b, const std::string& s, size_t width) {
  // Strings longer than width are cut to it.
  for (size_t i = 0; i < width; i++) b.push_back(i < s.size() ? uint8_t(s[i]) : uint8_t(' '));
}
}  // namespace

ArchiveBuilder& ArchiveBuilder::member(Member m) {
  putField(out_, m.name, 16);
  putField(out_, "0", 12);  // modification time
  putField(out_, "0", 6);   // owner
  putField(out_, "0", 6);   // group
  putField(out_, "644", 8);  // mode
  putField(out_, m.size ? *m.size : std::to_string(m.data.size()), 10);
  putField(out_, m.end, 2);
  putRaw(out_, m.data);
  if (m.pad && m.data.size() % 2 == 1) out_.push_back('\n');
  return *this;
}

ArchiveBuilder& ArchiveBuilder::raw(Bytes b) {
  putRaw(out_, b);
  return *this;
}

}  // namespace objtest
