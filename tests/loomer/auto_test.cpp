/*
 * Tests for the symbols the linker makes itself. autoData turns missing float literals into
 * read-only data. autoConst, run after dead, turns weak references into constants. isAuto decides
 * which names the linker supplies, and defineConst installs a constant under a name. Each test
 * builds its own Link, either reading objects made by ObjBuilder or filling Missing by hand.
 */
#include <gtest/gtest.h>

#include "linktest.h"

namespace {

using linktest::Link;
using linktest::names;
using objtest::Bytes;
using objtest::ObjBuilder;

// The entry symbol the program is linked from.
const char* const entry = "_rt0_amd64_darwin";

TEST(Auto, FloatingPointLiterals) {
  struct Case {
    zuobj::SymID id;
    // A case whose bytes are empty expects no symbol, only an error.
    Bytes bytes;  // empty: reported
  };
  // The hex digits after "$f64." or "$f32." are the value's bit pattern, stored little-endian;
  // "$f64.ABC" gives bc 0a and then zeros. Leading zeros are allowed and the version is ignored.
  // Too many digits, an empty value, "0x", a sign or a non-hex digit all count as errors.
  const Case cases[] = {
      {{"$f64.3ff0000000000000", 0}, {0, 0, 0, 0, 0, 0, 0xf0, 0x3f}},
      {{"$f32.3f800000", 0}, {0, 0, 0x80, 0x3f}},
      {{"$f64.ABC", 0}, {0xbc, 0x0a, 0, 0, 0, 0, 0, 0}},
      {{"$f64.1", 3}, {1, 0, 0, 0, 0, 0, 0, 0}},
      {{"$f64.000000000000000000007", 0}, {7, 0, 0, 0, 0, 0, 0, 0}},
      {{"$f32.ffffffff", 0}, {0xff, 0xff, 0xff, 0xff}},
      {{"$f64.ffffffffffffffff", 0}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}},
      {{"$f32.100000000", 0}, {}},
      {{"$f64.10000000000000000", 0}, {}},
      {{"$f64.", 0}, {}},
      {{"$f64.0x10", 0}, {}},
      {{"$f64.-1", 0}, {}},
      {{"$f32.zz", 2}, {}},
  };
  Link l;
  l.p.init();
  // Every literal is put in Missing as an unresolved reference would be. The weak name checks that
  // autoData leaves other names alone.
  for (const Case& c : cases) l.p.Missing.insert(c.id);
  l.p.Missing.insert({"zu.weak.w", 0});
  l.p.autoData();

  std::vector<std::string> errs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id.String());
    // The lookup uses the case's version as well as its name.
    loomer::Sym* s = l.sym(c.id.Name, c.id.Version);
    if (c.bytes.empty()) {
      EXPECT_EQ(s, nullptr);
      errs.push_back("unexpected floating point symbol " + c.id.String());
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Bytes(s->Bytes.begin(), s->Bytes.end()), c.bytes);
    // Each literal becomes read-only data of exactly its width, owned by the package with the
    // empty name and not yet given a section.
    EXPECT_EQ(s->Obj->Kind, zuobj::SRODATA);
    EXPECT_EQ(s->Obj->Size, int32_t(c.bytes.size()));
    EXPECT_EQ(s->Package, l.p.Packages[""]);
    EXPECT_EQ(s->Section, nullptr);
  }
  // Made and reported in name order, whatever the hash table's order.
  std::sort(errs.begin(), errs.end());
  EXPECT_EQ(l.errs, errs);
  std::vector<std::string> order = names(l.p.SymOrder);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  // Every float literal leaves Missing, good or bad; only the weak reference is left.
  EXPECT_EQ(l.p.Missing, (loomer::SymSet{{"zu.weak.w", 0}}));
}

// zu.weak.foo is foo's address when foo is reached another way, else 0.
TEST(Auto, WeakReferences) {
  Link l;
  ObjBuilder m;
  m.sym(entry, zuobj::STEXT)
      .data({1})
      .reloc(0, 1, 1, 0, "foo")
      .reloc(0, 1, 1, 0, "zu.weak.foo")
      .reloc(0, 1, 1, 0, "zu.weak.bar")
      .reloc(0, 1, 1, 0, "zu.weak.none")
      .reloc(0, 1, 1, 0, "zu.weak.def");
  m.sym("foo", zuobj::STEXT).data({1});
  m.sym("bar", zuobj::STEXT).data({1});
  // A name defined by an object is never replaced by the linker.
  m.sym("zu.weak.def", zuobj::SRODATA).data({1});  // defined by an object: left alone
  l.pkg("runtime", ObjBuilder().bytes());
  l.scan(m.bytes());
  ASSERT_TRUE(l.errs.empty()) << l.errs[0];
  // dead runs first because it decides which targets are reached. bar is reached only through its
  // weak reference, so it is not kept.
  l.p.dead();
  l.sym("foo")->Addr = 0x1234;  // as layout would
  l.p.autoConst();

  EXPECT_TRUE(l.errs.empty());
  // autoConst resolves every weak name that was still missing.
  EXPECT_TRUE(l.p.Missing.empty());
  struct Want {
    const char* name;
    loomer::Addr addr;
  };
  // foo is reached directly and so gets its address; bar, and none, which is never defined, both
  // get 0. Each becomes a constant in the package with the empty name.
  for (Want w : {Want{"zu.weak.foo", 0x1234}, Want{"zu.weak.bar", 0}, Want{"zu.weak.none", 0}}) {
    loomer::Sym* s = l.sym(w.name);
    ASSERT_NE(s, nullptr) << w.name;
    EXPECT_EQ(s->Obj->Kind, zuobj::SCONST);
    EXPECT_EQ(s->Addr, w.addr) << w.name;
    EXPECT_EQ(s->Package, l.p.Packages[""]);
  }
  EXPECT_EQ(l.sym("zu.weak.def")->Obj->Kind, zuobj::SRODATA);
}

TEST(Auto, IsAuto) {
  struct Case {
    zuobj::SymID id;
    bool want;
  };
  // The "zu.weak." prefix needs its dot, "$f32." counts but "$i64." does not, "runtime.text"
  // counts in any version, and matching is case-sensitive.
  const Case cases[] = {
      {{"runtime.text", 5}, true},  {{"runtime.texts", 0}, false}, {{"runtime.end", 0}, true},
      {{"runtime.gcbss", 0}, true}, {{"zu.weak.x", 2}, true},      {{"zu.weakx", 0}, false},
      {{"$f32.1", 0}, true},        {{"$i64.1", 0}, false},        {{"Runtime.text", 0}, false},
  };
  loomer::init();
  // init fills the table of linker-defined names, which must hold 20 entries.
  EXPECT_EQ(loomer::linkerDefined.size(), 20u);
  loomer::Prog p;
  for (const Case& c : cases) EXPECT_EQ(p.isAuto(c.id), c.want) << c.id.String();
}

TEST(Auto, DefineConstReplacesTableEntryOnly) {
  Link l;
  // An ordinary read-only symbol that already holds the name.
  loomer::Sym* old = l.p.makeSym({"k", 0}, zuobj::SRODATA, 4);
  l.p.addSym(old);
  // defineConst makes a new symbol instead of changing the old one in place.
  l.p.defineConst("k", 0x40);
  loomer::Sym* k = l.sym("k");
  ASSERT_NE(k, old);
  EXPECT_EQ(k->Addr, 0x40u);
  EXPECT_EQ(k->Obj->Kind, zuobj::SCONST);
  EXPECT_EQ(k->Obj->Size, 0);
  // The old symbol stays in SymOrder, and the constant is added after it.
  EXPECT_EQ(l.p.SymOrder, (std::vector<loomer::Sym*>{old, k}));
}

}  // namespace
