// A link in which every allocation fails from some point on, so that not
// even its out-of-memory report can be built. operator new is replaced in
// this program alone: it counts allocations and, once armed, fails from the
// point set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "base/fmt.h"
#include "base/io.h"
#include "linktest.h"
#include "testutil/child.h"

namespace {

std::atomic<bool> armed{false};
std::atomic<long> left{0};  // allocations that succeed while armed
std::atomic<long> made{0};  // allocations while armed

void* allocate(std::size_t n) {
  if (armed.load(std::memory_order_relaxed)) {
    made.fetch_add(1, std::memory_order_relaxed);
    if (left.fetch_sub(1, std::memory_order_relaxed) <= 0) throw std::bad_alloc();
  }
  if (void* p = std::malloc(n > 0 ? n : 1)) return p;
  throw std::bad_alloc();
}

void* allocateOrNull(std::size_t n) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocateOrNull(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocateOrNull(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// With nothing left to allocate from any point of the link on (scanning on
// the reader thread, entering records, the pc-line table, loading, writing),
// the one report still reaches the Error hook, or standard error without
// one; link returns as from any failed link.
TEST(Link, NothingLeftToAllocate) {
  // Large enough to be read on a thread of its own.
  linktest::Link l;
  ASSERT_TRUE(objtest::writeFile(l.mainFile(), linktest::callChain(4000)));
  ASSERT_GE(std::filesystem::file_size(l.mainFile()), 256u << 10);
  const std::string main = l.mainFile(), image = l.root.path() + "/a.out";

  // Links in a child, allocations failing after `allowed` of them; with
  // none failing (allowed < 0) it prints the number made instead.
  auto run = [&](long allowed, bool hook) {
    return testutil::runChild([&] {
      std::ofstream out(image, std::ios::binary | std::ios::trunc);
      l.p.Error = nullptr;
      if (hook)
        l.p.Error = [](const std::string& m) {
          base::WriteStdout(m);
          base::WriteStdout("\n");
        };
      left = allowed >= 0 ? allowed : 1L << 40;
      armed = true;
      l.p.link(out, main);
      armed = false;
      if (allowed < 0) {
        char count[32];
        int k = std::snprintf(count, sizeof count, "%ld", made.load());
        base::WriteStderr(std::string_view(count, size_t(k)));
      }
      _exit(l.p.NumError);
    });
  };
  testutil::ChildResult whole = run(-1, true);
  ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
  long total = std::atol(whole.err.c_str());
  ASSERT_GT(total, 100);

  for (long eighths : {0, 1, 2, 4, 6, 7}) {
    for (bool hook : {true, false}) {
      long allowed = total * eighths / 8;
      SCOPED_TRACE(base::Sprintf("failing after %d of %d allocations, hook %v", allowed, total, hook));
      testutil::ChildResult r = run(allowed, hook);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(hook ? r.out : r.err, "loomer: out of memory\n");
      EXPECT_EQ(hook ? r.err : r.out, "");
      EXPECT_EQ(std::filesystem::file_size(image), 0u);
    }
  }
}

}  // namespace
