#pragma once
// Conversion of Python arguments into owned C++ values, and of owned results
// into Python objects. Arguments are copied while attached, so the library
// can run detached on values that no Python object shares.
#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "python.hpp"

namespace quarnelite::python {

// A NumPy array argument copied in row-major (C) order, with its sizes.
template <typename T, std::size_t D>
struct Array {
  std::vector<T> values;
  std::array<std::size_t, D> shape{};
};

// One converter per parameter kind; each returns false with the Python error
// of the refusal set. Optional kinds take None as absent.
bool convert(PyObject* object, double& out);                       // float: float(), __index__ too
bool convert(PyObject* object, std::uint64_t& out);                // count: int or __index__, 0 or more
bool convert(PyObject* object, std::string& out);                  // text: str, copied as UTF-8
bool convert(PyObject* object, Array<double, 1>& out);             // float64 ndarray, one dimension
bool convert(PyObject* object, Array<double, 2>& out);
bool convert(PyObject* object, Array<std::complex<double>, 1>& out);
bool convert(PyObject* object, Array<std::complex<double>, 2>& out);
bool convert(PyObject* object, Array<std::complex<double>, 3>& out);

template <typename T>
bool convert(PyObject* object, std::optional<T>& out) {
  if (object == Py_None) {
    out.reset();
    return true;
  }
  T value{};
  if (!convert(object, value)) return false;
  out = std::move(value);
  return true;
}

// Adds the note "while processing '{name}'" to the pending exception.
void note_parameter(const char* name);

// Converts parameter `name`; `object` null means not passed (default None).
// On refusal the exception carries the note naming the parameter.
template <typename T>
bool parameter(const char* name, PyObject* object, T& out) {
  if (convert(object ? object : Py_None, out)) return true;
  note_parameter(name);
  return false;
}

// Results; each returns a new reference, or null with an error set.
PyObject* to_python(std::string_view text);
PyObject* to_python(double value);
PyObject* to_python(std::complex<double> value);
PyObject* to_python_count(std::uint64_t value);
PyObject* to_python_bool(bool value);
// A one-dimensional array made over the vector's own buffer, which the
// array's base object owns and frees; C-contiguous and writeable.
PyObject* to_array(std::vector<double>&& values);
PyObject* to_array(std::vector<std::complex<double>>&& values);
// The array reshaped in C order (a view); steals `array`.
PyObject* reshape(PyObject* array, std::span<const std::size_t> shape);

// Sets dict[key] = value, stealing `value`; false (with the error set) when
// `value` is null or the insertion fails.
bool put(PyObject* dict, const char* key, PyObject* value);
// Appends `value` to the list, stealing it; false as for `put`.
bool append(PyObject* list, PyObject* value);

}  // namespace quarnelite::python
