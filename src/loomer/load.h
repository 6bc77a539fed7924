// Reading package files at the offsets the reader recorded; shared by
// loading and the pc-line table.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "loomer/prog.h"

namespace loomer {

// "OP FILE: reason" for a failed system call on a file.
std::string fileError(const char* op, const std::string& file, int err);

// The identity of the file st describes.
FileID fileID(const struct stat& st);

// An open package file read at given offsets. Small reads are served from a
// window read ahead of them, since symbols and tables are read mostly in file
// order; large ones go straight to the caller's memory.
//
// Scanning saw every byte the file's records point to, so any failure to
// read them now, or a file that is no longer the one scanned, means the file
// changed under the link. The first failure is the file's only one: callers
// report it, and every later read fails at once and is left unsaid.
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
  // (when the file had not failed before) and dst holds what was read.
  bool readAt(uint8_t* dst, int64_t n, int64_t off, std::string& err);
  // Whether the open file is still the one scanning found (scanned; any
  // file when none). False, with err naming the file, when it is not: the
  // file has failed from then on. A file that had already failed passes,
  // as its failure has been reported. One fstat, on the open descriptor.
  bool unchanged(const std::optional<FileID>& scanned, std::string& err);
  // Whether a read or a check has failed since the file was opened.
  bool failed() const { return failed_; }

 private:
  int64_t pread(uint8_t* dst, int64_t n, int64_t off, std::string& err);
  bool fail(std::string& err, std::string reason);

  static constexpr int64_t window = 64 << 10;
  int fd_ = -1;
  std::string name_;
  std::vector<uint8_t> buf_;
  int64_t bufOff_ = 0;
  int64_t bufLen_ = 0;
  bool failed_ = false;
};

}  // namespace loomer
