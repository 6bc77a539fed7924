/*
 * Turns on experiment flags named in a comma-separated list compiled in as ZUEXPERIMENT; init
 * applies it once, each known name setting its flag to 1 and an unknown one ending the process.
 */
#include "obj/zu.h"

#include "base/io.h"

#ifndef ZUEXPERIMENT
#define ZUEXPERIMENT ""
#endif

namespace obj {

int Fieldtrack_enabled = 0;
int Framepointer_enabled = 0;

namespace {
struct Exper {
  const char* name;
  int* val;
};
const Exper exper[] = {
    {"fieldtrack", &Fieldtrack_enabled},
    {"framepointer", &Framepointer_enabled},
};
}  // namespace

void addexp(std::string_view name) {
  for (const Exper& e : exper) {
    if (name == e.name) {
      if (e.val) *e.val = 1;
      return;
    }
  }
  base::Printf("unknown experiment %s\n", name);
  base::Exit(2);
}

// Empty pieces are skipped: "fieldtrack,," enables only fieldtrack, and "" enables nothing.
void applyExperiments(std::string_view list) {
  while (true) {
    size_t i = list.find(',');
    std::string_view piece = list.substr(0, i);
    if (!piece.empty()) addexp(piece);
    if (i == std::string_view::npos) break;
    list.remove_prefix(i + 1);
  }
}

void init() {
  static bool done = false;
  if (done) return;
  done = true;
  applyExperiments(ZUEXPERIMENT);
}

}  // namespace obj
