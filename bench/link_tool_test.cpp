#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testutil/child.h"
#include "testutil/files.h"

namespace {

// gen says why it cannot write its files, naming the file, and fails.
TEST(LinkTool, GenSaysWhyItFails) {
  testutil::TempDir t;
  std::filesystem::create_directory(t / "ok");
  t.write("file", std::string("x"));
  std::filesystem::create_directories(t / "s/main.s");  // main.o can be written there, main.s not
  struct Case {
    const char* dir;  // in t
    const char* err;  // after "link_tool: write " and t's path
    int status;
  } cases[] = {
      {"ok", "", 0},
      {"missing", "/missing/main.o: No such file or directory\n", 1},
      {"file", "/file/main.o: Not a directory\n", 1},
      {"s", "/s/main.s: Is a directory\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    testutil::ChildResult r = testutil::run({LINK_TOOL, "gen", "3", t.path() + "/" + c.dir});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.status == 0 ? "" : "link_tool: write " + t.path() + c.err);
  }
  EXPECT_TRUE(t.exists("ok/main.o") && t.exists("ok/main.s"));
}

}  // namespace
