// Symbol lookup as the front end does it: every reference in both passes
// looks its name up; most names are already in the table.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "obj/link.h"

namespace {

using namespace obj;

LinkArch arch = [] {
  LinkArch a;
  a.Name = "bench";
  a.Thechar = '9';
  a.Minlc = 4;
  a.Ptrsize = 8;
  a.Regsize = 8;
  return a;
}();

// n distinct names of package-qualified length, each referenced eight times.
void BM_LookupSym(benchmark::State& state) {
  const int n = int(state.range(0));
  std::vector<std::string> names;
  for (int i = 0; i < n; i++) names.push_back("\"\".function_" + std::to_string(i) + ".args_stackmap");
  for (auto _ : state) {
    state.PauseTiming();
    auto ctxt = std::make_unique<Link>();
    ctxt->Arch = &arch;
    state.ResumeTiming();
    for (int r = 0; r < 8; r++)
      for (const std::string& s : names) benchmark::DoNotOptimize(ctxt->LookupSym(s, r & 1));
    state.PauseTiming();
    ctxt.reset();
    state.ResumeTiming();
  }
  state.counters["ns_per_lookup"] =
      benchmark::Counter(8.0 * n * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LookupSym)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
