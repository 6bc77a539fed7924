// Writes a small darwin/amd64 program as an object file.
//
//   install_objgen OBJ
#include <cstdio>

#include "objbuilder.h"
#include "zuobj/read.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: install_objgen OBJ\n");
    return 2;
  }
  objtest::ObjBuilder b;
  // The entry calls f, which takes the address of its data and returns.
  b.sym("_rt0_amd64_darwin", zuobj::STEXT)
      .data({0xe8, 0, 0, 0, 0, 0xb8, 0x3c, 0, 0, 0, 0x0f, 0x05})
      .reloc(1, 4, 5, 0, "f");
  b.sym("f", zuobj::STEXT)
      .data({0x48, 0x8d, 0x05, 0, 0, 0, 0, 0xc3})
      .reloc(3, 4, 5, 0, "d")
      .func({.frame = 8, .pcsp = {0x02, 8, 0x00}, .pcfile = {0x02, 8, 0x00}, .pcline = {0x02, 8, 0x00}, .files = {"f.s"}});
  b.sym("d", zuobj::SNOPTRDATA).data({1, 2, 3, 4, 5, 6, 7, 8});
  if (!objtest::writeFile(argv[1], b.bytes())) return 1;

  return 0;
}
