#include "loomer/prog.h"

namespace loomer {

namespace {
std::pair<Addr, Addr> machoHeaderSize(Prog&) { return {0, 0}; }
void machoWrite(std::ostream&, Prog&) {}
}  // namespace

const formatter machoFormat{machoHeaderSize, machoWrite};

void initMacho() {}

}  // namespace loomer
