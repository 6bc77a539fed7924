// Parses thousands of damaged objects and archives; every one must end in a
// known error or a consistent package, without a crash or a sanitizer report.
#include <gtest/gtest.h>

#include <random>

#include "invariants.h"
#include "objbuilder.h"
#include "samples.h"

namespace {

using objtest::Bytes;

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
  const Bytes bases[] = {objtest::sampleObject(), objtest::sampleArchive()};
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
