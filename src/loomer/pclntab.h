// The pc-line table and the tools it is built with: a symbol buffer, the
// pc-value table iterator and the unsigned varints of those tables.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/endian.h"
#include "loomer/prog.h"
#include "zuobj/read.h"

namespace loomer {

// Reads one varint from the front of b into v and drops it from b. The value
// is the encoded number modulo 2^32; any length and non-minimal forms are
// accepted. False when b ends inside the number (v and b are then unusable).
bool decodeVarint(std::span<const uint8_t>& b, uint32_t& v);
// Appends the minimal varint of v (1 to 5 bytes).
void appendVarint(std::vector<uint8_t>& b, uint32_t v);

// Contents of a symbol the linker makes: stores in the target byte order and
// address relocations against other symbols. Stores never grow the buffer;
// one outside the contents is a programming error and stops the program.
class SymBuffer {
 public:
  void Init(const Prog& p);
  std::vector<uint8_t>& Bytes() { return data_; }
  std::vector<zuobj::Reloc>& Reloc() { return reloc_; }
  void SetSize(int32_t n);
  int32_t Size() const { return int32_t(data_.size()); }

  int32_t Uint8(int32_t off, uint8_t v);
  int32_t Uint16(int32_t off, uint16_t v);
  int32_t Uint32(int32_t off, uint32_t v);
  int32_t Uint64(int32_t off, uint64_t v);
  // The low size bytes of v; size is 1, 2, 4 or 8.
  int32_t Uint(int32_t off, uint64_t v, int32_t size);
  // A pointer-sized address field: a relocation to sym + symoff; the bytes
  // are left for loading to fill in.
  int32_t Addr(int32_t off, const zuobj::SymID& sym, int64_t symoff);

 private:
  uint8_t* at(int32_t off, int32_t width);

  std::vector<uint8_t> data_;
  std::vector<zuobj::Reloc> reloc_;
  base::ByteOrder order_ = base::LittleEndian;
  int32_t ptrsize_ = 8;
};

// Walks a pc-value table: Value over [PC, NextPC) per entry, values starting
// at -1. The table's bytes belong to the caller and must stay unchanged.
struct PCIter {
  uint32_t PC = 0;
  uint32_t NextPC = 0;
  int32_t Value = -1;
  bool Done = false;
  bool Corrupt = false;  // the bytes ended inside a pair

  void Init(const Prog& p, std::span<const uint8_t> table);
  void Next();

 private:
  std::span<const uint8_t> p_;
  bool start_ = true;
  uint32_t pcquantum_ = 1;
};

}  // namespace loomer
