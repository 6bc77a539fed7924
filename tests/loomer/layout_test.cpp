/*
 * Tests the layout pass, which groups symbols by kind into sections and segments and gives each
 * symbol an address. A stub formatter with a one-page header stands in for a real output format.
 * Each test builds a Layout fixture, adds symbols with a kind and size, and calls layout(). It
 * then checks addresses, segment sizes, the runtime boundary constants appended to SymOrder, and
 * the errors reported. The stub's header callback snapshots the program when layout asks, so the
 * test can check what had been built by then.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loomer/layout.h"
#include "loomer/prog.h"
#include "progfix.h"

namespace {

using loomer::Addr;

// A format whose header takes one page; it records what layout had done when
// it asked.
struct StubCall {
  // Counts calls to the header callback; the other fields are snapshots overwritten on each call,
  // so they reflect the latest one.
  int calls = 0;
  size_t segments = 0;
  size_t sections = 0;
  bool addressed = false;
  Addr unmapped = 0;
};
StubCall stub;
// Returns one page for both sizes. In DarwinExample this puts the first segment at virtual 0x2000
// and file offset 0x1000.
std::pair<Addr, Addr> stubHeaderSize(loomer::Prog& p) {
  stub.calls++;
  stub.segments = p.Segments.size();
  stub.unmapped = p.UnmappedSize;
  for (auto* seg : p.Segments) {
    stub.sections += seg->Sections.size();
    // Any nonzero address or size means layout placed a segment before asking for the header size.
    if (seg->VirtAddr || seg->FileOffset || seg->VirtSize || seg->FileSize) stub.addressed = true;
  }
  return {4096, 4096};
}
void stubWrite(std::ostream&, loomer::Prog&) {}
const loomer::formatter stubFormat{stubHeaderSize, stubWrite};

struct Layout : progfix::Prog {
  Layout() {
    // The stub is global, so it is reset here to keep counts from an earlier test from leaking in.
    stub = {};
    p.formatter = &stubFormat;
  }
  std::vector<std::string> segNames() const {
    std::vector<std::string> v;
    for (auto* seg : p.Segments) v.push_back(seg->Name);
    return v;
  }
};

// Checks that every non-null row sits at the index of its own kind; a kind with no row, such as
// STYPE, maps to null.
TEST(Layout, TableByKind) {
  for (size_t k = 0; k < loomer::layoutByKind.size(); k++) {
    const loomer::layoutSection* row = loomer::layoutByKind[k];
    if (row) {
      EXPECT_EQ(int32_t(row->Kind), int32_t(k));
    }
  }
  EXPECT_EQ(loomer::layoutByKind.size(), 24u);
  EXPECT_EQ(loomer::layoutByKind[zuobj::SPCLNTAB]->Section, "functab");
  EXPECT_EQ(loomer::layoutByKind[zuobj::SNOPTRBSS]->Index, 7);
  EXPECT_EQ(loomer::layoutByKind[zuobj::STYPE], nullptr);
}

// Traces the layout: t1 (0x1000) at 0x2000, t2 at 0x3000, ro after t2's 0x234 bytes at 0x3234, and
// ft at 0x3244. Text then ends at 0x3344 with size 0x1344. Data starts on the next page, 0x4000,
// at file offset 0x1000+0x1344 rounded up to 0x3000.
TEST(Layout, DarwinExample) {
  Layout t;
  t.add("t1", zuobj::STEXT, 0x1000);
  t.add("t2", zuobj::STEXT, 0x234);
  t.add("ro", zuobj::SRODATA, 0x10);
  t.add("ft", zuobj::SPCLNTAB, 0x100);
  t.add("nd", zuobj::SNOPTRDATA, 8);
  // Carries no data, so bss counts in the data segment's VirtSize (0x28) but not its FileSize (8).
  t.add("bs", zuobj::SBSS, 0x20, false);
  t.p.layout();
  EXPECT_TRUE(t.errs.empty()) << t.errs[0];

  EXPECT_EQ(stub.calls, 1);
  EXPECT_EQ(stub.segments, 2u);
  EXPECT_EQ(stub.sections, 5u);
  EXPECT_FALSE(stub.addressed);
  // The stub already saw 4096 here, so the default unmapped size is set before the formatter is
  // asked.
  EXPECT_EQ(stub.unmapped, 4096u);
  EXPECT_EQ(t.p.UnmappedSize, 4096u);

  EXPECT_EQ(t.addr("t1"), 0x2000u);
  EXPECT_EQ(t.addr("t2"), 0x3000u);
  EXPECT_EQ(t.addr("ro"), 0x3234u);
  EXPECT_EQ(t.addr("ft"), 0x3244u);
  EXPECT_EQ(t.addr("nd"), 0x4000u);
  EXPECT_EQ(t.addr("bs"), 0x4008u);

  struct Sect { std::string name; Addr va, size; bool inFile; std::vector<std::string> syms; };
  struct Seg { std::string name; Addr va, vsize, off, fsize; std::vector<Sect> sects; };
  const std::vector<Seg> want = {
      {"text", 0x2000, 0x1344, 0x1000, 0x1344,
       {{"text", 0x2000, 0x1234, true, {"t1", "t2"}},
        {"rodata", 0x3234, 0x10, true, {"ro"}},
        {"functab", 0x3244, 0x100, true, {"ft"}}}},
      {"data", 0x4000, 0x28, 0x3000, 8,
       {{"noptrdata", 0x4000, 8, true, {"nd"}}, {"bss", 0x4008, 0x20, false, {"bs"}}}},
  };
  ASSERT_EQ(t.p.Segments.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    const auto* seg = t.p.Segments[i];
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(seg->Name, want[i].name);
    EXPECT_EQ(seg->VirtAddr, want[i].va);
    EXPECT_EQ(seg->VirtSize, want[i].vsize);
    EXPECT_EQ(seg->FileOffset, want[i].off);
    EXPECT_EQ(seg->FileSize, want[i].fsize);
    // Layout only places symbols; segment bytes are filled later by loading.
    EXPECT_TRUE(seg->Data.empty());
    ASSERT_EQ(seg->Sections.size(), want[i].sects.size());
    for (size_t j = 0; j < seg->Sections.size(); j++) {
      const auto* sect = seg->Sections[j];
      const Sect& w = want[i].sects[j];
      EXPECT_EQ(sect->Name, w.name);
      EXPECT_EQ(sect->VirtAddr, w.va) << w.name;
      EXPECT_EQ(sect->Size, w.size) << w.name;
      EXPECT_EQ(sect->InFile, w.inFile) << w.name;
      EXPECT_EQ(sect->Align, 1u);
      EXPECT_EQ(sect->Segment, seg);
      std::vector<std::string> names;
      for (auto* s : sect->Syms) {
        names.push_back(s->String());
        EXPECT_EQ(s->Section, sect);
      }
      EXPECT_EQ(names, w.syms);
    }
  }

  // Each section gets a start and end constant. Sections with no symbols (typelink, data,
  // noptrbss) get 0 for both, and so does runtime.end when noptrbss is empty.
  const std::vector<std::pair<std::string, Addr>> bounds = {
      {"runtime.text", 0x2000},      {"runtime.etext", 0x3234},     {"runtime.rodata", 0x3234},
      {"runtime.erodata", 0x3244},   {"runtime.functab", 0x3244},   {"runtime.efunctab", 0x3344},
      {"runtime.typelink", 0},       {"runtime.etypelink", 0},      {"runtime.noptrdata", 0x4000},
      {"runtime.enoptrdata", 0x4008}, {"runtime.data", 0},          {"runtime.edata", 0},
      {"runtime.bss", 0x4008},       {"runtime.ebss", 0x4028},      {"runtime.noptrbss", 0},
      {"runtime.enoptrbss", 0},      {"runtime.end", 0},
  };
  // The constants follow the laid-out symbols, in this order.
  ASSERT_EQ(t.p.SymOrder.size(), 6 + bounds.size());
  for (size_t i = 0; i < bounds.size(); i++) {
    const loomer::Sym* s = t.p.SymOrder[6 + i];
    EXPECT_EQ(s->String(), bounds[i].first);
    EXPECT_EQ(s->Addr, bounds[i].second) << bounds[i].first;
    EXPECT_EQ(int32_t(s->Obj->Kind), int32_t(zuobj::SCONST));
    EXPECT_EQ(s->Section, nullptr);
    EXPECT_EQ(t.sym(bounds[i].first), s);
  }
}

// Kind 0 prints an empty name and out-of-range kinds print SymKind(n). Each case must yield
// exactly one error.
TEST(Layout, UnexpectedKinds) {
  const struct {
    int32_t kind;
    std::string msg;
  } cases[] = {
      {zuobj::SCONST, "s: unexpected symbol kind SCONST"},
      {zuobj::STYPE, "s: unexpected symbol kind STYPE"},
      {0, "s: unexpected symbol kind "},
      {40, "s: unexpected symbol kind SymKind(40)"},
      {-1, "s: unexpected symbol kind SymKind(-1)"},
  };
  for (const auto& c : cases) {
    Layout t;
    t.add("a", zuobj::STEXT, 0x10);
    loomer::Sym* s = t.add("s", c.kind, 0x20);
    t.add("b", zuobj::STEXT, 0x10);
    t.p.layout();
    EXPECT_EQ(t.errs, std::vector<std::string>{c.msg});
    EXPECT_EQ(s->Section, nullptr);
    EXPECT_EQ(s->Addr, 0u);
    // The others are laid out as if it were absent.
    EXPECT_EQ(t.addr("b"), t.addr("a") + 0x10);
    // etext is a+0x20: a and b at 0x10 each, with s taking no room.
    EXPECT_EQ(t.addr("runtime.etext"), t.addr("a") + 0x20);
  }
}

// Off darwin, rodata gets its own page-aligned segment. Text 0x2000+0x10 rounds up to 0x3000, and
// tl follows ro's 0x10 bytes at 0x3010.
TEST(Layout, SeparateReadOnlySegmentOffDarwin) {
  Layout t;
  t.p.ZUOS = "linux";
  t.add("t", zuobj::STEXT, 0x10);
  t.add("ro", zuobj::SRODATA, 0x10);
  t.add("tl", zuobj::STYPELINK, 4);
  t.add("d", zuobj::SDATA, 8);
  t.p.layout();
  EXPECT_TRUE(t.errs.empty());
  EXPECT_EQ(t.segNames(), (std::vector<std::string>{"text", "rodata", "data"}));
  EXPECT_EQ(t.addr("t"), 0x2000u);
  EXPECT_EQ(t.addr("ro"), 0x3000u);
  EXPECT_EQ(t.addr("tl"), 0x3010u);
  EXPECT_EQ(t.addr("d"), 0x4000u);
  // With one page unmapped, every segment's file offset trails its address by exactly 0x1000.
  for (auto* seg : t.p.Segments) EXPECT_EQ(seg->FileOffset, seg->VirtAddr - 0x1000) << seg->Name;

  // Without text, darwin still names the read-only segment "text".
  Layout d;
  // runtime.text is 0 because the text section is empty, while rodata takes the first address,
  // 0x2000.
  d.add("ro", zuobj::SRODATA, 0x10);
  d.p.layout();
  EXPECT_EQ(d.segNames(), std::vector<std::string>{"text"});
  EXPECT_EQ(d.addr("runtime.text"), 0u);
  EXPECT_EQ(d.addr("runtime.rodata"), 0x2000u);
}

// FileSize runs to the end of the last section that carries data, so zero-fill placed before it is
// written out. In the second case, bss's 0x10 zero bytes precede noptrbss's data, giving 0x20.
TEST(Layout, FileSizeStopsAtLastInFileSection) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, bool>> syms;  // kind, carries data; 0x10 bytes each
    Addr fileSize, virtSize, end;
  };
  const Case cases[] = {
      {"zero-fill last", {{zuobj::SNOPTRDATA, true}, {zuobj::SBSS, false}, {zuobj::SNOPTRBSS, false}}, 0x10, 0x30,
       0x2030},
      {"zero-fill before data", {{zuobj::SBSS, false}, {zuobj::SNOPTRBSS, true}}, 0x20, 0x20, 0x2020},
      {"all zero-fill", {{zuobj::SBSS, false}, {zuobj::SNOPTRBSS, false}}, 0, 0x20, 0x2020},
      {"no noptrbss", {{zuobj::SDATA, true}, {zuobj::SBSS, false}}, 0x10, 0x20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout t;
    int i = 0;
    for (auto [kind, data] : c.syms) t.add("s" + std::to_string(i++), kind, 0x10, data);
    t.p.layout();
    ASSERT_EQ(t.p.Segments.size(), 1u);
    EXPECT_EQ(t.p.Segments[0]->FileSize, c.fileSize);
    EXPECT_EQ(t.p.Segments[0]->VirtSize, c.virtSize);
    EXPECT_EQ(t.addr("runtime.end"), c.end);
    EXPECT_EQ(t.addr("runtime.end"), t.addr("runtime.enoptrbss"));
  }
}

// Zero-size symbols get the address where the next symbol starts. ro is 3 bytes at 0x2000, so both
// empties and ro2 sit at 0x2003, and erodata is 0x2003+5 = 0x2008.
TEST(Layout, EmptySymbolsShareTheNextAddress) {
  Layout t;
  t.add("ro", zuobj::SRODATA, 3);
  t.add("runtime.gcdata", zuobj::SRODATA, 0, false);
  t.add("runtime.gcbss", zuobj::SRODATA, 0, false);
  t.add("ro2", zuobj::SRODATA, 5);
  t.p.layout();
  EXPECT_EQ(t.addr("runtime.gcdata"), 0x2003u);
  EXPECT_EQ(t.addr("runtime.gcbss"), 0x2003u);
  EXPECT_EQ(t.addr("ro2"), 0x2003u);
  EXPECT_EQ(t.addr("runtime.erodata"), 0x2008u);
}

// 0x1234 + 0x1000 header = 0x2234, rounded up to 0x3000 for VirtAddr; the file offset is 0x3000 -
// 0x1234 = 0x1dcc.
TEST(Layout, UnalignedUnmappedSizeIsReported) {
  Layout t;
  t.p.UnmappedSize = 0x1234;
  t.add("t", zuobj::STEXT, 0x10);
  t.p.layout();
  EXPECT_EQ(t.errs, std::vector<std::string>{"unmapped size 0x1234 is not a multiple of 4096"});
  // The addresses are still computed: the link stops at its checkpoint.
  EXPECT_EQ(t.p.Segments[0]->VirtAddr, 0x3000u);
  EXPECT_EQ(t.p.Segments[0]->FileOffset, 0x1dccu);
}

TEST(Layout, AddressWrapIsReported) {
  {
    Layout t;
    // 0xfffffffffffff000 plus the 0x1000 header wraps to 0.
    t.p.UnmappedSize = 0xfffffffffffff000;
    t.add("t", zuobj::STEXT, 0x10);
    t.p.layout();
    EXPECT_EQ(t.errs, std::vector<std::string>{
                          "unmapped size 0xfffffffffffff000 and header size 0x1000 overflow the address space"});
    // After an overflow, file sizes are left at 0.
    EXPECT_EQ(t.p.Segments[0]->FileSize, 0u);
  }
  {
    Layout t;
    // The header brings the start to 0xfffffffffffff000; t's 0x2000 bytes then pass 2^64, so only
    // t is reported, not d after it.
    t.p.UnmappedSize = 0xffffffffffffe000;
    t.add("t", zuobj::STEXT, 0x2000);
    t.add("d", zuobj::SNOPTRDATA, 8);
    t.p.layout();
    EXPECT_EQ(t.errs,
              std::vector<std::string>{"t: size 8192 at 0xfffffffffffff000 overflows the address space"});
    for (auto* seg : t.p.Segments) EXPECT_EQ(seg->FileSize, 0u) << seg->Name;
  }
  {
    // A negative size would step back past 0.
    Layout t;
    t.add("t", zuobj::STEXT, 0x10);
    // The size is printed signed (-32) in the report, though addresses are unsigned.
    t.add("n", zuobj::STEXT, -0x20);
    t.p.layout();
    EXPECT_EQ(t.errs, std::vector<std::string>{"n: size -32 at 0x2010 overflows the address space"});
  }
}

}  // namespace
