/*
 * Tests the Mach-O writer: machoHeader turns a program's arch, segments, sections and load
 * commands into header bytes, and machoWrite puts that header and each segment's image into one
 * stream. The 0x1000000 bit of the CPU picks the 64-bit layout, which has a 32-byte header against
 * 28 bytes for the 32-bit one. Expected bytes are built little-endian field by field with Golden.
 * Problems are reported as messages gathered in the fixture's errs, which tests compare exactly.
 * FourByFour builds a program through layout, and Segs builds one with segments set by hand.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "loomer/macho.h"
#include "loomer/prog.h"
#include "objbuilder.h"
#include "progfix.h"
#include "testutil/child.h"

namespace {

using loomer::Addr;
using Bytes = std::vector<uint8_t>;

// Expected header bytes, spelled out field by field.
struct Golden {
  Bytes b;
  // Little-endian: 0x19 becomes 19 00 00 00.
  Golden& u32(uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  // Low word first, so the whole value stays little-endian.
  Golden& u64(uint64_t v) { return u32(uint32_t(v)).u32(uint32_t(v >> 32)); }
  Golden& name(const std::string& s) {
    // Always exactly 16 bytes: shorter names are zero-padded, longer ones cut.
    for (size_t i = 0; i < 16; i++) b.push_back(i < s.size() ? uint8_t(s[i]) : 0);
    return *this;
  }
  Golden& seg(const std::string& n, uint32_t size, Addr va, Addr vs, Addr off, Addr fs, uint32_t maxp, uint32_t initp,
              uint32_t nsect) {
    // A 64-bit segment command of 72 bytes: cmd 0x19, cmdsize, name, four 64-bit address and size
    // fields, two protections, section count and a zero flags word.
    return u32(0x19).u32(size).name(n).u64(va).u64(vs).u64(off).u64(fs).u32(maxp).u32(initp).u32(nsect).u32(0);
  }
  Golden& sect(const std::string& n, const std::string& seg, Addr a, Addr size, uint32_t off, uint32_t flags) {
    // An 80-byte 64-bit section record; the align, relocation and reserved words are written as
    // zero.
    return name(n).name(seg).u64(a).u64(size).u32(off).u32(0).u32(0).u32(0).u32(flags).u32(0).u32(0).u32(0);
  }
};

// Only the section count matters to the encoded size; the sections are left default.
loomer::machoSegment segment(int nsect) {
  loomer::machoSegment s;
  s.Name = "__X";
  s.Sections.resize(size_t(nsect));
  return s;
}

// Reads a little-endian word at off; the caller must keep off + 4 within b.
uint32_t word(const Bytes& b, size_t off) {
  return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 | uint32_t(b[off + 3]) << 24;
}

TEST(Macho, EncodedSizes) {
  struct Case {
    uint32_t cpu;
    std::vector<int> segs;  // sections per segment command
    std::vector<int> loads;  // data words per load command
    size_t size;
    std::vector<uint32_t> cmdsizes;
  };
  // Sizes per command: a 64-bit segment is 72 + 80 per section (4 gives 392), a 32-bit one 56 + 68
  // per section (4 gives 328), and a load command 8 + 4 per word (44 gives 184). Last case: 124 +
  // 192 + 20.
  const Case cases[] = {
      {0x1000007, {}, {}, 32, {}},
      {7, {}, {}, 28, {}},
      {0x1000007, {0}, {}, 32 + 72, {72}},
      {7, {0}, {}, 28 + 56, {56}},
      {0x1000007, {4}, {}, 32 + 392, {392}},
      {7, {4}, {}, 28 + 328, {328}},
      {0x1000007, {}, {0, 44}, 32 + 8 + 184, {8, 184}},
      {7, {1, 2}, {3}, 28 + 124 + 192 + 20, {124, 192, 20}},
  };
  progfix::Prog t;
  for (const Case& c : cases) {
    loomer::machoHeader h;
    h.p = &t.p;
    h.arch.CPU = c.cpu;
    for (int n : c.segs) h.Segments.push_back(segment(n));
    for (int n : c.loads) h.Loads.push_back({0x99, std::vector<uint32_t>(size_t(n), 0xabcdef01)});
    Bytes b = h.encode();
    SCOPED_TRACE(b.size());
    ASSERT_EQ(b.size(), c.size);
    EXPECT_EQ(h.size(), c.size);
    size_t hdr = c.cpu & 0x1000000 ? 32 : 28;
    // ncmds is at offset 16 and sizeofcmds at 20 in both layouts.
    EXPECT_EQ(word(b, 16), c.segs.size() + c.loads.size());  // ncmds
    EXPECT_EQ(word(b, 20), c.size - hdr);                   // sizeofcmds
    // Walk the commands by their cmdsize.
    size_t off = hdr;
    // Each cmdsize must land exactly on the next command and the last on the end of the bytes.
    for (uint32_t want : c.cmdsizes) {
      ASSERT_LE(off + 8, b.size());
      EXPECT_EQ(word(b, off + 4), want);
      off += word(b, off + 4);
    }
    EXPECT_EQ(off, b.size());
  }
  EXPECT_TRUE(t.errs.empty());
}

TEST(Macho, BareHeaders) {
  progfix::Prog t;
  loomer::machoHeader h;
  h.p = &t.p;
  h.arch = {0x1000007, 3};
  h.FileType = 2;
  // Magic, CPU, subtype, file type, no commands, flags 1, and a reserved word that only the 64-bit
  // header has.
  EXPECT_EQ(h.encode(), Golden().u32(0xfeedfacf).u32(0x1000007).u32(3).u32(2).u32(0).u32(0).u32(1).u32(0).b);
  Bytes le = h.encode();
  // Written little-endian, the magic starts cf fa ed fe.
  EXPECT_EQ(Bytes(le.begin(), le.begin() + 4), (Bytes{0xcf, 0xfa, 0xed, 0xfe}));
  h.arch = {7, 3};
  EXPECT_EQ(h.encode(), Golden().u32(0xfeedface).u32(7).u32(3).u32(2).u32(0).u32(0).u32(1).b);
}

TEST(Macho, NamesArePaddedOrCut) {
  // The length argument is needed because the literal holds NULs.
  EXPECT_EQ(loomer::zeroPad("__PAGEZERO", 16), std::string("__PAGEZERO\0\0\0\0\0\0", 16));
  EXPECT_EQ(loomer::zeroPad("__TEXT", 16), std::string("__TEXT") + std::string(10, '\0'));
  EXPECT_EQ(loomer::zeroPad("0123456789abcdefXYZ", 16), "0123456789abcdef");
  EXPECT_EQ(loomer::zeroPad("0123456789abcdef", 16), "0123456789abcdef");
}

// VirtAddr 0x100000000 does not fit 32 bits and is reported, keeping the low half 0; VirtSize
// 0xffffffff fits and is not reported.
TEST(Macho, TruncatedAddressIn32BitFormat) {
  progfix::Prog t;
  loomer::machoHeader h;
  h.p = &t.p;
  h.arch = {7, 0};
  h.Segments.push_back(segment(0));
  h.Segments[0].VirtAddr = 0x100000000;
  h.Segments[0].VirtSize = 0xffffffff;
  Bytes b = h.encode();
  EXPECT_EQ(t.errs, std::vector<std::string>{"mach-o error: truncating address 0x100000000 to uint32"});
  ASSERT_EQ(b.size(), 28u + 56);
  // In the 32-bit command, vmaddr follows cmd, cmdsize and the 16-byte name at 24.
  EXPECT_EQ(word(b, 28 + 24), 0u);           // vmaddr, low half
  EXPECT_EQ(word(b, 28 + 28), 0xffffffffu);  // vmsize, whole
}

// A darwin program with four sections in each of its text and data segments.
struct FourByFour : progfix::Prog {
  // One symbol per kind; the two BSS kinds get no data. Each symbol's bytes are 0x10 + its index,
  // so s0 shows as 0x10, s3 as 0x13 and s5 as 0x15 in the image.
  FourByFour() {
    const std::pair<zuobj::SymKind, int> syms[] = {
        {zuobj::STEXT, 0x100},     {zuobj::SRODATA, 0x10}, {zuobj::SPCLNTAB, 0x20}, {zuobj::STYPELINK, 8},
        {zuobj::SNOPTRDATA, 8},    {zuobj::SDATA, 0x10},   {zuobj::SBSS, 0x20},     {zuobj::SNOPTRBSS, 0x40},
    };
    int i = 0;
    for (auto [kind, size] : syms) {
      bool data = kind != zuobj::SBSS && kind != zuobj::SNOPTRBSS;
      loomer::Sym* s = add("s" + std::to_string(i), kind, size, data);
      for (auto& c : s->Bytes) c = uint8_t(0x10 + i);
      i++;
    }
    p.layout();
    // The segment images, as loading would make them.
    for (auto* seg : p.Segments) seg->Data.assign(size_t(seg->FileSize), 0);
    for (auto* s : p.SymOrder) {
      if (s->Bytes.empty()) continue;
      auto* seg = s->Section->Segment;
      // A symbol's bytes go at its address less its segment's start.
      std::copy(s->Bytes.begin(), s->Bytes.end(), seg->Data.begin() + long(s->Addr - seg->VirtAddr));
    }
    p.Entry = addr("s0");
  }
};

TEST(Macho, FourByFourImage) {
  FourByFour t;
  ASSERT_TRUE(t.errs.empty()) << t.errs[0];
  EXPECT_EQ(t.p.HeaderSize, 4096u);
  std::ostringstream out;
  loomer::machoWrite(out, t.p);
  ASSERT_TRUE(t.errs.empty()) << t.errs[0];
  std::string s = out.str();
  Bytes img(s.begin(), s.end());

  Golden g;
  // sizeofcmds 1040 = 72 + 392 + 392 + 184, so header and commands take 1072 bytes.
  g.u32(0xfeedfacf).u32(0x1000007).u32(3).u32(2).u32(4).u32(1040).u32(1).u32(0);
  g.seg("__PAGEZERO", 72, 0, 0x1000, 0, 0, 0, 0, 0);
  // __TEXT is widened down over the 0x1000-byte header: vmaddr 0x1000, fileoff 0, vmsize 0x1000 +
  // 0x138 of sections, though __text itself starts at 0x2000.
  g.seg("__TEXT", 392, 0x1000, 0x1138, 0, 0x1138, 7, 5, 4);
  g.sect("__text", "__TEXT", 0x2000, 0x100, 0x1000, 0x400);
  g.sect("__rodata", "__TEXT", 0x2100, 0x10, 0x1100, 0);
  g.sect("__functab", "__TEXT", 0x2110, 0x20, 0x1110, 0);
  g.sect("__typelink", "__TEXT", 0x2130, 8, 0x1130, 0);
  // vmsize 0x78 counts all four sections; filesize 0x18 only the two with bytes.
  g.seg("__DATA", 392, 0x3000, 0x78, 0x2000, 0x18, 3, 3, 4);
  g.sect("__noptrdata", "__DATA", 0x3000, 8, 0x2000, 0);
  g.sect("__data", "__DATA", 0x3008, 0x10, 0x2008, 0);
  // The BSS sections lie past the file image, so their offset is 0 and flags 1, shown as
  // S_ZEROFILL in the tool test.
  g.sect("__bss", "__DATA", 0x3018, 0x20, 0, 1);
  g.sect("__noptrbss", "__DATA", 0x3038, 0x40, 0, 1);
  // Command 5 of 184 bytes: flavor 4 and count 42, then 42 state words, among which word 34 holds
  // the entry 0x2000, read back as rip.
  g.u32(5).u32(184).u32(4).u32(42);
  for (int i = 2; i < 44; i++) g.u32(i == 34 ? 0x2000 : 0);
  ASSERT_EQ(g.b.size(), 1072u);

  // The image ends with __DATA's file bytes: 0x2000 + 0x18.
  ASSERT_EQ(img.size(), 0x2018u);
  EXPECT_EQ(Bytes(img.begin(), img.begin() + 1072), g.b);
  // Zeros pad from the commands to the first section's file offset.
  EXPECT_EQ(Bytes(img.begin() + 1072, img.begin() + 0x1000), Bytes(0x1000 - 1072, 0));
  EXPECT_EQ(Bytes(img.begin() + 0x1000, img.begin() + 0x1138), t.p.Segments[0]->Data);
  EXPECT_EQ(img[0x1000], 0x10);
  EXPECT_EQ(img[0x1130], 0x13);
  EXPECT_EQ(Bytes(img.begin() + 0x1138, img.begin() + 0x2000), Bytes(0x2000 - 0x1138, 0));
  EXPECT_EQ(Bytes(img.begin() + 0x2000, img.end()), t.p.Segments[1]->Data);
  EXPECT_EQ(img[0x2008], 0x15);
}

TEST(Macho, ToolsReadTheImage) {
  std::string readobj = testutil::findTool("llvm-readobj"), objdump = testutil::findTool("llvm-objdump");
  if (readobj.empty() || objdump.empty()) GTEST_SKIP() << "llvm-readobj or llvm-objdump not found";
  FourByFour t;
  std::ostringstream out;
  loomer::machoWrite(out, t.p);
  objtest::TempDir dir;
  std::string s = out.str();
  std::string file = dir.write("a.out", Bytes(s.begin(), s.end()));

  auto r = testutil::run({readobj, "--file-headers", "--macho-segment", "--sections", file}, {.mergeErr = true});
  EXPECT_EQ(r.status, 0) << r.out;
  // "alformed" matches both "Malformed" and "malformed".
  EXPECT_EQ(r.out.find("alformed"), std::string::npos) << r.out;
  for (const char* want : {"Magic: Magic64 (0xFEEDFACF)", "CpuType: X86-64 (0x1000007)", "FileType: Executable (0x2)",
                           "NumOfLoadCommands: 4", "SizeOfLoadCommands: 1040", "Name: __PAGEZERO",
                           "Name: __TEXT", "Name: __DATA", "Name: __text", "Name: __noptrbss", "maxprot: rwx",
                           "initprot: r-x", "maxprot: rw-"})
    EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;

  r = testutil::run({objdump, "--macho", "--private-headers", file}, {.mergeErr = true});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("alformed"), std::string::npos) << r.out;
  for (const char* want : {"cmd LC_UNIXTHREAD", "rip 0x0000000000002000", "sectname __bss", "S_ZEROFILL",
                           "segname __DATA", "vmaddr 0x0000000000003000", "fileoff 8192"})
    EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
}

TEST(Macho, SectionRecords) {
  progfix::Prog t;
  loomer::machoHeader h;
  h.p = &t.p;
  loomer::Segment seg;
  seg.VirtAddr = 0x2000;
  seg.FileOffset = 0x1000;
  seg.FileSize = 0x100;
  struct Case {
    std::string name;
    Addr va, size, align;
    uint32_t wantOffset, wantAlign, wantFlags;
    bool report;
  };
  // Align is stored as the log2 of its power-of-two ceiling: 5 rounds up to 8 and gives 3, 4096
  // gives 12. A section starting at or past the file size gets offset 0 and flag 1; text sections
  // also carry 0x400.
  const Case cases[] = {
      {"text", 0x2000, 0x100, 1, 0x1000, 0, 0x400, false},  // ends exactly at the file size
      {"text", 0x2100, 0x10, 0, 0, 0, 0x401, false},         // starts at the file size
      {"data", 0x2080, 0x100, 2, 0x1080, 1, 0, true},        // crosses the end of the file image
      {"data", 0x2000, 0, 5, 0x1000, 3, 0, false},
      {"bss", 0x3000, 0, 8, 0, 3, 1, false},
      {"bss", 0x2000, 0, 4096, 0x1000, 12, 0, false},
  };
  for (const Case& c : cases) {
    // h and t are shared across cases, so errors from an earlier case are dropped first.
    t.errs.clear();
    loomer::Section sect;
    sect.Name = c.name;
    sect.VirtAddr = c.va;
    sect.Size = c.size;
    sect.Align = c.align;
    loomer::machoSegment m;
    m.Name = "__SEG";
    h.addSection(m, seg, sect);
    const loomer::machoSection& r = m.Sections.at(0);
    SCOPED_TRACE(c.va);
    EXPECT_EQ(r.Name, "__" + c.name);
    EXPECT_EQ(r.Segment, "__SEG");
    EXPECT_EQ(r.Addr, c.va);
    EXPECT_EQ(r.Size, c.size);
    EXPECT_EQ(r.Offset, c.wantOffset);
    EXPECT_EQ(r.Align, c.wantAlign);
    EXPECT_EQ(r.Flags, c.wantFlags);
    EXPECT_EQ(t.errs, c.report ? std::vector<std::string>{"mach-o error: section crosses file boundary"}
                               : std::vector<std::string>{});
  }
}

TEST(Macho, ModelFromProgram) {
  progfix::Prog t;
  t.p.UnmappedSize = 0x10000000;
  t.p.Entry = 0x100000000;
  loomer::machoHeader h;
  h.init(&t.p);
  EXPECT_EQ(h.arch.CPU, 0x1000007u);
  EXPECT_EQ(h.arch.SubCPU, 3u);
  EXPECT_EQ(h.FileType, 2u);
  ASSERT_EQ(h.Segments.size(), 1u);
  EXPECT_EQ(h.Segments[0].Name, "__PAGEZERO");
  // __PAGEZERO is sized by UnmappedSize.
  EXPECT_EQ(h.Segments[0].VirtSize, 0x10000000u);
  ASSERT_EQ(h.Loads.size(), 1u);
  EXPECT_EQ(h.Loads[0].Type, 5u);
  ASSERT_EQ(h.Loads[0].Data.size(), 44u);
  // The entry spans words 34 and 35 as low and high halves: 0x100000000 gives 0 and 1.
  EXPECT_EQ(h.Loads[0].Data[34], 0u);
  EXPECT_EQ(h.Loads[0].Data[35], 1u);

  // An unknown architecture leaves a bare 32-bit header of one page.
  t.p.ZUARCH = "386";
  // Called twice to show the unknown target is reported on each call.
  for (int i = 0; i < 2; i++) {
    auto [v, f] = loomer::machoHeaderSize(t.p);
    EXPECT_EQ(v, 4096u);
    EXPECT_EQ(f, 4096u);
  }
  EXPECT_EQ(t.errs, std::vector<std::string>(2, "mach-o: unknown target ZUARCH \"386\""));
}

// A program whose segments are set by hand.
struct Segs : progfix::Prog {
  // Each segment's address is its file offset + 0x1000; a data length n unlike the file size
  // provokes the size error.
  Segs(std::vector<std::tuple<Addr, Addr, size_t>> segs) {  // file offset, file size, data length
    p.HeaderSize = 4096;
    for (auto [off, size, n] : segs) {
      loomer::Segment* s = p.newSegment();
      s->Name = "data";
      s->VirtAddr = off + 0x1000;
      s->VirtSize = size;
      s->FileOffset = off;
      s->FileSize = size;
      s->Data.assign(n, 0xee);
      p.Segments.push_back(s);
    }
  }
  std::string write() {
    std::ostringstream out;
    loomer::machoWrite(out, p);
    return out.str();
  }
};

TEST(Macho, WriteImage) {
  {
    // The empty segment at 0x3000 adds nothing; the gap up to 0x4000 is zero-filled.
    Segs t({{0x1000, 0x10, 0x10}, {0x3000, 0, 0}, {0x4000, 3, 3}});
    std::string img = t.write();
    EXPECT_TRUE(t.errs.empty());
    EXPECT_EQ(img.size(), 0x4003u);
    EXPECT_EQ(img.substr(0x1000, 0x10), std::string(0x10, '\xee'));
    EXPECT_EQ(img.substr(0x1010, 0x4000 - 0x1010), std::string(0x4000 - 0x1010, '\0'));
  }
  {
    Segs t({{0x1000, 0x10, 0x8}, {0x2000, 4, 4}});
    std::string img = t.write();
    // Data of 8 bytes for a file size of 0x10 is reported, yet the next segment is still written.
    EXPECT_EQ(t.errs, std::vector<std::string>{"mach-o error: invalid file size"});
    EXPECT_EQ(img.size(), 0x2004u);
  }
  {
    // A segment inside the header cannot be placed; writing ends there.
    Segs t({{0x100, 0x10, 0x10}, {0x2000, 4, 4}});
    std::string img = t.write();
    EXPECT_EQ(t.errs, std::vector<std::string>{"mach-o error: invalid file offset"});
    // Only the header, __PAGEZERO, two section-less segment commands and the thread command are
    // written before the error.
    EXPECT_EQ(img.size(), 32u + 72 + 2 * 72 + 184);
  }
}

TEST(Macho, FailingOutputIsReportedOnce) {
  Segs t({{0x1000, 0x10, 0x10}, {0x2000, 4, 4}});
  // A stream with no buffer fails on every write; the failure is counted once, not per write.
  std::ostream bad(nullptr);
  loomer::machoWrite(bad, t.p);
  EXPECT_EQ(t.errs, std::vector<std::string>{"mach-o error: writing output failed"});
  EXPECT_EQ(t.p.NumError, 1);
}

}  // namespace
