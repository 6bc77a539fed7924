// The architecture-neutral assembler: driver, input sources, tokenizer,
// name table, error reporting and the C-like preprocessor. An architecture
// layer installs its token codes, keywords and parse hooks, then calls Main.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/fmt.h"
#include "obj/link.h"
#include "obj/util.h"

namespace obj {
class Objwriter;
}

namespace asm_ {

// ---- Hooks and values the architecture layer installs ----------------------

// One keyword: its text, token code and value.
struct Lextab {
  const char* Name;
  int Type;
  int64_t Value;
};

extern int LSCONST, LCONST, LFCONST, LNAME, LVAR, LLAB;
extern std::span<const Lextab> Lexinit;
extern void (*Cclean)();
extern void (*Yyparse)();
extern int Thechar;
extern std::string Thestring;
extern obj::LinkArch* Thelinkarch;
extern std::map<std::string, obj::LinkArch*> Arches;

// ---- Driver ----------------------------------------------------------------

extern obj::Link* Ctxt;
extern obj::Biobuf* bstdout;
extern std::string outfile;
// Debug flags by letter (-S, -m), indexed as bytes.
extern int debug[256];
extern std::vector<std::string> Dlist;
extern int Pass;
// The object writer of the file being assembled, while it is.
extern obj::Objwriter* writer;

// The driver's start-up: an empty name table. Runs once.
void init();
// Runs the whole assembly; returns only after a successful run.
void Main(int argc, char** argv);
// Assembles one file: 0 when the object file is written, else the error count.
int assemble(const std::string& file);
[[noreturn]] void errorexit();
void dodef(const std::string& p);
[[noreturn]] void usage();

// ---- Name table and errors -------------------------------------------------

struct Macro {
  std::string Text;  // body; with parameters, '#a'.. mark them and '##' is '#'
  int Narg = 0;      // 0 without a parameter list, else parameters + 1
  bool Dots = false;
};

struct Sym {
  std::unique_ptr<asm_::Macro> Macro;
  int64_t Value = 0;
  int Type = 0;
  // How often the tokenizer has returned the name while the first pass runs
  // ahead (see below): a name whose kind changes after it was read would be
  // read differently by a second pass.
  uint32_t Reads = 0;
  std::string Name;
  std::string Labelname;
};

// The label scope: the symbol of the last TEXT or GLOBL statement.
extern obj::LSym* thetext;
extern int nerrors;
// The text of the last identifier or decimal or floating constant read. It
// views a name's entry when the name is its own text, else a kept copy.
extern std::string_view last;
// Makes a copy of s the last text read.
void setLast(std::string_view s);

Sym* Lookup(std::string_view name);
Sym* LabelLookup(Sym* s);
// Every entry of the name table, in creation order.
void forEachSym(void (*fn)(Sym*));
// Returns every name that is no keyword to the state it was in before the
// first pass read it: no label, no variable.
void resetNames();

void Yyerror(std::string_view format, base::ArgList args);
template <class... T>
void Yyerror(std::string_view format, const T&... args) {
  const base::Arg a[sizeof...(T) + 1] = {base::Arg(args)...};
  Yyerror(format, base::ArgList(a, sizeof...(T)));
}
// The line an error report prints for a message at line lineno, as the line
// history answered when it held `ranges` ranges.
std::string errorLine(int32_t lineno, size_t ranges, std::string_view format, base::ArgList args);
// Prints an error line and counts it; too many end the run.
void reportError(const std::string& line);
void prfile(int32_t line);

// ---- Running ahead ---------------------------------------------------------
//
// The first pass learns the labels and variables, the second builds the
// records. Labels are local to a function, so the first pass can build the
// records itself, "running ahead", and the second pass is skipped: a branch
// to a label not yet defined is settled when the label is, and the second
// pass's messages are held until the first pass has ended without errors.
// Whatever the first pass reads that a second pass would read differently
// (a name that becomes a label or variable after it was read, a label outside
// any function, DATA into a function already finished) ends running ahead:
// the first pass goes on as usual, and the two passes then run in turn from
// the start.

// Whether the first pass is running ahead.
extern bool ahead;
// Whether a run may run ahead (tests compare both ways).
extern bool mayRunAhead;
// Ends running ahead for this run.
void dropAhead();
// An error of the second pass: held while running ahead.
void Yyerror2(std::string_view format, base::ArgList args);
template <class... T>
void Yyerror2(std::string_view format, const T&... args) {
  const base::Arg a[sizeof...(T) + 1] = {base::Arg(args)...};
  Yyerror2(format, base::ArgList(a, sizeof...(T)));
}
// A branch target of label (read as the name `name`) plus off, whose label
// is not defined yet: the operand of the next record made is set when it is,
// and an "undefined label" error held in its place if it never is.
void holdTarget(Sym* label, Sym* name, int64_t off);
// Called with each record made while running ahead.
void takeTarget(obj::Addr* to);
// Called when a function starts: settles the targets read so far. Whether
// the records made so far may be finished: always in the second pass; while
// running ahead, when no second-pass error is held and running ahead has
// not ended here.
bool aheadSettled();
// At the end of the first pass: settles the rest and gives the held messages.
void endAhead();

// Enters every keyword of Lexinit into the name table.
void cinit();

// ---- Input sources ---------------------------------------------------------

inline constexpr int NOPEEK = -2;

// A span of unread bytes.
struct Fi {
  const char* p = nullptr;
  const char* e = nullptr;
};

// What the first pass read of a source that can be read only once (a pipe,
// a FIFO, a terminal): a later pass reads these bytes instead of opening the
// name anew, which would find nothing or wait for a writer. It costs about
// what was read of it: no block is taken before the first byte arrives.
struct Kept {
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::string name;                                  // as opened
  std::vector<Fi> pieces;                            // what each block holds, in order
  std::vector<std::unique_ptr<char[], Free>> blocks;  // holding them
  size_t size = 0;                                   // of the last block
  size_t used = 0;                                   // of the last block
};
// The bytes of the blocks of every kept source: what was read of them, and
// the free room of the last block of one still being read.
size_t keptBytes();

// One input source: a file or a macro expansion.
struct Io {
  Io* Link = nullptr;
  Fi P;        // resume point while covered; a macro's text when pushed
  int F = -1;  // file descriptor of a file source
  std::string name;
  std::unique_ptr<char[]> B;  // read buffer of a file source
  std::string text;           // owned expansion text of a macro source
  // A file source read only once: where its bytes are kept, while F is
  // open; where they are read again from, while F is not.
  Kept* kept = nullptr;
  size_t piece = 0;  // the next piece read again
};

extern Io* iostack;
extern Io* ionext;
extern Fi fi;
extern int peekc;
extern int32_t Lineno;
extern int32_t PC;
extern std::vector<std::string> include;

// The expansion text held at once, on the input stack and in the expansion
// being made, is bounded: far above what any real source needs, the bound
// stops a macro whose expansion grows at each level before memory runs out.
inline constexpr size_t kMaxExpansionText = size_t(64) << 20;
// The bytes an expansion being made may take: what the input stack leaves.
size_t expansionRoom();
// Reports an expansion past the bound and ends the run.
[[noreturn]] void expansionTooDeep();

void setinclude(const std::string& p);
// Opens a file for reading: the descriptor, or -1 with *err set. A name with
// a NUL byte in it names no file.
int openRead(const std::string& name, int* err);
// What openSource returns for a source a later pass reads from what the
// first pass kept; no descriptor.
inline constexpr int kKeptSource = INT_MAX;
// Opens a source as openRead does, except that in a pass after the first, a
// source the first pass kept, next in the order it opened them, is not
// opened again: kKeptSource, which newfile takes.
int openSource(const std::string& name, int* err);
// The system's text for an errno value, in lower case.
std::string errtext(int err);
// The same into buf, cut to its n bytes: for a report that must not
// allocate.
void errtext(int err, char* buf, size_t n);
// "open NAME: reason", as open failures are reported.
std::string openError(const std::string& name, int err);
// Starts a pass over f; fd is f already opened, or -1. Every pass after the
// first reads the sources the first pass kept again.
void pinit(const std::string& f, int fd = -1);
void newio();
void pushio();
void newfile(const std::string& s, int fd);
int filbuf();

// The next raw byte, or EOF; ignores peekc and counts no lines.
inline int GETC() {
  if (fi.p != fi.e) return static_cast<unsigned char>(*fi.p++);
  return filbuf();
}
int getc();
int getnsc();
// Pushes back a character read through getc.
inline void unget(int c) {
  peekc = c;
  if (c == '\n') Lineno--;
}

// ---- Tokenizer -------------------------------------------------------------

// The values of one token. The parser's records extend this, so that the
// tokenizer writes straight into them.
struct Yylval {
  asm_::Sym* sym = nullptr;
  int64_t lval = 0;
  // The text of a name or keyword, until the next token is read; a string
  // constant's bytes, until the next pass starts.
  std::string_view sval;
  double dval = 0;
};

// The next token: a named token's code, a character's code, or -1 at the end
// of input. A NUL byte is none of these: it is reported as a syntax error
// at its line, counted, and passed over.
int Yylex(Yylval& yylval);
int escchar(int e);
// A constant's value as a 64-bit pattern, so that values from 2^63 on read
// as negative; 0 when s is no number in base, or with *big set when the
// value needs more than 64 bits.
int64_t strtoll(std::string_view s, int base, bool* big);
// A floating constant's value; 0 when s is malformed, as 1e+ is, or too
// small to represent, or with *big set when too large for a double.
double atof(const std::string& s, bool* big);

// ---- Preprocessor ----------------------------------------------------------

void domacro();
void dodefine(const std::string& cp);
std::string macexpand(Sym* s);
Sym* getsym();
Sym* getsymdots(int* dots);
int32_t getnsn();
int getcom();
void macend();

}  // namespace asm_
