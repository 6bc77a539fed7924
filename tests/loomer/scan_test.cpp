/*
 * Tests the scan step: reading the main object, following imports into package files under the
 * package directory, and entering each record into the symbol table, the symbol order and its
 * package's list. Each test builds objects with ObjBuilder, writes imports with Link::pkg, and
 * feeds the main object's bytes to Link::scan, or calls init, initScan and scanFile in that order.
 * It then checks the collected error messages, the placed order, and that the package lists agree
 * with SymOrder.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/fmt.h"
#include "linktest.h"

namespace {

using linktest::Link;
using linktest::names;
using objtest::Bytes;
using objtest::ObjBuilder;

// The start symbol a darwin/amd64 configuration asks for; when no read file defines it, the scan
// reports it undefined (see UndefinedReport).
const char* const entry = "_rt0_amd64_darwin";

// "path:name" for each symbol of the symbol order.
std::vector<std::string> placed(const loomer::Prog& p) {
  std::vector<std::string> out;
  // String() adds a version suffix, so a file-local x of version 1 reads "main:x<1>". Every placed
  // symbol's package must have a read object here.
  for (const loomer::Sym* s : p.SymOrder) out.push_back(s->Package->Obj->ImportPath + ":" + s->String());
  return out;
}

// Each package's list holds exactly its symbols of the symbol order.
void expectListsAgree(const loomer::Prog& p) {
  // Gathers every package's list to compare with SymOrder as sets; a symbol listed twice makes the
  // sizes differ.
  std::vector<loomer::Sym*> all;
  for (const loomer::Package* pkg : p.PackageOrder) {
    for (loomer::Sym* s : pkg->Syms) EXPECT_EQ(s->Package, pkg) << s->String();
    all.insert(all.end(), pkg->Syms.begin(), pkg->Syms.end());
  }
  std::vector<loomer::Sym*> order = p.SymOrder;
  // Both sides are sorted by pointer, so only membership is compared, not order.
  std::sort(all.begin(), all.end());
  std::sort(order.begin(), order.end());
  EXPECT_EQ(all, order);
  // Each placed symbol must also be the one its table entry defines.
  for (loomer::Sym* s : p.SymOrder) EXPECT_EQ(p.Syms.lookup(s->id())->sym(), s);
}

// main imports a (two objects); a imports b and, from its second object, a
// and b again; b imports a back. Every file is read once, depth first, and
// each object's file-local x gets its own version.
TEST(Scan, ImportClosure) {
  // File-local versions are handed out in read order: main gets 1, a's two objects 2 and 3, b gets
  // 4. MaxVersion ends at 4.
  Link l;
  ObjBuilder a1, a2, b;
  a1.imports({"b"});
  a1.sym("a.f", zuobj::STEXT).data({1}).reloc(0, 1, 1, 0, "b.g").reloc(0, 1, 1, 0, {"x", 1});
  a1.sym("x", zuobj::SNOPTRDATA).version(1).data({1});
  // The ".a" suffix is stripped from import paths, so "b.a" counts as "b" and "a.a" as "a"; the
  // Imports checks below show this.
  a2.imports({"a", "b.a"});
  a2.sym("a.h", zuobj::STEXT).data({1}).reloc(0, 1, 1, 0, {"x", 1});
  a2.sym("x", zuobj::SNOPTRDATA).version(1).data({1});
  b.imports({"a.a"});
  b.sym("b.g", zuobj::STEXT).data({1});
  b.sym("x", zuobj::SNOPTRDATA).version(1).data({1});
  // Package a is an archive of two objects, read in member order.
  l.pkg("a", linktest::archive({a1.bytes(), a2.bytes()}));
  l.pkg("b", b.bytes());
  ObjBuilder r;
  r.sym("runtime.r", zuobj::STEXT).data({1});
  l.pkg("runtime", r.bytes());

  ObjBuilder m;
  m.imports({"a"});
  m.sym(entry, zuobj::STEXT).data({1}).reloc(0, 1, 1, 0, "a.f").reloc(0, 1, 1, 0, {"x", 1});
  m.sym("x", zuobj::SNOPTRDATA).version(1).data({1});
  l.scan(m.bytes());

  EXPECT_TRUE(l.errs.empty()) << l.errs[0];
  std::vector<std::string> want = {"main:_rt0_amd64_darwin", "main:x<1>", "a:a.f", "a:x<2>",
                                   "a:a.h", "a:x<3>", "b:b.g", "b:x<4>"};
  EXPECT_EQ(placed(l.p), want);
  expectListsAgree(l.p);
  EXPECT_EQ(l.p.MaxVersion, 4);
  // Nothing was left undefined, so runtime is never opened.
  EXPECT_EQ(l.p.Packages.size(), 3u);  // runtime was not needed
  EXPECT_TRUE(l.p.Missing.empty());
  // Relocations to {"x", 1} are rewritten to the version given to their own object.
  EXPECT_EQ(l.sym("a.f")->Obj->Reloc[1].Sym, (zuobj::SymID{"x", 2}));
  EXPECT_EQ(l.sym("a.h")->Obj->Reloc[0].Sym, (zuobj::SymID{"x", 3}));
  EXPECT_EQ(l.sym(entry)->Obj->Reloc[1].Sym, (zuobj::SymID{"x", 1}));
  // a's list joins both objects' imports: "b" from a1, then "a" and "b" from a2.
  EXPECT_EQ(l.p.Packages["a"]->Obj->Imports, (std::vector<std::string>{"b", "a", "b"}));
  EXPECT_EQ(l.p.Packages["b"]->Obj->Imports, (std::vector<std::string>{"a"}));
}

// Undefined names are reported once each in byte order; the linker's own
// names are not; "runtime" is read because something is missing and comes last.
TEST(Scan, UndefinedReport) {
  Link l;
  ObjBuilder a1, a2;
  a1.sym("later", zuobj::SRODATA).data({1});
  a2.sym("a.k", zuobj::STEXT).data({1}).reloc(0, 1, 1, 0, {"y", 1});
  l.pkg("a", linktest::archive({a1.bytes(), a2.bytes()}));
  ObjBuilder r;
  r.sym("runtime.r", zuobj::STEXT).data({1});
  l.pkg("runtime", r.bytes());

  ObjBuilder m;
  m.imports({"a"});
  auto& f = m.sym("main.m", zuobj::STEXT).data({1});
  // Floating point, integer, zu.weak and runtime names are the linker's own. Only "", "later",
  // "a.k" and the integer constant are plain lookups. "later" is found in a1 and "a.k" in a2. The
  // integer constant, listed twice, is reported once.
  for (const char* t : {"$f64.3ff0000000000000", "$f32.3f800000", "zu.weak.q", "runtime.text", "runtime.gcdata",
                        "$i64.0000000000000001", "", "later", "a.k", "$i64.0000000000000001"})
    f.reloc(0, 1, 1, 0, t);
  l.scan(m.bytes());

  // Byte order puts "" before "$", "$" before "_", and "_" before "y". y<3> carries a2's version
  // (main 1, a1 2, a2 3).
  std::vector<std::string> want = {"undefined: ", "undefined: $i64.0000000000000001",
                                   "undefined: _rt0_amd64_darwin", "undefined: y<3>"};
  EXPECT_EQ(l.errs, want);
  EXPECT_EQ(l.p.NumError, 4);
  ASSERT_FALSE(l.p.SymOrder.empty());
  EXPECT_EQ(l.p.SymOrder.back()->String(), "runtime.r");
  // Linker-made names stay missing for the later steps.
  EXPECT_TRUE(l.p.Missing.count(zuobj::SymID{"zu.weak.q", 0}));
  EXPECT_FALSE(l.p.Missing.count(zuobj::SymID{"later", 0}));
}

TEST(Scan, UnreadableFiles) {
  {
    Link l;
    ObjBuilder r;
    r.sym(entry, zuobj::STEXT).data({1});
    l.pkg("runtime", r.bytes());
    setenv("ZUROOT", l.root.path().c_str(), 1);
    // p.scan is called directly here, so init runs first to set the package directory from ZUROOT.
    l.p.init();
    std::string missing = l.root.path() + "/nothere.o";
    l.p.scan(missing);
    EXPECT_EQ(l.errs, std::vector<std::string>{"open " + missing + ": No such file or directory"});
    // The main package exists even though its file failed to open; only its object is null.
    EXPECT_EQ(l.p.Packages["main"]->Obj, nullptr);
    EXPECT_TRUE(l.sym(entry));  // runtime was still read
  }
  {
    Link l;
    // A file with no recognized format yields a "reading" error naming its path, and the next
    // import is still read.
    l.pkg("bad", Bytes{'g', 'a', 'r', 'b', 'a', 'g', 'e', '!'});
    ObjBuilder good;
    good.sym("good.s", zuobj::SRODATA).data({1});
    l.pkg("good", good.bytes());
    ObjBuilder m;
    m.imports({"bad", "good"});
    m.sym(entry, zuobj::STEXT).data({1});
    l.scan(m.bytes());
    EXPECT_EQ(l.errs,
              std::vector<std::string>{"reading " + l.pkgdir() + "/bad.a: unrecognized object file format"});
    EXPECT_EQ(l.p.Packages["bad"]->Obj, nullptr);
    EXPECT_TRUE(l.sym("good.s"));
  }
}

// Import paths come from object files: none may lead out of the package
// directory or claim the linker's own package.
TEST(Scan, BadImportPathsAreRefused) {
  Link l;
  ObjBuilder evil;
  evil.sym("evil.s", zuobj::SRODATA).data({1});
  // Files are planted where an escaping path would land, so a refused path can be told apart from
  // a merely missing file.
  objtest::writeFile(l.root.path() + "/pkg/evil.a", evil.bytes());
  objtest::writeFile(l.root.path() + "/evil.a", evil.bytes());
  ObjBuilder ok;
  ok.sym("ok.s", zuobj::SRODATA).data({1});
  l.pkg("ok", ok.bytes());

  const std::vector<std::string> bad = {".a", "/" + l.root.path() + "/evil", "../evil", "../../evil.a",
                                        "ok/./x", "ok//x", "ok/", std::string("ok\0x", 4)};
  std::vector<std::string> imports = bad;
  imports.push_back("ok");
  ObjBuilder m;
  m.imports(imports);
  m.sym(entry, zuobj::STEXT).data({1});
  l.scan(m.bytes());

  ASSERT_EQ(l.errs.size(), bad.size());
  for (size_t i = 0; i < bad.size(); i++) {
    // The message drops a trailing ".a" before rebuilding "<pkgdir>/<path>.a". For example,
    // "../../evil.a" is reported as "../../evil".
    std::string path = bad[i].substr(0, bad[i].size() - (bad[i].ends_with(".a") ? 2 : 0));
    EXPECT_EQ(l.errs[i], base::Sprintf("open %s/%s.a: invalid import path %q", l.pkgdir(), path, path));
  }
  EXPECT_FALSE(l.sym("evil.s"));
  EXPECT_TRUE(l.sym("ok.s"));
  // ".a" trims to the empty path, which is refused rather than entered as the linker's unnamed
  // package.
  EXPECT_FALSE(l.p.Packages.count(""));
}

TEST(Scan, KindPromotion) {
  struct Case {
    zuobj::SymKind kind;
    Bytes data;
    zuobj::SymKind want;
  };
  // BSS kinds that carry contents become the matching data kinds. Empty ones keep their kind, and
  // other kinds are untouched.
  const Case cases[] = {
      {zuobj::SBSS, {1}, zuobj::SDATA},           {zuobj::SNOPTRBSS, {1}, zuobj::SNOPTRDATA},
      {zuobj::SBSS, {}, zuobj::SBSS},             {zuobj::SNOPTRBSS, {}, zuobj::SNOPTRBSS},
      {zuobj::SRODATA, {1}, zuobj::SRODATA},
  };
  Link l;
  ObjBuilder m;
  m.sym(entry, zuobj::STEXT).data({1});
  for (size_t i = 0; i < std::size(cases); i++)
    m.sym("s" + std::to_string(i), cases[i].kind).data(cases[i].data).size(8);
  l.scan(m.bytes());
  EXPECT_TRUE(l.errs.empty());
  for (size_t i = 0; i < std::size(cases); i++)
    EXPECT_EQ(l.sym("s" + std::to_string(i))->Obj->Kind, cases[i].want) << i;
}

// The duplicate-definition rules, between two records of the main file or
// between main and its import a.
TEST(Scan, DuplicateRules) {
  using Build = std::function<void(ObjBuilder&)>;
  struct Case {
    const char* name;
    Build main, a;
    std::vector<std::string> errs;
    std::vector<std::string> order;
    int32_t size;
  };
  const Case cases[] = {
      {"both empty: larger size, first record",
       [](ObjBuilder& m) {
         // With neither record holding contents, the larger size wins and the first record stays
         // placed.
         m.sym("d", zuobj::SNOPTRBSS).size(8);
         m.sym("d", zuobj::SNOPTRBSS).size(16);
       },
       [](ObjBuilder&) {}, {}, {"main:_rt0_amd64_darwin", "main:d"}, 16},
      {"old has contents",
       [](ObjBuilder& m) { m.sym("d", zuobj::SNOPTRDATA).data({1, 2}); },
       [](ObjBuilder& a) { a.sym("d", zuobj::SNOPTRBSS).size(100); }, {}, {"main:_rt0_amd64_darwin", "main:d"}, 2},
      {"new has contents: replaces old at the end",
       [](ObjBuilder& m) {
         // m2 and a.z show where d moves: out of main's list and to the end of the order, after
         // a.z.
         m.sym("d", zuobj::SNOPTRBSS).size(8);
         m.sym("m2", zuobj::SNOPTRBSS).size(1);
       },
       [](ObjBuilder& a) {
         a.sym("a.z", zuobj::SNOPTRBSS).size(1);
         a.sym("d", zuobj::SNOPTRDATA).data({1, 2, 3, 4});
       },
       {}, {"main:_rt0_amd64_darwin", "main:m2", "a:a.z", "a:d"}, 4},
      {"new is dupok",
       [](ObjBuilder& m) { m.sym("d", zuobj::SRODATA).data({1}); },
       [](ObjBuilder& a) { a.sym("d", zuobj::SRODATA).data({2, 2}).dupok(); }, {},
       {"main:_rt0_amd64_darwin", "main:d"}, 1},
      {"old is dupok",
       [](ObjBuilder& m) { m.sym("d", zuobj::SRODATA).data({1}).dupok(); },
       [](ObjBuilder& a) { a.sym("d", zuobj::SRODATA).data({2, 2}); }, {}, {"main:_rt0_amd64_darwin", "main:d"}, 1},
      {"contents larger than size",
       [](ObjBuilder& m) { m.sym("d", zuobj::SRODATA).data({1, 2, 3, 4, 5, 6, 7, 8}).size(4); },
       [](ObjBuilder&) {}, {"d: initialized data larger than symbol (8 > 4)"},
       {"main:_rt0_amd64_darwin", "main:d"}, 4},
  };
  // Reading the main file on its own settles the rules as fully as the
  // whole scan does.
  for (bool fileOnly : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (fileOnly ? ", main file only" : ""));
      Link l;
      ObjBuilder a;
      c.a(a);
      l.pkg("a", a.bytes());
      ObjBuilder m;
      m.imports({"a"});
      m.sym(entry, zuobj::STEXT).data({1});
      c.main(m);
      // Scans the main file alone, without following its imports. ZUROOT, init and initScan must
      // come before scanFile.
      if (fileOnly) {
        objtest::writeFile(l.mainFile(), m.bytes());
        setenv("ZUROOT", l.root.path().c_str(), 1);
        l.p.init();
        l.p.initScan();
        l.p.scanFile("main", l.mainFile());
      } else {
        l.scan(m.bytes());
      }
      EXPECT_EQ(l.errs, c.errs);
      EXPECT_EQ(placed(l.p), c.order);
      expectListsAgree(l.p);
      ASSERT_TRUE(l.sym("d"));
      EXPECT_EQ(l.sym("d")->Obj->Size, c.size);
    }
  }
}

TEST(Scan, ConflictingDefinitions) {
  Link l;
  ObjBuilder m;
  m.sym(entry, zuobj::STEXT).data({1});
  m.sym("d", zuobj::SRODATA).data({1, 2}).reloc(0, 1, 1, 0, "first.ref");
  m.sym("d", zuobj::SRODATA).data({3, 4, 5}).reloc(0, 1, 1, 0, "second.ref");
  Bytes obj = m.bytes();
  zuobj::MemReader r(obj);
  zuobj::ParseResult parsed = zuobj::Parse(r, "main");
  ASSERT_FALSE(parsed.err);
  // Syms[0] is the entry, so indices 1 and 2 are the two d records whose offsets the message
  // prints.
  const zuobj::Data d1 = parsed.pkg->Syms[1]->Data, d2 = parsed.pkg->Syms[2]->Data;
  l.pkg("runtime", ObjBuilder().bytes());
  l.scan(obj);
  std::string f = l.mainFile();
  EXPECT_EQ(l.errs, (std::vector<std::string>{
                        base::Sprintf("symbol d defined in both %s and %s {%d 2} {%d 3}", f, f, d1.Offset, d2.Offset),
                        "undefined: first.ref", "undefined: second.ref"}));
  // After the conflict the first definition is kept, yet both records' relocations are still
  // looked up and reported.
  EXPECT_EQ(l.sym("d")->Obj->Data, d1);
}

// Replacing definitions stays linear: every symbol of main is replaced by a
// later definition with contents.
TEST(Scan, ManyReplacements) {
  // 50000 replaced symbols make a scan that does quadratic work over the order or the lists
  // noticeably slow.
  const int n = 50000;
  Link l;
  ObjBuilder a, m;
  m.imports({"a"});
  m.sym(entry, zuobj::STEXT).data({1});
  for (int i = 0; i < n; i++) {
    m.sym("d" + std::to_string(i), zuobj::SNOPTRBSS).size(1);
    a.sym("d" + std::to_string(i), zuobj::SNOPTRDATA).data({1});
  }
  l.pkg("a", a.bytes());
  l.scan(m.bytes());
  EXPECT_TRUE(l.errs.empty());
  ASSERT_EQ(l.p.SymOrder.size(), size_t(n + 1));
  // Main's list keeps only the entry once every d has moved to a's list.
  EXPECT_EQ(l.p.Packages["main"]->Syms.size(), 1u);
  EXPECT_EQ(l.p.Packages["a"]->Syms.size(), size_t(n));
  // Every replaced symbol comes after the entry and belongs to a.
  for (int i = 0; i < n; i++) ASSERT_EQ(l.p.SymOrder[i + 1]->Package, l.p.Packages["a"]);
}

}  // namespace
