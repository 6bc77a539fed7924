// Bump allocation for records that are made in bulk and all dropped
// together: names, relocation lists, tables of a package. Storage comes in
// chunks that never move, so what the pool hands out stays where it is for
// the pool's life; a few large allocations replace one per record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// Installed with the library: its headers reach each other relative to this
// file, so that a user's own headers of the same names cannot stand in for them.
#include "hugepage.h"

namespace base {

class Pool {
 public:
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // A new T. Nothing the pool holds is destroyed, so T must not need it.
  template <class T, class... A>
  T* make(A&&... args) {
    static_assert(std::is_trivially_destructible_v<T>);
    return new (raw(sizeof(T), alignof(T))) T(std::forward<A>(args)...);
  }

  // Room for n Ts in a row, none made yet: the caller constructs the ones it
  // uses, in order, and never touches the rest (which so costs nothing).
  template <class T>
  T* room(size_t n) {
    static_assert(std::is_trivially_destructible_v<T>);
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return n == 0 ? nullptr : static_cast<T*>(raw(n * sizeof(T), alignof(T)));
  }

  // n value-initialized Ts in a row.
  template <class T>
  std::span<T> array(size_t n) {
    T* p = room<T>(n);
    for (size_t i = 0; i < n; i++) new (p + i) T();
    return {p, n};
  }

  // A copy of the elements of s.
  template <class T>
  std::span<T> copy(std::span<const T> s) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (s.empty()) return {};
    std::span<T> d = array<T>(s.size());
    std::memcpy(d.data(), s.data(), s.size_bytes());
    return d;
  }

  // n bytes of room for a string the caller fills in.
  char* chars(size_t n) { return n == 0 ? nullptr : static_cast<char*>(raw(n, 1)); }
  // A copy of s.
  std::string_view str(std::string_view s) {
    if (s.empty()) return {};
    char* p = chars(s.size());
    std::memcpy(p, s.data(), s.size());
    return {p, s.size()};
  }

 private:
  // Chunks double from the first size to the last: a small pool stays small,
  // and a big one is made of chunks large enough for large pages.
  static constexpr size_t firstChunk = 64 << 10;
  static constexpr size_t lastChunk = 2 * hugePageSize;
  // Larger requests get a block of their own, so a chunk never wastes more
  // than this much at its end.
  static constexpr size_t ownBlock = firstChunk / 8;

  void* raw(size_t size, size_t align) {
    size_t pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
    if (next_ != nullptr && left_ >= pad && left_ - pad >= size) {
      std::byte* p = next_ + pad;
      next_ = p + size;
      left_ -= pad + size;
      return p;
    }
    return slow(size, align);
  }

  void* slow(size_t size, size_t align) {
    static_assert(alignof(std::max_align_t) >= alignof(std::string_view));
    if (align > alignof(std::max_align_t)) throw std::bad_alloc();
    if (size > ownBlock) {
      // Kept behind the current chunk, whose free room stays in use.
      auto block = std::make_unique_for_overwrite<std::byte[]>(size);
      std::byte* p = block.get();
      blocks_.insert(next_ == nullptr ? blocks_.end() : blocks_.end() - 1, std::move(block));
      return p;
    }
    // A chunk of large pages starts at one: it is given a large page more
    // and starts where that alignment falls.
    size_t n = chunk_;
    bool huge = n >= hugePageSize;
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(huge ? n + hugePageSize : n));  // filled by its users
    std::byte* p = blocks_.back().get();
    if (huge) {
      p += (hugePageSize - reinterpret_cast<uintptr_t>(p) % hugePageSize) % hugePageSize;
      adviseHugePages(p, n);
    }
    if (chunk_ < lastChunk) chunk_ *= 2;
    next_ = p + size;
    left_ = n - size;
    return p;
  }

  std::vector<std::unique_ptr<std::byte[]>> blocks_;  // the current chunk last
  std::byte* next_ = nullptr;
  size_t left_ = 0;
  size_t chunk_ = firstChunk;  // size of the next chunk
};

}  // namespace base
