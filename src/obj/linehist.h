// The history of the include and line-directive stack over global line
// numbers: answers "which file and line is global line n".
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "base/wrap.h"

namespace obj {

struct LSym;
struct Link;

struct LineStack {
  LineStack* Parent = nullptr;
  int32_t Lineno = 0;
  std::string File;
  std::string AbsFile;
  int32_t FileLine = 0;
  bool Directive = false;
  LSym* Sym = nullptr;

  int32_t fileLineAt(int32_t lineno) const { return base::wrap_add(FileLine, base::wrap_sub(lineno, Lineno)); }
};

struct LineRange {
  int32_t Start = 0;
  LineStack* Stack = nullptr;
};

struct LineHist {
  LineStack* Top = nullptr;
  std::vector<LineRange> Ranges;
  std::string Dir;
  std::string TrimPathPrefix;
  std::string ZUROOT;
  std::string ZUROOT_FINAL;

  void Push(int32_t lineno, std::string_view file);
  void Pop(int32_t lineno);
  void Update(int32_t lineno, std::string_view file, int32_t line);
  LineStack* At(int32_t lineno) const;
  // The same, and the lines [*lo, *hi) around lineno that get the same
  // answer from the history as it is now.
  LineStack* At(int32_t lineno, int64_t* lo, int64_t* hi) const;
  std::string LineString(int32_t lineno) const;
  // The same as they were answered when the history held its first `ranges`
  // ranges: a message made later for an earlier line.
  LineStack* At(int32_t lineno, size_t ranges) const;
  std::string LineString(int32_t lineno, size_t ranges) const;
  std::pair<std::string, int32_t> FileLine(int32_t lineno) const;
  std::pair<std::string, int32_t> AbsFileLine(int32_t lineno) const;

 private:
  void setFile(LineStack* e, std::string_view file);
  void startRange(LineStack* e);
  LineStack* newEntry();

  std::deque<LineStack> entries_;
  size_t runStart_ = 0;  // index of the first range of the current run
  mutable size_t lastRange_ = 0;  // the range of the last lookup
};

bool hasPathPrefix(std::string_view s, std::string_view t);
void linkgetline(Link* ctxt, int32_t lineno, LSym** f, int32_t* l);

// What linkgetline answers over a run of lines, for walks that ask about
// line after line while the history stays as it is.
struct LineSpan {
  int64_t lo = 0, hi = 0;  // the lines [lo, hi) it holds for; none at first
  LSym* f = nullptr;
  const LineStack* e = nullptr;  // null: line 0 in f
};
void linkgetspan(Link* ctxt, int32_t lineno, LineSpan* s);
// linkgetline through s, which is refilled when lineno is outside it.
inline void linkgetline(Link* ctxt, int32_t lineno, LineSpan* s, LSym** f, int32_t* l) {
  if (lineno < s->lo || lineno >= s->hi) linkgetspan(ctxt, lineno, s);
  *f = s->f;
  *l = s->e ? s->e->fileLineAt(lineno) : 0;
}
void Linkprfile(Link* ctxt, int32_t line);

}  // namespace obj
