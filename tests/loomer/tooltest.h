// Runs the LLVM tools that read our images, when the machine has them.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tooltest {

// The tool's path, or "" when it is not installed.
inline std::string find(const std::string& name) {
  for (std::string dir : {"/usr/lib/llvm-14/bin/", "/usr/bin/", "/usr/local/bin/"}) {
    std::string p = dir + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

struct Result {
  int status = -1;
  std::string out;  // standard output and standard error together
};

inline Result run(const std::string& cmd) {
  Result r;
  FILE* f = popen((cmd + " 2>&1").c_str(), "r");
  if (!f) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) r.out.append(buf, n);
  int st = pclose(f);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

}  // namespace tooltest
