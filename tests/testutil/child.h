// Runs a function in a forked child and captures what it writes to the
// standard streams and how it ends; for fatal paths that exit the process.
#pragma once

#include <functional>
#include <string>

namespace testutil {

struct ChildResult {
  std::string out;   // standard output
  std::string err;   // standard error
  int status = -1;   // exit status, or -1 when killed by a signal
};

ChildResult runChild(const std::function<void()>& fn);

// The fatal logger's prefix: "YYYY/MM/DD HH:MM:SS ".
bool hasDatePrefix(const std::string& s);

}  // namespace testutil
