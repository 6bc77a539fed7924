/*
 * Gives each test a private directory and whole-file byte I/O. TempDir makes a unique directory
 * with mkdtemp and removes the whole tree when destroyed. Its write and read resolve names under
 * that directory and hand off to writeFile and readFile, and the byte-span overloads view their
 * bytes as characters and forward to the string_view forms.
 */
#include "testutil/files.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testutil {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in the buffer in place, so path_ is taken from tmpl after
  // the call.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp " + tmpl + " failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, ec);
}

std::string TempDir::write(std::string_view name, std::string_view bytes) const {
  fs::path p = *this / name;
  fs::create_directories(p.parent_path());
  if (!writeFile(p, bytes)) throw std::runtime_error("cannot write " + p.string());
  return p.string();
}

std::string TempDir::write(std::string_view name, std::span<const uint8_t> bytes) const {
  return write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TempDir::read(std::string_view name) const { return readFile(*this / name); }

bool TempDir::exists(std::string_view name) const { return fs::exists(*this / name); }

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Closing flushes, so a failed write or flush shows in the stream state returned below.
  out.close();
  return bool(out);
}

bool writeFile(const fs::path& path, std::span<const uint8_t> bytes) {
  return writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace testutil
