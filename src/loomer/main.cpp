// The linker has no command line: a caller links through loomer::Prog. The
// program only runs start-up.
#include "loomer/prog.h"

int main() {
  loomer::init();
  return 0;
}
