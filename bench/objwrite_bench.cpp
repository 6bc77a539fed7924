// Writing the object for one generated function: the passes, the pc-value
// tables and the encoded body, per instruction.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "obj/link.h"
#include "obj/obj.h"
#include "obj/util.h"

namespace {

using namespace obj;

constexpr int16_t AOP = A_ARCHSPECIFIC + 100;  // any non-directive opcode

void assemble(Link* ctxt, LSym* s) {
  int64_t pc = 0;
  for (Prog* p = s->Text; p; p = p->Link) {
    p->Pc = pc;
    if (p->As != TEXT && p->As != PCDATA) pc += 4;
  }
  s->Size = pc;
  Symgrow(ctxt, s, pc);
  for (Prog* p = s->Text; p; p = p->Link)
    if (p->As != TEXT && p->As != PCDATA) ctxt->Arch->ByteOrder.PutUint32(&s->P[size_t(p->Pc)], uint32_t(p->Lineno));
}

LinkArch arch = [] {
  LinkArch a;
  a.Name = "bench";
  a.Thechar = '9';
  a.Assemble = assemble;
  a.Minlc = 4;
  a.Ptrsize = 8;
  a.Regsize = 8;
  return a;
}();

// A function of n instructions: register moves, stack adjustments, a branch
// every eighth instruction (mostly near, one in eight anywhere), a PCDATA
// every hundredth, two source files.
std::unique_ptr<Link> generate(int n) {
  std::unique_ptr<Link> ctxt(Linknew(&arch));
  ctxt->Diag = [](std::string_view, base::ArgList) {};
  ctxt->LineHist.Push(1, "gen.s");
  ctxt->LineHist.Push(1000, "gen.h");
  ctxt->LineHist.Pop(1100);
  Prog* last = ctxt->NewProg();
  last->As = TEXT;
  last->From.Type = TYPE_MEMORY;
  last->From.Name = NAME_GLOBAL;
  last->From.Sym = ctxt->LookupSym("gen", 0);
  last->To.Type = TYPE_FRAMESIZE;
  last->To.Val = int32_t(0);
  last->Lineno = 1;
  ctxt->NewPlist()->Firstpc = last;
  uint32_t seed = 1;
  for (int i = 1; i < n; i++) {
    Prog* p = ctxt->NewProg();
    p->Pc = i;
    p->Lineno = 2 + i / 2;
    seed = seed * 1103515245 + 12345;
    if (i % 8 == 0) {
      p->As = AOP + 1;
      p->To.Type = TYPE_TARGET;
      // Mostly short loops and skips, now and then a far target.
      int64_t t = i % 64 == 0 ? int64_t((seed >> 8) % uint32_t(n)) : i - 32 + int64_t((seed >> 8) % 64);
      p->To.Offset = t < 0 ? 0 : t >= n ? n - 1 : t;
    } else if (i % 100 == 0) {
      p->As = PCDATA;
      p->From.Type = TYPE_CONST;
      p->From.Offset = 0;
      p->To.Type = TYPE_CONST;
      p->To.Offset = i / 100;
    } else {
      p->As = AOP;
      p->From.Type = TYPE_REGISTER;
      p->From.Reg = 1 + i % 31;
      p->To.Type = TYPE_REGISTER;
      p->To.Reg = 1 + (i + 1) % 31;
      if (i % 50 == 1) p->Spadj = (i / 50) % 2 ? -16 : 16;
    }
    last->Link = p;
    last = p;
  }
  return ctxt;
}

void BM_Writeobjdirect(benchmark::State& state) {
  const int n = int(state.range(0));
  std::string out;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Link> ctxt = generate(n);
    out.clear();
    Biobuf b(&out);
    state.ResumeTiming();
    Writeobjdirect(ctxt.get(), &b);
    b.Flush();
    benchmark::DoNotOptimize(out.data());
    state.PauseTiming();
    ctxt.reset();
    state.ResumeTiming();
  }
  state.counters["ns_per_inst"] =
      benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["body_bytes"] = double(out.size());
}
BENCHMARK(BM_Writeobjdirect)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
