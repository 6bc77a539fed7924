// Temporary directories and whole-file reads and writes for the tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace testutil {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return std::filesystem::path(path_) / name; }
  // Writes the bytes to path()/name, making the directories on the way, and
  // returns the file's path. A failed write throws.
  std::string write(std::string_view name, std::string_view bytes) const;
  std::string write(std::string_view name, std::span<const uint8_t> bytes) const;
  // The contents of path()/name; "" when it cannot be read.
  std::string read(std::string_view name) const;
  bool exists(std::string_view name) const;

 private:
  std::string path_;
};

// The whole file; "" when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Writes the bytes as the whole file; false when that fails.
bool writeFile(const std::filesystem::path& path, std::string_view bytes);
bool writeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace testutil
