// Reading package files at the offsets the reader recorded; shared by
// loading and the pc-line table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace loomer {

// "OP FILE: reason" for a failed system call on a file.
std::string fileError(const char* op, const std::string& file, int err);

// An open package file read at given offsets. Small reads are served from a
// window read ahead of them, since symbols and tables are read mostly in file
// order; large ones go straight to the caller's memory.
class pkgFile {
 public:
  pkgFile() = default;
  pkgFile(const pkgFile&) = delete;
  pkgFile& operator=(const pkgFile&) = delete;
  ~pkgFile() { close(); }

  // False with err set when the file cannot be opened.
  bool open(const std::string& path, std::string& err);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  const std::string& name() const { return name_; }

  // Reads exactly n bytes at off into dst. On failure err holds the reason
  // and dst holds what was read.
  bool readAt(uint8_t* dst, int64_t n, int64_t off, std::string& err);
  // Whether a read has found the file ending before the bytes asked for
  // ("read FILE: unexpected EOF"). Scanning saw those bytes, so the file has
  // changed since: callers report that once and keep quiet about the file's
  // later failures.
  bool cut() const { return cut_; }

 private:
  int64_t pread(uint8_t* dst, int64_t n, int64_t off, std::string& err);
  bool endedEarly(std::string& err);

  static constexpr int64_t window = 64 << 10;
  int fd_ = -1;
  std::string name_;
  std::vector<uint8_t> buf_;
  int64_t bufOff_ = 0;
  int64_t bufLen_ = 0;
  bool cut_ = false;
};

}  // namespace loomer
