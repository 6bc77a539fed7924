// Decodes machine words with llvm-mc, an independent disassembler, when it
// is installed (its path comes from the build as LLVM_MC).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testutil/child.h"
#include "testutil/files.h"

namespace ppc64::testing {

inline std::string llvmMcPath() {
#ifdef LLVM_MC
  if (access(LLVM_MC, X_OK) == 0) return LLVM_MC;
#endif
  return "";
}

// One line of disassembly per word, "" for a word llvm-mc rejects.
// littleEndian selects powerpc64le and the matching byte order.
inline std::vector<std::string> disassemble(const std::vector<uint32_t>& words, bool littleEndian) {
  std::string in;
  for (uint32_t w : words) {
    uint8_t b[4] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
    char line[32];
    if (littleEndian)
      std::snprintf(line, sizeof line, "0x%02x 0x%02x 0x%02x 0x%02x\n", b[3], b[2], b[1], b[0]);
    else
      std::snprintf(line, sizeof line, "0x%02x 0x%02x 0x%02x 0x%02x\n", b[0], b[1], b[2], b[3]);
    in += line;
  }
  testutil::TempDir dir;
  testutil::ChildResult r =
      testutil::run({llvmMcPath(), "--disassemble", littleEndian ? "-triple=powerpc64le" : "-triple=powerpc64"},
                    {.in = dir.write("in", in)});

  // "<stdin>:LINE:COL: warning: invalid instruction encoding" marks a rejected word.
  std::set<size_t> bad;
  std::istringstream es(r.err);
  for (std::string l; std::getline(es, l);) {
    if (l.rfind("<stdin>:", 0) != 0 || l.find("invalid instruction encoding") == std::string::npos) continue;
    bad.insert(std::stoul(l.substr(8)) - 1);
  }
  std::vector<std::string> lines;
  std::istringstream os(r.out);
  for (std::string l; std::getline(os, l);) {
    size_t b = l.find_first_not_of(" \t");
    if (b == std::string::npos || l.compare(b, 5, ".text") == 0) continue;
    lines.push_back(l.substr(b));
  }
  std::vector<std::string> res;
  size_t k = 0;
  for (size_t i = 0; i < words.size(); i++) res.push_back(bad.count(i) || k >= lines.size() ? "" : lines[k++]);
  return res;
}

// The mnemonic of a disassembled line.
inline std::string mnemonic(const std::string& line) { return line.substr(0, line.find_first_of(" \t")); }

}  // namespace ppc64::testing
