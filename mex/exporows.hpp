// exporows(n, d): the exponent vectors of degree d in n variables as rows;
// exporows(n, d, r): the rows at ranks r only.
#pragma once

#include "face.hpp"
#include "hompoly/exponent_list.hpp"
#include "hompoly/rank.hpp"
#include "hompoly/workers.hpp"

namespace hompoly::face {

struct exporows {
  static constexpr const char* name = "exporows";
  static constexpr const char* usage = "E = exporows(n, d) or E = exporows(n, d, r)";

  template <class Host>
  static void body(Host& h) {
    check_arguments(h, 2, 3, 1);
    const std::int32_t n = read_int32(h, 0, "n");
    const std::int32_t d = read_int32(h, 1, "d");
    typename Host::interrupt interrupt;
    if (h.inputs() == 3) {
      const element_view r = h.read_elements(2, "r");
      const std::int32_t threads = threads_that_fit<Host>([&](std::int32_t t) {
        return call_memory{8.0 * static_cast<double>(r.size) * n, unrank_rows_working_bytes(n, d, r.size, t)};
      });
      auto out = h.create_matrix(static_cast<std::int64_t>(r.size), n > 0 ? n : 0);
      visit_elements(r, [&](auto ranks) {
        monomial_unrank_rows(n, d, ranks, h.doubles(out), matrix_order::column_major, 1, &interrupt, threads);
      });
      h.set_output(0, out);
      return;
    }
    const list_size size = exponent_list_size(n, d);
    const std::int32_t threads = threads_that_fit<Host>([&](std::int32_t t) {
      return call_memory{8.0 * static_cast<double>(size.rows) * n, exponent_list_size(n, d, t).working_bytes};
    });
    auto out = h.create_matrix(size.rows, n);
    exponent_list(n, d, h.doubles(out), matrix_order::column_major, &interrupt, threads);
    h.set_output(0, out);
  }
};

}  // namespace hompoly::face
