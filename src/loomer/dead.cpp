#include <algorithm>
#include <utility>

#include "loomer/prog.h"

namespace loomer {

// Chains of first discoveries can be as long as the program, so the walk
// keeps its own stack rather than recursing. An entry is marked when it is
// first seen, so each symbol is expanded at most once.
template <class Mark>
void Prog::walk(SymTable::Entry& from, Mark mark) {
  if (!mark(from)) return;
  std::vector<Sym*> work;
  if (from.sym() != nullptr) work.push_back(from.sym());
  while (!work.empty()) {
    Sym* s = work.back();
    work.pop_back();
    for (SymTable::Entry* e : targetsOf(s))
      if (mark(*e) && e->sym() != nullptr) work.push_back(e->sym());
  }
}

// The walk marks the table's entries; each list is then filtered once, the
// table last, which also clears the marks for the next walk.
void Prog::dead() {
  Dead.clear();
  walk(Syms.intern(startSym), [](SymTable::Entry& e) { return !std::exchange(e.reached, true); });

  std::erase_if(Missing, [&](const zuobj::SymID& id) {
    const SymTable::Entry* e = Syms.lookup(id);
    if (e != nullptr && e->reached) return false;
    Dead.insert(id);
    return true;
  });
  // By identifier, as removeDead does.
  auto gone = [&](Sym* s) { return !entryOf(s).reached; };
  std::erase_if(SymOrder, gone);
  for (loomer::Package* p : PackageOrder) std::erase_if(p->Syms, gone);
  for (SymTable::Entry& e : Syms.entries()) {
    if (e.sym() != nullptr && !e.reached) {
      Dead.insert(e.id());
      Syms.define(e, nullptr);
    }
    e.reached = false;
  }
}

void Prog::walkDead(const zuobj::SymID& sym, SymSet& reachable) {
  walk(Syms.intern(sym), [&](const SymTable::Entry& e) { return reachable.insert(e.id()).second; });
}

void removeDead(std::vector<Sym*>& syms, const SymSet& reachable) {
  std::erase_if(syms, [&](const Sym* s) { return !reachable.count(s->id()); });
}

}  // namespace loomer
