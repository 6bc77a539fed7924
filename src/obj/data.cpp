// DATA directives: bytes and address relocations stored into symbol contents.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "base/io.h"
#include "obj/obj.h"

namespace obj {

void mangle(std::string_view file) { base::Fatalf("%s: mangled input file", file); }

void Symgrow(Link*, LSym* s, int64_t size) {
  // The size must fit in 32 bits: for example, 2^31 is rejected.
  if (size != int64_t(int32_t(size))) base::Fatalf("Symgrow size %d too long", size);
  // Contents never shrink; a smaller size leaves them as they are.
  if (int64_t(s->P.size()) >= size) return;
  // resize grows the storage geometrically; new bytes are zero.
  s->P.resize(size_t(size));
}

namespace {

// The IEEE single nearest to f; beyond the single range an infinity of its
// sign (C++ leaves that conversion undefined).
float toFloat32(double f) {
  // Infinities and NaNs take the plain conversion below.
  if (std::isfinite(f) && std::fabs(f) > FLT_MAX) {
    // Values below the rounding midpoint to 2^128 still round to FLT_MAX.
    const double mid = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    // mid lies halfway between FLT_MAX (2^128 − 2^104) and 2^128. From mid upward the value rounds
    // to infinity.
    float m = std::fabs(f) < mid ? FLT_MAX : INFINITY;
    return f < 0 ? -m : m;
  }
  return float(f);
}

}  // namespace

void savedata(Link* ctxt, LSym* s, Prog* p, std::string_view pn) {
  // The fields are read as 32-bit patterns, so an offset of 0xFFFFFFFF becomes −1 and the next
  // check rejects it.
  int32_t off = int32_t(uint32_t(p->From.Offset));
  int32_t siz = int32_t(uint32_t(p->From3Offset()));
  if (off < 0 || siz < 0 || off >= 1 << 30 || siz >= 100) mangle(pn);
  // With ordering enforced, data may not start before the symbol's current end.
  if (ctxt->Enforce_data_order != 0 && off < int64_t(s->P.size()))
    ctxt->Diag("data out of order (already have %d)\n%v", s->P.size(), p);
  // Grow the contents before taking b, because resize may move the storage.
  Symgrow(ctxt, s, int64_t(off) + siz);
  uint8_t* b = s->P.data() + off;
  const base::ByteOrder& order = ctxt->Arch->ByteOrder;

  switch (p->To.Type) {
    default:
      ctxt->Diag("bad data: %v", p);
      break;

    case TYPE_FLOAT: {
      const double* v = p->To.floatVal();
      // A missing float value is stored as 0.
      double f = v ? *v : 0;
      if (siz == 4) {
        float f32 = toFloat32(f);
        uint32_t bits;
        std::memcpy(&bits, &f32, 4);
        order.PutUint32(b, bits);
      } else if (siz == 8) {
        uint64_t bits;
        std::memcpy(&bits, &f, 8);
        order.PutUint64(b, bits);
      } else {
        ctxt->Diag("unexpected %d-byte floating point constant", siz);
      }
      break;
    }

    case TYPE_STRING: {
      const std::string* v = p->To.stringVal();
      // At most siz bytes are copied. Bytes past the string keep what was there, which is zero
      // when Symgrow has just added them.
      size_t n = v ? std::min(size_t(siz), v->size()) : 0;
      if (n > 0) std::memcpy(b, v->data(), n);
      break;
    }

    case TYPE_CONST:
    case TYPE_ADDR:
      // A symbol or an address becomes an address relocation at off, with the offset as addend.
      // The bytes there are left for the linker to fill.
      if (p->To.Sym || p->To.Type == TYPE_ADDR) {
        Reloc& r = s->AddReloc();
        r.Off = off;
        r.Siz = uint8_t(siz);
        r.Sym = p->To.Sym;
        r.Type = RELOC_ADDRESS;
        r.Add = p->To.Offset;
        break;
      }
      // A plain constant stores its low siz bytes in target byte order: 0x1234 with siz 2 on a
      // little-endian target gives 34 12.
      switch (siz) {
        case 1:
          b[0] = uint8_t(p->To.Offset);
          break;
        case 2:
          order.PutUint16(b, uint16_t(p->To.Offset));
          break;
        case 4:
          order.PutUint32(b, uint32_t(p->To.Offset));
          break;
        case 8:
          order.PutUint64(b, uint64_t(p->To.Offset));
          break;
        default:
          ctxt->Diag("unexpected %d-byte integer constant", siz);
      }
      break;
  }
}

}  // namespace obj
