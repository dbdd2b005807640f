// Input checks, output creation and error raising shared by every entry.
#include "host.hpp"

#include <cctype>
#include <cstdio>
#include <limits>
#include <string>

#include "hompoly/checked.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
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

// The first `count` elements of a numeric or logical array as doubles.
void convert_any(const mxArray* a, std::size_t count, std::vector<double>& out) {
  visit_elements({mxGetClassID(a), mxGetData(a), count},
                 [&](auto elements) { out.assign(elements.begin(), elements.end()); });
}

double physical_memory_bytes() {
#if defined(_WIN32)
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (GlobalMemoryStatusEx(&status) == 0) return std::numeric_limits<double>::infinity();
  return static_cast<double>(status.ullTotalPhys);
#else
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return std::numeric_limits<double>::infinity();
  return static_cast<double>(pages) * static_cast<double>(page);
#endif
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
  const mxArray* a = c.prhs[index];
  check_real_numeric(a, name);
  if (mxGetNumberOfElements(a) == 0) fail("badType", std::string(name) + " must not be empty");
  std::vector<double> first;
  convert_any(a, 1, first);
  return to_int32(first, name)[0];
}

std::vector<std::int32_t> to_int32(span<const double> values, const char* name) {
  std::vector<std::int32_t> out(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) out[i] = truncate_int32(values[i], name);
  return out;
}

real_array::real_array(const call& c, int index, const char* name) {
  const mxArray* a = c.prhs[index];
  check_real_numeric(a, name);
  rows_ = mxGetM(a);
  columns_ = mxGetN(a);
  size_ = mxGetNumberOfElements(a);
  if (size_ == 0) return;
  if (mxIsDouble(a)) {
    data_ = static_cast<const double*>(mxGetData(a));
  } else {
    convert_any(a, size_, converted_);
    data_ = converted_.data();
  }
}

element_view read_elements(const call& c, int index, const char* name) {
  const mxArray* a = c.prhs[index];
  check_real_numeric(a, name);
  const std::size_t size = mxGetNumberOfElements(a);
  return {mxGetClassID(a), size == 0 ? nullptr : mxGetData(a), size, mxGetM(a), mxGetN(a)};
}

void check_memory(const call& c, double bytes) {
  (void)c;
  if (bytes > physical_memory_bytes() / 2) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "the result would need %.3g GB, more than this machine's memory can hold", bytes / 1e9);
    fail("tooLarge", text);
  }
}

mxArray* create_matrix(std::int64_t rows, std::int64_t columns) {
  return mxCreateUninitNumericMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(columns), mxDOUBLE_CLASS,
                                     mxREAL);
}

span<double> doubles(mxArray* a) { return {static_cast<double*>(mxGetData(a)), mxGetNumberOfElements(a)}; }

one_per_column create_one_per_column(std::int64_t rows, std::int64_t columns) {
  const auto entries = static_cast<std::size_t>(columns);
  mxArray* a = mxCreateSparse(static_cast<mwSize>(rows), static_cast<mwSize>(columns),
                              static_cast<mwSize>(entries > 0 ? entries : 1), mxREAL);
  const span<mwIndex> starts(mxGetJc(a), entries + 1);
  for (std::size_t k = 0; k <= entries; ++k) starts[k] = static_cast<mwIndex>(k);
  return {a, span<mwIndex>(mxGetIr(a), entries), span<double>(static_cast<double*>(mxGetData(a)), entries)};
}

bool is_text(const call& c, int index) { return mxIsChar(c.prhs[index]); }

std::size_t read_option(const call& c, int index, std::initializer_list<const char*> choices) {
  const mxArray* a = c.prhs[index];
  std::string text;
  if (mxIsChar(a) && mxGetM(a) <= 1) {
    char buffer[64];
    if (mxGetString(a, buffer, sizeof buffer) == 0) text = buffer;
  }
  std::size_t k = 0;
  for (const char* choice : choices) {
    std::size_t i = 0;
    while (choice[i] != '\0' && i < text.size() &&
           std::tolower(static_cast<unsigned char>(text[i])) == static_cast<unsigned char>(choice[i])) {
      ++i;
    }
    if (choice[i] == '\0' && i == text.size() && !text.empty()) return k;
    ++k;
  }
  std::string allowed;
  for (const char* choice : choices) allowed += (allowed.empty() ? "'" : ", '") + std::string(choice) + "'";
  fail("badOption", "unknown option; the choices are " + allowed);
}

bool host_interrupt::requested() { return false; }

namespace detail {

void describe(failure& f, const char* module, const char* mnemonic, const char* text) {
  std::snprintf(f.id, sizeof f.id, "hompoly:%s:%s", module, mnemonic);
  std::snprintf(f.message, sizeof f.message, "%s", text);
}

void raise(const failure& f) { mexErrMsgIdAndTxt(f.id, "%s", f.message); }

}  // namespace detail
}  // namespace hompoly::mex
