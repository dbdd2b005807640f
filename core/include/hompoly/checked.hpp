// Integer arithmetic that reports overflow instead of wrapping.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "hompoly/errors.hpp"
#include "hompoly/portable.hpp"

namespace hompoly {

[[nodiscard]] inline std::int64_t checked_add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (add_overflows(a, b, r)) throw overflow_error("overflow: a sum exceeds 64 bits");
  return r;
}

[[nodiscard]] inline std::int64_t checked_mul(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (mul_overflows(a, b, r)) throw overflow_error("overflow: a product exceeds 64 bits");
  return r;
}

// A host number as a 32-bit integer, truncated toward zero; argument_error
// (badValue) naming `what` when it is not finite or leaves the 32-bit range.
[[nodiscard]] inline std::int32_t truncate_int32(double value, const char* what) {
  if (!std::isfinite(value)) throw argument_error("badValue", std::string(what) + " must be finite");
  const double t = std::trunc(value);
  if (t < std::numeric_limits<std::int32_t>::min() || t > std::numeric_limits<std::int32_t>::max()) {
    throw argument_error("badValue", std::string(what) + " must fit in 32-bit integers");
  }
  return static_cast<std::int32_t>(t);
}

}  // namespace hompoly
