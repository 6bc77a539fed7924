// A link under test: a temporary root with a package directory, the
// configuration for darwin/amd64, and the errors the link reported.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "loomer/prog.h"
#include "objbuilder.h"

namespace linktest {

using objtest::Bytes;

struct Link {
  objtest::TempDir root;
  std::vector<std::string> errs;
  loomer::Prog p;

  Link() {
    loomer::init();
    p.ZUOS = "darwin";
    p.ZUARCH = "amd64";
    p.Error = [this](const std::string& m) { errs.push_back(m); };
    std::filesystem::create_directories(pkgdir());
  }

  std::string pkgdir() const { return root.path() + "/pkg/darwin_amd64"; }

  // Writes an object or archive as the package with this import path.
  void pkg(const std::string& path, const Bytes& b) const {
    std::string file = pkgdir() + "/" + path + ".a";
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    objtest::writeFile(file, b);
  }
  std::string mainFile() const { return root.path() + "/main.o"; }

  // Configures and scans with b as the main file.
  void scan(const Bytes& main) {
    objtest::writeFile(mainFile(), main);
    setenv("ZUROOT", root.path().c_str(), 1);
    p.init();
    p.scan(mainFile());
  }

  loomer::Sym* sym(std::string_view name, int32_t version = 0) const {
    auto it = p.Syms.find(zuobj::SymID{name, version});
    return it == p.Syms.end() ? nullptr : it->second;
  }
};

// "name" or "name<v>" for each symbol of a list.
inline std::vector<std::string> names(const std::vector<loomer::Sym*>& syms) {
  std::vector<std::string> out;
  for (const loomer::Sym* s : syms) out.push_back(s->String());
  return out;
}

// A main object: the entry, and n functions, each calling the next and
// taking the address of its own 8-byte data symbol.
inline objtest::Bytes callChain(int n) {
  objtest::ObjBuilder b;
  b.sym("_rt0_amd64_darwin", zuobj::STEXT).data({0xe8, 0, 0, 0, 0, 0xc3}).reloc(1, 4, 5, 0, "f0");
  for (int i = 0; i < n; i++) {
    b.sym("f" + std::to_string(i), zuobj::STEXT)
        .data({0xe8, 0, 0, 0, 0, 0x48, 0x8d, 0x05, 0, 0, 0, 0, 0xc3})
        .reloc(1, 4, 5, 0, "f" + std::to_string((i + 1) % n))
        .reloc(8, 4, 5, 0, "d" + std::to_string(i))
        .func({.frame = 8, .pcsp = {0x02, 13, 0}, .pcfile = {0x02, 13, 0}, .pcline = {0x02, 13, 0}, .files = {"f.s"}});
  }
  for (int i = 0; i < n; i++) b.sym("d" + std::to_string(i), zuobj::SNOPTRDATA).data(objtest::Bytes(8, 1));
  return b.bytes();
}

inline objtest::Bytes archive(const std::vector<objtest::Bytes>& objs) {
  objtest::ArchiveBuilder a;
  a.member("__.PKGDEF", {'p'});
  int i = 0;
  for (const objtest::Bytes& o : objs) a.member("o" + std::to_string(i++) + ".o", o);
  return a.bytes();
}

}  // namespace linktest
