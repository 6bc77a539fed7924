// The linker's program model and its programmatic interface.
//
// A caller fills the configuration fields of a fresh Prog, calls link with an
// output stream and the main object file, and reads NumError afterwards:
//
//   loomer::init();                 // once per process
//   loomer::Prog p;
//   p.ZUOS = "darwin"; p.ZUARCH = "amd64";
//   p.link(out, "main.o");
//   if (p.NumError > 0) ...
//
// A Prog serves one link. Every record it makes (packages, symbols, sections,
// segments) lives in stable storage owned by the Prog, so the pointers held by
// its tables stay valid for the life of the Prog.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// Installed with the library: its headers reach each other relative to this
// file, so that a user's own headers of the same names cannot stand in for them.
#include "../base/endian.h"
#include "../base/fmt.h"
#include "../base/pool.h"
#include "../zuobj/read.h"
#include "symtab.h"

namespace loomer {

// Every virtual address, memory size, file offset and file size of the output.
using Addr = uint64_t;

struct Prog;
struct Package;
struct Section;
struct Segment;

using SymSet = std::unordered_set<zuobj::SymID>;

// A symbol taking part in the link.
struct Sym {
  // The reader's record, reached as the symbol's own: identifier, Kind, DupOK,
  // Size, Type, Data, Reloc, Func. Scanning changes it in place.
  zuobj::Sym* Obj = nullptr;
  loomer::Package* Package = nullptr;
  // The output section layout placed it in; null when not placed (a constant).
  loomer::Section* Section = nullptr;
  // Virtual address; for a linker-defined constant, its value.
  loomer::Addr Addr = 0;
  // Contents made by the linker, kept by the Prog (Prog::setBytes); empty
  // for contents that come from a file.
  std::span<uint8_t> Bytes;
  // The symbol table's entry for the identifier, once added.
  SymTable::Entry* entry = nullptr;
  // The entries of the relocation targets, in relocation order, then those
  // of the named function-data symbols (Prog::targetsOf): ntargets of them
  // at targets. Found when first needed, or by the step that makes the
  // symbol, and kept: the relocations must be final by then.
  SymTable::Entry* const* targets = nullptr;
  uint32_t ntargets = 0;
  bool targetsFound = false;

  const zuobj::SymID& id() const { return *Obj; }
  std::string String() const { return Obj->String(); }
};

// What tells one state of a file from another without reading it.
struct FileID {
  uint64_t dev = 0;
  uint64_t ino = 0;
  int64_t size = 0;
  int64_t mtime = 0;  // seconds
  int64_t mtimeNsec = 0;
  bool operator==(const FileID&) const = default;
};

// A package taking part in the link.
struct Package {
  // The reader's package record (ImportPath, Imports, MaxVersion); null for the
  // package of linker-made symbols and for a file that failed to open or parse.
  std::unique_ptr<zuobj::Package> Obj;
  // Path the package was read from; empty for the linker-made symbols.
  std::string File;
  // The file as scanning found it; none when scanning did not read it. Its
  // contents are read again later by name, and must come from the same file.
  std::optional<FileID> Scanned;
  // The package's symbols in order of addition (the reader record's list is
  // not used by the linker's steps).
  std::vector<Sym*> Syms;
};

// An output section.
struct Section {
  std::string Name;
  Addr VirtAddr = 0;
  Addr Size = 0;
  Addr Align = 0;
  bool InFile = false;
  std::vector<Sym*> Syms;  // address order
  loomer::Segment* Segment = nullptr;
};

// An output segment.
struct Segment {
  std::string Name;
  Addr VirtAddr = 0;
  Addr VirtSize = 0;
  Addr FileOffset = 0;
  Addr FileSize = 0;
  std::vector<Section*> Sections;  // address order
  std::vector<uint8_t> Data;       // the file image, FileSize bytes
};

// A target architecture.
struct arch {
  base::ByteOrder byteorder{};
  int32_t ptrsize = 0;
  int32_t pcquantum = 0;
};

// An output file format. The slots are plain functions: the only format has
// no state.
struct formatter {
  // The room the file header takes: (virtual size, file size).
  std::pair<Addr, Addr> (*headerSize)(Prog& p) = nullptr;
  // Writes the complete image.
  void (*write)(std::ostream& w, Prog& p) = nullptr;
};

// The Mach-O format, registered under "darwin".
extern const formatter machoFormat;

// The program object of one link. The architecture is embedded, so its fields
// read as the program's own (byteorder, ptrsize, pcquantum).
struct Prog : arch {
  // Configuration, set by the caller or else by init.
  std::string ZUOS;
  std::string ZUARCH;
  std::string Format;
  // Receives every error message (no trailing newline); when empty, messages
  // go to standard error.
  std::function<void(const std::string&)> Error;
  int32_t NumError = 0;
  std::string StartSym;

  const loomer::formatter* formatter = nullptr;
  zuobj::SymID startSym;
  // Where imports are read: import path P is the archive pkgdir/P.a; the
  // package "runtime" is read too when the main file and its imports leave
  // symbols undefined (unless omitRuntime). init sets it to
  // $ZUROOT/pkg/<ZUOS>_<ZUARCH>; with ZUROOT unset or empty, the root is the
  // one fixed when the library was built (CMake cache variable LOOMER_ZUROOT,
  // by default /usr/local/zu).
  std::string pkgdir;
  bool omitRuntime = false;
  bool linked = false;

  // Import path -> package; "" holds the symbols the linker makes.
  std::unordered_map<std::string, loomer::Package*> Packages;
  // The packages in order of entry: the stable order for walks over Packages.
  std::vector<loomer::Package*> PackageOrder;
  // The defined symbols, one per identifier.
  SymTable Syms;
  // Referenced and not defined.
  SymSet Missing;
  // Removed as unreachable.
  SymSet Dead;
  // Every symbol in order of addition: the order of the output.
  std::vector<Sym*> SymOrder;
  int32_t MaxVersion = 0;

  Addr UnmappedSize = 0;
  Addr HeaderSize = 0;
  Addr Entry = 0;
  std::vector<loomer::Segment*> Segments;  // address order

  Prog() = default;
  Prog(const Prog&) = delete;
  Prog& operator=(const Prog&) = delete;

  // The pipeline; a second call is refused, as its image would follow the
  // first in the stream. Its failures are reported (see Error) and counted
  // in NumError, not thrown. Running out of memory anywhere in it ends the
  // link as one error, "loomer: out of memory": that message is made in
  // advance, so it reaches Error (or standard error) even when nothing more
  // can be allocated. What the caller's own code throws:
  //  - w's stream buffer, with badbit not in w.exceptions() (the default):
  //    the stream catches it itself and sets badbit, and the link reports
  //    "mach-o error: writing output failed", whatever was thrown;
  //  - w's stream buffer, with badbit in w.exceptions(): its exception
  //    passes through link as it came, and a write that fails without one
  //    throws std::ios_base::failure, which passes through too; neither is
  //    reported or counted;
  //  - Error: its exception passes through link as it came;
  // except that a std::bad_alloc that reaches link counts as running out of
  // memory, as above.
  void link(std::ostream& w, const std::string& mainFile);

  // The steps, in the order link calls them.
  //
  // init fills in the configuration left empty (ZUOS and ZUARCH from the
  // build context, read from the environment at start-up; Format; StartSym)
  // and sets pkgdir, reading ZUROOT from the environment as it is then.
  void init();
  void scan(const std::string& mainFile);
  void dead();
  void runtime();
  void autoData();
  void layout();
  void autoConst();
  void load();
  void debug();
  void write(std::ostream& w);

  // Builds runtime.pclntab (called by runtime).
  void pclntab();

  // Loading: one package's symbols into the segment images, and one
  // symbol's relocations applied to its window of an image.
  void loadPackage(loomer::Package& pkg);
  void relocateSym(Sym* s, std::span<uint8_t> w);

  // Inserts a newly made symbol into its package's list (the linker-made
  // package when s->Package is null), the symbol table and the symbol order.
  void addSym(Sym* s);
  // Makes rel the relocations of s, and b its contents, kept as long as the
  // Prog.
  void setRelocs(Sym* s, std::vector<zuobj::Reloc> rel);
  void setBytes(Sym* s, std::vector<uint8_t> b);

  // Reports one error through Error or standard error and counts it.
  template <class... T>
  void errorf(std::string_view format, const T&... args) {
    const base::Arg a[sizeof...(T) + 1] = {base::Arg(args)...};
    verrorf(format, base::ArgList(a, sizeof...(T)));
  }
  void verrorf(std::string_view format, base::ArgList args);

  // Scanning.
  void initScan();
  void scanFile(const std::string& pkgpath, const std::string& file);
  void scanImport(const std::string& pkgpath);

  // Dead-code removal: marks sym and everything it reaches.
  void walkDead(const zuobj::SymID& sym, SymSet& reachable);

  // The entries of s's relocation targets and function-data symbols
  // (Sym::targets), found now if they have not been yet.
  std::span<SymTable::Entry* const> targetsOf(Sym* s) {
    return s->targetsFound ? std::span(s->targets, s->ntargets) : findTargets(s);
  }
  // Sets s's targets, found by the caller: a copy of the list, or the list
  // itself (a long one, kept as it is).
  void setTargets(Sym* s, std::span<SymTable::Entry* const> targets);
  void setTargets(Sym* s, std::vector<SymTable::Entry*>&& targets);
  // The table entry of s's identifier (Sym::entry, once s is added).
  SymTable::Entry& entryOf(Sym* s) { return s->entry != nullptr ? *s->entry : Syms.intern(s->id()); }

  // Linker-made names.
  bool isAuto(const zuobj::SymID& sym) const;
  void defineConst(std::string_view name, Addr addr);

  // Record makers. The records live as long as the Prog and never move.
  // newSym wraps a reader record (not yet inserted); makeSym makes a symbol
  // with a fresh record of its own (and a copy of the name), no package, no
  // section, address 0.
  Sym* newSym(zuobj::Sym* rec, loomer::Package* pkg);
  Sym* makeSym(const zuobj::SymID& id, zuobj::SymKind kind, int32_t size);
  // Enters a new package under path (replacing nothing: callers check first).
  loomer::Package* newPackage(const std::string& path, const std::string& file);
  loomer::Section* newSection();
  loomer::Segment* newSegment();

 private:
  // Reports that the link ran out of memory, with or without memory to
  // make the message.
  void outOfMemory();
  // Its message, made before it is needed: Error takes a std::string, and
  // making one takes memory.
  const std::string outOfMemoryMsg = "loomer: out of memory";
  std::span<SymTable::Entry* const> findTargets(Sym* s);
  // addSym with the table entry of the symbol's identifier in hand.
  void addSym(Sym* s, SymTable::Entry& e);
  // Reads one package file into the tables (the work of scanFile).
  void readPackage(const std::string& pkgpath, const std::string& file);
  // Brings Missing up to date with the table's referenced entries.
  void updateMissing();
  // Takes the symbols in replaced out of the symbol order and package lists.
  void removeReplaced();
  // Reports a symbol table that ran out of entries.
  void checkTable();
  // Calls mark on from and on every entry reached from it through defined
  // symbols; mark tells whether the entry is new to the walk, and only new
  // ones are followed.
  template <class Mark>
  void walk(SymTable::Entry& from, Mark mark);

  struct scanUndo;
  // Symbols replaced by a later definition while files are read; they leave
  // the lists when the outermost file is done.
  std::unordered_set<Sym*> replaced;
  // Depth of scanFile calls under way.
  int scanning = 0;
  // The symbols' target lists, packed into chunks that never move.
  std::vector<std::unique_ptr<SymTable::Entry*[]>> targetChunks;
  size_t targetCap = 0;   // places in the last chunk
  size_t targetUsed = 0;  // of which in use
  base::Pool symStore;
  // The records of the symbols the linker makes, and their names.
  base::Pool pool;
  std::deque<std::vector<zuobj::Reloc>> relocStore;
  std::deque<std::vector<uint8_t>> bytesStore;
  std::deque<std::vector<SymTable::Entry*>> targetStore;
  std::deque<loomer::Package> pkgStore;
  std::deque<loomer::Section> sectStore;
  std::deque<loomer::Segment> segStore;
};

// Keeps the symbols whose identifier is in reachable, in their former order,
// filtering syms in place.
void removeDead(std::vector<Sym*>& syms, const SymSet& reachable);

// The standard build context: ZUOS and ZUARCH as the environment had them at
// start-up ("windows" and "386" when unset or empty).
struct BuildContext {
  std::string ZUOS;
  std::string ZUARCH;
};
extern BuildContext defaultContext;
// Reads the build context from the environment. Start-up calls it once; a test
// that changes the environment calls it again.
void readBuildContext();

// Target tables, filled by init and read-only afterwards.
extern std::unordered_map<std::string, arch> arches;
extern std::unordered_map<std::string, std::string> zuosFormat;
extern std::unordered_map<std::string, const formatter*> formatters;
// Names the linker defines itself.
extern std::unordered_set<std::string> linkerDefined;

// Start-up, in order: the object code core, the reader, the build context and
// the linker's tables (linkerDefined, machoArches, zuosFormat, formatters,
// arches, layoutByKind). Idempotent.
void init();
// The start-up of the Mach-O format's and of layout's own tables; init calls
// them in their places.
void initMacho();
void initLayout();

namespace detail {
// Starts a thread running fn, as the std::thread constructor does. Tests
// replace it to make thread creation fail.
extern std::thread (*startThread)(std::function<void()> fn);
}  // namespace detail

}  // namespace loomer
