/*
 * Builds a model of a Mach-O executable header from the program's segments and writes the image.
 * init fills a machoHeader with the CPU from ZUARCH, a __PAGEZERO segment, one segment command per
 * program segment with its sections, and an LC_UNIXTHREAD command holding the entry point. encode
 * serialises it through machoWriter. machoHeaderSize stores the page-rounded size in HeaderSize,
 * which addSegment uses to stretch __TEXT over the header. machoWrite emits the header and then
 * each segment's image at its file offset.
 */
#include "loomer/macho.h"

#include <array>

namespace loomer {

namespace {

struct machoArchEntry {
  std::string_view name;
  machoArch arch;
};
constexpr std::array<machoArchEntry, 1> machoArchTable = {{
    {"amd64", {machoCPUAMD64, 3}},
}};

constexpr uint32_t MH_MAGIC = 0xfeedface;
constexpr uint32_t MH_MAGIC_64 = 0xfeedfacf;
constexpr uint32_t MH_NOUNDEFS = 1;
constexpr uint32_t MH_EXECUTE = 2;
constexpr uint32_t LC_SEGMENT = 1;
constexpr uint32_t LC_UNIXTHREAD = 5;
constexpr uint32_t LC_SEGMENT_64 = 0x19;
constexpr uint32_t S_ZEROFILL = 1;
constexpr uint32_t S_ATTR_SOME_INSTRUCTIONS = 0x400;
constexpr Addr pageSize = 4096;

// pageSize is a power of two, so masking rounds up: 0x1001 gives 0x2000, and 0x2000 stays as it
// is.
Addr roundPage(Addr v) { return (v + pageSize - 1) & ~(pageSize - 1); }

std::string upper(std::string_view s) {
  std::string r(s);
  for (auto& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return r;
}

}  // namespace

std::optional<machoArch> machoArches(std::string_view zuarch) {
  for (const auto& e : machoArchTable)
    if (e.name == zuarch) return e.arch;
  return std::nullopt;
}

// "text" with n 16 gives the four letters followed by twelve NULs.
std::string zeroPad(std::string_view s, size_t n) {
  std::string r(s.substr(0, n));
  r.resize(n, '\0');
  return r;
}

void machoWriter::u32(uint32_t v) {
  uint8_t b[4];
  order.PutUint32(b, v);
  dst.insert(dst.end(), b, b + 4);
}

void machoWriter::words(const std::vector<uint32_t>& v) {
  for (uint32_t w : v) u32(w);
}

void machoWriter::addr(Addr v) {
  if (is64) {
    uint8_t b[8];
    order.PutUint64(b, v);
    dst.insert(dst.end(), b, b + 8);
    return;
  }
  if (v >> 32 != 0) p->errorf("mach-o error: truncating address %#x to uint32", v);
  u32(uint32_t(v));
}

void machoWriter::name(std::string_view s) {
  std::string n = zeroPad(s, 16);
  dst.insert(dst.end(), n.begin(), n.end());
}

size_t machoWriter::begin(uint32_t cmd) {
  size_t start = dst.size();
  u32(cmd);
  u32(0);
  return start;
}

// cmdsize counts the whole command from its cmd word. A 64-bit segment command with no sections is
// 8 + 16 + 4×8 + 4×4 = 72 bytes, and each section adds 80.
void machoWriter::end(size_t start) { patch32(start + 4, uint32_t(dst.size() - start)); }

void machoWriter::patch32(size_t off, uint32_t v) { order.PutUint32(dst.data() + off, v); }

void machoSegment::writeTo(machoWriter& w) const {
  size_t start = w.begin(w.is64 ? LC_SEGMENT_64 : LC_SEGMENT);
  w.name(Name);
  w.addr(VirtAddr);
  w.addr(VirtSize);
  w.addr(FileOffset);
  w.addr(FileSize);
  w.u32(Prot1);
  w.u32(Prot2);
  w.u32(uint32_t(Sections.size()));
  w.u32(Flags);
  for (const auto& s : Sections) {
    w.name(s.Name);
    w.name(s.Segment);
    w.addr(s.Addr);
    w.addr(s.Size);
    w.u32(s.Offset);
    w.u32(s.Align);
    w.u32(s.Reloc);
    w.u32(s.Nreloc);
    w.u32(s.Flags);
    w.u32(s.Res1);
    w.u32(s.Res2);
    if (w.is64) w.u32(0);
  }
  w.end(start);
}

void machoLoad::writeTo(machoWriter& w) const {
  size_t start = w.begin(Type);
  w.words(Data);
  w.end(start);
}

// ncmds counts segment and other load commands. sizeofcmds starts as a placeholder and is patched
// once the commands are written; it covers the commands but not the header, which gains a reserved
// word in the 64-bit format.
std::vector<uint8_t> machoHeader::encode() const {
  machoWriter w;
  w.p = p;
  w.is64 = (arch.CPU & machoCPU64) != 0;
  w.order = p->byteorder;

  w.u32(w.is64 ? MH_MAGIC_64 : MH_MAGIC);
  w.u32(arch.CPU);
  w.u32(arch.SubCPU);
  w.u32(FileType);
  w.u32(uint32_t(Segments.size() + Loads.size()));
  size_t sizeofcmds = w.dst.size();
  w.u32(0);
  w.u32(MH_NOUNDEFS);
  if (w.is64) w.u32(0);

  size_t cmds = w.dst.size();
  for (const auto& seg : Segments) seg.writeTo(w);
  for (const auto& l : Loads) l.writeTo(w);
  w.patch32(sizeofcmds, uint32_t(w.dst.size() - cmds));
  return std::move(w.dst);
}

size_t machoHeader::size() const { return encode().size(); }

// Starts from an empty model; an unknown ZUARCH is reported and leaves no commands at all.
void machoHeader::init(Prog* prog) {
  p = prog;
  Segments.clear();
  Loads.clear();
  auto a = machoArches(prog->ZUARCH);
  if (!a) {
    prog->errorf("mach-o: unknown target ZUARCH %q", prog->ZUARCH);
    return;
  }
  arch = *a;
  FileType = MH_EXECUTE;
  addSegment(prog, "__PAGEZERO", nullptr).VirtSize = prog->UnmappedSize;
  for (const auto& seg : prog->Segments) addSegment(prog, "__" + upper(seg->Name), seg);

  machoLoad thread{LC_UNIXTHREAD, {}};
  if (arch.CPU == machoCPUAMD64) {
    // x86_THREAD_STATE64: flavor, count, then 42 state words; rip is state
    // words 32 and 33.
    thread.Data.assign(44, 0);
    thread.Data[0] = 4;
    thread.Data[1] = 42;
    thread.Data[34] = uint32_t(prog->Entry);
    thread.Data[35] = uint32_t(prog->Entry >> 32);
  } else {
    prog->errorf("mach-o: unknown cpu %#x for ZUARCH %q", arch.CPU, prog->ZUARCH);
  }
  Loads.push_back(std::move(thread));
}

// File offsets are rounded up to a page. __TEXT is moved back over the header: with HeaderSize
// 0x1000, a text segment at 0x401000, file offset 0x1000 and 0x5000 bytes becomes 0x400000, offset
// 0 and 0x6000 bytes. Its maximum protection is rwx and its initial one r-x; other segments get
// rw.
machoSegment& machoHeader::addSegment(Prog* prog, std::string name, const Segment* seg) {
  machoSegment& m = Segments.emplace_back();
  m.Name = std::move(name);
  if (!seg) return m;
  m.VirtAddr = seg->VirtAddr;
  m.VirtSize = seg->VirtSize;
  m.FileSize = seg->FileSize;
  m.FileOffset = roundPage(seg->FileOffset);
  if (m.Name == "__TEXT") {
    // The text segment maps the header in front of it.
    m.Prot1 = 7;
    m.Prot2 = 5;
    m.VirtAddr -= prog->HeaderSize;
    m.FileOffset -= prog->HeaderSize;
    m.VirtSize += prog->HeaderSize;
    m.FileSize += prog->HeaderSize;
  } else {
    m.Prot1 = 3;
    m.Prot2 = 3;
  }
  for (const auto& sect : seg->Sections) addSection(m, *seg, *sect);
  return m;
}

void machoHeader::addSection(machoSegment& mseg, const Segment& seg, const Section& sect) {
  machoSection& s = mseg.Sections.emplace_back();
  s.Name = "__" + sect.Name;
  s.Segment = mseg.Name;
  s.Addr = sect.VirtAddr;
  s.Size = sect.Size;
  while (s.Align < 64 && (Addr(1) << s.Align) < sect.Align) s.Align++;
  Addr off = sect.VirtAddr - seg.VirtAddr;
  // A section that starts within the segment's file bytes gets their file offset. One that starts
  // at or past them has no file bytes and is zero-filled with offset 0.
  if (off < seg.FileSize) {
    if (sect.Size > seg.FileSize - off) p->errorf("mach-o error: section crosses file boundary");
    s.Offset = uint32_t(seg.FileOffset) + uint32_t(off);
  } else {
    s.Flags |= S_ZEROFILL;
  }
  if (sect.Name == "text") s.Flags |= S_ATTR_SOME_INSTRUCTIONS;
}

// init reads HeaderSize before it is stored here, but the measured size does not depend on it. A
// 1500-byte header rounds to 4096.
std::pair<Addr, Addr> machoHeaderSize(Prog& p) {
  machoHeader h;
  h.init(&p);
  Addr n = roundPage(h.size());
  p.HeaderSize = n;
  return {n, n};
}

namespace {

// Writes to the output; the first failure is reported and ends the image.
struct imageWriter {
  std::ostream& w;
  Prog& p;
  bool failed = false;

  void bytes(const uint8_t* b, size_t n) {
    if (failed || n == 0) return;
    w.write(reinterpret_cast<const char*>(b), std::streamsize(n));
    if (!w) {
      p.errorf("mach-o error: writing output failed");
      failed = true;
    }
  }
  void zeros(Addr n) {
    static const uint8_t zero[4096] = {};
    while (n > 0 && !failed) {
      size_t k = n < sizeof zero ? size_t(n) : sizeof zero;
      bytes(zero, k);
      n -= k;
    }
  }
};

}  // namespace

// The header is written at its encoded size; the page padding after it comes from the zeros
// written up to the first segment's offset, for example 2596 after 1500 bytes before offset 4096.
// Segments must rise in file offset. A size mismatch is reported, but the data is still written.
void machoWrite(std::ostream& w, Prog& p) {
  machoHeader h;
  h.init(&p);
  std::vector<uint8_t> hdr = h.encode();
  imageWriter out{w, p};
  out.bytes(hdr.data(), hdr.size());
  Addr off = hdr.size();
  for (const Segment* seg : p.Segments) {
    if (seg->FileOffset < off) {
      // Writing on would put the segment where the header says it is not.
      p.errorf("mach-o error: invalid file offset");
      return;
    }
    out.zeros(seg->FileOffset - off);
    if (seg->FileSize != seg->Data.size()) p.errorf("mach-o error: invalid file size");
    out.bytes(seg->Data.data(), seg->Data.size());
    off = seg->FileOffset + seg->Data.size();
  }
  if (!out.failed) {
    w.flush();
    if (!w) p.errorf("mach-o error: writing output failed");
  }
}

const formatter machoFormat{machoHeaderSize, machoWrite};

// The Mach-O tables are constant; nothing to build at start-up.
void initMacho() {}

}  // namespace loomer
