// A program outside the tree that links through the installed library.
//
//   link_app OBJ IMAGE   links OBJ for darwin/amd64 into IMAGE
#include <cstdio>
#include <fstream>

#include "loomer/prog.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: link_app OBJ IMAGE\n");
    return 2;
  }
  loomer::init();
  loomer::Prog p;
  p.ZUOS = "darwin";
  p.ZUARCH = "amd64";
  std::ofstream out(argv[2], std::ios::binary);
  p.link(out, argv[1]);
  out.close();
  if (!out) p.errorf("writing %s failed", argv[2]);
  return p.NumError == 0 ? 0 : 1;
}
