// Configuration getters, the buffered output wrapper and the phase timer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/fmt.h"

namespace obj {

std::string envOr(const char* key, const std::string& value);
std::string Getzuroot();
std::string Getzuarch();
std::string Getzuos();
std::string Getzuarm();  // fatal unless "5", "6" or "7"
int Atoi(std::string_view s);
// The toolchain's version string, fixed when the tools are built.
const char* Getzuversion();

// Buffered output over a file descriptor (or, for tests, a string).
// The first write error sticks and is reported by every later Flush; the
// buffer is never flushed implicitly, so a fatal stop leaves it unwritten.
// The object writer sends a few bytes at a time, so that path is in line.
struct Biobuf {
  static constexpr size_t kSize = 64 << 10;

  explicit Biobuf(int fd) : fd_(fd), buf_(std::make_unique_for_overwrite<char[]>(kSize)) {}
  explicit Biobuf(std::string* sink) : sink_(sink), buf_(std::make_unique_for_overwrite<char[]>(kSize)) {}
  Biobuf(const Biobuf&) = delete;
  Biobuf& operator=(const Biobuf&) = delete;

  // Returns the count taken (all of it unless an error is pending).
  size_t Write(const void* p, size_t n) {
    if (kSize - n_ < n || err_) return writeSlow(p, n);
    // copy_n, not memcpy: an empty view may have a null pointer.
    std::copy_n(static_cast<const char*>(p), n, buf_.get() + n_);
    n_ += n;
    return n;
  }
  size_t Write(std::string_view s) { return Write(s.data(), s.size()); }
  void Putc(uint8_t c) {
    if (n_ == kSize) flushBuf();
    buf_[n_++] = char(c);
  }
  // Writes out what is buffered; false when any write so far failed.
  bool Flush();
  // errno of the first failed write, 0 when none.
  int Error() const { return err_; }

 private:
  size_t writeSlow(const void* p, size_t n);
  void flushBuf();

  int fd_ = -1;
  std::string* sink_ = nullptr;
  std::unique_ptr<char[]> buf_;
  size_t n_ = 0;
  int err_ = 0;
};

Biobuf* NewBiobufWriter(int fd);
inline void Bputc(Biobuf* b, uint8_t c) { b->Putc(c); }

template <class... T>
void Fprintf(Biobuf* b, std::string_view format, const T&... args) {
  b->Write(base::Sprintf(format, args...));
}

// Seconds of wall-clock time since the first call.
double Cputime();

}  // namespace obj
