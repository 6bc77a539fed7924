// Skip pointers that let branch resolution jump ahead through a function.
#include "obj/obj.h"

namespace obj {

namespace {
constexpr int LOG = 5;
}

// Threads five levels of forward pointers spanning 1, 5, 25, 125 and 625
// visits of their level; the levels take turns, so nodes of level i lie
// 5^(i+1) instructions apart.
void mkfwd(LSym* sym) {
  int32_t cnt[LOG], dwn[LOG];
  Prog* lst[LOG];
  for (int i = 0; i < LOG; i++) {
    cnt[i] = i == 0 ? 1 : LOG * cnt[i - 1];
    dwn[i] = 1;
    lst[i] = nullptr;
  }
  int i = 0;
  for (Prog* p = sym->Text; p && p->Link; p = p->Link) {
    if (--i < 0) i = LOG - 1;
    p->Forwd = nullptr;
    if (--dwn[i] <= 0) {
      dwn[i] = cnt[i];
      if (lst[i]) lst[i]->Forwd = p;
      lst[i] = p;
    }
  }
}

}  // namespace obj
