// An object with every kind of record, and an archive of two of them: the
// starting points of the mutation test and seeds of the fuzz target.
#pragma once

#include "objbuilder.h"
#include "zuobj/read.h"

namespace objtest {

inline Bytes sampleObject() {
  objtest::ObjBuilder b;
  b.imports({"fmt", "a.b/y"});
  b.sym("\"\".f", zuobj::STEXT)
      .data({0x48, 0x89, 0xe5, 0xc3, 0x90, 0x90, 0x90, 0x90})
      .reloc(1, 4, 5, -4, {"\"\".g", 1})
      .reloc(4, 4, 1, 8, "fmt.h")
      .func({.args = 16, .frame = 32, .nosplit = 1, .flags = 1,
             .vars = {{{"x", 1}, -8, 1, "type.int"}},
             .pcsp = {0x02, 0x08, 0x10, 0x04}, .pcfile = {0x02, 0x08}, .pcline = {0x14, 0x02, 0x02, 0x06},
             .pcdata = {{0x01, 0x02}, {}}, .funcdata = {{"\"\".f.args_stackmap", 0}, {"", 7}},
             .files = {"a.s"}});
  b.sym("\"\".d", zuobj::SNOPTRDATA).version(1).dupok().data(Bytes(300, 0x5a)).reloc(8, 8, 1, 0, "\"\".f");
  b.sym("\"\".b", zuobj::SBSS).size(4096).type("type.[4096]uint8");
  return b.bytes();
}

inline Bytes sampleArchive() {
  objtest::ArchiveBuilder a;
  a.member("__.PKGDEF", {'g', 'o', '!'}).member("a.o", sampleObject()).member("b.o", sampleObject());
  return a.bytes();
}

}  // namespace objtest
