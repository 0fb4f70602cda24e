// fdfd_s_parameters: an "fdfd" job's S-parameters as NumPy arrays, computed
// with the interpreter released (no worker: the call runs to its end).
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "convert.hpp"
#include "errors.hpp"
#include "facade/s_parameters.hpp"
#include "functions.hpp"
#include "guard.hpp"
#include "job_source.hpp"

namespace quarnelite::python {
namespace {

constexpr const char* parameters[] = {"path", "text", "format", "wavelength_um"};
constexpr Signature signature{"fdfd_s_parameters", parameters, 4};

// Every size is read before any vector is moved out. With 3 wavelengths and 2 ports, the flat s is
// reshaped to (3, 2, 2) and effective_index to (3, 2), so s[k, i, j] belongs to wavelength k.
PyObject* s_parameters_dict(facade::SParameters&& result) {
  const std::size_t count = result.wavelength_um.size(), n = result.ports.size();
  const std::array<std::size_t, 3> s_shape{count, n, n};
  const std::array<std::size_t, 2> n_shape{count, n};
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  // cell_um becomes a 2-tuple in which each slot steals its converted value; on a failure the Ref
  // frees the tuple along with the slots filled so far.
  Ref cell(PyTuple_New(2));
  if (!cell) return nullptr;
  for (Py_ssize_t k = 0; k < 2; ++k) {
    PyObject* value = to_python(result.cell_um[static_cast<std::size_t>(k)]);
    if (!value) return nullptr;
    PyTuple_SET_ITEM(cell.get(), k, value);
  }
  // The && chain stops at the first failed insertion, which leaves its Python error pending and
  // drops the partly filled dict.
  const bool ok = put(dict.get(), "ports", to_python_list(result.ports)) &&
                  put(dict.get(), "wavelength_um", to_array(std::move(result.wavelength_um))) &&
                  put(dict.get(), "s", reshape(to_array(std::move(result.s)), s_shape)) &&
                  put(dict.get(), "effective_index", reshape(to_array(std::move(result.effective_index)), n_shape)) &&
                  put(dict.get(), "cell_um", cell.release()) &&
                  put(dict.get(), "polarization", to_python(result.polarization));
  return ok ? dict.release() : nullptr;
}

PyObject* fdfd_s_parameters(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> PyObject* {
    Bound<4> bound(signature);
    if (!bound.bind(args, nargs, kwnames)) return nullptr;
    std::optional<std::filesystem::path> path;
    std::optional<std::string> text;
    std::string format;
    std::optional<Array<double, 1>> wavelength_um;
    if (!bound.get(0, path) || !bound.get(1, text) || !bound.get(2, format) || !bound.get(3, wavelength_um))
      return nullptr;
    auto source = job_source(std::move(path), std::move(text), std::move(format));
    if (!source) return nullptr;
    // An omitted wavelength_um leaves this empty, so the facade gets no list at all rather than an
    // empty one.
    std::optional<std::vector<double>> wavelengths;
    if (wavelength_um) wavelengths = std::move(wavelength_um->values);
    // Runs with the interpreter released. The lambda borrows source and wavelengths, which outlive
    // it because the call runs to its end. A facade error becomes a Python exception through
    // raise.
    auto result = detached([&] { return facade::fdfd_s_parameters(*source, wavelengths); });
    if (!result) return raise(result.error());
    return s_parameters_dict(std::move(*result));
  });
}

}  // namespace

PyMethodDef fdfd_s_parameters_method{
    "fdfd_s_parameters", fastcall<fdfd_s_parameters>(), METH_FASTCALL | METH_KEYWORDS,
    "fdfd_s_parameters(path, text, format, wavelength_um)\n--\n\n"
    "An `\"fdfd\"` job's S-parameters, a dict with S as an `(nλ, n, n)` array."};

}  // namespace quarnelite::python
