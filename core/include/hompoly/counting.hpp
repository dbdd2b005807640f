// Binomial coefficients and multinomial coefficients, exact or
// reported as overflow, never wrapped.
#pragma once

#include <cstdint>

#include "hompoly/checked.hpp"
#include "hompoly/span.hpp"

namespace hompoly {

// C(n, k) for 0 <= k <= n, or `limit` when it exceeds limit: a count
// saturated at a bound rather than refused.
[[nodiscard]] uint128 binomial_up_to(std::int64_t n, std::int64_t k, uint128 limit);

// C(n, k), tested in this order: 1 for k = 0 (any n), 1 for n = k, a
// count_error "n=<n> < k=<k>" for n < k, 1 for k < 0, and otherwise
// the exact coefficient; overflow_error above 2^63 - 1.
[[nodiscard]] std::int64_t binomial64(std::int64_t n, std::int64_t k);

// The same coefficient in 128 bits, for sums whose terms may exceed 64 bits
// while the sum does not; overflow_error above 2^127 - 1.
[[nodiscard]] int128 binomial128(std::int64_t n, std::int64_t k);

// Checks the count n of variables and the degree d of a call to
// `function`: count_error "<function> needs n >= 1 for d = <d>, got n =
// <n>" for n < 1 with d >= 1, where the count C(n + d - 1, d) cannot be
// formed ("every variable count must be at least 1, got <n>" when function
// is null: the counts of a product, each of degree 1); then argument_error
// badCount for n < 1 and badDegree for d < 0.  The texts name only what
// the caller passed.
void check_count_and_degree(const char* function, std::int32_t n, std::int32_t d);

// The number of exponent vectors of n variables and total degree d,
// C(n + d - 1, d), in 64 bits.
[[nodiscard]] std::int64_t monomial_count(std::int32_t n, std::int32_t d);

// The multinomial coefficient (sum alpha)! / prod(alpha_v!) of non-negative
// exponents, rounded to the nearest double (+Inf beyond the double range).
[[nodiscard]] double multinomial(span<const std::int32_t> alpha);

}  // namespace hompoly
