// Every compiler extension the project uses, in one place: 128-bit
// integers, overflow-checked 64-bit arithmetic, bit counts and prefetch.
// GCC and Clang use their builtins; other compilers take a standard path.
#pragma once

#include <cstdint>
#include <limits>

namespace hompoly {

#if defined(__GNUC__) || defined(__clang__)
// 128-bit integers for intermediates that may pass 64 bits.
__extension__ typedef __int128 int128;
__extension__ typedef unsigned __int128 uint128;
#endif

// Whether a + b overflows 64 bits; the sum in `out` otherwise.
[[nodiscard]] inline bool add_overflows(std::int64_t a, std::int64_t b, std::int64_t& out) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_add_overflow(a, b, &out);
#else
  if ((b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) ||
      (b < 0 && a < std::numeric_limits<std::int64_t>::min() - b)) {
    return true;
  }
  out = a + b;
  return false;
#endif
}

// Whether a * b overflows 64 bits; the product in `out` otherwise.
[[nodiscard]] inline bool mul_overflows(std::int64_t a, std::int64_t b, std::int64_t& out) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_mul_overflow(a, b, &out);
#else
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  if (a == 0 || b == 0) {
    out = 0;
    return false;
  }
  if (a > 0 ? (b > 0 ? a > max / b : b < min / a) : (b > 0 ? a < min / b : a != 0 && b < max / a)) {
    return true;
  }
  out = a * b;
  return false;
#endif
}

// The number of leading zero bits of a non-zero 32-bit value.
[[nodiscard]] inline int leading_zeros(std::uint32_t v) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_clz(v);
#else
  int n = 0;
  for (std::uint32_t bit = std::uint32_t{1} << 31; (v & bit) == 0; bit >>= 1) ++n;
  return n;
#endif
}

// Asks for the cache line holding `p` ahead of a read; a hint only.
inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

}  // namespace hompoly
