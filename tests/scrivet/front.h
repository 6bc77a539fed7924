// Drives the front end in-process (in a child, since errors end the process)
// and prints what the tokenizer returns.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "asm/asm.h"
#include "base/fmt.h"
#include "base/io.h"
#include "obj/ppc64/aout.h"
#include "obj/zu.h"
#include "run.h"
#include "scrivet/lex.h"

namespace scrivet_test {

// Start-up as the program does it, without the command line.
inline void startFrontEnd() {
  obj::init();
  asm_::init();
  ppc64::init();
  scrivet::installHooks();
  if (asm_::Ctxt) return;
  asm_::Ctxt = obj::Linknew(&ppc64::Linkppc64);
  asm_::Ctxt->Diag = [](std::string_view f, base::ArgList a) { asm_::Yyerror(f, a); };
  asm_::bstdout = obj::NewBiobufWriter(1);
  asm_::Ctxt->Bso = asm_::bstdout;
  asm_::cinit();
  asm_::setinclude(".");
}

// One token as text: c:31, f:0.5, s:"ab", n:name, k:MOVW, or the
// character itself (\xNN when not printable).
inline std::string tokenText(int t, const asm_::Yylval& v) {
  using namespace scrivet::tok;
  switch (t) {
    case LCONST: return base::Sprintf("c:%d", v.lval);
    case LFCONST: return base::Sprintf("f:%v", v.dval);
    case LSCONST: return "s:" + base::Quote(v.sval);
    case LNAME:
    case LLAB:
    case LVAR: return "n:" + v.sym->Name;
  }
  if (t >= 0x21 && t < 0x7f) return std::string(1, char(t));
  if (t < 256) return base::Sprintf("\\x%02x", t);
  return "k:" + std::string(v.sval);
}

struct LexOptions {
  bool positions = false;  // name@position for names, no ';'
  int passes = 1;
  std::vector<std::string> defs = {};  // -D
  bool m = false;                  // -m
};

// In a child in dir: runs the passes over file as the driver does (-D
// definitions included) and prints the tokens, space-separated, one line
// per pass, after whatever the front end itself printed, then the imports.
inline testutil::ChildResult lexFile(const fs::path& dir, const std::string& file, LexOptions o = {}) {
  return testutil::runChild([&] {
    if (chdir(dir.c_str()) != 0) _exit(127);
    startFrontEnd();
    asm_::Dlist = o.defs;
    asm_::debug[uint8_t('m')] = o.m;
    for (asm_::Pass = 1; asm_::Pass <= o.passes; asm_::Pass++) {
      asm_::pinit(file);
      for (const std::string& d : asm_::Dlist) asm_::dodefine(d);
      std::string out;
      asm_::Yylval v;
      for (;;) {
        v = asm_::Yylval();
        int t = asm_::Yylex(v);
        if (t == -1) break;
        if (o.positions) {
          if (t == ';') continue;
          out += tokenText(t, v) + "@" + asm_::Ctxt->LineHist.LineString(asm_::Lineno) + " ";
        } else {
          out += tokenText(t, v) + " ";
        }
      }
      // The end of input stays reported.
      if (asm_::Yylex(v) != -1 || asm_::Yylex(v) != -1) out += "MORE";
      if (!out.empty()) out.pop_back();
      base::WriteStdout(out + "\n");
    }
    if (!asm_::Ctxt->Imports.empty()) {
      std::string imps = "imports:";
      for (const std::string& i : asm_::Ctxt->Imports) imps += " " + i;
      base::WriteStdout(imps + "\n");
    }
    asm_::bstdout->Flush();
    _exit(asm_::nerrors ? 3 : 0);
  });
}

}  // namespace scrivet_test
