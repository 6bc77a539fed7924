/*
 * Keeps the symbol table's index as open addressing over groups of seven tagged slots, while the
 * entries live in a deque that never moves them. enter reserves room before it probes, so the slot
 * slotFor returns is still valid when it is filled. grow rebuilds the index by hashing every entry
 * again. define keeps defined_ equal to the number of entries that have a symbol, which size and
 * empty report. clear moves the entries to retired_, so symbols that point to them keep valid
 * pointers.
 */
#include "loomer/symtab.h"

#include <utility>

namespace loomer {

// Since slots are never freed, the first free slot ends the probe. reserve keeps at least 4/3 as
// many slots as entries, so a free slot always exists and the loop ends. The tag is compared
// first, so an entry is read only when its tag matches.
SymTable::Slot SymTable::slotFor(const zuobj::SymID& id, size_t hash) const {
  size_t mask = ngroups_ - 1;
  uint8_t tag = tagOf(hash);
  // With 8 groups the mask is 7: a hash ending in binary 110 starts at group 6, then probes 7,
  // then wraps to 0.
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Group* g = &groups_[i];
    for (int k = 0; k < groupSlots; k++) {
      if (g->tags[k] == 0 || (g->tags[k] == tag && g->slots[k]->id() == id)) return {g, k};
    }
  }
}

const SymTable::Entry* SymTable::lookup(const zuobj::SymID& id) const {
  // Before the first enter there are no groups, and slotFor needs at least one.
  if (ngroups_ == 0) return nullptr;
  Slot s = slotFor(id, std::hash<zuobj::SymID>()(id));
  return s.used() ? s.entry() : nullptr;
}

SymTable::Entry* SymTable::lookup(const zuobj::SymID& id) {
  return const_cast<Entry*>(std::as_const(*this).lookup(id));
}

SymTable::Entry& SymTable::enter(const zuobj::SymID& id, size_t hash, bool copyName) {
  // Growing after slotFor would leave the slot pointing into the freed groups.
  reserve(entries_.size() + 1);
  Slot s = slotFor(id, hash);
  if (!s.used()) {
    // The slot stays free, so the table keeps probing the same way for later identifiers.
    if (entries_.size() >= limit_) {
      overflow_ = true;
      return spare_;
    }
    zuobj::SymID key{copyName ? names_.str(id.Name) : id.Name, id.Version};
    s.g->tags[s.k] = tagOf(hash);
    // The size is read before emplace_back runs, so index_ is the entry's position: the first
    // entry gets 0.
    s.entry() = &entries_.emplace_back(key, uint32_t(entries_.size()));
  }
  return *s.entry();
}

void SymTable::reserve(size_t n) {
  // With no groups, n = 1 gives 0 < 4, so grow(2) makes 4 groups (28 slots).
  if (3 * groupSlots * ngroups_ < 4 * n) grow(4 * n / 3 + 1);
}

// Rebuilds the index with room for at least capacity slots. Only a few bits
// of each hash are kept, so the hashes are computed again; the entries are
// distinct, so each goes to the first free slot of its probe.
void SymTable::grow(size_t capacity) {
  size_t n = 4;
  while (n * groupSlots < capacity) n *= 2;
  groups_ = std::make_unique<Group[]>(n);
  ngroups_ = n;
  size_t mask = n - 1;
  for (Entry& e : entries_) {
    size_t hash = std::hash<zuobj::SymID>()(e.id());
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Group& g = groups_[i];
      int k = 0;
      while (k < groupSlots && g.tags[k] != 0) k++;
      // A full group sends the probe on to the next one.
      if (k == groupSlots) continue;
      g.tags[k] = tagOf(hash);
      g.slots[k] = &e;
      break;
    }
  }
}

void SymTable::define(Entry& e, Sym* s) {
  // The spare entry stands for every identifier that met a full table, so it never takes a
  // definition.
  if (&e == &spare_) return;
  // Only a change between null and non-null moves the count. Replacing one symbol with another
  // leaves it as it is.
  if (e.sym() == nullptr && s != nullptr) defined_++;
  if (e.sym() != nullptr && s == nullptr) defined_--;
  e.value_.second = s;
}

SymTable::iterator SymTable::find(const zuobj::SymID& id) const {
  const Entry* e = lookup(id);
  if (e == nullptr || e->sym() == nullptr) return end();
  // index_ is the entry's position in entries_, so the iterator starts there without a search.
  return iterator(entries_.begin() + std::ptrdiff_t(e->index_), entries_.end());
}

SymTable::Entry& SymTable::insert_or_assign(const zuobj::SymID& id, Sym* s) {
  Entry& e = intern(id);
  define(e, s);
  return e;
}

size_t SymTable::erase(const zuobj::SymID& id) {
  Entry* e = lookup(id);
  if (e == nullptr || e->sym() == nullptr) return 0;
  define(*e, nullptr);
  return 1;
}

void SymTable::clear() {
  // The names stay in names_ with the retired entries.
  if (!entries_.empty()) retired_.push_back(std::move(entries_));
  entries_.clear();
  groups_.reset();
  ngroups_ = 0;
  defined_ = 0;
  overflow_ = false;
}

}  // namespace loomer
