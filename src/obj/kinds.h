// The vocabulary of the object format: symbol kinds and relocation types.
// The object writer, the reader and the linker all take them from here, so
// one list gives the numbers, the names and what each relocation means.
//
// Header only, on purpose: the reader and the linker include it without
// linking the object code core.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Symbol kinds: name and number. The numbers are written into object files;
// 0 and 18 are not kinds.
#define OBJ_SYM_KINDS(X)   \
  X(STEXT, 1)              \
  X(SELFRXSECT, 2)         \
  X(STYPE, 3)              \
  X(SSTRING, 4)            \
  X(SZUSTRING, 5)          \
  X(SZUFUNC, 6)            \
  X(SRODATA, 7)            \
  X(SFUNCTAB, 8)           \
  X(STYPELINK, 9)          \
  X(SSYMTAB, 10)           \
  X(SPCLNTAB, 11)          \
  X(SELFROSECT, 12)        \
  X(SMACHOPLT, 13)         \
  X(SELFSECT, 14)          \
  X(SMACHO, 15)            \
  X(SMACHOGOT, 16)         \
  X(SWINDOWS, 17)          \
  X(SNOPTRDATA, 19)        \
  X(SINITARR, 20)          \
  X(SDATA, 21)             \
  X(SBSS, 22)              \
  X(SNOPTRBSS, 23)         \
  X(STLSBSS, 24)           \
  X(SXREF, 25)             \
  X(SMACHOSYMSTR, 26)      \
  X(SMACHOSYMTAB, 27)      \
  X(SMACHOINDIRECTPLT, 28) \
  X(SMACHOINDIRECTGOT, 29) \
  X(SFILE, 30)             \
  X(SFILEPATH, 31)         \
  X(SCONST, 32)            \
  X(SDYNIMPORT, 33)        \
  X(SHOSTOBJ, 34)

// Relocation types: name, number, whether the value is measured from the
// address just after the field, whether the linker applies it, and the field
// widths in bytes it is applied at. Types the linker does not apply belong to
// targets it does not link (the PowerPC instruction forms).
#define OBJ_RELOC_TYPES(X)                    \
  X(RELOC_ADDRESS, 1, false, true, 4, 8)      \
  X(RELOC_ADDRESS_PAIR, 2, false, false, 8, 8) \
  X(RELOC_PCREL, 5, true, true, 4, 8)         \
  X(RELOC_ADDRESS_ALT, 8, false, true, 4, 8)  \
  X(RELOC_BRANCH26, 9, true, false, 4, 4)     \
  X(RELOC_PCREL_ALT, 11, true, true, 4, 8)

namespace obj {

enum : int16_t {
  Sxxx = 0,
#define X(name, num) name = num,
  OBJ_SYM_KINDS(X)
#undef X
};

// One past the largest kind number.
inline constexpr size_t NumSymKinds = [] {
  size_t n = 0;
#define X(name, num) n = size_t(num) + 1 > n ? size_t(num) + 1 : n;
  OBJ_SYM_KINDS(X)
#undef X
  return n;
}();

// Kind names by number; the numbers that are not kinds have the empty name.
inline constexpr std::array<std::string_view, NumSymKinds> SymKindNames = [] {
  std::array<std::string_view, NumSymKinds> a{};
#define X(name, num) a[num] = #name;
  OBJ_SYM_KINDS(X)
#undef X
  return a;
}();

enum : int32_t {
#define X(name, num, pcrel, linked, size1, size2) name = num,
  OBJ_RELOC_TYPES(X)
#undef X
};

struct RelocType {
  int32_t Type;
  std::string_view Name;
  bool PCRel;   // the value is relative to the address just after the field
  bool Linked;  // the linker applies it
  uint8_t Sizes[2];

  constexpr bool fits(int64_t size) const { return size == Sizes[0] || size == Sizes[1]; }
};

inline constexpr RelocType RelocTypes[] = {
#define X(name, num, pcrel, linked, size1, size2) {num, #name, pcrel, linked, {size1, size2}},
    OBJ_RELOC_TYPES(X)
#undef X
};

// The table row of a relocation type, or null for a number that is none.
constexpr const RelocType* relocType(int32_t type) {
  for (const RelocType& r : RelocTypes)
    if (r.Type == type) return &r;
  return nullptr;
}

static_assert(relocType(RELOC_BRANCH26)->PCRel && !relocType(RELOC_ADDRESS)->PCRel);

}  // namespace obj
