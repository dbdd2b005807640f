// The NumPy host layer's interrupt check and error translation.
#include "host.hpp"

namespace hompoly::python {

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
