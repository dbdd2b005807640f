// monorank(alpha): the degree-lexicographic rank of one exponent vector;
// monorank(A, 'rows'): the rank of every row of A;
// monorank(A, 'rows', d): the same for rows that must all have degree d.
#pragma once

#include "face.hpp"
#include "hompoly/rank.hpp"
#include "hompoly/workers.hpp"

namespace hompoly::face {

struct monorank {
  static constexpr const char* name = "monorank";
  static constexpr const char* usage =
      "r = monorank(alpha), r = monorank(A, 'rows') or r = monorank(A, 'rows', d)";

  template <class Host>
  static void body(Host& h) {
    check_arguments(h, 1, 3, 1);
    typename Host::interrupt interrupt;
    if (h.inputs() >= 2) {
      (void)h.read_option(1, {"rows"});
      std::int64_t degree = -1;  // any
      if (h.inputs() == 3) {
        degree = read_int32(h, 2, "d");
        if (degree < 0) throw argument_error("badDegree", "d must be a non-negative integer");
      }
      const element_view a = h.read_elements(0, "A");
      const std::int32_t threads = threads_that_fit<Host>([&](std::int32_t t) {
        return call_memory{8.0 * static_cast<double>(a.rows), rank_rows_working_bytes(a.rows, a.columns, t)};
      });
      auto out = h.create_matrix(static_cast<std::int64_t>(a.rows), 1);
      visit_elements(a, [&](auto elements) {
        monomial_rank_rows(elements, a.rows, a.columns, h.doubles(out), matrix_order::column_major, 1,
                           &interrupt, threads, degree);
      });
      h.set_output(0, out);
      return;
    }
    const element_view alpha = read_vector(h, 0, "alpha", "input must be a single monomial exponent vector");
    const std::int64_t rank = monomial_rank_from_elements<Host>(alpha, "exponents", interrupt);
    auto out = h.create_matrix(1, 1);
    h.doubles(out)[0] = static_cast<double>(rank);
    h.set_output(0, out);
  }
};

}  // namespace hompoly::face
