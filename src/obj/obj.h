// The object code core's entry points: data directives, the per-function
// passes, the pc-value tables and the object-file writer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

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

}  // namespace obj
