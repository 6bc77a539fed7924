#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "base/wrap.h"
#include "loomer/load.h"
#include "loomer/prog.h"

namespace loomer {

namespace {

// The package directory is the only place imports are read from, so an
// import path (which comes from an object file) must name a file inside it.
bool validImportPath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    std::string_view elem = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (elem.empty() || elem == "." || elem == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::string dataText(const zuobj::Data& d) { return base::Sprintf("{%d %d}", d.Offset, d.Size); }

void renumber(zuobj::SymID& id, int32_t base) {
  if (id.Version != 0) id.Version = base::wrap_add(id.Version, base);
}

// What becomes of a definition of an identifier that is already defined.
enum class Dup {
  keepOld,    // the new one is dropped
  widenOld,   // the new one is dropped, the old takes the larger size
  replace,    // the new one takes the old one's place
  conflict,   // the new one is dropped, and the pair is an error
};

// Contents win over none. Two without contents are one symbol as large as
// the larger; of two with contents the first stays, and unless either may
// be duplicated that is an error.
Dup duplicateRule(const zuobj::Sym& old, const zuobj::Sym& s) {
  bool oldContents = old.Data.Size > 0, contents = s.Data.Size > 0;
  if (!oldContents) return contents ? Dup::replace : Dup::widenOld;
  if (!contents) return Dup::keepOld;
  return old.DupOK || s.DupOK ? Dup::keepOld : Dup::conflict;
}

}  // namespace

void Prog::initScan() {
  Packages.clear();
  PackageOrder.clear();
  Syms.clear();
  Missing.clear();
  SymTable::Entry& start = Syms.intern(startSym);
  start.referenced = true;
  Missing.insert(start.id());
  replaced.clear();
}

void Prog::scan(const std::string& mainFile) {
  initScan();
  scanFile("main", mainFile);
  if (!Missing.empty() && !omitRuntime) scanImport("runtime");
  checkTable();

  std::vector<std::string> undef;
  for (const zuobj::SymID& id : Missing)
    if (!isAuto(id)) undef.push_back(id.String());
  std::sort(undef.begin(), undef.end());
  for (const std::string& u : undef) errorf("undefined: %s", u);
}

void Prog::scanImport(const std::string& pkgpath) {
  if (Packages.count(pkgpath)) return;
  std::string file = pkgdir + "/" + pkgpath + ".a";
  if (!validImportPath(pkgpath)) {
    // Reported like a file that cannot be opened. The empty path is kept
    // free for the linker's own symbols; any other bad path is entered
    // without a file, so it is reported once and nothing ever opens it.
    errorf("%v", base::Sprintf("open %s: invalid import path %q", file, pkgpath));
    if (!pkgpath.empty()) newPackage(pkgpath, "");
    return;
  }
  scanFile(pkgpath, file);
}

// While files are read, a reference only flags its target's entry and a
// replaced definition stays in the lists; both are settled when the
// outermost file is done: entering and removing every identifier referenced
// ahead of its definition, or removing each replaced symbol from the lists
// at once, would cost more than the rest of scanning.
void Prog::scanFile(const std::string& pkgpath, const std::string& file) {
  scanning++;
  readPackage(pkgpath, file);
  if (--scanning == 0) {
    removeReplaced();
    updateMissing();
  }
}

// Symbols replaced by a later definition leave the lists in one pass.
void Prog::removeReplaced() {
  if (replaced.empty()) return;
  auto gone = [&](Sym* s) { return replaced.count(s) != 0; };
  std::erase_if(SymOrder, gone);
  for (loomer::Package* p : PackageOrder) std::erase_if(p->Syms, gone);
  replaced.clear();
}

// Missing holds the referenced identifiers that are not defined, and
// whatever else it held that is still not defined.
void Prog::updateMissing() {
  std::erase_if(Missing, [&](const zuobj::SymID& id) { return Syms.count(id) != 0; });
  for (const SymTable::Entry& e : Syms.entries())
    if (e.referenced && e.sym() == nullptr) Missing.insert(e.id());
}

namespace {

// A package file at least this large is read on a thread of its own while
// its records are entered; a smaller one is read first, as starting the
// thread would cost more than it saves.
constexpr off_t overlapBytes = 256 << 10;

// Records on their way from the thread that reads a package file to the one
// that enters them, a batch at a time.
class recordQueue {
 public:
  // Thrown on the reading side once the entering side has given up.
  struct cancelled {};

  // The reading side.
  void add(zuobj::Sym& s) {
    if (cancel_.load(std::memory_order_relaxed)) throw cancelled();
    if (batch_.empty()) batch_.reserve(batchSize);
    batch_.push_back(&s);
    if (batch_.size() == batchSize) flush();
  }
  // Hands over the last batch.
  void flush() {
    if (batch_.empty()) return;
    std::lock_guard<std::mutex> l(mu_);
    ready_.push_back(std::move(batch_));
    batch_ = {};
    cv_.notify_one();
  }
  // Says that nothing more comes. It takes no memory, so a reading side
  // that failed for want of it can still say so.
  void finish() {
    std::lock_guard<std::mutex> l(mu_);
    done_ = true;
    cv_.notify_one();
  }

  // The entering side: the next batch; empty once the reading side is done
  // and every batch is taken.
  std::vector<zuobj::Sym*> next() {
    std::unique_lock<std::mutex> l(mu_);
    cv_.wait(l, [&] { return !ready_.empty() || done_; });
    if (ready_.empty()) return {};
    std::vector<zuobj::Sym*> b = std::move(ready_.front());
    ready_.pop_front();
    return b;
  }
  void cancel() { cancel_.store(true, std::memory_order_relaxed); }

 private:
  static constexpr size_t batchSize = 2048;

  std::vector<zuobj::Sym*> batch_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::vector<zuobj::Sym*>> ready_;
  bool done_ = false;
  std::atomic<bool> cancel_{false};
};

// A package file open while it is read: closed once read, or on the way out
// when reading runs out of memory.
struct openFile {
  int fd;
  ~openFile() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

}  // namespace

namespace detail {
std::thread (*startThread)(std::function<void()> fn) = [](std::function<void()> fn) {
  return std::thread(std::move(fn));
};
}  // namespace detail

// What entering a package read on a thread changed, so that it can be taken
// back when the file turns out to be unreadable further on: a package that
// fails to read enters nothing.
struct Prog::scanUndo {
  size_t entries = 0;  // table entries before the package
  size_t order = 0;    // symbols in SymOrder before the package
  std::vector<SymTable::Entry*> referenced;                // older entries it flagged
  std::vector<std::pair<SymTable::Entry*, Sym*>> defined;  // older entries it defined, and their former symbols
  std::vector<std::pair<zuobj::Sym*, int32_t>> sizes;      // older records it enlarged, and their former sizes
  std::vector<Sym*> replaced;                              // what it put in Prog::replaced

  bool older(const SymTable::Entry& e) const { return e.index() < entries; }
};

void Prog::readPackage(const std::string& pkgpath, const std::string& file) {
  loomer::Package* pkg = newPackage(pkgpath, file);

  openFile fd{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (fd.fd < 0) {
    errorf("%v", base::Sprintf("open %s: %s", file, std::strerror(errno)));
    return;
  }
  struct stat st;
  bool known = ::fstat(fd.fd, &st) == 0;
  // The file is opened again by name for its contents and tables; this
  // tells whether it is still the one read here.
  if (known) pkg->Scanned = fileID(st);
  bool overlap = known && S_ISREG(st.st_mode) && st.st_size >= overlapBytes;

  // Records are entered some way behind the step that renumbers their
  // identifiers and hashes them (references first, then the record's own),
  // so each probe of the table finds its slot already fetched. Their names
  // live in the package's pool, as long as the Prog: the table need not
  // copy them. Messages wait until the whole file has been read.
  std::vector<std::string> msgs;
  scanUndo* undo = nullptr;
  constexpr size_t ahead = 8;
  std::array<std::vector<size_t>, ahead> hashes;
  // The entries of the current record's references, handed to its symbol.
  std::vector<SymTable::Entry*> targets;
  auto enter = [&](zuobj::Sym& s, std::span<const size_t> hash) {
    bool contents = s.Data.Size > 0;
    if (contents) {
      if (s.Kind == zuobj::SBSS) s.Kind = zuobj::SDATA;
      else if (s.Kind == zuobj::SNOPTRBSS) s.Kind = zuobj::SNOPTRDATA;
    }
    targets.clear();
    auto reference = [&](const zuobj::SymID& id) {
      SymTable::Entry& e = Syms.internLasting(id, hash[targets.size()]);
      if (!e.referenced) {
        if (undo != nullptr && undo->older(e)) undo->referenced.push_back(&e);
        e.referenced = true;
      }
      targets.push_back(&e);
    };
    for (const zuobj::Reloc& r : s.Reloc) reference(r.Sym);
    if (s.Func)
      for (const zuobj::FuncData& fd : s.Func->FuncData)
        if (!fd.Sym.Name.empty()) reference(fd.Sym);

    SymTable::Entry& e = Syms.internLasting(s, hash[targets.size()]);
    if (Sym* old = e.sym()) {
      switch (duplicateRule(*old->Obj, s)) {
        case Dup::keepOld:
          return;
        case Dup::widenOld:
          if (undo != nullptr && s.Size > old->Obj->Size) undo->sizes.emplace_back(old->Obj, old->Obj->Size);
          old->Obj->Size = std::max(old->Obj->Size, s.Size);
          return;
        case Dup::conflict:
          msgs.push_back(base::Sprintf("symbol %s defined in both %s and %s %v %v",
                                       static_cast<const zuobj::SymID&>(s), old->Package->File, file,
                                       dataText(old->Obj->Data), dataText(s.Data)));
          return;
        case Dup::replace:
          replaced.insert(old);
          if (undo != nullptr) undo->replaced.push_back(old);
          break;
      }
    }

    Sym* sym = newSym(&s, pkg);
    setTargets(sym, targets);
    if (undo != nullptr && undo->older(e)) undo->defined.emplace_back(&e, e.sym());
    addSym(sym, e);
    if (s.Data.Size > s.Size)
      msgs.push_back(base::Sprintf("%s: initialized data larger than symbol (%d > %d)",
                                   static_cast<const zuobj::SymID&>(s), s.Data.Size, s.Size));
  };
  auto enterAll = [&](std::span<zuobj::Sym* const> recs) {
    auto prepare = [&](size_t i) {
      zuobj::Sym& s = *recs[i];
      std::vector<size_t>& h = hashes[i % ahead];
      h.clear();
      auto add = [&](zuobj::SymID& id) {
        renumber(id, MaxVersion);
        h.push_back(SymTable::hashOf(id));
        Syms.prefetch(h.back());
      };
      for (zuobj::Reloc& r : s.Reloc) add(r.Sym);
      if (s.Func)
        for (zuobj::FuncData& fd : s.Func->FuncData)
          if (!fd.Sym.Name.empty()) add(fd.Sym);
      add(s);
    };
    for (size_t i = 0; i < ahead && i < recs.size(); i++) prepare(i);
    for (size_t i = 0; i < recs.size(); i++) {
      enter(*recs[i], hashes[i % ahead]);
      if (i + ahead < recs.size()) prepare(i + ahead);
    }
  };

  zuobj::Error err;
  std::unique_ptr<zuobj::Package> obj;
  if (overlap) {
    // The file is read on a thread while its records are entered here, in
    // file order; what was entered is taken back if the read fails.
    obj = std::make_unique<zuobj::Package>();
    recordQueue q;
    std::exception_ptr readFailure;
    std::thread reader;
    try {
      reader = detail::startThread([&] {
        try {
          zuobj::FileReader r(fd.fd, file);
          err = zuobj::Parse(r, pkgpath, *obj, [&](zuobj::Sym& s) { q.add(s); });
          q.flush();
        } catch (const recordQueue::cancelled&) {
        } catch (...) {
          // Out of memory, say: handed to the entering side, which ends
          // the link with it.
          readFailure = std::current_exception();
        }
        q.finish();
      });
    } catch (const std::system_error&) {
      // No thread to be had (a process or thread limit): the file is read
      // on this one instead, as a small one is, to the same result.
      overlap = false;
    }
    if (overlap) {
      scanUndo log;
      log.entries = Syms.entries().size();
      log.order = SymOrder.size();
      undo = &log;
      try {
        for (std::vector<zuobj::Sym*> b; !(b = q.next()).empty();) enterAll(b);
      } catch (...) {
        q.cancel();
        while (!q.next().empty()) {
        }
        reader.join();
        throw;
      }
      reader.join();
      fd.close();
      if (readFailure) std::rethrow_exception(readFailure);
      undo = nullptr;
      if (err) {
        for (auto it = log.defined.rbegin(); it != log.defined.rend(); ++it) Syms.define(*it->first, it->second);
        for (auto it = log.sizes.rbegin(); it != log.sizes.rend(); ++it) it->first->Size = it->second;
        for (SymTable::Entry* e : log.referenced) e->referenced = false;
        for (Sym* s : log.replaced) replaced.erase(s);
        SymOrder.resize(log.order);
        pkg->Syms.clear();
        Syms.truncate(log.entries);
        errorf("reading %s: %v", file, err);
        return;
      }
    }
  }
  if (!overlap) {
    zuobj::ParseResult res;
    {
      zuobj::FileReader r(fd.fd, file);
      res = zuobj::Parse(r, pkgpath);
    }
    fd.close();
    if (res.err) {
      errorf("reading %s: %v", file, res.err);
      return;
    }
    obj = std::move(res.pkg);
    // Room for the package's symbols, growing the symbol order
    // geometrically as it takes one package after another.
    size_t n = obj->Syms.size();
    Syms.reserve(Syms.entries().size() + n);
    pkg->Syms.reserve(n);
    if (SymOrder.capacity() - SymOrder.size() < n)
      SymOrder.reserve(std::max(SymOrder.size() + n, 2 * SymOrder.capacity()));
    enterAll(obj->Syms);
  }
  pkg->Obj = std::move(obj);
  for (const std::string& m : msgs) errorf("%s", m);

  MaxVersion = base::wrap_add(MaxVersion, pkg->Obj->MaxVersion);

  // Imports are read depth first; the list is not touched by the recursion
  // (a package is read once), so indexing it stays valid.
  std::vector<std::string>& imports = pkg->Obj->Imports;
  for (size_t i = 0; i < imports.size(); i++) {
    std::string& path = imports[i];
    if (path.size() >= 2 && path.compare(path.size() - 2, 2, ".a") == 0) path.resize(path.size() - 2);
    scanImport(path);
  }
}

}  // namespace loomer
