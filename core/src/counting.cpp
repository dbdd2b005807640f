// Exact binomial and multinomial coefficients with overflow detection.
#include "hompoly/counting.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "hompoly/checked.hpp"
#include "hompoly/errors.hpp"

namespace hompoly {
namespace {

constexpr uint128 max_i128 = (uint128{1} << 127) - 1;

[[noreturn]] void throw_count(std::int64_t n, std::int64_t k) {
  throw count_error("n=" + std::to_string(n) + " < k=" + std::to_string(k));
}

// Shared front of the three widths: the conventional cases, then the exact value.
uint128 binomial_checked(std::int64_t n, std::int64_t k, uint128 cap, const char* overflow_text) {
  if (k == 0 || n == k) return 1;
  if (n < k) throw_count(n, k);
  if (k < 0) return 1;
  const uint128 r = binomial_up_to(n, k, cap + 1);
  if (r > cap) {
    throw overflow_error(overflow_text != nullptr ? std::string(overflow_text)
                                                  : "overflow: C(" + std::to_string(n) + ", " +
                                                        std::to_string(k) + ") is too large");
  }
  return r;
}

// Little-endian base-2^32 natural number, just enough for exact
// multinomials up to the double range.
class small_bignum {
 public:
  explicit small_bignum(uint128 v) {
    while (v != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(v));
      v >>= 32;
    }
  }
  void mul(std::uint64_t f) {
    std::uint64_t carry = 0;
    for (auto& l : limbs_) {
      const uint128 p = static_cast<uint128>(l) * f + carry;
      l = static_cast<std::uint32_t>(p);
      carry = static_cast<std::uint64_t>(p >> 32);
    }
    while (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry));
      carry >>= 32;
    }
  }
  void div_exact(std::uint64_t f) {
    uint128 rem = 0;
    for (auto it = limbs_.rbegin(); it != limbs_.rend(); ++it) {
      const uint128 cur = (rem << 32) | *it;
      *it = static_cast<std::uint32_t>(cur / f);
      rem = cur % f;
    }
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  // Rounded to nearest, ties to even.
  [[nodiscard]] double to_double() const {
    if (limbs_.empty()) return 0.0;
    const int top_bits = 32 - leading_zeros(limbs_.back());
    const std::int64_t length = static_cast<std::int64_t>(limbs_.size() - 1) * 32 + top_bits;
    if (length <= 64) {
      std::uint64_t v = 0;
      for (auto it = limbs_.rbegin(); it != limbs_.rend(); ++it) v = (v << 32) | *it;
      return static_cast<double>(v);
    }
    // Top 64 bits and whether anything below them is set.
    std::uint64_t top = 0;
    bool sticky = false;
    for (std::int64_t b = length - 1; b >= 0; --b) {
      const bool bit = ((limbs_[static_cast<std::size_t>(b / 32)] >> (b % 32)) & 1U) != 0;
      if (b >= length - 64) {
        top = (top << 1) | (bit ? 1U : 0U);
      } else if (bit) {
        sticky = true;
        break;
      }
    }
    std::uint64_t mantissa = top >> 11;
    const std::uint64_t rest = top & 0x7FFU;
    if (rest > 0x400U || (rest == 0x400U && (sticky || (mantissa & 1U) != 0))) ++mantissa;
    return std::ldexp(static_cast<double>(mantissa), static_cast<int>(length - 53));
  }

 private:
  std::vector<std::uint32_t> limbs_;
};

// ln(x!) for whole x >= 0, to well within 1e-6 relative: the sum of logs
// up to 32, Stirling's series beyond.  std::lgamma would do, but it
// writes the global signgam, which threads calling it at once race on.
double log_factorial(double x) {
  if (x < 32.0) {
    double sum = 0.0;
    for (double k = 2.0; k <= x; k += 1.0) sum += std::log(k);
    return sum;
  }
  constexpr double half_log_two_pi = 0.91893853320467274178;
  return x * std::log(x) - x + 0.5 * std::log(x) + half_log_two_pi + 1.0 / (12.0 * x);
}

}  // namespace

// The partial products C(n - k + i, i) grow with i, so the walk stops at the
// first one above the limit.  Below 2^64 a product r f of a partial product
// and the next factor fits in 128 bits; above, cancelling gcd(f, i) first
// keeps each step exact without an intermediate wider than the result.
uint128 binomial_up_to(std::int64_t n, std::int64_t k, uint128 limit) {
  k = std::min(k, n - k);
  const auto base = static_cast<uint128>(n - k);
  uint128 r = 1;
  if (limit <= uint128{std::numeric_limits<std::uint64_t>::max()}) {
    for (std::int64_t i = 1; i <= k; ++i) {
      r = r * (base + static_cast<uint128>(i)) / static_cast<uint128>(i);
      if (r > limit) return limit;
    }
    return r;
  }
  for (std::int64_t i = 1; i <= k; ++i) {
    const uint128 f = base + static_cast<uint128>(i);
    const auto ii = static_cast<std::uint64_t>(i);
    const std::uint64_t g = std::gcd(static_cast<std::uint64_t>(f % ii), ii);
    const uint128 q = r / (ii / g);
    const uint128 m = f / g;
    if (q != 0 && m > limit / q) return limit;
    r = q * m;
    if (r > limit) return limit;
  }
  return r;
}

std::int64_t binomial64(std::int64_t n, std::int64_t k) {
  return static_cast<std::int64_t>(binomial_checked(n, k, std::numeric_limits<std::int64_t>::max(), nullptr));
}

int128 binomial128(std::int64_t n, std::int64_t k) {
  return static_cast<int128>(binomial_checked(n, k, max_i128, nullptr));
}

void check_count_and_degree(const char* function, std::int32_t n, std::int32_t d) {
  if (d >= 1 && n < 1) {
    throw count_error(function != nullptr
                          ? std::string(function) + " needs n >= 1 for d = " + std::to_string(d) +
                                ", got n = " + std::to_string(n)
                          : "every variable count must be at least 1, got " + std::to_string(n));
  }
  if (n < 1) throw argument_error("badCount", "n must be a positive integer");
  if (d < 0) throw argument_error("badDegree", "d must be a non-negative integer");
}

std::int64_t monomial_count(std::int32_t n, std::int32_t d) {
  return binomial64(static_cast<std::int64_t>(n) + d - 1, d);
}

double multinomial(span<const std::int32_t> alpha) {
  // Build prod C(prefix_v, alpha_v) starting from the largest part, so
  // that only sum - max steps are taken; zero parts cost nothing.
  std::int64_t total = 0;
  std::int32_t largest = 0;
  for (const std::int32_t a : alpha) {
    total += a;
    largest = std::max(largest, a);
  }

  uint128 w = 1;
  std::int64_t prefix = largest;
  bool skipped_largest = false;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pending;  // steps left after 128 bits
  for (const std::int32_t a : alpha) {
    if (a == 0) continue;
    if (!skipped_largest && a == largest) {
      skipped_largest = true;
      continue;
    }
    for (std::int32_t i = 1; i <= a; ++i) {
      const auto f = static_cast<std::uint64_t>(prefix + i);
      const auto ii = static_cast<std::uint64_t>(i);
      if (!pending.empty()) {
        pending.emplace_back(f, ii);
        continue;
      }
      const std::uint64_t g = std::gcd(static_cast<std::uint64_t>(w % ii), ii);
      const uint128 q = w / g;
      const uint128 m = f / (ii / g);
      // w * f / i, exact: (ii / g) divides f because it divides w * f and is coprime to w / g.
      if (q != 0 && m > max_i128 / q) {
        pending.emplace_back(f, ii);
        continue;
      }
      w = q * m;
    }
    prefix += a;
  }
  if (pending.empty()) return static_cast<double>(w);

  // Past 128 bits: far past the double range it rounds to +Inf; below,
  // finish exactly.
  double log_value = log_factorial(static_cast<double>(total));
  for (const std::int32_t a : alpha) {
    if (a > 1) log_value -= log_factorial(static_cast<double>(a));
  }
  if (log_value / std::log(2.0) > 1100.0) return std::numeric_limits<double>::infinity();
  small_bignum big(w);
  for (const auto& [f, i] : pending) {
    big.mul(f);
    big.div_exact(i);
  }
  return big.to_double();
}

}  // namespace hompoly
