// The object code core's entry points: data directives, the per-function
// passes, the pc-value tables and the object-file writer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "obj/link.h"
#include "obj/util.h"

namespace obj {

// Data directives.
void savedata(Link* ctxt, LSym* s, Prog* p, std::string_view pn);
void Symgrow(Link* ctxt, LSym* s, int64_t size);
[[noreturn]] void mangle(std::string_view file);

// Function passes, run before the architecture's hooks.
void mkfwd(LSym* sym);
void linkpatch(Link* ctxt, LSym* sym);
void checkaddr(Link* ctxt, Prog* p, const Addr* a);
Prog* brloop(Link* ctxt, Prog* p);

// Pc-value tables. A value function gives the value at p (phase 0) or after
// it (phase 1); arg is null, the function's Pcln or a uint32_t PCDATA index.
using PcValueFunc = int32_t (*)(Link* ctxt, LSym* func, int32_t oldval, Prog* p, int32_t phase, void* arg);
void linkpcln(Link* ctxt, LSym* cursym);
void funcpctab(Link* ctxt, Pcdata* dst, LSym* func, std::string_view desc, PcValueFunc valfunc, void* arg);
void addvarint(Link* ctxt, Pcdata* d, uint32_t v);
int32_t pctospadj(Link* ctxt, LSym* func, int32_t oldval, Prog* p, int32_t phase, void* arg);
int32_t pctofileline(Link* ctxt, LSym* func, int32_t oldval, Prog* p, int32_t phase, void* arg);
int32_t pctopcdata(Link* ctxt, LSym* func, int32_t oldval, Prog* p, int32_t phase, void* arg);

// Object file encoders.
void wrint(Biobuf* b, int64_t v);
void wrstring(Biobuf* b, std::string_view s);
void wrdata(Biobuf* b, std::span<const uint8_t> v);
void wrsym(Biobuf* b, const LSym* s);
void wrpath(Link* ctxt, Biobuf* b, std::string_view p);
void wrpathsym(Link* ctxt, Biobuf* b, const LSym* s);
void writesym(Link* ctxt, Biobuf* b, LSym* s);

// Cuts the context's instruction lists into functions and data, runs the
// passes and hooks over every function and writes the object body to b.
void Writeobjdirect(Link* ctxt, Biobuf* b);

// The same, fed while the lists grow. In stream mode each Flush takes the
// lists made so far and finishes every complete function, so that a
// function's records live only until the next one starts; what the object
// needs of it (code, relocations, tables) is far smaller. The messages and
// fatal stops of that early work are held and given by Write in the order
// a single pass at the end gives them, and none at all when the input has
// errors and Write is never called. The listing prints records, so it
// needs the whole list: no stream mode with it.
class Objwriter {
 public:
  Objwriter(Link* ctxt, bool stream);
  Objwriter(const Objwriter&) = delete;
  Objwriter& operator=(const Objwriter&) = delete;

  // s is written by DATA somewhere in the input (known from a first pass):
  // its function, if it has one, is finished only at the end.
  void NoteData(LSym* s);
  // Call when a function starts: every list made so far is complete, and
  // lineno, the line being read, is past each of their lines. Returns true
  // when the lists were taken whole: the caller starts a new list. Once
  // early work has had to stop, the rest waits for Write.
  bool Flush(int32_t lineno);
  // Finishes what is left and writes the object body to b.
  void Write(Biobuf* b);

 private:
  struct Fn {
    LSym* s;
    bool hasArgmap;    // names its own argument map
    int32_t lastLine;  // the highest line of its records
  };
  struct Held {
    bool print;  // a plain line, else a message through the context's Diag
    std::string text;
  };

  Prog* collect(Prog* first);
  void argmap(const Fn& f);
  void passes(LSym* s);
  void replay(const Held& h);

  Link* ctxt_;
  bool stream_;
  bool early_ = false;
  bool stopped_ = false;
  size_t progMark_, addrMark_, plistMark_;
  LSym *text_ = nullptr, *etext_ = nullptr, *data_ = nullptr, *edata_ = nullptr, *curtext_ = nullptr;
  std::vector<Fn> fns_;  // collected, not yet finished
  std::unordered_set<const LSym*> dataTargets_;
  std::vector<Held> held_, heldCollect_, heldPasses_;
  std::optional<std::string> heldFatal_;
  Prog spent_;  // the Text of a finished function: its records are gone
};

}  // namespace obj
