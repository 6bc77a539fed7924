// Running ahead: the first pass doing the second pass's work (see asm.h).
#include <cstdint>
#include <vector>

#include "asm/asm.h"
#include "base/wrap.h"

namespace asm_ {

bool ahead = false;
bool mayRunAhead = true;

namespace {

// A branch target whose label was not defined when it was read.
struct Target {
  Sym* label;
  Sym* name;                 // the label as written, for the message
  int64_t off;
  int32_t lineno;            // where it was read
  size_t ranges;             // the size of the line history then
  obj::Addr* to = nullptr;   // the operand, once its record is made
  bool undefined = false;    // never defined: an error
};

// A message of the second pass, in the order the second pass gives them: an
// error line, or the place of a target's message should it be undefined.
struct Held {
  std::string line;
  size_t target = SIZE_MAX;
};

std::vector<Target> targets;
std::vector<size_t> open;  // the targets not settled
std::vector<Held> held;
size_t heldErrors = 0;
size_t untaken = SIZE_MAX;  // the target the next record takes

void settle(Target& t) {
  if (t.to) t.to->Offset = base::wrap_add(t.label->Value, t.off);
}

void clear() {
  targets.clear();
  open.clear();
  held.clear();
  heldErrors = 0;
  untaken = SIZE_MAX;
}

}  // namespace

void dropAhead() {
  ahead = false;
  clear();
}

void Yyerror2(std::string_view format, base::ArgList args) {
  if (!ahead) {
    Yyerror(format, args);
    return;
  }
  held.push_back({errorLine(Lineno, Ctxt->LineHist.Ranges.size(), format, args)});
  heldErrors++;
}

void holdTarget(Sym* label, Sym* name, int64_t off) {
  untaken = targets.size();
  open.push_back(targets.size());
  held.push_back({{}, targets.size()});
  targets.push_back({label, name, off, Lineno, Ctxt->LineHist.Ranges.size()});
}

void takeTarget(obj::Addr* to) {
  if (untaken != SIZE_MAX) targets[untaken].to = to;
  untaken = SIZE_MAX;
}

bool aheadSettled() {
  if (!ahead) return true;
  // A label is defined once, so one defined now has its final value. Labels
  // belong to the function that reads them: one still missing when the next
  // function starts is most likely an error, which the two passes in turn
  // report in their order.
  for (size_t i : open) {
    Target& t = targets[i];
    if (t.label->Type != LLAB) {
      dropAhead();
      return false;
    }
    settle(t);
  }
  open.clear();
  if (heldErrors != 0) return false;
  // Nothing held is an error: what the next function adds starts afresh.
  clear();
  return true;
}

void endAhead() {
  for (size_t i : open) {
    Target& t = targets[i];
    settle(t);
    t.undefined = t.label->Type != LLAB;
  }
  ahead = false;
  std::vector<Held> messages;
  messages.swap(held);
  std::vector<Target> ts;
  ts.swap(targets);
  clear();
  for (const Held& h : messages) {
    if (h.target == SIZE_MAX) {
      reportError(h.line);
    } else if (const Target& t = ts[h.target]; t.undefined) {
      const base::Arg a[] = {base::Arg(t.name->Name)};
      reportError(errorLine(t.lineno, t.ranges, "undefined label: %s", base::ArgList(a, 1)));
    }
  }
  // The second pass would have read every "#pragma lib" again.
  std::vector<std::string>& imports = Ctxt->Imports;
  const size_t n = imports.size();
  imports.reserve(2 * n);
  for (size_t i = 0; i < n; i++) imports.push_back(imports[i]);
}

}  // namespace asm_
