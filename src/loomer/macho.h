// Mach-O header model, its encoder, and the darwin output format.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/endian.h"
#include "loomer/prog.h"

namespace loomer {

// A CPU type and subtype. Bit 0x1000000 of CPU selects the 64-bit format.
struct machoArch {
  uint32_t CPU = 0;
  uint32_t SubCPU = 0;
};

inline constexpr uint32_t machoCPU64 = 0x1000000;
inline constexpr uint32_t machoCPUAMD64 = machoCPU64 | 7;

// The target architectures the darwin format knows, by ZUARCH.
std::optional<machoArch> machoArches(std::string_view zuarch);

struct machoWriter;

struct machoSection {
  std::string Name;
  std::string Segment;  // name of the holding segment command
  loomer::Addr Addr = 0;
  loomer::Addr Size = 0;
  uint32_t Offset = 0;
  uint32_t Align = 0;  // log2
  uint32_t Reloc = 0;
  uint32_t Nreloc = 0;
  uint32_t Flags = 0;
  uint32_t Res1 = 0;
  uint32_t Res2 = 0;
};

struct machoSegment {
  std::string Name;
  loomer::Addr VirtAddr = 0;
  loomer::Addr VirtSize = 0;
  loomer::Addr FileOffset = 0;
  loomer::Addr FileSize = 0;
  uint32_t Prot1 = 0;  // maxprot
  uint32_t Prot2 = 0;  // initprot
  uint32_t Flags = 0;
  std::vector<machoSection> Sections;

  // The segment command with its section records.
  void writeTo(machoWriter& w) const;
};

// A load command other than a segment command.
struct machoLoad {
  uint32_t Type = 0;
  std::vector<uint32_t> Data;

  void writeTo(machoWriter& w) const;
};

// Appends the fields of one header in the program's byte order. The set of
// field kinds is closed (32-bit words, addresses, names), so every value the
// model holds has an encoding.
struct machoWriter {
  std::vector<uint8_t> dst;
  base::ByteOrder order = base::LittleEndian;
  bool is64 = false;
  Prog* p = nullptr;

  void u32(uint32_t v);
  void words(const std::vector<uint32_t>& v);
  // 8 bytes in the 64-bit format; the low 4 bytes in the 32-bit format,
  // reported when the high half is lost.
  void addr(Addr v);
  // A name padded or cut to 16 bytes.
  void name(std::string_view s);
  // A load command is written whole and its cmdsize filled in after:
  // begin writes cmd and a place for cmdsize and returns where the command
  // starts, for end.
  size_t begin(uint32_t cmd);
  void end(size_t start);
  // v over the 4 bytes at off, already written.
  void patch32(size_t off, uint32_t v);
};

// s cut or NUL-padded to n bytes.
std::string zeroPad(std::string_view s, size_t n);

struct machoHeader {
  machoArch arch;
  uint32_t FileType = 0;
  std::vector<machoLoad> Loads;
  std::vector<machoSegment> Segments;
  Prog* p = nullptr;

  // The header and its load commands.
  std::vector<uint8_t> encode() const;
  // Length of encode(); it depends only on the number of commands, section
  // records and data words, never on their values.
  size_t size() const;

  void init(Prog* prog);
  machoSegment& addSegment(Prog* prog, std::string name, const Segment* seg);
  void addSection(machoSegment& mseg, const Segment& seg, const Section& sect);
};

// The darwin output format (machoFormat): the header's size, rounded up to a
// page and stored in HeaderSize, for both memory and file; and the image.
std::pair<Addr, Addr> machoHeaderSize(Prog& p);
void machoWrite(std::ostream& w, Prog& p);

}  // namespace loomer
