// The tokenizer over a generated source of N lines, at N and 2N: the time
// per line should stay flat as the source grows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "asm/asm.h"
#include "obj/ppc64/aout.h"
#include "obj/zu.h"
#include "scrivet/lex.h"

namespace {

void start() {
  obj::init();
  asm_::init();
  ppc64::init();
  scrivet::installHooks();
  if (asm_::Ctxt) return;
  asm_::Ctxt = obj::Linknew(&ppc64::Linkppc64);
  asm_::cinit();
}

// Instructions with registers and constants, a label every tenth line, one
// in three unique, and comments.
std::string source(int64_t lines) {
  std::string path = "/tmp/scrivet_lex_bench_" + std::to_string(getpid()) + "_" + std::to_string(lines) + ".s";
  std::ofstream out(path);
  for (int64_t i = 0; i < lines; i++) {
    if (i % 10 == 0)
      out << "loop" << i / 3 << ":\tADD\tR1, R2, R3\n";
    else
      out << "\tMOVD\t$" << i << ", R" << i % 30 << "\t// step\n";
  }
  return path;
}

void BM_Tokenize(benchmark::State& state) {
  start();
  const std::string path = source(state.range(0));
  asm_::Yylval v;
  int64_t tokens = 0;
  for (auto _ : state) {
    asm_::pinit(path);
    while (asm_::Yylex(v) > 0) tokens++;
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["tokens"] = benchmark::Counter(double(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Tokenize)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
