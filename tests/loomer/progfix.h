// A program object set up by hand for the steps after scanning: darwin/amd64,
// errors collected, symbols made directly rather than read from files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "loomer/prog.h"

namespace progfix {

struct Prog {
  loomer::Prog p;
  std::vector<std::string> errs;

  Prog() {
    loomer::init();
    p.ZUOS = "darwin";
    p.ZUARCH = "amd64";
    p.Format = "darwin";
    p.Error = [this](const std::string& m) { errs.push_back(m); };
    p.init();
  }

  // A symbol of the package without a file. With data, it carries Bytes
  // (contents made by the linker) of its full size.
  loomer::Sym* add(const std::string& name, zuobj::SymKind kind, int32_t size, bool data = true) {
    loomer::Sym* s = p.makeSym(zuobj::SymID{name, 0}, kind, size);
    if (data) p.setBytes(s, std::vector<uint8_t>(size_t(size > 0 ? size : 0)));
    p.addSym(s);
    return s;
  }
  // A symbol whose contents are the span [off, off+n) of a package file.
  loomer::Sym* addFile(loomer::Package* pkg, const std::string& name, zuobj::SymKind kind, int32_t size,
                       int64_t off, int64_t n) {
    loomer::Sym* s = p.makeSym(zuobj::SymID{name, 0}, kind, size);
    s->Obj->Data = {off, n};
    s->Package = pkg;
    p.addSym(s);
    return s;
  }

  loomer::Sym* sym(const std::string& name) const {
    auto it = p.Syms.find(zuobj::SymID{name, 0});
    return it == p.Syms.end() ? nullptr : it->second;
  }
  loomer::Addr addr(const std::string& name) const {
    loomer::Sym* s = sym(name);
    return s ? s->Addr : ~loomer::Addr(0);
  }
};

// Ways a package file fails to read once it has been scanned, for a file
// whose records' bytes start at 0, 4, 8...: cut to size bytes, or, with
// size < 0, given way to a directory (which opens, and fails every read).
// first is the record whose bytes fail first, and why the reason given.
struct BrokenFile {
  int64_t size;
  int first;
  const char* why;
};
inline constexpr BrokenFile brokenFiles[] = {
    {6, 1, "unexpected EOF"},
    {-1, 0, "Is a directory"},
};

inline void breakFile(const std::string& file, int64_t size) {
  if (size >= 0) {
    std::filesystem::resize_file(file, uint64_t(size));
  } else {
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
  }
}

}  // namespace progfix
