// A program outside the tree that links through the installed library.
//
//   link_app OBJ IMAGE   links OBJ for darwin/amd64 into IMAGE
#include <cstdio>

#include "link.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: link_app OBJ IMAGE\n");
    return 2;
  }
  return linkImage(argv[1], argv[2]) ? 0 : 1;
}
