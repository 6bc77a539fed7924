#include <algorithm>
#include <string_view>

#include "loomer/prog.h"

namespace loomer {

std::unordered_set<std::string> linkerDefined;

void initLinkerDefined() {
  static const char* const names[] = {
      "runtime.text",      "runtime.etext",      "runtime.rodata",  "runtime.erodata",
      "runtime.functab",   "runtime.efunctab",   "runtime.typelink", "runtime.etypelink",
      "runtime.noptrdata", "runtime.enoptrdata", "runtime.data",    "runtime.edata",
      "runtime.bss",       "runtime.ebss",       "runtime.noptrbss", "runtime.enoptrbss",
      "runtime.end",       "runtime.pclntab",    "runtime.gcdata",  "runtime.gcbss",
  };
  linkerDefined.insert(std::begin(names), std::end(names));
}

namespace {

constexpr std::string_view weakPrefix = "zu.weak.";

bool hasPrefix(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool isLiteral(std::string_view name) { return hasPrefix(name, "$f64.") || hasPrefix(name, "$f32."); }

// Parses hexadecimal digits (no sign, no prefix, any number of leading
// zeros) into a value below 2^bits.
bool parseHex(std::string_view s, int bits, uint64_t& v) {
  if (s.empty()) return false;
  const uint64_t max = bits == 32 ? 0xffffffffull : ~0ull;
  v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    if (v > (max >> 4)) return false;
    v = v << 4 | uint64_t(d);
  }
  return true;
}

// The missing identifiers that pass the test, in name and version order so
// that what is made from them comes out the same in every link.
template <class F>
std::vector<zuobj::SymID> missingWhere(const SymSet& missing, F keep) {
  std::vector<zuobj::SymID> ids;
  for (const zuobj::SymID& id : missing)
    if (keep(id.Name)) ids.push_back(id);
  std::sort(ids.begin(), ids.end(), [](const zuobj::SymID& a, const zuobj::SymID& b) {
    return a.Name != b.Name ? a.Name < b.Name : a.Version < b.Version;
  });
  return ids;
}

}  // namespace

bool Prog::isAuto(const zuobj::SymID& sym) const {
  return hasPrefix(sym.Name, weakPrefix) || isLiteral(sym.Name) || linkerDefined.count(std::string(sym.Name)) != 0;
}

void Prog::autoData() {
  for (const zuobj::SymID& id : missingWhere(Missing, isLiteral)) {
    int bits = id.Name.compare(2, 2, "32") == 0 ? 32 : 64;
    Missing.erase(id);
    uint64_t v;
    if (!parseHex(std::string_view(id.Name).substr(5), bits, v)) {
      errorf("unexpected floating point symbol %s", id);
      continue;
    }
    Sym* s = makeSym(id, zuobj::SRODATA, bits / 8);
    std::vector<uint8_t> b(size_t(bits / 8));
    if (bits == 32) byteorder.PutUint32(b.data(), uint32_t(v));
    else byteorder.PutUint64(b.data(), v);
    setBytes(s, std::move(b));
    addSym(s);
  }
}

// A weak reference never keeps its target alive: being missing, it stops the
// reachability walk, so the target is here only when reached another way.
void Prog::autoConst() {
  auto isWeak = [](std::string_view name) { return hasPrefix(name, weakPrefix); };
  for (const zuobj::SymID& id : missingWhere(Missing, isWeak)) {
    Missing.erase(id);
    auto it = Syms.find(zuobj::SymID{id.Name.substr(weakPrefix.size()), id.Version});
    defineConst(id.Name, it != Syms.end() ? it->second->Addr : 0);
  }
}

void Prog::defineConst(std::string_view name, Addr addr) {
  Sym* s = makeSym(zuobj::SymID{name, 0}, zuobj::SCONST, 0);
  s->Addr = addr;
  addSym(s);
}

}  // namespace loomer
