// pairweave(n, d): product ranks, cell positions and weights of the moment
// matrix of the degree-d monomial basis in n variables;
// pairweave(n, d, 'sparse'): the same pairing as a sparse incidence matrix;
// pairweave(n, d, 'sparse', G, g): the localizing incidence of the form
// with exponent rows G and coefficients g.
#include <vector>

#include "hompoly/pairing.hpp"
#include "hompoly/workers.hpp"
#include "host.hpp"

namespace {

// The form of inputs 3 (G) and 4 (g), read in place but for g, which is
// copied to doubles.
hompoly::localizing_form read_form(const hompoly::mex::call& c, std::int32_t n) {
  const hompoly::mex::element_view exponents = hompoly::mex::read_elements(c, 3, "G");
  const hompoly::mex::element_view g = hompoly::mex::read_elements(c, 4, "g");
  if (g.rows > 1 && g.columns > 1) {
    throw hompoly::argument_error("badSize", "g must be a vector of one coefficient per row of G");
  }
  std::vector<double> coefficients;
  hompoly::mex::visit_elements(g, [&](auto values) { coefficients.assign(values.begin(), values.end()); });
  hompoly::localizing_form form;
  hompoly::mex::visit_elements(exponents, [&](auto elements) {
    form = hompoly::make_localizing_form(
        n, elements, exponents.rows, exponents.size == 0 ? 0 : exponents.columns,
        hompoly::matrix_order::column_major, hompoly::span<const double>(coefficients));
  });
  return form;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const hompoly::mex::call c{
      "pairweave",
      "[ranks, positions, weights] = pairweave(n, d), S = pairweave(n, d, 'sparse') or "
      "S = pairweave(n, d, 'sparse', G, g)",
      nlhs,
      plhs,
      nrhs,
      prhs};
  hompoly::mex::run(c, [&] {
    hompoly::mex::check_arguments(c, 2, 5, 3);
    if (c.nrhs == 4) hompoly::mex::check_arguments(c, 5, 5, 1);  // G without g
    if (c.nrhs >= 3) {
      (void)hompoly::mex::read_option(c, 2, {"sparse"});
      hompoly::mex::check_arguments(c, 3, 5, 1);
    }
    const std::int32_t n = hompoly::mex::read_int32(c, 0, "n");
    const std::int32_t d = hompoly::mex::read_int32(c, 1, "d");
    if (c.nrhs == 5) {
      (void)hompoly::moment_pairing_size(n, d);  // n and d before G and g
      const hompoly::localizing_form form = read_form(c, n);
      const std::int32_t threads = hompoly::mex::threads_that_fit([&](std::int32_t t) {
        const hompoly::localizing_size s = hompoly::localizing_pairing_size(n, d, form, t, sizeof(mwIndex));
        return hompoly::call_memory{hompoly::mex::compressed_columns_bytes(s.cells, s.entries),
                                    s.working_bytes};
      });
      const hompoly::localizing_size size =
          hompoly::localizing_pairing_size(n, d, form, threads, sizeof(mwIndex));
      const hompoly::mex::compressed_columns s =
          hompoly::mex::create_compressed_columns(size.moments, size.cells, size.entries);
      hompoly::mex::host_interrupt interrupt;
      hompoly::localizing_incidence<mwIndex>(n, d, form, s.row_of, s.starts, s.values, &interrupt, threads);
      hompoly::mex::set_output(c, 0, s.array);
      return;
    }
    const bool sparse = c.nrhs == 3;
    const std::int32_t threads = hompoly::mex::threads_that_fit([&](std::int32_t t) {
      const hompoly::pairing_size s = hompoly::moment_pairing_size(n, d, t);
      const double outputs =
          sparse ? hompoly::mex::one_per_column_bytes(s.moments, s.cells)
                 : 8.0 * (2.0 * static_cast<double>(s.cells) + static_cast<double>(s.moments));
      return hompoly::call_memory{outputs, s.working_bytes};
    });
    const hompoly::pairing_size size = hompoly::moment_pairing_size(n, d, threads);
    if (sparse) {
      // Column k holds one 1, in the 0-based row of the moment of cell k.
      const hompoly::mex::one_per_column s = hompoly::mex::create_one_per_column(size.moments, size.cells);
      hompoly::mex::host_interrupt interrupt;
      hompoly::moment_block<mwIndex>(n, d, s.row_of, 0, &interrupt, threads);
      hompoly::mex::fill_polled(s.values, [](std::size_t) { return 1.0; });
      hompoly::mex::set_output(c, 0, s.array);
      return;
    }
    mxArray* ranks = hompoly::mex::create_matrix(size.cells, 1);
    mxArray* positions = hompoly::mex::create_matrix(size.cells, 1);
    mxArray* weights = hompoly::mex::create_matrix(size.moments, 1);
    hompoly::mex::host_interrupt interrupt;
    hompoly::moment_pairing<double>(n, d, hompoly::mex::doubles(ranks), hompoly::mex::doubles(positions),
                                    hompoly::mex::doubles(weights), 1.0, &interrupt, threads);
    hompoly::mex::set_output(c, 0, ranks);
    hompoly::mex::set_output(c, 1, positions);
    hompoly::mex::set_output(c, 2, weights);
  });
}
