// Binomial coefficients and multinomial coefficients, exact or
// reported as overflow, never wrapped.
#pragma once

#include <cstdint>

#include "hompoly/checked.hpp"
#include "hompoly/span.hpp"

namespace hompoly {

// C(n, k), tested in this order: 1 for k = 0 (any n), 1 for n = k, a
// count_error "n=<n> < k=<k>" for n < k, 1 for k < 0, and otherwise
// the exact coefficient.  Throws overflow_error "overflow" when it exceeds
// 2147483647.
[[nodiscard]] std::int32_t binomial(std::int32_t n, std::int32_t k);

// The same coefficient in 64 bits; overflow_error above 2^63 - 1.
[[nodiscard]] std::int64_t binomial64(std::int64_t n, std::int64_t k);

// The same coefficient in 128 bits, for sums whose terms may exceed 64 bits
// while the sum does not; overflow_error above 2^127 - 1.
[[nodiscard]] int128 binomial128(std::int64_t n, std::int64_t k);

// The number of exponent vectors of n variables and total degree d,
// C(n + d - 1, d), in 64 bits.
[[nodiscard]] std::int64_t monomial_count(std::int32_t n, std::int32_t d);

// The multinomial coefficient (sum alpha)! / prod(alpha_v!) of non-negative
// exponents, rounded to the nearest double (+Inf beyond the double range).
[[nodiscard]] double multinomial(span<const std::int32_t> alpha);

}  // namespace hompoly
