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

inline objtest::Bytes archive(const std::vector<objtest::Bytes>& objs) {
  objtest::ArchiveBuilder a;
  a.member("__.PKGDEF", {'p'});
  int i = 0;
  for (const objtest::Bytes& o : objs) a.member("o" + std::to_string(i++) + ".o", o);
  return a.bytes();
}

}  // namespace linktest
