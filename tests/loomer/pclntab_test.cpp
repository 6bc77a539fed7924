#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "loomer/load.h"
#include "loomer/pclntab.h"
#include "loomer/prog.h"
#include "objbuilder.h"
#include "progfix.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Varint, Decode) {
  const struct {
    Bytes in;
    bool ok;
    uint32_t v;
    size_t rest;
  } cases[] = {
      {{0xac, 0x02}, true, 300, 0},
      {{0x01, 0x02}, true, 1, 1},
      {{0x80, 0x00}, true, 0, 0},
      {{0xff, 0xff, 0xff, 0xff, 0x0f}, true, 0xffffffff, 0},
      {{0xff, 0xff, 0xff, 0xff, 0x7f}, true, 0xffffffff, 0},
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, true, 0, 0},
      // Far past 32 bits: the high groups fall away.
      {{0x81, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f, 0x09}, true, 0xffffff81, 1},
      {{}, false, 0, 0},
      {{0x80}, false, 0, 0},
  };
  for (const auto& c : cases) {
    std::span<const uint8_t> b(c.in);
    uint32_t v = 0;
    SCOPED_TRACE(c.in.size());
    ASSERT_EQ(loomer::decodeVarint(b, v), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(v, c.v);
    EXPECT_EQ(b.size(), c.rest);
  }
}

TEST(Varint, Append) {
  const std::pair<uint32_t, Bytes> cases[] = {
      {0, {0x00}}, {127, {0x7f}}, {128, {0x80, 0x01}}, {300, {0xac, 0x02}}, {0xffffffff, {0xff, 0xff, 0xff, 0xff, 0x0f}},
  };
  for (const auto& [v, want] : cases) {
    Bytes b = {0xee}, w = want;
    loomer::appendVarint(b, v);
    w.insert(w.begin(), 0xee);
    EXPECT_EQ(b, w) << v;
  }
}

TEST(PCIter, Tables) {
  using Entry = std::tuple<uint32_t, uint32_t, int32_t>;  // pc, next pc, value
  const struct {
    Bytes in;
    int32_t quantum;
    std::vector<Entry> entries;
    bool corrupt;
    uint32_t endPC;
  } cases[] = {
      {{}, 1, {}, false, 0},
      {{0x02, 0x05, 0x00}, 1, {{0, 5, 0}}, false, 5},
      {{0x00, 0x03, 0x00}, 1, {{0, 3, -1}}, false, 3},
      {{0x02, 0x05}, 1, {{0, 5, 0}}, false, 5},
      {{0x02, 0x05, 0x02, 0x03, 0x00}, 4, {{0, 20, 0}, {20, 32, 1}}, false, 32},
      {{0x03, 0x03, 0x00}, 1, {{0, 3, -3}}, false, 3},
      {{0x02, 0x05, 0x00, 0x07}, 1, {{0, 5, 0}}, false, 5},  // bytes after the end are not read
      // Value deltas wrap around 32 bits.
      {{0xff, 0xff, 0xff, 0xff, 0x0f, 0x01, 0x00}, 1, {{0, 1, 2147483647}}, false, 1},
      {{0x02}, 1, {}, true, 0},
      {{0x82}, 1, {}, true, 0},
      {{0x02, 0x05, 0x02}, 1, {{0, 5, 0}}, true, 5},
  };
  progfix::Prog t;
  for (const auto& c : cases) {
    t.p.pcquantum = c.quantum;
    loomer::PCIter it;
    std::vector<Entry> got;
    for (it.Init(t.p, c.in); !it.Done; it.Next()) got.emplace_back(it.PC, it.NextPC, it.Value);
    SCOPED_TRACE(c.in.size());
    EXPECT_EQ(got, c.entries);
    EXPECT_EQ(it.Corrupt, c.corrupt);
    EXPECT_EQ(it.PC, c.endPC);
  }
}

TEST(SymBuffer, Stores) {
  progfix::Prog t;
  loomer::SymBuffer b;
  b.Init(t.p);
  EXPECT_EQ(b.Size(), 0);
  EXPECT_TRUE(b.Reloc().empty());
  b.SetSize(16);
  EXPECT_EQ(b.Bytes(), Bytes(16, 0));
  EXPECT_EQ(b.Uint32(4, 0x01020304), 8);
  EXPECT_EQ(b.Uint(8, 0x1122334455667788, 4), 12);
  EXPECT_EQ(b.Uint16(12, 0xabcd), 14);
  EXPECT_EQ(b.Uint8(15, 0x7f), 16);
  EXPECT_EQ(b.Bytes(), (Bytes{0, 0, 0, 0, 4, 3, 2, 1, 0x88, 0x77, 0x66, 0x55, 0xcd, 0xab, 0, 0x7f}));
  EXPECT_EQ(b.Addr(16, zuobj::SymID{"x", 2}, 5), 24);
  EXPECT_EQ(b.Addr(0, zuobj::SymID{"y", 0}, -1), 8);
  EXPECT_EQ(b.Size(), 16);  // Addr writes nothing
  EXPECT_EQ(b.Reloc(), (std::vector<zuobj::Reloc>{{16, 8, {"x", 2}, 5, 1}, {0, 8, {"y", 0}, -1, 1}}));
  b.SetSize(4);
  EXPECT_EQ(b.Bytes(), (Bytes{0, 0, 0, 0}));

  t.p.byteorder = base::BigEndian;
  b.Init(t.p);
  b.SetSize(8);
  b.Uint64(0, 0x0102030405060708);
  EXPECT_EQ(b.Bytes(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(SymBufferDeathTest, Misuse) {
  progfix::Prog t;
  loomer::SymBuffer b;
  b.Init(t.p);
  b.SetSize(8);
  EXPECT_DEATH(b.Uint(0, 1, 3), "invalid use of SymBuffer.SetUint");
  EXPECT_DEATH(b.Uint8(8, 1), "outside");
  EXPECT_DEATH(b.Uint32(-1, 1), "outside");
}

// Writes into a zero-filled golden table at given offsets.
struct Golden {
  Bytes b;
  explicit Golden(size_t n) : b(n) {}
  Golden& u8(size_t off, uint8_t v) { b.at(off) = v; return *this; }
  Golden& u32(size_t off, uint32_t v) {
    for (int i = 0; i < 4; i++) b.at(off + size_t(i)) = uint8_t(v >> (8 * i));
    return *this;
  }
  Golden& u64(size_t off, uint64_t v) { return u32(off, uint32_t(v)).u32(off + 4, uint32_t(v >> 32)); }
  Golden& raw(size_t off, const Bytes& v) {
    for (size_t i = 0; i < v.size(); i++) b.at(off + i) = v[i];
    return *this;
  }
  Golden& str(size_t off, const std::string& s) { return raw(off, Bytes(s.begin(), s.end())); }
};

// Text symbols whose pc-value tables lie in package files written here.
struct Table : progfix::Prog {
  objtest::TempDir dir;

  loomer::Package* pkg(const std::string& name, const Bytes& contents) {
    return p.newPackage(name, dir.write(name + ".a", contents));
  }
  loomer::Sym* fn(loomer::Package* pkg, const std::string& name, int32_t size) {
    return addFile(pkg, name, zuobj::STEXT, size, 0, 0);
  }
  // The function records and their lists.
  base::Pool pool;
  zuobj::Func& info(loomer::Sym* s) { return *(s->Obj->Func = pool.make<zuobj::Func>()); }
  template <class T>
  std::span<T> list(std::initializer_list<T> v) {
    return pool.copy(std::span<const T>(v.begin(), v.size()));
  }
  loomer::Sym* table() {
    p.pclntab();
    return sym("runtime.pclntab");
  }
};

TEST(Pclntab, ThreeFunctionsTwoPackages) {
  Table t;
  // Package a: 5 bytes of something else, then f1's pcsp, pcfile, pcln and pcdata.
  loomer::Package* a = t.pkg("a", {9, 9, 9, 9, 9, 0x02, 0x10, 0x00, 0x02, 0x04, 0x02, 0x06, 0x00, 0x14, 0x20, 0x00,
                                   0x02, 0x08, 0x00});
  // Package b: f2's pcfile and pcln.
  loomer::Package* b = t.pkg("b", {0x02, 0x10, 0x00, 0x02, 0x10, 0x00});

  loomer::Sym* f1 = t.fn(a, "main.f1", 0x20);
  zuobj::Func& i1 = t.info(f1);
  i1.Args = 16;
  i1.Frame = 8;
  i1.PCSP = {5, 3};
  i1.PCFile = {8, 5};
  i1.PCLine = {13, 3};
  i1.PCData = t.list<zuobj::Data>({{16, 3}});
  i1.FuncData = t.list<zuobj::FuncData>({{{"main.f1.args", 0}, 0}, {{}, 0x1234}});
  i1.File = t.list<std::string_view>({"b.s", "a.s"});
  t.add("data", zuobj::SNOPTRDATA, 8);  // not a function
  loomer::Sym* f2 = t.fn(b, "main.f2", 0x10);
  zuobj::Func& i2 = t.info(f2);
  i2.PCFile = {0, 3};
  i2.PCLine = {3, 3};
  i2.File = t.list<std::string_view>({"a.s", "c.s"});
  t.fn(b, "main.f3", 4);  // no function information

  loomer::Sym* s = t.table();
  ASSERT_TRUE(t.errs.empty()) << t.errs[0];
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(int32_t(s->Obj->Kind), int32_t(zuobj::SPCLNTAB));
  EXPECT_EQ(s->Package, t.p.Packages.at(""));
  EXPECT_EQ(t.p.SymOrder.back(), s);

  Golden g(300);
  g.u32(0, 0xfffffffb).u8(6, 1).u8(7, 8).u64(8, 3);
  g.u64(24, 80).u64(40, 168).u64(56, 224);  // index: entries are relocations
  g.u32(72, 272);                           // file table
  // main.f1
  g.u32(88, 144).u32(92, 16).u32(96, 16).u32(100, 152).u32(104, 155).u32(108, 160).u32(112, 1).u32(116, 2);
  g.u32(120, 163).u64(136, 0x1234);
  g.str(144, "main.f1").raw(152, {0x02, 0x10, 0x00}).raw(155, {0x04, 0x04, 0x02, 0x06, 0x00});
  g.raw(160, {0x14, 0x20, 0x00}).raw(163, {0x02, 0x08, 0x00});
  // main.f2: its file a.s keeps number 2, c.s gets 3.
  g.u32(176, 208).u32(184, 8).u32(192, 216).u32(196, 219);
  g.str(208, "main.f2").raw(216, {0x06, 0x10, 0x00}).raw(219, {0x02, 0x10, 0x00});
  // main.f3
  g.u32(232, 264).u32(240, 8).str(264, "main.f3");
  // File table: numbered by first use (b.s 1, a.s 2, c.s 3), names sorted.
  g.u32(272, 4).u32(276, 292).u32(280, 288).u32(284, 296);
  g.str(288, "a.s").str(292, "b.s").str(296, "c.s");

  EXPECT_EQ(Bytes(s->Bytes.begin(), s->Bytes.end()), g.b);
  EXPECT_EQ(s->Obj->Size, 300);
  using R = zuobj::Reloc;
  EXPECT_EQ(std::vector<R>(s->Obj->Reloc.begin(), s->Obj->Reloc.end()), (std::vector<R>{
                               {16, 8, {"main.f1", 0}, 0, 1},
                               {80, 8, {"main.f1", 0}, 0, 1},
                               {128, 8, {"main.f1.args", 0}, 0, 1},
                               {32, 8, {"main.f2", 0}, 0, 1},
                               {168, 8, {"main.f2", 0}, 0, 1},
                               {48, 8, {"main.f3", 0}, 0, 1},
                               {224, 8, {"main.f3", 0}, 0, 1},
                               {64, 8, {"main.f3", 0}, 4, 1},
                           }));
}

TEST(Pclntab, PCFileReencoding) {
  const struct {
    Bytes in;
    std::string err;
    Bytes out;
  } cases[] = {
      {{0x02, 0x04, 0x04, 0x02, 0x00}, "f: corrupt pc-file table", {0x04, 0x04, 0x00}},  // local index 2 of 2
      {{0x02, 0x04, 0x03, 0x02, 0x00}, "f: corrupt pc-file table", {0x04, 0x04, 0x00}},  // local index 0, then -2
      {{0x02, 0x04, 0x02}, "f: corrupt pc-file table", {0x04, 0x04, 0x00}},              // cut inside a pair
      {{0x00, 0x07, 0x00}, "", {0x00, 0x07, 0x00}},                                      // -1 throughout
      {{0x04, 0x03, 0x01, 0x05}, "", {0x06, 0x03, 0x01, 0x05, 0x00}},                  // local 1, then 0
  };
  for (const auto& c : cases) {
    Table t;
    loomer::Package* a = t.pkg("a", c.in);
    zuobj::Func& f = t.info(t.fn(a, "f", 1));
    f.PCFile = {0, int64_t(c.in.size())};
    f.File = t.list<std::string_view>({"x.s", "y.s"});
    loomer::Sym* s = t.table();
    SCOPED_TRACE(c.in.size());
    EXPECT_EQ(t.errs, c.err.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.err});
    ASSERT_NE(s, nullptr);
    // The table follows the name "f\0" behind the 40-byte record at 48.
    EXPECT_EQ(Bytes(s->Bytes.begin() + 90, s->Bytes.begin() + 90 + long(c.out.size())), c.out);
    EXPECT_EQ(s->Bytes[48 + 8 + 16], 90);
  }
}

// Functions may share one file list (the reader gives equal lists one copy);
// a list of the same length but other names is numbered on its own.
TEST(Pclntab, SharedFileLists) {
  Table t;
  // One pc-file table for all: file 0 over 4 bytes, then file 1.
  loomer::Package* a = t.pkg("a", {0x02, 0x04, 0x02, 0x04, 0x00});
  std::span<std::string_view> ab = t.list<std::string_view>({"a.s", "b.s"});
  std::span<std::string_view> ca = t.list<std::string_view>({"c.s", "a.s"});
  for (auto files : {ab, ab, ca, ab}) {
    zuobj::Func& f = t.info(t.fn(a, "f" + std::to_string(t.p.SymOrder.size()), 8));
    f.PCFile = {0, 5};
    f.File = files;
  }
  loomer::Sym* s = t.table();
  ASSERT_TRUE(t.errs.empty()) << t.errs[0];
  ASSERT_NE(s, nullptr);
  // Each function's record offset is in the index; its pc-file table's
  // offset 24 bytes into the record.
  const Bytes b(s->Bytes.begin(), s->Bytes.end());
  auto u32 = [&](size_t off) {
    return uint32_t(b.at(off)) | uint32_t(b.at(off + 1)) << 8 | uint32_t(b.at(off + 2)) << 16 |
           uint32_t(b.at(off + 3)) << 24;
  };
  const std::vector<std::vector<int32_t>> want = {{1, 2}, {1, 2}, {3, 1}, {1, 2}};
  for (size_t i = 0; i < want.size(); i++) {
    uint32_t table = u32(u32(16 + 16 * i + 8) + 24);
    std::vector<int32_t> files;
    loomer::PCIter it;
    for (it.Init(t.p, std::span<const uint8_t>(s->Bytes).subspan(table)); !it.Done; it.Next())
      files.push_back(it.Value);
    EXPECT_EQ(files, want[i]) << i;
  }
}

TEST(Pclntab, NoFunctions) {
  Table t;
  t.add("data", zuobj::SNOPTRDATA, 8);
  loomer::Sym* s = t.table();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(t.errs.empty());
  // No last function: the end address stays zero, with no relocation.
  EXPECT_EQ(Bytes(s->Bytes.begin(), s->Bytes.end()),
            Golden(36).u32(0, 0xfffffffb).u8(6, 1).u8(7, 8).u32(24, 32).u32(32, 1).b);
  EXPECT_TRUE(s->Obj->Reloc.empty());
}

TEST(Pclntab, UnopenablePackageFile) {
  Table t;
  loomer::Package* gone = t.p.newPackage("gone", t.dir.path() + "/gone.a");
  t.fn(gone, "main.f", 1);
  EXPECT_EQ(t.table(), nullptr);
  EXPECT_EQ(t.errs, std::vector<std::string>{"main.f: open " + t.dir.path() + "/gone.a: No such file or directory"});
}

TEST(Pclntab, UnreadableTable) {
  Table t;
  loomer::Package* a = t.pkg("a", {0x02, 0x05});
  zuobj::Func& f = t.info(t.fn(a, "f", 1));
  f.PCSP = {0, 4};    // runs past the end of the file
  f.PCFile = {1, 4};
  f.File = t.list<std::string_view>({"x.s"});
  loomer::Sym* s = t.table();
  // Both tables run past the end; the file is reported once, with the function.
  EXPECT_EQ(t.errs, std::vector<std::string>{"f: read " + t.dir.path() + "/a.a: unexpected EOF"});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Bytes[48 + 8 + 12], 90);  // pcsp keeps its offset
  EXPECT_EQ(s->Bytes[48 + 8 + 16], 0);   // pcfile is 0
  EXPECT_EQ(Bytes(s->Bytes.begin() + 90, s->Bytes.begin() + 94), (Bytes{0x02, 0x05, 0, 0}));
}

// A file that fails to read is reported once, with the first function it
// failed, however many tables follow: cut short, or given way to a directory.
TEST(Pclntab, ReadFailureReportedOnce) {
  for (const progfix::BrokenFile& c : progfix::brokenFiles) {
    SCOPED_TRACE(c.why);
    Table t;
    loomer::Package* a = t.pkg("a", {0x02, 0x05, 0x00, 0x00, 0x02, 0x05, 0x00, 0x00});
    for (int i = 0; i < 100; i++) {
      zuobj::Func& f = t.info(t.fn(a, "f" + std::to_string(i), 5));
      f.PCSP = f.PCFile = f.PCLine = {i % 2 * 4, 3};
      f.File = t.list<std::string_view>({"x.s"});
    }
    progfix::breakFile(a->File, c.size);
    t.table();
    EXPECT_EQ(t.errs, std::vector<std::string>{"f" + std::to_string(c.first) + ": read " + a->File + ": " + c.why});
  }
}

// A file rewritten in place while the table is made from it, past what its
// first read took in: a table that fails to decode in the new bytes is the
// file's change, said once, and nothing more is said of the file. In the
// file as scanned, each table that fails to decode is its function's own.
TEST(Pclntab, FileChangedWhileRead) {
  const int64_t far = 1 << 17;  // beyond the first read
  const Bytes good = {0x02, 0x05, 0x00};
  const Bytes cut = {0xff, 0xff, 0xff};        // no end to its first number
  const Bytes outside = {0x04, 0x05, 0x00};    // a second file, of one
  struct Case {
    const Bytes& later;
    bool changed;  // rewritten after the first report; else there from the start
  };
  for (const Case& c : {Case{cut, true}, Case{outside, true}, Case{cut, false}, Case{outside, false}}) {
    SCOPED_TRACE(std::string(c.changed ? "changed " : "scanned ") + std::to_string(c.later[0]));
    Table t;
    // f0's table does not decode, and its report brings the change; the
    // tables of the others lie far on.
    Bytes file(size_t(far), 0);
    file[0] = 0x80;
    const Bytes& atFar = c.changed ? good : c.later;
    file.insert(file.end(), atFar.begin(), atFar.end());
    loomer::Package* a = t.pkg("a", file);
    struct stat st;
    ASSERT_EQ(stat(a->File.c_str(), &st), 0);
    a->Scanned = loomer::fileID(st);
    for (int i = 0; i < 5; i++) {
      zuobj::Func& f = t.info(t.fn(a, "f" + std::to_string(i), 5));
      if (i == 0)
        f.PCFile = {0, 1};
      else
        f.PCSP = f.PCFile = f.PCLine = {far, 3};
      f.File = t.list<std::string_view>({"x.s"});
    }
    t.p.Error = [&](const std::string& m) {
      t.errs.push_back(m);
      if (!c.changed || t.errs.size() != 1) return;
      namespace fs = std::filesystem;
      const fs::file_time_type mtime = fs::last_write_time(a->File);
      std::fstream out(a->File, std::ios::in | std::ios::out | std::ios::binary);
      out.seekp(far);
      out.write(reinterpret_cast<const char*>(c.later.data()), std::streamsize(c.later.size()));
      out.close();
      ASSERT_TRUE(out);
      fs::last_write_time(a->File, mtime + std::chrono::seconds(1));
    };
    t.table();
    std::vector<std::string> want = {"f0: corrupt pc-file table"};
    if (c.changed)
      want.push_back(a->File + " changed since it was scanned");
    else
      for (int i = 1; i < 5; i++) want.push_back("f" + std::to_string(i) + ": corrupt pc-file table");
    EXPECT_EQ(t.errs, want);
    EXPECT_EQ(t.p.NumError, int32_t(want.size()));
  }
}

}  // namespace
