/*
 * Sets up the process-wide target tables and runs one link through its steps, keeping every record
 * a Prog makes in its own stores so pointers to them stay valid. The free init fills the tables
 * once. Prog::init resolves the configuration against them, and link runs the steps in order,
 * stopping after any step that counted errors and turning std::bad_alloc into one reported error.
 * Target lists are either kept as moved vectors or copied into chunks that are added to but never
 * reallocated.
 */
#include "loomer/prog.h"

#include <algorithm>
#include <new>

#include "base/env.h"
#include "base/io.h"

#ifndef LOOMER_ZUROOT
#define LOOMER_ZUROOT "/usr/local/zu"
#endif

namespace loomer {

BuildContext defaultContext;
std::unordered_map<std::string, arch> arches;
std::unordered_map<std::string, std::string> zuosFormat;
std::unordered_map<std::string, const formatter*> formatters;

void readBuildContext() {
  defaultContext.ZUOS = base::envOr("ZUOS", "windows");
  defaultContext.ZUARCH = base::envOr("ZUARCH", "386");
}

void initLinkerDefined();  // auto.cpp

void init() {
  // A second call returns at once, so the tables are filled only the first time.
  static bool done = false;
  if (done) return;
  done = true;
  zuobj::init();
  readBuildContext();
  initLinkerDefined();
  initMacho();
  // Only one format and one architecture are entered here, so Prog::init reports any other Format
  // or ZUARCH.
  zuosFormat = {{"darwin", "darwin"}};
  formatters = {{"darwin", &machoFormat}};
  arches = {{"amd64", arch{base::LittleEndian, 8, 1}}};
  initLayout();
}

void Prog::verrorf(std::string_view format, base::ArgList args) {
  std::string msg = base::Vsprintf(format, args);
  if (Error) {
    Error(msg);
  } else {
    // Error gets messages without a trailing newline; only standard error needs one.
    msg += '\n';
    base::WriteStderr(msg);
  }
  NumError++;
}

void Prog::init() {
  // With ZUOS left empty and the environment unset, ZUOS becomes "windows", which zuosFormat
  // lacks, so the link stops at the first error.
  if (ZUOS.empty()) ZUOS = defaultContext.ZUOS;
  if (ZUARCH.empty()) ZUARCH = defaultContext.ZUARCH;
  if (Format.empty()) {
    auto f = zuosFormat.find(ZUOS);
    if (f != zuosFormat.end()) Format = f->second;
    if (Format.empty()) {
      errorf("no default file format for ZUOS %q", ZUOS);
      return;
    }
  }
  // ZUARCH amd64 and ZUOS darwin give "_rt0_amd64_darwin".
  if (StartSym.empty()) StartSym = base::Sprintf("_rt0_%s_%s", ZUARCH, ZUOS);
  auto f = formatters.find(Format);
  if (f == formatters.end()) {
    errorf("unknown output file format %q", Format);
    return;
  }
  formatter = f->second;
  startSym = zuobj::SymID{pool.str(StartSym), 0};
  auto a = arches.find(ZUARCH);
  if (a == arches.end()) {
    errorf("unknown target ZUARCH %q", ZUARCH);
    return;
  }
  // Copies byte order, pointer size and pc quantum into the embedded arch base.
  static_cast<arch&>(*this) = a->second;
  // ZUROOT is read now, not at start-up; with it unset and darwin/amd64 this gives
  // "/usr/local/zu/pkg/darwin_amd64".
  pkgdir = base::Sprintf("%s/pkg/%s_%s", base::envOr("ZUROOT", LOOMER_ZUROOT), ZUOS, ZUARCH);
}

void Prog::link(std::ostream& w, const std::string& mainFile) {
  if (linked) {
    errorf("link: the program is already linked");
    return;
  }
  // Set before any step runs, so even a link that failed early refuses a second call.
  linked = true;
  try {
    init();
    scan(mainFile);
    // Each check ends the link after a step that reported errors, so later steps never work from
    // its failed state.
    if (NumError > 0) return;
    dead();
    runtime();
    autoData();
    layout();
    autoConst();
    checkTable();
    if (NumError > 0) return;
    load();
    if (NumError > 0) return;
    debug();
    if (NumError > 0) return;
    write(w);
  } catch (const std::bad_alloc&) {
    // The step that ran out is abandoned where it stood, and with it the
    // link; an image cut short by it gets nothing more.
    outOfMemory();
  }
}

void Prog::outOfMemory() {
  // Nothing here allocates: the message is made, and the hook takes it by
  // reference.
  if (Error) {
    try {
      Error(outOfMemoryMsg);
    } catch (const std::bad_alloc&) {
      // The hook had no room to keep it.
    }
  } else {
    base::WriteStderr("loomer: out of memory\n");
  }
  NumError++;
}

Sym* Prog::newSym(zuobj::Sym* rec, loomer::Package* pkg) {
  Sym& s = *symStore.make<Sym>();
  s.Obj = rec;
  s.Package = pkg;
  return &s;
}

Sym* Prog::makeSym(const zuobj::SymID& id, zuobj::SymKind kind, int32_t size) {
  Sym& s = *symStore.make<Sym>();
  s.Obj = pool.make<zuobj::Sym>();
  s.Obj->Name = pool.str(id.Name);
  s.Obj->Version = id.Version;
  s.Obj->Kind = kind;
  s.Obj->Size = size;
  return &s;
}

void Prog::setRelocs(Sym* s, std::vector<zuobj::Reloc> rel) {
  // This limit is what keepTargets relies on to fit the target count in 32 bits.
  if (rel.size() > size_t(INT32_MAX)) {
    errorf("loomer: too many relocation targets");
    return;
  }
  // relocStore is a deque, so earlier stored vectors never move when this one is added.
  s->Obj->Reloc = relocStore.emplace_back(std::move(rel));
}

void Prog::setBytes(Sym* s, std::vector<uint8_t> b) { s->Bytes = bytesStore.emplace_back(std::move(b)); }

loomer::Package* Prog::newPackage(const std::string& path, const std::string& file) {
  loomer::Package& p = pkgStore.emplace_back();
  p.File = file;
  Packages[path] = &p;
  PackageOrder.push_back(&p);
  return &p;
}

loomer::Section* Prog::newSection() { return &sectStore.emplace_back(); }
loomer::Segment* Prog::newSegment() { return &segStore.emplace_back(); }

void Prog::addSym(Sym* s) { addSym(s, Syms.intern(s->id())); }

void Prog::addSym(Sym* s, SymTable::Entry& e) {
  // A symbol with no package joins the "" package, which is made the first time it is needed.
  if (s->Package == nullptr) {
    auto it = Packages.find("");
    s->Package = it != Packages.end() ? it->second : newPackage("", "");
  }
  s->Package->Syms.push_back(s);
  s->entry = &e;
  Syms.define(e, s);
  SymOrder.push_back(s);
}

std::span<SymTable::Entry* const> Prog::findTargets(Sym* s) {
  const zuobj::Sym& rec = *s->Obj;
  std::vector<SymTable::Entry*> t;
  t.reserve(rec.Reloc.size());
  for (const zuobj::Reloc& r : rec.Reloc) t.push_back(&Syms.intern(r.Sym));
  if (rec.Func)
    for (const zuobj::FuncData& fd : rec.Func->FuncData)
      if (!fd.Sym.Name.empty()) t.push_back(&Syms.intern(fd.Sym));
  // t is an lvalue, so this picks the span overload and copies the list into the chunks.
  setTargets(s, t);
  return targetsOf(s);
}

void Prog::checkTable() {
  if (Syms.takeOverflow()) errorf("SymTable: too many identifiers");
}

// A reader's record counts its relocations and its function data in 31 bits
// each, and setRelocs holds the linker's own to that, so the sum of the two
// fits the 32-bit count.
static void keepTargets(Sym* s, SymTable::Entry* const* p, size_t n) {
  // Set even for an empty list, so targetsOf does not search again for a symbol without targets.
  s->targetsFound = true;
  s->targets = p;
  s->ntargets = uint32_t(n);
}

void Prog::setTargets(Sym* s, std::vector<SymTable::Entry*>&& targets) {
  const std::vector<SymTable::Entry*>& kept = targetStore.emplace_back(std::move(targets));
  keepTargets(s, kept.data(), kept.size());
}

void Prog::setTargets(Sym* s, std::span<SymTable::Entry* const> targets) {
  size_t n = targets.size();
  if (n == 0) return keepTargets(s, nullptr, 0);
  // If the last chunk lacks room, its rest is abandoned: with 8190 of 8192 used, a list of 5 opens
  // a new 8192 chunk, and a list of 10000 gets a chunk of exactly 10000.
  if (n > targetCap - targetUsed) {
    targetCap = std::max<size_t>(n, 8192);
    targetUsed = 0;
    targetChunks.push_back(std::make_unique_for_overwrite<SymTable::Entry*[]>(targetCap));
  }
  SymTable::Entry** dst = targetChunks.back().get() + targetUsed;
  targetUsed += n;
  std::copy(targets.begin(), targets.end(), dst);
  keepTargets(s, dst, n);
}

}  // namespace loomer
