// Reading an object file: time per symbol should stay flat as the file grows.
#include <benchmark/benchmark.h>

#include "objbuilder.h"
#include "zuobj/read.h"

namespace {

objtest::Bytes makeObject(int64_t nsyms) {
  objtest::ObjBuilder b;
  b.imports({"runtime", "fmt"});
  for (int64_t i = 0; i < nsyms; i++) {
    std::string name = "\"\".f" + std::to_string(i);
    auto& s = b.sym(name, zuobj::STEXT).data(objtest::Bytes(64, 0x90));
    for (int r = 0; r < 4; r++) s.reloc(r * 8, 4, 5, -4, {"fmt.g" + std::to_string(r), 0});
    s.func({.args = 16, .frame = 32, .pcsp = {2, 8, 0}, .pcfile = {2, 64}, .pcline = {20, 2, 2, 2, 2, 2},
            .funcdata = {{name + ".args_stackmap", 0}}, .files = {"a.s"}});
  }
  return b.bytes();
}

void BM_ParseObject(benchmark::State& state) {
  // Built once, outside the loop; each iteration parses the same bytes through a fresh MemReader.
  objtest::Bytes obj = makeObject(state.range(0));
  for (auto _ : state) {
    zuobj::MemReader r(obj);
    auto res = zuobj::Parse(r, "a.b/c.d");
    if (res.err) state.SkipWithError(res.err.msg.c_str());
    benchmark::DoNotOptimize(res.pkg);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(obj.size()));
}
// Sizes 1024, 2048, 4096, 8192 and 16384 symbols.
BENCHMARK(BM_ParseObject)->RangeMultiplier(2)->Range(1 << 10, 1 << 14)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
