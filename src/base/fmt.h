// Formatting of the system's message texts: printf-style verbs with the
// conventions our messages were written for (%v, %q, %#x of 0 is "0x0"...).
//
// Arguments are carried type-erased in `Arg` so that a hook such as the
// context's `Diag` can receive a format plus its arguments and inspect them.
// An Arg never owns what it refers to: it is valid for the call it is made for.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace base {

namespace detail {
template <class T, class = void>
struct HasString : std::false_type {};
template <class T>
struct HasString<T, std::void_t<decltype(std::declval<const T&>().String())>> : std::true_type {};

// The type's name as the compiler spells it, for "%!verb(type=value)" texts.
template <class T>
constexpr std::string_view TypeName() {
  std::string_view s = __PRETTY_FUNCTION__;  // "... [with T = ns::Name; ...]"
  size_t b = s.find("T = ");
  if (b == std::string_view::npos) return "?";
  b += 4;
  return s.substr(b, s.find_first_of(";]", b) - b);
}
}  // namespace detail

class Arg {
 public:
  enum Kind : uint8_t { Int, Uint, Float, Bool, Str, Ptr, Stringer, Nil };

  Arg() : kind_(Nil) {}
  Arg(bool b) : kind_(Bool) { u_.i = b; }
  // Every integer type, char included, formats as a number (as %c prints a
  // number as a character).
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  Arg(T v) : kind_(std::is_signed_v<T> ? Int : Uint), bits_(sizeof(T) * 8) {
    if constexpr (std::is_signed_v<T>) u_.i = v; else u_.u = v;
  }
  template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
  Arg(T v) : Arg(static_cast<std::underlying_type_t<T>>(v)) {}
  Arg(float v) : kind_(Float), bits_(32) { u_.f = v; }
  Arg(double v) : kind_(Float), bits_(64) { u_.f = v; }
  Arg(const char* s) : kind_(s ? Str : Nil) { if (s) sv_ = s; }
  Arg(std::string_view s) : kind_(Str), sv_(s) {}
  Arg(const std::string& s) : kind_(Str), sv_(s) {}
  Arg(std::nullptr_t) : kind_(Nil) {}
  // A record with `std::string String() const` formats through it for %v and
  // %s, by value or through a pointer (a null pointer prints "<nil>").
  template <class T, std::enable_if_t<detail::HasString<T>::value, int> = 0>
  Arg(const T& v) : kind_(Stringer) { u_.p = &v; fn_ = &callString<T, false>; }
  template <class T, std::enable_if_t<detail::HasString<T>::value, int> = 0>
  Arg(T* v) : kind_(Stringer) { u_.p = v; fn_ = &callString<T, true>; }
  // A null pointer stays a pointer: %v prints "<nil>", %p "0x0".
  template <class T, std::enable_if_t<!detail::HasString<T>::value && !std::is_same_v<std::remove_cv_t<T>, char>, int> = 0>
  Arg(T* v) : kind_(Ptr) { u_.p = v; fn_ = &pointerName<T>; }

  Kind kind() const { return kind_; }
  int bits() const { return bits_; }  // width of an Int/Uint/Float
  int64_t i() const { return u_.i; }
  uint64_t u() const { return u_.u; }
  double f() const { return u_.f; }
  bool b() const { return u_.i != 0; }
  std::string_view str() const { return sv_; }
  const void* ptr() const { return u_.p; }
  // Text of a Stringer argument ("<nil>" for a null pointer).
  std::string text() const { return kind_ == Stringer ? fn_(u_.p, false) : std::string(); }
  // Type name of a Stringer or Ptr argument ("" for the other kinds).
  std::string typeName() const { return fn_ && kind_ != Nil ? fn_(nullptr, true) : std::string(); }

 private:
  template <class T, bool ptr>
  static std::string callString(const void* p, bool name) {
    if (name) return (ptr ? "*" : "") + std::string(detail::TypeName<std::remove_cv_t<T>>());
    return p ? static_cast<const T*>(p)->String() : std::string("<nil>");
  }
  template <class T>
  static std::string pointerName(const void*, bool) { return "*" + std::string(detail::TypeName<std::remove_cv_t<T>>()); }

  Kind kind_;
  uint8_t bits_ = 64;
  union {
    int64_t i;
    uint64_t u;
    double f;
    const void* p;
  } u_{};
  std::string_view sv_;
  std::string (*fn_)(const void*, bool name) = nullptr;
};

using ArgList = std::span<const Arg>;

// Formats into a string. Verbs: %d %s %v %x %X %o %c %q %p %t %e %f %g %%,
// flags 0 - + # and space, width and precision (also as '*').
// A verb that does not fit its argument prints "%!verb(kind=value)", a missing
// argument "%!verb(MISSING)" and extra arguments "%!(EXTRA ...)".
std::string Vsprintf(std::string_view format, ArgList args);
void Vappendf(std::string& out, std::string_view format, ArgList args);

template <class... T>
std::string Sprintf(std::string_view format, const T&... args) {
  const Arg a[sizeof...(T) + 1] = {Arg(args)...};
  return Vsprintf(format, ArgList(a, sizeof...(T)));
}
template <class... T>
void Appendf(std::string& out, std::string_view format, const T&... args) {
  const Arg a[sizeof...(T) + 1] = {Arg(args)...};
  Vappendf(out, format, ArgList(a, sizeof...(T)));
}

// The quoting of %q: double quotes, backslash escapes, printable runes kept.
std::string Quote(std::string_view s);

}  // namespace base
