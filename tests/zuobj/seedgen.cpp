// Writes the reader's sample object and archive into a directory, as seeds of
// the fuzz target:  zuobj_seedgen DIR
#include <cstdio>
#include <string>

#include "samples.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zuobj_seedgen DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  return objtest::writeFile(dir + "/sample.o", objtest::sampleObject()) &&
                 objtest::writeFile(dir + "/sample.a", objtest::sampleArchive())
             ? 0
             : 1;
}
