// What every parse must satisfy, whatever the input: an error from the known
// set, or a package whose spans lie inside the input and whose versions stay
// within the objects read. Shared by the mutation test and the fuzz target.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "zuobj/read.h"

namespace objtest {

// Parses the bytes and returns a description of the first broken rule, or "".
inline std::string checkParse(std::span<const uint8_t> in) {
  zuobj::MemReader r(in);
  auto [pkg, err] = zuobj::Parse(r, "a.b/c.d");
  if (err) {
    if (pkg) return "package returned with an error";
    const std::string& m = err.msg;
    if (m == zuobj::ErrUnexpectedEOF || m == zuobj::errCorruptObject || m == zuobj::errCorruptArchive ||
        m == zuobj::errNotObject || m.rfind("parsing archive member ", 0) == 0)
      return "";
    return "unexpected error: " + m;
  }
  if (!pkg) return "no package and no error";
  const int64_t size = int64_t(in.size());
  auto bad = [&](const zuobj::Data& d) { return d.Offset < 0 || d.Size < 0 || d.Offset > size - d.Size; };
  const int32_t maxVersion = pkg->MaxVersion;
  auto badVersion = [&](const zuobj::SymID& id) { return id.Version < 0 || id.Version > maxVersion; };
  for (const zuobj::Sym* s : pkg->Syms) {
    const std::string name(s->Name);
    if (bad(s->Data)) return "contents outside the input: " + name;
    if (badVersion(*s) || badVersion(s->Type)) return "version out of range: " + name;
    for (const auto& rel : s->Reloc)
      if (badVersion(rel.Sym)) return "relocation version out of range: " + name;
    if (bool(s->Func) != (s->Kind == zuobj::STEXT)) return "function record mismatch: " + name;
    if (!s->Func) continue;
    const zuobj::Func& f = *s->Func;
    if (bad(f.PCSP) || bad(f.PCFile) || bad(f.PCLine)) return "pc table outside the input: " + name;
    for (const auto& d : f.PCData)
      if (bad(d)) return "pcdata outside the input: " + name;
  }
  return "";
}

}  // namespace objtest
