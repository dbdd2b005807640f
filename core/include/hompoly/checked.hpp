// Integer arithmetic that reports overflow instead of wrapping.
#pragma once

#include <cstdint>

#include "hompoly/errors.hpp"
#include "hompoly/portable.hpp"

namespace hompoly {

[[nodiscard]] inline std::int64_t checked_mul(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (mul_overflows(a, b, r)) throw overflow_error("overflow: a product exceeds 64 bits");
  return r;
}

}  // namespace hompoly
