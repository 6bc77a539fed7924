// Scanning and dead-code removal of a generated program: n functions in a
// main file and n in an imported package, each calling the next, plus n
// file-local data symbols and duplicate definitions. The work per symbol is
// constant (a few hash lookups each); once the tables outgrow the caches the
// lookups themselves slow down, as any hash table's do.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "loomer/prog.h"
#include "objbuilder.h"

namespace {

struct Input {
  objtest::TempDir root;
  std::string main;
};

const Input& input(int n) {
  static std::map<int, std::unique_ptr<Input>> cache;
  auto& in = cache[n];
  if (in) return *in;
  in = std::make_unique<Input>();
  objtest::ObjBuilder m, a;
  m.imports({"a"});
  m.sym("_rt0_amd64_darwin", zuobj::STEXT).data({1}).reloc(0, 1, 1, 0, "m0");
  for (int i = 0; i < n; i++) {
    std::string next = i + 1 < n ? "m" + std::to_string(i + 1) : "a0";
    m.sym("m" + std::to_string(i), zuobj::STEXT).data({1, 2, 3, 4}).reloc(0, 4, 1, 0, next).reloc(0, 4, 1, 0, {"l", 1});
    std::string anext = i + 1 < n ? "a" + std::to_string(i + 1) : "a0";
    a.sym("a" + std::to_string(i), zuobj::STEXT).data({1, 2, 3, 4}).reloc(0, 4, 1, 0, anext);
    m.sym("d" + std::to_string(i), zuobj::SNOPTRBSS).size(8);
    a.sym("d" + std::to_string(i), zuobj::SNOPTRDATA).data({1, 2, 3, 4, 5, 6, 7, 8});
  }
  m.sym("l", zuobj::SNOPTRDATA).version(1).data({1});
  std::string dir = in->root.path() + "/pkg/darwin_amd64";
  std::filesystem::create_directories(dir);
  objtest::writeFile(dir + "/a.a", a.bytes());
  in->main = in->root.write("main.o", m.bytes());
  return *in;
}

void BM_ScanDead(benchmark::State& state) {
  loomer::init();
  const Input& in = input(int(state.range(0)));
  setenv("ZUROOT", in.root.path().c_str(), 1);
  for (auto _ : state) {
    loomer::Prog p;
    p.ZUOS = "darwin";
    p.ZUARCH = "amd64";
    p.Error = [](const std::string&) {};
    p.init();
    p.scan(in.main);
    p.dead();
    if (p.NumError != 0) state.SkipWithError("link reported errors");
    benchmark::DoNotOptimize(p.SymOrder.data());
  }
  // Four symbols per n: a function and a data symbol in each file.
  state.counters["ns_per_sym"] = benchmark::Counter(4.0 * double(state.range(0)) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Repeated, so that a size that runs once per repetition (on fresh memory)
// is not judged by that one run; the per-symbol cost shows how it scales.
BENCHMARK(BM_ScanDead)
    ->RangeMultiplier(2)
    ->Range(4096, 65536)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
