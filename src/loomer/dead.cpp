#include <algorithm>

#include "loomer/prog.h"

namespace loomer {

void Prog::dead() {
  Dead.clear();
  SymSet reachable;
  walkDead(startSym, reachable);

  std::erase_if(Syms, [&](const auto& e) {
    if (reachable.count(e.first)) return false;
    Dead.insert(e.first);
    return true;
  });
  std::erase_if(Missing, [&](const zuobj::SymID& id) {
    if (reachable.count(id)) return false;
    Dead.insert(id);
    return true;
  });
  removeDead(SymOrder, reachable);
  for (loomer::Package* p : PackageOrder) removeDead(p->Syms, reachable);
}

// Chains of first discoveries can be as long as the program, so the walk
// keeps its own stack rather than recursing. An identifier is marked when it
// is first seen, so each one is expanded at most once.
void Prog::walkDead(const zuobj::SymID& sym, SymSet& reachable) {
  if (!reachable.insert(sym).second) return;
  std::vector<const zuobj::Sym*> work;
  auto visit = [&](const zuobj::SymID& id) {
    if (!reachable.insert(id).second) return;
    auto it = Syms.find(id);
    if (it != Syms.end()) work.push_back(it->second->Obj);
  };
  auto it = Syms.find(sym);
  if (it != Syms.end()) work.push_back(it->second->Obj);
  while (!work.empty()) {
    const zuobj::Sym* s = work.back();
    work.pop_back();
    for (const zuobj::Reloc& r : s->Reloc) visit(r.Sym);
    if (s->Func)
      for (const zuobj::FuncData& fd : s->Func->FuncData)
        if (!fd.Sym.Name.empty()) visit(fd.Sym);
  }
}

void removeDead(std::vector<Sym*>& syms, const SymSet& reachable) {
  std::erase_if(syms, [&](const Sym* s) { return !reachable.count(s->id()); });
}

}  // namespace loomer
