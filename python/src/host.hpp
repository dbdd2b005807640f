// The NumPy host layer: the only code of the Python face that knows NumPy
// arrays.  It reads arrays in their own element type, creates outputs that
// own the storage the core writes into, refuses results the machine cannot
// hold, and turns core exceptions into the package's exception classes.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hompoly/errors.hpp"
#include "hompoly/interrupt.hpp"
#include "hompoly/memory.hpp"
#include "hompoly/span.hpp"
#include "hompoly/workers.hpp"

namespace hompoly::python {

namespace py = pybind11;

// NumPy keeps the arrays the core writes into: one copy of each result.
inline constexpr double host_copies = 1.0;

// tooLarge (a MemoryError) unless the call's peak fits in the memory this
// process may use: `output_bytes` of results and `working_bytes` that the
// call allocates for itself.  Checked before any of it is allocated.
inline void check_memory(double output_bytes, double working_bytes) {
  hompoly::check_memory({output_bytes, working_bytes}, host_copies);
}

// The threads a call takes: thread_count(), or fewer when its memory on
// that many, need(t), does not fit; tooLarge when it does not on one.
template <class Need>
[[nodiscard]] std::int32_t threads_that_fit(Need&& need) {
  return hompoly::threads_that_fit(thread_count(), host_copies, need);
}

// An uninitialised C-ordered array of `shape`, owned by NumPy, and a view of
// its storage.  The view stays valid for the array's lifetime.
template <class T>
struct output {
  py::array_t<T> array;
  span<T> values;
};

template <class T>
output<T> create(std::vector<py::ssize_t> shape) {
  py::array_t<T> array(shape);
  return {array, span<T>(array.mutable_data(), static_cast<std::size_t>(array.size()))};
}

// Calls f(const T* data) with the storage of a C-contiguous array of native
// byte order, T its element type: bool, a signed or unsigned integer of 8 to
// 64 bits, float or double.  badType for any other element type (the
// package converts such inputs before they get here).
template <class F>
decltype(auto) visit_elements(const py::array& a, F&& f) {
  if ((a.flags() & py::array::c_style) == 0 || !a.dtype().attr("isnative").cast<bool>()) {
    throw argument_error("badType", "arrays must be C-contiguous in native byte order");
  }
  const char kind = a.dtype().kind();
  const py::ssize_t size = a.itemsize();
  const void* data = a.data();
  switch (kind) {
    case 'b':
      return f(static_cast<const bool*>(data));
    case 'i':
      if (size == 1) return f(static_cast<const std::int8_t*>(data));
      if (size == 2) return f(static_cast<const std::int16_t*>(data));
      if (size == 4) return f(static_cast<const std::int32_t*>(data));
      if (size == 8) return f(static_cast<const std::int64_t*>(data));
      break;
    case 'u':
      if (size == 1) return f(static_cast<const std::uint8_t*>(data));
      if (size == 2) return f(static_cast<const std::uint16_t*>(data));
      if (size == 4) return f(static_cast<const std::uint32_t*>(data));
      if (size == 8) return f(static_cast<const std::uint64_t*>(data));
      break;
    case 'f':
      if (size == 4) return f(static_cast<const float*>(data));
      if (size == 8) return f(static_cast<const double*>(data));
      break;
    default:
      break;
  }
  throw argument_error("badType", "unsupported element type");
}

// Ctrl-C for a core routine running without the GIL: a routine that polls
// it takes the GIL for the moment of the check.  Once it answers yes,
// Python's KeyboardInterrupt is pending and stays the call's exception.
class interrupt final : public interrupt_check {
 public:
  [[nodiscard]] bool requested() override;
};

// Sets the Python exception for a core exception: the package's class for
// its mnemonic, carrying the message.
void raise_error(const error& e);

}  // namespace hompoly::python
