// Lays out and encodes one generated function of mixed instructions.
#include <benchmark/benchmark.h>

#include <memory>

#include "obj/link.h"
#include "obj/ppc64/aout.h"
#include "obj/ppc64/asm9.h"

namespace {

using namespace ppc64;

// Each operand helper sets only the type and the fields it names; every other field keeps the
// value a default-constructed obj::Addr gives it.
obj::Addr reg(int r) {
  obj::Addr a;
  a.Type = obj::TYPE_REGISTER;
  a.Reg = int16_t(r);
  return a;
}
obj::Addr con(int64_t v) {
  obj::Addr a;
  a.Type = obj::TYPE_CONST;
  a.Offset = v;
  return a;
}
obj::Addr mem(int r, int64_t off) {
  obj::Addr a;
  a.Type = obj::TYPE_MEMORY;
  a.Reg = int16_t(r);
  a.Offset = off;
  return a;
}

// A function of n instructions: moves, arithmetic, loads and stores, large
// constants, shifts and short conditional branches back.
obj::LSym* generate(obj::Link* ctxt, int64_t n) {
  // The symbol owns the instruction list through s->Text, with the TEXT record at its head and the
  // n generated records chained after it by Link.
  obj::LSym* s = ctxt->LookupSym("f", 0);
  obj::Prog* text = ctxt->NewProg();
  text->As = obj::TEXT;
  text->To.Type = obj::TYPE_FRAMESIZE;
  text->To.Offset = -8;
  s->Text = text;
  obj::Prog* last = text;
  // Set by each case-0 MOVD. Since i starts at 0 and case 9 always follows a case 0, it is never
  // null when a BNE reads it.
  obj::Prog* mark = nullptr;
  for (int64_t i = 0; i < n; i++) {
    obj::Prog* p = ctxt->NewProg();
    switch (i % 10) {
      case 0: p->As = MOVD; p->From = reg(REG_R3); p->To = reg(REG_R4); mark = p; break;
      case 1: p->As = ADD; p->From = con(8); p->Reg = REG_R3; p->To = reg(REG_R5); break;
      case 2: p->As = MOVD; p->From = mem(REG_R3, 16); p->To = reg(REG_R6); break;
      case 3: p->As = MOVW; p->From = reg(REG_R6); p->To = mem(REG_R4, 0x18000); break;
      case 4: p->As = MOVD; p->From = con(0x12345678); p->To = reg(REG_R7); break;
      case 5: p->As = SLD; p->From = con(3); p->To = reg(REG_R7); break;
      case 6: p->As = CMP; p->From = reg(REG_R3); p->To = reg(REG_R4); break;
      case 7: p->As = AND; p->From = reg(REG_R3); p->Reg = REG_R4; p->To = reg(REG_R5); break;
      case 8: p->As = FADD; p->From = reg(REG_F1); p->To = reg(REG_F2); break;
      // The branch goes back to the MOVD nine records earlier; for example, the BNE at i=19
      // targets the MOVD at i=10.
      case 9: p->As = BNE; p->To.Type = obj::TYPE_TARGET; p->Pcond = mark; break;
    }
    last->Link = p;
    last = p;
  }
  return s;
}

void BM_span9(benchmark::State& state) {
  init();
  const int64_t n = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh context and function are built for each iteration with timing paused, and the
    // teardown below is paused too. Only span9 itself is timed.
    auto ctxt = std::make_unique<obj::Link>();
    ctxt->Arch = &Linkppc64;
    ctxt->Diag = [](std::string_view, base::ArgList) {};
    obj::LSym* s = generate(ctxt.get(), n);
    state.ResumeTiming();
    span9(ctxt.get(), s);
    benchmark::DoNotOptimize(s->P.data());
    state.PauseTiming();
    ctxt.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
  // The invariant-rate flag multiplies n by the iteration count, and the invert flag turns that
  // rate into time per instruction.
  state.counters["ns_per_insn"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                         benchmark::Counter::kIs1000);
}

}  // namespace

// Three fixed iterations per size, since each one lays out a million or more instructions.
BENCHMARK(BM_span9)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
