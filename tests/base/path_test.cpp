/*
 * Table tests for the lexical path helpers Clean, Join, Base, Dir, IsAbs and ToSlash, all working
 * on strings only. Each table row pairs an input with the exact string expected, and a failure
 * message names the call that failed.
 */
#include "base/path.h"

#include <gtest/gtest.h>

namespace {

// One input path and the exact string the helper must return for it.
struct PathCase {
  const char* in;
  const char* want;
};

TEST(Path, Clean) {
  // A rooted path never climbs above "/", so "/.." gives "/". A relative path keeps its leading
  // ".." elements, and an empty result becomes ".".
  const PathCase cases[] = {
      {"", "."},
      {".", "."},
      {"..", ".."},
      {"...", "..."},
      {".a", ".a"},
      {"/", "/"},
      {"abc/", "abc"},
      {"/abc/", "/abc"},
      {"abc//def//ghi", "abc/def/ghi"},
      {"///abc", "/abc"},
      {"abc/./def", "abc/def"},
      {"/./abc/def", "/abc/def"},
      {"abc/.", "abc"},
      {"a/..", "."},
      {"abc/def/../ghi/../jkl", "abc/jkl"},
      {"abc/def/../..", "."},
      {"/abc/def/../..", "/"},
      {"/abc/def/../../..", "/"},
      {"/..", "/"},
      {"abc/def/../../..", ".."},
      {"../..", "../.."},
      {"abc/def/../../../ghi/jkl/../../../mno", "../../mno"},
      {"abc//./../def", "def"},
      {"abc/../../././../def", "../../def"},
  };
  // The streamed text names the failing input, because a loop reports every failure from the same
  // line.
  for (const auto& c : cases) EXPECT_EQ(base::Clean(c.in), c.want) << "Clean(" << c.in << ")";
}

TEST(Path, JoinBaseDir) {
  struct JoinCase {
    const char *a, *b, *want;
  };
  // Empty parts are dropped and the joined result is cleaned, so "a" and "../b" give "b". Two
  // empty parts give "" rather than ".".
  const JoinCase joins[] = {
      {"a", "b", "a/b"}, {"a", "", "a"},   {"", "b", "b"},    {"/", "a", "/a"},
      {"/", "", "/"},    {"a/", "b", "a/b"}, {"a/", "", "a"}, {"", "", ""},
      {"a", "../b", "b"}, {"/a", "../../b", "/b"},
  };
  for (const auto& c : joins) EXPECT_EQ(base::Join(c.a, c.b), c.want) << "Join(" << c.a << ", " << c.b << ")";

  // Trailing slashes go first, so "x/" gives "x" and "////" gives "/". An empty path gives ".".
  const PathCase bases[] = {
      {"", "."},  {".", "."},       {"/.", "."},       {"/", "/"},         {"////", "/"},
      {"x/", "x"}, {"abc", "abc"}, {"abc/def", "def"}, {"a/b/.x", ".x"}, {"a/b/c.", "c."},
  };
  for (const auto& c : bases) EXPECT_EQ(base::Base(c.in), c.want) << "Base(" << c.in << ")";

  // Everything before the last slash, cleaned. "x/" gives "x" because the part after its slash is
  // empty, and a path with no slash gives ".".
  const PathCase dirs[] = {
      {"", "."},    {".", "."},     {"/.", "/"},          {"/", "/"},            {"////", "/"},
      {"/foo", "/"}, {"x/", "x"},   {"abc", "."},         {"abc/def", "abc"},    {"abc////def", "abc"},
      {"a/b/.x", "a/b"}, {"a/b/c.x", "a/b"}, {"../x", ".."},
  };
  for (const auto& c : dirs) EXPECT_EQ(base::Dir(c.in), c.want) << "Dir(" << c.in << ")";

  // Only a leading slash counts, so "./x" is relative.
  EXPECT_TRUE(base::IsAbs("/"));
  EXPECT_TRUE(base::IsAbs("/usr/bin"));
  EXPECT_FALSE(base::IsAbs(""));
  EXPECT_FALSE(base::IsAbs("x/y"));
  EXPECT_FALSE(base::IsAbs("./x"));
  // A path already written with forward slashes comes back unchanged.
  EXPECT_EQ(base::ToSlash("a/b"), "a/b");
}

}  // namespace
