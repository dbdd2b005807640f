// Every compiler extension the project uses, in one place: 128-bit
// integers, overflow-checked 64-bit arithmetic, bit counts, prefetch, a
// spin-wait hint, unaliased pointers and copies of vector loops for wider
// instruction sets.
// GCC and Clang use their builtins; other compilers take a standard path,
// which defining HOMPOLY_PORTABLE_INT128 selects on GCC and Clang too.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#if (defined(__GNUC__) || defined(__clang__)) && !defined(HOMPOLY_PORTABLE_INT128)
#define HOMPOLY_BUILTINS 1
#endif

// A pointer through which alone its array is reached in a function, so
// that loops over several arrays need no test of their overlap.
#if defined(__GNUC__) || defined(__clang__)
#define HOMPOLY_RESTRICT __restrict__
#elif defined(_MSC_VER)
#define HOMPOLY_RESTRICT __restrict
#else
#define HOMPOLY_RESTRICT
#endif

// Marks a function of long vector loops to be compiled three times, for
// AVX-512, for AVX2 and for the baseline, the loader choosing the copy the
// processor can run (GCC on x86-64 ELF systems, whose loader picks among
// such clones; not under a sanitizer, whose runtime is not ready when the
// loader asks).  The three-part sums of the orbit walk ran 1.6x as fast in
// the AVX-512 copy as in the AVX2 one on this machine's processor (0.45
// against 0.73 ns an entry), its 32 vector registers holding the loop's
// temporaries; the operations, and so the results, are the same.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__) && !defined(HOMPOLY_NO_CLONES)
#define HOMPOLY_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define HOMPOLY_VECTOR_CLONES
#endif

namespace hompoly {

#if defined(__SIZEOF_INT128__) && !defined(HOMPOLY_PORTABLE_INT128)
// 128-bit integers for intermediates that may pass 64 bits.
__extension__ typedef __int128 int128;
__extension__ typedef unsigned __int128 uint128;
#else
// 128-bit integers as two 64-bit halves, with the operations the core
// uses: wrapping +, -, *, shifts and |, / and %, comparisons, and
// conversions from and to the built-in integers and double.
class uint128 {
 public:
  constexpr uint128() = default;
  // From any built-in integer, sign-extended as the built-in types convert.
  template <class T, class = std::enable_if_t<std::is_integral_v<T> > >
  constexpr uint128(T v) noexcept  // NOLINT(google-explicit-constructor)
      : high_(std::is_signed_v<T> && v < 0 ? ~std::uint64_t{0} : 0), low_(static_cast<std::uint64_t>(v)) {}
  constexpr uint128(std::uint64_t high, std::uint64_t low) noexcept : high_(high), low_(low) {}

  template <class T, class = std::enable_if_t<std::is_integral_v<T> > >
  constexpr explicit operator T() const noexcept {
    return static_cast<T>(low_);
  }
  // Rounded to nearest, ties to even, as the built-in conversion rounds.
  explicit operator double() const noexcept {
    if (high_ == 0) return static_cast<double>(low_);
    int shift = 1;
    while (shift < 64 && (high_ >> shift) != 0) ++shift;
    // The top 64 bits, the lowest of them set when a dropped bit is: past
    // the 53 bits a double holds, that decides rounding exactly as the
    // whole tail would.
    const std::uint64_t top = shift == 64 ? high_ : (high_ << (64 - shift)) | (low_ >> shift);
    const bool dropped = shift == 64 ? low_ != 0 : (low_ & ((std::uint64_t{1} << shift) - 1)) != 0;
    return std::ldexp(static_cast<double>(top | (dropped ? 1U : 0U)), shift);
  }
  [[nodiscard]] constexpr std::uint64_t high() const noexcept { return high_; }

  friend constexpr uint128 operator+(uint128 a, uint128 b) noexcept {
    const std::uint64_t low = a.low_ + b.low_;
    return {a.high_ + b.high_ + (low < a.low_ ? 1U : 0U), low};
  }
  friend constexpr uint128 operator-(uint128 a, uint128 b) noexcept {
    return {a.high_ - b.high_ - (a.low_ < b.low_ ? 1U : 0U), a.low_ - b.low_};
  }
  friend constexpr uint128 operator*(uint128 a, uint128 b) noexcept {
    const uint128 low = wide_product(a.low_, b.low_);
    return {low.high_ + a.high_ * b.low_ + a.low_ * b.high_, low.low_};
  }
  friend constexpr uint128 operator/(uint128 a, uint128 b) noexcept { return divide(a, b, nullptr); }
  friend constexpr uint128 operator%(uint128 a, uint128 b) noexcept {
    uint128 r;
    (void)divide(a, b, &r);
    return r;
  }
  friend constexpr uint128 operator<<(uint128 a, int s) noexcept {
    if (s == 0) return a;
    if (s >= 64) return {a.low_ << (s - 64), 0};
    return {(a.high_ << s) | (a.low_ >> (64 - s)), a.low_ << s};
  }
  friend constexpr uint128 operator>>(uint128 a, int s) noexcept {
    if (s == 0) return a;
    if (s >= 64) return {0, a.high_ >> (s - 64)};
    return {a.high_ >> s, (a.low_ >> s) | (a.high_ << (64 - s))};
  }
  friend constexpr uint128 operator|(uint128 a, uint128 b) noexcept {
    return {a.high_ | b.high_, a.low_ | b.low_};
  }
  constexpr uint128& operator+=(uint128 b) noexcept { return *this = *this + b; }
  constexpr uint128& operator-=(uint128 b) noexcept { return *this = *this - b; }
  constexpr uint128& operator>>=(int s) noexcept { return *this = *this >> s; }

  friend constexpr bool operator==(uint128 a, uint128 b) noexcept {
    return a.high_ == b.high_ && a.low_ == b.low_;
  }
  friend constexpr bool operator!=(uint128 a, uint128 b) noexcept { return !(a == b); }
  friend constexpr bool operator<(uint128 a, uint128 b) noexcept {
    return a.high_ != b.high_ ? a.high_ < b.high_ : a.low_ < b.low_;
  }
  friend constexpr bool operator>(uint128 a, uint128 b) noexcept { return b < a; }
  friend constexpr bool operator<=(uint128 a, uint128 b) noexcept { return !(b < a); }
  friend constexpr bool operator>=(uint128 a, uint128 b) noexcept { return !(a < b); }

 private:
  // The full product of two 64-bit values, from 32-bit halves.
  static constexpr uint128 wide_product(std::uint64_t a, std::uint64_t b) noexcept {
    const std::uint64_t a0 = a & 0xFFFFFFFFU, a1 = a >> 32, b0 = b & 0xFFFFFFFFU, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFU) + (p10 & 0xFFFFFFFFU);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFU)};
  }
  // a / b (b != 0), the remainder in *rest when asked: in 64 bits when both
  // fit, 32 bits of the quotient per step for a divisor below 2^32 (the
  // common case), else one bit per step.
  static constexpr uint128 divide(uint128 a, uint128 b, uint128* rest) noexcept {
    if (a.high_ == 0 && b.high_ == 0) {
      if (rest != nullptr) *rest = a.low_ % b.low_;
      return a.low_ / b.low_;
    }
    if (b.high_ == 0 && (b.low_ >> 32) == 0) {
      const std::uint64_t limbs[4] = {a.high_ >> 32, a.high_ & 0xFFFFFFFFU, a.low_ >> 32,
                                      a.low_ & 0xFFFFFFFFU};
      std::uint64_t q[4] = {};
      std::uint64_t r = 0;
      for (int i = 0; i < 4; ++i) {
        const std::uint64_t current = (r << 32) | limbs[i];  // r < b < 2^32
        q[i] = current / b.low_;
        r = current % b.low_;
      }
      if (rest != nullptr) *rest = r;
      return {(q[0] << 32) | q[1], (q[2] << 32) | q[3]};
    }
    uint128 quotient;
    uint128 remainder;
    for (int bit = 127; bit >= 0; --bit) {
      remainder = (remainder << 1) | ((a >> bit).low_ & 1U);
      if (remainder >= b) {
        remainder -= b;
        quotient = quotient | (uint128{1} << bit);
      }
    }
    if (rest != nullptr) *rest = remainder;
    return quotient;
  }

  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
};

// The signed counterpart, in two's complement: +, -, * wrap as the
// unsigned operations do, comparisons read the sign.
class int128 {
 public:
  constexpr int128() = default;
  template <class T, class = std::enable_if_t<std::is_integral_v<T> > >
  constexpr int128(T v) noexcept : bits_(v) {}  // NOLINT(google-explicit-constructor)
  constexpr explicit int128(uint128 bits) noexcept : bits_(bits) {}

  template <class T, class = std::enable_if_t<std::is_integral_v<T> > >
  constexpr explicit operator T() const noexcept {
    return static_cast<T>(bits_);
  }
  explicit operator double() const noexcept {
    return negative() ? -static_cast<double>(magnitude()) : static_cast<double>(bits_);
  }
  constexpr explicit operator uint128() const noexcept { return bits_; }

  friend constexpr int128 operator+(int128 a, int128 b) noexcept { return int128(a.bits_ + b.bits_); }
  friend constexpr int128 operator-(int128 a, int128 b) noexcept { return int128(a.bits_ - b.bits_); }
  friend constexpr int128 operator*(int128 a, int128 b) noexcept { return int128(a.bits_ * b.bits_); }
  constexpr int128& operator+=(int128 b) noexcept { return *this = *this + b; }
  constexpr int128& operator-=(int128 b) noexcept { return *this = *this - b; }

  friend constexpr bool operator==(int128 a, int128 b) noexcept { return a.bits_ == b.bits_; }
  friend constexpr bool operator!=(int128 a, int128 b) noexcept { return a.bits_ != b.bits_; }
  friend constexpr bool operator<(int128 a, int128 b) noexcept {
    return a.negative() != b.negative() ? a.negative() : a.bits_ < b.bits_;
  }
  friend constexpr bool operator>(int128 a, int128 b) noexcept { return b < a; }
  friend constexpr bool operator<=(int128 a, int128 b) noexcept { return !(b < a); }
  friend constexpr bool operator>=(int128 a, int128 b) noexcept { return !(a < b); }

 private:
  [[nodiscard]] constexpr bool negative() const noexcept { return (bits_.high() >> 63) != 0; }
  [[nodiscard]] constexpr uint128 magnitude() const noexcept {
    return negative() ? uint128{} - bits_ : bits_;
  }

  uint128 bits_;
};
#endif

// Whether a * b overflows 64 bits; the product in `out` otherwise.
[[nodiscard]] inline bool mul_overflows(std::int64_t a, std::int64_t b, std::int64_t& out) {
#ifdef HOMPOLY_BUILTINS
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
#ifdef HOMPOLY_BUILTINS
  return __builtin_clz(v);
#else
  int n = 0;
  for (std::uint32_t bit = std::uint32_t{1} << 31; (v & bit) == 0; bit >>= 1) ++n;
  return n;
#endif
}

// The number of trailing zero bits of a non-zero 64-bit value.
[[nodiscard]] inline int trailing_zeros(std::uint64_t v) {
#ifdef HOMPOLY_BUILTINS
  return __builtin_ctzll(v);
#else
  int n = 0;
  for (; (v & 1U) == 0; v >>= 1) ++n;
  return n;
#endif
}

// The number of set bits of a 64-bit value.
[[nodiscard]] inline int bit_count(std::uint64_t v) {
#ifdef HOMPOLY_BUILTINS
  return __builtin_popcountll(v);
#else
  int n = 0;
  for (; v != 0; v &= v - 1) ++n;
  return n;
#endif
}

// Asks for the cache line holding `p` ahead of a read; a hint only.
inline void prefetch(const void* p) {
#ifdef HOMPOLY_BUILTINS
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// Tells the processor that this thread spins waiting for another; a hint
// only.
inline void spin_pause() {
#if defined(HOMPOLY_BUILTINS) && (defined(__x86_64__) || defined(__i386__))
  __builtin_ia32_pause();
#elif defined(HOMPOLY_BUILTINS) && defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

}  // namespace hompoly
