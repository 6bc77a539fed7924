// Runs the built assembler in a scratch directory.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testutil/child.h"
#include "testutil/files.h"

namespace scrivet_test {

namespace fs = std::filesystem;

using testutil::TempDir;

using Env = std::map<std::string, std::optional<std::string>>;

// Runs scrivet with args in dir. The environment holds ZUARCH=ppc64 and
// what env sets (nullopt unsets); nothing else is inherited. prep, when
// given, runs in the child just before the program starts.
inline testutil::ChildResult runScrivet(const fs::path& dir, const std::vector<std::string>& args,
                                        const Env& env = {}, const std::function<void()>& prep = {}) {
  testutil::RunOptions o{.dir = dir.string(), .env = {{"ZUARCH", "ppc64"}}, .clearEnv = true, .prep = prep};
  for (const auto& [k, v] : env) o.env.emplace_back(k, v);
  std::vector<std::string> argv = {SCRIVET_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return testutil::run(argv, o);
}

}  // namespace scrivet_test
