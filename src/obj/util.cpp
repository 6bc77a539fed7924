/*
 * Reads the toolchain settings from the environment with built-in fallbacks, parses integers
 * strictly, implements the slow paths of the buffered writer behind Biobuf's in-line Write and
 * Putc, and times phases from the first Cputime call.
 */
#include "obj/util.h"

#include <charconv>
#include <chrono>
#include <cstring>

#include "base/env.h"
#include "base/io.h"
#include "obj/link.h"

#ifndef ZUROOT_DEFAULT
#define ZUROOT_DEFAULT "c:\\zu"
#endif
#ifndef ZUVERSION
#define ZUVERSION "devel"
#endif

namespace obj {

std::string envOr(const char* key, const std::string& value) { return base::envOr(key, value); }
std::string Getzuroot() { return envOr("ZUROOT", ZUROOT_DEFAULT); }
std::string Getzuarch() { return envOr("ZUARCH", "386"); }
std::string Getzuos() { return envOr("ZUOS", "windows"); }
std::string Getzuarm() {
  std::string v = envOr("ZUARM", "5");
  if (v != "5" && v != "6" && v != "7") base::Fatal("Invalid ZUARM value. Must be 5, 6, or 7.");
  return v;
}
const char* Getzuversion() { return ZUVERSION; }

// A leading '+' is dropped and anything not wholly a number gives 0: "+7" is 7, while "12x" and ""
// are 0.
int Atoi(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return 0;
  return v;
}

// Reached when the bytes do not fit or an error is pending; the buffered bytes go out first, so
// output order is kept.
size_t Biobuf::writeSlow(const void* p, size_t n) {
  if (err_) return 0;
  const char* c = static_cast<const char*>(p);
  if (kSize - n_ < n) {
    flushBuf();
    if (n >= kSize) {  // large blocks skip the buffer
      if (sink_)
        sink_->append(c, n);
      else if (!err_)
        err_ = base::WriteFull(fd_, c, n);
      return err_ ? 0 : n;
    }
  }
  std::copy_n(c, n, buf_.get() + n_);
  n_ += n;
  return n;
}

void Biobuf::flushBuf() {
  if (n_ == 0) return;
  // After a failure, buffered bytes are dropped rather than written.
  if (err_) {
    n_ = 0;
    return;
  }
  if (sink_)
    sink_->append(buf_.get(), n_);
  else
    err_ = base::WriteFull(fd_, buf_.get(), n_);
  n_ = 0;
}

bool Biobuf::Flush() {
  flushBuf();
  return err_ == 0;
}

Biobuf* NewBiobufWriter(int fd) { return new Biobuf(fd); }

double Cputime() {
  using clock = std::chrono::steady_clock;
  static clock::time_point start;
  static bool started = false;
  if (!started) {
    start = clock::now();
    started = true;
  }
  // Whole seconds and the nanosecond remainder are converted apart; the first call returns a value
  // near 0.
  int64_t d = std::chrono::duration_cast<std::chrono::nanoseconds>(clock::now() - start).count();
  int64_t sec = d / 1000000000;
  return double(sec) + double(d - sec * 1000000000) * 1e-9;
}

}  // namespace obj
