// monorank(alpha): the degree-lexicographic rank of one exponent vector;
// monorank(A, 'rows'): the rank of every row of A;
// monorank(A, 'rows', d): the same for rows that must all have degree d.
#include "hompoly/rank.hpp"
#include "hompoly/workers.hpp"
#include "host.hpp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const hompoly::mex::call c{
      "monorank", "r = monorank(alpha), r = monorank(A, 'rows') or r = monorank(A, 'rows', d)",
      nlhs,       plhs,
      nrhs,       prhs};
  hompoly::mex::run(c, [&] {
    hompoly::mex::check_arguments(c, 1, 3, 1);
    if (c.nrhs >= 2) {
      (void)hompoly::mex::read_option(c, 1, {"rows"});
      std::int64_t degree = -1;  // any
      if (c.nrhs == 3) {
        degree = hompoly::mex::read_int32(c, 2, "d");
        if (degree < 0) throw hompoly::argument_error("badDegree", "d must be a non-negative integer");
      }
      const hompoly::mex::element_view a = hompoly::mex::read_elements(c, 0, "A");
      const std::int32_t threads = hompoly::mex::threads_that_fit([&](std::int32_t t) {
        return hompoly::call_memory{8.0 * static_cast<double>(a.rows),
                                    hompoly::rank_rows_working_bytes(a.rows, a.columns, t)};
      });
      mxArray* out = hompoly::mex::create_matrix(static_cast<std::int64_t>(a.rows), 1);
      hompoly::mex::host_interrupt interrupt;
      hompoly::mex::visit_elements(a, [&](auto elements) {
        hompoly::monomial_rank_rows(elements, a.rows, a.columns, hompoly::mex::doubles(out),
                                    hompoly::matrix_order::column_major, 1, &interrupt, threads, degree);
      });
      hompoly::mex::set_output(c, 0, out);
      return;
    }
    const hompoly::mex::element_view alpha =
        hompoly::mex::read_vector(c, 0, "alpha", "input must be a single monomial exponent vector");
    const std::int64_t rank = hompoly::mex::monomial_rank_from_elements(alpha, "exponents");
    mxArray* out = hompoly::mex::create_matrix(1, 1);
    hompoly::mex::doubles(out)[0] = static_cast<double>(rank);
    hompoly::mex::set_output(c, 0, out);
  });
}
