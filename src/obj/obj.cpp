/*
 * Tracks where each global line number came from as files are pushed, popped and renamed by line
 * directives. Every event appends a stack entry and a range starting at its global line; lookups
 * binary-search the ranges for the entry covering a line and give its file and file line. A range
 * that starts before its predecessor opens a new run, and lookups search only from there.
 * linkgetline and linkgetspan turn an entry's absolute file into a symbol and cache it on the
 * entry.
 */
#include "obj/linehist.h"

#include <algorithm>

#include "base/fmt.h"
#include "base/io.h"
#include "base/path.h"
#include "base/wrap.h"
#include "obj/link.h"

namespace obj {

LineStack* LineHist::newEntry() { return &entries_.emplace_back(); }

// If e starts below the last range's start, runStart_ moves, and every earlier range is left out
// of later lookups.
void LineHist::startRange(LineStack* e) {
  Top = e;
  if (!Ranges.empty() && e->Lineno < Ranges.back().Start) runStart_ = Ranges.size();
  Ranges.push_back({e->Lineno, e});
}

void LineHist::Push(int32_t lineno, std::string_view file) {
  LineStack* e = newEntry();
  e->Parent = Top;
  e->Lineno = lineno;
  e->FileLine = 1;
  setFile(e, file);
  startRange(e);
}

void LineHist::Pop(int32_t lineno) {
  if (!Top) return;
  LineStack* ending = Top;
  // A directive entry is stepped over to its parent, so a pop ends the pushed file itself rather
  // than just the directive.
  if (ending->Directive && ending->Parent) ending = ending->Parent;
  LineStack* next = ending->Parent;
  // Popping the outermost file leaves no top. The range with a null stack makes the lines from
  // here on unknown.
  if (!next) {
    Top = nullptr;
    if (!Ranges.empty() && lineno < Ranges.back().Start) runStart_ = Ranges.size();
    Ranges.push_back({lineno, nullptr});
    return;
  }
  LineStack* e = newEntry();
  *e = *next;
  e->Lineno = lineno;
  // The resumed copy continues the parent's numbering at the line where the ended file was pushed.
  e->FileLine = next->fileLineAt(ending->Lineno);
  startRange(e);
}

void LineHist::Update(int32_t lineno, std::string_view file, int32_t line) {
  if (!Top) return;
  LineStack* e = newEntry();
  // A second directive copies the first and keeps its parent. A first directive becomes a child of
  // the real file, so LineString can still show that file in brackets.
  if (Top->Directive) {
    *e = *Top;
  } else {
    e->Parent = Top;
    e->Directive = true;
  }
  e->Lineno = lineno;
  if (e->File != file) setFile(e, file);
  e->FileLine = line;
  startRange(e);
}

void LineHist::setFile(LineStack* e, std::string_view file) {
  std::string abs(file);
  // Relative names are joined to Dir, except names starting with '<' and names from directives.
  if (!Dir.empty() && !base::IsAbs(file) && !(file.size() > 0 && file[0] == '<') && !e->Directive)
    abs = base::Join(Dir, file);
  if (!TrimPathPrefix.empty() && hasPathPrefix(abs, TrimPathPrefix)) {
    if (abs.size() == TrimPathPrefix.size())
      abs.clear();
    else
      abs = abs.substr(TrimPathPrefix.size() + 1);
  } else if (!ZUROOT_FINAL.empty() && ZUROOT_FINAL != ZUROOT && hasPathPrefix(abs, ZUROOT)) {
    abs = ZUROOT_FINAL + abs.substr(ZUROOT.size());
  }
  if (abs.empty()) abs = "??";
  e->AbsFile = base::Clean(abs);
  e->File = file.empty() ? std::string("??") : std::string(file);
}

LineStack* LineHist::At(int32_t lineno) const { return At(lineno, Ranges.size()); }

// Only the first `ranges` ranges are searched, so a caller can ask as the table stood when it had
// that many.
LineStack* LineHist::At(int32_t lineno, size_t ranges) const {
  const size_t last = std::min(ranges, Ranges.size());
  const size_t first = std::min(runStart_, last);
  // Lookups come in line order, mostly inside the range of the last one.
  // The remembered range is checked against the table as it is now, so it
  // needs no care when ranges are added.
  const size_t k = lastRange_;
  if (k >= first && k < last && Ranges[k].Start <= lineno && (k + 1 == last || lineno < Ranges[k + 1].Start))
    return Ranges[k].Stack;
  auto it = std::upper_bound(Ranges.begin() + std::ptrdiff_t(first), Ranges.begin() + std::ptrdiff_t(last), lineno,
                             [](int32_t l, const LineRange& r) { return l < r.Start; });
  // A line before the run's first range has no entry.
  if (it == Ranges.begin() + std::ptrdiff_t(first)) return nullptr;
  lastRange_ = size_t(it - Ranges.begin()) - 1;
  return Ranges[lastRange_].Stack;
}

LineStack* LineHist::At(int32_t lineno, int64_t* lo, int64_t* hi) const {
  LineStack* e = At(lineno);
  if (!e) {
    *lo = lineno;
    *hi = int64_t(lineno) + 1;
    return nullptr;
  }
  // At found the range and remembered it.
  const size_t k = lastRange_;
  *lo = Ranges[k].Start;
  *hi = k + 1 < Ranges.size() ? int64_t(Ranges[k + 1].Start) : int64_t(INT32_MAX) + 1;
  return e;
}

std::string LineHist::LineString(int32_t lineno) const { return LineString(lineno, Ranges.size()); }

std::string LineHist::LineString(int32_t lineno, size_t ranges) const {
  const LineStack* e = At(lineno, ranges);
  if (!e) return "<unknown line number>";
  std::string text = base::Sprintf("%s:%d", e->File, e->fileLineAt(lineno));
  if (e->Directive && e->Parent)
    base::Appendf(text, "[%s:%d]", e->Parent->File, e->Parent->fileLineAt(lineno));
  return text;
}

std::pair<std::string, int32_t> LineHist::FileLine(int32_t lineno) const {
  const LineStack* e = At(lineno);
  if (!e) return {"??", 0};
  return {e->File, e->fileLineAt(lineno)};
}

std::pair<std::string, int32_t> LineHist::AbsFileLine(int32_t lineno) const {
  const LineStack* e = At(lineno);
  if (!e) return {"??", 0};
  return {e->AbsFile, e->fileLineAt(lineno)};
}

static char foldPathByte(char c) {
  if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
  if (c == '\\') return '/';
  return c;
}

// Case is ignored and '\\' matches '/'. The prefix must also end at a separator in s: "/a" is a
// prefix of "/A/b" but not of "/ab".
bool hasPathPrefix(std::string_view s, std::string_view t) {
  if (t.size() > s.size()) return false;
  for (size_t i = 0; i < t.size(); i++)
    if (foldPathByte(s[i]) != foldPathByte(t[i])) return false;
  return s.size() == t.size() || s[t.size()] == '/' || s[t.size()] == '\\';
}

void linkgetline(Link* ctxt, int32_t lineno, LSym** f, int32_t* l) {
  LineStack* e = ctxt->LineHist.At(lineno);
  if (!e || e->AbsFile.empty()) {
    *f = ctxt->LookupSym("??", VERSION_LOCAL);
    *l = 0;
    return;
  }
  if (!e->Sym) e->Sym = ctxt->LookupSym(e->AbsFile, VERSION_LOCAL);
  *f = e->Sym;
  *l = e->fileLineAt(lineno);
}

void linkgetspan(Link* ctxt, int32_t lineno, LineSpan* s) {
  LineStack* e = ctxt->LineHist.At(lineno, &s->lo, &s->hi);
  if (!e || e->AbsFile.empty()) {
    s->f = ctxt->LookupSym("??", VERSION_LOCAL);
    s->e = nullptr;
    return;
  }
  if (!e->Sym) e->Sym = ctxt->LookupSym(e->AbsFile, VERSION_LOCAL);
  s->f = e->Sym;
  s->e = e;
}

void Linkprfile(Link* ctxt, int32_t line) {
  base::WriteStdout(base::Sprintf("%s ", ctxt->LineHist.LineString(line)));
}

}  // namespace obj
