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
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "hompoly/counting.hpp"
#include "hompoly/enumerate.hpp"
#include "hompoly/errors.hpp"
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
// order, each written once.  A row (p, s, 0) starts a run (p, s - k, k),
// k = 0 .. s, over the last two exponents; the row after a run's last one,
// (p, 0, t), is stepped in place: the last non-zero exponent before the
// last two gives one unit to the exponent after it, which also takes the
// t units.
py::array_t<std::int64_t> exporows(std::int32_t n, std::int32_t d) {
  if (n < 0) throw hompoly::argument_error("badCount", "n must be a non-negative integer");
  if (d < 0) throw hompoly::argument_error("badDegree", "d must be a non-negative integer");
  if (n == 0) return create<std::int64_t>({d == 0 ? 1 : 0, 0}).array;
  const std::int64_t rows = hompoly::monomial_count(n, d);
  hompoly::python::check_memory(8.0 * static_cast<double>(rows) * n);
  auto out = create<std::int64_t>({static_cast<py::ssize_t>(rows), n});
  hompoly::python::interrupt interrupt;
  {
    py::gil_scoped_release unlocked;
    const auto width = static_cast<std::size_t>(n);
    std::int64_t* row = out.values.data();
    std::uint32_t steps = 0;
    std::fill(row, row + width, 0);
    row[0] = d;
    if (n >= 2) {
      const std::size_t last = width - 1;
      const std::size_t head = width - 2;  // the exponents before the last two
      const std::int64_t* const end = row + static_cast<std::size_t>(rows) * width;
      while (true) {
        // The prefix is copied from the run's first row, not the row just
        // written, so that no copy waits on the stores before it.
        const std::int64_t* const first = row;
        const std::int64_t s = row[head];
        for (std::int64_t k = 1; k <= s; ++k) {
          // A run is as long as the degree: one for n = 2.
          if (k % 65536 == 0 && interrupt.requested()) throw hompoly::interrupted_error();
          std::int64_t* next = row + width;
          for (std::size_t v = 0; v < head; ++v) next[v] = first[v];
          next[head] = s - k;
          next[last] = k;
          row = next;
        }
        if (row + width == end) break;
        if (++steps % 4096 == 0 && interrupt.requested()) throw hompoly::interrupted_error();
        std::int64_t* next = row + width;
        for (std::size_t v = 0; v < head; ++v) next[v] = row[v];
        std::size_t j = head - 1;  // (p, 0, t) with p not all zero: not the last row
        while (next[j] == 0) --j;
        next[j] -= 1;
        next[j + 1] = row[last] + 1;
        next[head] = j + 1 == head ? next[head] : 0;
        next[last] = 0;
        row = next;
      }
    }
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
  const std::int32_t threads = hompoly::thread_count();
  hompoly::python::check_memory(8.0 * static_cast<double>(m) * n +
                                hompoly::unrank_rows_working_bytes(n, d, m, threads));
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
// degree, ranked by the core on the worker threads; rows and columns in
// its messages count from 0.
py::array_t<std::int64_t> monorank_rows(const py::array& a) {
  if (a.ndim() != 2) throw hompoly::argument_error("notMatrix", "the exponents must form a 2-D array");
  const auto m = static_cast<std::size_t>(a.shape(0));
  const auto n = static_cast<std::size_t>(a.shape(1));
  const std::int32_t threads = hompoly::thread_count();
  hompoly::python::check_memory(8.0 * static_cast<double>(m) +
                                hompoly::rank_rows_working_bytes(m, n, threads));
  auto out = create<std::int64_t>({static_cast<py::ssize_t>(m)});
  hompoly::python::interrupt interrupt;
  hompoly::python::visit_elements(a, [&](const auto* data) {
    py::gil_scoped_release unlocked;
    hompoly::monomial_rank_rows(span<const std::remove_pointer_t<decltype(data)>>(data, m * n), m, n,
                                out.values, hompoly::matrix_order::row_major, 0, &interrupt, threads);
  });
  return out.array;
}

// The 0-based ranks and positions of the N^2 cells of the moment matrix and
// the M weights.  A position is a flat index into the N x N matrix; the
// core counts them column-major, and since the pairing lists cell
// (b, a) beside (a, b) with the same rank, the row-major reading holds too.
std::tuple<py::array_t<std::int64_t>, py::array_t<std::int64_t>, py::array_t<double>> pairweave(
    std::int32_t n, std::int32_t d) {
  const std::int32_t threads = hompoly::thread_count();
  const hompoly::pairing_size size = hompoly::moment_pairing_size(n, d, threads);
  hompoly::python::check_memory(
      8.0 * (2.0 * static_cast<double>(size.cells) + static_cast<double>(size.moments)) + size.working_bytes);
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
  const std::int32_t threads = hompoly::thread_count();
  const hompoly::pairing_size size = hompoly::moment_pairing_size(n, d, threads);
  hompoly::python::check_memory(16.0 * static_cast<double>(size.cells) + size.working_bytes);
  auto s = create_one_per_column<std::int32_t>(size.cells);
  hompoly::python::interrupt interrupt;
  {
    py::gil_scoped_release unlocked;
    hompoly::moment_block<std::int32_t>(n, d, s.rows.values, 0, &interrupt, threads);
    fill_starts_and_values(s, threads);
  }
  return as_tuple(size.moments, s);
}

// The incidence of the combined moments with Index row indices, written
// by the core straight into the array SciPy keeps.
template <class Index>
py::tuple combined_incidence(span<const std::int32_t> counts, const hompoly::combined_size& size) {
  auto s = create_one_per_column<Index>(size.entry_count);
  hompoly::python::interrupt interrupt;
  {
    py::gil_scoped_release unlocked;
    hompoly::combine_blocks<Index>(counts, s.rows.values, 0, &interrupt);
    fill_starts_and_values(s, hompoly::thread_count());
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
  hompoly::python::check_memory(8.0 * (3.0 * static_cast<double>(e) + 1.0) + size.working_bytes);
  if (e < int32_max && size.moments <= int32_max) return combined_incidence<std::int32_t>(counts, size);
  return combined_incidence<std::int64_t>(counts, size);
}

// The symmetry flag of the tensor whose first n^d elements `t` holds (read
// in memory order, first index fastest) with absolute tolerance `tolerance`,
// the sorted 0-based index tuples of its orbits and their means.  The walk
// runs on HOMPOLY_NUM_THREADS threads (default: every core) and stops at
// Ctrl-C.
py::tuple orbitmean(std::int32_t n, std::int32_t d, const py::array& t, double tolerance) {
  const hompoly::orbit_options options{tolerance, hompoly::thread_count(), false};
  const hompoly::orbit_size size = hompoly::orbit_means_size(n, d, options.threads);
  if (static_cast<std::uint64_t>(size.entries) > static_cast<std::uint64_t>(t.size())) {
    const std::string needed = size.entries == std::numeric_limits<std::int64_t>::max()
                                   ? std::string("more than 2^63 - 1")
                                   : "n^d = " + std::to_string(size.entries);
    throw hompoly::error("tensorTooShort", "T must hold at least " + needed + " elements; it holds " +
                                               std::to_string(t.size()));
  }
  const double rows = static_cast<double>(size.orbits);
  hompoly::python::check_memory(8.0 * rows * (1.0 + d) + static_cast<double>(size.working_bytes));
  // The core writes the means; the tuples, 0-based, are listed here.
  auto means = create<double>({size.orbits});
  auto tuples = create<std::int64_t>({size.orbits, d});
  hompoly::python::interrupt interrupt;
  double flag = 1.0;
  hompoly::python::visit_elements(t, [&](const auto* data) {
    py::gil_scoped_release unlocked;
    const span<const std::remove_pointer_t<decltype(data)>> values(data,
                                                                   static_cast<std::size_t>(size.entries));
    flag = hompoly::orbit_means(n, d, values, means.values, options, interrupt);
    const auto degree = static_cast<std::size_t>(d);
    hompoly::share_range(static_cast<std::size_t>(size.orbits), options.threads,
                         [&](std::size_t begin, std::size_t end) {
                           std::vector<std::int32_t> tuple(degree);
                           hompoly::monomial_at_rank(n, static_cast<std::int64_t>(begin), tuple);
                           for (std::size_t r = begin; r < end; ++r) {
                             if (r > begin) (void)hompoly::next_monomial(tuple, n);
                             std::copy(tuple.begin(), tuple.end(), tuples.values.data() + r * degree);
                           }
                         });
  });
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
  m.def("monorank_rows", &monorank_rows, py::arg("a"));
  m.def("pairweave", &pairweave, py::arg("n"), py::arg("d"));
  m.def("pairweave_sparse", &pairweave_sparse, py::arg("n"), py::arg("d"));
  m.def("kronmask", &kronmask, py::arg("counts"));
  m.def("orbitmean", &orbitmean, py::arg("n"), py::arg("d"), py::arg("t"), py::arg("tolerance"));
}
