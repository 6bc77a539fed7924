// Parses thousands of damaged objects and archives; every one must end in a
// known error or a consistent package, without a crash or a sanitizer report.
#include <gtest/gtest.h>

#include <random>

#include "invariants.h"
#include "objbuilder.h"

namespace {

using objtest::Bytes;

Bytes sampleObject() {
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

Bytes sampleArchive() {
  objtest::ArchiveBuilder a;
  a.member("__.PKGDEF", {'g', 'o', '!'}).member("a.o", sampleObject()).member("b.o", sampleObject());
  return a.bytes();
}

void mutate(Bytes& b, std::mt19937& rng) {
  auto pick = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0; };
  static const uint8_t interesting[] = {0x00, 0x01, 0x7f, 0x80, 0xfe, 0xff, '\n', '!', ' ', '9', '-'};
  int ops = 1 + int(pick(3));
  for (int i = 0; i < ops && !b.empty(); i++) {
    switch (pick(6)) {
      case 0: b[pick(b.size())] = uint8_t(rng()); break;
      case 1: b[pick(b.size())] = interesting[pick(sizeof interesting)]; break;
      case 2: {  // a varint near the 32-bit edge
        static const Bytes big = {0xfe, 0xff, 0xff, 0xff, 0x0f};
        size_t at = pick(b.size());
        b.insert(b.begin() + at, big.begin(), big.end());
        break;
      }
      case 3: {
        size_t at = pick(b.size()), n = 1 + pick(8);
        for (size_t k = 0; k < n; k++) b.insert(b.begin() + at, uint8_t(rng()));
        break;
      }
      case 4: {
        size_t at = pick(b.size()), n = std::min(b.size() - at, 1 + pick(16));
        b.erase(b.begin() + at, b.begin() + at + n);
        break;
      }
      case 5: b.resize(pick(b.size() + 1)); break;
    }
  }
}

TEST(Mutation, DamagedInputsFailCleanly) {
  const Bytes bases[] = {sampleObject(), sampleArchive()};
  std::mt19937 rng(20240611);
  for (const Bytes& base : bases) {
    ASSERT_EQ(objtest::checkParse(base), "");
    for (int i = 0; i < 4000; i++) {
      Bytes b = base;
      mutate(b, rng);
      std::string bad = objtest::checkParse(b);
      ASSERT_EQ(bad, "") << "iteration " << i;
    }
  }
}

}  // namespace
