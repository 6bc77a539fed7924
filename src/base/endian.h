// Explicit byte-order packing; every byte that reaches a file goes through here.
#pragma once

#include <cstdint>

namespace base {

// Each put writes exactly its width in bytes starting at b, so the caller must supply that many
// writable bytes; the uint8_t casts keep only the low 8 bits of each shifted value.
inline void put16be(uint8_t* b, uint16_t v) { b[0] = uint8_t(v >> 8); b[1] = uint8_t(v); }
inline void put16le(uint8_t* b, uint16_t v) { b[0] = uint8_t(v); b[1] = uint8_t(v >> 8); }
inline void put32be(uint8_t* b, uint32_t v) {
  b[0] = uint8_t(v >> 24); b[1] = uint8_t(v >> 16); b[2] = uint8_t(v >> 8); b[3] = uint8_t(v);
}
inline void put32le(uint8_t* b, uint32_t v) {
  b[0] = uint8_t(v); b[1] = uint8_t(v >> 8); b[2] = uint8_t(v >> 16); b[3] = uint8_t(v >> 24);
}
// The 64-bit forms split the value into two 32-bit halves; big-endian writes the high half first,
// so 0x0102030405060708 becomes bytes 01 02 03 04 05 06 07 08.
inline void put64be(uint8_t* b, uint64_t v) { put32be(b, uint32_t(v >> 32)); put32be(b + 4, uint32_t(v)); }
inline void put64le(uint8_t* b, uint64_t v) { put32le(b, uint32_t(v)); put32le(b + 4, uint32_t(v >> 32)); }

// b[0] is promoted to int before the shift, so the 16-bit reads cast the combined value back to
// uint16_t.
inline uint16_t get16be(const uint8_t* b) { return uint16_t(b[0] << 8 | b[1]); }
inline uint16_t get16le(const uint8_t* b) { return uint16_t(b[1] << 8 | b[0]); }
// Each byte is widened to uint32_t before shifting, because an int-promoted byte shifted left by
// 24 could reach the sign bit.
inline uint32_t get32be(const uint8_t* b) {
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}
inline uint32_t get32le(const uint8_t* b) {
  return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}
inline uint64_t get64be(const uint8_t* b) { return uint64_t(get32be(b)) << 32 | get32be(b + 4); }
// The little-endian read takes the high half from b+4, the mirror of put64le.
inline uint64_t get64le(const uint8_t* b) { return uint64_t(get32le(b + 4)) << 32 | get32le(b); }

// A byte order chosen at run time (an architecture descriptor's).
struct ByteOrder {
  // true selects big-endian; every method tests it on each call, so one value serves both reads
  // and writes.
  bool big;
  void PutUint16(uint8_t* b, uint16_t v) const { big ? put16be(b, v) : put16le(b, v); }
  void PutUint32(uint8_t* b, uint32_t v) const { big ? put32be(b, v) : put32le(b, v); }
  void PutUint64(uint8_t* b, uint64_t v) const { big ? put64be(b, v) : put64le(b, v); }
  uint16_t Uint16(const uint8_t* b) const { return big ? get16be(b) : get16le(b); }
  uint32_t Uint32(const uint8_t* b) const { return big ? get32be(b) : get32le(b); }
  uint64_t Uint64(const uint8_t* b) const { return big ? get64be(b) : get64le(b); }
};
inline constexpr ByteOrder BigEndian{true};
inline constexpr ByteOrder LittleEndian{false};

}  // namespace base
