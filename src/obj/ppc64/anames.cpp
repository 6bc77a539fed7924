#include "obj/ppc64/aout.h"

namespace ppc64 {

namespace {

// The numbers before ADD mirror the generic opcodes and have no name here.
constexpr std::array<const char*, NAnames> names() {
#define PPC64_NAME(name, ...) #name,
  const char* const list[] = {PPC64_OPCODES(PPC64_NAME) "LAST"};
#undef PPC64_NAME
  std::array<const char*, NAnames> a{};
  for (int i = 0; i < NAnames; i++) a[i] = i < ADD - ABase ? "" : list[i - (ADD - ABase)];
  return a;
}

}  // namespace

constinit const std::array<const char*, NAnames> Anames = names();

}  // namespace ppc64
