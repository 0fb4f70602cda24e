#pragma once
// Conversion of Python arguments into owned C++ values, and of owned results
// into Python objects. Arguments are copied while attached, so the library
// can run detached on values that no Python object shares.
#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <filesystem>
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
// of the refusal set, and fills `out` with an owned copy that no Python object
// shares, so the library can use it detached. Optional kinds take None as
// absent. A refusal by type is TypeError "'{type}' object is not an instance
// of '{wanted}'" ("'None' is not an instance of '{wanted}'" for None).
//
// float: float, or what float() takes (int, __float__, __index__); the
//   interpreter's own TypeError otherwise.
bool convert(PyObject* object, double& out);
// count: int or __index__, 0 or more; TypeError (a float) or OverflowError
//   (negative, beyond 64 bits) from the interpreter.
bool convert(PyObject* object, std::uint64_t& out);
// text: str or a subclass, copied as UTF-8; refused by type, wanted "str".
bool convert(PyObject* object, std::string& out);
// path: what os.fspath gives as a str, encoded with the file-system encoding
//   (undecodable names round-trip through their surrogate escapes). bytes, or
//   a path-like object whose __fspath__ gives bytes: refused by type, wanted
//   "str" (the bytes named); other objects: os.fspath's TypeError; an
//   embedded NUL: the interpreter's ValueError "embedded null byte".
bool convert(PyObject* object, std::filesystem::path& out);
// text list: any sequence of str other than a str, in sequence order. A str:
//   TypeError "a str is not taken as a list of texts: give a list of str";
//   a non-sequence: refused by type, wanted "Sequence"; an item: as text.
bool convert(PyObject* object, std::vector<std::string>& out);
// four texts, four floats: a sequence of exactly four items, each converted
//   as its kind. A non-sequence: refused by type, wanted "Sequence"; another
//   length: ValueError "expected a sequence of length 4 (got {length})".
bool convert(PyObject* object, std::array<std::string, 4>& out);
bool convert(PyObject* object, std::array<double, 4>& out);
// Arrays: a numpy.ndarray of exactly D dimensions whose dtype NumPy finds
//   equivalent to float64 (complex128), any strides or order; copied in
//   row-major order. Not an ndarray (lists included): refused by type,
//   wanted "ndarray"; an ndarray of another dtype or dimension count:
//   TypeError "expected a float64 array of 1 dimension, got a float32 array
//   of 2 dimensions".
bool convert(PyObject* object, Array<double, 1>& out);
bool convert(PyObject* object, Array<double, 2>& out);
bool convert(PyObject* object, Array<std::complex<double>, 1>& out);
bool convert(PyObject* object, Array<std::complex<double>, 2>& out);
bool convert(PyObject* object, Array<std::complex<double>, 3>& out);

// An array argument checked as its array kind (ndarray, dtype, dimensions)
// but not copied yet, for a function that checks sizes before anything is
// copied. The ndarray is the caller's argument, alive for the whole call.
template <typename T, std::size_t D>
struct Unread {
  PyObject* object = nullptr;
  std::array<std::size_t, D> shape{};
};
bool convert(PyObject* object, Unread<double, 1>& out);
bool convert(PyObject* object, Unread<std::complex<double>, 3>& out);
// The copy of an unread array as it is now (its sizes read again), as the
// array kind copies it; false with the refusal set when it changed kind.
template <typename T, std::size_t D>
bool read(const Unread<T, D>& unread, Array<T, D>& out);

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
// A list of str, in order.
PyObject* to_python_list(const std::vector<std::string>& texts);
// The same, each text freed once it has become a str: a run's events can
// be hundreds of MB, held once, not twice.
PyObject* to_python_list(std::vector<std::string>&& texts);
// A pathlib.Path of the path's text decoded with the file-system encoding
// (surrogate escapes for undecodable bytes, so the name round-trips).
// pathlib.Path is looked up on the first call and kept for the process.
PyObject* to_python_path(const std::filesystem::path& path);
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
