// The NumPy host layer's memory check and error translation.
#include "host.hpp"

#include <unistd.h>

#include <cstdio>
#include <limits>

namespace hompoly::python {

namespace {

double physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return std::numeric_limits<double>::infinity();
  return static_cast<double>(pages) * static_cast<double>(page);
}

}  // namespace

void check_memory(double bytes) {
  if (bytes > physical_memory_bytes() / 2) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "the result would need %.3g GB, more than this machine's memory can hold", bytes / 1e9);
    throw error("tooLarge", text);
  }
}

bool interrupt::requested() {
  const py::gil_scoped_acquire locked;
  return PyErr_CheckSignals() != 0;
}

void raise_error(const error& e) {
  if (dynamic_cast<const interrupted_error*>(&e) != nullptr && PyErr_Occurred() != nullptr) return;
  // The package's errors module picks the class for the mnemonic; the
  // exception is set as an instance so that it carries the mnemonic.
  const py::object made = py::module_::import("hompoly.errors").attr("_from_core")(e.mnemonic(), e.what());
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(made.ptr())), made.ptr());
}

}  // namespace hompoly::python
