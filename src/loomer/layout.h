// Section and segment layout: which symbol kinds go to which section, in
// which segment, in what order.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "zuobj/read.h"

namespace loomer {

struct layoutSection {
  std::string_view Segment;
  std::string_view Section;
  zuobj::SymKind Kind;
  int32_t Index;
};

// The order of the sections in memory and in the file.
inline constexpr std::array<layoutSection, 8> layout = {{
    {"text", "text", zuobj::STEXT, 0},
    {"rodata", "rodata", zuobj::SRODATA, 1},
    {"rodata", "functab", zuobj::SPCLNTAB, 2},
    {"rodata", "typelink", zuobj::STYPELINK, 3},
    {"data", "noptrdata", zuobj::SNOPTRDATA, 4},
    {"data", "data", zuobj::SDATA, 5},
    {"data", "bss", zuobj::SBSS, 6},
    {"data", "noptrbss", zuobj::SNOPTRBSS, 7},
}};

namespace detail {
constexpr size_t layoutKinds() {
  int32_t max = 0;
  for (const auto& r : layout) max = r.Kind > max ? int32_t(r.Kind) : max;
  return size_t(max) + 1;
}
constexpr std::array<const layoutSection*, layoutKinds()> makeLayoutByKind() {
  std::array<const layoutSection*, layoutKinds()> t{};
  for (const auto& r : layout) t[size_t(int32_t(r.Kind))] = &r;
  return t;
}
}  // namespace detail

// Row of each kind that has one; null for the others.
inline constexpr auto layoutByKind = detail::makeLayoutByKind();

}  // namespace loomer
