// Two's-complement wrap-around arithmetic without undefined behaviour.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

namespace base {

template <class T> using U = std::make_unsigned_t<T>;

template <class T> constexpr T wrap_add(T a, T b) { return T(U<T>(a) + U<T>(b)); }
template <class T> constexpr T wrap_sub(T a, T b) { return T(U<T>(a) - U<T>(b)); }
// Narrow types promote to int, where 0xffff * 0xffff would overflow: multiply
// in at least unsigned int.
template <class T> constexpr T wrap_mul(T a, T b) {
  using M = std::common_type_t<U<T>, unsigned>;
  return T(M(U<T>(a)) * M(U<T>(b)));
}
template <class T> constexpr T wrap_neg(T a) { return T(U<T>(0) - U<T>(a)); }
// Shift left by any count: 0 once the count reaches the width.
template <class T> constexpr T wrap_shl(T a, uint64_t n) {
  return n >= sizeof(T) * 8 ? T(0) : T(U<T>(a) << n);
}
// Shift right by any count; a signed value keeps filling with its sign.
template <class T> constexpr T shr(T a, uint64_t n) {
  if (n >= sizeof(T) * 8) {
    if constexpr (std::is_signed_v<T>) return a < 0 ? T(-1) : T(0);
    else return T(0);
  }
  return T(a >> n);
}
// Division that defines the cases C++ leaves undefined: x / -1 of the minimum
// wraps to the minimum; a zero divisor gives 0 (callers report it first).
template <class T> constexpr T wrap_div(T a, T b) {
  if (b == 0) return 0;
  if constexpr (std::is_signed_v<T>) if (b == -1) return wrap_neg(a);
  return a / b;
}
template <class T> constexpr T wrap_rem(T a, T b) {
  if (b == 0) return 0;
  if constexpr (std::is_signed_v<T>) if (b == -1) return 0;
  return a % b;
}
// Float to integer conversion as the hardware would do it, defined for every
// input: NaN and out-of-range values give the minimum value.
inline int64_t float_to_int64(double f) {
  if (!(f >= -9223372036854775808.0 && f < 9223372036854775808.0)) return std::numeric_limits<int64_t>::min();
  return int64_t(f);
}

}  // namespace base
