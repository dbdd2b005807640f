// Input checks, output creation and error raising shared by every entry.
#include "host.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "hompoly/errors.hpp"
#include "hompoly/portable.hpp"
#include "hompoly/rank.hpp"
#include "hompoly/workers.hpp"

#if defined(HAVE_OCTAVE)
#include "quit.h"
#else
// MATLAB's query of a pending Ctrl-C, in its libut.
extern "C" bool utIsInterruptPending();
#endif

namespace hompoly::mex {
namespace {

[[noreturn]] void fail(const char* mnemonic, const std::string& text) {
  throw hompoly::error(mnemonic, text);
}

// Real, full, numeric or logical: the inputs whose elements are numbers.
void check_real_numeric(const mxArray* a, const char* name) {
  const bool numeric = mxIsNumeric(a) || mxIsLogical(a);
  if (!numeric || mxIsComplex(a) || mxIsSparse(a)) {
    fail("badType", std::string(name) + " must be a real, full, numeric or logical array");
  }
}

}  // namespace

void check_arguments(const call& c, int min_inputs, int max_inputs, int max_outputs) {
  if (c.nrhs < min_inputs || c.nrhs > max_inputs) {
    fail("nargin", std::string("wrong number of inputs; usage: ") + c.usage);
  }
  if (c.nlhs > max_outputs) {
    fail("nargout", std::string("too many outputs requested; usage: ") + c.usage);
  }
}

std::int32_t read_int32(const call& c, int index, const char* name) {
  element_view v = read_elements(c, index, name);
  if (v.size == 0) fail("badType", std::string(name) + " must not be empty");
  v.size = 1;
  std::int32_t first = 0;
  for_each_int32(v, name, [&](std::int32_t value) { first = value; });
  return first;
}

element_view read_elements(const call& c, int index, const char* name) {
  const mxArray* a = c.prhs[index];
  check_real_numeric(a, name);
  const std::size_t size = mxGetNumberOfElements(a);
  return {mxGetClassID(a), size == 0 ? nullptr : mxGetData(a), size, mxGetM(a), mxGetN(a)};
}

element_view read_vector(const call& c, int index, const char* name, const char* not_vector) {
  const element_view v = read_elements(c, index, name);
  if (v.rows > 1 && v.columns > 1) throw hompoly::argument_error("notVector", not_vector);
  return v;
}

element_view read_leading(const call& c, int index, const char* name) {
  element_view v = read_elements(c, index, name);
  if (v.size == 0) fail("badType", std::string(name) + " must not be empty");
  v.size = std::max(v.rows, v.columns);
  return v;
}

namespace detail {
void refuse_int32(const char* name, bool finite) {
  fail("badValue", std::string(name) + (finite ? " must fit in 32-bit integers" : " must be finite"));
}
}  // namespace detail

// A rank that must overflow is refused from the bound of a prefix, before
// alpha is copied.
std::int64_t monomial_rank_from_elements(const element_view& alpha, const char* name) {
  constexpr std::int64_t exact_limit = std::int64_t{1} << 53;
  constexpr std::size_t bound_length = 4096;
  auto refuse = [] { throw overflow_error("overflow: the rank exceeds 2^53 and has no exact double"); };
  host_interrupt interrupt;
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
  check_memory(8.0, 4.0 * static_cast<double>(alpha.size));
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

mxArray* create_matrix(std::int64_t rows, std::int64_t columns) {
  return mxCreateUninitNumericMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(columns), mxDOUBLE_CLASS,
                                     mxREAL);
}

span<double> doubles(mxArray* a) { return {static_cast<double*>(mxGetData(a)), mxGetNumberOfElements(a)}; }

double one_per_column_bytes(std::int64_t rows, std::int64_t columns) {
  if (static_cast<int128>(rows) * columns > std::numeric_limits<std::int64_t>::max()) {
    fail("tooLarge", "the result would have 2^63 cells or more");
  }
  // Row indices and values for every column, and the column starts.
  return 8.0 * (3.0 * static_cast<double>(columns) + 1.0);
}

double compressed_columns_bytes(std::int64_t columns, std::int64_t entries) {
  return 16.0 * static_cast<double>(entries) + 8.0 * (static_cast<double>(columns) + 1.0);
}

// The host builds a sparse matrix's three arrays one after another and
// abandons those already made when a later one fails.  So the matrix is
// made empty, and its arrays with the host's allocator, which releases
// them itself should the call end in an error before they are handed over.
compressed_columns create_compressed_columns(std::int64_t rows, std::int64_t columns, std::int64_t entries) {
  const auto room = std::max<std::size_t>(static_cast<std::size_t>(entries), 1);
  mxArray* a = mxCreateSparse(static_cast<mwSize>(rows), 0, 1, mxREAL);
  auto* row_of = static_cast<mwIndex*>(mxMalloc(room * sizeof(mwIndex)));
  auto* values = static_cast<double*>(mxMalloc(room * sizeof(double)));
  auto* starts = static_cast<mwIndex*>(mxMalloc((static_cast<std::size_t>(columns) + 1) * sizeof(mwIndex)));
  mxFree(mxGetIr(a));
  mxFree(mxGetJc(a));
  mxFree(mxGetData(a));
  mxSetIr(a, row_of);
  mxSetJc(a, starts);
  mxSetData(a, values);
  mxSetNzmax(a, static_cast<mwSize>(room));
  mxSetN(a, static_cast<mwSize>(columns));
  return {a, span<mwIndex>(row_of, static_cast<std::size_t>(entries)),
          span<mwIndex>(starts, static_cast<std::size_t>(columns) + 1),
          span<double>(values, static_cast<std::size_t>(entries))};
}

one_per_column create_one_per_column(std::int64_t rows, std::int64_t columns) {
  const compressed_columns s = create_compressed_columns(rows, columns, columns);
  fill_polled(s.starts, [](std::size_t k) { return static_cast<mwIndex>(k); });
  return {s.array, s.row_of, s.values};
}

std::size_t read_option(const call& c, int index, std::initializer_list<const char*> choices) {
  // Every character of the input is compared, an embedded NUL included,
  // which a C string of it would end at.
  const mxArray* a = c.prhs[index];
  const bool text = mxIsChar(a) && mxGetM(a) <= 1;
  const std::size_t length = text ? mxGetNumberOfElements(a) : 0;
  const mxChar* chars = text ? mxGetChars(a) : nullptr;
  std::size_t k = 0;
  for (const char* choice : choices) {
    bool same = length > 0 && length == std::strlen(choice);
    for (std::size_t i = 0; same && i < length; ++i) {
      const auto unit = static_cast<std::uint32_t>(chars[i]);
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

// Octave notes a signal in octave_signal_caught and sorts it out in
// octave_quit, which turns a Ctrl-C into its own interrupt exception.
// Caught here, that interrupt is this call's to report: the state goes
// back to none pending, so the session runs on once the call has raised
// its error.  MATLAB keeps a pending Ctrl-C until its own prompt.
bool host_interrupt::requested() {
#if defined(HAVE_OCTAVE)
  if (octave_signal_caught != 0) {
    try {
      octave_quit();
    } catch (const octave::interrupt_exception&) {
      octave_interrupt_state = 0;
      return true;
    }
  }
  if (octave_interrupt_state <= 0) return false;
  octave_interrupt_state = 0;
  return true;
#else
  return utIsInterruptPending();
#endif
}

namespace detail {

namespace {
// The host calls this before it unloads the module (clear, or the end of
// the session): the parked threads run the module's code and must end
// first, and on Windows cannot end later, inside the unload.
void stop_workers() { worker_threads::shared().stop(); }
}  // namespace

void register_exit_handler() { mexAtExit(stop_workers); }

void describe(failure& f, const char* module, const char* mnemonic, const char* text) {
  std::snprintf(f.id, sizeof f.id, "hompoly:%s:%s", module, mnemonic);
  std::snprintf(f.message, sizeof f.message, "%s", text);
}

void raise(const failure& f) { mexErrMsgIdAndTxt(f.id, "%s", f.message); }

}  // namespace detail
}  // namespace hompoly::mex
