#include "loomer/layout.h"

#include <string>

#include "loomer/prog.h"

namespace loomer {

namespace {

constexpr Addr pageSize = 4096;

constexpr bool indexesMatch() {
  for (size_t i = 0; i < layout.size(); i++)
    if (layout[i].Index != int32_t(i)) return false;
  return true;
}
static_assert(indexesMatch());

// x aligned up to the power of two a, or false when that passes 2^64.
bool alignUp(Addr x, Addr a, Addr& out) {
  Addr r = x + (a - 1);
  if (r < x) return false;
  out = r & ~(a - 1);
  return true;
}

}  // namespace

// The layout tables are constant; nothing to build at start-up.
void initLayout() {}

void Prog::layout() {
  // Sections by kind, in symbol order.
  std::array<Section*, loomer::layout.size()> sects{};
  for (Sym* s : SymOrder) {
    zuobj::SymKind k = s->Obj->Kind;
    if (k < 0 || size_t(int32_t(k)) >= layoutByKind.size() || layoutByKind[size_t(int32_t(k))] == nullptr) {
      errorf("%s: unexpected symbol kind %v", s->id(), k);
      continue;
    }
    const layoutSection& row = *layoutByKind[size_t(int32_t(k))];
    Section*& sect = sects[size_t(row.Index)];
    if (sect == nullptr) {
      sect = newSection();
      sect->Name = std::string(row.Section);
      sect->Align = 1;
    }
    if (!sect->InFile && (s->Obj->Data.Size > 0 || !s->Bytes.empty())) sect->InFile = true;
    s->Section = sect;
    sect->Syms.push_back(s);
  }

  // Segments: runs of present sections that share a segment name. Darwin
  // keeps read-only data in the text segment.
  Segment* cur = nullptr;
  for (const auto& row : loomer::layout) {
    Section* sect = sects[size_t(row.Index)];
    if (sect == nullptr) continue;
    std::string_view name = row.Segment;
    if (ZUOS == "darwin" && name == "rodata") name = "text";
    if (cur == nullptr || cur->Name != name) {
      cur = newSegment();
      cur->Name = std::string(name);
      Segments.push_back(cur);
    }
    sect->Segment = cur;
    cur->Sections.push_back(sect);
  }

  // Header. Segment file offsets are page-aligned only when the unmapped
  // size is, and the header's segment commands rely on that.
  if (UnmappedSize == 0) UnmappedSize = pageSize;
  if (UnmappedSize % pageSize != 0) errorf("unmapped size %#x is not a multiple of %d", UnmappedSize, pageSize);
  Addr hv = 0, hf = 0;
  if (formatter != nullptr && formatter->headerSize != nullptr) {
    std::tie(hv, hf) = formatter->headerSize(*this);
  } else {
    errorf("internal error: no output format");
  }

  // Addresses. A wrap past 2^64 is reported and ends the walk, so no later
  // step sees sizes that cross the end of the address space.
  Addr start = UnmappedSize + hv;
  if (start < UnmappedSize) {
    errorf("unmapped size %#x and header size %#x overflow the address space", UnmappedSize, hv);
  } else {
    Addr a = start;
    bool ok = true;
    for (Segment* seg : Segments) {
      if (!alignUp(a, pageSize, a)) {
        errorf("%s segment at %#x overflows the address space", seg->Name, a);
        break;
      }
      seg->VirtAddr = a;
      seg->FileOffset = hf + (seg->VirtAddr - start);
      for (Section* sect : seg->Sections) {
        if (!alignUp(a, sect->Align, a)) {
          errorf("%s section at %#x overflows the address space", sect->Name, a);
          ok = false;
          break;
        }
        sect->VirtAddr = a;
        for (Sym* s : sect->Syms) {
          s->Addr = a;
          Addr next = a + Addr(int64_t(s->Obj->Size));
          // A negative size would make the section's size wrap too.
          if (s->Obj->Size < 0 || next < a) {
            errorf("%s: size %d at %#x overflows the address space", s->id(), s->Obj->Size, a);
            ok = false;
            break;
          }
          a = next;
        }
        if (!ok) break;
        sect->Size = a - sect->VirtAddr;
        if (sect->InFile) seg->FileSize = a - seg->VirtAddr;
      }
      if (!ok) break;
      seg->VirtSize = a - seg->VirtAddr;
    }
  }

  // Section bounds; absent sections give 0 and 0.
  Addr end = 0;
  for (const auto& row : loomer::layout) {
    Section* sect = sects[size_t(row.Index)];
    Addr lo = sect ? sect->VirtAddr : 0;
    end = sect ? sect->VirtAddr + sect->Size : 0;
    defineConst("runtime." + std::string(row.Section), lo);
    defineConst("runtime.e" + std::string(row.Section), end);
  }
  defineConst("runtime.end", end);
}

}  // namespace loomer
