// The assembler driver: architecture choice, flags, output naming, the two
// passes and the error exit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "asm/asm.h"
#include "base/flag.h"
#include "base/io.h"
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

namespace {

obj::Biobuf* obuf = nullptr;
int ofd = -1;
// Only a regular file this run created is removed by the error exit: a
// name given with -o that was never opened, or a device such as /dev/null,
// is left alone.
bool removeOutfile = false;
base::FlagSet* flags = nullptr;

}  // namespace

void dodef(const std::string& p) { Dlist.push_back(p); }

void errorexit() {
  if (bstdout) bstdout->Flush();
  if (removeOutfile && !outfile.empty()) std::remove(outfile.c_str());
  base::Exit(2);
}

void usage() {
  base::WriteStdout("usage: scrivet [options] file.c...\n");
  if (flags) flags->PrintDefaults();
  errorexit();
}

void Main(int argc, char** argv) {
  std::string arch = obj::Getzuarch();
  if (!arch.starts_with(Thestring)) base::Fatalf("cannot use morrec with ZUARCH=%s", arch);
  if (arch != Thestring) {
    auto it = Arches.find(arch);
    if (it == Arches.end()) base::Fatalf("unknown arch %s", arch);
    Thelinkarch = it->second;
  }

  Ctxt = obj::Linknew(Thelinkarch);
  Ctxt->Diag = [](std::string_view format, base::ArgList args) { Yyerror(format, args); };
  bstdout = obj::NewBiobufWriter(1);
  Ctxt->Bso = bstdout;
  Ctxt->Enforce_data_order = 1;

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
}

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
  if (::fstat(src, &ss) == 0 && ::stat(outfile.c_str(), &os) == 0 && ss.st_dev == os.st_dev &&
      ss.st_ino == os.st_ino) {
    Yyerror("scrivet: cannot create %s: it is the source file", outfile);
    errorexit();
  }

  do ofd = ::open(outfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  while (ofd < 0 && errno == EINTR);
  if (ofd < 0) {
    Yyerror("scrivet: cannot create %s", outfile);
    errorexit();
  }
  removeOutfile = ::fstat(ofd, &os) == 0 && S_ISREG(os.st_mode);
  obuf = obj::NewBiobufWriter(ofd);

  obj::Fprintf(obuf, "zu object %s %s %s\n", obj::Getzuos(), obj::Getzuarch(), obj::Getzuversion());
  obj::Fprintf(obuf, "!\n");

  for (Pass = 1; Pass <= 2; Pass++) {
    pinit(file, Pass == 1 ? src : -1);
    for (const std::string& d : Dlist) dodefine(d);
    Yyparse();
    Cclean();
    if (nerrors != 0) return nerrors;
  }

  obj::Writeobjdirect(Ctxt, obuf);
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
