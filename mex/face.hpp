// The argument handling every face of the five functions shares, written
// once against a host: the MEX host (host.hpp) and the Octave-native one
// (octave/host.hpp).  No host header here; a host is a type with
//   copies                 how many copies of a call's results it holds
//   index                  the row and column-start type of its sparse arrays
//   module(), usage()      the entry's name and usage line
//   inputs(), outputs()    the inputs given and the outputs requested
//   read_elements(k, name) input k as an element_view, or badType
//   is_text(k)             whether input k is a character array
//   read_option(k, choices)
//   create_matrix(r, c), doubles(a), create_compressed_columns(r, c, e),
//   take_shape(a, k)       a new double matrix, its elements, a sparse one,
//                          and a's dimensions set to input k's
//   set_output(k, a)
//   interrupt              its interrupt_check type (Ctrl-C)
//   raise(f)               the host error of a failure
//   prepare()              what the host needs before any call's work
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "hompoly/errors.hpp"
#include "hompoly/interrupt.hpp"
#include "hompoly/memory.hpp"
#include "hompoly/portable.hpp"
#include "hompoly/rank.hpp"
#include "hompoly/span.hpp"
#include "hompoly/workers.hpp"

namespace hompoly::face {

// The element types of the inputs a face reads in place.
enum class element_type {
  float64,
  float32,
  int8,
  uint8,
  int16,
  uint16,
  int32,
  uint32,
  int64,
  uint64,
  logical
};

// The elements of a real, full, numeric or logical input in their own
// type, read in place; rows and columns as the host counts them
// (columns: every dimension after the first).
struct element_view {
  element_type type;
  const void* data;
  std::size_t size;
  std::size_t rows = 0;
  std::size_t columns = 0;
};

[[noreturn]] inline void fail(const char* mnemonic, const std::string& text) {
  throw hompoly::error(mnemonic, text);
}

// Refuses a call with fewer or more inputs than the entry takes, or with
// more outputs requested than it gives.
template <class Host>
void check_arguments(const Host& h, int min_inputs, int max_inputs, int max_outputs) {
  if (h.inputs() < min_inputs || h.inputs() > max_inputs) {
    fail("nargin", std::string("wrong number of inputs; usage: ") + h.usage());
  }
  if (h.outputs() > max_outputs) {
    fail("nargout", std::string("too many outputs requested; usage: ") + h.usage());
  }
}

// Whether the caller has a slot for output `index` (0-based): the host
// always provides the first, and as many as were requested.
template <class Host>
[[nodiscard]] bool wants(const Host& h, int index) {
  return index < (h.outputs() > 0 ? h.outputs() : 1);
}

// `value` truncated toward zero to a 32-bit integer; badValue naming `name`
// when it is not finite or its truncation leaves the 32-bit range.  The
// same result as the value converted to double first.
template <class E>
[[nodiscard]] std::int32_t to_int32(E value, const char* name) {
  constexpr auto low = std::numeric_limits<std::int32_t>::min();
  constexpr auto high = std::numeric_limits<std::int32_t>::max();
  const auto refuse = [name](bool finite) {
    fail("badValue", std::string(name) + (finite ? " must fit in 32-bit integers" : " must be finite"));
  };
  if constexpr (std::is_same_v<E, bool>) {
    return value ? 1 : 0;
  } else if constexpr (std::is_floating_point_v<E>) {
    if (!std::isfinite(value)) refuse(false);
    const double t = std::trunc(static_cast<double>(value));
    if (t < low || t > high) refuse(true);
    return static_cast<std::int32_t>(t);
  } else if constexpr (std::is_signed_v<E>) {
    if (sizeof(E) > 4 && (value < low || value > high)) refuse(true);
    return static_cast<std::int32_t>(value);
  } else {
    if (sizeof(E) >= 4 && value > static_cast<std::uint32_t>(high)) refuse(true);
    return static_cast<std::int32_t>(value);
  }
}

// Calls f(span<const E>) with E the element type of the view.
template <class F>
void visit_elements(const element_view& v, F&& f) {
  auto as = [&](auto* typed) {
    using E = std::remove_cv_t<std::remove_pointer_t<decltype(typed)>>;
    f(span<const E>(static_cast<const E*>(v.data), v.size));
  };
  switch (v.type) {
    case element_type::float64:
      return as(static_cast<const double*>(nullptr));
    case element_type::float32:
      return as(static_cast<const float*>(nullptr));
    case element_type::int8:
      return as(static_cast<const std::int8_t*>(nullptr));
    case element_type::uint8:
      return as(static_cast<const std::uint8_t*>(nullptr));
    case element_type::int16:
      return as(static_cast<const std::int16_t*>(nullptr));
    case element_type::uint16:
      return as(static_cast<const std::uint16_t*>(nullptr));
    case element_type::int32:
      return as(static_cast<const std::int32_t*>(nullptr));
    case element_type::uint32:
      return as(static_cast<const std::uint32_t*>(nullptr));
    case element_type::int64:
      return as(static_cast<const std::int64_t*>(nullptr));
    case element_type::uint64:
      return as(static_cast<const std::uint64_t*>(nullptr));
    case element_type::logical:
      return as(static_cast<const bool*>(nullptr));
  }
  fail("badType", "unsupported input class");
}

// Calls f(value) with every element of `v`, in storage order, as to_int32
// reads it; polls `interrupt`, when given, before every 2^20 elements
// (interrupted_error).
template <class F>
void for_each_int32(const element_view& v, const char* name, F&& f, interrupt_check* interrupt = nullptr) {
  constexpr std::size_t polled = std::size_t{1} << 20;
  visit_elements(v, [&](auto elements) {
    for (std::size_t start = 0; start < elements.size(); start += polled) {
      if (interrupt != nullptr && interrupt->requested()) throw interrupted_error();
      const std::size_t end = std::min(elements.size(), start + polled);
      for (std::size_t k = start; k < end; ++k) f(to_int32(elements[k], name));
    }
  });
}

// The first element of input `index` as to_int32 reads it; the input must
// be real, full, numeric or logical and not empty.
template <class Host>
[[nodiscard]] std::int32_t read_int32(const Host& h, int index, const char* name) {
  element_view v = h.read_elements(index, name);
  if (v.size == 0) fail("badType", std::string(name) + " must not be empty");
  v.size = 1;
  std::int32_t first = 0;
  for_each_int32(v, name, [&](std::int32_t value) { first = value; });
  return first;
}

// A row or a column (an empty array of any shape is the empty vector),
// checked as read_elements checks; notVector with the message `not_vector`
// for more than one row and more than one column.
template <class Host>
[[nodiscard]] element_view read_vector(const Host& h, int index, const char* name, const char* not_vector) {
  const element_view v = h.read_elements(index, name);
  if (v.rows > 1 && v.columns > 1) throw argument_error("notVector", not_vector);
  return v;
}

// The first max(rows, columns) elements, column-major: a vector whatever
// its orientation, a matrix by its leading elements.  badType when the
// input has no elements.
template <class Host>
[[nodiscard]] element_view read_leading(const Host& h, int index, const char* name) {
  element_view v = h.read_elements(index, name);
  if (v.size == 0) fail("badType", std::string(name) + " must not be empty");
  v.size = std::max(v.rows, v.columns);
  return v;
}

// The variable counts of input `index`, its leading elements, read in
// place and checked one by one in storage order.  Counts of 1 change no
// product and are left out ({1} when every count is 1); after each count
// kept, check(counts so far) may refuse them.  So a refusal costs the
// elements read up to the count it names, whatever the input's length.
template <class Host, class Check>
[[nodiscard]] std::vector<std::int32_t> read_factor_counts(const Host& h, int index, const char* name,
                                                           Check&& check) {
  std::vector<std::int32_t> counts;
  for_each_int32(read_leading(h, index, name), name, [&](std::int32_t n) {
    if (n == 1) return;
    counts.push_back(n);
    check(span<const std::int32_t>(counts));
  });
  if (counts.empty()) counts.push_back(1);
  return counts;
}

// The position in `choices` of the option text `chars` (`length` code
// units), matched case-insensitively; badOption otherwise.  Every unit is
// compared, an embedded NUL included, which a C string of it would end at.
template <class Unit>
[[nodiscard]] std::size_t match_option(const Unit* chars, std::size_t length,
                                       std::initializer_list<const char*> choices) {
  std::size_t k = 0;
  for (const char* choice : choices) {
    bool same = length > 0 && length == std::strlen(choice);
    for (std::size_t i = 0; same && i < length; ++i) {
      const auto unit = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Unit>>(chars[i]));
      const auto lower = unit < 128 ? static_cast<std::uint32_t>(std::tolower(static_cast<int>(unit))) : unit;
      same = lower == static_cast<unsigned char>(choice[i]);
    }
    if (same) return k;
    ++k;
  }
  std::string allowed;
  for (const char* choice : choices) allowed += (allowed.empty() ? "'" : ", '") + std::string(choice) + "'";
  fail("badOption", "unknown option; the choices are " + allowed);
}

// tooLarge unless the call's peak fits in the memory this process may use:
// `output_bytes` of results, which the host holds `Host::copies` times, and
// `working_bytes` that the call allocates for itself.
template <class Host>
void check_memory(double output_bytes, double working_bytes) {
  hompoly::check_memory({output_bytes, working_bytes}, Host::copies);
}

// The threads a call takes: thread_count(), or fewer when its memory on
// that many, need(t), does not fit; tooLarge when it does not on one.
template <class Host, class Need>
[[nodiscard]] std::int32_t threads_that_fit(Need&& need) {
  return hompoly::threads_that_fit(thread_count(), Host::copies, need);
}

// The degree-lexicographic rank of the exponent vector `alpha` (each
// element as to_int32 reads it, the degree their sum; negative values lower
// it and count as zero positions), which a double holds exactly: overflow
// when the rank exceeds 2^53.  The elements are read in place; a rank that
// must overflow is refused, from the bound of a prefix, before the vector
// is copied.  Polls `interrupt` every 2^20 elements (interrupted_error).
template <class Host>
[[nodiscard]] std::int64_t monomial_rank_from_elements(const element_view& alpha, const char* name,
                                                       interrupt_check& interrupt) {
  constexpr std::int64_t exact_limit = std::int64_t{1} << 53;
  constexpr std::size_t bound_length = 4096;
  auto refuse = [] { throw overflow_error("overflow: the rank exceeds 2^53 and has no exact double"); };
  std::int64_t degree = 0;
  std::int32_t lowest = 0;
  for_each_int32(
      alpha, name,
      [&](std::int32_t e) {
        degree += e;
        lowest = std::min(lowest, e);
      },
      &interrupt);
  std::vector<std::int32_t> exponents;
  if (lowest >= 0 && alpha.size > bound_length) {
    exponents.reserve(bound_length);
    element_view prefix = alpha;
    prefix.size = bound_length;
    for_each_int32(prefix, name, [&](std::int32_t e) { exponents.push_back(e); });
    if (monomial_rank_lower_bound(exponents, degree) > exact_limit) refuse();
    exponents.clear();
  }
  check_memory<Host>(8.0, 4.0 * static_cast<double>(alpha.size));
  // The rank is of the copy and its own sum, so that it is of one reading
  // should the input change meanwhile.
  exponents.reserve(alpha.size);
  std::int64_t copied = 0;
  for_each_int32(
      alpha, name,
      [&](std::int32_t e) {
        exponents.push_back(e);
        copied += e;
      },
      &interrupt);
  const std::int64_t rank = monomial_rank(exponents, copied, &interrupt);
  if (rank > exact_limit) refuse();
  return rank;
}

// Writes value_of(k) to out[k] for every k on up to `threads` threads, in
// blocks of about a millisecond's work for each thread with `interrupt`
// polled between them (interrupted_error).
template <class T, class Value>
void fill_polled(span<T> out, Value&& value_of, interrupt_check& interrupt, std::int32_t threads = 1) {
  const std::size_t block = (std::size_t{1} << 20) * static_cast<std::size_t>(std::max(threads, 1));
  for (std::size_t start = 0; start < out.size(); start += block) {
    if (interrupt.requested()) throw interrupted_error();
    const std::size_t end = std::min(out.size(), start + block);
    share_range(end - start, threads, [&](std::size_t first, std::size_t last) {
      for (std::size_t k = start + first; k < start + last; ++k) out[k] = value_of(k);
    });
  }
}

// A rows-by-columns sparse double matrix with room for its stored entries,
// whose arrays the caller fills: the 0-based row and the value of each
// entry, and the columns + 1 column starts.
template <class Array, class Index>
struct compressed_columns {
  Array array;
  span<Index> row_of;
  span<Index> starts;
  span<double> values;
};

// The bytes of that matrix, with 8-byte indices.
[[nodiscard]] inline double compressed_columns_bytes(std::int64_t columns, std::int64_t entries) {
  return 16.0 * static_cast<double>(entries) + 8.0 * (static_cast<double>(columns) + 1.0);
}

// A sparse matrix with exactly one stored entry per column: the caller
// writes column k's 0-based row into row_of[k] and its value into
// values[k]; the column starts are set (on up to `threads` threads, when
// create_one_per_column is given them).
template <class Array, class Index>
struct one_per_column {
  Array array;
  span<Index> row_of;
  span<double> values;
};

// The bytes of that matrix; tooLarge when it has 2^63 cells or more, which
// the host cannot count.
[[nodiscard]] inline double one_per_column_bytes(std::int64_t rows, std::int64_t columns) {
  if (static_cast<int128>(rows) * columns > std::numeric_limits<std::int64_t>::max()) {
    fail("tooLarge", "the result would have 2^63 cells or more");
  }
  // Row indices and values for every column, and the column starts.
  return 8.0 * (3.0 * static_cast<double>(columns) + 1.0);
}

template <class Host>
[[nodiscard]] auto create_one_per_column(Host& h, std::int64_t rows, std::int64_t columns,
                                         std::int32_t threads = 1) {
  auto s = h.create_compressed_columns(rows, columns, columns);
  using index = typename Host::index;
  typename Host::interrupt interrupt;
  fill_polled(
      s.starts, [](std::size_t k) { return static_cast<index>(k); }, interrupt, threads);
  return one_per_column<decltype(s.array), index>{std::move(s.array), s.row_of, s.values};
}

// A failure, copied into fixed storage so that it outlives the objects of
// the call that raised it.
struct failure {
  char id[96];
  char message[512];
};

inline void describe(failure& f, const char* module, const char* mnemonic, const char* text) {
  std::snprintf(f.id, sizeof f.id, "hompoly:%s:%s", module, mnemonic);
  std::snprintf(f.message, sizeof f.message, "%s", text);
}

// Runs an entry's body.  A failure is copied into fixed storage while the
// body's objects are released, and only then raised as a host error with
// the identifier hompoly:<module>:<mnemonic>: a host whose error call does
// not unwind C++ scopes leaks nothing.  The host's own errors pass.
template <class Host, class Body>
void run(Host& h, Body&& body) {
  h.prepare();
  failure f{};
  bool failed = false;
  try {
    body();
  } catch (const hompoly::error& e) {
    describe(f, h.module(), e.mnemonic(), e.what());
    failed = true;
  } catch (const std::bad_alloc&) {
    describe(f, h.module(), "outOfMemory", "out of memory");
    failed = true;
  } catch (const std::length_error&) {
    describe(f, h.module(), "tooLarge", "the result is too large for this machine");
    failed = true;
  }
  if (failed) h.raise(f);
}

}  // namespace hompoly::face
