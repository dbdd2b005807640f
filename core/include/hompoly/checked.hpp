// Integer arithmetic that reports overflow instead of wrapping.
#pragma once

#include <cstdint>

#include "hompoly/errors.hpp"

namespace hompoly {

// 128-bit integers for intermediates that may pass 64 bits (GCC and Clang).
__extension__ typedef __int128 int128;
__extension__ typedef unsigned __int128 uint128;

[[nodiscard]] inline std::int64_t checked_add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) throw overflow_error("overflow: a sum exceeds 64 bits");
  return r;
}

[[nodiscard]] inline std::int64_t checked_mul(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) throw overflow_error("overflow: a product exceeds 64 bits");
  return r;
}

}  // namespace hompoly
