#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "loomer/prog.h"

namespace {

using loomer::SymTable;

// Enough identifiers to grow the index several times over; every third one
// shares its name with the one before, under another version. The names are
// kept in names.
std::vector<zuobj::SymID> ids(int n, std::deque<std::string>& names) {
  std::vector<zuobj::SymID> out;
  for (int i = 0; i < n; i++) out.push_back({names.emplace_back("s" + std::to_string(i - (i % 3 == 2))), i % 3 == 2 ? 7 : 0});
  return out;
}

// Read as a map, the table holds the defined identifiers only, in the
// order it met them, and its entries stay where they are as it grows.
TEST(SymTable, MapOfDefinedIdentifiers) {
  loomer::Prog p;
  SymTable t;
  std::deque<std::string> names;
  const std::vector<zuobj::SymID> all = ids(5000, names);
  std::vector<SymTable::Entry*> entries;
  std::vector<loomer::Sym*> defined;
  for (size_t i = 0; i < all.size(); i++) {
    SymTable::Entry& e = t.intern(all[i]);
    ASSERT_EQ(e.id(), all[i]);
    entries.push_back(&e);
    if (i % 2 == 0) {
      loomer::Sym* s = p.makeSym(all[i], zuobj::SDATA, 0);
      t.define(e, s);
      defined.push_back(s);
    }
  }
  ASSERT_EQ(t.entries().size(), all.size());
  EXPECT_EQ(t.size(), defined.size());

  for (size_t i = 0; i < all.size(); i++) {
    SCOPED_TRACE(all[i].String());
    EXPECT_EQ(&t.intern(all[i]), entries[i]);
    EXPECT_EQ(t.lookup(all[i]), entries[i]);
    if (i % 2 == 0) {
      ASSERT_NE(t.find(all[i]), t.end());
      EXPECT_EQ(t.find(all[i])->first, all[i]);
      EXPECT_EQ(t.find(all[i])->second, entries[i]->sym());
    } else {
      EXPECT_EQ(t.find(all[i]), t.end());
      EXPECT_EQ(t.count(all[i]), 0u);
    }
  }

  std::vector<loomer::Sym*> walked;
  for (const auto& [id, s] : t) {
    EXPECT_EQ(id, s->id());
    walked.push_back(s);
  }
  EXPECT_EQ(walked, defined);

  const zuobj::SymID never{"s0", 1};
  EXPECT_EQ(t.lookup(never), nullptr);
  EXPECT_EQ(t.find(never), t.end());

  EXPECT_EQ(t.erase(all[0]), 1u);
  EXPECT_EQ(t.erase(all[0]), 0u);
  EXPECT_EQ(t.erase(all[1]), 0u);
  EXPECT_EQ(t.size(), defined.size() - 1);
  EXPECT_EQ(t.lookup(all[0]), entries[0]);
  EXPECT_EQ(t.begin()->second, defined[1]);
}

// A cleared table forgets its identifiers; the entries that symbols made
// before may still point to stay readable.
TEST(SymTable, ClearForgetsButKeepsEntries) {
  loomer::Prog p;
  SymTable t;
  const zuobj::SymID a{"a", 0};
  SymTable::Entry& old = t.intern(a);
  t.define(old, p.makeSym(a, zuobj::STEXT, 1));
  t.clear();
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(t.lookup(a), nullptr);
  EXPECT_EQ(t.begin(), t.end());
  EXPECT_EQ(old.id(), a);
  SymTable::Entry& fresh = t.intern(a);
  EXPECT_NE(&fresh, &old);
  EXPECT_EQ(fresh.sym(), nullptr);
  EXPECT_EQ(t.entries().size(), 1u);
}

// A full table meets a new identifier with its spare entry, which nothing can
// define and the map does not hold, and says so once; identifiers it holds
// are still found.
TEST(SymTable, FullTableHandsOutItsSpare) {
  loomer::Prog p;
  SymTable t(2);
  std::deque<std::string> names;
  const std::vector<zuobj::SymID> all = ids(4, names);
  SymTable::Entry& a = t.intern(all[0]);
  t.intern(all[1]);
  EXPECT_FALSE(t.takeOverflow());
  SymTable::Entry& spare = t.intern(all[2]);
  EXPECT_EQ(&t.intern(all[3]), &spare);
  t.define(spare, p.makeSym(all[2], zuobj::SDATA, 0));
  EXPECT_EQ(spare.sym(), nullptr);
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(t.lookup(all[2]), nullptr);
  EXPECT_EQ(t.entries().size(), 2u);
  EXPECT_EQ(&t.intern(all[0]), &a);
  EXPECT_TRUE(t.takeOverflow());
  EXPECT_FALSE(t.takeOverflow());
}

// The table keeps its own copy of a name it is given, so the caller's may go.
TEST(SymTable, KeepsItsOwnNames) {
  SymTable t;
  SymTable::Entry* e;
  {
    std::string name = "a.long.name.that.is.not.stored.inline";
    e = &t.intern({name, 3});
    name.assign(name.size(), 'x');
  }
  EXPECT_EQ(e->id(), (zuobj::SymID{"a.long.name.that.is.not.stored.inline", 3}));
  EXPECT_EQ(&t.intern({std::string("a.long.name.that.is.not.stored.inline"), 3}), e);
}

}  // namespace
