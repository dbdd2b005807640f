// The degree-lexicographic list, generated column by column.
#include "hompoly/exponent_list.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "hompoly/counting.hpp"
#include "hompoly/errors.hpp"

namespace hompoly {
namespace {

// Elements written between two polls of the caller's interrupt check:
// about a millisecond's work.
constexpr std::size_t poll_block = std::size_t{1} << 20;

// Fills `count` elements from `first` with `value`; `done(elements)` after
// every block of them.
template <class Done>
void fill_in_blocks(double* first, std::size_t count, double value, Done&& done) {
  while (count > 0) {
    const std::size_t now = std::min(count, poll_block);
    first = std::fill_n(first, now, value);
    count -= now;
    done(now);
  }
}

// The list of (vars, degree) is, for k = degree down to 0, the value k in
// its first column over as many rows as the list of (vars - 1, degree - k)
// has, beside that list.  count[v][s] is the length of the list of (v, s).
class column_writer {
 public:
  column_writer(std::int32_t n, std::int32_t d, span<double> out, std::size_t rows,
                interrupt_check* interrupt)
      : out_(out),
        rows_(rows),
        stride_(static_cast<std::size_t>(d) + 1),
        count_(n > 2 ? static_cast<std::size_t>(n) * stride_ : 0),
        interrupt_(interrupt) {
    // Runs are looked up for 2 .. n - 1 variables only; two variables need
    // none, which keeps the table small beside long two-column lists.
    for (std::int32_t v = 2; v < n; ++v) {
      for (std::int32_t s = 0; s <= d; ++s) {
        count_[index(v, s)] = static_cast<std::size_t>(monomial_count(v, s));
      }
    }
  }

  // Writes the list of (vars, degree) into columns col.. from row `row`.
  void write(std::int32_t col, std::int32_t vars, std::int32_t degree, std::size_t row) {
    if (degree == 0) {
      advance(static_cast<std::size_t>(vars));
      for (std::int32_t c = col; c < col + vars; ++c) at(c, row) = 0.0;
      return;
    }
    if (vars == 1) {
      at(col, row) = degree;
      return;
    }
    if (vars == 2) {
      double* first = &at(col, row);
      double* second = &at(col + 1, row);
      constexpr auto block = static_cast<std::int32_t>(poll_block / 2);
      std::int32_t k = degree;
      while (k >= 0) {
        const std::int32_t stop = k > block ? k - block : -1;
        advance(2 * static_cast<std::size_t>(k - stop));
        for (; k > stop; --k) {
          *first++ = k;
          *second++ = degree - k;
        }
      }
      return;
    }
    for (std::int32_t k = degree; k >= 0; --k) {
      const std::size_t run = count_[index(vars - 1, degree - k)];
      fill_in_blocks(&at(col, row), run, static_cast<double>(k), [this](std::size_t n) { advance(n); });
      write(col + 1, vars - 1, degree - k, row);
      row += run;
    }
  }

 private:
  [[nodiscard]] std::size_t index(std::int32_t v, std::int32_t s) const {
    return static_cast<std::size_t>(v) * stride_ + static_cast<std::size_t>(s);
  }
  double& at(std::int32_t col, std::size_t row) { return out_[row + static_cast<std::size_t>(col) * rows_]; }
  // Counts `elements` about to be written, polling the interrupt check
  // once a block of them has gathered.  Short runs are not counted, which
  // would cost as much as writing them; every long list holds long runs,
  // or long rows of zeros, at some level.
  void advance(std::size_t elements) {
    if (elements < 256) return;
    unpolled_ += elements;
    if (unpolled_ < poll_block) return;
    unpolled_ = 0;
    if (interrupt_ != nullptr && interrupt_->requested()) throw interrupted_error();
  }

  span<double> out_;
  std::size_t rows_;
  std::size_t stride_;
  std::vector<std::size_t> count_;
  interrupt_check* interrupt_;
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

list_size exponent_list_size(std::int32_t n, std::int32_t d) {
  list_size s;
  s.rows = rows_of(n, d);
  // The column writer's run lengths, for lists that need them.
  if (n > 2 && d > 1) {
    s.working_bytes = static_cast<double>(sizeof(std::size_t)) * n * (static_cast<double>(d) + 1.0);
  }
  return s;
}

void exponent_list(std::int32_t n, std::int32_t d, span<double> out, interrupt_check* interrupt) {
  const auto rows = static_cast<std::size_t>(exponent_list_size(n, d).rows);
  if (rows == 0 || n == 0) return;
  if (d == 1) {
    fill_in_blocks(out.data(), out.size(), 0.0, [interrupt](std::size_t) {
      if (interrupt != nullptr && interrupt->requested()) throw interrupted_error();
    });
    for (std::size_t i = 0; i < rows; ++i) out[i + i * rows] = 1.0;
    return;
  }
  if (d == 0 || n == 1) {
    fill_in_blocks(out.data(), out.size(), 0.0, [interrupt](std::size_t) {
      if (interrupt != nullptr && interrupt->requested()) throw interrupted_error();
    });
    out[0] = d;
    return;
  }
  column_writer(n, d, out, rows, interrupt).write(0, n, d, 0);
}

}  // namespace hompoly
