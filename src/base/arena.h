// Stable storage for records that others point into: elements are made in
// large chunks and never move, so walking them in creation order stays
// cache-friendly (unlike a node-per-element container).
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace base {

template <class T, size_t ChunkBytes = 64 * 1024>
class Arena {
  static constexpr size_t kPerChunk = ChunkBytes / sizeof(T) > 0 ? ChunkBytes / sizeof(T) : 1;
  struct Chunk {
    alignas(T) std::byte mem[kPerChunk * sizeof(T)];
  };

 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() { clear(); }

  template <class... A>
  T& emplace_back(A&&... args) {
    size_t c = size_ / kPerChunk;
    if (c == chunks_.size())
      chunks_.push_back(std::make_unique_for_overwrite<Chunk>());  // no zero-fill: every slot is constructed before use
    T* p = new (chunks_[c]->mem + size_ % kPerChunk * sizeof(T)) T(std::forward<A>(args)...);
    size_++;
    return *p;
  }
  size_t size() const { return size_; }
  // Ends the life of every element from the n-th on; their storage is kept
  // and taken again by the next elements, so a producer that is done with
  // its newest records reuses warm memory instead of growing.
  void truncate(size_t n) {
    for (; size_ > n; size_--) at(size_ - 1)->~T();
  }
  void clear() {
    truncate(0);
    chunks_.clear();
  }

 private:
  T* at(size_t i) { return std::launder(reinterpret_cast<T*>(chunks_[i / kPerChunk]->mem + i % kPerChunk * sizeof(T))); }

  std::vector<std::unique_ptr<Chunk>> chunks_;
  size_t size_ = 0;
};

}  // namespace base
