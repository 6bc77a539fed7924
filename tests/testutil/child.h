// Runs a function or a program in a child process and captures what it
// writes to the standard streams and how it ends; for fatal paths that exit
// the process and for whole-program tests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testutil {

struct ChildResult {
  std::string out;   // standard output
  std::string err;   // standard error
  int status = -1;   // exit status, or -1 when killed by a signal
};

ChildResult runChild(const std::function<void()>& fn);

// How run starts a program.
struct RunOptions {
  std::string dir;  // working directory; "" keeps the test's
  // Variables set (or, when nullopt, unset) on top of the test's
  // environment, or of an empty one with clearEnv.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  bool clearEnv = false;
  std::string in;         // file read as standard input; "" keeps the test's
  bool mergeErr = false;  // standard error goes to out as well (2>&1)
  // Runs in the child just before the program starts (limits, umask,
  // closed streams).
  std::function<void()> prep;
};

// Runs the program at argv[0] with the rest as its arguments. Status 127
// when it cannot be started.
ChildResult run(const std::vector<std::string>& argv, const RunOptions& o = {});

// The path of an installed tool, the LLVM 14 ones first; "" when none is found.
std::string findTool(const std::string& name);

// The fatal logger's prefix: "YYYY/MM/DD HH:MM:SS ".
bool hasDatePrefix(const std::string& s);

}  // namespace testutil
