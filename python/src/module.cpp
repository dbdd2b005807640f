// The entries of the Python face, hompoly._core: each reads its arguments,
// asks the core for the sizes, checks memory, creates NumPy outputs and lets
// the core write straight into them with the GIL released.  The package's
// Python functions read and check what users pass and call these.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <tuple>
#include <type_traits>

#include "hompoly/errors.hpp"
#include "hompoly/exponent_list.hpp"
#include "hompoly/interrupt.hpp"
#include "hompoly/kron.hpp"
#include "hompoly/orbits.hpp"
#include "hompoly/pairing.hpp"
#include "hompoly/rank.hpp"
#include "hompoly/span.hpp"
#include "hompoly/workers.hpp"
#include "host.hpp"

namespace py = pybind11;
using hompoly::span;
using hompoly::python::create;

namespace {

constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

// The N x n exponent rows of degree d, row-major, in degree-lexicographic
// order, written by the core's enumerator on the worker threads.
py::array_t<std::int64_t> exporows(std::int32_t n, std::int32_t d) {
  if (n < 0) throw hompoly::argument_error("badCount", "n must be a non-negative integer");
  if (d < 0) throw hompoly::argument_error("badDegree", "d must be a non-negative integer");
  const hompoly::list_size size = hompoly::exponent_list_size(n, d);
  const std::int32_t threads = hompoly::python::threads_that_fit([&](std::int32_t t) {
    return hompoly::call_memory{8.0 * static_cast<double>(size.rows) * n,
                                hompoly::exponent_list_size(n, d, t).working_bytes};
  });
  auto out = create<std::int64_t>({static_cast<py::ssize_t>(size.rows), n});
  hompoly::python::interrupt interrupt;
  {
    py::gil_scoped_release unlocked;
    hompoly::exponent_list(n, d, out.values, hompoly::matrix_order::row_major, &interrupt, threads);
  }
  return out.array;
}

// The rows of exporows(n, d) at the 0-based ranks `ranks` (all of its
// elements, in C order), without listing the others, written by the core
// straight into the int64 rows; ranks and the index of a bad one count
// from 0.
py::array_t<std::int64_t> exporows_at(std::int32_t n, std::int32_t d, const py::array& ranks) {
  if (n < 1) throw hompoly::argument_error("badCount", "n must be a positive integer");
  if (d < 0) throw hompoly::argument_error("badDegree", "d must be a non-negative integer");
  const auto m = static_cast<std::size_t>(ranks.size());
  const std::int32_t threads = hompoly::python::threads_that_fit([&](std::int32_t t) {
    return hompoly::call_memory{8.0 * static_cast<double>(m) * n,
                                hompoly::unrank_rows_working_bytes(n, d, m, t)};
  });
  auto out = create<std::int64_t>({static_cast<py::ssize_t>(m), n});
  hompoly::python::interrupt interrupt;
  hompoly::python::visit_elements(ranks, [&](const auto* data) {
    py::gil_scoped_release unlocked;
    hompoly::monomial_unrank_rows(n, d, span<const std::remove_pointer_t<decltype(data)>>(data, m),
                                  out.values, hompoly::matrix_order::row_major, 0, &interrupt, threads);
  });
  return out.array;
}

// The 0-based rank of every row of the m x n array `a`, each in its own
// degree or, with degree >= 0, all in that one, ranked by the core on the
// worker threads; rows and columns in its messages count from 0.
py::array_t<std::int64_t> monorank_rows(const py::array& a, std::int64_t degree) {
  if (a.ndim() != 2) throw hompoly::argument_error("notMatrix", "the exponents must form a 2-D array");
  const auto m = static_cast<std::size_t>(a.shape(0));
  const auto n = static_cast<std::size_t>(a.shape(1));
  const std::int32_t threads = hompoly::python::threads_that_fit([&](std::int32_t t) {
    return hompoly::call_memory{8.0 * static_cast<double>(m), hompoly::rank_rows_working_bytes(m, n, t)};
  });
  auto out = create<std::int64_t>({static_cast<py::ssize_t>(m)});
  hompoly::python::interrupt interrupt;
  hompoly::python::visit_elements(a, [&](const auto* data) {
    py::gil_scoped_release unlocked;
    hompoly::monomial_rank_rows(span<const std::remove_pointer_t<decltype(data)>>(data, m * n), m, n,
                                out.values, hompoly::matrix_order::row_major, 0, &interrupt, threads, degree);
  });
  return out.array;
}

// The 0-based ranks and positions of the N^2 cells of the moment matrix and
// the M weights.  A position is a flat index into the N x N matrix; the
// core counts them column-major, and since the pairing lists cell
// (b, a) beside (a, b) with the same rank, the row-major reading holds too.
std::tuple<py::array_t<std::int64_t>, py::array_t<std::int64_t>, py::array_t<double>> pairweave(
    std::int32_t n, std::int32_t d) {
  const std::int32_t threads = hompoly::python::threads_that_fit([&](std::int32_t t) {
    const hompoly::pairing_size s = hompoly::moment_pairing_size(n, d, t);
    return hompoly::call_memory{8.0 * (2.0 * static_cast<double>(s.cells) + static_cast<double>(s.moments)),
                                s.working_bytes};
  });
  const hompoly::pairing_size size = hompoly::moment_pairing_size(n, d, threads);
  auto ranks = create<std::int64_t>({size.cells});
  auto positions = create<std::int64_t>({size.cells});
  auto weights = create<double>({size.moments});
  hompoly::python::interrupt interrupt;
  {
    py::gil_scoped_release unlocked;
    hompoly::moment_pairing<std::int64_t>(n, d, ranks.values, positions.values, weights.values, 0, &interrupt,
                                          threads);
  }
  return {ranks.array, positions.array, weights.array};
}

// The arrays of a sparse matrix with one entry per column: the row of each
// column, the column starts 0, 1, ..., columns and the values, all ones.
template <class Index>
struct one_per_column {
  hompoly::python::output<Index> rows;
  hompoly::python::output<Index> starts;
  hompoly::python::output<double> values;
};

template <class Index>
one_per_column<Index> create_one_per_column(std::int64_t columns) {
  return {create<Index>({columns}), create<Index>({columns + 1}), create<double>({columns})};
}

// Fills the column starts and the values on the worker threads.
template <class Index>
void fill_starts_and_values(one_per_column<Index>& s, std::int32_t threads) {
  Index* starts = s.starts.values.data();
  double* values = s.values.values.data();
  const std::size_t columns = s.values.values.size();
  starts[columns] = static_cast<Index>(columns);
  hompoly::share_range(columns, threads, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) starts[k] = static_cast<Index>(k);
    std::fill(values + begin, values + end, 1.0);
  });
}

template <class Index>
py::tuple as_tuple(std::int64_t rows, const one_per_column<Index>& s) {
  return py::make_tuple(rows, s.rows.array, s.starts.array, s.values.array);
}

// The M x N^2 incidence of the moment matrix, one entry per cell (columns
// in flat order), in the row of its moment: (M, row indices, column starts,
// values), 32-bit indices since N^2 < 2^31.
py::tuple pairweave_sparse(std::int32_t n, std::int32_t d) {
  // The threads that fill the starts and values are counted apart from
  // the pairing's, though they are the same pool's.
  const std::int32_t threads = hompoly::python::threads_that_fit([&](std::int32_t t) {
    const hompoly::pairing_size s = hompoly::moment_pairing_size(n, d, t);
    const auto fill =
        static_cast<std::size_t>(hompoly::share_range_threads(static_cast<std::size_t>(s.cells), t));
    return hompoly::call_memory{16.0 * static_cast<double>(s.cells),
                                s.working_bytes + hompoly::extra_thread_bytes(fill)};
  });
  const hompoly::pairing_size size = hompoly::moment_pairing_size(n, d, threads);
  auto s = create_one_per_column<std::int32_t>(size.cells);
  hompoly::python::interrupt interrupt;
  {
    py::gil_scoped_release unlocked;
    hompoly::moment_block<std::int32_t>(n, d, s.rows.values, 0, &interrupt, threads);
    fill_starts_and_values(s, threads);
  }
  return as_tuple(size.moments, s);
}

// The localizing incidence of `form` with Index row indices and column
// starts, written by the core into the arrays SciPy keeps.
template <class Index>
py::tuple localizing_arrays(std::int32_t n, std::int32_t d, const hompoly::localizing_form& form,
                            const hompoly::localizing_size& size, std::int32_t threads) {
  auto rows = create<Index>({size.entries});
  auto starts = create<Index>({size.cells + 1});
  auto values = create<double>({size.entries});
  hompoly::python::interrupt interrupt;
  {
    py::gil_scoped_release unlocked;
    hompoly::localizing_incidence<Index>(n, d, form, rows.values, starts.values, values.values, &interrupt,
                                         threads);
  }
  return py::make_tuple(size.moments, rows.array, starts.array, values.array);
}

// The M' x N^2 localizing incidence of the form with the m x n exponent
// rows `exponents` (C-ordered, any element type) and the m coefficients:
// (M', row indices, column starts, values), with 32-bit indices where they
// fit; rows in its messages count from 0.
py::tuple pairweave_localizing(std::int32_t n, std::int32_t d, const py::array& exponents,
                               const py::array_t<double, py::array::c_style>& coefficients) {
  (void)hompoly::moment_pairing_size(n, d);  // n and d before the form
  if (exponents.ndim() != 2)
    throw hompoly::argument_error("badShape", "G must be a 2-D array of exponent rows");
  const auto m = static_cast<std::size_t>(exponents.shape(0));
  const auto columns = static_cast<std::size_t>(exponents.shape(1));
  const hompoly::span<const double> g(coefficients.data(), static_cast<std::size_t>(coefficients.size()));
  hompoly::localizing_form form;
  hompoly::python::visit_elements(exponents, [&](const auto* data) {
    using E = std::remove_cv_t<std::remove_pointer_t<decltype(data)>>;
    form = hompoly::make_localizing_form<E>(n, span<const E>(data, m * columns), m, columns,
                                            hompoly::matrix_order::row_major, g, 0);
  });
  const hompoly::localizing_size counts = hompoly::localizing_pairing_size(n, d, form);
  const bool narrow = counts.entries <= int32_max && counts.moments <= int32_max;
  const std::size_t index_bytes = narrow ? 4 : 8;
  const double index = static_cast<double>(index_bytes);
  const std::int32_t threads = hompoly::python::threads_that_fit([&](std::int32_t t) {
    const hompoly::localizing_size s = hompoly::localizing_pairing_size(n, d, form, t, index_bytes);
    return hompoly::call_memory{
        (8.0 + index) * static_cast<double>(s.entries) + index * static_cast<double>(s.cells + 1),
        s.working_bytes};
  });
  const hompoly::localizing_size size = hompoly::localizing_pairing_size(n, d, form, threads, index_bytes);
  if (narrow) return localizing_arrays<std::int32_t>(n, d, form, size, threads);
  return localizing_arrays<std::int64_t>(n, d, form, size, threads);
}

// The incidence of the combined moments with Index row indices, written
// by the core straight into the array SciPy keeps.
template <class Index>
py::tuple combined_incidence(span<const std::int32_t> counts, const hompoly::combined_size& size,
                             std::int32_t threads) {
  auto s = create_one_per_column<Index>(size.entry_count);
  hompoly::python::interrupt interrupt;
  {
    py::gil_scoped_release unlocked;
    hompoly::combine_blocks<Index>(counts, s.rows.values, 0, &interrupt);
    fill_starts_and_values(s, threads);
  }
  return as_tuple(size.moments, s);
}

// The P x E incidence of the combined moments of a product of degree-1
// bases: (P, row indices, column starts, values).  The indices are 32-bit
// when every index and count fits (what SciPy itself would choose, so that
// it keeps the arrays as they are), 64-bit otherwise.
py::tuple kronmask(const py::array_t<std::int32_t, py::array::c_style>& counts_array) {
  const span<const std::int32_t> counts(counts_array.data(), static_cast<std::size_t>(counts_array.size()));
  const hompoly::combined_size size = hompoly::combined_moment_size(counts);
  const std::int64_t e = size.entry_count;
  const std::int32_t threads = hompoly::python::threads_that_fit([&](std::int32_t t) {
    const auto fill = static_cast<std::size_t>(hompoly::share_range_threads(static_cast<std::size_t>(e), t));
    return hompoly::call_memory{8.0 * (3.0 * static_cast<double>(e) + 1.0),
                                size.working_bytes + hompoly::extra_thread_bytes(fill)};
  });
  if (e < int32_max && size.moments <= int32_max)
    return combined_incidence<std::int32_t>(counts, size, threads);
  return combined_incidence<std::int64_t>(counts, size, threads);
}

// The symmetry flag of the tensor whose first n^d elements `t` holds (read
// in memory order, first index fastest) with absolute tolerance `tolerance`,
// the sorted 0-based index tuples of its orbits and their means, and, with
// `symmetrized`, the n^d entries of the tensor symmetrised with those
// means (in the order read).  The walk runs on HOMPOLY_NUM_THREADS threads
// (default: every core) and stops at Ctrl-C.
py::tuple orbitmean(std::int32_t n, std::int32_t d, const py::array& t, double tolerance, bool symmetrized) {
  const hompoly::orbit_size size = hompoly::orbit_means_size(n, d);
  hompoly::check_tensor_length(size, static_cast<std::uint64_t>(t.size()));
  const double rows = static_cast<double>(size.orbits);
  const double entries = symmetrized ? static_cast<double>(size.entries) : 0.0;
  const hompoly::orbit_options options{
      tolerance, hompoly::python::threads_that_fit([&](std::int32_t t) {
        return hompoly::call_memory{8.0 * (rows * (1.0 + d) + entries),
                                    static_cast<double>(hompoly::orbit_means_size(n, d, t).working_bytes) +
                                        (symmetrized ? hompoly::orbit_spread_working_bytes(n, d, t) : 0.0)};
      }),
      false};
  auto means = create<double>({size.orbits});
  auto tuples = create<std::int64_t>({size.orbits, d});
  auto spread = create<double>({static_cast<py::ssize_t>(symmetrized ? size.entries : 0)});
  hompoly::python::interrupt interrupt;
  double flag = 1.0;
  hompoly::python::visit_elements(t, [&](const auto* data) {
    py::gil_scoped_release unlocked;
    const span<const std::remove_pointer_t<decltype(data)>> values(data,
                                                                   static_cast<std::size_t>(size.entries));
    flag = hompoly::orbit_means(n, d, values, means.values, options, interrupt);
    if (symmetrized) hompoly::orbit_spread(n, d, means.values, spread.values, options.threads, interrupt);
    hompoly::orbit_tuples(n, d, tuples.values, hompoly::matrix_order::row_major, 0, options.threads);
  });
  if (symmetrized) return py::make_tuple(flag == 1.0, tuples.array, means.array, spread.array);
  return py::make_tuple(flag == 1.0, tuples.array, means.array);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled entries of hompoly; use the functions of the hompoly package.";
  // NOLINTNEXTLINE(performance-unnecessary-value-param): pybind11's translator type takes it by value
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const hompoly::error& e) {
      hompoly::python::raise_error(e);
    }
  });
  m.def("exporows", &exporows, py::arg("n"), py::arg("d"));
  m.def("exporows_at", &exporows_at, py::arg("n"), py::arg("d"), py::arg("ranks"));
  m.def("monorank_rows", &monorank_rows, py::arg("a"), py::arg("degree") = -1);
  m.def("pairweave", &pairweave, py::arg("n"), py::arg("d"));
  m.def("pairweave_sparse", &pairweave_sparse, py::arg("n"), py::arg("d"));
  m.def("pairweave_localizing", &pairweave_localizing, py::arg("n"), py::arg("d"), py::arg("exponents"),
        py::arg("coefficients"));
  m.def("kronmask", &kronmask, py::arg("counts"));
  m.def("orbitmean", &orbitmean, py::arg("n"), py::arg("d"), py::arg("t"), py::arg("tolerance"),
        py::arg("symmetrized") = false);
}
