/*
 * Tests for dead-symbol removal. After scan has read the packages, dead walks from the entry
 * through relocations and function data. It keeps the reached symbols in SymOrder, Syms and each
 * package's list, and moves what it did not reach into Dead. References that are reached but
 * undefined stay in Missing for the later auto passes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "linktest.h"

namespace {

using linktest::Link;
using linktest::names;
using objtest::ObjBuilder;

const char* const entry = "_rt0_amd64_darwin";

// A SymSet has no fixed order, so the sets are compared as sorted strings.
std::vector<std::string> sorted(const loomer::SymSet& set) {
  std::vector<std::string> out;
  for (const zuobj::SymID& id : set) out.push_back(id.String());
  std::sort(out.begin(), out.end());
  return out;
}

// Reached through relocations and function data, never through type symbols.
TEST(Dead, SmallGraph) {
  Link l;
  ObjBuilder a;
  // a.B's type a.C does not keep a.C alive, and the relocation back to a.A closes a cycle the walk
  // must get out of.
  a.sym("a.B", zuobj::STEXT).data({1}).type("a.C").reloc(0, 1, 1, 0, "a.A");  // cycle back to A
  a.sym("a.C", zuobj::SRODATA).data({1});
  // a.D is never reached, so the literal it refers to ends up in Dead rather than Missing.
  a.sym("a.D", zuobj::SRODATA).data({1}).reloc(0, 1, 1, 0, "$f64.4000000000000000");
  l.pkg("a", a.bytes());
  l.pkg("runtime", ObjBuilder().bytes());

  ObjBuilder m;
  m.imports({"a"});
  m.sym(entry, zuobj::STEXT)
      .data({1})
      .reloc(0, 1, 1, 0, "a.A")
      .reloc(0, 1, 1, 0, "$f64.3ff0000000000000")
      .func({.vars = {{.sym = "v", .type = "a.C"}}});
  // Function data reaches a.B; the entry with an empty name and only an offset reaches nothing.
  m.sym("a.A", zuobj::STEXT).data({1}).func({.funcdata = {{.sym = "a.B"}, {.sym = "", .offset = 5}}});
  // Same name as a reached global, other version: not reached.
  m.sym("a.A", zuobj::STEXT).version(1).data({1});
  l.scan(m.bytes());
  ASSERT_TRUE(l.errs.empty()) << l.errs[0];

  l.p.dead();
  EXPECT_EQ(names(l.p.SymOrder), (std::vector<std::string>{entry, "a.A", "a.B"}));
  EXPECT_EQ(names(l.p.Packages["main"]->Syms), (std::vector<std::string>{entry, "a.A"}));
  EXPECT_EQ(names(l.p.Packages["a"]->Syms), (std::vector<std::string>{"a.B"}));
  EXPECT_TRUE(l.p.Packages["runtime"]->Syms.empty());
  // Only the three reached symbols are left in the table.
  EXPECT_EQ(l.p.Syms.size(), 3u);
  // The literal is referenced from reached code but not defined, so it stays in Missing for
  // autoData.
  EXPECT_EQ(sorted(l.p.Missing), (std::vector<std::string>{"$f64.3ff0000000000000"}));
  // Unreached symbols and unreached missing names both go to Dead; a version other than 0 is shown
  // as "<1>".
  EXPECT_EQ(sorted(l.p.Dead), (std::vector<std::string>{"$f64.4000000000000000", "a.A<1>", "a.C", "a.D"}));
  EXPECT_TRUE(l.errs.empty());
}

// A weak reference stops the walk: its target survives only when reached
// another way.
TEST(Dead, WeakReferenceKeepsNothingAlive) {
  Link l;
  l.pkg("runtime", ObjBuilder().bytes());
  ObjBuilder m;
  // The relocation with an empty name is reported as "undefined: " while scanning, and the link
  // goes on.
  m.sym(entry, zuobj::STEXT).data({1}).reloc(0, 1, 1, 0, "zu.weak.t").reloc(0, 1, 1, 0, "");
  m.sym("t", zuobj::STEXT).data({1});
  m.sym("u", zuobj::STEXT).data({1}).reloc(0, 1, 1, 0, "zu.weak.v");
  l.scan(m.bytes());
  ASSERT_EQ(l.errs, std::vector<std::string>{"undefined: "});
  l.p.dead();
  // t is reached only through the weak name, so it is dropped.
  EXPECT_EQ(names(l.p.SymOrder), std::vector<std::string>{entry});
  // The weak name and the empty name stay in Missing to be handled after dead.
  EXPECT_EQ(sorted(l.p.Missing), (std::vector<std::string>{"", "zu.weak.t"}));
  // u is unreached, so its own weak reference goes to Dead along with it.
  EXPECT_EQ(sorted(l.p.Dead), (std::vector<std::string>{"t", "u", "zu.weak.v"}));
}

// A chain as long as the program must not exhaust the stack.
TEST(Dead, LongChain) {
  // 100,000 links in one chain; a walk that recursed once per link would need that many stack
  // frames.
  const int n = 100000;
  Link l;
  ObjBuilder m;
  m.sym(entry, zuobj::STEXT).data({1}).reloc(0, 1, 1, 0, "c0");
  for (int i = 0; i < n; i++) {
    auto& s = m.sym("c" + std::to_string(i), zuobj::STEXT).data({1});
    if (i + 1 < n) s.reloc(0, 1, 1, 0, "c" + std::to_string(i + 1));
  }
  m.sym("unused", zuobj::STEXT).data({1});
  l.scan(m.bytes());
  ASSERT_TRUE(l.errs.empty());
  l.p.dead();
  // The entry plus every link in the chain; only "unused" is dropped.
  EXPECT_EQ(l.p.SymOrder.size(), size_t(n + 1));
  EXPECT_EQ(l.p.Syms.size(), size_t(n + 1));
  EXPECT_EQ(l.p.SymOrder.back()->String(), "c" + std::to_string(n - 1));
  EXPECT_EQ(sorted(l.p.Dead), std::vector<std::string>{"unused"});
}

TEST(Dead, RemoveDeadKeepsOrderAndSameIdentifiers) {
  loomer::Prog p;
  loomer::Sym* a = p.makeSym({"a", 0}, zuobj::STEXT, 0);
  loomer::Sym* a2 = p.makeSym({"a", 0}, zuobj::STEXT, 0);
  loomer::Sym* b = p.makeSym({"b", 0}, zuobj::STEXT, 0);
  loomer::Sym* c = p.makeSym({"c", 2}, zuobj::STEXT, 0);
  std::vector<loomer::Sym*> list = {b, a, c, a2};
  // The list keeps only entries whose name and version are both in the set, in their original
  // order. a and a2 share an identifier, so both stay; b's version 0 does not match {"b", 1}.
  loomer::removeDead(list, loomer::SymSet{{"a", 0}, {"c", 2}, {"b", 1}});
  EXPECT_EQ(list, (std::vector<loomer::Sym*>{a, c, a2}));
}

}  // namespace
