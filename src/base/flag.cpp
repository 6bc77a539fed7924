/*
 * Implements the flag parser. Var registers each flag and stores the text of its value's String as
 * the default. Parse then walks the arguments, finds each flag by a linear search on its name and
 * passes the flag's text to FlagValue::Set. A bad argument, an unknown flag, or -h/-help writes a
 * message and the name-sorted Defaults listing to standard error, then exits with status 2.
 * Repeating a CountFlag raises its count.
 */
#include "base/flag.h"

#include <algorithm>
#include <charconv>

#include "base/fmt.h"
#include "base/io.h"

namespace base {

std::string CountFlag::String() const { return Sprintf("%d", *p_); }

std::string CountFlag::Set(const std::string& s) {
  if (s == "true") {
    ++*p_;
    return "";
  }
  if (s == "false") {
    *p_ = 0;
    return "";
  }
  // The leading '+' is dropped because from_chars does not accept one, while "-3" still parses as
  // negative. Empty text, trailing characters or overflow are refused; for "3x", parsing stops at
  // 'x', so end falls short of the end of the text.
  std::string_view v(s);
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  int n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return Sprintf("invalid count %q", s);
  *p_ = n;
  return "";
}

void FlagSet::Var(std::unique_ptr<FlagValue> v, const std::string& name, const std::string& usage) {
  // The default is recorded before any Set, so Defaults shows the initial value, not the parsed
  // one.
  std::string def = v->String();
  flags_.push_back({name, usage, def, std::move(v)});
}

FlagSet::Flag* FlagSet::find(const std::string& name) {
  for (Flag& f : flags_)
    if (f.name == name) return &f;
  return nullptr;
}

std::string FlagSet::Defaults() const {
  std::vector<const Flag*> sorted;
  for (const Flag& f : flags_) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::string out;
  for (const Flag* f : sorted) {
    std::string s = "  -" + f->name;
    std::string ph = f->value->placeholder();
    if (!ph.empty()) s += " " + ph;
    // Only a one-letter flag without a placeholder ("  -S" is 4 characters) keeps its usage on the
    // same line after a tab; every other flag puts the usage on an indented next line.
    if (s.size() <= 4)
      s += "\t";
    else
      s += "\n    \t";
    s += f->usage;
    // Zero-like defaults ("", "0", "false") are left out of the listing.
    if (!f->defValue.empty() && f->defValue != "0" && f->defValue != "false") {
      if (f->value->isString())
        Appendf(s, " (default %q)", f->defValue);
      else
        Appendf(s, " (default %v)", f->defValue);
    }
    out += s + "\n";
  }
  return out;
}

void FlagSet::PrintDefaults() const { WriteStderr(Defaults()); }

void FlagSet::failf(const std::string& msg) const {
  WriteStderr(msg + "\n" + Sprintf("Usage of %s:\n", prog_) + Defaults());
  Exit(2);
}

std::vector<std::string> FlagSet::Parse(const std::vector<std::string>& args) {
  size_t i = 0;
  while (i < args.size()) {
    const std::string& a = args[i];
    // Parsing stops at the first argument that is not a flag, so flags after a positional argument
    // are returned with the remainder; a lone "-" also ends the flags.
    if (a.size() < 2 || a[0] != '-') break;
    size_t dashes = 1;
    if (a[1] == '-') {
      dashes = 2;
      if (a.size() == 2) {  // "--" ends the flags
        i++;
        break;
      }
    }
    std::string name = a.substr(dashes);
    // Rejects forms such as "---x" and "-=x".
    if (name.empty() || name[0] == '-' || name[0] == '=') failf(Sprintf("bad flag syntax: %s", a));
    i++;
    bool hasValue = false;
    std::string value;
    size_t eq = name.find('=');
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    Flag* f = find(name);
    if (!f) {
      if (name == "h" || name == "help") {
        WriteStderr(Sprintf("Usage of %s:\n", prog_) + Defaults());
        Exit(2);
      }
      failf(Sprintf("flag provided but not defined: -%s", name));
    }
    // Boolean flags never take the next argument as their value; only "-name=value" supplies one,
    // otherwise Set("true") is called.
    if (f->value->IsBoolFlag()) {
      if (hasValue) {
        std::string err = f->value->Set(value);
        if (!err.empty()) failf(Sprintf("invalid boolean value %q for -%s: %v", value, name, err));
      } else {
        f->value->Set("true");
      }
      continue;
    }
    // A non-boolean flag without "=" takes the next argument as its value, even if that argument
    // starts with '-'.
    if (!hasValue) {
      if (i >= args.size()) failf(Sprintf("flag needs an argument: -%s", name));
      value = args[i++];
    }
    std::string err = f->value->Set(value);
    if (!err.empty()) failf(Sprintf("invalid value %q for flag -%s: %v", value, name, err));
  }
  return std::vector<std::string>(args.begin() + std::ptrdiff_t(i), args.end());
}

}  // namespace base
