#include "loomer/symtab.h"

#include <stdexcept>

namespace loomer {

SymTable::Slot& SymTable::slotFor(const zuobj::SymID& id, size_t hash) const {
  size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.index == unused || (s.hash == uint32_t(hash) && entries_[s.index].id() == id)) return s;
  }
}

const SymTable::Entry* SymTable::lookup(const zuobj::SymID& id) const {
  if (slots_.empty()) return nullptr;
  const Slot& s = slotFor(id, std::hash<zuobj::SymID>()(id));
  return s.index == unused ? nullptr : &entries_[s.index];
}

SymTable::Entry* SymTable::lookup(const zuobj::SymID& id) {
  if (slots_.empty()) return nullptr;
  const Slot& s = slotFor(id, std::hash<zuobj::SymID>()(id));
  return s.index == unused ? nullptr : &entries_[s.index];
}

SymTable::Entry& SymTable::intern(const zuobj::SymID& id) {
  reserve(entries_.size() + 1);
  size_t hash = std::hash<zuobj::SymID>()(id);
  Slot& s = slotFor(id, hash);
  if (s.index == unused) {
    if (entries_.size() >= unused) throw std::length_error("SymTable: too many identifiers");
    s = Slot{uint32_t(hash), uint32_t(entries_.size())};
    entries_.emplace_back(id, uint32_t(entries_.size()));
  }
  return entries_[s.index];
}

void SymTable::reserve(size_t n) {
  if (3 * slots_.size() < 4 * n) grow(4 * n / 3 + 1);
}

// Rebuilds the index with room for at least capacity slots. The hash of an
// entry is not kept whole, so it is computed again.
void SymTable::grow(size_t capacity) {
  size_t n = 16;
  while (n < capacity) n *= 2;
  slots_.assign(n, Slot{});
  for (const Entry& e : entries_) {
    size_t hash = std::hash<zuobj::SymID>()(e.id());
    slotFor(e.id(), hash) = Slot{uint32_t(hash), e.index_};
  }
}

void SymTable::define(Entry& e, Sym* s) {
  if (e.sym() == nullptr && s != nullptr) defined_++;
  if (e.sym() != nullptr && s == nullptr) defined_--;
  e.value_.second = s;
}

SymTable::iterator SymTable::find(const zuobj::SymID& id) const {
  const Entry* e = lookup(id);
  if (e == nullptr || e->sym() == nullptr) return end();
  return iterator(entries_.begin() + std::ptrdiff_t(e->index_), entries_.end());
}

Sym* SymTable::at(const zuobj::SymID& id) const {
  const Entry* e = lookup(id);
  if (e == nullptr || e->sym() == nullptr) throw std::out_of_range("SymTable::at: " + id.String());
  return e->sym();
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
  if (!entries_.empty()) retired_.push_back(std::move(entries_));
  entries_.clear();
  slots_.clear();
  defined_ = 0;
}

}  // namespace loomer
