// pairweave(n, d): product ranks, cell positions and weights of the moment
// matrix of the degree-d monomial basis in n variables;
// pairweave(n, d, 'sparse'): the same pairing as a sparse incidence matrix;
// pairweave(n, d, 'sparse', G, g): the localizing incidence of the form
// with exponent rows G and coefficients g.
#pragma once

#include <vector>

#include "face.hpp"
#include "hompoly/pairing.hpp"
#include "hompoly/workers.hpp"

namespace hompoly::face {

struct pairweave {
  static constexpr const char* name = "pairweave";
  static constexpr const char* usage =
      "[ranks, positions, weights] = pairweave(n, d), S = pairweave(n, d, 'sparse') or "
      "S = pairweave(n, d, 'sparse', G, g)";

  // The form of inputs 3 (G) and 4 (g), read in place but for g, which is
  // copied to doubles.
  template <class Host>
  static localizing_form read_form(const Host& h, std::int32_t n) {
    const element_view exponents = h.read_elements(3, "G");
    const element_view g = h.read_elements(4, "g");
    if (g.rows > 1 && g.columns > 1) {
      throw argument_error("badSize", "g must be a vector of one coefficient per row of G");
    }
    std::vector<double> coefficients;
    visit_elements(g, [&](auto values) { coefficients.assign(values.begin(), values.end()); });
    localizing_form form;
    visit_elements(exponents, [&](auto elements) {
      form = make_localizing_form(n, elements, exponents.rows, exponents.size == 0 ? 0 : exponents.columns,
                                  matrix_order::column_major, span<const double>(coefficients));
    });
    return form;
  }

  template <class Host>
  static void body(Host& h) {
    using index = typename Host::index;
    check_arguments(h, 2, 5, 3);
    if (h.inputs() == 4) check_arguments(h, 5, 5, 1);  // G without g
    if (h.inputs() >= 3) {
      (void)h.read_option(2, {"sparse"});
      check_arguments(h, 3, 5, 1);
    }
    const std::int32_t n = read_int32(h, 0, "n");
    const std::int32_t d = read_int32(h, 1, "d");
    typename Host::interrupt interrupt;
    if (h.inputs() == 5) {
      (void)moment_pairing_size(n, d);  // n and d before G and g
      const localizing_form form = read_form(h, n);
      const std::int32_t threads = threads_that_fit<Host>([&](std::int32_t t) {
        const localizing_size s = localizing_pairing_size(n, d, form, t, sizeof(index));
        return call_memory{compressed_columns_bytes(s.cells, s.entries), s.working_bytes};
      });
      const localizing_size size = localizing_pairing_size(n, d, form, threads, sizeof(index));
      auto s = h.create_compressed_columns(size.moments, size.cells, size.entries);
      localizing_incidence<index>(n, d, form, s.row_of, s.starts, s.values, &interrupt, threads);
      h.set_output(0, s.array);
      return;
    }
    const bool sparse = h.inputs() == 3;
    // The sparse form's column starts and values are filled on the call's
    // threads too, counted apart from the pairing's, as they may be more.
    const std::int32_t threads = threads_that_fit<Host>([&](std::int32_t t) {
      const pairing_size s = moment_pairing_size(n, d, t);
      if (sparse) {
        const auto fill = static_cast<std::size_t>(share_range_threads(static_cast<std::size_t>(s.cells), t));
        return call_memory{one_per_column_bytes(s.moments, s.cells),
                           s.working_bytes + extra_thread_bytes(fill)};
      }
      return call_memory{8.0 * (2.0 * static_cast<double>(s.cells) + static_cast<double>(s.moments)),
                         s.working_bytes};
    });
    const pairing_size size = moment_pairing_size(n, d, threads);
    if (sparse) {
      // Column k holds one 1, in the 0-based row of the moment of cell k.
      auto s = create_one_per_column(h, size.moments, size.cells, threads);
      moment_block<index>(n, d, s.row_of, 0, &interrupt, threads);
      fill_polled(
          s.values, [](std::size_t) { return 1.0; }, interrupt, threads);
      h.set_output(0, s.array);
      return;
    }
    auto ranks = h.create_matrix(size.cells, 1);
    auto positions = h.create_matrix(size.cells, 1);
    auto weights = h.create_matrix(size.moments, 1);
    moment_pairing<double>(n, d, h.doubles(ranks), h.doubles(positions), h.doubles(weights), 1.0, &interrupt,
                           threads);
    h.set_output(0, ranks);
    h.set_output(1, positions);
    h.set_output(2, weights);
  }
};

}  // namespace hompoly::face
