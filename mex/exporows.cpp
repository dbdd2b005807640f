// exporows(n, d): the exponent vectors of degree d in n variables as rows;
// exporows(n, d, r): the rows at ranks r only.
#include "hompoly/exponent_list.hpp"
#include "hompoly/rank.hpp"
#include "hompoly/workers.hpp"
#include "host.hpp"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const hompoly::mex::call c{"exporows", "E = exporows(n, d) or E = exporows(n, d, r)", nlhs, plhs, nrhs,
                             prhs};
  hompoly::mex::run(c, [&] {
    hompoly::mex::check_arguments(c, 2, 3, 1);
    const std::int32_t n = hompoly::mex::read_int32(c, 0, "n");
    const std::int32_t d = hompoly::mex::read_int32(c, 1, "d");
    if (c.nrhs == 3) {
      const hompoly::mex::element_view r = hompoly::mex::read_elements(c, 2, "r");
      const std::int32_t threads = hompoly::mex::threads_that_fit([&](std::int32_t t) {
        return hompoly::call_memory{8.0 * static_cast<double>(r.size) * n,
                                    hompoly::unrank_rows_working_bytes(n, d, r.size, t)};
      });
      mxArray* out = hompoly::mex::create_matrix(static_cast<std::int64_t>(r.size), n > 0 ? n : 0);
      hompoly::mex::host_interrupt interrupt;
      hompoly::mex::visit_elements(r, [&](auto ranks) {
        hompoly::monomial_unrank_rows(n, d, ranks, hompoly::mex::doubles(out),
                                      hompoly::matrix_order::column_major, 1, &interrupt, threads);
      });
      hompoly::mex::set_output(c, 0, out);
      return;
    }
    const hompoly::list_size size = hompoly::exponent_list_size(n, d);
    hompoly::mex::check_memory(8.0 * static_cast<double>(size.rows) * n, size.working_bytes);
    mxArray* out = hompoly::mex::create_matrix(size.rows, n);
    hompoly::mex::host_interrupt interrupt;
    hompoly::exponent_list(n, d, hompoly::mex::doubles(out), &interrupt);
    hompoly::mex::set_output(c, 0, out);
  });
}
