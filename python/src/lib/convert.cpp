/*
 * Converts between Python objects and C++ values for the binding functions. Each convert overload
 * checks an object's type, copies it into a C++ value, and returns false with a TypeError,
 * ValueError or the interpreter's own exception set. NumPy inputs must match a dtype and a
 * dimension count and are then copied in row-major order, in one memcpy when C-contiguous and
 * otherwise element by element through the strides; Unread only checks and records the shape so
 * that read can copy later. Results go the other way: vectors are moved onto the heap under a
 * capsule that becomes the new ndarray's base, and put and append take the reference they are
 * given.
 */
#include "convert.hpp"

#include <cstring>
#include <type_traits>

#include "guard.hpp"
#include "once.hpp"

namespace quarnelite::python {
namespace {

// "'{type}' object is not an instance of '{wanted}'", or for None
// "'None' is not an instance of '{wanted}'".
bool refuse(PyObject* object, const char* wanted) {
  // None is named as it is, not through its type name NoneType.
  if (object == Py_None) {
    PyErr_Format(PyExc_TypeError, "'None' is not an instance of '%s'", wanted);
    return false;
  }
  // PyType_GetName returns a new reference; if it fails, its exception is left in place and
  // nothing is added.
  Ref name(PyType_GetName(Py_TYPE(object)));
  if (!name) return false;
  PyErr_Format(PyExc_TypeError, "'%U' object is not an instance of '%s'", name.get(), wanted);
  return false;
}

// An ndarray of the wrong dtype or dimension count: naming "ndarray" on both
// sides would contradict itself, so say what was wanted and what came.
bool refuse_array(PyArrayObject* array, const char* wanted_dtype, std::size_t wanted_ndim) {
  // The dtype's str gives its name, for example float32 or int64.
  Ref dtype(PyObject_Str(reinterpret_cast<PyObject*>(PyArray_DESCR(array))));
  if (!dtype) return false;
  const char* got = PyUnicode_AsUTF8(dtype.get());
  if (!got) return false;
  const int ndim = PyArray_NDIM(array);
  // Picks the article from the first letter: int32 gives "an int32", float32 gives "a float32",
  // and an empty name gives "a".
  const char* article = got[0] != '\0' && std::strchr("aeioAEIO", got[0]) ? "an" : "a";
  // For a 2-D float32 array where a 1-D float64 one was wanted: "expected a float64 array of 1
  // dimension, got a float32 array of 2 dimensions".
  PyErr_Format(PyExc_TypeError, "expected a %s array of %zu dimension%s, got %s %s array of %d dimension%s",
               wanted_dtype, wanted_ndim, wanted_ndim == 1 ? "" : "s", article, got, ndim, ndim == 1 ? "" : "s");
  return false;
}

// Items are read by PySequence_GetItem (new references), never as borrowed
// pointers into a container that another thread may change meanwhile.
template <typename T>
bool convert_item(PyObject* sequence, Py_ssize_t i, T& out) {
  // A null item means PySequence_GetItem failed and has already set the exception.
  Ref item(PySequence_GetItem(sequence, i));
  return item && convert(item.get(), out);
}

template <typename T>
bool convert_four(PyObject* object, std::array<T, 4>& out) {
  // Any sequence type is accepted, tuples and lists alike. A size other than 4 is a ValueError,
  // for example "(got 3)" for a length-3 sequence.
  if (!PySequence_Check(object)) return refuse(object, "Sequence");
  const Py_ssize_t size = PySequence_Size(object);
  if (size < 0) return false;
  if (size != 4) {
    PyErr_Format(PyExc_ValueError, "expected a sequence of length 4 (got %zd)", size);
    return false;
  }
  for (Py_ssize_t i = 0; i < size; ++i)
    if (!convert_item(object, i, out[static_cast<std::size_t>(i)])) return false;
  return true;
}

// Copies element by element in row-major order whatever the strides; memcpy
// because a strided view need not be aligned.
template <typename T>
void copy_strided(const char* data, const npy_intp* shape, const npy_intp* strides, int ndim, T*& out) {
  // Zero dimensions left means data points at one element: it is copied and the cursor moves on by
  // one.
  if (ndim == 0) {
    std::memcpy(out++, data, sizeof(T));
    return;
  }
  // Walks the first axis at offsets of i times its stride. For a transposed 2×3 double view with
  // strides (8, 16), the bytes are read at offsets 0, 16, 32, 8, 24, 40.
  for (npy_intp i = 0; i < shape[0]; ++i) copy_strided(data + i * strides[0], shape + 1, strides + 1, ndim - 1, out);
}

// The ndarray of D dimensions and the dtype `type`, its sizes in `shape`;
// null with the refusal set otherwise.
template <std::size_t D>
PyArrayObject* checked_array(PyObject* object, int type, std::array<std::size_t, D>& shape) {
  if (!numpy_ready()) return nullptr;
  if (!PyArray_Check(object)) {
    refuse(object, "ndarray");
    return nullptr;
  }
  auto* array = reinterpret_cast<PyArrayObject*>(object);
  // PyArray_DescrFromType returns a new reference, which the Ref holds until the comparison is
  // done.
  Ref wanted(reinterpret_cast<PyObject*>(PyArray_DescrFromType(type)));
  if (!wanted) return nullptr;
  // The dtype test uses equivalence and not identity of the descriptor objects.
  if (PyArray_NDIM(array) != static_cast<int>(D) ||
      !PyArray_EquivTypes(PyArray_DESCR(array), reinterpret_cast<PyArray_Descr*>(wanted.get())))
  {
    // Only NPY_DOUBLE and NPY_CDOUBLE reach this function, so those two names cover every call.
    refuse_array(array, type == NPY_DOUBLE ? "float64" : "complex128", D);
    return nullptr;
  }
  const npy_intp* sizes = PyArray_SHAPE(array);
  // The shape is written only for an accepted array.
  for (std::size_t d = 0; d < D; ++d) shape[d] = static_cast<std::size_t>(sizes[d]);
  return array;
}

// The elements of a checked array in row-major order.
template <typename T, std::size_t D>
void copy_array(PyArrayObject* array, Array<T, D>& out) {
  // PyArray_SIZE is the product of the axes, so an array with any axis of length zero copies
  // nothing and its data pointer is never read.
  out.values.resize(static_cast<std::size_t>(PyArray_SIZE(array)));
  if (out.values.empty()) return;
  // A C-contiguous array already has row-major order with no gaps, so one block copy is enough.
  if (PyArray_IS_C_CONTIGUOUS(array)) {
    std::memcpy(out.values.data(), PyArray_DATA(array), out.values.size() * sizeof(T));
  } else {
    T* cursor = out.values.data();
    copy_strided(static_cast<const char*>(PyArray_DATA(array)), PyArray_SHAPE(array), PyArray_STRIDES(array),
                 static_cast<int>(D), cursor);
  }
}

template <typename T, std::size_t D>
bool convert_array(PyObject* object, int type, Array<T, D>& out) {
  // The shape goes into out.shape during the check, before any element is copied.
  PyArrayObject* array = checked_array(object, type, out.shape);
  if (!array) return false;
  copy_array(array, out);
  return true;
}

// Any T other than double maps to NPY_CDOUBLE; the callers here only use double and
// std::complex<double>.
template <typename T>
constexpr int numpy_type = std::is_same_v<T, double> ? NPY_DOUBLE : NPY_CDOUBLE;

// The capsule that owns a result buffer for the array made over it.
template <typename T>
PyObject* owner_capsule(std::vector<T>* buffer) {
  // The destructor deletes the vector through the pointer stored under the same capsule name, so
  // the buffer lives exactly as long as the capsule.
  PyObject* capsule = PyCapsule_New(buffer, "quarnelite.buffer", [](PyObject* self) {
    delete static_cast<std::vector<T>*>(PyCapsule_GetPointer(self, "quarnelite.buffer"));
  });
  // When no capsule was made, nothing else owns the buffer, so it is deleted here.
  if (!capsule) delete buffer;
  return capsule;
}

template <typename T>
PyObject* array_over(std::vector<T>&& values, int type) {
  if (!numpy_ready()) return nullptr;
  npy_intp size = static_cast<npy_intp>(values.size());
  // An empty result gets a fresh empty array with no capsule, and the moved-in values are simply
  // dropped.
  if (size == 0) return PyArray_SimpleNew(1, &size, type);
  auto* buffer = new std::vector<T>(std::move(values));
  Ref base(owner_capsule(buffer));
  if (!base) return nullptr;
  // The array is made over the vector's storage without a copy, which is why the capsule must
  // become its base.
  Ref array(PyArray_SimpleNewFromData(1, &size, type, buffer->data()));
  if (!array) return nullptr;
  // PyArray_SetBaseObject steals the reference to base, so base is released first. On failure the
  // Ref drops the array.
  if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(array.get()), base.release()) < 0) return nullptr;
  return array.release();
}

}  // namespace

// Accepts floats and objects that convert through __float__ or __index__. Because -1.0 is a valid
// value, only a pending error marks a failure.
bool convert(PyObject* object, double& out) {
  const double value = PyFloat_AsDouble(object);
  if (value == -1.0 && PyErr_Occurred()) return false;
  out = value;
  return true;
}

// PyNumber_Index accepts ints and objects with __index__ but refuses floats. Negative values and
// values above 2^64 − 1 fail with an OverflowError.
bool convert(PyObject* object, std::uint64_t& out) {
  Ref index(PyNumber_Index(object));
  if (!index) return false;
  const unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
  out = value;
  return true;
}

// str subclasses pass too. The explicit size keeps any embedded NUL, and a str that cannot be
// encoded as UTF-8, such as a lone surrogate, fails.
bool convert(PyObject* object, std::string& out) {
  if (!PyUnicode_Check(object)) return refuse(object, "str");
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
  if (!utf8) return false;
  out.assign(utf8, static_cast<std::size_t>(size));
  return true;
}

// Bytes are refused even though os.fspath accepts them, and a PathLike whose __fspath__ returns
// bytes is refused by the check below.
bool convert(PyObject* object, std::filesystem::path& out) {
  if (PyBytes_Check(object)) return refuse(object, "str");
  Ref text(PyOS_FSPath(object));
  if (!text) return false;
  if (!PyUnicode_Check(text.get())) return refuse(text.get(), "str");
  PyObject* encoded = nullptr;  // bytes in the file-system encoding; refuses an embedded NUL
  // On success, encoded holds a new bytes reference, which the Ref below takes over.
  if (!PyUnicode_FSConverter(text.get(), &encoded)) return false;
  Ref bytes(encoded);
  // The path is built from the file-system bytes, so a name that Python decoded with escaped bytes
  // round-trips unchanged.
  out = std::filesystem::path(std::string(PyBytes_AS_STRING(encoded), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded))));
  return true;
}

namespace {
// A str is a sequence of one-character str: never split it into texts.
bool refuse_str_as_texts(PyObject* object) {
  // Returns true when it refused, with the TypeError already set, so callers negate the result.
  if (!PyUnicode_Check(object)) return false;
  PyErr_SetString(PyExc_TypeError, "a str is not taken as a list of texts: give a list of str");
  return true;
}
}  // namespace

bool convert(PyObject* object, std::vector<std::string>& out) {
  if (refuse_str_as_texts(object)) return false;
  if (!PySequence_Check(object)) return refuse(object, "Sequence");
  const Py_ssize_t size = PySequence_Size(object);
  if (size < 0) return false;
  // Grown item by item: a length that __len__ merely claims allocates nothing.
  out.clear();
  // On failure, out keeps the items converted so far plus the default-constructed one that failed.
  for (Py_ssize_t i = 0; i < size; ++i)
    if (!convert_item(object, i, out.emplace_back())) return false;
  return true;
}

bool convert(PyObject* object, std::array<std::string, 4>& out) {
  // A str must be refused here explicitly, because as a sequence of length 4, such as "abcd", it
  // would otherwise be split into four texts.
  return !refuse_str_as_texts(object) && convert_four(object, out);
}
bool convert(PyObject* object, std::array<double, 4>& out) { return convert_four(object, out); }

bool convert(PyObject* object, Array<double, 1>& out) { return convert_array(object, NPY_DOUBLE, out); }
bool convert(PyObject* object, Array<double, 2>& out) { return convert_array(object, NPY_DOUBLE, out); }
bool convert(PyObject* object, Array<std::complex<double>, 1>& out) { return convert_array(object, NPY_CDOUBLE, out); }
bool convert(PyObject* object, Array<std::complex<double>, 2>& out) { return convert_array(object, NPY_CDOUBLE, out); }
bool convert(PyObject* object, Array<std::complex<double>, 3>& out) { return convert_array(object, NPY_CDOUBLE, out); }

bool convert(PyObject* object, Unread<double, 1>& out) {
  // Only the object and its checked shape are kept; the elements are copied later by read.
  out.object = object;
  return checked_array(object, NPY_DOUBLE, out.shape) != nullptr;
}
bool convert(PyObject* object, Unread<std::complex<double>, 3>& out) {
  out.object = object;
  return checked_array(object, NPY_CDOUBLE, out.shape) != nullptr;
}

template <typename T, std::size_t D>
bool read(const Unread<T, D>& unread, Array<T, D>& out) {
  // Runs the full conversion again on the stored object, so the dtype, the dimension count and the
  // shape are checked and taken afresh.
  return convert_array(unread.object, numpy_type<T>, out);
}
template bool read(const Unread<double, 1>&, Array<double, 1>&);
template bool read(const Unread<std::complex<double>, 3>&, Array<std::complex<double>, 3>&);

void note_parameter(const char* name) {
  // A failure to add the note leaves the original exception in place.
  PyObject* exception = take_exception();
  // With no exception pending there is nothing to annotate.
  if (!exception) return;
  // Adds the note "while processing 'name'" to the exception through its add_note method.
  Ref result(PyObject_CallMethod(exception, "add_note", "s", ("while processing '" + std::string(name) + "'").c_str()));
  // A failure of add_note, such as an exception object without that method, is cleared so that the
  // original exception is the one restored.
  if (!result) PyErr_Clear();
  restore_exception(exception);
}

PyObject* to_python(std::string_view text) {
  // The explicit size keeps any embedded NUL; text that is not valid UTF-8 makes the call return
  // null.
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}
PyObject* to_python(double value) { return PyFloat_FromDouble(value); }
PyObject* to_python(std::complex<double> value) { return PyComplex_FromDoubles(value.real(), value.imag()); }
PyObject* to_python_count(std::uint64_t value) { return PyLong_FromUnsignedLongLong(value); }
PyObject* to_python_bool(bool value) { return PyBool_FromLong(value); }

// append consumes each new str, and the first failure drops the partly built list.
PyObject* to_python_list(const std::vector<std::string>& texts) {
  Ref list(PyList_New(0));
  if (!list) return nullptr;
  for (const auto& text : texts)
    if (!append(list.get(), to_python(text))) return nullptr;
  return list.release();
}

// Frees each C++ string right after its str is made, so the whole list is never held twice at
// once.
PyObject* to_python_list(std::vector<std::string>&& texts) {
  Ref list(PyList_New(0));
  if (!list) return nullptr;
  for (auto& text : texts) {
    if (!append(list.get(), to_python(text))) return nullptr;
    std::string().swap(text);
  }
  return list.release();
}

namespace {
Once path_found;
PyObject* path_class = nullptr;  // pathlib.Path, kept for the process; published by path_found
}  // namespace

PyObject* to_python_path(const std::filesystem::path& path) {
  // The import of pathlib and the lookup of Path run through path_found, which keeps the class in
  // path_class for later calls.
  const bool found = path_found.run([] {
    Ref pathlib(PyImport_ImportModule("pathlib"));
    if (pathlib) path_class = PyObject_GetAttrString(pathlib.get(), "Path");
    return path_class != nullptr;
  });
  if (!found) return nullptr;
  const std::string& native = path.native();
  // Decodes with the file-system default, the counterpart of the encoding used when a path is
  // converted from Python.
  Ref text(PyUnicode_DecodeFSDefaultAndSize(native.data(), static_cast<Py_ssize_t>(native.size())));
  if (!text) return nullptr;
  return PyObject_CallOneArg(path_class, text.get());
}

PyObject* to_array(std::vector<double>&& values) { return array_over(std::move(values), NPY_DOUBLE); }
PyObject* to_array(std::vector<std::complex<double>>&& values) { return array_over(std::move(values), NPY_CDOUBLE); }

// Takes over the reference to array, and a null array passes through as null. For example, 12
// values with shape {3, 2, 2} give a 3×2×2 array, while a shape whose product differs makes
// PyArray_Newshape fail.
PyObject* reshape(PyObject* array, std::span<const std::size_t> shape) {
  Ref owned(array);
  if (!owned) return nullptr;
  std::vector<npy_intp> dims(shape.begin(), shape.end());
  PyArray_Dims new_shape{dims.data(), static_cast<int>(dims.size())};
  return PyArray_Newshape(reinterpret_cast<PyArrayObject*>(owned.get()), &new_shape, NPY_CORDER);
}

// Takes over the reference to value whether or not the set succeeds. A null value, from a failed
// conversion, returns false with its exception pending, which lets callers chain puts with &&.
bool put(PyObject* dict, const char* key, PyObject* value) {
  Ref owned(value);
  return owned && PyDict_SetItemString(dict, key, owned.get()) == 0;
}

// Takes over value just as put does; PyList_Append adds its own reference, so the list keeps the
// item after the Ref drops it.
bool append(PyObject* list, PyObject* value) {
  Ref owned(value);
  return owned && PyList_Append(list, owned.get()) == 0;
}

}  // namespace quarnelite::python
