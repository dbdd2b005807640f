// The MEX host: inputs read in place, outputs created, failures raised.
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
#include "hompoly/workers.hpp"

#if defined(HAVE_OCTAVE)
#include "octave_interrupt.hpp"
#else
// MATLAB's query of a pending Ctrl-C, in its libut.
extern "C" bool utIsInterruptPending();
#endif

namespace hompoly::mex {
namespace {

using face::fail;

face::element_type element_type_of(mxClassID id) {
  switch (id) {
    case mxDOUBLE_CLASS:
      return face::element_type::float64;
    case mxSINGLE_CLASS:
      return face::element_type::float32;
    case mxINT8_CLASS:
      return face::element_type::int8;
    case mxUINT8_CLASS:
      return face::element_type::uint8;
    case mxINT16_CLASS:
      return face::element_type::int16;
    case mxUINT16_CLASS:
      return face::element_type::uint16;
    case mxINT32_CLASS:
      return face::element_type::int32;
    case mxUINT32_CLASS:
      return face::element_type::uint32;
    case mxINT64_CLASS:
      return face::element_type::int64;
    case mxUINT64_CLASS:
      return face::element_type::uint64;
    case mxLOGICAL_CLASS:
      return face::element_type::logical;
    default:
      fail("badType", "unsupported input class");
  }
}

}  // namespace

face::element_view host::read_elements(int index, const char* name) const {
  const mxArray* a = prhs_[index];
  const bool numeric = mxIsNumeric(a) || mxIsLogical(a);
  if (!numeric || mxIsComplex(a) || mxIsSparse(a)) {
    fail("badType", std::string(name) + " must be a real, full, numeric or logical array");
  }
  const std::size_t size = mxGetNumberOfElements(a);
  return {element_type_of(mxGetClassID(a)), size == 0 ? nullptr : mxGetData(a), size, mxGetM(a), mxGetN(a)};
}

mxArray* host::create_matrix(std::int64_t rows, std::int64_t columns) {
  return mxCreateUninitNumericMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(columns), mxDOUBLE_CLASS,
                                     mxREAL);
}

span<double> host::doubles(mxArray* a) {
  return {static_cast<double*>(mxGetData(a)), mxGetNumberOfElements(a)};
}

// The host builds a sparse matrix's three arrays one after another and
// abandons those already made when a later one fails.  So the matrix is
// made empty, and its arrays with the host's allocator, which releases
// them itself should the call end in an error before they are handed over.
face::compressed_columns<mxArray*, mwIndex> host::create_compressed_columns(std::int64_t rows,
                                                                            std::int64_t columns,
                                                                            std::int64_t entries) {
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

void host::take_shape(mxArray* a, int index) const {
  mxSetDimensions(a, mxGetDimensions(prhs_[index]), mxGetNumberOfDimensions(prhs_[index]));
}

std::size_t host::read_option(int index, std::initializer_list<const char*> choices) const {
  const mxArray* a = prhs_[index];
  const bool text = mxIsChar(a) && mxGetM(a) <= 1;
  const std::size_t length = text ? mxGetNumberOfElements(a) : 0;
  const mxChar* chars = text ? mxGetChars(a) : nullptr;
  return face::match_option(chars, length, choices);
}

// Octave notes a signal and sorts it out in octave_quit (octave_interrupt.hpp);
// MATLAB keeps a pending Ctrl-C until its own prompt.
bool host_interrupt::requested() {
#if defined(HAVE_OCTAVE)
  return octave_interrupt_requested();
#else
  return utIsInterruptPending();
#endif
}

namespace {
// The host calls this before it unloads the module (clear, or the end of
// the session): the parked threads run the module's code and must end
// first, and on Windows cannot end later, inside the unload.
void stop_workers() { worker_threads::shared().stop(); }
}  // namespace

void host::prepare() { mexAtExit(stop_workers); }

void host::raise(const face::failure& f) { mexErrMsgIdAndTxt(f.id, "%s", f.message); }

}  // namespace hompoly::mex
