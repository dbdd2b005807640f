// The Octave-native host: inputs read in place, outputs created as Octave
// arrays, failures raised as Octave errors with their identifiers.
#include "host.hpp"

#include <octave/help.h>
#include <octave/interpreter.h>
#include <octave/oct-shlib.h>

#include <string>
#include <utility>

#include "octave_interrupt.hpp"

namespace hompoly::oct {
namespace {

using face::element_type;
using face::fail;

element_type element_type_of(const octave_value& v) {
  if (v.is_double_type()) return element_type::float64;
  if (v.is_single_type()) return element_type::float32;
  if (v.is_int8_type()) return element_type::int8;
  if (v.is_uint8_type()) return element_type::uint8;
  if (v.is_int16_type()) return element_type::int16;
  if (v.is_uint16_type()) return element_type::uint16;
  if (v.is_int32_type()) return element_type::int32;
  if (v.is_uint32_type()) return element_type::uint32;
  if (v.is_int64_type()) return element_type::int64;
  if (v.is_uint64_type()) return element_type::uint64;
  if (v.islogical()) return element_type::logical;
  fail("badType", "unsupported input class");
}

}  // namespace

face::element_view host::read_elements(int index, const char* name) const {
  const octave_value& v = args_(index);
  const bool numeric = v.isnumeric() || v.islogical();
  if (!numeric || v.iscomplex() || v.issparse()) {
    fail("badType", std::string(name) + " must be a real, full, numeric or logical array");
  }
  const element_type type = element_type_of(v);
  const dim_vector dims = v.dims();
  const auto size = static_cast<std::size_t>(dims.numel());
  const auto rows = static_cast<std::size_t>(dims(0));
  const std::size_t columns = rows == 0 ? static_cast<std::size_t>(dims.numel(1)) : size / rows;
  const void* data = nullptr;
  if (size > 0) {
    data = v.mex_get_data();
    if (data == nullptr) {
      // A range, whose elements are not stored: made a double array.
      made_.push_back(octave_value(v.array_value()));
      data = made_.back().mex_get_data();
    }
  }
  return {type, data, size, rows, columns};
}

std::size_t host::read_option(int index, std::initializer_list<const char*> choices) const {
  const octave_value& v = args_(index);
  const bool text = v.is_string() && v.rows() <= 1;
  const charNDArray chars = text ? v.char_array_value() : charNDArray();
  return face::match_option(chars.data(), static_cast<std::size_t>(chars.numel()), choices);
}

NDArray host::create_matrix(std::int64_t rows, std::int64_t columns) {
  return NDArray(dim_vector(static_cast<octave_idx_type>(rows), static_cast<octave_idx_type>(columns)));
}

span<double> host::doubles(NDArray& a) {
  return {a.fortran_vec(), static_cast<std::size_t>(a.numel())};
}

face::compressed_columns<SparseMatrix, octave_idx_type> host::create_compressed_columns(std::int64_t rows,
                                                                                      std::int64_t columns,
                                                                                      std::int64_t entries) {
  SparseMatrix s(static_cast<octave_idx_type>(rows), static_cast<octave_idx_type>(columns),
                 static_cast<octave_idx_type>(entries));
  // The arrays are taken while s is their one owner: a shared matrix would
  // be copied to be written.
  const auto count = static_cast<std::size_t>(entries);
  const span<octave_idx_type> row_of(s.ridx(), count);
  const span<octave_idx_type> starts(s.cidx(), static_cast<std::size_t>(columns) + 1);
  const span<double> values(s.data(), count);
  return {std::move(s), row_of, starts, values};
}

bool host_interrupt::requested() { return octave_interrupt_requested(); }

void host::raise(const face::failure& f) { error_with_id(f.id, "%s", f.message); }

std::string help_beside(const octave::dynamic_library& library) {
  std::string file = library.file_name();
  const std::size_t dot = file.rfind('.');
  if (dot == std::string::npos) return "";
  file = file.substr(0, dot) + ".m";
  std::string text;
  std::string format;
  try {
    octave::interpreter::the_interpreter()->get_help_system().get_help_text_from_file(file, text, format);
  } catch (const octave::execution_exception&) {
    return "";
  }
  return text;
}

}  // namespace hompoly::oct
