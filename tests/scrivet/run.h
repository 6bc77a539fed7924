// Runs the built assembler in a scratch directory.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testutil/child.h"

namespace scrivet_test {

namespace fs = std::filesystem;

// A fresh directory, removed with the object.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "scrivet-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path operator/(const std::string& name) const { return path / name; }
  void write(const std::string& name, const std::string& text) const {
    fs::create_directories((path / name).parent_path());
    std::ofstream(path / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool exists(const std::string& name) const { return fs::exists(path / name); }
};

using Env = std::map<std::string, std::optional<std::string>>;

// Runs scrivet with args in dir. The environment holds ZUARCH=ppc64 and
// what env sets (nullopt unsets); nothing else is inherited. prep, when
// given, runs in the child just before the program starts.
inline testutil::ChildResult runScrivet(const fs::path& dir, const std::vector<std::string>& args,
                                        const Env& env = {}, const std::function<void()>& prep = {}) {
  std::map<std::string, std::string> vars = {{"ZUARCH", "ppc64"}};
  for (const auto& [k, v] : env) {
    if (v)
      vars[k] = *v;
    else
      vars.erase(k);
  }
  return testutil::runChild([&] {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<std::string> strs;
    for (const auto& [k, v] : vars) strs.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : strs) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> a = {SCRIVET_PATH};
    a.insert(a.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    if (prep) prep();
    execve(SCRIVET_PATH, argv.data(), envp.data());
    _exit(127);
  });
}

}  // namespace scrivet_test
