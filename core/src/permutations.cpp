// Distinct orderings of a multiset, stepped in place from the sorted one.
#include "hompoly/permutations.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "hompoly/checked.hpp"
#include "hompoly/errors.hpp"

namespace hompoly {

// The caller's vector is taken by value, as every caller keeps its own.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void distinct_permutations(std::vector<std::int32_t> counts, std::vector<std::vector<std::int32_t>>& out) {
  std::int64_t length = 0;
  for (std::size_t v = 0; v < counts.size(); ++v) {
    if (counts[v] < 0) {
      throw argument_error("badCount",
                           "count " + std::to_string(v) + " is negative (" + std::to_string(counts[v]) + ")");
    }
    length = checked_add(length, counts[v]);
  }
  if (length == 0) return;
  std::vector<std::int32_t> seq;
  seq.reserve(static_cast<std::size_t>(length));
  for (std::size_t v = 0; v < counts.size(); ++v)
    seq.insert(seq.end(), static_cast<std::size_t>(counts[v]), static_cast<std::int32_t>(v));
  do {
    out.push_back(seq);
  } while (next_ordering(seq) != seq.size());
}

}  // namespace hompoly
