// A context for the back end's tests that records every diagnostic.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "obj/link.h"
#include "obj/ppc64/aout.h"
#include "obj/ppc64/asm9.h"

namespace ppc64::testing {

struct DiagRecord {
  std::string format;
  // Arguments as text: strings as they are, signed integers in decimal,
  // unsigned ones in hexadecimal, instructions as "<prog>".
  std::vector<std::string> args;
};

inline std::string argText(const base::Arg& a) {
  switch (a.kind()) {
    case base::Arg::Str: return std::string(a.str());
    case base::Arg::Int: return std::to_string(a.i());
    case base::Arg::Uint: {
      char buf[24];
      std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(a.u()));
      return buf;
    }
    case base::Arg::Stringer: return "<prog>";
    default: return "?";
  }
}

struct Context {
  obj::Link ctxt;
  std::vector<DiagRecord> diags;

  explicit Context(obj::LinkArch* arch = &Linkppc64) {
    init();
    ctxt.Arch = arch;
    ctxt.Diag = [this](std::string_view format, base::ArgList args) {
      DiagRecord d{std::string(format), {}};
      for (const base::Arg& a : args) d.args.push_back(argText(a));
      diags.push_back(std::move(d));
    };
    // Tests that look rows up before any function is assembled need the table.
    if (oprange[ANDN - ABase].start == oprange[ANDN - ABase].stop) buildop(&ctxt);
  }
  std::vector<std::string> formats() const {
    std::vector<std::string> v;
    for (const DiagRecord& d : diags) v.push_back(d.format);
    return v;
  }
};

}  // namespace ppc64::testing
