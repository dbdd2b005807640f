// The host layer: the only code that knows mxArray.  It checks argument
// counts, reads inputs whatever their class, creates outputs with their
// sizes checked, and turns every failure into a host error raised after
// all C++ scopes of the call have closed (the host's error call does not
// unwind them).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "hompoly/errors.hpp"
#include "hompoly/interrupt.hpp"
#include "hompoly/memory.hpp"
#include "hompoly/span.hpp"
#include "hompoly/workers.hpp"
#include "mex.h"

namespace hompoly::mex {

// One call of an entry, as the host hands it over.
struct call {
  const char* module;
  const char* usage;
  int nlhs;
  mxArray** plhs;
  int nrhs;
  const mxArray** prhs;
};

// Refuses a call with fewer or more inputs than the entry takes, or with
// more outputs requested than it gives.
void check_arguments(const call& c, int min_inputs, int max_inputs, int max_outputs);

// The elements of a real, full, numeric or logical input in their own
// type, read in place; rows and columns as the host counts them
// (columns: every dimension after the first).
struct element_view {
  mxClassID type;
  const void* data;
  std::size_t size;
  std::size_t rows = 0;
  std::size_t columns = 0;
};

// Input `index` (0-based) whole; badType naming it unless it is a real,
// full, numeric or logical array.
[[nodiscard]] element_view read_elements(const call& c, int index, const char* name);

// A row or a column (an empty array of any shape is the empty vector),
// checked as read_elements checks; notVector with the message
// `not_vector` for more than one row and more than one column.
[[nodiscard]] element_view read_vector(const call& c, int index, const char* name, const char* not_vector);

// The first max(rows, columns) elements, column-major: a vector whatever
// its orientation, a matrix by its leading elements.  badType when the
// input has no elements.
[[nodiscard]] element_view read_leading(const call& c, int index, const char* name);

namespace detail {
[[noreturn]] void refuse_int32(const char* name, bool finite);
}  // namespace detail

// `value` truncated toward zero to a 32-bit integer; badValue naming
// `name` when it is not finite or its truncation leaves the 32-bit range.
// The same result as the value converted to double first.
template <class E>
[[nodiscard]] std::int32_t to_int32(E value, const char* name) {
  constexpr auto low = std::numeric_limits<std::int32_t>::min();
  constexpr auto high = std::numeric_limits<std::int32_t>::max();
  if constexpr (std::is_same_v<E, bool>) {
    return value ? 1 : 0;
  } else if constexpr (std::is_floating_point_v<E>) {
    if (!std::isfinite(value)) detail::refuse_int32(name, false);
    const double t = std::trunc(static_cast<double>(value));
    if (t < low || t > high) detail::refuse_int32(name, true);
    return static_cast<std::int32_t>(t);
  } else if constexpr (std::is_signed_v<E>) {
    if (sizeof(E) > 4 && (value < low || value > high)) detail::refuse_int32(name, true);
    return static_cast<std::int32_t>(value);
  } else {
    if (sizeof(E) >= 4 && value > static_cast<std::uint32_t>(high)) detail::refuse_int32(name, true);
    return static_cast<std::int32_t>(value);
  }
}

// The first element of input `index` as to_int32 reads it; the input must
// be real, full, numeric or logical and not empty.
[[nodiscard]] std::int32_t read_int32(const call& c, int index, const char* name);

// Calls f(span<const E>) with E the element type of the view.
template <class F>
void visit_elements(const element_view& v, F&& f) {
  auto as = [&](auto* typed) {
    using E = std::remove_cv_t<std::remove_pointer_t<decltype(typed)>>;
    f(span<const E>(static_cast<const E*>(v.data), v.size));
  };
  switch (v.type) {
    case mxDOUBLE_CLASS:
      as(static_cast<const double*>(nullptr));
      break;
    case mxSINGLE_CLASS:
      as(static_cast<const float*>(nullptr));
      break;
    case mxINT8_CLASS:
      as(static_cast<const std::int8_t*>(nullptr));
      break;
    case mxUINT8_CLASS:
      as(static_cast<const std::uint8_t*>(nullptr));
      break;
    case mxINT16_CLASS:
      as(static_cast<const std::int16_t*>(nullptr));
      break;
    case mxUINT16_CLASS:
      as(static_cast<const std::uint16_t*>(nullptr));
      break;
    case mxINT32_CLASS:
      as(static_cast<const std::int32_t*>(nullptr));
      break;
    case mxUINT32_CLASS:
      as(static_cast<const std::uint32_t*>(nullptr));
      break;
    case mxINT64_CLASS:
      as(static_cast<const std::int64_t*>(nullptr));
      break;
    case mxUINT64_CLASS:
      as(static_cast<const std::uint64_t*>(nullptr));
      break;
    case mxLOGICAL_CLASS:
      as(static_cast<const mxLogical*>(nullptr));
      break;
    default:
      throw hompoly::error("badType", "unsupported input class");
  }
}

// Calls f(value) with every element of `v`, in storage order, as
// to_int32 reads it; polls `interrupt`, when given, before every 2^20
// elements (interrupted_error).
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

// The variable counts of input `index`, its leading elements, read in
// place and checked one by one in storage order.  Counts of 1 change no
// product and are left out ({1} when every count is 1); after each count
// kept, check(counts so far) may refuse them.  So a refusal costs the
// elements read up to the count it names, whatever the input's length.
template <class Check>
[[nodiscard]] std::vector<std::int32_t> read_factor_counts(const call& c, int index, const char* name,
                                                           Check&& check) {
  std::vector<std::int32_t> counts;
  for_each_int32(read_leading(c, index, name), name, [&](std::int32_t n) {
    if (n == 1) return;
    counts.push_back(n);
    check(span<const std::int32_t>(counts));
  });
  if (counts.empty()) counts.push_back(1);
  return counts;
}

// The degree-lexicographic rank of the exponent vector `alpha` (each
// element as to_int32 reads it, the degree their sum; negative values lower
// it and count as zero positions), which a double holds exactly: overflow
// when the rank exceeds 2^53.  The elements are read in place; a rank that
// must overflow is refused before the vector is copied.  Polls the host's
// Ctrl-C every 2^20 elements (interrupted_error).
[[nodiscard]] std::int64_t monomial_rank_from_elements(const element_view& alpha, const char* name);

// How many copies of a call's results the host holds at once: Octave
// copies every output while taking it over, MATLAB takes the arrays
// themselves.
#if defined(HAVE_OCTAVE)
inline constexpr double host_copies = 2.0;
#else
inline constexpr double host_copies = 1.0;
#endif

// tooLarge unless the call's peak fits in the memory this process may
// use: `output_bytes` of results and `working_bytes` that the call
// allocates for itself.
inline void check_memory(double output_bytes, double working_bytes) {
  hompoly::check_memory({output_bytes, working_bytes}, host_copies);
}

// The threads a call takes: thread_count(), or fewer when its memory on
// that many, need(t), does not fit; tooLarge when it does not on one.
template <class Need>
[[nodiscard]] std::int32_t threads_that_fit(Need&& need) {
  return hompoly::threads_that_fit(thread_count(), host_copies, need);
}

// A new real double matrix; its storage is not cleared.
[[nodiscard]] mxArray* create_matrix(std::int64_t rows, std::int64_t columns);
[[nodiscard]] span<double> doubles(mxArray* a);

// Whether the caller has a slot for output `index` (0-based): the host
// always provides the first, and as many as were requested.
[[nodiscard]] inline bool wants(const call& c, int index) { return index < (c.nlhs > 0 ? c.nlhs : 1); }
inline void set_output(const call& c, int index, mxArray* a) {
  if (wants(c, index)) c.plhs[index] = a;
}

// A new rows-by-columns sparse double matrix with exactly one stored entry
// per column: the caller writes column k's 0-based row into row_of[k] and
// its value into values[k]; the column starts are set here.
struct one_per_column {
  mxArray* array;
  span<mwIndex> row_of;
  span<double> values;
};
// The bytes of that matrix; tooLarge when it has 2^63 cells or more, which
// the host cannot count.
[[nodiscard]] double one_per_column_bytes(std::int64_t rows, std::int64_t columns);
[[nodiscard]] one_per_column create_one_per_column(std::int64_t rows, std::int64_t columns);

// A new rows-by-columns sparse double matrix with room for `entries`
// stored entries, whose arrays the caller fills: the 0-based row and the
// value of each entry, and the columns + 1 column starts.
struct compressed_columns {
  mxArray* array;
  span<mwIndex> row_of;
  span<mwIndex> starts;
  span<double> values;
};
// The bytes of that matrix.
[[nodiscard]] double compressed_columns_bytes(std::int64_t columns, std::int64_t entries);
[[nodiscard]] compressed_columns create_compressed_columns(std::int64_t rows, std::int64_t columns,
                                                           std::int64_t entries);

// The option string of input `index`, matched case-insensitively against
// `choices`; returns the matching choice's position.  badOption naming the
// input otherwise.
[[nodiscard]] std::size_t read_option(const call& c, int index, std::initializer_list<const char*> choices);

// The host's interrupt state (Ctrl-C), for core routines that poll it.
class host_interrupt final : public interrupt_check {
 public:
  [[nodiscard]] bool requested() override;
};

// Writes value_of(k) to out[k] for every k, in blocks of about a
// millisecond's work with the host's interrupt state polled between them
// (interrupted_error).
template <class T, class Value>
void fill_polled(span<T> out, Value&& value_of) {
  constexpr std::size_t block = std::size_t{1} << 20;
  host_interrupt interrupt;
  for (std::size_t start = 0; start < out.size(); start += block) {
    if (interrupt.requested()) throw interrupted_error();
    const std::size_t end = std::min(out.size(), start + block);
    for (std::size_t k = start; k < end; ++k) out[k] = value_of(k);
  }
}

namespace detail {
struct failure {
  char id[96];
  char message[512];
};
void describe(failure& f, const char* module, const char* mnemonic, const char* text);
void raise(const failure& f);
// Has the host stop the worker threads before it unloads the module.  On
// every call: a module the loader cannot unload keeps its statics across a
// clear, while the host forgets the handler.
void register_exit_handler();
}  // namespace detail

// Runs an entry's body.  A failure is copied into fixed storage while the
// body's objects are released, and only then raised as a host error with
// the identifier hompoly:<module>:<mnemonic>.  The host's own errors pass.
template <class Body>
void run(const call& c, Body&& body) {
  detail::register_exit_handler();
  detail::failure f{};
  bool failed = false;
  try {
    body();
  } catch (const hompoly::error& e) {
    detail::describe(f, c.module, e.mnemonic(), e.what());
    failed = true;
  } catch (const std::bad_alloc&) {
    detail::describe(f, c.module, "outOfMemory", "out of memory");
    failed = true;
  } catch (const std::length_error&) {
    detail::describe(f, c.module, "tooLarge", "the result is too large for this machine");
    failed = true;
  }
  if (failed) detail::raise(f);
}

}  // namespace hompoly::mex
