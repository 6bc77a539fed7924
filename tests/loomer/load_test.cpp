#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "linktest.h"
#include "loomer/prog.h"
#include "objbuilder.h"
#include "progfix.h"

namespace {

using loomer::Addr;
using Bytes = std::vector<uint8_t>;

// Relocates a symbol at symAddr over a 32-byte window of 0xaa bytes, with one
// relocation to a target at targetAddr.
struct Reloc : progfix::Prog {
  Bytes w = Bytes(32, 0xaa);
  Bytes run(int32_t type, int32_t size, int32_t off, int32_t addend, Addr symAddr, Addr targetAddr,
            const std::string& target = "t") {
    add("t", zuobj::SNOPTRDATA, 0)->Addr = targetAddr;
    loomer::Sym* s = add("s", zuobj::STEXT, 32);
    s->Addr = symAddr;
    zuobj::Reloc r;
    r.Offset = off;
    r.Size = size;
    r.Type = type;
    r.Add = addend;
    r.Sym = zuobj::SymID{target, 0};
    p.setRelocs(s, {r});
    p.relocateSym(s, w);
    return w;
  }
};

Bytes patched(size_t off, Bytes field) {
  Bytes b(32, 0xaa);
  std::copy(field.begin(), field.end(), b.begin() + long(off));
  return b;
}

TEST(Load, RelocationValues) {
  struct Case {
    int32_t type, size, off, add;
    Addr sym, target;
    Bytes field;
  };
  const Case cases[] = {
      {5, 4, 0x10, 0, 0x2000, 0x3000, {0xec, 0x0f, 0, 0}},
      {5, 4, 0, 0, 0x3000, 0x2000, {0xfc, 0xef, 0xff, 0xff}},
      {1, 8, 0, 0x10, 0x2000, 0x4008, {0x18, 0x40, 0, 0, 0, 0, 0, 0}},
      {8, 4, 4, -4, 0x2000, 0x1000, {0xfc, 0x0f, 0, 0}},
      {11, 8, 8, 0, 0x2000, 0x1000, {0xf0, 0xef, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
      {11, 4, 28, 4, 0x2000, 0x2000, {0xe4, 0xff, 0xff, 0xff}},
      // The ends of what a 4-byte field holds: signed 32 bits relative,
      // unsigned 32 bits absolute.
      {5, 4, 0, 0, 0x1000, 0x80001003, {0xff, 0xff, 0xff, 0x7f}},
      {11, 4, 0, 0, 0x80001000, 0x1004, {0, 0, 0, 0x80}},
      {1, 4, 0, 0, 0x2000, 0xffffffff, {0xff, 0xff, 0xff, 0xff}},
      {8, 4, 0, -8, 0x2000, 0x100000007, {0xff, 0xff, 0xff, 0xff}},
      {1, 4, 0, -8, 0x2000, 8, {0, 0, 0, 0}},
      {1, 8, 0, 0, 0x2000, 0x100000000, {0, 0, 0, 0, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Reloc t;
    SCOPED_TRACE(c.type);
    EXPECT_EQ(t.run(c.type, c.size, c.off, c.add, c.sym, c.target), patched(size_t(c.off), c.field));
    EXPECT_TRUE(t.errs.empty());
  }
}

TEST(Load, RelocationReports) {
  const Bytes untouched(32, 0xaa);
  struct Case {
    int32_t type, size, off;
    std::string target;
    std::vector<std::string> errs;
    Bytes want;
    int32_t add = 0;
    Addr sym = 0x2000, targetAddr = 0x1234;
  };
  const std::vector<std::string> range = {"s: relocation target t out of range"};
  const Case cases[] = {
      {9, 4, 0, "t", {"s: unknown relocation type 9"}, patched(0, {0x34, 0x12, 0, 0})},
      {2, 8, 8, "t", {"s: unknown relocation type 2"}, patched(8, {0x34, 0x12, 0, 0, 0, 0, 0, 0})},
      {1, 2, 0, "t", {"s: unknown relocation size 2"}, untouched},
      {9, 2, 0, "t", {"s: unknown relocation type 9", "s: unknown relocation size 2"}, untouched},
      // A type the linker does not apply is written at an address's widths, not its own.
      {9, 8, 0, "t", {"s: unknown relocation type 9"}, patched(0, {0x34, 0x12, 0, 0, 0, 0, 0, 0})},
      {3, 4, 4, "t", {"s: unknown relocation type 3"}, patched(4, {0x34, 0x12, 0, 0})},
      {9, 4, 0, "nope", {"s: reference to undefined symbol nope"}, untouched},
      // Fields outside the symbol are refused, not written.
      {1, 4, 30, "t", {"s: relocation 30+4 outside symbol (32 bytes)"}, untouched},
      {5, 8, 25, "t", {"s: relocation 25+8 outside symbol (32 bytes)"}, untouched},
      {1, 4, -1, "t", {"s: relocation -1+4 outside symbol (32 bytes)"}, untouched},
      {1, 8, 0x7ffffffc, "t", {"s: relocation 2147483644+8 outside symbol (32 bytes)"}, untouched},
      // A value its 4-byte field cannot hold is refused, not cut short.
      {5, 4, 0, "t", range, untouched, 0, 0x1000, 0x80001004},
      {11, 4, 0, "t", range, untouched, 0, 0x80001000, 0x1003},
      {5, 4, 0, "t", range, untouched, 0, 0x100000000, 0},  // a call back to 0 over 4 GiB
      {1, 4, 0, "t", range, untouched, 0, 0x2000, 0x100000000},
      {8, 4, 0, "t", range, untouched, -8, 0x2000, 0x100000008},
      {1, 4, 0, "t", range, untouched, -9, 0x2000, 8},
  };
  for (const Case& c : cases) {
    Reloc t;
    SCOPED_TRACE(c.type);
    SCOPED_TRACE(c.errs.empty() ? "" : c.errs[0]);
    EXPECT_EQ(t.run(c.type, c.size, c.off, c.add, c.sym, c.targetAddr, c.target), c.want);
    EXPECT_EQ(t.errs, c.errs);
  }
}

// A package file of 64 bytes: byte i holds i.
struct Files : progfix::Prog {
  objtest::TempDir dir;
  loomer::Package* pkg;
  Files() {
    Bytes b(64);
    for (size_t i = 0; i < b.size(); i++) b[i] = uint8_t(i);
    pkg = p.newPackage("pkg", dir.write("pkg.a", b));
  }
  Bytes at(const std::string& name, size_t n) {
    loomer::Sym* s = sym(name);
    loomer::Segment* seg = s->Section->Segment;
    size_t off = size_t(s->Addr - seg->VirtAddr);
    return Bytes(seg->Data.begin() + long(off), seg->Data.begin() + long(off + n));
  }
  void link() {
    p.layout();
    p.load();
  }
};

TEST(Load, SymbolsFromFilesAndLinker) {
  Files t;
  loomer::Sym* a = t.addFile(t.pkg, "a", zuobj::STEXT, 8, 0, 8);
  t.p.setRelocs(a, {{0, 4, {"b", 0}, 1, 1}});
  t.addFile(t.pkg, "b", zuobj::SNOPTRDATA, 8, 16, 4);  // shorter data: the rest stays zero
  loomer::Sym* c = t.addFile(t.pkg, "c", zuobj::SNOPTRDATA, 8, 60, 8);  // the file ends inside it
  t.p.setRelocs(c, {{4, 4, {"lit", 0}, 0, 8}});
  loomer::Sym* lit = t.add("lit", zuobj::SRODATA, 4);
  t.p.setBytes(lit, {0xf1, 0xf2, 0xf3, 0xf4, 0xf5});  // never more than the declared size
  t.p.setRelocs(lit, {{4, 4, {"b", 0}, 0, 1}});  // outside the symbol's 4 bytes
  t.add("z", zuobj::SBSS, 16, false);
  t.link();

  EXPECT_EQ(t.errs, (std::vector<std::string>{"c: read " + t.dir.path() + "/pkg.a: unexpected EOF",
                                              "lit: relocation 4+4 outside symbol (4 bytes)"}));
  Addr b = t.addr("b");
  EXPECT_EQ(t.at("a", 8), (Bytes{uint8_t(b + 1), uint8_t((b + 1) >> 8), 0, 0, 4, 5, 6, 7}));
  EXPECT_EQ(t.at("b", 8), (Bytes{16, 17, 18, 19, 0, 0, 0, 0}));
  Addr l = t.addr("lit");
  EXPECT_EQ(t.at("c", 8), (Bytes{60, 61, 62, 63, uint8_t(l), uint8_t(l >> 8), 0, 0}));
  EXPECT_EQ(t.at("lit", 4), (Bytes{0xf1, 0xf2, 0xf3, 0xf4}));
  for (auto* seg : t.p.Segments) EXPECT_EQ(seg->Data.size(), seg->FileSize) << seg->Name;
}

TEST(Load, ZeroFillSegmentHasEmptyImage) {
  Files t;
  t.add("t", zuobj::STEXT, 4);
  t.add("z", zuobj::SBSS, 16, false);
  t.link();
  EXPECT_TRUE(t.errs.empty());
  ASSERT_EQ(t.p.Segments.size(), 2u);
  EXPECT_TRUE(t.p.Segments[1]->Data.empty());
}

TEST(Load, UnopenableFile) {
  Files t;
  loomer::Package* gone = t.p.newPackage("gone", t.dir.path() + "/gone.a");
  t.addFile(gone, "g", zuobj::SNOPTRDATA, 4, 0, 4);
  t.addFile(t.pkg, "b", zuobj::SNOPTRDATA, 4, 8, 4);
  t.link();
  EXPECT_EQ(t.errs, std::vector<std::string>{"open " + t.dir.path() + "/gone.a: No such file or directory"});
  EXPECT_EQ(t.at("g", 4), Bytes(4, 0));
  EXPECT_EQ(t.at("b", 4), (Bytes{8, 9, 10, 11}));
}

TEST(Load, InternalErrors) {
  Files t;
  t.addFile(t.pkg, "x", zuobj::SCONST, 4, 0, 4);        // no section
  t.addFile(t.pkg, "d", zuobj::SNOPTRDATA, 4, 0, 8);    // more data than room
  t.link();
  t.errs.erase(t.errs.begin());  // layout's report of the kind
  EXPECT_EQ(t.errs, (std::vector<std::string>{"internal error: missing section for x",
                                              "internal error: allocated space for d too small: 4 bytes for 0+8 (4)"}));
  EXPECT_EQ(t.at("d", 4), Bytes(4, 0));
}

TEST(Load, ImageTooLargeIsRefused) {
  Files t;
  for (int i = 0; i < 3; i++) t.addFile(t.pkg, "s" + std::to_string(i), zuobj::SNOPTRDATA, 0x7fffffff, 0, 1);
  t.link();
  EXPECT_EQ(t.errs, std::vector<std::string>{"data segment too large: 6442450941 bytes at file offset 0x1000"});
  EXPECT_TRUE(t.p.Segments[0]->Data.empty());
}

// A package file cut short after it was scanned (another process rewrote
// it): one report naming the file, not one per table or symbol, and the link
// stops before writing. Cut in the functions' tables, the pc-line table finds
// it; cut in data alone, loading does.
TEST(Load, PackageFileCutAfterScan) {
  const int n = 1000;
  objtest::ObjBuilder code, data;
  for (int i = 0; i < n; i++) {
    std::string next = std::to_string(i + 1);
    code.sym("a.f" + std::to_string(i), zuobj::STEXT)
        .data({0xe8, 0, 0, 0, 0, 0xc3})
        .reloc(1, 4, 5, 0, i + 1 < n ? "a.f" + next : "a.f0")
        .func({.frame = 8, .pcsp = {0x02, 0x06, 0x00}, .pcfile = {0x02, 0x06, 0x00}, .pcline = {0x14, 0x06, 0x00},
               .files = {"a.s"}});
    data.sym("a.d" + std::to_string(i), zuobj::SNOPTRDATA)
        .data(Bytes(8, uint8_t(i)))
        .reloc(0, 8, 1, 0, i + 1 < n ? "a.d" + next : "a.d0");
  }
  struct Case {
    Bytes file;
    const char* first;  // the first symbol cut
    bool table;         // cut in its pc tables, else in its contents
  };
  const Case cases[] = {
      {code.bytes(), "a.f500", true},
      {data.bytes(), "a.d500", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    zuobj::MemReader r(c.file);
    zuobj::ParseResult parsed = zuobj::Parse(r, "a");
    ASSERT_FALSE(parsed.err) << parsed.err.String();
    const zuobj::Sym* first = nullptr;
    for (const zuobj::Sym* s : parsed.pkg->Syms)
      if (s->Name == c.first) first = s;
    ASSERT_NE(first, nullptr);
    int64_t cut = (c.table ? first->Func->PCSP.Offset : first->Data.Offset) + 1;

    linktest::Link l;
    l.pkg("a", c.file);
    objtest::ObjBuilder m;
    m.imports({"a"});
    m.sym("_rt0_amd64_darwin", zuobj::STEXT)
        .data({0xe8, 0, 0, 0, 0, 0xc3})
        .reloc(1, 4, 5, 0, c.table ? "a.f0" : "a.d0");
    l.scan(m.bytes());
    ASSERT_EQ(l.errs, std::vector<std::string>{});
    std::string file = l.pkgdir() + "/a.a";
    std::filesystem::resize_file(file, uint64_t(cut));

    // The rest of the link, with its checkpoints.
    l.p.dead();
    l.p.runtime();
    l.p.autoData();
    l.p.layout();
    l.p.autoConst();
    if (l.p.NumError == 0) l.p.load();
    EXPECT_EQ(l.errs, std::vector<std::string>{file + " changed since it was scanned"});
    EXPECT_EQ(l.p.NumError, 1);
  }
}

// A file that fails to read once it has been scanned is reported once,
// with the first symbol it failed, and nothing more of the file: cut short
// ("unexpected EOF"), or given way to a directory ("Is a directory"). The
// package was made by hand, so nothing tells the link that the file is not
// the one scanned.
TEST(Load, ReadFailureReportedOnce) {
  for (const progfix::BrokenFile& c : progfix::brokenFiles) {
    SCOPED_TRACE(c.why);
    Files t;
    for (int i = 0; i < 100; i++) t.addFile(t.pkg, "s" + std::to_string(i), zuobj::SNOPTRDATA, 4, i % 16 * 4, 4);
    progfix::breakFile(t.pkg->File, c.size);
    t.link();
    EXPECT_EQ(t.errs,
              std::vector<std::string>{"s" + std::to_string(c.first) + ": read " + t.pkg->File + ": " + c.why});
  }
}

// A package file changed between scanning and the reads that follow it
// (by another process) is one report naming the file, found when the file is
// opened again or when its reading is done; the link stops at its next
// checkpoint. The file checked is the open one, whatever its name now
// leads to.
TEST(Load, PackageFileChangedAfterScan) {
  // Package a: functions, read by the pc-line table and by loading. Package
  // d: data only, read by loading alone; with trigger its first symbol's
  // relocation is reported while d is loaded.
  const int n = 200;
  objtest::ObjBuilder code;
  for (int i = 0; i < n; i++)
    code.sym("a.f" + std::to_string(i), zuobj::STEXT)
        .data({0xe8, 0, 0, 0, 0, 0xc3})
        .reloc(1, 4, 5, 0, "a.f" + std::to_string((i + 1) % n))
        .func({.frame = 8, .pcsp = {0x02, 0x06, 0x00}, .pcfile = {0x02, 0x06, 0x00}, .pcline = {0x14, 0x06, 0x00},
               .files = {"a.s"}});
  auto data = [&](uint8_t fill, bool trigger) {
    objtest::ObjBuilder d;
    for (int i = 0; i < n; i++)
      d.sym("d.d" + std::to_string(i), zuobj::SNOPTRDATA)
          .data(Bytes(8, fill))
          .reloc(0, 8, i == 0 && trigger ? 9 : 1, 0, "d.d" + std::to_string((i + 1) % n));
    return d.bytes();
  };
  objtest::ObjBuilder m;
  m.imports({"a", "d"});
  m.sym("_rt0_amd64_darwin", zuobj::STEXT)
      .data({0xe8, 0, 0, 0, 0, 0x48, 0x8d, 0x05, 0, 0, 0, 0, 0xc3})
      .reloc(1, 4, 5, 0, "a.f0")
      .reloc(8, 4, 5, 0, "d.d0")
      .func({.frame = 8, .pcsp = {0x02, 0x0d, 0x00}, .pcfile = {0x02, 0x0d, 0x00}, .pcline = {0x14, 0x0d, 0x00},
             .files = {"main.s"}});

  enum File { mainFile, aFile, dFile };
  enum Change { none, inPlace, renamed, grown, directory };
  enum When { afterScan, afterTable, duringLoad };
  struct Case {
    File file;
    Change change;
    When when;
  };
  const Case cases[] = {
      {mainFile, inPlace, afterScan},  // found by the pc-line table
      {aFile, directory, afterScan},
      {dFile, renamed, afterScan},     // found by loading, as it opens the file
      {dFile, grown, afterScan},
      {aFile, inPlace, afterTable},    // read whole once, changed before it is read again
      {dFile, inPlace, duringLoad},    // found as its reading is done
      {dFile, none, duringLoad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::Sprintf("file %d, change %d, when %d", int(c.file), int(c.change), int(c.when)));
    linktest::Link l;
    l.pkg("a", code.bytes());
    l.pkg("d", data(1, c.when == duringLoad));
    const std::string files[] = {l.mainFile(), l.pkgdir() + "/a.a", l.pkgdir() + "/d.a"};
    const std::string& file = files[c.file];
    auto change = [&] {
      namespace fs = std::filesystem;
      fs::file_time_type mtime = fs::last_write_time(file);
      switch (c.change) {
        case none: break;
        case inPlace: {
          // The same size, other bytes in the middle, a later time.
          std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
          f.seekp(std::streamoff(fs::file_size(file) / 2));
          f.write("\xff\xff\xff\xff", 4);
          f.close();
          ASSERT_TRUE(f);
          fs::last_write_time(file, mtime + std::chrono::seconds(1));
          break;
        }
        case renamed:
          // Another valid package, of the same size.
          ASSERT_TRUE(objtest::writeFile(file + ".new", data(2, false)));
          fs::rename(file + ".new", file);
          break;
        case grown: {
          std::ofstream f(file, std::ios::binary | std::ios::app);
          f << "more";
          break;
        }
        case directory:
          progfix::breakFile(file, -1);
          break;
      }
    };
    bool changed = false;
    l.p.Error = [&](const std::string& m) {
      l.errs.push_back(m);
      if (c.when == duringLoad && !changed) {
        changed = true;
        change();
      }
    };
    l.scan(m.bytes());
    ASSERT_EQ(l.errs, std::vector<std::string>{});

    // The rest of the link, with its checkpoints.
    if (c.when == afterScan) change();
    l.p.dead();
    l.p.runtime();
    if (c.when == afterTable) change();
    l.p.autoData();
    l.p.layout();
    l.p.autoConst();
    if (l.p.NumError == 0) l.p.load();

    std::vector<std::string> want;
    if (c.when == duringLoad) want.push_back("d.d0: unknown relocation type 9");
    if (c.change != none) want.push_back(file + " changed since it was scanned");
    EXPECT_EQ(l.errs, want);
    EXPECT_EQ(l.p.NumError, int32_t(want.size()));
  }
}

}  // namespace
