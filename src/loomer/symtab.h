// The linker's symbol table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

// Installed with the library: its headers reach each other relative to this
// file, so that a user's own headers of the same names cannot stand in for them.
#include "../base/pool.h"
#include "../zuobj/read.h"

namespace loomer {

struct Sym;

// Every identifier a link meets, each with the symbol that defines it, if any.
//
// An identifier's name is hashed once, when the table first meets it; after
// that the linker holds on to its entry (a symbol its own, a relocation its
// target's), so the later steps reach the definition without hashing. The
// table keeps its own copy of each name (unless told the name lasts), so
// identifiers may be entered from names that do not last. Read as a map, the
// table holds the defined identifiers only: find, count, size and iteration
// see nothing of the others.
//
// Entries are numbered in 32 bits. A table that is full hands out one spare
// entry, outside the map, for every new identifier and remembers that it
// did; its owner reports that (takeOverflow) and stops.
class SymTable {
 public:
  // One identifier. Entries never move and stay for the life of the table.
  class Entry {
   public:
    Entry(const zuobj::SymID& id, uint32_t index) : value_(id, nullptr), index_(index) {}

    const zuobj::SymID& id() const { return value_.first; }
    // The defining symbol; null while the identifier is undefined.
    Sym* sym() const { return value_.second; }
    // Place in the order the table met its identifiers.
    uint32_t index() const { return index_; }

   private:
    friend class SymTable;
    std::pair<const zuobj::SymID, Sym*> value_;
    uint32_t index_;  // place in the table's list of entries

   public:
    // Named by a reference or as the entry symbol: missing while undefined.
    bool referenced = false;
    // Reached by dead-code removal's walk; false outside it.
    bool reached = false;
  };

  // Walks the defined identifiers in the order the table met them.
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::pair<const zuobj::SymID, Sym*>;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    iterator() = default;
    reference operator*() const { return it_->value_; }
    pointer operator->() const { return &it_->value_; }
    iterator& operator++() {
      ++it_;
      skipUndefined();
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator& o) const { return it_ == o.it_; }

   private:
    friend class SymTable;
    using base = std::deque<Entry>::const_iterator;
    iterator(base it, base end) : it_(it), end_(end) { skipUndefined(); }
    void skipUndefined() {
      while (it_ != end_ && it_->sym() == nullptr) ++it_;
    }
    base it_, end_;
  };
  using const_iterator = iterator;
  using key_type = zuobj::SymID;
  using mapped_type = Sym*;
  using value_type = iterator::value_type;
  using size_type = size_t;

  static constexpr size_t maxEntries = UINT32_MAX;

  // limit: the most entries, below maxEntries only to test a full table.
  explicit SymTable(size_t limit = maxEntries) : limit_(limit < maxEntries ? limit : maxEntries) {}
  SymTable(const SymTable&) = delete;
  SymTable& operator=(const SymTable&) = delete;

  // The map of defined identifiers.
  iterator begin() const { return iterator(entries_.begin(), entries_.end()); }
  iterator end() const { return iterator(entries_.end(), entries_.end()); }
  iterator find(const zuobj::SymID& id) const;
  size_t count(const zuobj::SymID& id) const { return find(id) != end() ? 1 : 0; }
  bool contains(const zuobj::SymID& id) const { return count(id) != 0; }
  size_t size() const { return defined_; }
  bool empty() const { return defined_ == 0; }
  // Makes s the definition of id (replacing any) and returns id's entry.
  Entry& insert_or_assign(const zuobj::SymID& id, Sym* s);
  // Undefines id; returns 1 when it was defined.
  size_t erase(const zuobj::SymID& id);
  // Forgets every identifier. Entries stay allocated, as symbols made
  // before may still point to theirs, but are no longer found.
  void clear();

  // The entries themselves.
  // id's entry, added undefined when the table has not met id yet.
  Entry& intern(const zuobj::SymID& id) { return intern(id, hashOf(id)); }
  // The same, with id's hash (hashOf) in hand.
  Entry& intern(const zuobj::SymID& id, size_t hash) { return enter(id, hash, true); }
  // The same for a name that lasts as long as the table (a package record's):
  // a new entry keeps a view of it rather than a copy.
  Entry& internLasting(const zuobj::SymID& id, size_t hash) { return enter(id, hash, false); }
  // The hash the table files id under. A caller entering many identifiers
  // hashes them ahead and has their index slots fetched (prefetch), so that
  // interning finds them in the cache; a table that grows in between only
  // fetches in vain.
  static size_t hashOf(const zuobj::SymID& id) { return std::hash<zuobj::SymID>()(id); }
  void prefetch(size_t hash) const {
    if (ngroups_ != 0) __builtin_prefetch(&groups_[hash & (ngroups_ - 1)]);
  }
  // id's entry; null when the table has not met id.
  Entry* lookup(const zuobj::SymID& id);
  const Entry* lookup(const zuobj::SymID& id) const;
  // Sets the definition of e (null undefines it).
  void define(Entry& e, Sym* s);
  // Every entry met since the last clear, defined or not, in the order met.
  // (A plain pair of iterators: std::ranges::subrange over a deque iterator
  // does not compile with every compiler this builds with.)
  template <class It>
  struct Range {
    It first, last;
    It begin() const { return first; }
    It end() const { return last; }
    size_t size() const { return size_t(last - first); }
  };
  Range<std::deque<Entry>::iterator> entries() { return {entries_.begin(), entries_.end()}; }
  Range<std::deque<Entry>::const_iterator> entries() const { return {entries_.begin(), entries_.end()}; }
  // Whether an identifier has met a full table since the last call.
  bool takeOverflow() { return std::exchange(overflow_, false); }
  // Makes room for n identifiers in all, so that meeting them does not grow
  // the index.
  void reserve(size_t n);
  // Forgets the entries met after the first n, as if the table had never
  // met them (a read that failed half way takes back what it entered). No
  // one may hold on to them.
  void truncate(size_t n);

 private:
  // A group of the index: seven slots in one cache line, each a tag byte
  // (0 when free) and an entry. Slots fill in order and are never freed, so
  // the first free slot of a probe ends it.
  static constexpr int groupSlots = 7;
  struct alignas(64) Group {
    uint8_t tags[8];
    Entry* slots[groupSlots];
  };
  struct Slot {
    Group* g;
    int k;
    bool used() const { return g->tags[k] != 0; }
    Entry*& entry() const { return g->slots[k]; }
  };
  Entry& enter(const zuobj::SymID& id, size_t hash, bool copyName);
  // The slot that holds id, or the free slot where it belongs.
  Slot slotFor(const zuobj::SymID& id, size_t hash) const;
  void grow(size_t capacity);
  // A used slot's tag: seven bits of the hash that the slot's place does
  // not use, and the high bit to tell it from a free slot.
  static uint8_t tagOf(size_t hash) { return uint8_t(0x80 | (hash >> (8 * sizeof(size_t) - 7))); }

  std::deque<Entry> entries_;
  // The entries' names, kept past a clear with the entries.
  base::Pool names_;
  // Entries from before a clear, kept for the symbols that point to them
  // (moving a deque leaves its elements where they are).
  std::vector<std::deque<Entry>> retired_;
  // The index: open addressing with linear probing over a power-of-two
  // number of groups, with slots for at least 4/3 of the number of entries.
  // A probe reads one cache line per group; a slot's entry is read only
  // when its tag matches.
  std::unique_ptr<Group[]> groups_;
  size_t ngroups_ = 0;
  size_t defined_ = 0;
  size_t limit_;
  // Stands for every identifier met while the table is full.
  Entry spare_{zuobj::SymID{}, uint32_t(maxEntries)};
  bool overflow_ = false;
};

}  // namespace loomer
