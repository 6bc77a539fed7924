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
    if (used_ == kPerChunk || chunks_.empty()) {
      chunks_.push_back(std::make_unique_for_overwrite<Chunk>());  // no zero-fill: every slot is constructed before use
      used_ = 0;
    }
    T* p = new (chunks_.back()->mem + used_ * sizeof(T)) T(std::forward<A>(args)...);
    used_++;
    size_++;
    return *p;
  }
  size_t size() const { return size_; }
  void clear() {
    for (size_t c = 0; c < chunks_.size(); c++) {
      size_t n = c + 1 == chunks_.size() ? used_ : kPerChunk;
      for (size_t i = 0; i < n; i++) std::launder(reinterpret_cast<T*>(chunks_[c]->mem + i * sizeof(T)))->~T();
    }
    chunks_.clear();
    used_ = 0;
    size_ = 0;
  }

 private:
  std::vector<std::unique_ptr<Chunk>> chunks_;
  size_t used_ = 0;
  size_t size_ = 0;
};

}  // namespace base
