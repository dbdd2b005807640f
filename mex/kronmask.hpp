// kronmask(X): the sparse incidence between the combined moments of a
// product of degree-1 bases of X(i) variables (rows) and the entries of the
// Kronecker product of their moment matrices (columns, column-major).
#pragma once

#include <cstdint>
#include <vector>

#include "face.hpp"
#include "hompoly/kron.hpp"
#include "hompoly/span.hpp"

namespace hompoly::face {

struct kronmask {
  static constexpr const char* name = "kronmask";
  static constexpr const char* usage = "S = kronmask(X)";

  template <class Host>
  static void body(Host& h) {
    check_arguments(h, 1, 1, 1);
    // Each count is refused, and each product is sized, as it is read.
    const std::vector<std::int32_t> counts = read_factor_counts(
        h, 0, "X", [](span<const std::int32_t> so_far) { (void)combined_moment_size(so_far); });
    const combined_size size = combined_moment_size(counts);
    check_memory<Host>(one_per_column_bytes(size.moments, size.entry_count), size.working_bytes);
    auto s = create_one_per_column(h, size.moments, size.entry_count);
    // One entry per column, in the row of its combined moment.
    typename Host::interrupt interrupt;
    combine_blocks<typename Host::index>(counts, s.row_of, 0, &interrupt);
    fill_polled(
        s.values, [](std::size_t) { return 1.0; }, interrupt);
    h.set_output(0, s.array);
  }
};

}  // namespace hompoly::face
