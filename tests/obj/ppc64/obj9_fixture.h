// A context with the PowerPC descriptor and a builder for one hand-made
// function, for the tests of the passes that run before encoding.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "base/fmt.h"
#include "obj/link.h"
#include "obj/list.h"
#include "obj/obj.h"
#include "obj/operands.h"
#include "obj/ppc64/aout.h"
#include "obj/ppc64/obj9.h"

namespace ppc64::testing {

using objtest::Const;
using objtest::Float;
using objtest::MemAt;
using objtest::Reg;
using objtest::Target;

class Fn : public ::testing::Test {
 protected:
  void SetUp() override { Open(&Linkppc64); }
  void TearDown() override { delete ctxt; }

  void Open(obj::LinkArch* arch) {
    init();
    delete ctxt;
    diags.clear();
    source.clear();
    ordinal = 0;
    ctxt = obj::Linknew(arch);
    ctxt->Diag = [this](std::string_view f, base::ArgList a) { diags.push_back(base::Vsprintf(f, a)); };
  }

  // A global symbol reference, as the front end writes name(SB).
  obj::Addr Sym(const char* name) {
    obj::Addr a;
    a.Type = obj::TYPE_MEMORY;
    a.Name = obj::NAME_GLOBAL;
    a.Sym = ctxt->LookupSym(name, 0);
    return a;
  }

  // Starts function f: TEXT f(SB), flags, $frame-args.
  obj::Prog* Text(int64_t frame, int64_t flags = 0, int32_t args = 0, const char* name = "f") {
    s = ctxt->LookupSym(name, 0);
    s->Type = obj::STEXT;
    obj::Prog* p = ctxt->NewProg();
    p->As = obj::TEXT;
    p->From = Sym(name);
    p->From3 = ctxt->NewAddr(Const(flags));
    p->To.Type = obj::TYPE_FRAMESIZE;
    p->To.Offset = frame;
    p->To.Val = args;
    s->Text = s->Etext = last = p;
    Stamp(p);
    return p;
  }

  obj::Prog* Op(int16_t as, const obj::Addr& from = {}, const obj::Addr& to = {}, int16_t reg = 0) {
    obj::Prog* p = ctxt->NewProg();
    p->As = as;
    p->From = from;
    p->To = to;
    p->Reg = reg;
    last->Link = p;
    s->Etext = last = p;
    Stamp(p);
    return p;
  }

  // What the core does before the layout: operand rewriting and branch targets.
  void Patch() {
    obj::mkfwd(s);
    obj::linkpatch(ctxt, s);
  }

  bool IsSource(const obj::Prog* p) const { return source.count(p) != 0; }

  // The function's list as "AS@ordinal->target" words; instructions that a
  // pass made (copies, new jumps) carry a ' after the opcode.
  std::string Layout() const {
    std::string out;
    for (obj::Prog* p = s->Text; p; p = p->Link) {
      if (!out.empty()) out += ' ';
      out += obj::Aconv(p->As);
      if (!IsSource(p)) out += '\'';
      out += base::Sprintf("@%d", p->Pc);
      if (p->Pcond) out += base::Sprintf("->%d", p->Pcond->Pc);
    }
    return out;
  }

  // The function's list in instruction text, numbered afresh so that branch
  // targets print as positions, with each nonzero stack adjustment.
  std::vector<std::string> Listing() const {
    int64_t n = 0;
    for (obj::Prog* p = s->Text; p; p = p->Link) p->Pc = n++;
    std::vector<std::string> out;
    for (obj::Prog* p = s->Text; p; p = p->Link) {
      std::string t = p->String();
      t = t.substr(t.find('\t') + 1);
      for (char& c : t)
        if (c == '\t') c = ' ';
      if (p->Spadj != 0) t += base::Sprintf(" {%+d}", p->Spadj);
      out.push_back(t);
    }
    return out;
  }

  obj::Link* ctxt = nullptr;
  obj::LSym* s = nullptr;
  obj::Prog* last = nullptr;
  std::vector<std::string> diags;

 private:
  void Stamp(obj::Prog* p) {
    p->Pc = ordinal++;
    p->Lineno = int32_t(100 + p->Pc);
    source.insert(p);
  }

  int64_t ordinal = 0;
  std::unordered_set<const obj::Prog*> source;
};

}  // namespace ppc64::testing
