// The degree-lexicographic list, generated column by column.
#include "hompoly/exponent_list.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hompoly/counting.hpp"
#include "hompoly/errors.hpp"
#include "hompoly/workers.hpp"

namespace hompoly {
namespace {

// Elements written between two polls of the caller's interrupt check:
// about a millisecond's work.
constexpr std::size_t poll_block = std::size_t{1} << 20;

// Why a writer stopped before the end: its halt check answered yes.
struct halted {};

// The list of (vars, degree) is, for k = degree down to 0, the value k in
// its first column over as many rows as the list of (vars - 1, degree - k)
// has, beside that list.  count[v][s] is the length of the list of (v, s).
// The writer fills the rows lo .. hi - 1 of the list alone (a window), in
// `order`, so that windows can be written side by side; a long column run
// is one fill, whatever the layout.
template <class T, class Halt>
class column_writer {
 public:
  column_writer(std::int32_t n, std::int32_t d, span<T> out, std::size_t rows, matrix_order order,
                const std::vector<std::size_t>& count, Halt& halt)
      : out_(out),
        rows_(rows),
        width_(static_cast<std::size_t>(n)),
        by_rows_(order == matrix_order::row_major),
        stride_(static_cast<std::size_t>(d) + 1),
        count_(count),
        halt_(halt) {}

  // The run lengths the writer of (n, d) looks up: for 2 .. n - 1
  // variables only; two variables need none, which keeps the table small
  // beside long two-column lists.
  static std::vector<std::size_t> counts(std::int32_t n, std::int32_t d) {
    const auto stride = static_cast<std::size_t>(d) + 1;
    std::vector<std::size_t> count(n > 2 ? static_cast<std::size_t>(n) * stride : 0);
    for (std::int32_t v = 2; v < n; ++v) {
      for (std::int32_t s = 0; s <= d; ++s) {
        count[static_cast<std::size_t>(v) * stride + static_cast<std::size_t>(s)] =
            static_cast<std::size_t>(monomial_count(v, s));
      }
    }
    return count;
  }

  // Writes the rows lo .. hi - 1 of the list of (vars, degree), which
  // starts at row `row`, into columns col...
  void write(std::int32_t col, std::int32_t vars, std::int32_t degree, std::size_t row, std::size_t lo,
             std::size_t hi) {
    if (degree == 0) {
      advance(static_cast<std::size_t>(vars));
      for (std::int32_t c = col; c < col + vars; ++c) at(c, row) = T(0);
      return;
    }
    if (vars == 1) {
      at(col, row) = static_cast<T>(degree);
      return;
    }
    if (vars == 2) {
      // Rows row + degree - k for k = degree down to 0, those in the window.
      const std::size_t first = std::max(row, lo);
      const std::size_t end = std::min(row + static_cast<std::size_t>(degree) + 1, hi);
      for (std::size_t r = first; r < end;) {
        const std::size_t stop = std::min(end, r + poll_block / 2);
        advance(2 * (stop - r));
        for (; r < stop; ++r) {
          const auto k = static_cast<std::int64_t>(degree) - static_cast<std::int64_t>(r - row);
          at(col, r) = static_cast<T>(k);
          at(col + 1, r) = static_cast<T>(degree - k);
        }
      }
      return;
    }
    for (std::int32_t k = degree; k >= 0 && row < hi; --k) {
      const std::size_t run =
          count_[static_cast<std::size_t>(vars - 1) * stride_ + static_cast<std::size_t>(degree - k)];
      if (row + run > lo) {
        fill(col, std::max(row, lo), std::min(row + run, hi), static_cast<T>(k));
        write(col + 1, vars - 1, degree - k, row, lo, hi);
      }
      row += run;
    }
  }

 private:
  T& at(std::int32_t col, std::size_t row) {
    return out_[by_rows_ ? row * width_ + static_cast<std::size_t>(col)
                         : row + static_cast<std::size_t>(col) * rows_];
  }

  // Writes `value` into column col of rows first .. end - 1, in blocks
  // between polls.
  void fill(std::int32_t col, std::size_t first, std::size_t end, T value) {
    while (first < end) {
      const std::size_t stop = std::min(end, first + poll_block);
      advance(stop - first);
      if (by_rows_) {
        T* p = &at(col, first);
        for (std::size_t r = first; r < stop; ++r, p += width_) *p = value;
      } else {
        std::fill(&at(col, first), &at(col, first) + (stop - first), value);
      }
      first = stop;
    }
  }

  // Counts `elements` about to be written, asking halt() once a block of
  // them has gathered.  Short runs are not counted, which would cost as
  // much as writing them; every long list holds long runs, or long rows of
  // zeros, at some level.
  void advance(std::size_t elements) {
    if (elements < 256) return;
    unpolled_ += elements;
    if (unpolled_ < poll_block) return;
    unpolled_ = 0;
    if (halt_()) throw halted{};
  }

  span<T> out_;
  std::size_t rows_;
  std::size_t width_;
  bool by_rows_;
  std::size_t stride_;
  const std::vector<std::size_t>& count_;
  Halt& halt_;
  std::size_t unpolled_ = 0;
};

}  // namespace

namespace {

std::int64_t rows_of(std::int32_t n, std::int32_t d) {
  if (n < 0) throw argument_error("badCount", "n must be a non-negative integer");
  if (d < 0) throw argument_error("badDegree", "d must be a non-negative integer");
  if (d == 0) return 1;
  if (d == 1) return n;
  if (n == 0) return 0;
  if (n == 1) return 1;
  return monomial_count(n, d);
}

}  // namespace

list_size exponent_list_size(std::int32_t n, std::int32_t d, std::int32_t threads) {
  list_size s;
  s.rows = rows_of(n, d);
  // The column writer's run lengths, for lists that need them, shared by
  // the threads, whose writers allocate nothing.
  if (n > 2 && d > 1) {
    s.working_bytes = static_cast<double>(sizeof(std::size_t)) * n * (static_cast<double>(d) + 1.0);
  }
  if (threads > 1) s.working_bytes += extra_thread_bytes(static_cast<std::size_t>(threads));
  return s;
}

template <class T>
void exponent_list(std::int32_t n, std::int32_t d, span<T> out, matrix_order order,
                   interrupt_check* interrupt, std::int32_t threads) {
  const auto rows = static_cast<std::size_t>(exponent_list_size(n, d).rows);
  if (rows == 0 || n == 0) return;
  auto polled = [interrupt] { return interrupt != nullptr && interrupt->requested(); };
  if (d == 1 || d <= 0 || n == 1) {
    for (std::size_t first = 0; first < out.size(); first += poll_block) {
      std::fill_n(out.data() + first, std::min(poll_block, out.size() - first), T(0));
      if (polled()) throw interrupted_error();
    }
    if (d == 1) {
      for (std::size_t i = 0; i < rows; ++i) out[i * rows + i] = T(1);  // the identity either way
    } else {
      out[0] = static_cast<T>(d);
    }
    return;
  }
  // Windows of rows, each written whole, taken in turn by up to `threads`
  // threads where the list holds 2^18 elements or more.  A window holds at
  // most 2^16 elements: a column run revisits the window's rows once per
  // column, which in rows (row-major) costs a pass over memory each unless
  // the window stays in cache.
  const auto width = static_cast<std::size_t>(n);
  const std::size_t elements = rows * width;
  if (elements < (std::size_t{1} << 18)) threads = 1;
  const std::size_t shared = threads <= 1 ? 1 : 4 * static_cast<std::size_t>(threads);
  const std::size_t windows = std::min<std::size_t>(rows, std::max(shared, elements >> 16));
  const auto bound = [&](std::size_t w) { return rows / windows * w + std::min(w, rows % windows); };
  const std::vector<std::size_t> count = column_writer<T, decltype(polled)>::counts(n, d);
  // Each window asks halt before it starts, the caller polling about once
  // a poll block, as a long window asks within it.
  const std::size_t windows_polled =
      std::max<std::size_t>(1, poll_block / std::max<std::size_t>(1, elements / windows));
  share_runs(windows, threads, interrupt, windows_polled, [&] {
    return [&](std::size_t r, auto&& halt, std::size_t& at) {
      at = r;
      if (halt(r)) return false;
      auto ask = [&] { return halt(r); };
      try {
        column_writer<T, decltype(ask)>(n, d, out, rows, order, count, ask)
            .write(0, n, d, 0, bound(r), bound(r + 1));
      } catch (const halted&) {
        return false;
      }
      return true;
    };
  });
}

template void exponent_list(std::int32_t, std::int32_t, span<double>, matrix_order, interrupt_check*,
                            std::int32_t);
template void exponent_list(std::int32_t, std::int32_t, span<std::int64_t>, matrix_order, interrupt_check*,
                            std::int32_t);

void exponent_list(std::int32_t n, std::int32_t d, span<double> out, interrupt_check* interrupt) {
  exponent_list(n, d, out, matrix_order::column_major, interrupt, 1);
}

}  // namespace hompoly
