// Builds object files and archives byte for byte for tests.
//
// It has its own encoders, so a test that reads its output back checks the
// reader against an independent writer rather than against itself.
//
//   objtest::ObjBuilder b;
//   b.imports({"fmt"});
//   b.sym("main.f", zuobj::STEXT).data({0x90, 0xc3}).reloc(0, 4, 5, -4, "fmt.g")
//       .func({.args = 8, .frame = 16, .pcsp = {0x02, 0x01}, .files = {"a.s"}});
//   b.sym("main.x", zuobj::SNOPTRBSS).size(8);
//   std::vector<uint8_t> obj = b.bytes();
//
//   objtest::ArchiveBuilder a;
//   a.member("__.PKGDEF", {'x'}).member("a.o", obj);
//   std::vector<uint8_t> ar = a.bytes();
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "testutil/files.h"

namespace objtest {

using Bytes = std::vector<uint8_t>;

// Encoders of the object body: zig-zag varints, length-prefixed strings and
// blocks, symbol references (name then version).
void putVarint(Bytes& b, int64_t v);
void putString(Bytes& b, const std::string& s);
void putBytes(Bytes& b, const Bytes& data);
void putRaw(Bytes& b, const Bytes& data);

// A symbol reference; an empty name with version 0 is "no symbol".
struct SymRef {
  std::string name;
  int64_t version = 0;

  SymRef() = default;
  SymRef(const char* n, int64_t v = 0) : name(n), version(v) {}
  SymRef(std::string n, int64_t v = 0) : name(std::move(n)), version(v) {}
};
void putSymRef(Bytes& b, const SymRef& s);

struct VarInfo {
  SymRef sym;
  int64_t offset = 0;
  int64_t kind = 1;  // 1 local, 2 parameter
  SymRef type;
};

struct FuncDataInfo {
  SymRef sym;  // empty for a constant entry
  int64_t offset = 0;
};

// The function information written after the relocations of an STEXT record.
struct FuncInfo {
  int64_t args = 0;
  int64_t frame = 0;
  int64_t nosplit = 0;
  int64_t flags = 0;  // bit 0 leaf, bit 1 cfunc
  std::vector<VarInfo> vars;
  Bytes pcsp, pcfile, pcline;
  std::vector<Bytes> pcdata;
  std::vector<FuncDataInfo> funcdata;
  std::vector<std::string> files;  // written as path references, version 1
};

struct RelocInfo {
  int64_t off = 0;
  int64_t siz = 0;
  int64_t type = 0;
  int64_t add = 0;
  SymRef sym;
};

// One symbol record. Setters return *this so calls chain.
class SymBuilder {
 public:
  SymBuilder(std::string name, int64_t kind) : name_(std::move(name)), kind_(kind) {}

  SymBuilder& version(int64_t v) { version_ = v; return *this; }
  SymBuilder& flags(int64_t f) { flags_ = f; return *this; }  // bit 0 dupok, bit 1 local
  SymBuilder& dupok(bool on = true) { flags_ = on ? (flags_ | 1) : (flags_ & ~int64_t(1)); return *this; }
  // The size defaults to the length of the contents.
  SymBuilder& size(int64_t s) { size_ = s; return *this; }
  SymBuilder& type(SymRef t) { type_ = std::move(t); return *this; }
  SymBuilder& data(Bytes d) { data_ = std::move(d); return *this; }
  SymBuilder& reloc(int64_t off, int64_t siz, int64_t type, int64_t add, SymRef target) {
    relocs_.push_back({off, siz, type, add, std::move(target)});
    return *this;
  }
  // Function information; an STEXT record without it gets all zeros. A record
  // of another kind gets it only when given here.
  SymBuilder& func(FuncInfo f) { func_ = std::move(f); return *this; }

  void encode(Bytes& b) const;

 private:
  std::string name_;
  int64_t kind_;
  int64_t version_ = 0;
  int64_t flags_ = 0;
  std::optional<int64_t> size_;
  SymRef type_;
  Bytes data_;
  std::vector<RelocInfo> relocs_;
  std::optional<FuncInfo> func_;
};

// One object file: text header, start marker, version, imports, records in
// the order added (symbols and raw bytes interleaved), end marker.
class ObjBuilder {
 public:
  // The text header, "zu object darwin amd64 test\n!\n" by default.
  ObjBuilder& header(std::string h) { header_ = std::move(h); return *this; }
  ObjBuilder& startMarker(Bytes m) { start_ = std::move(m); return *this; }  // 00 00 "zu13ld"
  ObjBuilder& formatVersion(uint8_t v) { version_ = v; return *this; }
  ObjBuilder& imports(std::vector<std::string> paths) { imports_ = std::move(paths); return *this; }
  ObjBuilder& endMarker(Bytes m) { end_ = std::move(m); return *this; }  // ff ff "zu13ld"
  // Bytes appended after the end marker.
  ObjBuilder& trailer(Bytes t) { trailer_ = std::move(t); return *this; }

  // Adds a symbol record; the reference stays valid while the builder lives.
  SymBuilder& sym(std::string name, int64_t kind);
  // Raw bytes in the record stream, where a record would go.
  ObjBuilder& raw(Bytes b);

  Bytes bytes() const;

 private:
  struct Item {
    SymBuilder* sym = nullptr;
    Bytes raw;
  };
  std::string header_ = "zu object darwin amd64 test\n!\n";
  Bytes start_ = {0, 0, 'z', 'u', '1', '3', 'l', 'd'};
  uint8_t version_ = 1;
  std::vector<std::string> imports_;
  Bytes end_ = {0xff, 0xff, 'z', 'u', '1', '3', 'l', 'd'};
  Bytes trailer_;
  std::deque<SymBuilder> syms_;
  std::vector<Item> items_;
};

// One archive member. name and size are written into their fields as given,
// filled with spaces (the size defaults to the data's length).
struct Member {
  std::string name;
  Bytes data;
  std::optional<std::string> size;
  std::string end = "`\n";  // the header's last two bytes
  bool pad = true;          // a pad byte after odd-sized data
};

class ArchiveBuilder {
 public:
  ArchiveBuilder& member(std::string name, Bytes data) {
    Member m;
    m.name = std::move(name);
    m.data = std::move(data);
    return member(std::move(m));
  }
  ArchiveBuilder& member(Member m);
  // Raw bytes between members.
  ArchiveBuilder& raw(Bytes b);

  Bytes bytes() const { return out_; }

 private:
  Bytes out_ = {'!', '<', 'a', 'r', 'c', 'h', '>', '\n'};
};

// Files for the built bytes.
using testutil::TempDir;
using testutil::writeFile;

}  // namespace objtest
