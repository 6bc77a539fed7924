// Large pages for large stores. A store that is filled front to back (a
// pool's chunks, a table built once, an output image) takes one page fault
// per page it touches; backed by 2 MiB pages instead of 4 KiB ones, it takes
// a five-hundredth of them, which on a big link is a good part of the time.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace base {

inline constexpr size_t hugePageSize = size_t(2) << 20;

// Asks the system to back the whole large pages inside [p, p+n) with large
// pages once they are touched. Only a hint: where large pages are not
// offered, or the range holds none, nothing changes. Pages already touched
// stay as they are, so call it before filling the range.
inline void adviseHugePages(const void* p, size_t n) {
  uintptr_t lo = (reinterpret_cast<uintptr_t>(p) + hugePageSize - 1) & ~(hugePageSize - 1);
  uintptr_t hi = (reinterpret_cast<uintptr_t>(p) + n) & ~(hugePageSize - 1);
  if (hi > lo) ::madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
}

}  // namespace base
