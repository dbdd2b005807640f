// The Octave-native host: inputs read in place, outputs created as Octave
// arrays, failures raised as Octave errors with their identifiers.
#include "host.hpp"

#include <octave/help.h>
#include <octave/interpreter.h>
#include <octave/oct-shlib.h>

#include <algorithm>
#include <memory>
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
      if (type != element_type::float64) fail("badType", "unsupported input class");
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

namespace {

// Storage of `count` elements as Octave's arrays allocate it (their
// allocator, which they free it with), not cleared: Octave clears the
// arrays it makes itself, a pass over every byte that Ctrl-C cannot stop.
// Owned here until an array takes it over.
template <class T>
struct storage_deleter {
  std::size_t count;
  void operator()(T* p) const { std::allocator<T>().deallocate(p, count); }
};
template <class T>
using storage = std::unique_ptr<T, storage_deleter<T>>;

template <class T>
storage<T> allocate(std::int64_t count) {
  const auto n = static_cast<std::size_t>(count);
  return storage<T>(std::allocator<T>().allocate(n), storage_deleter<T>{n});
}

}  // namespace

NDArray host::create_matrix(std::int64_t rows, std::int64_t columns) {
  const dim_vector dims(static_cast<octave_idx_type>(rows), static_cast<octave_idx_type>(columns));
  storage<double> data = allocate<double>(rows * columns);
  NDArray a(Array<double>(data.get(), dims));
  (void)data.release();
  return a;
}

span<double> host::doubles(NDArray& a) { return {a.fortran_vec(), static_cast<std::size_t>(a.numel())}; }

face::compressed_columns<SparseMatrix, octave_idx_type> host::create_compressed_columns(
    std::int64_t rows, std::int64_t columns, std::int64_t entries) {
  const auto room = std::max<std::int64_t>(entries, 1);
  storage<octave_idx_type> row_of = allocate<octave_idx_type>(room);
  storage<octave_idx_type> starts = allocate<octave_idx_type>(columns + 1);
  storage<double> values = allocate<double>(room);
  const auto count = static_cast<std::size_t>(entries);
  face::compressed_columns<SparseMatrix, octave_idx_type> s{
      SparseMatrix(Sparse<double>(
          dim_vector(static_cast<octave_idx_type>(rows), static_cast<octave_idx_type>(columns)),
          static_cast<octave_idx_type>(room), values.get(), row_of.get(), starts.get())),
      span<octave_idx_type>(row_of.get(), count),
      span<octave_idx_type>(starts.get(), static_cast<std::size_t>(columns) + 1),
      span<double>(values.get(), count)};
  (void)row_of.release();
  (void)starts.release();
  (void)values.release();
  return s;
}

bool host_interrupt::requested() { return octave_interrupt_requested(); }

void host::raise(const face::failure& f) const { error_with_id(f.id, "%s: %s", module_, f.message); }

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
