// The assembler driver: architecture choice, flags, output naming, the
// passes (one when the first runs ahead, see asm.h) and the error exit.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "asm/asm.h"
#include "base/flag.h"
#include "base/hugepage.h"
#include "base/io.h"
#include "base/outfile.h"
#include "base/path.h"
#include "obj/obj.h"

namespace asm_ {

int LSCONST, LCONST, LFCONST, LNAME, LVAR, LLAB;
std::span<const Lextab> Lexinit;
void (*Cclean)() = nullptr;
void (*Yyparse)() = nullptr;
int Thechar = 0;
std::string Thestring;
obj::LinkArch* Thelinkarch = nullptr;
std::map<std::string, obj::LinkArch*> Arches;

obj::Link* Ctxt = nullptr;
obj::Biobuf* bstdout = nullptr;
std::string outfile;
int debug[256];
std::vector<std::string> Dlist;
int Pass = 0;
obj::Objwriter* writer = nullptr;

namespace {

obj::Biobuf* obuf = nullptr;
int ofd = -1;
base::FlagSet* flags = nullptr;

// A standard stream that is closed gets /dev/null opened for reading in its
// place: otherwise the first file opened would take its number, and what is
// written to the stream would land in that file. Writes to it still fail.
void holdStandardStreams() {
  for (int fd = 0; fd <= 2; fd++)
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", O_RDONLY);
}

// Puts the finished object in place. Until then it is written beside the
// output: a failed run never truncates or removes a file of the output's
// name, such as a header the source includes.
void commitOutput() {
  if (int err = base::CommitOutput()) {
    Yyerror("scrivet: cannot create %s: %s", outfile, errtext(err));
    errorexit();
  }
}

void run(int argc, char** argv);

// The records, names and finished functions of a run fill the heap front to
// back, a page fault for each 4 KiB page touched. Where the system gives
// large pages on request, the heap is grown once by about what the source
// will need and that stretch is asked for in large pages: a fault per 2 MiB.
// Only hints: without large pages, or when the heap cannot grow so, nothing
// changes but the size of the heap's steps. A small source is left alone:
// its few faults cost less than a large page's clearing.
void adviseHeap(off_t sourceSize) {
  constexpr size_t kMin = size_t(8) << 20, kMax = size_t(1) << 30;
  if (size_t(sourceSize) < kMin / 4) return;
  const size_t want = std::clamp(size_t(sourceSize) * 3, kMin, kMax);
  ::mallopt(M_TOP_PAD, int(want));
  ::mallopt(M_TRIM_THRESHOLD, int(want));
  // Take a block larger than the start-up heap holds, from the heap rather
  // than a mapping of its own, so that the heap grows now, by the pad; then
  // large blocks are mapped on their own again, as by default.
  constexpr int kMapAbove = 128 * 1024;
  const size_t block = std::max(::mallinfo2().arena, size_t(1) << 20);
  if (block > kMax) return;
  ::mallopt(M_MMAP_THRESHOLD, int(2 * block));
  char* before = static_cast<char*>(::sbrk(0));
  // (Written to, so that the compiler keeps the allocation.)
  volatile char* p = static_cast<char*>(std::malloc(block));
  if (p) *p = 0;
  char* after = static_cast<char*>(::sbrk(0));
  std::free(const_cast<char*>(p));
  ::mallopt(M_MMAP_THRESHOLD, kMapAbove);
  if (after > before) base::adviseHugePages(before, size_t(after - before));
}

void newContext() {
  Ctxt = obj::Linknew(Thelinkarch);
  Ctxt->Diag = [](std::string_view format, base::ArgList args) { Yyerror(format, args); };
  Ctxt->Bso = bstdout;
  Ctxt->Enforce_data_order = 1;
}

// Returns to the state before the first pass, flags kept, for the two
// passes to run in turn.
void startOver() {
  obj::Link* old = Ctxt;
  newContext();
  Ctxt->Debugasm = old->Debugasm;
  Ctxt->LineHist.TrimPathPrefix = old->LineHist.TrimPathPrefix;
  thetext = nullptr;
  resetNames();
  delete old;
}

}  // namespace

void dodef(const std::string& p) { Dlist.push_back(p); }

namespace {

// Diagnostics and the listing go to standard output: when it could not take
// them, the run says so on standard error, whatever else went wrong. Made
// without allocating, as it may follow running out of memory.
void reportLostStdout() {
  const int err = bstdout && bstdout->Error() ? bstdout->Error() : base::StdoutError();
  if (err == 0) return;
  char why[256], line[320];
  errtext(err, why, sizeof why);
  std::snprintf(line, sizeof line, "scrivet: write <stdout>: %s\n", why);
  base::WriteStderr(line);
}

}  // namespace

void errorexit() {
  if (bstdout) bstdout->Flush();
  reportLostStdout();
  base::RemoveOutput();
  base::Exit(2);
}

void usage() {
  base::WriteStdout("usage: scrivet [options] file.c...\n");
  if (flags) flags->PrintDefaults();
  errorexit();
}

void Main(int argc, char** argv) {
  holdStandardStreams();
  // A reader of standard output that went away, or a file grown to the size
  // limit, is a failed write like any other: reported, the temporary file
  // removed, the object not put in place.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  base::SetFatalCleanup(base::RemoveOutput);
  try {
    run(argc, argv);
  } catch (const std::bad_alloc&) {
    base::WriteStderr("scrivet: out of memory\n");
    errorexit();
  }
}

namespace {

void run(int argc, char** argv) {
  std::string arch = obj::Getzuarch();
  if (!arch.starts_with(Thestring)) base::Fatalf("cannot use morrec with ZUARCH=%s", arch);
  if (arch != Thestring) {
    auto it = Arches.find(arch);
    if (it == Arches.end()) base::Fatalf("unknown arch %s", arch);
    Thelinkarch = it->second;
  }

  bstdout = obj::NewBiobufWriter(1);
  newContext();

  for (int& d : debug) d = 0;
  cinit();
  outfile.clear();
  setinclude(".");

  flags = new base::FlagSet(argc > 0 ? argv[0] : "scrivet");
  flags->Var(std::make_unique<base::FuncFlag>(dodef), "D", "name[=value]: add #define");
  flags->Var(std::make_unique<base::FuncFlag>(setinclude), "I", "dir: add dir to include path");
  flags->Var(std::make_unique<base::CountFlag>(&debug[uint8_t('S')]), "S", "print assembly and machine code");
  flags->Var(std::make_unique<base::CountFlag>(&debug[uint8_t('m')]), "m", "debug preprocessor macros");
  flags->Var(std::make_unique<base::StringFlag>(&outfile), "o", "file: set output file");
  flags->Var(std::make_unique<base::StringFlag>(&Ctxt->LineHist.TrimPathPrefix), "trimpath",
             "prefix: remove prefix from recorded source file paths");
  std::vector<std::string> args = flags->Parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));

  Ctxt->Debugasm = debug[uint8_t('S')];

  if (args.empty()) usage();
  if (args.size() > 1) {
    base::WriteStdout("can't assemble multiple files\n");
    errorexit();
  }
  if (assemble(args[0]) != 0) errorexit();
  bstdout->Flush();
  if (nerrors > 0) errorexit();
  // A listing or trace the user asked for and lost fails the run.
  if (bstdout->Error() != 0 || base::StdoutError() != 0) errorexit();
  commitOutput();
}

}  // namespace

int assemble(const std::string& file) {
  if (outfile.empty()) {
    std::string name = base::Base(file);
    if (name.ends_with(".s")) name.resize(name.size() - 2);
    outfile = name + "." + char(Thechar);
  }

  // Open the source before the output is created, so that a missing source
  // leaves an existing file of the output's name untouched.
  int err;
  int src = openRead(file, &err);
  if (src < 0) {
    Yyerror("scrivet: %s", openError(file, err));
    errorexit();
  }
  struct stat ss, os;
  const bool known = ::fstat(src, &ss) == 0;
  if (known && S_ISREG(ss.st_mode)) adviseHeap(ss.st_size);
  if (known && ::stat(outfile.c_str(), &os) == 0 && ss.st_dev == os.st_dev &&
      ss.st_ino == os.st_ino) {
    Yyerror("scrivet: cannot create %s: it is the source file", outfile);
    errorexit();
  }

  ofd = base::CreateOutput(outfile);
  if (ofd < 0) {
    Yyerror("scrivet: cannot create %s", outfile);
    errorexit();
  }
  obuf = obj::NewBiobufWriter(ofd);

  obj::Fprintf(obuf, "zu object %s %s %s\n", obj::Getzuos(), obj::Getzuarch(), obj::Getzuversion());
  obj::Fprintf(obuf, "!\n");

  // Without a listing, which prints every record at the end, functions are
  // finished as they are read.
  const bool stream = Ctxt->Debugasm == 0;
  auto w = std::make_unique<obj::Objwriter>(Ctxt, stream);
  writer = w.get();
  // The trace of macros is printed by each pass: no running ahead with it.
  bool inTurn = !mayRunAhead || debug[uint8_t('m')];
  for (Pass = 1; Pass <= 2; Pass++) {
    ahead = Pass == 1 && !inTurn;
    pinit(file, src);
    // Read to its end and closed: a later pass opens the file anew, or reads
    // again what this one kept of it.
    src = -1;
    for (const std::string& d : Dlist) dodefine(d);
    Yyparse();
    Cclean();
    const bool ranAhead = ahead;
    if (nerrors == 0 && ranAhead) endAhead();
    if (nerrors != 0) {
      writer = nullptr;
      return nerrors;
    }
    if (Pass == 1 && !inTurn) {
      if (ranAhead) break;  // the records are made, as a second pass makes them
      w.reset();
      startOver();
      w = std::make_unique<obj::Objwriter>(Ctxt, stream);
      writer = w.get();
      inTurn = true;
      Pass = 0;
    }
  }

  w->Write(obuf);
  writer = nullptr;
  // A full disk must not pass for a written object file.
  int werr = obuf->Flush() ? 0 : obuf->Error();
  if (werr == 0 && ::close(ofd) != 0) werr = errno;
  ofd = -1;
  if (werr != 0) {
    Yyerror("scrivet: write %s: %s", outfile, errtext(werr));
    errorexit();
  }
  return 0;
}

}  // namespace asm_
