// Distinct orderings of a multiset of small non-negative integers, stepped
// in place in strictly increasing lexicographic order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "hompoly/span.hpp"

namespace hompoly {

// Steps `seq` to the next distinct ordering of its values in lexicographic
// order and returns the first position that changed; every position before
// it keeps its value.  When `seq` is already the last ordering (non-increasing)
// it is left as it is and seq.size() is returned.  Averaged over all the
// orderings of a multiset, a step touches a few positions at the end only.
inline std::size_t next_ordering(span<std::int32_t> seq) {
  const std::size_t s = seq.size();
  if (s < 2) return s;
  std::size_t i = s - 1;
  while (i > 0 && seq[i - 1] >= seq[i]) --i;
  if (i == 0) return s;
  const std::size_t pivot = i - 1;
  std::size_t j = s - 1;
  while (seq[j] <= seq[pivot]) --j;
  std::swap(seq[pivot], seq[j]);
  std::reverse(seq.begin() + static_cast<std::ptrdiff_t>(i), seq.end());
  return pivot;
}

}  // namespace hompoly
