#include "loomer/symtab.h"

#include <stdexcept>
#include <utility>

namespace loomer {

size_t SymTable::slotFor(const zuobj::SymID& id, size_t hash) const {
  size_t mask = tags_.size() - 1;
  uint8_t tag = tagOf(hash);
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    if (tags_[i] == 0 || (tags_[i] == tag && slots_[i]->id() == id)) return i;
  }
}

const SymTable::Entry* SymTable::lookup(const zuobj::SymID& id) const {
  if (tags_.empty()) return nullptr;
  size_t i = slotFor(id, std::hash<zuobj::SymID>()(id));
  return tags_[i] == 0 ? nullptr : slots_[i];
}

SymTable::Entry* SymTable::lookup(const zuobj::SymID& id) {
  return const_cast<Entry*>(std::as_const(*this).lookup(id));
}

SymTable::Entry& SymTable::intern(const zuobj::SymID& id) {
  reserve(entries_.size() + 1);
  size_t hash = std::hash<zuobj::SymID>()(id);
  size_t i = slotFor(id, hash);
  if (tags_[i] == 0) {
    if (entries_.size() >= UINT32_MAX) throw std::length_error("SymTable: too many identifiers");
    tags_[i] = tagOf(hash);
    slots_[i] = &entries_.emplace_back(id, uint32_t(entries_.size()));
  }
  return *slots_[i];
}

void SymTable::reserve(size_t n) {
  if (3 * tags_.size() < 4 * n) grow(4 * n / 3 + 1);
}

// Rebuilds the index with room for at least capacity slots. Only a few bits
// of each hash are kept, so the hashes are computed again.
void SymTable::grow(size_t capacity) {
  size_t n = 16;
  while (n < capacity) n *= 2;
  tags_.assign(n, 0);
  slots_.assign(n, nullptr);
  for (Entry& e : entries_) {
    size_t hash = std::hash<zuobj::SymID>()(e.id());
    size_t i = slotFor(e.id(), hash);
    tags_[i] = tagOf(hash);
    slots_[i] = &e;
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
  tags_.clear();
  slots_.clear();
  defined_ = 0;
}

}  // namespace loomer
